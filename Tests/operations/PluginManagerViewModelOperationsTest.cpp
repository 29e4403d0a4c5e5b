/*
 * Tests the view model's enable, disable and delete operations on plug-in bundles. Each test puts
 * bundles on disk and rows in the catalogue, then drives the view model, or a PluginMover built
 * the same way, and checks the exact command text, the disk, the rows, the logged actions, the
 * notifications and the temporary files. Tests pick one of two runners. The recording runner keeps
 * the command texts and returns queued answers. The sandbox runner really runs the commands, and
 * its setBeforeRun hook can change the disk between planning and the run. The helpers at the top
 * rebuild the expected command pieces, so an assertion compares whole strings, not fragments.
 */
#include "Support/ScanAndWait.h"
#include "operations/BatchJournal.h"
#include "operations/BatchScript.h"
#include "operations/DisabledOrigins.h"
#include "operations/OperationsFixture.h"
#include "operations/ProgressWindowManager.h"
#include "operations/StagingNames.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names holding single and double quotes, a backslash, command substitution in both forms, a
// newline, a leading dash and command separators. Each becomes a bundle file name on every road,
// and expectNothingInjected then looks for any "pwned" file that a misquoted shell word would have
// created.
const QStringList kHostileNames = {
    QStringLiteral("it's"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("back\\slash"),
    QStringLiteral("$(touch pwned)"),
    QStringLiteral("`touch pwned`"),
    QStringLiteral("new\nline"),
    QStringLiteral("-rf"),
    QStringLiteral("a; touch pwned #"),
    QStringLiteral("x' && touch pwned && '"),
};

// The path of the batch script whose text the runner was handed (its lock line names it).
QString scriptPathOf(const QString& command)
{
    // Anchored at a line start with MultilineOption, so it finds the lock line anywhere in a
    // longer text. For example, "trap '' PIPE; exec 9<'/tmp/rackhand_batch_X.sh' && flock"
    // captures /tmp/rackhand_batch_X.sh.
    static const QRegularExpression pattern(QStringLiteral("^trap '' PIPE; exec 9<'([^']+)' && flock"),
                                            QRegularExpression::MultilineOption);
    const auto match = pattern.match(command);
    // A single-plug-in command has no lock line, so the result is empty.
    // WavesFamilySwitchesAsOneBatch uses this to tell the batch road from the single road.
    return match.hasMatch() ? match.captured(1) : QString();
}

// A move as the runner gets it: never into or over anything, never a source that became a link.
QString guardedMove(const QString& source, const QString& destination)
{
    // Each path is quoted once and used in several tests, so the two quoted copies must match the
    // code's own shellQuote exactly.
    const QString s = DisabledLayout::shellQuote(source);
    const QString d = DisabledLayout::shellQuote(destination);
    // The source must not be a link. The destination must neither exist nor be a dangling link: -e
    // follows links, so -L also catches a link to nothing. With -T, mv treats d as the final name,
    // never as a folder to move into. Because the parts are joined with &&, a failed test skips
    // the mv.
    return "[ ! -L " + s + " ] && [ ! -e " + d + " ] && [ ! -L " + d + " ] && mv -T " + s + " " + d;
}

// What root checks first: both folders of a move still lead where they did when it was planned.
QString plannedFolderChecks(const QString& source, const QString& destination, bool newDestinationFolder = false)
{
    using DisabledLayout::folderCheck;
    using DisabledLayout::parentFolder;
    using DisabledLayout::realPath;
    // Pairs each parent folder with its resolved path at planning time. newDestinationFolder is
    // true where the tests expect the following mkdir -p to create that folder. The result is
    // joined straight to "mkdir -p" or to the move, so each check piece carries its own separator.
    return folderCheck(parentFolder(source), realPath(parentFolder(source))) +
           folderCheck(parentFolder(destination), realPath(parentFolder(destination)), newDestinationFolder);
}

// Swaps the prefix and the extension, keeping the shared id in the middle. For example,
// /tmp/rackhand_batch_ID.sh becomes /tmp/rackhand_progress_ID.txt.
QString progressPathOf(const QString& scriptPath)
{
    QString path = scriptPath;
    path.replace(QStringLiteral("rackhand_batch_"), QStringLiteral("rackhand_progress_"));
    path.replace(QStringLiteral(".sh"), QStringLiteral(".txt"));
    return path;
}

// Returns the permission bits of a path, so tests can compare them with octal literals such as
// 0600.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    // The 07777 mask keeps the read, write and execute bits plus setuid, setgid and sticky, and
    // drops the file-type bits. A failed stat returns 0, so a missing file never reads as 0600.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Adds to the fixture the central disabled folder, disabled records, a readable action list, the
// check that nothing was injected, and an in-process runner for batch scripts.
class PluginManagerViewModelOperationsTest : public OperationsTest {
protected:
    // Builds paths in the shared disabled folder under the system plug-in folder. Formats use
    // their own sub-folders there, for example central("VST3/X.vst3") or central("Audio
    // Units/Comp.component").
    QString central(const QString& sub) const { return sys(QStringLiteral("/Library/Audio/Plug-Ins/Disabled/")) + sub; }

    /// A disabled bundle on disk at `current`, returning to `original`.
    AudioPlugin disabledBundle(const QString& current, const QString& original, PluginFormat format,
                               const QByteArray& payload = "payload")
    {
        // The bundle is written at the current path, but the record is named after the original
        // path. A disabled copy renamed on disk, such as "X 1.vst3", is therefore still listed as
        // X.
        writeBundle(current, payload);
        return pluginRecord({.name = bundleName(original),
                             .format = format,
                             .originalPath = original,
                             .currentPath = current,
                             .isEnabled = false});
    }

    QStringList actions() const
    {
        QStringList list;
        // Each entry becomes "<action> <name>", such as "Enabled It's", in the log's own order.
        // The tests show that order is newest first.
        for (const ActivityLogEntry& entry : activityLog().entries())
            list.append(ActivityLogEntry::actionRawValue(entry.action) + u' ' + entry.pluginName);
        return list;
    }

    /// Nothing named like the injected commands' output appeared anywhere.
    void expectNothingInjected() const
    {
        // Searches recursively from the sandbox root's parent folder. It searches the working
        // folder without descending, since a relative "touch pwned" run by a shell would land
        // there.
        for (const QString& folder : {root() + QStringLiteral("/.."), QDir::currentPath()}) {
            QDirIterator it(folder, {QStringLiteral("pwned*")}, QDir::AllEntries | QDir::Hidden,
                            folder == QDir::currentPath() ? QDirIterator::NoIteratorFlags
                                                          : QDirIterator::Subdirectories);
            // it.next() is only evaluated when the expectation fails, so the failure message names
            // the first stray file.
            EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
        }
    }

    /// Acts the batch script out in-process for plain names (fast enough for thousands of moves).
    static void actOutScript(const QString& command)
    {
        // Reads the script named by the command's lock line and performs only its move lines.
        // Folder checks, counters and removals are ignored, so tests using this do not exercise
        // the checks that root would run.
        QFile script(scriptPathOf(command));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        static const QRegularExpression move(
            QStringLiteral("mkdir -p '([^']*)' && .* mv -T '([^']*)' '([^']*)' \\|\\|"));
        for (const QString& line : QString::fromUtf8(script.readAll()).split(u'\n')) {
            const auto match = move.match(line);
            if (!match.hasMatch())
                continue;
            QDir().mkpath(match.captured(1));
            // Copies the script's guard: an existing destination leaves the source where it is, as
            // [ ! -e ] would.
            if (!DisabledLayout::pathExists(match.captured(3)))
                QFile::rename(match.captured(2), match.captured(3));
        }
    }
};

// --- One plug-in ---

TEST_F(PluginManagerViewModelOperationsTest, SystemBundlesTakeThePrivilegedRoadWithExactCommands)
{
    // The apostrophe in "It's" tests the quoting of a single privileged command.
    const AudioPlugin vst3 = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/It's.vst3"), PluginFormat::vst3);
    const AudioPlugin au = enabledBundle(sys("/Library/Audio/Plug-Ins/Components/Comp.component"), PluginFormat::au);
    seed({vst3, au}, true);
    PluginManagerViewModel& model = sandboxVm();

    model.togglePlugin(vst3);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // A system VST3 disables into the central VST3 folder under the same file name.
    const QString vst3Disabled = central("VST3/It's.vst3");
    // One plug-in needs no batch script. The runner gets the folder checks, the mkdir and the
    // guarded move as a single line.
    EXPECT_EQ(m_sandboxRunner->commands().last(), plannedFolderChecks(vst3.currentPath, vst3Disabled) + "mkdir -p '" +
                                                      central("VST3") + "' && " +
                                                      guardedMove(vst3.currentPath, vst3Disabled));
    EXPECT_TRUE(QFileInfo(vst3Disabled + "/Contents/MacOS/binary").isFile());
    EXPECT_EQ(row(vst3.id).currentPath, vst3Disabled);
    EXPECT_FALSE(row(vst3.id).isEnabled);

    // Only Audio Unit disables add this suffix. It clears the user's and the system's AU caches
    // and kills the registrar. The final "; true" makes the command succeed whatever those steps
    // return.
    const QString purge = " && rm -rf ~/Library/Caches/AudioUnitCache/* " +
                          sys("/Library/Caches/com.apple.audiounits.cache") +
                          " 2>/dev/null && killall -9 AudioComponentRegistrar 2>/dev/null; true";
    // A stale cache file shows that the sandbox really ran the purge, not just that the text was
    // there.
    writeFile(usr("/Library/Caches/AudioUnitCache/stale"), "x");
    model.togglePlugin(au);
    EXPECT_FALSE(model.error());
    EXPECT_EQ(m_sandboxRunner->commands().last(),
              plannedFolderChecks(au.currentPath, central("Audio Units/Comp.component")) + "mkdir -p '" +
                  central("Audio Units") + "' && " +
                  guardedMove(au.currentPath, central("Audio Units/Comp.component")) + purge);
    EXPECT_FALSE(QFileInfo::exists(usr("/Library/Caches/AudioUnitCache/stale")));

    // The seeded record still holds the old paths, so the row is re-read to enable the disabled
    // copy.
    model.togglePlugin(row(vst3.id));
    EXPECT_FALSE(model.error());
    // Enabling back into a folder that already exists has no mkdir step, only the checks and the
    // move.
    EXPECT_EQ(m_sandboxRunner->commands().last(),
              plannedFolderChecks(vst3Disabled, vst3.originalPath) + guardedMove(vst3Disabled, vst3.originalPath));
    EXPECT_TRUE(row(vst3.id).isEnabled);
    EXPECT_EQ(row(vst3.id).currentPath, vst3.originalPath);
    EXPECT_EQ(readFile(vst3.originalPath + "/Contents/MacOS/binary"), QByteArray("payload"));
    EXPECT_EQ(actions(), (QStringList{"Enabled It's", "Disabled Comp", "Disabled It's"}));
    // Only the AU is still disabled after three switches, so the enabled count is 1.
    EXPECT_EQ(model.dbEnabledCount(), 1);
}

TEST_F(PluginManagerViewModelOperationsTest, HomeFolderBundlesMovePlainlyInBothDirections)
{
    const AudioPlugin au = enabledBundle(usr("/Library/Audio/Plug-Ins/Components/Mine.component"), PluginFormat::au);
    seed({au}, true);
    PluginManagerViewModel& model = sandboxVm();
    model.togglePlugin(au);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // Bundles in the user's own folder never reach the runner, in either direction.
    EXPECT_TRUE(m_sandboxRunner->commands().isEmpty());
    EXPECT_EQ(row(au.id).currentPath, central("Audio Units/Mine.component"));
    model.togglePlugin(row(au.id));
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(m_sandboxRunner->commands().isEmpty());
    EXPECT_EQ(readFile(au.originalPath + "/Contents/MacOS/binary"), QByteArray("payload"));
    EXPECT_TRUE(row(au.id).isEnabled);
}

TEST_F(PluginManagerViewModelOperationsTest, ASwitchReadsOnlyWhatItChangedAndEveryChangeAnnouncesOnce)
{
    // Enough rows for more than one page, so a whole-catalogue read would show.
    QList<AudioPlugin> rows;
    for (int i = 0; i < 150; ++i) {
        // The index is zero-padded to three digits, as in "Plugin 003", so the names' text order
        // matches their index order.
        const QString path = usr("/Library/Audio/Plug-Ins/VST3/Plugin %1.vst3").arg(i, 3, 10, QLatin1Char('0'));
        rows.append(enabledBundle(path, PluginFormat::vst3));
    }
    seed(rows, true);
    PluginManagerViewModel& model = sandboxVm();
    ASSERT_EQ(model.plugins().size(), 150);

    struct Case {
        const char* name;
        QList<AudioPlugin> switched;
    };
    const Case cases[] = {
        {"one row", {rows[3]}},
        {"a batch of two", {rows[5], rows[140]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList statements;
        // Records every SQL statement the switch sends. The observer is cleared straight after, so
        // the reload checks below are not counted.
        db().setStatementObserver([&statements](const QString& sql) { statements << sql; });
        // Baseline count of notifications, so each case checks exactly one new announcement.
        const qsizetype posts = m_notifications->count(PluginManagerViewModel::pluginCountChangedNotification());
        if (c.switched.size() == 1)
            model.togglePlugin(c.switched.first());
        else
            model.toggleMultiplePlugins(c.switched);
        db().setStatementObserver({});
        ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();

        const auto startingWith = [&statements](const QStringList& verbs) {
            QStringList found;
            for (const QString& sql : std::as_const(statements)) {
                // The first word, upper-cased, sorts a statement into writes or reads. WITH is
                // counted as a read because it opens a query.
                const QString verb = sql.section(u' ', 0, 0).toUpper();
                if (verbs.contains(verb))
                    found << sql;
            }
            return found;
        };
        // One write per switched row: a single switch writes one row, a batch of two writes two.
        EXPECT_EQ(startingWith({"UPDATE", "INSERT", "DELETE"}).size(), c.switched.size())
            << statements.join('\n').toStdString();
        // At most three reads for 150 rows. Re-reading the whole catalogue page by page would
        // exceed this.
        EXPECT_LE(startingWith({"SELECT", "WITH"}).size(), 3) << statements.join('\n').toStdString();
        EXPECT_EQ(m_notifications->count(PluginManagerViewModel::pluginCountChangedNotification()), posts + 1);

        // What was read is the truth: the whole list, the page and the counts all show the switch.
        for (const AudioPlugin& switched : c.switched) {
            const auto inList = std::find_if(model.plugins().cbegin(), model.plugins().cend(),
                                             [&switched](const AudioPlugin& p) { return p.id == switched.id; });
            ASSERT_NE(inList, model.plugins().cend());
            EXPECT_FALSE(inList->isEnabled);
            EXPECT_EQ(inList->currentPath, row(switched.id).currentPath);
        }
        EXPECT_EQ(model.plugins().size(), 150);
        // Index 3 of the displayed page is rows[3], switched in the first case, so the page shows
        // the new state too.
        EXPECT_FALSE(model.displayedPlugins()[3].isEnabled);
        EXPECT_EQ(model.totalPluginCount(), 150);
        // The page is still shorter than the 150-row list, so more rows can be loaded.
        EXPECT_TRUE(model.canLoadMore());
    }
    // Three of 150 rows were disabled across both cases: 150 - 3 = 147 enabled.
    EXPECT_EQ(model.dbEnabledCount(), 147);
    EXPECT_EQ(model.dbDisabledCount(), 3);

    // A delete and a rescan announce the new count once each too.
    const auto announcements = [this] {
        return m_notifications->count(PluginManagerViewModel::pluginCountChangedNotification());
    };
    qsizetype posts = announcements();
    // Deleting rows[7] leaves 149 in both the list and the total.
    model.deletePlugins({row(rows[7].id)});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(announcements(), posts + 1);
    EXPECT_EQ(model.plugins().size(), 149);
    EXPECT_EQ(model.totalPluginCount(), 149);
    posts = announcements();
    // A rescan builds the catalogue from disk, where the deleted bundle is gone, so the total
    // stays 149.
    ASSERT_TRUE(scanAndWait(model));
    EXPECT_EQ(announcements(), posts + 1);
    EXPECT_EQ(model.dbTotalCount(), 149);
}

TEST_F(PluginManagerViewModelOperationsTest, RowsOfTheListsTheOperationReplacesAreSafeArguments)
{
    // The table hands in references to rows of displayedPlugins()/plugins(); the operation
    // reloads both lists before it logs, so it must not read the caller's row afterwards.
    const AudioPlugin au = enabledBundle(usr("/Library/Audio/Plug-Ins/Components/Mine.component"), PluginFormat::au);
    seed({au}, true);
    PluginManagerViewModel& model = sandboxVm();
    ASSERT_EQ(model.displayedPlugins().size(), 1);
    // Passes a reference into displayedPlugins(). The operation reloads that list before it logs,
    // so the name must have been read first.
    model.togglePlugin(model.displayedPlugins().first());
    ASSERT_FALSE(model.error());
    // Same with the whole plugins() list. After the first toggle this re-enables Mine, so both log
    // entries name it and the row ends enabled.
    model.toggleMultiplePlugins(model.plugins());
    ASSERT_FALSE(model.error());
    const auto& entries = activityLog().entries();
    ASSERT_EQ(entries.size(), 2);
    for (const ActivityLogEntry& entry : entries)
        EXPECT_EQ(entry.pluginName, QStringLiteral("Mine"));
    EXPECT_TRUE(row(au.id).isEnabled);
}

TEST_F(PluginManagerViewModelOperationsTest, WavesBundleMovesBesideItselfAndReRegistersWhenEnabled)
{
    // Waves bundles do not use the central folder. They disable into a "Disabled" sub-folder
    // beside them.
    const QString folder = sys("/Applications/Waves/Plug-Ins V14");
    const AudioPlugin cla = enabledBundle(folder + "/CLA.bundle", PluginFormat::wavesBundle);
    // V14 has a registration app, while V15 only has a text file with a similar name. The one
    // launch expected is therefore the V14 app.
    makeDir(sys("/Applications/Waves/WaveShells V14/Waves AU Reg Utility 14.app"));
    makeDir(sys("/Applications/Waves/WaveShells V15"));
    writeFile(sys("/Applications/Waves/WaveShells V15/Waves AU Reg Utility 15.txt"), "not an app");
    seed({cla}, true);
    PluginManagerViewModel& model = sandboxVm();

    model.togglePlugin(cla);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // The Disabled sub-folder does not exist yet, so the destination check is planned for a new
    // folder.
    EXPECT_EQ(m_sandboxRunner->commands().last(),
              plannedFolderChecks(folder + "/CLA.bundle", folder + "/Disabled/CLA.bundle", true) + "mkdir -p '" +
                  folder + "/Disabled' && " + guardedMove(folder + "/CLA.bundle", folder + "/Disabled/CLA.bundle"));
    // Disabling never launches the registration utility. Only enabling does.
    EXPECT_TRUE(m_launcher->launches().isEmpty());

    model.togglePlugin(row(cla.id));
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(QFileInfo(folder + "/CLA.bundle").isDir());
    ASSERT_EQ(m_launcher->launches().size(), 1);
    EXPECT_EQ(m_launcher->launches().first().appPath,
              sys("/Applications/Waves/WaveShells V14/Waves AU Reg Utility 14.app"));
    // The utility is launched once, with the single argument --silent.
    EXPECT_EQ(m_launcher->launches().first().arguments, QStringList{"--silent"});
}

TEST_F(PluginManagerViewModelOperationsTest, WavesFamilySwitchesAsOneBatch)
{
    const AudioPlugin v14 =
        enabledBundle(sys("/Applications/Waves/Plug-Ins V14/CLA.bundle"), PluginFormat::wavesBundle);
    const AudioPlugin v15 =
        enabledBundle(sys("/Applications/Waves/Plug-Ins V15/CLA.bundle"), PluginFormat::wavesBundle);
    const AudioPlugin other =
        enabledBundle(sys("/Applications/Waves/Plug-Ins V15/H-Delay.bundle"), PluginFormat::wavesBundle);
    seed({v14, v15, other}, true);
    PluginManagerViewModel& model = sandboxVm();
    // The same bundle name in V14 and V15 makes a family of two. H-Delay is not part of it.
    EXPECT_EQ(model.allWavesPluginsMatchingName("CLA").size(), 2);

    model.togglePlugin(v14);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // Toggling one family member sends a single command for both. The lock line shows it is a
    // batch script.
    ASSERT_EQ(m_sandboxRunner->commands().size(), 1);
    EXPECT_FALSE(scriptPathOf(m_sandboxRunner->commands().first()).isEmpty());
    EXPECT_FALSE(row(v14.id).isEnabled);
    EXPECT_FALSE(row(v15.id).isEnabled);
    EXPECT_TRUE(row(other.id).isEnabled);

    model.togglePlugin(row(other.id)); // alone in its name: the single road
    EXPECT_TRUE(scriptPathOf(m_sandboxRunner->commands().last()).isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, RefusedPromptAndMissingRunnerLeaveEverythingAsItWas)
{
    const AudioPlugin vst3 = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    seed({vst3});
    PluginManagerViewModel& model = vm();
    struct Row {
        const char* name;
        PrivilegedRunner::Result answer;
        PluginError error;
    };
    // An exit code of 126 with a message becomes permissionDenied carrying that message. A runner
    // that cannot start becomes unknownError with a fixed text.
    const Row rows[] = {
        {"cancelled prompt", RecordingRunner::failure("Request dismissed", 126),
         PluginError::permissionDenied("Request dismissed")},
        {"runner cannot start", RecordingRunner::cannotStart("no pkexec"),
         PluginError::unknownError("Failed to execute AppleScript")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_recorder->enqueue(r.answer);
        model.togglePlugin(vst3);
        ASSERT_TRUE(model.error());
        // PluginError is compared whole, so both the kind and the detail must match.
        EXPECT_EQ(*model.error(), r.error);
        EXPECT_TRUE(row(vst3.id).isEnabled);
        EXPECT_EQ(row(vst3.id).currentPath, vst3.currentPath);
        EXPECT_TRUE(QFileInfo(vst3.currentPath).isDir());
        // A refused or failed run leaves no log entry. The bundle and the row stay as they were.
        EXPECT_TRUE(actions().isEmpty());
    }
}

TEST_F(PluginManagerViewModelOperationsTest, MoveHiddenBehindThePurgesTrueIsStillCaught)
{
    const AudioPlugin au = enabledBundle(sys("/Library/Audio/Plug-Ins/Components/Comp.component"), PluginFormat::au);
    seed({au}, true);
    PluginManagerViewModel& model = sandboxVm();
    // A file where the folder should be: mkdir -p fails, and "; true" hides it from the exit status.
    QDir(central("Audio Units")).removeRecursively();
    // A plain file where the Audio Units folder should be makes mkdir -p fail.
    writeFile(central("Audio Units"), "in the way");

    model.togglePlugin(au);
    ASSERT_TRUE(m_sandboxRunner->lastResult());
    // The runner reports success because of the purge's "; true". The model still reports an error
    // for Comp and leaves the row alone.
    EXPECT_TRUE(m_sandboxRunner->lastResult()->succeeded);
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->detail.contains("\"Comp\" (Audio Units)"));
    EXPECT_TRUE(row(au.id).isEnabled);
    EXPECT_EQ(row(au.id).currentPath, au.currentPath);
    EXPECT_TRUE(QFileInfo(au.currentPath).isDir());
    EXPECT_TRUE(actions().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, EnablingOntoAnOccupiedOriginalPathTouchesNothing)
{
    // Both roads: a system bundle (privileged) and a home-folder bundle (plain).
    const QString sysOriginal = sys("/Library/Audio/Plug-Ins/VST3/Occupied.vst3");
    const QString usrOriginal = usr("/Library/Audio/Plug-Ins/VST3/Mine.vst3");
    const AudioPlugin privileged =
        disabledBundle(central("VST3/Occupied.vst3"), sysOriginal, PluginFormat::vst3, "disabled copy");
    const AudioPlugin plain = disabledBundle(central("VST3/Mine.vst3"), usrOriginal, PluginFormat::vst3, "mine");
    // Something already sits at each original path. Enabling must refuse rather than move onto it
    // or into it.
    writeFile(sysOriginal + "/Contents/MacOS/binary", "occupant");
    writeFile(usrOriginal + "/Contents/MacOS/binary", "occupant 2");
    seed({privileged, plain}, true);
    PluginManagerViewModel& model = sandboxVm();

    for (const AudioPlugin& plugin : {privileged, plain}) {
        SCOPED_TRACE(plugin.name.toStdString());
        // The error is cleared before each toggle, so each assertion sees only that toggle's
        // error.
        model.setError(std::nullopt);
        model.togglePlugin(plugin);
        ASSERT_TRUE(model.error());
        EXPECT_EQ(model.error()->kind, PluginError::Kind::invalidPath);
        EXPECT_TRUE(model.error()->detail.contains(plugin.originalPath));
        EXPECT_FALSE(row(plugin.id).isEnabled);
    }
    // Both refusals happen before anything is run: the sandbox runner got no command.
    EXPECT_TRUE(m_sandboxRunner->commands().isEmpty());
    EXPECT_EQ(readFile(sysOriginal + "/Contents/MacOS/binary"), QByteArray("occupant"));
    EXPECT_EQ(readFile(usrOriginal + "/Contents/MacOS/binary"), QByteArray("occupant 2"));
    EXPECT_EQ(readFile(central("VST3/Occupied.vst3/Contents/MacOS/binary")), QByteArray("disabled copy"));
    // The disabled copy was not moved inside the occupant either.
    EXPECT_FALSE(QFileInfo::exists(sysOriginal + "/Occupied.vst3"));

    // The same in a batch: the occupied item is left out, the others still move.
    const AudioPlugin free =
        disabledBundle(central("VST3/Free.vst3"), sys("/Library/Audio/Plug-Ins/VST3/Free.vst3"), PluginFormat::vst3);
    EXPECT_EQ(db().replaceAllPlugins({privileged, plain, free}), QString());
    model.refreshAllState();
    model.setError(std::nullopt);
    // In a batch of three, the two occupied items are left out, and the privileged one never
    // reaches a move. Only Free is enabled and logged.
    model.toggleMultiplePlugins({privileged, free, plain});
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->detail.startsWith("2 of 3 plug-ins were not changed"));
    EXPECT_TRUE(row(free.id).isEnabled);
    EXPECT_FALSE(row(privileged.id).isEnabled);
    EXPECT_EQ(readFile(sysOriginal + "/Contents/MacOS/binary"), QByteArray("occupant"));
    EXPECT_FALSE(QFileInfo::exists(sysOriginal + "/Occupied.vst3"));
    EXPECT_EQ(actions(), QStringList{"Enabled Free"});

    // One left out of two reads as one.
    model.setError(std::nullopt);
    // Free is now enabled and gets disabled. The occupied item is left out again, and the message
    // uses the singular.
    model.toggleMultiplePlugins({privileged, row(free.id)});
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->detail.startsWith("1 of 2 plug-ins was not changed"))
        << model.error()->detail.toStdString();
    EXPECT_FALSE(row(free.id).isEnabled);
}

TEST_F(PluginManagerViewModelOperationsTest, WhatAppearsAtTheDestinationOrSourceBeforeTheRunIsNeverMovedInto)
{
    // Between planning and the privileged run, something else changes the disk.
    struct Case {
        const char* name;
        // race runs in the runner's before-run hook, after planning. check then looks at the disk
        // once the operation is over.
        std::function<void(const QString& source, const QString& destination, const QString& aside)> race;
        std::function<void(const QString& source, const QString& destination, const QString& aside)> check;
    };
    const QList<Case> cases{
        {"an empty folder at the destination",
         [](const QString&, const QString& destination, const QString&) { makeDir(destination); },
         [](const QString& source, const QString& destination, const QString&) {
             EXPECT_TRUE(QDir(destination).isEmpty());
             EXPECT_EQ(readFile(source + "/Contents/MacOS/binary"), QByteArray("payload"));
         }},
        {"a folder with a file at the destination",
         [](const QString&, const QString& destination, const QString&) {
             writeFile(destination + "/keep", "occupant");
         },
         [](const QString& source, const QString& destination, const QString&) {
             EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep"});
             EXPECT_EQ(readFile(destination + "/keep"), QByteArray("occupant"));
             EXPECT_TRUE(QFileInfo(source + "/Contents/MacOS/binary").isFile());
         }},
        {"the bundle gone and another item at the destination",
         [](const QString& source, const QString& destination, const QString& aside) {
             QDir().rename(source, aside);
             makeDir(destination);
         },
         [](const QString& source, const QString& destination, const QString& aside) {
             EXPECT_FALSE(DisabledLayout::pathExists(source));
             EXPECT_TRUE(QDir(destination).isEmpty());
             EXPECT_EQ(readFile(aside + "/Contents/MacOS/binary"), QByteArray("payload"));
         }},
        {"the bundle swapped for a link to another folder",
         [](const QString& source, const QString&, const QString& aside) {
             QDir().rename(source, aside);
             QFile::link(aside, source);
         },
         [](const QString& source, const QString& destination, const QString& aside) {
             EXPECT_TRUE(QFileInfo(source).isSymLink());
             EXPECT_FALSE(DisabledLayout::pathExists(destination));
             EXPECT_EQ(readFile(aside + "/Contents/MacOS/binary"), QByteArray("payload"));
         }},
    };
    QList<AudioPlugin> plugins;
    // Two bundles per case, one for the single road and one for the batch road, so no case sees
    // another's leftovers.
    for (qsizetype i = 0; i < cases.size() * 2; ++i)
        plugins.append(enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Race%1.vst3").arg(i), PluginFormat::vst3));
    seed(plugins, true);
    PluginManagerViewModel& model = sandboxVm();
    // Each scan gives new ids: rows are found by their path.
    auto rowAt = [this](const QString& path) {
        for (const AudioPlugin& plugin : db().queryPlugins({})) {
            if (plugin.currentPath == path)
                return plugin;
        }
        return AudioPlugin{};
    };
    qsizetype n = 0;
    for (const Case& c : cases) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (batch ? " (batch)" : " (one)"));
            // n advances in case order and road order, so each pass takes a fresh bundle.
            const AudioPlugin plugin = rowAt(plugins[n++].currentPath);
            ASSERT_TRUE(plugin.isEnabled);
            const QString source = plugin.currentPath;
            const QString destination = central("VST3/") + DisabledLayout::fileName(source);
            // aside lies outside the plug-in folders, where the race puts the real bundle.
            const QString aside = root() + "/elsewhere/" + DisabledLayout::fileName(source);
            makeDir(root() + "/elsewhere");
            // The hook captures this pass's paths by reference. It is cleared before they go out
            // of scope.
            m_sandboxRunner->setBeforeRun([&](const QString&) { c.race(source, destination, aside); });
            if (batch)
                model.toggleMultiplePlugins({plugin});
            else
                model.togglePlugin(plugin);
            m_sandboxRunner->setBeforeRun({});
            ASSERT_TRUE(model.error());
            EXPECT_TRUE(model.error()->detail.contains(source)) << model.error()->detail.toStdString();
            // The bundle never ends up nested inside whatever appeared at the destination.
            EXPECT_FALSE(DisabledLayout::pathExists(destination + u'/' + DisabledLayout::fileName(source)));
            c.check(source, destination, aside);
            EXPECT_TRUE(row(plugin.id).isEnabled);
            EXPECT_EQ(row(plugin.id).currentPath, source);
            // A refused move records no origin for the destination.
            EXPECT_FALSE(DisabledOrigins().origins().contains(destination));
            // A bundle that left its row's path is found again by a scan.
            ASSERT_TRUE(settleQueuedScan(model));
            model.setError(std::nullopt);
        }
    }
    // None of the eight refused moves logged an action.
    EXPECT_TRUE(actions().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, OneOperationAtATime)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    const AudioPlugin b = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/B.vst3"), PluginFormat::vst3);
    seed({a, b});
    PluginManagerViewModel& model = vm();
    QSignalSpy running(&model, &PluginManagerViewModel::operationRunningChanged);
    bool sawRunning = false;
    QList<std::optional<PluginError>> refusals;
    // Runs while the recorded command is running, when the model is mid-operation. Every entry
    // point called here must refuse with operationBusyError and send nothing.
    m_recorder->setOnRun([&](const QString&) {
        sawRunning = model.isOperationRunning();
        model.togglePlugin(b);
        refusals.append(model.error());
        model.toggleMultiplePlugins({b});
        refusals.append(model.error());
        model.deletePlugins({b});
        refusals.append(model.error());
        model.scanForPlugins();
        refusals.append(model.error());
        model.setError(std::nullopt);
        // The recorder moves nothing, so the hook makes the disable itself. The outer toggle then
        // sees A in its disabled place and succeeds.
        QDir().mkpath(central("VST3"));
        QFile::rename(a.currentPath, central("VST3/A.vst3"));
    });
    model.togglePlugin(a);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(refusals.size(), 4);
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal, PluginManagerViewModel::operationBusyError());
    // The only command is the outer one, so none of the refused calls reached the runner.
    EXPECT_EQ(m_recorder->commands().size(), 1);
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.isOperationRunning());
    // The running state changed twice, on and then off.
    EXPECT_EQ(running.count(), 2);
    EXPECT_FALSE(row(a.id).isEnabled);
    EXPECT_TRUE(row(b.id).isEnabled);
    EXPECT_TRUE(QFileInfo(b.currentPath).isDir());
}

