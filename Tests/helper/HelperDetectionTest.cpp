/*
 * Exercises the menu-bar helper's plug-in detection end to end: folder scans that turn bundles
 * into "name|tag" keys, seeding a known-plugins file on the first run, announcing later installs
 * through the notifier and a bus post, waiting for folders to go quiet, keeping briefly absent
 * plug-ins known, setting aside unreadable state, and following the catalogue's enabled count.
 * HelperTest supplies the sandbox, watcher, notifier, center, clock and delegate. Most tests
 * install bundles, call start(), then drive rescans directly with onDirectoryChanged or through
 * the watcher's fire and stir. InotifyDetectionTest swaps in a real InotifyFolderWatcher whose
 * add-watch call can be limited, so event timing and watch budgets are tested against the kernel.
 */
#include "MenuBarHelper/KnownPluginsStore.h"
#include "MenuBarHelper/PluginFolders.h"
#include "Platform/RackhandBus.h"
#include "Platform/linux/InotifyFolderWatcher.h"
#include "Support/Eventually.h"
#include "helper/HelperFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// Layout paths are written as absolute system paths and reach the disk only through install() or
// sys(), never as they stand.
const QString kVst3 = QStringLiteral("/Library/Audio/Plug-Ins/VST3");
// Disabled plug-ins sit one level down, in a folder named after their format, so only
// Disabled/VST3/Old.vst3 below yields a key.
const QString kDisabled = QStringLiteral("/Library/Audio/Plug-Ins/Disabled");

// Reads the known-plugins file as a JSON array of strings. A file that cannot be opened and JSON
// whose top level is not an array both give an empty set, so an absent file and an empty list look
// alike here.
QSet<QString> storedKeys(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> keys;
    for (const QJsonValue value : QJsonDocument::fromJson(file.readAll()).array())
        keys.insert(value.toString());
    return keys;
}

} // namespace

using HelperDetectionTest = HelperTest;

// formatTag maps a folder's format name to its tag; a name not in the table, such as "Waves",
// gives "Unknown".
TEST_F(HelperDetectionTest, FolderTagsComeFromTheFolderTableOnly)
{
    const struct {
        const char* format;
        const char* tag;
    } rows[] = {{"Audio Units", "AU"}, {"VST3", "VST3"}, {"VST", "VST"},
                {"AAX", "AAX"},        {"CLAP", "CLAP"}, {"Waves", "Unknown"}};
    for (const auto& row : rows)
        EXPECT_EQ(PluginFolders::formatTag(QLatin1String(row.format)), QString::fromLatin1(row.tag)) << row.format;

    // A sandbox root whose own name holds "VST" or "Components" does not change a tag.
    qputenv("RACKHAND_SYSTEM_ROOT", (root() + QStringLiteral("/VST-Components")).toUtf8());
    // The root is set through the environment before pluginDirectories() is called, so its "VST"
    // and "Components" text lies inside every folder path, yet no tag changes.
    QStringList tags;
    for (const PluginFolders::Folder& folder : PluginFolders::pluginDirectories())
        tags.append(folder.tag);
    // Eight folders in a fixed order: five system ones (AU, VST3, VST, AAX, CLAP), then AU, VST3
    // and VST again for the folders that install's inHome flag fills.
    EXPECT_EQ(tags, (QStringList{QStringLiteral("AU"), QStringLiteral("VST3"), QStringLiteral("VST"),
                                 QStringLiteral("AAX"), QStringLiteral("CLAP"), QStringLiteral("AU"),
                                 QStringLiteral("VST3"), QStringLiteral("VST")}));
}

