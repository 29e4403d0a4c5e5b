/*
 * Tests the clean-up manager end to end inside the fixture's sandbox. The scripted control panel
 * either writes a profile file into the home folder or does nothing, the manager finds and reads
 * that file, and it sorts the authorisation lines by status. It then matches the demo entries
 * against catalogue rows and publishes lists, counts and an optional message. Each run is started
 * with startCleanup (which asks the panel to export) or retryWithExistingProfile (which takes a
 * file already on disk). settle() must run before any published state is read, because the work
 * finishes on later turns of the event loop. The static file-search helpers are also called
 * directly, without a run.
 */
#include "Platform/UADControlPanel.h"
#include "uadcleanup/UADCleanupFixture.h"

#include <QDir>
#include <QSignalSpy>

#include <functional>
#include <sys/stat.h>

namespace {

// Keeps list order, so comparing against a QStringList checks the order of the entries as well as
// their names.
QStringList names(const QList<UADPluginAuth>& entries)
{
    QStringList list;
    for (const UADPluginAuth& entry : entries)
        list.append(entry.name);
    return list;
}

// Returns the first entry whose name matches, or nullptr when none does; the pointer refers into
// the list that was passed in.
const UADPluginAuth* entryNamed(const QList<UADPluginAuth>& entries, const QString& name)
{
    for (const UADPluginAuth& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

// --- A run, from the control panel to the published lists ---

TEST_F(UADCleanupTest, WithoutTheControlPanelARunEndsWithItsMessageAndKeepsTheUsersFile)
{
    const QString own = writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText());
    panel->setInstalled(false);
    // startCleanup raises the sheet flag and the loading flag before returning, which is why both
    // can be checked before settle().
    manager().startCleanup();
    EXPECT_TRUE(manager().showCleanupSheet());
    EXPECT_TRUE(manager().isLoading());
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager().errorMessage(), QString::fromUtf8(UADCleanupManager::kNotInstalledMessage));
    EXPECT_TRUE(manager().demoPlugins().isEmpty());
    // With no panel installed, no export is even requested, and the user's own file is neither
    // replaced nor touched.
    EXPECT_EQ(panel->exportRequests(), 0);
    EXPECT_EQ(readFile(own), profileText());

    // The Linux backend never claims the vendor's panel.
    EXPECT_FALSE(Platform::createDefaultServices().uadControlPanel->isInstalled());
}

TEST_F(UADCleanupTest, AnExportedProfileIsParsedAndMatchedAgainstTheCatalogue)
{
    seed(uadCatalogue());
    panel->setExport(usr(QStringLiteral("/Desktop/UADSystemProfile.txt")), profileText());
    // The panel reports an error for the request but still writes the export; the error is only
    // printed, and the run goes on to parse the file.
    panel->setRequestError(QStringLiteral("panel busy"));
    manager().startCleanup();
    ASSERT_TRUE(settle());

    EXPECT_EQ(panel->exportRequests(), 1);
    EXPECT_TRUE(printedLines().contains(QStringLiteral("AppleScript error opening UAD: panel busy")));
    EXPECT_FALSE(manager().errorMessage().has_value());
    // demoPlugins keeps every entry that is not authorised, in the profile's order; the two
    // authorised lines appear only in authorizedPlugins.
    EXPECT_EQ(names(manager().demoPlugins()),
              (QStringList{"Pultec EQP-1A", "Fairchild 670", "Lexicon 224 Digital Reverb", "Studer A800"}));
    EXPECT_EQ(names(manager().authorizedPlugins()),
              (QStringList{"1176 Classic Limiter Collection", "Teletronix LA-2A"}));
    EXPECT_EQ(names(manager().expiredPlugins()), (QStringList{"Pultec EQP-1A", "Fairchild 670"}));
    EXPECT_EQ(names(manager().activeDemoPlugins()), QStringList{"Lexicon 224 Digital Reverb"});
    EXPECT_EQ(names(manager().notStartedPlugins()), QStringList{"Studer A800"});

    // The Fairchild's only row is off; the Studer has no row and stays selected.
    const auto* fairchild = entryNamed(manager().demoPlugins(), QStringLiteral("Fairchild 670"));
    const auto* studer = entryNamed(manager().demoPlugins(), QStringLiteral("Studer A800"));
    ASSERT_TRUE(fairchild && studer);
    EXPECT_TRUE(fairchild->isAlreadyDisabled);
    EXPECT_FALSE(fairchild->isSelected);
    EXPECT_FALSE(studer->isAlreadyDisabled);
    EXPECT_TRUE(studer->isSelected);
    EXPECT_EQ(manager().alreadyDisabledCount(), 1);
    // 3 is the four demos minus the Fairchild, which starts unselected because its only row is
    // already off; the Studer counts even though it has no row.
    EXPECT_EQ(manager().selectedCount(), 3);
}

TEST_F(UADCleanupTest, NoFreshExportGivesTheManualStepsAndLeavesAnOlderFileAlone)
{
    // An hour old, so it predates the run and cannot count as the fresh export that startCleanup
    // waits for.
    const QString older =
        writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText(), 3600);
    manager().startCleanup();
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->exportRequests(), 1);
    EXPECT_EQ(manager().errorMessage(), UADCleanupManager::manualSaveMessage());
    // The manual-save text has six lines, i.e. five newlines.
    EXPECT_EQ(manager().errorMessage()->split(u'\n').size(), 6);
    EXPECT_TRUE(manager().demoPlugins().isEmpty());
    EXPECT_EQ(readFile(older), profileText());

    // "Try Again" takes any file on disk, whatever its age.
    manager().retryWithExistingProfile();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(manager().errorMessage().has_value());
    EXPECT_EQ(manager().demoPlugins().size(), 4);
    EXPECT_TRUE(manager().showCleanupSheet());
}