// --- The privileged road ---

TEST_F(PluginManagerViewModelOperationsTest, OnlyWhatNeedsRightsGoesThroughTheRunner)
{
    const AudioPlugin mine = enabledBundle(usr("/Library/Audio/Plug-Ins/VST3/Mine.vst3"), PluginFormat::vst3, "mine");
    const AudioPlugin system = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Sys.vst3"), PluginFormat::vst3, "sys");
    seed({mine, system});
    PluginManagerViewModel& model = vm();
    QStringList scripts;
    m_recorder->setOnRun([&](const QString& command) {
        // A delete command is recognised by its hidden "deleted-" staging prefix. The hook then
        // does what root's delete would do: it removes the system bundle.
        if (command.contains(DisabledLayout::stagingPrefix() + QStringLiteral("deleted-"))) {
            QDir(system.currentPath).removeRecursively(); // the delete
            return;
        }
        // Copies each batch script's text before acting it out, so its contents can be checked
        // after the files are gone.
        scripts.append(QString::fromUtf8(readFile(scriptPathOf(command))));
        actOutScript(command);
    });
    model.toggleMultiplePlugins({mine, system});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(readFile(central("VST3/Mine.vst3/Contents/MacOS/binary")), QByteArray("mine"));
    // Re-enables both. Mine comes back through the plain road with its own payload.
    model.toggleMultiplePlugins(model.plugins());
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(readFile(mine.currentPath + "/Contents/MacOS/binary"), QByteArray("mine"));
    EXPECT_EQ(readFile(system.currentPath + "/Contents/MacOS/binary"), QByteArray("sys"));
    model.deletePlugins(model.plugins());
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_FALSE(DisabledLayout::pathExists(mine.currentPath));
    EXPECT_EQ(model.dbTotalCount(), 0);

    // Root never works in the user's home folder.
    ASSERT_EQ(m_recorder->commands().size(), 3);
    // Every script and the delete text name Sys.vst3, and none contains the home folder path.
    for (const QString& text : scripts + QStringList{m_recorder->commands().last()}) {
        EXPECT_FALSE(text.contains(home())) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Sys.vst3"))) << text.toStdString();
    }
}