TEST_F(HelperDetectionTest, ScansMakeKeys)
{
    install(QStringLiteral("/Library/Audio/Plug-Ins/CLAP"), QStringLiteral("Surge.clap"));
    install(QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins"), QStringLiteral("Pro.aaxplugin"));
    // The third argument puts the bundle in the home copy of the folder; it still maps to the AU
    // tag.
    install(QStringLiteral("/Library/Audio/Plug-Ins/Components"), QStringLiteral("Mine.component"), true);
    // Names starting with a dot give no key.
    install(QStringLiteral("/Library/Audio/Plug-Ins/Components"), QStringLiteral(".hidden.component"));
    // A plain file counts like a bundle, and its extension is dropped, giving "readme|VST".
    writeFile(sys(QStringLiteral("/Library/Audio/Plug-Ins/VST/readme.txt")), "x");
    install(kDisabled, QStringLiteral("VST3/Old.vst3"));
    // Notes.folder lies directly in Disabled rather than in a format folder, and .Trash is hidden,
    // so neither yields a disabled key.
    install(kDisabled, QStringLiteral("Notes.folder"));
    install(kDisabled, QStringLiteral(".Trash/Gone.vst3"));
    EXPECT_EQ(PluginFolders::scanPluginDirectories(PluginFolders::pluginDirectories()),
              (QSet<QString>{QStringLiteral("Surge|CLAP"), QStringLiteral("Pro|AAX"), QStringLiteral("Mine|AU"),
                             QStringLiteral("readme|VST")}));
    EXPECT_EQ(PluginFolders::scanDisabledDirectories(PluginFolders::disabledDirectories()),
              (QSet<QString>{QStringLiteral("Old|VST3")}));
}

// With no known file yet, start() treats every present plug-in as already known: nothing is sent
// or posted.
TEST_F(HelperDetectionTest, FirstRunSeedsWithoutANotice)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    install(kDisabled, QStringLiteral("VST3/Off.vst3"));
    start();
    EXPECT_TRUE(notifier->sent().isEmpty());
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 0);
    // The stored file holds only active keys, while the delegate's all-keys set also holds the
    // disabled "Off|VST3".
    EXPECT_EQ(storedKeys(knownFile()), QSet<QString>{QStringLiteral("Foo|VST3")});
    EXPECT_EQ(delegate->lastKnownAllPluginKeys(),
              (QSet<QString>{QStringLiteral("Foo|VST3"), QStringLiteral("Off|VST3")}));
    EXPECT_TRUE(watcher->isRunning());
    // The folders of the layout, existing or not, and the disabled folder's format folder;
    // never a bundle.
    QStringList layout;
    for (const PluginFolders::Folder& folder : PluginFolders::pluginDirectories())
        layout.append(folder.path);
    layout += PluginFolders::disabledDirectories();
    // Disabled/VST3 is watched only because it exists here, and it comes after the layout's own
    // folders.
    layout.append(sys(kDisabled + QStringLiteral("/VST3")));
    EXPECT_EQ(watcher->folders(), layout);
}

// onStart runs when the watcher starts, so the known file must not exist yet at that moment. This
// proves the watch is armed before the scan that writes the file.
TEST_F(HelperDetectionTest, TheWatchIsArmedBeforeTheFoldersAreListed)
{
    // Listed first, a bundle installed before the watch was armed would be in neither.
    install(kVst3, QStringLiteral("Foo.vst3"));
    bool listedBeforeTheWatch = true;
    watcher->onStart = [&] { listedBeforeTheWatch = QFileInfo::exists(knownFile()); };
    start();
    EXPECT_FALSE(listedBeforeTheWatch);
    EXPECT_EQ(storedKeys(knownFile()), QSet<QString>{QStringLiteral("Foo|VST3")});
}

TEST_F(HelperDetectionTest, InstallWhileStoppedIsAnnouncedByTheFirstRescan)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    // Destroying the delegate stands for a helper that is not running while Bar is installed.
    delegate.reset();
    install(kVst3, QStringLiteral("Bar.vst3"));
    // The second start finds a known file, so Bar is not treated as part of a first-run seed, but
    // it is still not announced at start-up.
    start();
    EXPECT_TRUE(notifier->sent().isEmpty()) << "nothing is announced at start-up";
    watcher->fire();
    // Letting the event loop run once is shorter than the debounce, so the watcher's event must
    // not yet produce a notice.
    QTest::qWait(0);
    EXPECT_TRUE(notifier->sent().isEmpty()) << "the debounce has not run out yet";
    // A direct rescan compares against the stored keys and announces Bar, with the single-plug-in
    // wording shown below.
    delegate->onDirectoryChanged();
    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(notifier->sent().first().title, QStringLiteral("Rackhand — New Plugins Detected"));
    EXPECT_EQ(notifier->sent().first().body, QStringLiteral("Bar was installed. Open Rackhand to manage it."));
}