TEST_F(UADCleanupTest, AnExportSavedUnderAnotherNameInALaterFolderIsFound)
{
    // Found even though it sits in Documents, carries a " 2" suffix before the extension and uses
    // an upper-case extension.
    panel->setExport(usr(QStringLiteral("/Documents/UADSystemProfile 2.TXT")), profileText());
    manager().startCleanup();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(manager().errorMessage().has_value());
    EXPECT_EQ(manager().demoPlugins().size(), 4);
}

TEST_F(UADCleanupTest, OutcomeTextsWhenNothingIsLeftToDo)
{
    const struct {
        const char* label;
        QByteArray profile;
        std::optional<QString> message;
    } cases[] = {
        {"all authorised", "Plug-in Authorizations\nA: Authorized\nB: Authorized\n",
         QString::fromUtf8(UADCleanupManager::kAllAuthorizedMessage)},
        {"no section", "Nothing here\n", QString::fromUtf8(UADCleanupManager::kAllAuthorizedMessage)},
        {"every demo already off", "Plug-in Authorizations\nFairchild 670: Demo expired\n",
         QString::fromUtf8(UADCleanupManager::kAllAlreadyDisabledMessage)},
        {"a demo without a row", "Plug-in Authorizations\nFairchild 670: Demo expired\nNope: Demo 3 days\n",
         std::nullopt},
    };
    // Each case rewrites the same Desktop file and retries against the same catalogue, so only the
    // profile text changes between cases.
    seed(uadCatalogue());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), c.profile);
        manager().retryWithExistingProfile();
        ASSERT_TRUE(settle());
        EXPECT_EQ(manager().errorMessage(), c.message);
    }
    // The Fairchild from the last case, the only demo whose rows are all off.
    EXPECT_EQ(manager().alreadyDisabledCount(), 1);
}

TEST_F(UADCleanupTest, TheWholeCatalogueIsMatchedNotOnlyItsFirstRows)
{
    QList<AudioPlugin> rows;
    // The names are zero-padded to five digits and sort before "UAD", so the one UAD row sorts
    // last, after 10000 others; it is matched only if every row is read.
    for (int i = 0; i < 10000; ++i)
        rows.append(record(QStringLiteral("Filler %1").arg(i, 5, 10, QLatin1Char('0')), true, QStringLiteral("Acme")));
    rows.append(record(QStringLiteral("UAD Zzz Tape"), false));
    ASSERT_EQ(db().replaceAllPlugins(rows), QString());
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"),
                 "Plug-in Authorizations\nZzz Tape: Demo expired\nOther: Demo 2 days\n");
    manager().retryWithExistingProfile();
    ASSERT_TRUE(settle());
    // Profile order puts the Zzz Tape first; its only row is disabled, so the entry is marked
    // already disabled.
    ASSERT_EQ(manager().demoPlugins().size(), 2);
    EXPECT_TRUE(manager().demoPlugins().first().isAlreadyDisabled);
}

