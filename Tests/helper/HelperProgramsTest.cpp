// The programs themselves: the bus announcements, the notification service, the
// single-instance hand-over, the installation and the tray under a virtual X server.
#include "MenuBarHelper/MenuBarAppDelegate.h"
#include "MenuBarHelper/StatusItem.h"
#include "Platform/InstanceLock.h"
#include "Platform/MenuBarLoginItem.h"
#include "Platform/Paths.h"
#include "Platform/RackhandBus.h"
#include "Platform/linux/DBusNotificationCenter.h"
#include "Platform/linux/FreedesktopNotifier.h"
#include "Platform/linux/XdgAutostartLoginItem.h"
#include "Platform/testing/FakeFolderWatcher.h"
#include "Platform/testing/RecordingUserNotifier.h"
#include "Support/Eventually.h"
#include "Support/NotificationListener.h"
#include "Support/PrivateBus.h"
#include "Support/SandboxTest.h"
#include "Support/SessionBus.h"
#include "helper/HelperFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <unistd.h>

#if RACKHAND_TESTS_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

namespace {

// Both programs are looked up in the folder of the running test binary, not on PATH.
QString program(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(name);
}

/// A process in its own process group, so it and everything it starts end together.
class GroupProcess : public QProcess {
public:
    GroupProcess()
    {
        // setpgid(0, 0) in the child makes its pid its group id, so kill on the negated pid in
        // end() reaches everything it started, such as xvfb-run's X server and the helper under
        // it.
        setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    ~GroupProcess() override { end(); }
    void end()
    {
        // If the process has already ended, there is no group to signal.
        if (state() == QProcess::NotRunning)
            return;
        ::kill(-static_cast<pid_t>(processId()), SIGTERM);
        // SIGTERM goes first so the programs can shut down normally. The whole group gets SIGKILL
        // only if the process is still alive after 5 s.
        if (!waitForFinished(5000)) {
            ::kill(-static_cast<pid_t>(processId()), SIGKILL);
            waitForFinished(5000);
        }
    }
};

#if RACKHAND_TESTS_HAVE_XCB
/// Publishes (or, with no colour, withdraws) the colour the X11 tray asks its icons to take,
/// as a panel's tray does on its selection owner.
void publishTrayForeground(std::optional<QColor> colour)
{
    // This needs the xcb platform; under any other platform the native interface is null and the
    // test fails here.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto atom = [connection](const QByteArray& name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        // A failed intern gives a null reply, which becomes XCB_ATOM_NONE. The reply is freed on
        // both paths.
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const xcb_atom_t colours = atom("_NET_SYSTEM_TRAY_COLORS");
    // The owner of the _NET_SYSTEM_TRAY_S0 selection is the tray window of screen 0, and the
    // colour property is set on that window.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    ASSERT_NE(owner, nullptr);
    const xcb_window_t window = owner->owner;
    std::free(owner);
    ASSERT_NE(window, xcb_window_t(XCB_WINDOW_NONE));
    if (colour) {
        // The 12 cardinals are filled as four RGB triplets, all with the same colour. rgba64
        // widens each 8-bit channel to 16 bits, so 0xe8 is written as 0xe8e8.
        std::array<quint32, 12> values{};
        const QRgba64 rgb = colour->rgba64();
        for (std::size_t i = 0; i < values.size(); i += 3) {
            values[i] = rgb.red();
            values[i + 1] = rgb.green();
            values[i + 2] = rgb.blue();
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, colours, XCB_ATOM_CARDINAL, 32, values.size(),
                            values.data());
    } else {
        // With no colour, the property is deleted rather than set, so the tray publishes nothing
        // at all.
        xcb_delete_property(connection, window, colours);
    }
    // The reply of a request can only arrive after the server has handled the property change, so
    // the change is in place when this function returns.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
}
#endif

/// `env` for a helper on the bus at `busAddress`, or on no bus at all when it is empty;
/// without a tray (offscreen).
QProcessEnvironment onBus(QProcessEnvironment env, const QString& busAddress)
{
    // The offscreen platform with no DISPLAY leaves the helper with no tray. The bus variable is
    // then set or removed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    if (busAddress.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return env;
}

/// The process that owns the helper's name on `bus`; 0 for none.
qint64 helperOn(const QDBusConnection& bus)
{
    // servicePid fails while no process owns the name, and helperOn turns that failure into 0.
    const QDBusReply<uint> pid = bus.interface()->servicePid(QString::fromLatin1(RackhandBus::kHelperServiceName));
    return pid.isValid() ? qint64(pid.value()) : 0;
}

/// The announcements of the programs on `bus` reach `listener`.
bool listenForAnnouncements(QDBusConnection bus, NotificationListener& listener)
{
    // The empty service string matches any sender, so announcements from every program on the bus
    // arrive.
    return bus.connect(QString(), QString::fromLatin1(RackhandBus::kObjectPath),
                       QString::fromLatin1(RackhandBus::kNotificationInterface),
                       QString::fromLatin1(RackhandBus::kNotificationMember), &listener,
                       SIGNAL(notification(QString, QVariantMap)));
}

QPalette panelPalette(const char* window, const char* text)
{
    // Only the window and window-text colours are replaced; every other role keeps the
    // application's current palette.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, QColor(QLatin1String(window)));
    palette.setColor(QPalette::WindowText, QColor(QLatin1String(text)));
    return palette;
}

} // namespace

/// A stand-in notification server on the private bus.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // GetCapabilities returns this list as it stands, and each table row below sets it before
    // sending.
    QStringList capabilities;
    struct Received {
        QString summary;
        QString body;
        QStringList actions;
        uint id = 0;
    };
    QList<Received> received;
    // Every Notify call raises the id before returning it, so the first id given out is 41, and
    // ids stay unique even for notices that are not recorded.
    uint nextId = 40;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        (void)appName;
        (void)replacesId;
        (void)icon;
        (void)hints;
        (void)timeout;
        // Other tests' helpers share the bus: keep only this test's notices.
        ++nextId;
        // Only bodies starting with "Preamp" are kept, and the test sends only such bodies.
        if (body.startsWith(QStringLiteral("Preamp")))
            received.append({summary, body, actions, nextId});
        return nextId;
    }
};