TEST_F(HelperDetectionTest, OneNoticeSignalAndFileUpdatePerInstall)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    QSignalSpy menuChanges(delegate.get(), &MenuBarAppDelegate::menuChanged);
    install(kVst3, QStringLiteral("Zed.vst3"));
    // The same name in two formats gives two keys, "Zed|VST3" and "Zed|AU", so the count is 2 and
    // the name appears twice.
    install(QStringLiteral("/Library/Audio/Plug-Ins/Components"), QStringLiteral("Zed.component"));
    delegate->onDirectoryChanged();

    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(notifier->sent().first().body,
              QStringLiteral("2 new plugins installed: Zed, Zed. Open Rackhand to manage them."));
    ASSERT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 1);
    // The bus post carries the number of new keys in its "count" entry.
    EXPECT_EQ(center->posted().last().userInfo.value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(storedKeys(knownFile()),
              (QSet<QString>{QStringLiteral("Foo|VST3"), QStringLiteral("Zed|VST3"), QStringLiteral("Zed|AU")}));
    EXPECT_TRUE(titles().contains(QStringLiteral("🆕 2 new plugin(s) detected")));
    EXPECT_EQ(titles().count(QStringLiteral("   • Zed")), 2);
    // Entry 1 of the menu counts the three active plug-ins: Foo and both Zeds.
    EXPECT_EQ(titles().value(1), QStringLiteral("3 plugins enabled"));
    // One rescan rebuilds the menu once, however many plug-ins it found.
    EXPECT_EQ(menuChanges.size(), 1);
    // knownAll is 1 because it counts the set before this rescan, when only Foo was known.
    EXPECT_TRUE(printedLines().contains(QStringLiteral("🔌 [Rackhand] FSEvent fired — active: 3, knownAll: 1, new: 2")));

    // The same state again: nothing new.
    delegate->onDirectoryChanged();
    // Found keys are already stored, so a rescan of the same state finds nothing new.
    EXPECT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 1);
}

TEST_F(HelperDetectionTest, AnInstallLongerThanTheWaitIsAnnouncedOnceWhenTheFoldersAreQuiet)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    // Latency 100 ms and debounce 300 ms, the same order as startWithInotify's latencyMs and
    // debounceMs.
    delegate->setWatchTiming(100, 300);
    // The first batch starts the wait; the installer goes on writing, each event sooner than the
    // wait is long, for longer than the wait.
    install(kVst3, QStringLiteral("Piece 0.vst3"));
    watcher->fire();
    // Five more pieces, each stirred 150 ms after the last, keep events within the 300 ms wait for
    // about 750 ms in all.
    for (int i = 1; i < 6; ++i) {
        QTest::qWait(150);
        install(kVst3, QStringLiteral("Piece %1.vst3").arg(i));
        watcher->stir();
    }
    RACKHAND_ASSERT_EVENTUALLY_EQ(notifier->sent().size(), 1, 5000);
    // Waiting 600 ms more, twice the debounce, shows that no second notice follows the first.
    QTest::qWait(600);
    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(notifier->sent().first().body,
              QStringLiteral("6 new plugins installed: Piece 0, Piece 1, Piece 2…. Open Rackhand to manage them."));
    EXPECT_EQ(titles().count(QStringLiteral("   • Piece 0")), 1);
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 1);
}

TEST_F(HelperDetectionTest, AKnownPluginBrieflyMissingStaysKnown)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    const QString bundle = sys(kVst3 + QStringLiteral("/Foo.vst3"));
    // An updater removes the bundle, a rescan runs in between, and it writes the bundle again.
    ASSERT_TRUE(QDir(bundle).removeRecursively());
    delegate->onDirectoryChanged();
    EXPECT_EQ(delegate->totalPluginCount(), 0);
    // The clock advances in seconds: 60 s is well inside kKeepAbsentMs, so Foo is still remembered
    // when it reappears.
    clock->advance(60);
    install(kVst3, QStringLiteral("Foo.vst3"));
    delegate->onDirectoryChanged();
    EXPECT_TRUE(notifier->sent().isEmpty()) << "a known plug-in announced as new";
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 0);

    // Gone for good: a later install of the same name is news again.
    ASSERT_TRUE(QDir(bundle).removeRecursively());
    // This rescan records Foo as absent. After the clock passes kKeepAbsentMs, the next rescan
    // forgets it, so the reinstall that follows is news again.
    delegate->onDirectoryChanged();
    clock->advance(MenuBarAppDelegate::kKeepAbsentMs / 1000);
    delegate->onDirectoryChanged();
    install(kVst3, QStringLiteral("Foo.vst3"));
    delegate->onDirectoryChanged();
    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(notifier->sent().first().body, QStringLiteral("Foo was installed. Open Rackhand to manage it."));
}