// The window's connection runs no statement for the clean-up: the matching thread reads the
// catalogue itself, and again only once it has changed.
TEST_F(UADCleanupTest, TheCatalogueIsReadOffTheGuiThreadOncePerChange)
{
    seed(uadCatalogue());
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText());
    // Turns the Lexicon's row off through the window's own connection, so the manager's copy of
    // the catalogue goes stale.
    const auto lexiconOff = [this] {
        for (AudioPlugin plugin : db().queryPlugins({})) {
            if (plugin.name == QStringLiteral("UAD Lexicon 224")) {
                plugin.isEnabled = false;
                db().updatePlugin(plugin);
            }
        }
    };
    const auto disableFairchild = [this] {
        manager().deselectAll();
        // Index 1 is the Fairchild in profile order; its row is already off, so the disable needs
        // no batch and gives the disabledCount of 1 checked at the end.
        manager().toggleSelection(manager().demoPlugins().at(1));
        manager().disableSelectedUADDemos(vm());
    };
    const auto retry = [this] { manager().retryWithExistingProfile(); };
    // Raising and lowering the flag is enough to make the next retry read the catalogue again
    // (reads goes from 2 to 3), even though no row changed.
    const auto closeSheet = [this] {
        manager().setShowCleanupSheet(true);
        manager().setShowCleanupSheet(false);
    };
    const struct {
        const char* label;
        std::function<void()> change;
        std::function<void()> action;
        int reads;
        bool lexiconOff;
    } steps[] = {
        {"a first run", [] {}, retry, 1, false},
        {"Try Again over the same catalogue", [] {}, retry, 1, false},
        {"the disable road over it", [] {}, disableFairchild, 1, false},
        {"Try Again after a row changed", lexiconOff, retry, 2, true},
        {"Try Again after the sheet was closed", closeSheet, retry, 3, true},
    };
    QStringList statements;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        // Lets any work queued by the change finish before the observer starts recording, so only
        // statements caused by the action are counted.
        QCoreApplication::processEvents();
        db().setStatementObserver([&statements](const QString& sql) { statements.append(sql); });
        step.action();
        ASSERT_TRUE(settle());
        db().setStatementObserver({});
        // Every catalogue read in the action happens off the window's connection; a single
        // statement on it would fail this check.
        EXPECT_EQ(statements, QStringList());
        statements.clear();
        // A cumulative count: it rises only after a row changed or after the sheet was closed, not
        // for repeated retries or the disable path.
        EXPECT_EQ(UADCleanupManagerTestAccess::catalogueReads(manager()), step.reads);
        const UADPluginAuth* lexicon =
            entryNamed(manager().demoPlugins(), QStringLiteral("Lexicon 224 Digital Reverb"));
        ASSERT_NE(lexicon, nullptr);
        EXPECT_EQ(lexicon->isAlreadyDisabled, step.lexiconOff);
    }
    EXPECT_EQ(manager().disabledCount(), 1);
}