class HelperProgramsTest : public SandboxTest {
protected:
    // Child programs get the sandbox's environment, so their data and plug-in folders are the
    // test's own.
    QProcessEnvironment sandboxEnvironment() const { return programEnvironment(); }
};

TEST_F(HelperProgramsTest, AnnouncementsCrossTheBus)
{
    RACKHAND_REQUIRE_SESSION_BUS();
    DBusNotificationCenter poster;
    DBusNotificationCenter listener;
    QObject context;
    // Other tests share the bus: only this test's own announcement counts.
    const QString probe = QUuid::createUuid().toString();
    QList<QVariantMap> heard;
    listener.observe(QString::fromLatin1(RackhandBus::kNewPluginsDetected), &context,
                     [&heard, &probe](const QVariantMap& info) {
                         if (info.value(QStringLiteral("probe")).toString() == probe)
                             heard.append(info);
                     });
    // A count-changed announcement goes out first with the same probe. The listener observes only
    // new-plugins, so heard must end with exactly one entry.
    poster.post(QString::fromLatin1(RackhandBus::kPluginCountChanged), {{QStringLiteral("probe"), probe}});
    poster.post(QString::fromLatin1(RackhandBus::kNewPluginsDetected),
                {{QStringLiteral("count"), 2}, {QStringLiteral("probe"), probe}});
    RACKHAND_ASSERT_EVENTUALLY_EQ(heard.size(), 1, 5000);
    EXPECT_EQ(heard.first().value(QStringLiteral("count")).toInt(), 2);
}