TEST_F(HelperDetectionTest, DisableAndEnableAgainIsNotAnnounced)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    // The format folder must exist before the rename, because rename does not create parent
    // folders.
    QDir().mkpath(sys(kDisabled + QStringLiteral("/VST3")));
    ASSERT_TRUE(
        QDir().rename(sys(kVst3 + QStringLiteral("/Foo.vst3")), sys(kDisabled + QStringLiteral("/VST3/Foo.vst3"))));
    delegate->onDirectoryChanged();
    // Foo has moved to the disabled set, so the menu shows no active plug-ins.
    EXPECT_EQ(titles().value(1), QStringLiteral("No plugins found"));
    ASSERT_TRUE(
        QDir().rename(sys(kDisabled + QStringLiteral("/VST3/Foo.vst3")), sys(kVst3 + QStringLiteral("/Foo.vst3"))));
    delegate->onDirectoryChanged();
    // Enabling it again is silent, because the key never left the all-keys set that includes
    // disabled plug-ins.
    EXPECT_TRUE(notifier->sent().isEmpty());
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 0);
}

TEST_F(HelperDetectionTest, ManualCheck)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    // A manual check always answers with a notice, even when nothing is new.
    delegate->checkForNewPlugins();
    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(notifier->sent().first().title, QStringLiteral("Rackhand"));
    EXPECT_EQ(notifier->sent().first().body, QStringLiteral("No new plugins detected."));

    // The count is taken before the check: checkForNewPlugins announces Bar and stores its key,
    // but leaves the count alone and sends no bus post.
    const qint64 count = delegate->totalPluginCount();
    install(kVst3, QStringLiteral("Bar.vst3"));
    delegate->checkForNewPlugins();
    ASSERT_EQ(notifier->sent().size(), 2);
    EXPECT_EQ(notifier->sent().last().body, QStringLiteral("Bar was installed. Open Rackhand to manage it."));
    EXPECT_TRUE(titles().contains(QStringLiteral("   • Bar")));
    EXPECT_EQ(delegate->totalPluginCount(), count) << "the manual check leaves the count alone";
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 0);
    EXPECT_TRUE(storedKeys(knownFile()).contains(QStringLiteral("Bar|VST3")));
}