TEST_F(UADCleanupTest, ARunRescansThroughTheViewModelFirst)
{
    // The catalogue says the bundle is on; on disk it already lies in the disabled folder.
    const AudioPlugin stale = record(QStringLiteral("UAD Pultec EQP-1A"));
    // The catalogue row says the Pultec is enabled, but the only bundle on disk is at the disabled
    // path written next.
    seed({stale});
    makeBundle(record(QStringLiteral("UAD Pultec EQP-1A"), false).currentPath);
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"),
                 "Plug-in Authorizations\nPultec EQP-1A: Demo expired\nOther: Demo 2 days\n");
    panel->setExport(usr(QStringLiteral("/Desktop/UADSystemProfile.txt")),
                     "Plug-in Authorizations\nPultec EQP-1A: Demo expired\nOther: Demo 2 days\n");
    manager().setPluginManager(&vm());
    QSignalSpy scans(&vm(), &PluginManagerViewModel::isLoadingChanged);
    manager().startCleanup();
    ASSERT_TRUE(settle());
    // One rescan, seen as loading going on and then off; it happens before matching, which is why
    // the Pultec is already counted as disabled.
    EXPECT_EQ(scans.size(), 2);
    ASSERT_EQ(manager().demoPlugins().size(), 2);
    EXPECT_TRUE(manager().demoPlugins().first().isAlreadyDisabled);
}

// --- Reading profile files ---

TEST_F(UADCleanupTest, FindsTheNewestMatchingFileOfTheFirstFolderThatHasOne)
{
    // Ten minutes old, so it loses to the one-minute-old file written next.
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), "old", 600);
    const QString newest =
        writeProfile(QStringLiteral("/Desktop"), QStringLiteral("My UADSystemProfile 2.TXT"), "new", 60);
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("uadsystemprofile.txt"), "lower case", 0);
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral(".UADSystemProfile.txt"), "hidden", 0);
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt.bak"), "other type", 0);
    writeProfile(QStringLiteral("/Downloads"), QStringLiteral("UADSystemProfile.txt"), "later folder", 0);
    makeDir(usr(QStringLiteral("/Desktop/UADSystemProfile 3.txt")));

    // The age-0 files are passed over: wrong letter case, hidden, wrong extension or a folder. The
    // newest file with a matching name wins, whatever its suffix or the case of its extension.
    EXPECT_EQ(UADCleanupManager::findProfileFile(usr(QStringLiteral("/Desktop"))), newest);
    // Desktop is searched before Downloads, so the later folder's newer file is never reached
    // while Desktop has a match.
    EXPECT_EQ(UADCleanupManager::findProfileInUserFolders(), newest);
    // Only files from the run's start on count for a fresh export.
    EXPECT_EQ(UADCleanupManager::findProfileInUserFolders(QDateTime::currentDateTimeUtc().addSecs(-30)),
              usr(QStringLiteral("/Downloads/UADSystemProfile.txt")));
    EXPECT_EQ(UADCleanupManager::findProfileFile(usr(QStringLiteral("/Missing"))), std::nullopt);
}

TEST_F(UADCleanupTest, AFifoWithTheProfilesNameIsNeverOpened)
{
    makeDir(usr(QStringLiteral("/Desktop")));
    const QString fifo = usr(QStringLiteral("/Desktop/UADSystemProfile.txt"));
    // Opening a FIFO for reading blocks until a writer appears, so neither the search nor the
    // reader may open it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(UADCleanupManager::findProfileFile(usr(QStringLiteral("/Desktop"))), std::nullopt);
    EXPECT_EQ(UADCleanupManager::readProfileText(fifo).first, std::nullopt);

    manager().retryWithExistingProfile();
    ASSERT_TRUE(settle());
    // The FIFO is skipped, and no other folder holds a profile, so the retry has nothing to read.
    EXPECT_EQ(manager().errorMessage(), QString::fromUtf8(UADCleanupManager::kNoProfileOnRetryMessage));
}