TEST_F(PluginManagerViewModelOperationsTest, HomeFolderMovesOfABatchLeaveTheWindowsThreadFree)
{
    // One bundle through the runner and fifty in the user's folder: the panel shows.
    QList<AudioPlugin> plugins{enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Sys.vst3"), PluginFormat::vst3)};
    for (int i = 0; i < 50; ++i)
        plugins.append(
            enabledBundle(usr("/Library/Audio/Plug-Ins/VST3/H%1.vst3").arg(i, 2, 10, QChar(u'0')), PluginFormat::vst3));
    seed(plugins, true);
    // 51 items: the runner takes the first and the plain road takes the fifty home bundles.
    const double total = static_cast<double>(plugins.size());

    // The progress the window's thread has been shown, as it arrives there.
    ProgressWindowManager& panel = progressState();
    QList<double> seen;
    std::atomic<int> reportsSeen{0};
    QObject watcher;
    // The panel creates a HUD model when it shows. Its progress reports are gathered on the
    // watcher's thread, which is the thread running this test.
    QObject::connect(&panel, &ProgressWindowManager::hudModelChanged, &watcher, [&](ProgressHUDModel* model) {
        QObject::connect(model, &ProgressHUDModel::progressChanged, &watcher, [&, model] {
            seen.append(model->progress());
            // seen is written on the watcher's thread. The mover's thread reads only this atomic
            // copy of its size.
            reportsSeen = static_cast<int>(seen.size());
        });
    });

    // Each home move waits until the window's thread has answered an event posted from the
    // move (a move on that thread would wait in vain) and has been shown every earlier item.
    PluginMover mover = this->mover(m_sandboxRunner);
    std::atomic<int> heldInVain{0};
    std::atomic<int> reportsLate{0};
    std::atomic<int> moved{0};
    // The replacement posts a queued call to the watcher, then waits up to five seconds for it.
    // The call can only run if the watcher's thread is free to handle events.
    mover.setPlainMove([&](const DisabledLayout::MovePaths& move) {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            &watcher, [answered] { *answered = true; }, Qt::QueuedConnection);
        // Once held in vain, the others need not wait as long to show it.
        const QDeadlineTimer deadline(heldInVain.load() == 0 ? 5000 : 0);
        while (!*answered && !deadline.hasExpired())
            QThread::msleep(2);
        heldInVain += *answered ? 0 : 1;
        // Before each move, every earlier move must have been reported. For example, at the tenth
        // move (moved = 9) at least nine reports must have arrived.
        reportsLate += reportsSeen.load() >= moved.load() ? 0 : 1;
        ++moved;
        return DisabledLayout::moveItem(move);
    });
    // Calls the mover directly, with this plain move in place.
    const MoveOutcome outcome = mover.switchMany(plugins);
    ASSERT_FALSE(outcome.error) << outcome.error->detail.toStdString();
    EXPECT_EQ(outcome.disabled.size(), plugins.size());
    EXPECT_EQ(heldInVain, 0);
    EXPECT_EQ(reportsLate, 0);

    // One report per home item, in order, after the runner's part; then the panel fills.
    QList<double> home;
    // Home reports go from 2/51 to 51/51, since the first item was counted after the runner's
    // part, and end with a closing 1.0.
    for (int done = 2; done <= plugins.size(); ++done)
        home.append(done / total);
    home.append(1.0);
    ASSERT_GE(seen.size(), home.size());
    // Only the tail is compared, so earlier reports from the runner's part do not matter.
    EXPECT_EQ(seen.mid(seen.size() - home.size()), home);
    EXPECT_EQ(activityLog().entries().size(), plugins.size());
    // A batch that succeeds leaves no journal file behind.
    EXPECT_FALSE(QFileInfo::exists(BatchJournal::defaultPath()));
    for (const AudioPlugin& plugin : std::as_const(plugins))
        EXPECT_FALSE(DisabledLayout::pathExists(plugin.currentPath)) << plugin.currentPath.toStdString();
}

