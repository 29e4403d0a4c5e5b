/*
 * Checks the Linux platform backends from the outside: how the privileged runner builds its pkexec
 * or shell invocation and reports exit codes, kills, refusals and standard error; how the settings
 * store maps suites to INI files and skips writes of unchanged values; and how the launcher, the
 * URL opener, the default service set and the session-bus notification center behave. Each test
 * runs in a SandboxTest fixture, where the runner executes commands itself without prompting, so
 * real shell commands can run and their files be checked afterwards. Two tests change PATH or
 * RACKHAND_TEST_POLKIT and put them back before they end.
 */
#include "Platform/Paths.h"
#include "Platform/PlatformServices.h"
#include "Platform/linux/DBusNotificationCenter.h"
#include "Platform/linux/LinuxProcessLauncher.h"
#include "Platform/linux/PkexecRunner.h"
#include "Platform/linux/SettingsDefaultsStore.h"
#include "Platform/linux/XdgWorkspace.h"
#include "Platform/testing/SandboxRunner.h"
#include "Support/NotificationListener.h"
#include "Support/SandboxTest.h"
#include "Support/SessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Adds nothing to SandboxTest; it only gives the tests below their fixture name.
class PlatformBackendsTest : public SandboxTest {};

TEST_F(PlatformBackendsTest, PkexecGetsTheCommandAsOneArgument)
{
    // The command mixes spaces, the '"'"' idiom for a quote inside single quotes, && and $( ): it
    // must arrive as one untouched argument after -c, never split or quoted again.
    const QString command = QStringLiteral("mv 'a b' 'c'\"'\"'d' && echo $(x)");
    // With false the prompted form is built: pkexec starts /bin/sh -c, and the command text
    // follows the authorised prologue in that one argument.
    const auto [program, arguments] = PkexecRunner::invocation(command, false);
    EXPECT_EQ(program, QStringLiteral("pkexec"));
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                      PkexecRunner::authorisedPrologue() + command}));

    // With true the shell is started directly, with neither pkexec nor the prologue in front of
    // the command.
    const auto [direct, directArguments] = PkexecRunner::invocation(command, true);
    EXPECT_EQ(direct, QStringLiteral("/bin/sh"));
    EXPECT_EQ(directArguments, (QStringList{QStringLiteral("-c"), command}));
    // Inside a sandbox root no prompt may appear.
    EXPECT_TRUE(PkexecRunner::runsDirectly());
}

TEST_F(PlatformBackendsTest, OverlongCommandsReachTheShellOnStandardInput)
{
    // Over the kernel's 128 KiB limit for one argument: the shell would not even start.
    QString padding = QString(200 * 1024, u'x') + QStringLiteral("'\n$(touch pwned)");
    // Each quote in the padding becomes '"'"', so the newline and $(touch pwned) stay inside one
    // literal word given to the : no-op; the tail then writes ok into a file whose own name holds
    // a quote, proving the command ran to its end.
    const QString command = QStringLiteral(": '") + padding.replace(u'\'', QStringLiteral("'\"'\"'")) +
                            QStringLiteral("' && printf '%s' ok > '") + root() + QStringLiteral("/it'\"'\"'s'");
    // A command this long must travel on standard input, while a short one such as true stays an
    // argument.
    ASSERT_TRUE(PkexecRunner::usesStandardInput(command));
    EXPECT_FALSE(PkexecRunner::usesStandardInput(QStringLiteral("true")));
    const auto [program, arguments] = PkexecRunner::invocation(command, false);
    EXPECT_EQ(program, QStringLiteral("pkexec"));
    // sh -s reads its script from standard input, so the argument list stays this short whatever
    // the command's length.
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-s")}));

    PkexecRunner runner;
    // Runs the overlong command for real; the file it writes is the proof that the shell read all
    // of it.
    const auto result = runner.run(command);
    EXPECT_TRUE(result.succeeded) << result.errorMessage.toStdString();
    EXPECT_EQ(readFile(root() + QStringLiteral("/it's")), QByteArray("ok"));
    // Neither the sandbox root nor the working folder may hold pwned: the $( ) inside the quoted
    // padding must never have been run by the shell.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));

    // The sandbox runner must accept the same overlong command and succeed with it.
    SandboxRunner sandbox;
    EXPECT_TRUE(sandbox.run(command).succeeded);
}