TEST_F(HelperDetectionTest, KnownFileThatCannotBeReadIsKeptAside)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {{"corrupt", "[\"Foo|VST3\""}, {"object", "{\"a\": 1}"}, {"numbers", "[1, 2]"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the data folder for each row keeps exactly one set-aside file, so earlier rows'
        // copies cannot be counted.
        QDir(dataDir()).removeRecursively();
        writeFile(knownFile(), row.bytes);
        install(kVst3, QStringLiteral("Foo.vst3"));
        start();
        const QStringList aside =
            QDir(dataDir()).entryList({QStringLiteral("menubar_known_plugins.json.unreadable-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        // The set-aside copy keeps the exact original bytes, and its name ends in "unreadable-"
        // plus a suffix.
        EXPECT_EQ(readFile(dataDir() + QLatin1Char('/') + aside.first()), row.bytes);
        EXPECT_TRUE(printedLines().contains(QStringLiteral("🔌 [Rackhand] ⚠️ Could not read ") + knownFile() +
                                            QStringLiteral(", kept it as ") + dataDir() + QLatin1Char('/') +
                                            aside.first()))
            << printedLines().join(QLatin1Char('\n')).toStdString();
        // After setting the file aside, the helper seeds it again as on a first run, so Foo is
        // stored without a notice.
        EXPECT_EQ(storedKeys(knownFile()), QSet<QString>{QStringLiteral("Foo|VST3")});
        EXPECT_TRUE(notifier->sent().isEmpty());
    }
}

TEST_F(HelperDetectionTest, KnownFileIsAFifo)
{
    makeDir(dataDir());
    // Opening a FIFO for reading blocks until a writer appears, so the helper has to avoid a plain
    // blocking read of this path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(knownFile()).constData(), 0600), 0);
    install(kVst3, QStringLiteral("Foo.vst3"));
    start(); // must not block on the pipe
    EXPECT_EQ(storedKeys(knownFile()), QSet<QString>{QStringLiteral("Foo|VST3")});
}

TEST_F(HelperDetectionTest, AFailedSaveIsReportedAndTheStateKept)
{
    install(kVst3, QStringLiteral("Foo.vst3"));
    start();
    // A folder where the file belongs: the save fails, the helper says so and carries on.
    const QByteArray before = readFile(knownFile());
    QFile::remove(knownFile());
    // A folder at the file's path makes the save fail. The path stays a folder afterwards, yet the
    // delegate's in-memory keys still gain Bar.
    makeDir(knownFile());
    install(kVst3, QStringLiteral("Bar.vst3"));
    delegate->onDirectoryChanged();
    EXPECT_TRUE(QFileInfo(knownFile()).isDir());
    EXPECT_TRUE(delegate->lastKnownPluginKeys().contains(QStringLiteral("Bar|VST3")));
    // A non-empty first save shows that saving worked before the folder was put in its place.
    EXPECT_FALSE(before.isEmpty());
    EXPECT_TRUE(std::any_of(printedLines().begin(), printedLines().end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("🔌 [Rackhand] Could not save"));
    }));
}

TEST_F(HelperDetectionTest, CountFollowsTheCatalogue)
{
    writeCatalogue(5);
    start();
    EXPECT_EQ(titles().value(1), QStringLiteral("5 plugins enabled"));
    QSignalSpy menuChanges(delegate.get(), &MenuBarAppDelegate::menuChanged);

    // The timer: the same count does not rebuild; a new one does without moving "Last checked".
    clock->advance(120);
    delegate->synchroniseCount();
    // An unchanged count does not emit menuChanged.
    EXPECT_EQ(menuChanges.size(), 0);
    writeCatalogue(7, 1);
    delegate->synchroniseCount();
    EXPECT_EQ(menuChanges.size(), 1);
    EXPECT_EQ(titles().value(1), QStringLiteral("7 plugins enabled"));
    EXPECT_EQ(titles().value(2), QStringLiteral("Last checked: 2m ago"));

    // Every plug-in disabled: a real 0.
    writeCatalogue(0, 8);
    delegate->synchroniseCount();
    EXPECT_EQ(titles().value(1), QStringLiteral("No plugins found"));

    // The main application's announcement: read at once, "Last checked" moves.
    writeCatalogue(3);
    // Posting kPluginCountChanged makes the delegate read the catalogue at once and reset "Last
    // checked".
    center->post(QString::fromLatin1(RackhandBus::kPluginCountChanged));
    EXPECT_EQ(titles().value(1), QStringLiteral("3 plugins enabled"));
    EXPECT_EQ(titles().value(2), QStringLiteral("Last checked: just now"));

    // A failed read keeps what was shown, "Last checked" included.
    QFile::remove(dataDir() + QStringLiteral("/plugins.db"));
    // A file that is not a database makes both the post and the timer read fail. The last good
    // count, 3, stays in place.
    writeFile(dataDir() + QStringLiteral("/plugins.db"), "not a database");
    // 600 s is 10 minutes, so "Last checked" reads "10m ago" because no failed read moved it.
    clock->advance(600);
    center->post(QString::fromLatin1(RackhandBus::kPluginCountChanged));
    delegate->synchroniseCount();
    EXPECT_EQ(delegate->totalPluginCount(), 3);
    delegate->rebuildMenu();
    EXPECT_EQ(titles().value(1), QStringLiteral("3 plugins enabled"));
    EXPECT_EQ(titles().value(2), QStringLiteral("Last checked: 10m ago"));
}

// The main program's announcement can be missed (it was not running, or another program changed
// the catalogue): the menu still catches up with the catalogue within ten seconds, each time.
TEST_F(HelperDetectionTest, TheCountCatchesUpWithinTenSecondsWithoutAnAnnouncement)
{
    writeCatalogue(5);
    start();
    ASSERT_EQ(titles().value(1), QStringLiteral("5 plugins enabled"));
    writeCatalogue(7, 1);
    // Ten seconds with no post: the periodic sync alone has to bring the count up to date.
    letTimePass(10'000);
    EXPECT_EQ(titles().value(1), QStringLiteral("7 plugins enabled"));
    writeCatalogue(2);
    letTimePass(10'000);
    EXPECT_EQ(titles().value(1), QStringLiteral("2 plugins enabled"));
}

// A real inotify watch over a temporary folder, with short latencies.
class InotifyDetectionTest : public HelperTest {
protected:
    /// `watchLimit` watches at most (negative: the system's limit), as a low max_user_watches would.
    void startWithInotify(int watchLimit = -1, int latencyMs = 100, int debounceMs = 100)
    {
        // Foo is installed first, so the VST3 folder exists and holds a bundle before any watch is
        // added.
        install(kVst3, QStringLiteral("Foo.vst3"));
        real = std::make_shared<InotifyFolderWatcher>(
            [watchLimit, granted = 0](int fd, const char* path, quint32 mask) mutable {
                if (watchLimit >= 0 && granted >= watchLimit) {
                    errno = ENOSPC;
                    return -1;
                }
                ++granted;
                return ::inotify_add_watch(fd, path, mask);
            });
        // The fixture's services are copied with only the folder watcher replaced, so the rest of
        // the setup matches the other tests.
        PlatformServices withInotify = services();
        withInotify.folderWatcher = real;
        delegate = makeDelegate(withInotify);
        // Timing is set before launch so the first watch already uses these short latencies.
        delegate->setWatchTiming(latencyMs, debounceMs);
        delegate->applicationDidFinishLaunching();
    }
    std::shared_ptr<InotifyFolderWatcher> real;
};

TEST_F(InotifyDetectionTest, WatchesFollowTheFoldersOfTheLayoutNotTheBundles)
{
    // 2,500 bundles of three folders each: eight active folders, the central disabled folder
    // with four format folders, and both unused AAX folders.
    const auto bundles = [this](const QString& folder, const char* extension, int count, bool inHome = false) {
        for (int i = 0; i < count; ++i)
            install(folder, QStringLiteral("Plug %1.%2/Contents/MacOS").arg(i).arg(QLatin1String(extension)), inHome);
    };
    const QString components = QStringLiteral("/Library/Audio/Plug-Ins/Components");
    const QString vst = QStringLiteral("/Library/Audio/Plug-Ins/VST");
    const QString unused = QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins (Unused)");
    for (const bool inHome : {false, true}) {
        bundles(components, "component", 250, inHome);
        bundles(kVst3, "vst3", 250, inHome);
        bundles(vst, "vst", 250, inHome);
        bundles(unused, "aaxplugin", 50, inHome);
    }
    bundles(QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins"), "aaxplugin", 250);
    bundles(QStringLiteral("/Library/Audio/Plug-Ins/CLAP"), "clap", 250);
    for (const char* format : {"Audio Units", "VST3", "VST", "CLAP"})
        bundles(kDisabled + QLatin1Char('/') + QLatin1String(format), "vst3", 50);
    startWithInotify();

    // 8 active folders, 3 more from the disabled directories and 4 existing format folders; no
    // folder inside a bundle is watched.
    EXPECT_EQ(real->watchedFolderCount(), 8 + 3 + 4);
    EXPECT_TRUE(real->listedFolders().isEmpty());
    // A format folder the disabled layout gains later is watched from the next rescan on.
    install(kDisabled, QStringLiteral("AAX"));
    RACKHAND_ASSERT_EVENTUALLY_EQ(real->watchedFolderCount(), 8 + 3 + 5, 5000);
    EXPECT_TRUE(notifier->sent().isEmpty());
    install(kVst3, QStringLiteral("Fresh.vst3"));
    // The folders stay watched after that change, since a fresh VST3 install is still announced.
    RACKHAND_ASSERT_EVENTUALLY_EQ(notifier->sent().size(), 1, 5000);
}

TEST_F(InotifyDetectionTest, UnderALowWatchLimitAnInstallIsAnnouncedInEveryFolder)
{
    // Two watches for eleven folders of the layout, most of which do not exist yet.
    startWithInotify(2);
    // Only the VST3 folder exists at start, so one of the two allowed watches is used.
    ASSERT_EQ(real->watchedFolderCount(), 1);
    int announced = 0;
    for (const PluginFolders::Folder& folder : PluginFolders::pluginDirectories()) {
        SCOPED_TRACE(folder.path.toStdString());
        const QString name = QStringLiteral("New %1").arg(announced);
        // makeDir also creates the layout folder, so each step adds a folder that may be beyond
        // the watch budget.
        makeDir(folder.path + QLatin1Char('/') + name + QStringLiteral(".bundle"));
        ++announced;
        RACKHAND_ASSERT_EVENTUALLY_EQ(notifier->sent().size(), announced, 5000);
        EXPECT_EQ(notifier->sent().last().body, name + QStringLiteral(" was installed. Open Rackhand to manage it."));
    }
    // By the end both allowed watches are used, yet every folder's install was announced.
    EXPECT_EQ(real->watchedFolderCount(), 2);
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), announced);
}

TEST_F(InotifyDetectionTest, NewBundleIsAnnouncedOnce)
{
    startWithInotify();
    QSignalSpy rescans(delegate.get(), &MenuBarAppDelegate::menuChanged);
    // An installer writes a bundle in several steps.
    install(kVst3, QStringLiteral("New.vst3/Contents/MacOS"));
    writeFile(sys(kVst3 + QStringLiteral("/New.vst3/Contents/Info.plist")), "<plist/>");
    writeFile(sys(kVst3 + QStringLiteral("/New.vst3/Contents/MacOS/New")), "binary");
    RACKHAND_ASSERT_EVENTUALLY_EQ(notifier->sent().size(), 1, 5000);
    EXPECT_EQ(notifier->sent().first().body, QStringLiteral("New was installed. Open Rackhand to manage it."));
    // Waiting 500 ms, more than latency plus debounce, shows that the later writes bring no second
    // notice.
    QTest::qWait(500);
    EXPECT_EQ(notifier->sent().size(), 1);
    EXPECT_EQ(center->count(QString::fromLatin1(RackhandBus::kNewPluginsDetected)), 1);
    EXPECT_TRUE(storedKeys(knownFile()).contains(QStringLiteral("New|VST3")));
}

TEST_F(InotifyDetectionTest, AnInstallLongerThanTheWaitIsAnnouncedOnce)
{
    // Bundles keep coming, each sooner than the wait is long, for about four times the wait.
    startWithInotify(-1, 300, 300);
    // Eight bundles 150 ms apart take about 1.2 s, four times the 300 ms wait, and never let the
    // folder fall quiet.
    for (int i = 0; i < 8; ++i) {
        install(kVst3, QStringLiteral("Piece %1.vst3/Contents").arg(i));
        QTest::qWait(150);
    }
    RACKHAND_ASSERT_EVENTUALLY_EQ(notifier->sent().size(), 1, 5000);
    // 900 ms covers latency plus debounce and more, so a second notice would have appeared by now.
    QTest::qWait(900);
    ASSERT_EQ(notifier->sent().size(), 1);
    EXPECT_TRUE(notifier->sent().first().body.startsWith(QStringLiteral("8 new plugins installed: ")))
        << notifier->sent().first().body.toStdString();
}

TEST_F(InotifyDetectionTest, TouchCausesNoRescan)
{
    startWithInotify();
    ASSERT_EQ(real->watchedFolderCount(), 1) << "the only folder there is, not the bundle in it";
    QSignalSpy rescans(delegate.get(), &MenuBarAppDelegate::menuChanged);
    const QByteArray bundle = QFile::encodeName(sys(kVst3 + QStringLiteral("/Foo.vst3")));
    // Changing the bundle's times and permissions changes only its attributes, not the folder's
    // entries.
    ASSERT_EQ(::utimes(bundle.constData(), nullptr), 0);
    QFile(sys(kVst3 + QStringLiteral("/Foo.vst3")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // 600 ms is three times latency plus debounce, enough for any rescan to have run.
    QTest::qWait(600);
    EXPECT_EQ(rescans.size(), 0);
    EXPECT_TRUE(notifier->sent().isEmpty());
}

TEST_F(InotifyDetectionTest, DisableAndEnableAgainIsNotAnnounced)
{
    startWithInotify();
    QDir().mkpath(sys(kDisabled + QStringLiteral("/VST3")));
    ASSERT_TRUE(
        QDir().rename(sys(kVst3 + QStringLiteral("/Foo.vst3")), sys(kDisabled + QStringLiteral("/VST3/Foo.vst3"))));
    // A real rename out of and back into VST3 must show up through inotify alone: the count goes
    // to 0, then back to 1, with no notice.
    RACKHAND_ASSERT_EVENTUALLY_EQ(delegate->totalPluginCount(), qint64(0), 5000);
    ASSERT_TRUE(
        QDir().rename(sys(kDisabled + QStringLiteral("/VST3/Foo.vst3")), sys(kVst3 + QStringLiteral("/Foo.vst3"))));
    RACKHAND_ASSERT_EVENTUALLY_EQ(delegate->totalPluginCount(), qint64(1), 5000);
    EXPECT_TRUE(notifier->sent().isEmpty());
}