TEST_F(PluginManagerViewModelOperationsTest, ASingleHomeMoveRunsOffTheWindowsThread)
{
    // A copy to another file system takes seconds: the window's thread must stay free meanwhile.
    const AudioPlugin mine = enabledBundle(usr("/Library/Audio/Plug-Ins/VST3/Mine.vst3"), PluginFormat::vst3);
    seed({mine}, true);
    PluginMover mover = this->mover(m_sandboxRunner);
    QObject watcher;
    std::atomic<bool> answered{false};
    // Only the move touches this plain counter. It is read after switchOne has returned.
    int moves = 0;
    // The move waits until the window's thread has answered an event posted from it (a move on
    // that thread would wait in vain).
    mover.setPlainMove([&](const DisabledLayout::MovePaths& move) {
        ++moves;
        QMetaObject::invokeMethod(
            &watcher, [&answered] { answered = true; }, Qt::QueuedConnection);
        const QDeadlineTimer deadline(5000);
        while (!answered && !deadline.hasExpired())
            QThread::msleep(2);
        return DisabledLayout::moveItem(move);
    });
    const MoveOutcome outcome = mover.switchOne(mine);
    ASSERT_FALSE(outcome.error) << outcome.error->detail.toStdString();
    EXPECT_EQ(moves, 1);
    // The posted call ran while the move waited, so the move was not on the watcher's thread.
    EXPECT_TRUE(answered);
    EXPECT_EQ(outcome.disabled.size(), 1);
    EXPECT_TRUE(DisabledLayout::pathExists(central("VST3/Mine.vst3")));
    EXPECT_FALSE(QFileInfo::exists(BatchJournal::defaultPath()));
}

TEST_F(PluginManagerViewModelOperationsTest, NothingOutsideThePluginFoldersIsMovedOrRemoved)
{
    struct Case {
        const char* name;
        AudioPlugin plugin;
        // A delete only looks at the current path, so cases that are outside only through their
        // return path are not delete-tested.
        bool deleteRefused; // the delete looks only at where the bundle is now
    };
    // A record is enabled exactly when its current and original paths are the same.
    auto bundleAt = [this](const QString& current, const QString& original, PluginFormat format) {
        writeBundle(current, "keep");
        return pluginRecord({.name = bundleName(current),
                             .format = format,
                             .originalPath = original,
                             .currentPath = current,
                             .isEnabled = current == original});
    };
    const QList<Case> cases{
        {"a bundle outside the folders",
         bundleAt(sys("/etc/Outside.vst3"), sys("/etc/Outside.vst3"), PluginFormat::vst3), true},
        {"a return path outside the folders",
         bundleAt(central("VST3/Away.vst3"), sys("/etc/Away.vst3"), PluginFormat::vst3), false},
        {"another format's extension",
         bundleAt(sys("/Library/Audio/Plug-Ins/VST3/Other.component"),
                  sys("/Library/Audio/Plug-Ins/VST3/Other.component"), PluginFormat::vst3),
         true},
        {"a return path into another format's folder",
         bundleAt(central("CLAP/Poly.clap"), sys("/Library/Audio/Plug-Ins/VST3/Poly.clap"), PluginFormat::clap), false},
    };
    QList<AudioPlugin> all;
    for (const Case& c : cases)
        all.append(c.plugin);
    seed(all);
    PluginManagerViewModel& model = vm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Road 0 is the single toggle and road 1 is the batch. Road 2 is a delete, tried only
        // where deleteRefused is set.
        for (int road = 0; road < 3; ++road) {
            model.setError(std::nullopt);
            if (road == 0)
                model.togglePlugin(c.plugin);
            else if (road == 1)
                model.toggleMultiplePlugins({c.plugin});
            else if (c.deleteRefused)
                model.deletePlugins({c.plugin});
            else
                continue;
            ASSERT_TRUE(model.error());
            EXPECT_TRUE(model.error()->detail.contains("plug-in folders")) << model.error()->detail.toStdString();
            EXPECT_EQ(readFile(c.plugin.currentPath + "/Contents/MacOS/binary"), QByteArray("keep"));
            EXPECT_EQ(row(c.plugin.id).currentPath, c.plugin.currentPath);
        }
    }
    // Every refusal happened before the runner. The recording runner got no command at all.
    EXPECT_TRUE(m_recorder->commands().isEmpty());
    // Nothing appeared at the return paths outside the plug-in folders.
    EXPECT_FALSE(QFileInfo::exists(sys("/etc/Away.vst3")));
    EXPECT_FALSE(QFileInfo::exists(sys("/Library/Audio/Plug-Ins/VST3/Poly.clap")));

    // The same through a hand-edited origins file and a scan.
    writeFile(DisabledOrigins::defaultPath(),
              QJsonDocument(QJsonObject{{central("VST3/Away.vst3"), sys("/etc/passwd.vst3")}}).toJson());
    ASSERT_TRUE(scanAndWait(model));
    const auto found = std::find_if(model.plugins().cbegin(), model.plugins().cend(), [this](const AudioPlugin& p) {
        return p.currentPath == central("VST3/Away.vst3");
    });
    ASSERT_NE(found, model.plugins().cend());
    // The scan takes the recorded origin as it is. The toggle below still refuses to send the
    // bundle there.
    EXPECT_EQ(found->originalPath, sys("/etc/passwd.vst3"));
    model.togglePlugin(*found);
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(m_recorder->commands().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(sys("/etc/passwd.vst3")));
}