TEST_F(HelperProgramsTest, NotificationsEscapeMarkupAndAnswerOnlyTheirOwnClicks)
{
    RACKHAND_REQUIRE_SESSION_BUS();
    // The fake server uses a connection of its own, apart from the default connection that the
    // notifier uses.
    QDBusConnection serverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notes"));
    FakeNotificationServer server;
    if (!serverBus.registerService(QString::fromLatin1(FreedesktopNotifier::kService)))
        GTEST_SKIP() << "a notification server already runs on this bus";
    ASSERT_TRUE(serverBus.registerObject(QString::fromLatin1(FreedesktopNotifier::kPath), &server,
                                         QDBusConnection::ExportAllSlots));
    const auto click = [&serverBus](uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(FreedesktopNotifier::kPath),
                                                         QString::fromLatin1(FreedesktopNotifier::kInterface),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        serverBus.send(signal);
    };

    // With "body-markup" in the capabilities the body arrives with &, < and > escaped; with only
    // "body" it arrives as plain text.
    const struct {
        QStringList capabilities;
        const char* shown;
    } rows[] = {{{QStringLiteral("body"), QStringLiteral("body-markup")}, "Preamp &amp; EQ &lt;x&gt; was installed."},
                {{QStringLiteral("body")}, "Preamp & EQ <x> was installed."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        server.capabilities = row.capabilities;
        server.received.clear();
        // Each row gets a new notifier, so the activation count and the id of its notice start
        // fresh.
        FreedesktopNotifier notifier;
        int activations = 0;
        notifier.setActivationHandler([&activations] { ++activations; });
        notifier.send(QStringLiteral("Rackhand — New Plugins Detected"),
                      QStringLiteral("Preamp & EQ <x> was installed."));
        RACKHAND_ASSERT_EVENTUALLY_EQ(server.received.size(), 1, 5000);
        EXPECT_EQ(server.received.first().summary, QStringLiteral("Rackhand — New Plugins Detected"));
        EXPECT_EQ(server.received.first().body, QString::fromLatin1(row.shown));
        EXPECT_TRUE(server.received.first().actions.contains(QStringLiteral("default")));

        // The notifier learns its notice's id only from Notify's reply, so a click sent before
        // that reply could not be matched.
        QTest::qWait(100);                        // the id arrives with the reply
        // An id 1000 above this notice's id never matches it, so this click must not activate the
        // handler.
        click(server.received.first().id + 1000); // another program's notice
        QTest::qWait(200);
        EXPECT_EQ(activations, 0);
        click(server.received.first().id);
        RACKHAND_ASSERT_EVENTUALLY_EQ(activations, 1, 5000);
    }
    // Releasing the name and the connection leaves the session bus as it was for later tests.
    serverBus.unregisterService(QString::fromLatin1(FreedesktopNotifier::kService));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notes"));
}

TEST_F(HelperProgramsTest, SecondMainApplicationHandsOverAndEnds)
{
    // A bus of its own: a window of a test running beside this one would take the hand-over.
    PrivateBus privateBus;
    if (!privateBus.isConnected())
        GTEST_SKIP() << "dbus-daemon did not start";
    QDBusConnectionInterface* bus = privateBus.connection().interface();
    const QString service = QString::fromLatin1(RackhandBus::kServiceName);
    ASSERT_TRUE(QFileInfo(program("Rackhand")).isExecutable());
    QProcessEnvironment env = sandboxEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.address());

    GroupProcess first;
    first.setProcessEnvironment(env);
    first.start(program("Rackhand"), {});
    ASSERT_TRUE(first.waitForStarted());
    // The first instance counts as up once it owns the main service name; the second starts only
    // after that.
    RACKHAND_ASSERT_EVENTUALLY(bus->isServiceRegistered(service), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program("Rackhand"), {});
    // The second instance must end by itself, exit 0 and say "already running".
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("already running"));
    QByteArray firstOutput;
    // Output is added up across polls because each read uses up what it returns.
    RACKHAND_ASSERT_EVENTUALLY((firstOutput += first.readAllStandardOutput()).contains("started again"), 5000);
    EXPECT_EQ(first.state(), QProcess::Running);
    // The first instance is ended by hand, and end() stops its whole process group.
    first.end();
}

TEST_F(HelperProgramsTest, SecondMainApplicationOnTheSameDataFolderElsewhereIsRefused)
{
    ASSERT_TRUE(QFileInfo(program("Rackhand")).isExecutable());
    // The first one on no bus: a second session (or one without a bus) cannot reach it.
    QProcessEnvironment alone = sandboxEnvironment();
    // With no bus, the data-folder lock is the only thing that can turn the second instance away.
    alone.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    GroupProcess first;
    first.setProcessEnvironment(alone);
    first.start(program("Rackhand"), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString catalogue = dataDir() + QStringLiteral("/plugins.db");
    // The catalogue file appears after the first scan, which shows the first instance has got past
    // its start-up checks.
    RACKHAND_ASSERT_EVENTUALLY(QFileInfo::exists(catalogue), 20000);

    // The session with a bus is a bus of this test's own, where no window of another test is.
    PrivateBus otherSession;
    QProcessEnvironment withBus = sandboxEnvironment();
    withBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), otherSession.address());
    const struct {
        const char* name;
        bool withBus;
    } rows[] = {{"from a session with a bus", true}, {"without a bus", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // If the private bus failed to start, only the row without a bus is run.
        if (row.withBus && !otherSession.isConnected())
            continue;
        QProcess second;
        second.setProcessEnvironment(row.withBus ? withBus : alone);
        second.start(program("Rackhand"), {});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        // A refusal exits with code 1 and names the shared data folder on stderr.
        EXPECT_EQ(second.exitCode(), 1);
        const QByteArray said = second.readAllStandardError();
        EXPECT_TRUE(said.contains("Rackhand is already running on this data folder (" + dataDir().toUtf8() + ")"))
            << said.toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);
    }
    first.end();
}

