/*
 * Gives each test its own temporary tree with root, home, data, config and tmp folders. It points
 * five environment variables into that tree and restores them at teardown, and collects diagnostic
 * lines in m_printed during the test. TearDown removes the sink before touching anything else,
 * then restores the environment, then deletes the tree. The file helpers fail the running test
 * through gtest assertions.
 */
#include "Support/SandboxTest.h"

#include "Platform/Diagnostics.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {
const char* const kEnvNames[5] = {"RACKHAND_SYSTEM_ROOT", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"};
}

void SandboxTest::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed ASSERT returns from SetUp early. TearDown must therefore tolerate a half-built
    // state, which is why it checks m_dir.
    ASSERT_TRUE(m_dir->isValid());
    const QString base = m_dir->path();
    m_root = base + QStringLiteral("/root");
    m_home = base + QStringLiteral("/home");
    for (const QString& sub : {m_root, m_home, base + QStringLiteral("/data"), base + QStringLiteral("/config"),
                               base + QStringLiteral("/tmp")})
        makeDir(sub);
    // The values are saved before any of them is overwritten. At teardown, isNull() decides
    // whether a variable is unset or restored.
    for (int i = 0; i < 5; ++i)
        m_savedEnv[i] = qgetenv(kEnvNames[i]);
    qputenv("RACKHAND_SYSTEM_ROOT", m_root.toUtf8());
    qputenv("HOME", m_home.toUtf8());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("TMPDIR", (base + QStringLiteral("/tmp")).toUtf8());
    m_printed.clear();
    // The lambda captures this, so TearDown clears the sink first, before the fixture can go away.
    Diagnostics::setSink([this](const QString& line) { m_printed.append(line); });
}

void SandboxTest::TearDown()
{
    Diagnostics::setSink({});
    for (int i = 0; i < 5; ++i) {
        if (m_savedEnv[i].isNull())
            qunsetenv(kEnvNames[i]);
        else
            qputenv(kEnvNames[i], m_savedEnv[i]);
    }
    // Names that are no text in the locale (some tests make them on purpose) defeat Qt's
    // recursive removal, which then leaves the sandbox behind; the file system's own takes any
    // name and never follows a link out of the sandbox.
    if (m_dir) {
        std::error_code ignored;
        // encodeName gives the file system's own bytes for the path. Errors are ignored, so a
        // failed cleanup never fails the test.
        std::filesystem::remove_all(QFile::encodeName(m_dir->path()).toStdString(), ignored);
    }
    m_dir.reset();
}

QString SandboxTest::dataDir() const
{
    // This is read through Paths while the sandbox variables are set, so it resolves inside the
    // temporary tree.
    return Paths::dataDir();
}

QProcessEnvironment SandboxTest::programEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RACKHAND_SYSTEM_ROOT"), root());
    env.insert(QStringLiteral("HOME"), home());
    // These copy the current sandbox values of the process, so a child program sees the same
    // folders.
    env.insert(QStringLiteral("XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    // This replaces any inherited update-server setting with a fixed local address.
    env.insert(QStringLiteral("RACKHAND_UPDATE_SERVER"), QStringLiteral("http://127.0.0.1:1"));
    return env;
}

void SandboxTest::makeDir(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void SandboxTest::writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created without checking the result; a failure then shows up as the
    // failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray SandboxTest::readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, not a test failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void SandboxTest::makeBundle(const QString& path, const QVariantMap& info, bool binaryPlist)
{
    makeDir(path + QStringLiteral("/Contents/MacOS"));
    // An empty map leaves only the Contents/MacOS folder, with no Info.plist.
    if (!info.isEmpty()) {
        ASSERT_TRUE(writePropertyList(path + QStringLiteral("/Contents/Info.plist"), info, binaryPlist));
    }
}