TEST_F(PluginManagerViewModelOperationsTest, AHomeAaxFolderLinkedElsewhereNeverSendsRootThere)
{
    // The home AAX disabled folder is a link the user made to a folder of their own.
    const QString elsewhere = QFileInfo(root()).path() + QStringLiteral("/elsewhere");
    const QString unused = usr("/Library/Application Support/Avid/Audio/Plug-Ins (Unused)");
    const QString homeAvid = usr("/Library/Application Support/Avid/Audio/Plug-Ins");
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two")}) {
        makeBundle(elsewhere + u'/' + name + QStringLiteral(".aaxplugin"));
        writeFile(elsewhere + u'/' + name + QStringLiteral(".aaxplugin/Contents/MacOS/binary"), name.toUtf8());
    }
    makeDir(DisabledLayout::parentFolder(unused));
    makeDir(homeAvid);
    // The home "Plug-Ins (Unused)" folder is a link to elsewhere. Both bundles found there count
    // as disabled.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(unused).constData()), 0);
    PluginManagerViewModel& model = sandboxVm();
    ASSERT_TRUE(scanAndWait(model));
    ASSERT_EQ(model.plugins().size(), 2);
    // The scan sends each bundle found through the link back to the home Avid plug-ins folder.
    for (const AudioPlugin& plugin : model.plugins())
        EXPECT_EQ(plugin.originalPath, homeAvid + u'/' + DisabledLayout::fileName(plugin.currentPath));

    // A row from before still returning it into R is moved as the user, who cannot write there.
    AudioPlugin stale = model.plugins().first();
    // The stale row points the bundle at the system Avid folder. It is moved as the user, cannot
    // write there, and so fails.
    stale.originalPath =
        sys("/Library/Application Support/Avid/Audio/Plug-Ins/") + DisabledLayout::fileName(stale.currentPath);
    model.togglePlugin(stale);
    ASSERT_TRUE(model.error());
    model.setError(std::nullopt);

    // All bundles return home through the plain road: the sandbox runner got no command, not even
    // for the stale row.
    model.toggleMultiplePlugins(model.plugins());
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_TRUE(m_sandboxRunner->commands().isEmpty()) << m_sandboxRunner->commands().join('\n').toStdString();
    EXPECT_EQ(readFile(homeAvid + QStringLiteral("/One.aaxplugin/Contents/MacOS/binary")), QByteArray("One"));
    EXPECT_EQ(readFile(homeAvid + QStringLiteral("/Two.aaxplugin/Contents/MacOS/binary")), QByteArray("Two"));
    // The system Avid folder was never created.
    EXPECT_FALSE(QFileInfo::exists(sys("/Library/Application Support/Avid/Audio/Plug-Ins")));
}

TEST_F(PluginManagerViewModelOperationsTest, ABundleReachedThroughALinkedSubfolderIsRefusedByName)
{
    // An edited row: a home VST3 folder's sub-folder is a link out of the plug-in folders.
    const QString elsewhere = QFileInfo(root()).path() + QStringLiteral("/elsewhere");
    const QString linked = usr("/Library/Audio/Plug-Ins/VST3/linked");
    AudioPlugin plugin = enabledBundle(elsewhere + QStringLiteral("/X.vst3"), PluginFormat::vst3, "keep");
    makeDir(DisabledLayout::parentFolder(linked));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(linked).constData()), 0);
    // The row reaches X.vst3 through the linked sub-folder, while the bundle really lies
    // elsewhere.
    plugin.currentPath = linked + QStringLiteral("/X.vst3");
    plugin.originalPath = sys("/Library/Audio/Plug-Ins/VST3/X.vst3");
    seed({plugin}, true);
    PluginManagerViewModel& model = sandboxVm();
    const std::function<void()> roads[] = {
        [&] { model.togglePlugin(plugin); },
        [&] { model.toggleMultiplePlugins({plugin}); },
        [&] { model.deletePlugins({plugin}); },
    };
    for (const auto& road : roads) {
        model.setError(std::nullopt);
        road();
        ASSERT_TRUE(model.error());
        // The error names the resolved location, not the linked path from the row.
        EXPECT_TRUE(model.error()->detail.contains(DisabledLayout::realPath(elsewhere) +
                                                   QStringLiteral(", which is not a plug-in folder")))
            << model.error()->detail.toStdString();
        EXPECT_EQ(readFile(elsewhere + QStringLiteral("/X.vst3/Contents/MacOS/binary")), QByteArray("keep"));
    }
    EXPECT_TRUE(m_sandboxRunner->commands().isEmpty());
    EXPECT_EQ(row(plugin.id).currentPath, plugin.currentPath);
}

TEST_F(PluginManagerViewModelOperationsTest, RootActsOnlyWhereEachFolderStillLeadsAsPlanned)
{
    // Between planning and the run, a folder is swapped for a link out of the plug-in folders.
    const QString elsewhere = QFileInfo(root()).path() + QStringLiteral("/elsewhere");
    const AudioPlugin moving = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Moving.vst3"), PluginFormat::vst3);
    const AudioPlugin deleted = enabledBundle(sys("/Library/Audio/Plug-Ins/CLAP/Gone.clap"), PluginFormat::clap);
    seed({moving, deleted}, true);
    PluginManagerViewModel& model = sandboxVm();
    // Renames the real folder aside and puts a link to elsewhere in its place. The test then
    // checks that root acts through neither.
    auto swapForLink = [&](const QString& folder) {
        ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-away")));
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(folder).constData()), 0);
    };

    // A disable whose destination folder now leads elsewhere.
    makeDir(elsewhere);
    // Only the destination folder of the disable is swapped.
    m_sandboxRunner->setBeforeRun([&](const QString&) { swapForLink(central("VST3")); });
    model.toggleMultiplePlugins({moving});
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->detail.contains(central("VST3") + QStringLiteral(" no longer leads to")))
        << model.error()->detail.toStdString();
    // Nothing was moved into the folder the link now leads to.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(row(moving.id).isEnabled);
    EXPECT_EQ(readFile(moving.currentPath + QStringLiteral("/Contents/MacOS/binary")), QByteArray("payload"));

    // A delete whose folder now leads to another bundle of the same name.
    makeBundle(elsewhere + QStringLiteral("/Gone.clap"));
    m_sandboxRunner->setBeforeRun([&](const QString&) { swapForLink(sys("/Library/Audio/Plug-Ins/CLAP")); });
    model.setError(std::nullopt);
    model.deletePlugins({deleted});
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(
        model.error()->detail.contains(sys("/Library/Audio/Plug-Ins/CLAP") + QStringLiteral(" no longer leads to")))
        << model.error()->detail.toStdString();
    // Both survive: the bundle behind the link, and the planned one now in CLAP-away.
    EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/Gone.clap/Contents")).isDir());
    EXPECT_TRUE(QFileInfo(sys("/Library/Audio/Plug-Ins/CLAP-away/Gone.clap/Contents")).isDir());
}