TEST_F(PlatformBackendsTest, RunnerReportsTheShellsOwnMessageOnFailure)
{
    PkexecRunner runner;
    const auto ok = runner.run(QStringLiteral("printf x > ") + root() + QStringLiteral("/made"));
    EXPECT_TRUE(ok.started);
    EXPECT_TRUE(ok.succeeded);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(readFile(root() + QStringLiteral("/made")), QByteArray("x"));

    // Text on standard error becomes errorMessage without its trailing newline, and the exit code
    // 3 is kept as it was.
    const auto failed = runner.run(QStringLiteral("echo 'mv: cannot move' >&2; exit 3"));
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.errorMessage, QStringLiteral("mv: cannot move"));

    // With nothing on standard error a failure still carries some message, so it never reads as
    // blank.
    const auto silent = runner.run(QStringLiteral("exit 4"));
    EXPECT_FALSE(silent.succeeded);
    EXPECT_FALSE(silent.errorMessage.isEmpty());
}

TEST_F(PlatformBackendsTest, RunnerKeepsStandardErrorAndTellsAKillFromARefusal)
{
    PkexecRunner runner;
    struct Case {
        const char* command;
        bool succeeded;
        bool killed;
        const char* standardError;
    };
    // kill -9 $$ ends the shell itself, so there is no exit status: killed is set and standard
    // error stays empty. Only the last case is an ordinary failure with a status.
    const Case cases[] = {
        // A script goes on after a failing line: its message must survive the success.
        {"echo 'mv: No space left on device' >&2; true", true, false, "mv: No space left on device"},
        {"kill -9 $$", false, true, ""},
        {"sh -c 'kill -9 $$'", false, true, "Killed"}, // the outer shell's word for it
        {"echo nope >&2; exit 1", false, false, "nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto result = runner.run(QString::fromLatin1(c.command));
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.succeeded, c.succeeded);
        EXPECT_EQ(result.killed, c.killed);
        EXPECT_FALSE(result.refused); // only the prompt refuses, and no prompt runs here
        EXPECT_EQ(result.standardError, QString::fromLatin1(c.standardError));
    }
}

TEST_F(PlatformBackendsTest, PkexecsOwnRefusalsAreToldApartFromTheCommandsExitStatus)
{
    // A stand-in for pkexec: refuses as polkit does (126 dismissed, 127 not authorised), or runs the command.
    const QString pkexec = root() + QStringLiteral("/bin/pkexec");
    // The final exec hands the process over to the command, so its exit status is exactly the
    // command's own and can equal the refusal codes.
    writeFile(pkexec, "#!/bin/sh\n"
                      "case \"$RACKHAND_TEST_POLKIT\" in\n"
                      "dismiss) echo 'Error executing command as another user: Request dismissed' >&2; exit 126;;\n"
                      "refuse) echo 'Error executing command as another user: Not authorized' >&2; exit 127;;\n"
                      "esac\n"
                      "exec \"$@\"\n");
    // The script must be executable by its owner, or the runner could not start it at all.
    ASSERT_TRUE(QFile::setPermissions(pkexec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    PkexecRunner runner(pkexec, false);
    struct Row {
        const char* name;
        const char* polkit;
        const char* command;
        bool refused;
        int exitCode;
        const char* message;
    };
    // 126 and 127 appear both as refusals and as a command's own status; only the first two rows
    // are refusals, each with its own wording, while the others keep the shell's message, such as
    // not found.
    const Row rows[] = {
        {"dismissed", "dismiss", "true", true, 126, "The administrator password prompt was cancelled."},
        {"not authorised", "refuse", "true", true, 127, "Administrator rights were refused."},
        {"command not found", "", "no-such-command-here", false, 127, "not found"},
        {"command exits 126", "", "echo 'cannot execute' >&2; exit 126", false, 126, "cannot execute"},
        {"command succeeds", "", "true", false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty value leaves the variable set but empty, which the script's case matches
        // neither to dismiss nor refuse, so the command runs.
        qputenv("RACKHAND_TEST_POLKIT", row.polkit);
        const PrivilegedRunner::Result result = runner.run(QString::fromLatin1(row.command));
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.refused, row.refused);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.succeeded, row.exitCode == 0);
        EXPECT_TRUE(result.errorMessage.contains(QString::fromLatin1(row.message)))
            << result.errorMessage.toStdString();
    }
    // Removed so that no later test inherits a refusal mode.
    qunsetenv("RACKHAND_TEST_POLKIT");
}

TEST_F(PlatformBackendsTest, MissingProgramCannotStart)
{
    // A path with no program behind it: started stays false, and a message still explains why.
    const auto result = runProcessAndWait(root() + QStringLiteral("/no-such-pkexec"), {});
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.errorMessage.isEmpty());
}

