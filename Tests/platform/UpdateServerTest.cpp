#include "Platform/UpdateServer.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

namespace {

/// Restores the server override on leaving, as the process found it.
class ServerVariable {
public:
    ServerVariable() : m_saved(qgetenv(UpdateServer::kAddressVariable)) {}
    ~ServerVariable()
    {
        if (m_saved.isNull())
            qunsetenv(UpdateServer::kAddressVariable);
        else
            qputenv(UpdateServer::kAddressVariable, m_saved);
    }
    ServerVariable(const ServerVariable&) = delete;
    ServerVariable& operator=(const ServerVariable&) = delete;

private:
    QByteArray m_saved;
};

} // namespace

TEST(UpdateServer, AddressIsTheOverrideVariableElseTheDefault)
{
    const ServerVariable restore;
    qunsetenv(UpdateServer::kAddressVariable);
    EXPECT_EQ(UpdateServer::address(), QStringLiteral("https://api.rackhand.app"));
    qputenv(UpdateServer::kAddressVariable, "");
    EXPECT_EQ(UpdateServer::address(), QStringLiteral("https://api.rackhand.app"));
    qputenv(UpdateServer::kAddressVariable, "http://127.0.0.1:8080/api");
    EXPECT_EQ(UpdateServer::address(), QStringLiteral("http://127.0.0.1:8080/api"));
    EXPECT_EQ(QString::fromLatin1(UpdateServer::kAddressVariable), QStringLiteral("RACKHAND_UPDATE_SERVER"));
    EXPECT_EQ(QString::fromLatin1(UpdateServer::kEndpoint), QStringLiteral("/check-update"));
}

TEST(UpdateServer, AcceptsOnlyHttpsWithoutUserInfoOnTheTrustedHostsExactly)
{
    struct Row {
        const char* candidate;
        bool accepted;
    };
    const QList<Row> rows = {
        {"https://downloads.rackhand.app/Rackhand.dmg", true},
        {"https://downloads.rackhand.app/R.dmg", true},
        {"https://rackhand.app/get", true},
        {"https://downloads.rackhand.app:8443/a.dmg?x=1#f", true},
        {"http://downloads.rackhand.app/Rackhand.dmg", false},
        {"ftp://rackhand.app/a.dmg", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://RACKHAND.APP/get", false},
        {"https://Downloads.Rackhand.App/Rackhand.dmg", false},
        {"https://www.rackhand.app/get", false},
        {"https://rackhand.app.evil.com/get", false},
        {"https://downloads.rackhand.app.evil.com/Rackhand.dmg", false},
        {"https://rackhand.app.evil.example/R.dmg", false},
        {"https://evil.example/R.dmg", false},
        {"https://downloads.rackhand.app@evil.com/x", false},
        {"https://someone@rackhand.app/R.dmg", false},
        {"https://user:secret@downloads.rackhand.app/R.dmg", false},
        {"https://@downloads.rackhand.app/R.dmg", false},
        {"https://evil.com/downloads.rackhand.app", false},
        {"https://downloads.rackhand.app./x", false},
        {"downloads.rackhand.app/x", false},
        {"", false},
        {"https://", false},
        {"https://downloads.rackhand.app/a b", false},
    };
    const QString fallback = QString::fromLatin1(UpdateServer::kDefaultDownloadURL);
    EXPECT_EQ(fallback, QStringLiteral("https://downloads.rackhand.app/Rackhand.dmg"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.candidate);
        const QString candidate = QString::fromUtf8(row.candidate);
        EXPECT_EQ(UpdateServer::acceptedDownloadURL(candidate), row.accepted ? candidate : fallback);
    }
}