TEST_F(PluginManagerViewModelOperationsTest, TheScriptIsOnlyWrittenWhereNoOtherUserCanChangeIt)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    seed({a});
    PluginManagerViewModel& model = vm();
    struct Row {
        const char* name;
        QFile::Permissions mode;
        bool sticky;
        bool runs;
    };
    // Read, write and execute for owner, group and others: mode 0777.
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    // A folder anyone can write to is refused unless it is sticky (01777). A folder only the owner
    // can use is accepted.
    const Row rows[] = {
        {"writable by all", all, false, false},
        {"writable by all, sticky", all, true, true},
        {"the owner's alone", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own folder, named from the row with spaces turned into dashes.
        const QString folder = root() + "/shared-tmp-" + QString::fromLatin1(r.name).replace(u' ', u'-');
        makeDir(folder);
        ASSERT_TRUE(QFile::setPermissions(folder, r.mode));
        if (r.sticky) {
            // QFile::Permissions has no sticky bit, so chmod sets 01777 directly.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        }
        // The batch's temporary files follow TMPDIR into the row's folder.
        qputenv("TMPDIR", folder.toUtf8());
        m_recorder->clear();
        model.setError(std::nullopt);
        model.toggleMultiplePlugins({a});
        EXPECT_EQ(m_recorder->commands().size(), r.runs ? 1 : 0);
        // The recorder moves nothing, so an error is always reported. Its text shows whether the
        // folder was refused.
        ASSERT_TRUE(model.error()); // the recorder moves nothing
        EXPECT_EQ(model.error()->detail.contains("other users can change"), !r.runs)
            << model.error()->detail.toStdString();
        // Either no file was written or both were removed. The folder ends empty in every row.
        EXPECT_TRUE(QDir(folder).isEmpty());
        EXPECT_TRUE(row(a.id).isEnabled);
    }
}

// --- Batches ---

TEST_F(PluginManagerViewModelOperationsTest, BatchScriptFilesAreExactPrivateAndRemoved)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/It's.vst3"), PluginFormat::vst3);
    // B is disabled and returns into the system CLAP folder.
    const AudioPlugin b =
        disabledBundle(central("CLAP/B.clap"), sys("/Library/Audio/Plug-Ins/CLAP/B.clap"), PluginFormat::clap);
    seed({a, b});
    PluginManagerViewModel& model = vm();
    QString script;
    QString progress;
    QString scriptText;
    QByteArray progressText;
    mode_t scriptMode = 0;
    mode_t progressMode = 0;
    // The hook reads both files and their modes during the run, before they are removed.
    m_recorder->setOnRun([&](const QString& command) {
        script = scriptPathOf(command);
        progress = progressPathOf(script);
        scriptText = QString::fromUtf8(readFile(script));
        progressText = readFile(progress);
        scriptMode = modeOf(script);
        progressMode = modeOf(progress);
    });
    model.toggleMultiplePlugins({a, b});

    ASSERT_EQ(m_recorder->commands().size(), 1);
    // The file name holds a 36-character upper-case id, which the progress file shares.
    static const QRegularExpression name(QStringLiteral("/rackhand_batch_([0-9A-F-]{36})\\.sh$"));
    const auto match = name.match(script);
    ASSERT_TRUE(match.hasMatch()) << script.toStdString();
    EXPECT_TRUE(script.startsWith(Paths::tempDir() + "/"));
    EXPECT_EQ(progress, Paths::tempDir() + "/rackhand_progress_" + match.captured(1) + ".txt");
    // Root is handed the text itself; the file holds the same, for the record.
    EXPECT_EQ(m_recorder->commands().first(), scriptText);
    // Each counter line adds one to n and writes it to the progress file. Errors are discarded, so
    // a failed write never stops the script.
    const QString count = "n=$((n+1)) && printf '%d' $n 2>/dev/null > '" + progress + "'";
    // The script opens with the shebang, the counter and the lock line. That line ignores SIGPIPE,
    // opens the script on descriptor 9 and takes a shared flock. Then each item gets its checks,
    // mkdir and move, with a failure echo naming its number, followed by a counter line.
    EXPECT_EQ(scriptText, "#!/bin/sh\nn=0\ntrap '' PIPE; exec 9<'" + script + "' && flock -s 9 2>/dev/null\n" +
                              plannedFolderChecks(a.currentPath, central("VST3/It's.vst3")) + "mkdir -p '" +
                              central("VST3") + "' && " + guardedMove(a.currentPath, central("VST3/It's.vst3")) +
                              " || echo 'rackhand: item 1 failed' >&2\n" + count + "\n" +
                              plannedFolderChecks(b.currentPath, b.originalPath, true) + "mkdir -p '" +
                              sys("/Library/Audio/Plug-Ins/CLAP") + "' && " +
                              guardedMove(b.currentPath, b.originalPath) + " || echo 'rackhand: item 2 failed' >&2\n" +
                              count);
    // The progress file already holds "0" when the run starts.
    EXPECT_EQ(progressText, QByteArray("0"));
    // Both files are readable and writable by their owner alone.
    EXPECT_EQ(scriptMode, 0600u);
    EXPECT_EQ(progressMode, 0600u);
    EXPECT_TRUE(batchTempFiles().isEmpty());

    // The recorder moved nothing: both items are reported, both rows stay.
    ASSERT_TRUE(model.error());
    // Neither item moved, so both are named in a single unknownError.
    EXPECT_EQ(model.error()->kind, PluginError::Kind::unknownError);
    EXPECT_TRUE(model.error()->detail.contains("\"It's\" (VST3)"));
    EXPECT_TRUE(model.error()->detail.contains("\"B\" (CLAP)"));
    EXPECT_TRUE(row(a.id).isEnabled);
    EXPECT_FALSE(row(b.id).isEnabled);
    EXPECT_TRUE(actions().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, LinesAddedToTheScriptFileBeforeRootRunsItNeverRun)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    seed({a}, true);
    // Another process of the user appends to the file between its writing and the run.
    const QString planted = root() + QStringLiteral("/ran-as-root");
    m_sandboxRunner->setBeforeRun([&](const QString& command) {
        QFile script(scriptPathOf(command));
        ASSERT_TRUE(script.open(QIODevice::Append));
        // Appends a command to the script file after it was written and before the run.
        script.write("\ntouch " + QFile::encodeName(DisabledLayout::shellQuote(planted)) + '\n');
    });
    sandboxVm().toggleMultiplePlugins({a});
    ASSERT_FALSE(sandboxVm().error()) << sandboxVm().error()->detail.toStdString();
    EXPECT_FALSE(row(a.id).isEnabled);
    // The appended line never ran, because root runs the text it was handed.
    EXPECT_FALSE(DisabledLayout::pathExists(planted));
    EXPECT_TRUE(batchTempFiles().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, LeftoversOnlyRootCanRemoveAreSaidThenRemovedByTheNextPrivilegedBatch)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    seed({a}, true);
    PluginManagerViewModel& model = sandboxVm();
    // Left by a killed root copy after start-up tried to remove it, with a recorded name
    // outside the plug-in folders and one that is no staging name.
    const QString leftover = central("VST3/.rackhand-copy-T");
    const QString outside = QFileInfo(root()).path() + QStringLiteral("/elsewhere/.rackhand-copy-U");
    const QString notStaging = sys("/Library/Audio/Plug-Ins/VST3/Keep.vst3");
    // About two megabytes, so the message shows a size with one decimal in megabytes.
    writeFile(leftover + QStringLiteral("/Contents/MacOS/binary"), QByteArray(2000000, 'x'));
    makeDir(outside);
    makeBundle(notStaging);
    // The staging list names three paths: one that is really a leftover, one outside the plug-in
    // folders, and an ordinary bundle.
    writeFile(StagingNames::defaultPath(),
              QJsonDocument(QJsonArray{leftover, outside, notStaging}).toJson(QJsonDocument::Compact));

    ASSERT_TRUE(scanAndWait(model));
    ASSERT_TRUE(model.error());
    static const QRegularExpression size(QStringLiteral("\\d+\\.\\d MB in ") +
                                         QRegularExpression::escape(central("VST3")));
    EXPECT_TRUE(size.match(model.error()->detail).hasMatch()) << model.error()->detail.toStdString();
    // The entry outside the folders is reported by its folder but left alone.
    EXPECT_TRUE(model.error()->detail.contains(QFileInfo(outside).path())) << model.error()->detail.toStdString();

    model.setError(std::nullopt);
    model.toggleMultiplePlugins({a});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // The fourth line, after the shebang, the counter and the lock line, removes the leftover
    // behind its folder check, before any item moves.
    EXPECT_EQ(m_sandboxRunner->commands().last().split(u'\n').value(3),
              DisabledLayout::folderCheck(central("VST3"), DisabledLayout::realPath(central("VST3"))) + "rm -rf '" +
                  leftover + "' 2>/dev/null");
    EXPECT_FALSE(DisabledLayout::pathExists(leftover));
    // Neither the outside entry nor the ordinary bundle is touched, and the leftover leaves the
    // staging list.
    EXPECT_TRUE(QFileInfo(outside).isDir());
    EXPECT_TRUE(QFileInfo(notStaging + QStringLiteral("/Contents")).isDir());
    EXPECT_FALSE(StagingNames().paths().contains(leftover));
}