TEST_F(PlatformBackendsTest, WaitingKeepsTheEventLoopTurning)
{
    // A 20 ms timer on this thread keeps counting while the 0.3 s command runs, so run() must
    // process events while it waits instead of blocking; 300 / 20 allows about 15 ticks, and
    // asking for 5 leaves slack.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start();
    PkexecRunner runner;
    EXPECT_TRUE(runner.run(QStringLiteral("sleep 0.3")).succeeded);
    EXPECT_GE(ticks, 5);
}

TEST_F(PlatformBackendsTest, SandboxRunnerRefusesOutsideASandbox)
{
    SandboxRunner runner;
    // With RACKHAND_SYSTEM_ROOT removed the runner is outside a sandbox and refuses to start
    // anything.
    qunsetenv("RACKHAND_SYSTEM_ROOT");
    const auto result = runner.run(QStringLiteral("true"));
    EXPECT_FALSE(result.started);
    // The refused command is still recorded in commands().
    EXPECT_EQ(runner.commands(), QStringList{QStringLiteral("true")});
}

TEST_F(PlatformBackendsTest, SettingsSuitesAreIniFilesUnderTheConfigFolder)
{
    SettingsDefaultsStore store;
    // The value goes into the shared suite, whose file is the .conf path built below.
    EXPECT_TRUE(store.setValue(DefaultsStore::sharedSuite(), QStringLiteral("enabledPluginCount"), 42));
    // setValue can return before the file exists; waiting makes the file checks below meaningful.
    store.waitForWrites();
    const QString path = Paths::configHome() + QStringLiteral("/Rackhand/com.yourcompany.Rackhand.conf");
    EXPECT_EQ(SettingsDefaultsStore::suitePath(DefaultsStore::sharedSuite()), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("enabledPluginCount")).toInt(), 42);
    EXPECT_EQ(store.value(DefaultsStore::sharedSuite(), QStringLiteral("enabledPluginCount")).toInt(), 42);
    // A key a suite lacks gives back the default passed in, here 7.
    EXPECT_EQ(store.value(DefaultsStore::standardSuite(), QStringLiteral("missing"), 7).toInt(), 7);
}

TEST_F(PlatformBackendsTest, SettingsAreWrittenOnlyWhenAValueChanges)
{
    const QString key = QStringLiteral("enabledPluginCount");
    const QString path = SettingsDefaultsStore::suitePath(DefaultsStore::sharedSuite());
    // stat gives the suite file's inode number, or 0 when the file cannot be found.
    const auto fileIdentity = [&path] {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    {
        SettingsDefaultsStore store;
        ASSERT_TRUE(store.setValue(DefaultsStore::sharedSuite(), key, 7));
        // Held at once, before the file has it.
        EXPECT_EQ(store.value(DefaultsStore::sharedSuite(), key).toInt(), 7);
        store.waitForWrites();
        const ino_t written = fileIdentity();
        ASSERT_NE(written, ino_t(0));
        // Every write replaces the file: an unchanged inode means nothing was written.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(store.setValue(DefaultsStore::sharedSuite(), key, 7));
        store.waitForWrites();
        // Three sets of the same 7 left the inode where it was, so none of them wrote.
        EXPECT_EQ(fileIdentity(), written);
        // 8 differs from the stored 7, so this one must reach the file; the second suite's value
        // checks that pending writes to both files survive the store's end.
        EXPECT_TRUE(store.setValue(DefaultsStore::sharedSuite(), key, 8));
        store.setValue(DefaultsStore::standardSuite(), QStringLiteral("onboardingComplete"), true);
    }
    // The store's end waits for what was set.
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(key).toInt(), 8);
    EXPECT_TRUE(QSettings(SettingsDefaultsStore::suitePath(DefaultsStore::standardSuite()), QSettings::IniFormat)
                    .value(QStringLiteral("onboardingComplete"))
                    .toBool());
}