TEST_F(HelperProgramsTest, WithoutASessionBusTheMainApplicationStartsNormally)
{
    ASSERT_TRUE(QFileInfo(program("Rackhand")).isExecutable());
    QProcessEnvironment env = sandboxEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    GroupProcess alone;
    alone.setProcessEnvironment(env);
    alone.start(program("Rackhand"), {});
    ASSERT_TRUE(alone.waitForStarted());
    // The window's first scan writes the catalogue: the program did not end early.
    RACKHAND_ASSERT_EVENTUALLY(QFileInfo::exists(dataDir() + QStringLiteral("/plugins.db")), 20000);
    EXPECT_EQ(alone.state(), QProcess::Running);
    // Without a bus there is nothing to hand over to, so it must not claim another instance is
    // running.
    EXPECT_FALSE(alone.readAllStandardOutput().contains("already running"));
}

TEST_F(HelperProgramsTest, ASecondHelperOfTheSessionEndsAtOnceAndAnInstallIsAnnouncedOnce)
{
    PrivateBus bus;
    if (!bus.isConnected())
        GTEST_SKIP() << "dbus-daemon did not start";
    QDBusConnection connection = bus.connection();
    FakeNotificationServer server;
    // The fake notification server takes the notification service name on the private bus, so the
    // helpers' notices reach this test.
    ASSERT_TRUE(connection.registerService(QString::fromLatin1(FreedesktopNotifier::kService)));
    ASSERT_TRUE(connection.registerObject(QString::fromLatin1(FreedesktopNotifier::kPath), &server,
                                          QDBusConnection::ExportAllSlots));
    NotificationListener listener;
    ASSERT_TRUE(listenForAnnouncements(connection, listener));
    QSignalSpy announcements(&listener, &NotificationListener::notification);

    // The VST3 folder exists before the helper starts, so the helper has a folder to watch.
    makeDir(sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3")));
    GroupProcess first;
    first.setProcessEnvironment(onBus(sandboxEnvironment(), bus.address()));
    first.start(program("RackhandHelper"), {});
    ASSERT_TRUE(first.waitForStarted());
    // The second helper is started only once the first owns the helper name with its own pid.
    RACKHAND_ASSERT_EVENTUALLY_EQ(helperOn(connection), qint64(first.processId()), 20000);

    GroupProcess second;
    second.setProcessEnvironment(onBus(sandboxEnvironment(), bus.address()));
    // Merged channels let readAll see the message whether the helper writes it to stdout or
    // stderr.
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program("RackhandHelper"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().contains("🔌 [Rackhand] The helper already runs in this session"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first one is watching once it has written what it knows.
    RACKHAND_ASSERT_EVENTUALLY(QFileInfo::exists(dataDir() + QStringLiteral("/menubar_known_plugins.json")), 10000);
    QTest::qWait(500);
    // The bundle name starts with "Preamp", so the fake server records the notice for it.
    makeDir(sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Preamp One.vst3")));
    RACKHAND_ASSERT_EVENTUALLY_EQ(announcements.size(), 1, 20000);
    RACKHAND_ASSERT_EVENTUALLY_EQ(server.received.size(), 1, 5000);
    // The wait gives a wrongly running second helper time to announce the same install, which
    // would push either count to 2.
    QTest::qWait(1500); // a second helper would announce at about the same time
    EXPECT_EQ(announcements.size(), 1);
    EXPECT_EQ(server.received.size(), 1);
    EXPECT_EQ(announcements.first().at(1).toMap().value(QStringLiteral("count")).toInt(), 1);
}

TEST_F(HelperProgramsTest, WithoutASessionBusALockInTheDataFolderKeepsOneHelper)
{
    // The lock path comes from Paths, which reads the same sandbox environment as the child
    // helpers.
    const QString lock = Paths::dataFile(QString::fromLatin1(RackhandBus::kHelperLockFile));
    GroupProcess first;
    first.setProcessEnvironment(onBus(sandboxEnvironment(), {}));
    first.start(program("RackhandHelper"), {});
    ASSERT_TRUE(first.waitForStarted());
    // The test moves on only once the lock names the first helper's pid.
    RACKHAND_ASSERT_EVENTUALLY_EQ(InstanceLock::holder(lock), qint64(first.processId()), 20000);

    GroupProcess second;
    second.setProcessEnvironment(onBus(sandboxEnvironment(), {}));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program("RackhandHelper"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    // Without a bus, the second helper is turned away by the data-folder lock and exits 0.
    EXPECT_TRUE(second.readAll().contains("🔌 [Rackhand] The helper already runs for this data folder"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The login switch without a bus stops the helper that holds the lock, and only that one.
    const QString noBus = QStringLiteral("no-bus");
    // No bus listens at this path, so the named connection is left unconnected. The login item
    // gets that connection and has to work without a bus.
    ASSERT_FALSE(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + root() + QStringLiteral("/no-bus"), noBus)
                     .isConnected());
    XdgAutostartLoginItem login(QString::fromLatin1(MenuBarLoginItem::kIdentifier), program("RackhandHelper"),
                                QString::fromLatin1(MenuBarLoginItem::kExecutableName), noBus);
    // Without a bus, the helpers listed here are the first helper, which holds the lock, and
    // nothing else.
    const QList<LoginItem::RunningHelper> running = login.runningHelpers();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first().pid, first.processId());
    // Asking the listed helper to quit must end the first process within 10 s, after which the
    // list is empty.
    login.requestQuit(running.first());
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(login.runningHelpers().isEmpty());
    QDBusConnection::disconnectFromBus(noBus);
}

// Two login sessions of one user, or a start with and one without a session bus, share one data
// folder: its snapshot stores and known plug-ins. The helper holding it is the only one.
TEST_F(HelperProgramsTest, OneHelperPerDataFolderWhateverItsSessionBus)
{
    PrivateBus here;
    PrivateBus there;
    if (!here.isConnected() || !there.isConnected())
        GTEST_SKIP() << "dbus-daemon did not start";
    const QString lock = Paths::dataFile(QString::fromLatin1(RackhandBus::kHelperLockFile));
    const struct {
        const char* name;
        // The three rows cover two buses, a bus then none, and none then a bus. In every row the
        // lock, not the bus name, turns the second helper away.
        const PrivateBus* first; // null: no session bus
        const PrivateBus* second;
    } cases[] = {{"another session", &here, &there},
                 {"no bus after a bus", &here, nullptr},
                 {"a bus after no bus", nullptr, &there}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        GroupProcess first;
        first.setProcessEnvironment(onBus(sandboxEnvironment(), row.first ? row.first->address() : QString()));
        first.start(program("RackhandHelper"), {});
        ASSERT_TRUE(first.waitForStarted());
        RACKHAND_ASSERT_EVENTUALLY_EQ(InstanceLock::holder(lock), qint64(first.processId()), 20000);

        GroupProcess second;
        second.setProcessEnvironment(onBus(sandboxEnvironment(), row.second ? row.second->address() : QString()));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(program("RackhandHelper"), {});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        // The refusal names the pid of the helper that holds the lock.
        EXPECT_TRUE(second.readAll().contains(
            QStringLiteral("🔌 [Rackhand] The helper already runs for this data folder (process %1): leaving")
                .arg(first.processId())
                .toUtf8()));
        EXPECT_EQ(first.state(), QProcess::Running);
        if (row.second) {
            // The refused helper must not take the helper name on its own bus, so that a later
            // helper for that session could still take it.
            EXPECT_EQ(helperOn(row.second->connection()), 0) << "the name stays free for this session's own";
        }
        // The first helper is ended in each row, so the next row starts with the lock free.
        first.end();
    }
}

// Two private buses stand for two login sessions of the same user.
TEST_F(HelperProgramsTest, TheLoginSwitchStopsAndStartsOnlyThisSessionsHelper)
{
    PrivateBus here;
    PrivateBus there;
    if (!here.isConnected() || !there.isConnected())
        GTEST_SKIP() << "dbus-daemon did not start";
    GroupProcess ours;
    GroupProcess theirs;
    // The other session's helper has a data folder of its own: one data folder has one helper.
    QProcessEnvironment elsewhere = sandboxEnvironment();
    // A data folder of its own lets the second session's helper run, since one data folder allows
    // only one helper.
    elsewhere.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/other-session-data"));
    for (auto [process, bus, env] :
         {std::tuple{&ours, &here, sandboxEnvironment()}, std::tuple{&theirs, &there, elsewhere}}) {
        process->setProcessEnvironment(onBus(env, bus->address()));
        process->start(program("RackhandHelper"), {});
        ASSERT_TRUE(process->waitForStarted());
        // Each helper must own the helper name on its own bus, with its own pid, before the switch
        // is tried.
        RACKHAND_ASSERT_EVENTUALLY_EQ(helperOn(bus->connection()), qint64(process->processId()), 20000);
    }
    auto login = std::make_shared<XdgAutostartLoginItem>(
        QString::fromLatin1(MenuBarLoginItem::kIdentifier), program("RackhandHelper"),
        QString::fromLatin1(MenuBarLoginItem::kExecutableName), here.connectionName());
    // The login item on this session's connection must list only this session's helper, found
    // under the built program's path.
    const QList<LoginItem::RunningHelper> running = login->runningHelpers();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first().pid, ours.processId());
    EXPECT_EQ(QFileInfo(running.first().executablePath).canonicalFilePath(),
              QFileInfo(program("RackhandHelper")).canonicalFilePath());

    // The override makes the switch start this build's helper rather than an installed one.
    MenuBarLoginItem::setHelperPathOverride(program("RackhandHelper"));
    // The helper the switch starts is detached: whatever happens, it is asked to end with the test.
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The guard restores the bus variable and the path override. It then asks any helper that the
    // switch started here to quit, and kills it if the name is still owned after 5 s. This
    // session's original helper is left out of this step.
    const auto cleanUp = qScopeGuard([&] {
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        MenuBarLoginItem::setHelperPathOverride({});
        const qint64 started = helperOn(here.connection());
        if (started > 0 && started != ours.processId()) {
            login->requestQuit({started, {}});
            if (!QTest::qWaitFor([&] { return helperOn(here.connection()) == 0; }, 5000))
                ::kill(static_cast<pid_t>(started), SIGKILL);
        }
    });

    // Off: this session's helper ends; the other session's runs on.
    MenuBarLoginItem::setEnabled(login, false);
    ASSERT_TRUE(ours.waitForFinished(10000));
    EXPECT_EQ(ours.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ours.exitCode(), 0);
    EXPECT_EQ(theirs.state(), QProcess::Running);
    EXPECT_EQ(helperOn(there.connection()), theirs.processId());

    // On: the other session's helper does not keep one from starting here, and is left alone.
    qputenv("DBUS_SESSION_BUS_ADDRESS", here.address().toUtf8());
    MenuBarLoginItem::setEnabled(login, true);
    // The new helper only needs to own the name; its pid cannot be known in advance.
    RACKHAND_ASSERT_EVENTUALLY(helperOn(here.connection()) > 0, 20000);
    EXPECT_EQ(theirs.state(), QProcess::Running);
    EXPECT_EQ(helperOn(there.connection()), theirs.processId());
}

TEST_F(HelperProgramsTest, InstallationPutsBothProgramsAndTheirEntriesInPlace)
{
#ifndef RACKHAND_BINARY_DIR
    GTEST_SKIP() << "the build folder is unknown";
#else
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        GTEST_SKIP() << "cmake is not installed";
    // The space in the prefix checks that the installed Exec lines quote the program path.
    const QString prefix = root() + QStringLiteral("/prefix with space");
    QProcess install;
    install.start(
        cmake, {QStringLiteral("--install"), QStringLiteral(RACKHAND_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    for (const char* name : {"Rackhand", "RackhandHelper"})
        EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/") + QString::fromLatin1(name)).isExecutable()) << name;
    const struct {
        const char* id;
        const char* exec;
    } entries[] = {{"com.yourcompany.Rackhand", "Rackhand"},
                   {"com.yourcompany.Rackhand.helper-agent", "RackhandHelper"}};
    for (const auto& entry : entries) {
        const QString id = QString::fromLatin1(entry.id);
        const QByteArray desktop =
            readFile(prefix + QStringLiteral("/share/applications/") + id + QStringLiteral(".desktop"));
        // Each desktop entry must run the installed program by its quoted absolute path and name
        // an icon with its own id.
        EXPECT_TRUE(desktop.contains("\nExec=\"" + (prefix + QStringLiteral("/bin/")).toUtf8() + entry.exec + "\"\n"))
            << desktop.toStdString();
        EXPECT_TRUE(desktop.contains("\nIcon=" + id.toUtf8() + "\n"));
        EXPECT_TRUE(
            QFileInfo(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"))
                .isFile());
    }
    // The tray's symbolic icon is installed beside the two application icons.
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") +
                          QString::fromLatin1(StatusItem::kSymbolicIconName) + QStringLiteral(".svg"))
                    .isFile());
#endif
}

TEST_F(HelperProgramsTest, WithoutATrayTheHelperKeepsWatching)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    // A bus of its own: a login switch tested beside it must not find this helper.
    PrivateBus bus;
    if (!bus.isConnected())
        GTEST_SKIP() << "dbus-daemon did not start";
    NotificationListener listener;
    ASSERT_TRUE(listenForAnnouncements(bus.connection(), listener));
    QSignalSpy announcements(&listener, &NotificationListener::notification);

    makeDir(sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3")));
    QProcessEnvironment env = sandboxEnvironment();
    // The xcb platform inside xvfb-run gives the helper a display but no tray host.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    GroupProcess helper;
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // Separate first display numbers: two "xvfb-run -a" started at once can pick the same one.
    helper.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("140"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1280x800x24"), program("RackhandHelper")});
    ASSERT_TRUE(helper.waitForStarted());
    QByteArray output;
    // Output is added up because readAll uses up what it returns, and several later checks look
    // for different lines.
    const auto saw = [&helper, &output](const char* text) {
        output += helper.readAll();
        return output.contains(text);
    };
    RACKHAND_ASSERT_EVENTUALLY(saw("No system tray is available"), 20000);
    // The first scan has been written: the helper is watching now.
    RACKHAND_ASSERT_EVENTUALLY(QFileInfo::exists(dataDir() + QStringLiteral("/menubar_known_plugins.json")), 10000);
    makeDir(sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Fresh.vst3")));
    // The install must reach the helper's folder watching even though there is no tray.
    RACKHAND_ASSERT_EVENTUALLY(saw("FSEvent fired"), 20000);
    RACKHAND_ASSERT_EVENTUALLY_EQ(announcements.size(), 1, 5000);
    EXPECT_EQ(announcements.first().at(0).toString(), QString::fromLatin1(RackhandBus::kNewPluginsDetected));
    EXPECT_EQ(announcements.first().at(1).toMap().value(QStringLiteral("count")).toInt(), 1);
    // The message about the missing tray must appear exactly once during the whole run.
    EXPECT_EQ(output.count("No system tray is available"), 1) << output.toStdString();
    EXPECT_EQ(helper.state(), QProcess::Running);
}

// Runs inside a virtual X server (see TrayIconAppearsUnderATrayHost): starts a dark tray
// host, shows the helper's icon, follows the tray's colours and the palette, opens the menu
// and keeps a picture of the screen.
TEST_F(HelperProgramsTest, TrayInsideVirtualDisplay)
{
    // The test runs only in the child process that TrayIconAppearsUnderATrayHost starts with this
    // variable set.
    if (qEnvironmentVariableIsEmpty("RACKHAND_TRAY_INSIDE"))
        GTEST_SKIP() << "runs only inside the virtual display";
    GroupProcess trayer;
    // trayer draws a 28-pixel dock panel in the top right corner with the tint given here, and
    // holds the tray selection.
    trayer.start(QStandardPaths::findExecutable(QStringLiteral("trayer")),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                  QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                  QStringLiteral("28"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                  QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                  QStringLiteral("0"), QStringLiteral("--tint"), QStringLiteral("0x202124")});
    ASSERT_TRUE(trayer.waitForStarted());
    // Embedding needs a tray host, so nothing goes on until Qt sees one.
    RACKHAND_ASSERT_EVENTUALLY(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
#if RACKHAND_TESTS_HAVE_XCB
    // The dark panel's tray asks for light icons.
    publishTrayForeground(QColor(0xe8, 0xea, 0xed));
#endif

    // Only the notifier and the folder watcher are replaced by doubles; the other services keep
    // their defaults.
    PlatformServices services;
    services.userNotifier = std::make_shared<RecordingUserNotifier>();
    services.folderWatcher = std::make_shared<FakeFolderWatcher>();
    makeDir(sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Existing.vst3")));
    MenuBarAppDelegate delegate(services);
    StatusItem item(delegate);
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(item.trayIcon(), nullptr);
    EXPECT_TRUE(item.trayIcon()->isVisible());
    // A non-empty geometry shows the icon has been embedded in trayer's panel.
    RACKHAND_ASSERT_EVENTUALLY(!item.trayIcon()->geometry().isEmpty(), 10000);
#if RACKHAND_TESTS_HAVE_XCB
    EXPECT_EQ(drawnColour(item.trayIcon()->icon()), QColor(0xe8, 0xea, 0xed)) << "the tray's colour";
    // The tray's colour is withdrawn, so the palette decides the icon's colour from here on.
    publishTrayForeground(std::nullopt);
#endif
    // Without a word from the tray the icon follows the desktop palette, and each change of it.
    const QPalette before = QGuiApplication::palette();
    // The palette alternates light and dark twice, so the icon has to follow a change in each
    // direction.
    for (const bool dark : {false, true, false, true}) {
        SCOPED_TRACE(dark ? "dark palette" : "light palette");
        QGuiApplication::setPalette(dark ? panelPalette("#202124", "#e8eaed") : panelPalette("#f4f4f4", "#1f1f1f"));
        const QColor drawn = drawnColour(item.trayIcon()->icon());
        // The icon is light (lightness above 0.5) exactly when the palette is dark, as on a dark
        // panel.
        EXPECT_EQ(drawn.lightnessF() > 0.5, dark) << drawn.name().toStdString();
    }
#if RACKHAND_TESTS_HAVE_XCB
    // The tray's word wins over a light palette: the panel is dark whatever the windows are.
    publishTrayForeground(QColor(0xe8, 0xea, 0xed));
#endif
    // Restoring the light palette must leave the icon in the tray's published light colour.
    QGuiApplication::setPalette(before);
#if RACKHAND_TESTS_HAVE_XCB
    EXPECT_EQ(drawnColour(item.trayIcon()->icon()), QColor(0xe8, 0xea, 0xed));
#endif
#if RACKHAND_TESTS_HAVE_XCB
    // A tray that changes its colour while the helper runs is followed without a palette change.
    for (const QColor& published : {QColor(0x20, 0x21, 0x24), QColor(0xe8, 0xea, 0xed)}) {
        publishTrayForeground(published);
        // Each newly published colour must show in the icon within three periods of
        // StatusItem::kTrayColourCheckMs.
        RACKHAND_ASSERT_EVENTUALLY_EQ(drawnColour(item.trayIcon()->icon()), published,
                                      StatusItem::kTrayColourCheckMs * 3);
    }
#endif
    // A new install, so the picture shows the whole menu.
    delegate.buildMenu({QStringLiteral("Preamp & EQ"), QStringLiteral("Space Echo")});
    // The tray host sits in the top right corner; the menu opens below it.
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    // The menu's right edge sits 8 pixels in from the screen's right edge, and y = 32 is just
    // below the 28-pixel panel. For example, on a 1280-wide screen with a 200-wide menu, x = 1279
    // − 200 − 8 = 1071.
    const QPoint at(screenArea.right() - item.menu()->sizeHint().width() - 8, 32);
    item.menu()->popup(at);
    RACKHAND_ASSERT_EVENTUALLY(item.menu()->isVisible(), 5000);
    // The pause gives the menu time to be drawn before the screen is grabbed.
    QTest::qWait(500);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString picture = qEnvironmentVariable("RACKHAND_TRAY_SCREENSHOT");
    if (!picture.isEmpty()) {
        const QRect menu = item.menu()->geometry();
        // The crop reaches from 24 pixels left of the menu to the right edge of the screen, and
        // from the top to 16 pixels below the menu. It is intersected with the screen so the copy
        // stays in bounds.
        const QRect corner(menu.left() - 24, 0, screen.width() - menu.left() + 24, menu.bottom() + 16);
        EXPECT_TRUE(screen.copy(corner.intersected(screen.rect())).save(picture));
    }
    // The menu is hidden so no popup is still open when the test ends.
    item.menu()->hide();
}

TEST_F(HelperProgramsTest, TrayIconAppearsUnderATrayHost)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "xvfb-run or trayer is not installed";
    // The variable is set only in the child run, so this guard keeps that child from starting
    // another virtual display.
    if (!qEnvironmentVariableIsEmpty("RACKHAND_TRAY_INSIDE"))
        GTEST_SKIP() << "already inside";
    QProcessEnvironment env = sandboxEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("RACKHAND_TRAY_INSIDE"), QStringLiteral("1"));
    GroupProcess inside;
    inside.setProcessEnvironment(env);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    // The test binary reruns itself under xvfb-run, filtered to the inside test, which takes over
    // trayer and the helper's tray icon.
    inside.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-n"), QStringLiteral("160"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1280x800x24"), QCoreApplication::applicationFilePath(),
                           QStringLiteral("--gtest_filter=HelperProgramsTest.TrayInsideVirtualDisplay")});
    // The 90 s limit covers starting the X server, trayer and the whole inside test.
    ASSERT_TRUE(inside.waitForFinished(90000));
    const QByteArray output = inside.readAll();
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    // A skipped inside test also exits 0. Only gtest's OK line for that test shows it really ran
    // and passed.
    EXPECT_TRUE(output.contains("[       OK ] HelperProgramsTest.TrayInsideVirtualDisplay")) << output.toStdString();
}

#include "HelperProgramsTest.moc"