TEST_F(PluginManagerViewModelOperationsTest, EmptyBatchOrDeleteAsksForNoPasswordAndLogsNothing)
{
    seed({});
    PluginManagerViewModel& model = vm();
    model.toggleMultiplePlugins({});
    model.deletePlugins({});
    EXPECT_TRUE(m_recorder->commands().isEmpty());
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(actions().isEmpty());
    // An empty request does not even create the activity log file.
    EXPECT_FALSE(QFileInfo::exists(Paths::dataFile("activity_log.json")));
    EXPECT_TRUE(batchTempFiles().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, ProgressFileIsPolledWhileTheScriptRuns)
{
    QList<AudioPlugin> plugins;
    for (int i = 0; i < 14; ++i)
        plugins.append(enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/P%1.vst3").arg(i), PluginFormat::vst3));
    seed(plugins);
    PluginManagerViewModel& model = vm();
    QList<double> seen;
    m_recorder->setOnRun([&](const QString& command) {
        const QString progress = progressPathOf(scriptPathOf(command));
        // With 14 items, "7" reads as 0.5. "abc" and an empty file are ignored and keep 0.5, and
        // "99" is capped at 1.0.
        for (const QByteArray& text : {QByteArray("7"), QByteArray("abc"), QByteArray(""), QByteArray("99")}) {
            QFile file(progress);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
            file.close();
            // Waiting handles events, so the progress file is read between writes.
            QTest::qWait(250);
            seen.append(progressState().hudModel()->progress());
        }
    });
    model.toggleMultiplePlugins(plugins);
    EXPECT_EQ(seen, (QList<double>{0.5, 0.5, 0.5, 1.0}));
}

TEST_F(PluginManagerViewModelOperationsTest, ProgressIsCosmeticAndQuotedErrorsAreShort)
{
    QList<AudioPlugin> plugins;
    for (int i = 0; i < 30; ++i)
        plugins.append(enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/P%1.vst3").arg(i), PluginFormat::vst3));
    seed(plugins, true);
    PluginManagerViewModel& model = sandboxVm();
    // A progress file the script cannot write: every counting line fails.
    QString progress;
    m_sandboxRunner->setBeforeRun([&](const QString& command) {
        progress = progressPathOf(scriptPathOf(command));
        // A folder in place of the progress file makes every counter write fail.
        QFile::remove(progress);
        makeDir(progress);
    });
    model.toggleMultiplePlugins(plugins);
    m_sandboxRunner->setBeforeRun({});
    QDir(progress).removeRecursively();
    // Counter lines have no failure echo, so all 30 moves still count as done.
    EXPECT_FALSE(model.error()) << model.error()->detail.left(400).toStdString();
    EXPECT_EQ(model.dbDisabledCount(), 30);

    // A run that fails with pages of standard error is told in a few lines.
    QString pages;
    // 2000 lines of standard error, far more than the message keeps.
    for (int i = 0; i < 2000; ++i)
        pages += QStringLiteral("sh: 1: cannot create /somewhere/%1: Permission denied\n").arg(i);
    // The next run returns this failure without running anything.
    m_sandboxRunner->enqueueInsteadOfRunning(RecordingRunner::commandFailure(pages, 2));
    model.toggleMultiplePlugins(model.plugins());
    ASSERT_TRUE(model.error());
    // The detail stays under 6000 characters, marks the cut with "[…]" and keeps the first line.
    EXPECT_LT(model.error()->detail.size(), 6000);
    EXPECT_TRUE(model.error()->detail.contains(QStringLiteral("[…]")));
    EXPECT_TRUE(model.error()->detail.contains(QStringLiteral("/somewhere/0:")));
}

TEST_F(PluginManagerViewModelOperationsTest, PanelFromFiftyOnePluginsWithItsLabel)
{
    // The first disabledCount records are disabled copies in the central folder; the rest are
    // enabled at their original paths.
    auto batch = [this](int count, int disabledCount) {
        QList<AudioPlugin> list;
        for (int i = 0; i < count; ++i) {
            const QString original = sys("/Library/Audio/Plug-Ins/VST3/P%1.vst3").arg(i);
            const bool enabled = i >= disabledCount;
            list.append(record(QStringLiteral("P%1").arg(i), PluginFormat::vst3, original,
                               enabled ? original : central("VST3/P%1.vst3").arg(i), enabled));
        }
        return list;
    };
    struct Row {
        const char* name;
        QList<AudioPlugin> plugins;
        QString label; // empty: no panel
        bool runnerFails;
    };
    // 50 items show no panel and 51 do. The label follows the direction: mixed batches read
    // "Applying changes".
    const Row rows[] = {
        {"50: no panel", batch(50, 0), QString(), false},
        {"51 enabled", batch(51, 0), QStringLiteral("Disabling 51 plugins…"), false},
        {"51 disabled", batch(51, 51), QStringLiteral("Enabling 51 plugins…"), false},
        {"mixed", batch(51, 3), QStringLiteral("Applying changes to 51 plugins…"), false},
        {"failure hides too", batch(60, 60), QStringLiteral("Enabling 60 plugins…"), true},
    };
    seed({});
    PluginManagerViewModel& model = vm();
    ProgressWindowManager& panel = progressState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sources exist, so the batch really runs its script.
        const QList<AudioPlugin>& plugins = row.plugins;
        for (const AudioPlugin& p : plugins)
            makeDir(p.currentPath);
        if (row.runnerFails)
            m_recorder->enqueue(RecordingRunner::failure("dismissed"));
        QSignalSpy shown(&panel, &ProgressWindowManager::panelShown);
        model.toggleMultiplePlugins(plugins);
        if (row.label.isEmpty()) {
            EXPECT_EQ(shown.count(), 0);
        } else {
            ASSERT_EQ(shown.count(), 1);
            EXPECT_EQ(panel.hudModel()->label(), row.label);
            EXPECT_EQ(panel.hudModel()->count(), plugins.size());
            EXPECT_EQ(panel.hudModel()->progress(), 1.0);
            EXPECT_TRUE(panel.isClosePending());
        }
        // Clears the plug-in folders, so each row starts from its own bundles.
        QDir(sys("/Library/Audio/Plug-Ins")).removeRecursively();
    }
}

TEST_F(PluginManagerViewModelOperationsTest, BatchLogsEnabledThenDisabledAndRegistersWavesOnce)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    const AudioPlugin b =
        disabledBundle(central("VST3/B.vst3"), sys("/Library/Audio/Plug-Ins/VST3/B.vst3"), PluginFormat::vst3);
    const QString waves = sys("/Applications/Waves/Plug-Ins V14");
    const AudioPlugin c = disabledBundle(waves + "/Disabled/C.bundle", waves + "/C.bundle", PluginFormat::wavesBundle);
    const AudioPlugin d = disabledBundle(waves + "/Disabled/D.bundle", waves + "/D.bundle", PluginFormat::wavesBundle);
    const AudioPlugin e = enabledBundle(sys("/Library/Audio/Plug-Ins/CLAP/E.clap"), PluginFormat::clap);
    makeDir(sys("/Applications/Waves/WaveShells V14/Waves AU Reg Utility 14.app"));
    seed({a, b, c, d, e}, true);
    PluginManagerViewModel& model = sandboxVm();
    model.toggleMultiplePlugins({a, b, c, d, e});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // Newest first: the disabled block was written last.
    EXPECT_EQ(actions(), (QStringList{"Disabled A", "Disabled E", "Enabled B", "Enabled C", "Enabled D"}));
    // Two Waves bundles are enabled, but the utility is launched only once.
    EXPECT_EQ(m_launcher->launches().size(), 1);
    // B, C and D are now enabled, so the count is 3.
    EXPECT_EQ(model.dbEnabledCount(), 3);
    EXPECT_TRUE(QFileInfo(waves + "/C.bundle").isDir());
    EXPECT_TRUE(batchTempFiles().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, SameFileNamesInOneBatchGetSeparateDestinations)
{
    const AudioPlugin system = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/X.vst3"), PluginFormat::vst3, "sys");
    const AudioPlugin mine = enabledBundle(usr("/Library/Audio/Plug-Ins/VST3/X.vst3"), PluginFormat::vst3, "usr");
    seed({system, mine}, true);
    PluginManagerViewModel& model = sandboxVm();
    model.toggleMultiplePlugins({system, mine});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(row(system.id).currentPath, central("VST3/X.vst3"));
    // Both have the file name X.vst3, so the second one gets " 1" before the extension.
    EXPECT_EQ(row(mine.id).currentPath, central("VST3/X 1.vst3"));
    EXPECT_EQ(readFile(central("VST3/X.vst3/Contents/MacOS/binary")), QByteArray("sys"));
    EXPECT_EQ(readFile(central("VST3/X 1.vst3/Contents/MacOS/binary")), QByteArray("usr"));
    // The second X was not moved into the first.
    EXPECT_FALSE(QFileInfo::exists(central("VST3/X.vst3/X.vst3")));
}

TEST_F(PluginManagerViewModelOperationsTest, RecordedOriginsSurviveARescan)
{
    // An unrelated bundle already holds central VST3/X.vst3, so the X that gets disabled must be
    // renamed.
    makeBundle(central("VST3/X.vst3")); // an unrelated bundle already there
    const AudioPlugin x = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/X.vst3"), PluginFormat::vst3, "x");
    const AudioPlugin mine = enabledBundle(usr("/Library/Audio/Plug-Ins/Components/Mine.component"), PluginFormat::au);
    PluginManagerViewModel& model = sandboxVm();
    ASSERT_TRUE(scanAndWait(model));
    QList<AudioPlugin> found;
    for (const AudioPlugin& p : model.plugins()) {
        if (p.isEnabled)
            found.append(p);
    }
    ASSERT_EQ(found.size(), 2);
    model.toggleMultiplePlugins(found);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_TRUE(QFileInfo(central("VST3/X 1.vst3")).isDir());

    ASSERT_TRUE(scanAndWait(model));
    QHash<QString, AudioPlugin> byPath;
    for (const AudioPlugin& p : model.plugins())
        byPath.insert(p.currentPath, p);
    ASSERT_TRUE(byPath.contains(central("VST3/X 1.vst3")));
    // The file is named "X 1", but the recorded origin keeps the listed name X.
    EXPECT_EQ(byPath[central("VST3/X 1.vst3")].name, QStringLiteral("X"));
    EXPECT_EQ(byPath[central("VST3/X 1.vst3")].originalPath, x.originalPath);
    EXPECT_EQ(byPath[central("Audio Units/Mine.component")].originalPath, mine.originalPath);
    // The unrelated bundle keeps the folder rule.
    EXPECT_EQ(byPath[central("VST3/X.vst3")].originalPath, sys("/Library/Audio/Plug-Ins/VST3/X.vst3"));
    // Origins are recorded for the renamed X and for Mine. Mine's home origin differs from what
    // the folder rule would give.
    EXPECT_EQ(DisabledOrigins().origins().size(), 2);

    model.toggleMultiplePlugins({byPath[central("VST3/X 1.vst3")], byPath[central("Audio Units/Mine.component")]});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(readFile(x.originalPath + "/Contents/MacOS/binary"), QByteArray("x"));
    EXPECT_TRUE(QFileInfo(mine.originalPath).isDir());
    // Mine went back to the user's folder, not to the system Components folder.
    EXPECT_FALSE(QFileInfo::exists(sys("/Library/Audio/Plug-Ins/Components/Mine.component")));
    // Enabling both removed their origin records.
    EXPECT_TRUE(DisabledOrigins().origins().isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, VanishedSourceAndBlockedDestinationKeepDiskAndCatalogueInStep)
{
    const AudioPlugin gone = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Gone.vst3"), PluginFormat::vst3);
    const AudioPlugin fine = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Fine.vst3"), PluginFormat::vst3);
    const AudioPlugin blocked = enabledBundle(sys("/Library/Audio/Plug-Ins/CLAP/Blocked.clap"), PluginFormat::clap);
    seed({gone, fine, blocked}, true);
    PluginManagerViewModel& model = sandboxVm();
    QDir(gone.currentPath).removeRecursively();
    // A plain file where the central CLAP folder should be blocks that move.
    QDir(central("CLAP")).removeRecursively();
    writeFile(central("CLAP"), "not a folder");

    model.toggleMultiplePlugins({gone, fine, blocked});
    ASSERT_TRUE(model.error());
    const QString detail = model.error()->detail;
    EXPECT_TRUE(detail.startsWith("2 of 3 plug-ins were not changed")) << detail.toStdString();
    // Each failure gives its own reason: a missing source reads "not found", a blocked move reads
    // "not moved".
    EXPECT_TRUE(detail.contains("\"Gone\" (VST3): not found"));
    EXPECT_TRUE(detail.contains("\"Blocked\" (CLAP): not moved"));
    EXPECT_FALSE(detail.contains("Fine"));
    EXPECT_FALSE(row(fine.id).isEnabled);
    EXPECT_TRUE(row(blocked.id).isEnabled);
    EXPECT_TRUE(QFileInfo(blocked.currentPath).isDir());
    EXPECT_EQ(actions(), QStringList{"Disabled Fine"});

    // Skipped when running as root, since root ignores the 0555 permission.
    if (::geteuid() != 0) {
        // A folder without write permission (root would ignore it).
        QFile::remove(central("CLAP"));
        makeDir(central("CLAP"));
        ASSERT_EQ(::chmod(QFile::encodeName(central("CLAP")).constData(), 0555), 0);
        model.setError(std::nullopt);
        model.toggleMultiplePlugins({row(blocked.id)});
        ::chmod(QFile::encodeName(central("CLAP")).constData(), 0755);
        ASSERT_TRUE(model.error());
        EXPECT_TRUE(row(blocked.id).isEnabled);
    }
}

TEST_F(PluginManagerViewModelOperationsTest, HostileNamesMoveIntactAndRunNothing)
{
    QList<AudioPlugin> plugins;
    QHash<QUuid, QByteArray> payloads;
    auto add = [&](const QString& path, PluginFormat format, const QByteArray& payload) {
        plugins.append(enabledBundle(path, format, payload));
        payloads.insert(plugins.last().id, payload);
    };
    for (const QString& name : kHostileNames)
        add(sys("/Library/Audio/Plug-Ins/VST3/") + name + ".vst3", PluginFormat::vst3, name.toUtf8());
    // One in the user's folder for the plain road, one AU for the purge suffix.
    add(usr("/Library/Audio/Plug-Ins/VST3/$(touch pwned) it's.vst3"), PluginFormat::vst3, "u");
    add(sys("/Library/Audio/Plug-Ins/Components/`touch pwned`'.component"), PluginFormat::au, "au");
    seed(plugins, true);
    PluginManagerViewModel& model = sandboxVm();

    model.toggleMultiplePlugins(plugins);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    for (const AudioPlugin& p : plugins) {
        SCOPED_TRACE(p.name.toStdString());
        const AudioPlugin now = row(p.id);
        EXPECT_FALSE(now.isEnabled);
        // The file name arrives exactly as it was, with no escaping left in it.
        EXPECT_EQ(DisabledLayout::fileName(now.currentPath), DisabledLayout::fileName(p.currentPath));
        EXPECT_EQ(readFile(now.currentPath + "/Contents/MacOS/binary"), payloads.value(p.id));
        EXPECT_FALSE(DisabledLayout::pathExists(p.currentPath));
    }
    // Back one by one (single roads: privileged, purge, plain).
    for (const AudioPlugin& p : plugins) {
        SCOPED_TRACE(p.name.toStdString());
        // Each bundle is enabled alone, covering the single privileged road, the purge suffix and
        // the plain road.
        model.togglePlugin(row(p.id));
        ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
        EXPECT_EQ(readFile(p.originalPath + "/Contents/MacOS/binary"), payloads.value(p.id));
    }
    // The name with the newline comes back under the very same name.
    EXPECT_EQ(readFile(sys("/Library/Audio/Plug-Ins/VST3/new\nline.vst3/Contents/MacOS/binary")),
              QByteArray("new\nline"));
    expectNothingInjected();

    // Deletes every bundle, privileged and plain, then checks again that nothing was injected.
    model.deletePlugins(model.plugins());
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(model.dbTotalCount(), 0);
    for (const AudioPlugin& p : plugins)
        EXPECT_FALSE(DisabledLayout::pathExists(p.originalPath));
    expectNothingInjected();
}

TEST_F(PluginManagerViewModelOperationsTest, FiveThousandItemsInOneBatch)
{
    QList<AudioPlugin> plugins;
    plugins.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        const QString path = sys("/Library/Audio/Plug-Ins/VST3/P%1.vst3").arg(i);
        // Bare folders with no payload are enough for act-out moves.
        makeDir(path);
        plugins.append(record(QStringLiteral("P%1").arg(i), PluginFormat::vst3, path, path, true));
    }
    seed(plugins);
    PluginManagerViewModel& model = vm();
    // Each batch script is acted out in-process, since the recorder runs nothing.
    m_recorder->setOnRun([](const QString& command) { actOutScript(command); });
    model.toggleMultiplePlugins(plugins);
    ASSERT_FALSE(model.error()) << model.error()->detail.left(300).toStdString();
    EXPECT_EQ(model.dbDisabledCount(), 5000);
    EXPECT_EQ(QDir(central("VST3")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5000);
    // The log holds at most maxEntries of the 5000 disables.
    EXPECT_EQ(activityLog().entries().size(), ActivityLogManager::maxEntries);
    EXPECT_TRUE(batchTempFiles().isEmpty());
}

// --- Delete ---

TEST_F(PluginManagerViewModelOperationsTest, DeleteRemovesBundlesRowsAndSelection)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    const AudioPlugin b =
        disabledBundle(central("CLAP/B's.clap"), sys("/Library/Audio/Plug-Ins/CLAP/B's.clap"), PluginFormat::clap);
    const AudioPlugin keep = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/Keep.vst3"), PluginFormat::vst3);
    seed({a, b, keep}, true);
    PluginManagerViewModel& model = sandboxVm();
    // The live selection and the persisted selection both include deleted ids. Afterwards both
    // hold only keep.
    model.setSelectedPlugins({a.id, keep.id});
    model.syncSelectionDelta({a.id, b.id, keep.id}, {});

    model.deletePlugins({a, b});
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    // In the caller's order, each bundle goes under a hidden name beside it and is removed from there.
    const QString command = m_sandboxRunner->commands().last();
    const QString hiddenA = "'" + sys("/Library/Audio/Plug-Ins/VST3/.rackhand-deleted-");
    const QString hiddenB = "'" + central("CLAP/.rackhand-deleted-");
    const qsizetype movesA = command.indexOf("mv -T '" + a.currentPath + "' " + hiddenA);
    // The apostrophe in B's name is written as '"'"', which closes the single quotes, adds a
    // double-quoted quote and reopens them.
    const qsizetype movesB = command.indexOf("mv -T '" + central("CLAP/B'\"'\"'s.clap") + "' " + hiddenB);
    EXPECT_GE(movesA, 0) << command.toStdString();
    // Bundles are handled in the caller's order: A's move comes before B's.
    EXPECT_GT(movesB, movesA) << command.toStdString();
    EXPECT_GT(command.indexOf("rm -rf " + hiddenA), movesA);
    EXPECT_GT(command.indexOf("rm -rf " + hiddenB), movesB);
    // No rm -rf ever targets a bundle's own path, only its hidden name.
    EXPECT_FALSE(command.contains("rm -rf '" + a.currentPath)) << command.toStdString();
    // Root first checks that each bundle's folder still leads where it did when planned.
    const QString vst3 = sys("/Library/Audio/Plug-Ins/VST3");
    // The folder check is followed directly by the test that the source is not a link.
    EXPECT_TRUE(command.contains(DisabledLayout::folderCheck(vst3, DisabledLayout::realPath(vst3)) + "[ ! -L '" +
                                 a.currentPath + "' ]"))
        << command.toStdString();
    EXPECT_FALSE(DisabledLayout::pathExists(a.currentPath));
    EXPECT_FALSE(DisabledLayout::pathExists(b.currentPath));
    EXPECT_EQ(model.selectedPlugins(), QSet<QUuid>{keep.id});
    EXPECT_EQ(model.persistedSelections(), QSet<QUuid>{keep.id});
    EXPECT_EQ(model.dbTotalCount(), 1);
    EXPECT_EQ(actions(), (QStringList{"Deleted A", "Deleted B's"}));
}

TEST_F(PluginManagerViewModelOperationsTest, DeletingThousandsOfBundlesIsStillOneRun)
{
    // The joined command is far longer than one program argument may be.
    QList<AudioPlugin> plugins;
    for (int i = 0; i < 1400; ++i) {
        const QString path =
            sys("/Library/Audio/Plug-Ins/VST3/A plug-in with a fairly long product name %1.vst3").arg(i);
        makeDir(path);
        plugins.append(record(QStringLiteral("P%1").arg(i), PluginFormat::vst3, path, path, true));
    }
    seed(plugins, true);
    PluginManagerViewModel& model = sandboxVm();
    model.deletePlugins(plugins);
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(m_sandboxRunner->commands().size(), 1);
    // Checks that the text really exceeds 128 KiB, so the over-long case is covered.
    EXPECT_GT(m_sandboxRunner->commands().first().toUtf8().size(), 128 * 1024);
    EXPECT_EQ(model.dbTotalCount(), 0);
    // All 1400 bundles and their hidden names are gone from the VST3 folder.
    EXPECT_TRUE(QDir(sys("/Library/Audio/Plug-Ins/VST3")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PluginManagerViewModelOperationsTest, DeleteEdgeCases)
{
    const AudioPlugin a = enabledBundle(sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3);
    AudioPlugin root = a;
    root.id = QUuid::createUuid();
    // A row whose current path is the file system root.
    root.currentPath = QStringLiteral("/");
    AudioPlugin sneaky = a;
    sneaky.id = QUuid::createUuid();
    // A row whose path climbs out of the plug-in folders with "..".
    sneaky.currentPath = sys("/Library/Audio/Plug-Ins/VST3/../../../..");
    seed({a, root, sneaky});
    PluginManagerViewModel& model = vm();

    // An empty request asks for no password: no refresh, no (empty) log batch.
    const qsizetype posts = m_notifications->count(PluginManagerViewModel::pluginCountChangedNotification());
    model.deletePlugins({});
    EXPECT_FALSE(model.error());
    EXPECT_EQ(m_notifications->count(PluginManagerViewModel::pluginCountChangedNotification()), posts);
    EXPECT_FALSE(QFileInfo::exists(Paths::dataFile("activity_log.json")));

    model.deletePlugins({root, sneaky});
    EXPECT_TRUE(m_recorder->commands().isEmpty()); // nothing worth a root shell
    ASSERT_TRUE(model.error());
    // Both are refused as not being plug-in bundles, before any command.
    EXPECT_TRUE(model.error()->detail.contains("not a plug-in bundle"));

    m_recorder->enqueue(RecordingRunner::failure("dismissed"));
    model.deletePlugins({a});
    ASSERT_TRUE(model.error());
    // A dismissed prompt becomes permissionDenied with its message. A runner that cannot start
    // becomes a fixed unknownError.
    EXPECT_EQ(*model.error(), PluginError::permissionDenied("dismissed"));
    m_recorder->enqueue(RecordingRunner::cannotStart("gone"));
    model.deletePlugins({a});
    EXPECT_EQ(*model.error(), PluginError::unknownError("Failed to delete plugins"));
    // All three rows remain and A is still on disk.
    EXPECT_EQ(model.dbTotalCount(), 3);
    EXPECT_TRUE(QFileInfo(a.currentPath).isDir());
    EXPECT_TRUE(actions().isEmpty());
}

// --- End to end ---

TEST_F(PluginManagerViewModelOperationsTest, TwoHundredBundlesGoAndComeBackByteIdentical)
{
    struct Place {
        QString folder;
        PluginFormat format;
        QString extension;
        int count;
    };
    // The counts add up to 200: 35 + 25 + 10 + 30 + 10 + 30 + 30 + 30.
    const QList<Place> places = {
        {sys("/Library/Audio/Plug-Ins/Components"), PluginFormat::au, "component", 35},
        {sys("/Library/Audio/Plug-Ins/VST3"), PluginFormat::vst3, "vst3", 25},
        {sys("/Library/Audio/Plug-Ins/VST3/Vendor Folder"), PluginFormat::vst3, "vst3", 10},
        {usr("/Library/Audio/Plug-Ins/VST"), PluginFormat::vst2, "vst", 30},
        {usr("/Library/Audio/Plug-Ins/VST3"), PluginFormat::vst3, "vst3", 10},
        {sys("/Library/Audio/Plug-Ins/CLAP"), PluginFormat::clap, "clap", 30},
        {sys("/Library/Application Support/Avid/Audio/Plug-Ins"), PluginFormat::aax, "aaxplugin", 30},
        {sys("/Applications/Waves/Plug-Ins V14"), PluginFormat::wavesBundle, "bundle", 30},
    };
    QMap<QString, QMap<QString, QByteArray>> before;
    int n = 0;
    for (const Place& place : places) {
        for (int i = 0; i < place.count; ++i, ++n) {
            // The user's VST3 folder repeats names of the system one: equal file names in one batch.
            const int id = place.folder == usr("/Library/Audio/Plug-Ins/VST3") ? 35 + i : n;
            const QString path = place.folder + QStringLiteral("/Plug %1.").arg(id) + place.extension;
            // A distinct bundle identifier per bundle.
            makeBundle(path, {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.acme.%1").arg(n)}});
            // Each binary is n's digits repeated 97 + n times, so both length and content differ
            // per bundle.
            writeFile(path + "/Contents/MacOS/binary", QByteArray::number(n).repeated(97 + n));
            // A resource name with quotes. Its size is n % 7 bytes, so every seventh file is
            // empty.
            writeFile(path + "/Contents/Resources/it's \"odd\".txt", QByteArray(n % 7, 'x'));
            before.insert(path, treeHash(path));
        }
    }
    // All 200 paths are distinct.
    ASSERT_EQ(before.size(), 200);
    makeDir(sys("/Applications/Waves/WaveShells V14/Waves AU Reg Utility 14.app"));

    PluginManagerViewModel& model = sandboxVm();
    ASSERT_TRUE(scanAndWait(model));
    ASSERT_EQ(model.plugins().size(), 200);
    model.toggleMultiplePlugins(model.plugins());
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(model.dbDisabledCount(), 200);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_FALSE(DisabledLayout::pathExists(it.key())) << it.key().toStdString();

    ASSERT_TRUE(scanAndWait(model)); // origins must come from the records, not the folder rule
    ASSERT_EQ(model.plugins().size(), 200);
    model.toggleMultiplePlugins(model.plugins());
    ASSERT_FALSE(model.error()) << model.error()->detail.toStdString();
    EXPECT_EQ(model.dbEnabledCount(), 200);

    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(treeHash(it.key()), it.value()) << it.key().toStdString();
    ASSERT_TRUE(scanAndWait(model));
    EXPECT_EQ(model.plugins().size(), 200);
    EXPECT_EQ(model.dbEnabledCount(), 200);
    // The central VST3 folder is left empty, with no staging or hidden items.
    EXPECT_TRUE(QDir(central("VST3")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(batchTempFiles().isEmpty());
    // Only re-enabling the 30 Waves bundles registered, and it did so once.
    EXPECT_EQ(m_launcher->launches().size(), 1);
    expectNothingInjected();
}

} // namespace
