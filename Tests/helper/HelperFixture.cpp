/*
 * Provides a test fixture that runs a MenuBarAppDelegate over recording platform doubles inside
 * sandbox folders. SetUp points the update server at a port where nothing listens and pins the
 * application version, and TearDown drops the delegate before restoring both. start() builds a
 * delegate with makeDelegate() and runs its launch step. After that, titles(), item() and
 * letTimePass() read and drive the delegate's menu and timers. writeCatalogue builds a fresh
 * WAL-mode plugins.db in the data folder, and drawnColour finds the first opaque pixel of an icon
 * drawn at 22 by 22.
 */
#include "helper/HelperFixture.h"

#include "catalogue/CatalogueSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QUuid>

#include <sqlite3.h>

void HelperTest::SetUp()
{
    SandboxTest::SetUp();
    m_savedServer = qgetenv("RACKHAND_UPDATE_SERVER");
    // Nothing listens there: the start-up check fails at once and changes nothing.
    qputenv("RACKHAND_UPDATE_SERVER", "http://127.0.0.1:1");
    m_savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9"));
}

void HelperTest::TearDown()
{
    // The delegate is destroyed first, while the version and the update-server variable still hold
    // their test values, so anything it does on the way down sees the same settings it ran with.
    delegate.reset();
    QCoreApplication::setApplicationVersion(m_savedVersion);
    // qgetenv gives a null array for an unset variable, so an unset variable is unset again rather
    // than being left set to an empty value.
    if (m_savedServer.isNull())
        qunsetenv("RACKHAND_UPDATE_SERVER");
    else
        qputenv("RACKHAND_UPDATE_SERVER", m_savedServer);
    SandboxTest::TearDown();
}

void HelperTest::letTimePass(qint64 ms)
{
    // Due timers are gathered before any of them fires, so a timer that a handler starts or
    // restarts here waits for the next call. QPointer turns a timer deleted by an earlier handler
    // into null, and that timer is then skipped.
    QList<QPointer<QTimer>> due;
    for (QTimer* timer : delegate->findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() <= ms)
            due.append(timer);
    }
    // Integer division gives whole seconds only: 1500 ms moves the clock by 1 and 999 ms moves it
    // by 0.
    clock->advance(ms / 1000);
    for (const QPointer<QTimer>& timer : due) {
        // An earlier handler in this pass may have deleted or stopped this timer.
        if (!timer || !timer->isActive())
            continue;
        // Each due timer fires exactly once, however many intervals fit: a 250 ms timer with ms =
        // 1000 still fires once. sendEvent delivers the event synchronously on the timer's own id.
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }
}

PlatformServices HelperTest::services() const
{
    return m_doubles.services();
}

std::unique_ptr<MenuBarAppDelegate> HelperTest::makeDelegate()
{
    return makeDelegate(services());
}

std::unique_ptr<MenuBarAppDelegate> HelperTest::makeDelegate(const PlatformServices& with)
{
    auto made = std::make_unique<MenuBarAppDelegate>(with);
    made->setHelperDirectory(root() + QStringLiteral("/helper-bin"));
    // The quit action only counts into `quits`, so a delegate asking to quit leaves the test
    // process running.
    made->setQuitAction([this] { ++quits; });
    return made;
}

MenuBarAppDelegate& HelperTest::start()
{
    delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    return *delegate;
}

void HelperTest::writeCatalogue(int enabled, int disabled)
{
    makeDir(dataDir());
    const QByteArray path = QFile::encodeName(dataDir() + QStringLiteral("/plugins.db"));
    // Removing the old file first means each call starts from an empty catalogue instead of adding
    // to earlier rows.
    QFile::remove(QString::fromUtf8(path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    // The main application keeps its catalogue in WAL mode; the helper must read it so.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, CatalogueSchema::kCreateScript, nullptr, nullptr, nullptr), SQLITE_OK);
    // The first `enabled` rows get 1 and the rest get 0. For example, (2, 1) writes P0 and P1
    // enabled and P2 disabled, each under a new upper-case UUID.
    for (int i = 0; i < enabled + disabled; ++i) {
        const QByteArray sql = QStringLiteral("INSERT INTO plugins VALUES ('%1', 'P%2', 'M', 'VST3', '/a', '/a', %3, "
                                              "NULL, NULL, NULL)")
                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                                   .arg(i)
                                   .arg(i < enabled ? 1 : 0)
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
}

void HelperTest::install(const QString& absoluteFolder, const QString& bundle, bool inHome)
{
    makeDir((inHome ? usr(absoluteFolder) : sys(absoluteFolder)) + QLatin1Char('/') + bundle);
}

QString HelperTest::knownFile() const
{
    return dataDir() + QStringLiteral("/menubar_known_plugins.json");
}

QStringList HelperTest::titles() const
{
    QStringList out;
    for (const MenuItemModel& entry : delegate->menu())
        out.append(entry.separator ? QStringLiteral("---") : entry.title);
    return out;
}

const MenuItemModel* HelperTest::item(const QString& title) const
{
    for (const MenuItemModel& entry : delegate->menu()) {
        if (!entry.separator && entry.title == title)
            return &entry;
    }
    // The failure is non-fatal, so the test goes on and the caller must cope with nullptr.
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
}

QColor drawnColour(const QIcon& icon)
{
    // Converting to ARGB32 makes the alpha readable. The scan goes row by row and returns the
    // first fully opaque pixel, skipping semi-transparent anti-aliased edges. A fully transparent
    // icon gives an invalid QColor.
    const QImage image = icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255)
                return pixel;
        }
    }
    return {};
}
