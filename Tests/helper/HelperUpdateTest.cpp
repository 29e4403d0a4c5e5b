/*
 * Drives the menu-bar helper's update check against a local HTTP server. Before each test, the
 * server's address is placed in the environment. Each test sets the server's canned body, starts
 * the helper, which asks once at start-up, and waits for the delegate's menuChanged signal before
 * reading state. Later checks are forced with checkForUpdatesManually or by letting fixture time
 * pass. The tests then read the recorded request and the delegate, menu titles, notifier, launcher
 * and workspace doubles.
 */
#include "MenuBarHelper/HelperUpdateCheck.h"
#include "Platform/RackhandBus.h"
#include "Platform/UpdateServer.h"
#include "Support/Eventually.h"
#include "helper/HelperFixture.h"
#include "shell/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a compact JSON answer that adds download_url only when download is non-null. For example,
// answer("2.0", nullptr) yields {"latest_version":"2.0"}, which the unusable-answers test expects
// to be ignored.
QByteArray answer(const char* latest, const char* download)
{
    QJsonObject object{{QStringLiteral("latest_version"), QString::fromLatin1(latest)}};
    if (download)
        object.insert(QStringLiteral("download_url"), QString::fromLatin1(download));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Creates the parent directories, writes a one-line shell script and adds the owner-execute bit,
// so the main-app lookup finds a launchable file there. ASSERT_TRUE in this void helper only
// returns from the helper, not from the test.
void makeExecutable(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

class HelperUpdateTest : public HelperTest {
protected:
    void SetUp() override
    {
        HelperTest::SetUp();
        ASSERT_TRUE(server.isListening());
        // This must run before any start() so the helper's check reaches this server rather than
        // the real one.
        qputenv(UpdateServer::kAddressVariable, server.baseAddress().toUtf8());
    }
    /// Starts the helper (whose start-up checks once) and waits for that answer.
    void startAndWait()
    {
        start();
        QSignalSpy changes(delegate.get(), &MenuBarAppDelegate::menuChanged);
        // A menu change is taken as the sign that the answer has been applied. Waiting at most
        // five seconds keeps a silent failure from hanging the run.
        ASSERT_TRUE(changes.wait(5000));
    }
    void checkAgainAndWait()
    {
        QSignalSpy changes(delegate.get(), &MenuBarAppDelegate::menuChanged);
        delegate->checkForUpdatesManually();
        ASSERT_TRUE(changes.wait(5000));
    }

    LocalHttpServer server;
};

TEST_F(HelperUpdateTest, RequestCarriesTheVersion)
{
    server.body = answer("1.9", "https://rackhand.app/get");
    startAndWait();
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/check-update");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // Whole objects are compared, so any extra key in the request body fails the test. Answering
    // 1.9 matches the helper's own version, so no offer should appear.
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{QStringLiteral("app_version"), QStringLiteral("1.9")}}));
    // The current version: known, but no item and no notice.
    EXPECT_EQ(delegate->latestVersion(), std::optional<QString>(QStringLiteral("1.9")));
    EXPECT_FALSE(titles().join(QLatin1Char('\n')).contains(QStringLiteral("Update Available")));
    EXPECT_TRUE(notifier->sent().isEmpty());
}

// Left running, the helper asks again every fourteen days, and not more often.
TEST_F(HelperUpdateTest, AsksAgainEveryFourteenDays)
{
    server.body = answer("1.9", "https://rackhand.app/get");
    startAndWait();
    ASSERT_EQ(server.requests().size(), 1);
    // Thirteen days in milliseconds is 1,123,200,000, and the LL suffix keeps the product out of
    // int range. The short real wait gives a check that fires too early the chance to reach the
    // server before the count is read.
    letTimePass(13LL * 24 * 3'600'000);
    QTest::qWait(100);
    EXPECT_EQ(server.requests().size(), 1);
    letTimePass(14LL * 24 * 3'600'000);
    RACKHAND_EXPECT_EVENTUALLY_EQ(server.requests().size(), 2, 5000);
}