TEST_F(PlatformBackendsTest, MacApplicationsAreRecordedAndSkipped)
{
    LinuxProcessLauncher launcher;
    // A .app folder under the sandbox's system root, with spaces in its path.
    const QString app = sys(QStringLiteral("/Applications/Waves/WaveShells V14/Waves AU Reg Utility 14.app"));
    makeDir(app);
    // The launcher does not run it: it returns false, records the path in skippedApplications and
    // prints exactly one line naming it.
    EXPECT_FALSE(launcher.openApplication(app, {QStringLiteral("--silent")}));
    EXPECT_EQ(launcher.skippedApplications(), QStringList{app});
    ASSERT_EQ(printedLines().size(), 1);
    EXPECT_TRUE(printedLines().first().contains(app));
}

// An address of a scheme no application handles is refused instead of reaching xdg-open,
// which would hand it to the web browser.
TEST_F(PlatformBackendsTest, WorkspaceOpensOnlySchemesTheDesktopHandles)
{
    const QString bin = home() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile stub(bin + QStringLiteral("/xdg-mime"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // The script prints a handler only when its third argument is x-scheme-handler/handled and
    // exits 0 either way, so an empty answer is what means no handler.
    stub.write("#!/bin/sh\n[ \"$3\" = x-scheme-handler/handled ] && echo handler.desktop\nexit 0\n");
    stub.close();
    stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH holds only that folder, so no other xdg-mime can answer.
    qputenv("PATH", QFile::encodeName(bin));
    const struct {
        const char* scheme;
        bool handled;
    } cases[] = {{"file", true}, {"https", true}, {"handled", true}, {"x-apple.systempreferences", false}};
    for (const auto& c : cases)
        EXPECT_EQ(XdgWorkspace::hasHandler(QString::fromLatin1(c.scheme)), c.handled) << c.scheme;
    // The unhandled scheme is refused by openUrl, which returns false.
    EXPECT_FALSE(XdgWorkspace().openUrl(
        QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"))));
    qputenv("PATH", QFile::encodeName(QString()));
    EXPECT_FALSE(XdgWorkspace::hasHandler(QStringLiteral("handled"))); // no xdg-mime at all
    // PATH is put back so that later tests find the usual programs.
    qputenv("PATH", path);
}

TEST_F(PlatformBackendsTest, DefaultServicesAreComplete)
{
    // Each of the six members checked below must be set in the default service set.
    const PlatformServices services = Platform::createDefaultServices();
    EXPECT_TRUE(services.privilegedRunner);
    EXPECT_TRUE(services.notificationCenter);
    EXPECT_TRUE(services.defaults);
    EXPECT_TRUE(services.processLauncher);
    EXPECT_TRUE(services.workspace);
    EXPECT_TRUE(services.clock);
}

TEST_F(PlatformBackendsTest, NotificationsTravelAsSessionBusSignals)
{
    RACKHAND_REQUIRE_SESSION_BUS();
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationListener listener;
    // An empty service name matches any sender, so the listener hears the signal by object path,
    // interface and member alone.
    ASSERT_TRUE(bus.connect(QString(), QString::fromLatin1(DBusNotificationCenter::kObjectPath),
                            QString::fromLatin1(DBusNotificationCenter::kInterface),
                            QString::fromLatin1(DBusNotificationCenter::kMember), &listener,
                            SIGNAL(notification(QString, QVariantMap))));
    QSignalSpy spy(&listener, &NotificationListener::notification);
    DBusNotificationCenter center;
    center.post(QStringLiteral("com.yourcompany.Rackhand.appDidLaunch"), {{QStringLiteral("version"), "2.4.0"}});
    // The signal comes back over the bus asynchronously, so the spy waits up to 3 s for it.
    ASSERT_TRUE(spy.wait(3000));
    // The first argument is the name given to post and the second the map passed with it.
    EXPECT_EQ(spy.first().at(0).toString(), QStringLiteral("com.yourcompany.Rackhand.appDidLaunch"));
    EXPECT_EQ(spy.first().at(1).toMap().value(QStringLiteral("version")).toString(), QStringLiteral("2.4.0"));
}

} // namespace