TEST_F(UADCleanupTest, WhatIsNoRegularFileOnTheDesktopLeavesTheSearchToALaterFolder)
{
    // An hour old, so only a retry, which ignores age, picks it.
    const QString valid = writeProfile(QStringLiteral("/Downloads"), QStringLiteral("UADSystemProfile.txt"),
                                       "Plug-in Authorizations\nPultec EQP-1A: Demo expired\n", 3600);
    const QString desktop = usr(QStringLiteral("/Desktop"));
    const QString other = usr(QStringLiteral("/Elsewhere"));
    makeDir(other + QStringLiteral("/folder"));
    const struct {
        const char* label;
        std::function<void(const QString& path)> make;
    } cases[] = {
        {"a symlink to a device", [](const QString& path) { QFile::link(QStringLiteral("/dev/null"), path); }},
        {"a folder", [](const QString& path) { makeDir(path); }},
        {"a symlink to a folder",
         [&other](const QString& path) { QFile::link(other + QStringLiteral("/folder"), path); }},
        {"a dangling symlink",
         [&other](const QString& path) { QFile::link(other + QStringLiteral("/missing.txt"), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The Desktop is rebuilt for each case so that the entry left by the previous case is
        // gone.
        QDir(desktop).removeRecursively();
        makeDir(desktop);
        c.make(desktop + QStringLiteral("/UADSystemProfile.txt"));
        EXPECT_EQ(UADCleanupManager::findProfileFile(desktop), std::nullopt);
        // The non-regular entry neither blocks the search nor ends it; the valid file in Downloads
        // is returned.
        EXPECT_EQ(UADCleanupManager::findProfileInUserFolders(), valid);

        manager().retryWithExistingProfile();
        ASSERT_TRUE(settle());
        EXPECT_EQ(manager().errorMessage(), std::nullopt);
        EXPECT_EQ(manager().demoPlugins().size(), 1);
    }
}

TEST_F(UADCleanupTest, InvalidUtf8IsAReadErrorAndARetryKeepsTheLists)
{
    seed(uadCatalogue());
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText());
    manager().retryWithExistingProfile();
    ASSERT_TRUE(settle());
    ASSERT_EQ(manager().demoPlugins().size(), 4);

    // One sample has a bad byte mid-text and the other ends in the middle of a character; both
    // must fail the whole read.
    const QByteArray bad[] = {rawBytes("Plug-in Authorizations\nPultec\xff: Demo expired\n"),
                              rawBytes("Plug-in Authorizations\nPultec: Demo expired\n\xc3")};
    for (const QByteArray& bytes : bad) {
        writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), bytes);
        manager().retryWithExistingProfile();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(manager().errorMessage().has_value());
        EXPECT_TRUE(manager().errorMessage()->startsWith(QStringLiteral("Failed to read UAD System Profile: ")));
        EXPECT_TRUE(manager().errorMessage()->contains(QStringLiteral("UTF-8")));
        // A failed read publishes the message but keeps the four entries from the earlier
        // successful run.
        EXPECT_EQ(manager().demoPlugins().size(), 4);
    }
}

// --- Selection ---

TEST_F(UADCleanupTest, SelectionHelpersLeaveAlreadyDisabledEntriesAlone)
{
    seed(uadCatalogue());
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText());
    manager().retryWithExistingProfile();
    ASSERT_TRUE(settle());
    auto selected = [this] {
        QStringList list;
        for (const UADPluginAuth& entry : manager().demoPlugins()) {
            if (entry.isSelected)
                list.append(entry.name);
        }
        return list;
    };

    manager().deselectAll();
    EXPECT_TRUE(selected().isEmpty());
    manager().selectAll();
    // selectAll passes over the Fairchild because it is already disabled.
    EXPECT_EQ(selected(), (QStringList{"Pultec EQP-1A", "Lexicon 224 Digital Reverb", "Studer A800"}));
    manager().selectExpiredOnly();
    // Keeps only expired entries that are not already off; the Lexicon and the Studer are dropped.
    EXPECT_EQ(selected(), QStringList{"Pultec EQP-1A"});

    // An already-disabled entry can still be toggled, and then counts as selected.
    const UADPluginAuth fairchild = *entryNamed(manager().demoPlugins(), QStringLiteral("Fairchild 670"));
    QSignalSpy changed(&manager(), &UADCleanupManager::demoPluginsChanged);
    manager().toggleSelection(fairchild);
    EXPECT_EQ(selected(), (QStringList{"Pultec EQP-1A", "Fairchild 670"}));
    EXPECT_EQ(manager().selectedCount(), 2);
    EXPECT_EQ(changed.size(), 1);
    UADPluginAuth stranger;
    stranger.id = QUuid::createUuid();
    // An id missing from the list changes nothing and emits no further demoPluginsChanged.
    manager().toggleSelection(stranger);
    EXPECT_EQ(changed.size(), 1);
}