TEST_F(HelperUpdateTest, NewerVersionIsAnnouncedOnce)
{
    server.body = answer("2.0", "https://downloads.rackhand.app/Rackhand-2.0.dmg");
    startAndWait();
    EXPECT_TRUE(titles().contains(QStringLiteral("⬆️ Update Available: v2.0")));
    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(notifier->sent().first().title, QStringLiteral("Rackhand 2.0 Available"));
    EXPECT_EQ(notifier->sent().first().body, QStringLiteral("A new version is ready. Click to download."));
    EXPECT_EQ(delegate->updateDownloadURL(), QStringLiteral("https://downloads.rackhand.app/Rackhand-2.0.dmg"));

    checkAgainAndWait();
    // Asking again and getting the same version must not send a second notice.
    EXPECT_EQ(notifier->sent().size(), 1) << "the same version again";
    server.body = answer("2.1", "https://downloads.rackhand.app/Rackhand-2.1.dmg");
    checkAgainAndWait();
    // While an offer is pending, a newer version updates the menu title below but sends no new
    // notice.
    EXPECT_EQ(notifier->sent().size(), 1) << "a newer one while one is pending";
    EXPECT_TRUE(titles().contains(QStringLiteral("⬆️ Update Available: v2.1")));

    // A click on the notice opens the main application.
    notifier->click();
    EXPECT_EQ(launcher->desktopEntries(), QStringList{QString::fromLatin1(RackhandBus::kDesktopId)});
}

TEST_F(HelperUpdateTest, UnusableAnswersChangeNothing)
{
    // The rows are, in order: no download_url, a JSON array, a numeric version, and text that is
    // not JSON.
    const QByteArray rows[] = {answer("2.0", nullptr), "[\"2.0\"]", "{\"latest_version\": 2, \"download_url\": \"x\"}",
                               "not json"};
    for (const QByteArray& body : rows) {
        SCOPED_TRACE(body.toStdString());
        server.body = body;
        const qsizetype before = server.requests().size();
        start();
        // No menu change is expected here, so the test waits for the request to arrive and then
        // waits a short real time for the answer to be handled.
        RACKHAND_ASSERT_EVENTUALLY_EQ(server.requests().size(), before + 1, 5000);
        QTest::qWait(200);
        EXPECT_FALSE(delegate->latestVersion().has_value());
        EXPECT_EQ(delegate->updateDownloadURL(), QString::fromLatin1(UpdateServer::kDefaultDownloadURL));
        EXPECT_TRUE(notifier->sent().isEmpty());
        // Destroying the delegate lets the next row's start() build a fresh helper with its own
        // start-up check. The server's request list keeps growing across rows, which is why the
        // count before each row is captured.
        delegate.reset();
    }
}

TEST_F(HelperUpdateTest, AnUntrustedDownloadAddressFallsBackToTheDefault)
{
    const QString fallback = QString::fromLatin1(UpdateServer::kDefaultDownloadURL);
    // An untrusted address still offers the update, with the default address.
    server.body = answer("2.0", "file:///etc/passwd");
    startAndWait();
    EXPECT_EQ(delegate->updateDownloadURL(), fallback);
    EXPECT_EQ(notifier->sent().size(), 1);
    item(QStringLiteral("⬆️ Update Available: v2.0"))->action();
    ASSERT_EQ(workspace->opened().size(), 1);
    EXPECT_EQ(workspace->opened().first(), QUrl(fallback));
}

TEST_F(HelperUpdateTest, LaunchOfTheNewVersionClearsTheOffer)
{
    server.body = answer("2.0", "https://rackhand.app/get");
    startAndWait();
    const struct {
        QVariantMap info;
        bool cleared;
    } rows[] = {{{{QStringLiteral("version"), QStringLiteral("1.9")}}, false},
                {{{QStringLiteral("version"), 2}}, false},
                {{}, false},
                {{{QStringLiteral("version"), QStringLiteral("2.0")}}, true}};
    for (const auto& row : rows) {
        center->post(QString::fromLatin1(RackhandBus::kAppDidLaunch), row.info);
        EXPECT_EQ(titles().contains(QStringLiteral("⬆️ Update Available: v2.0")), !row.cleared);
        EXPECT_EQ(delegate->latestVersion().has_value(), !row.cleared);
    }
}

TEST_F(HelperUpdateTest, OpeningTheMainApplication)
{
    // With no answer there is no menu change to wait on, so start() alone is enough.
    server.answer = false;
    start();
    const QString installed = MenuBarAppDelegate::installedMainAppPath();
    const QString beside = root() + QStringLiteral("/helper-bin/Rackhand");
    EXPECT_TRUE(installed.startsWith(root() + QLatin1Char('/'))) << "inside the sandbox root";

    // With no executable at either path, opening falls back to launching by desktop id.
    item(QStringLiteral("Open Rackhand"))->action();
    EXPECT_EQ(launcher->desktopEntries(), QStringList{QString::fromLatin1(RackhandBus::kDesktopId)});
    EXPECT_TRUE(launcher->executables().isEmpty());

    makeExecutable(beside);
    delegate->openMainApp();
    EXPECT_EQ(launcher->executables(), QStringList{beside});

    // Launch records accumulate, and once the installed path also holds an executable it is chosen
    // over the one beside the helper.
    makeExecutable(installed);
    delegate->openMainApp();
    EXPECT_EQ(launcher->executables(), (QStringList{beside, installed}));
}
