/*
 * Carries a delete of plug-in bundles through its steps. planDeletes checks each plug-in against
 * the real folders and records its identity, hidden name and entry count; deleteRoads splits the
 * bundles that still stand into journal entries, a root list and a user list; runDeletes runs the
 * root part under a lock and then the user part; judgeDeletes compares the disk with the plan. The
 * identity and entry count taken at planning are what the judging later measures against. The
 * plain reasons are keyed by each delete's index in the planned list, which deleteRoads records in
 * plainIndex.
 */
#include "operations/BundleDeletes.h"

#include "Platform/Paths.h"
#include "operations/BatchFiles.h"
#include "operations/DisabledOrigins.h"
#include "operations/MoveReport.h"
#include "operations/PlainMoves.h"
#include "operations/StagingNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

using MovePlanning::identityOf;
using MovePlanning::refusalOf;
using MoveReport::cappedCause;
using MoveReport::describePlugin;
using MoveReport::linesNaming;
using MoveReport::withCause;
using PlainMoves::runPlainMoves;

namespace BundleDeletes {

namespace {

// Files and folders inside a bundle (capped): a count that changed tells a partial delete.
qsizetype countEntries(const QString& path)
{
    // Bounds the walk over a huge tree: two counts that both reach the cap compare equal.
    constexpr qsizetype kCap = 1000000;
    qsizetype count = 0;
    // Hidden and system entries count too. Without QDirIterator::FollowSymlinks, a linked folder
    // counts as one entry and is not entered.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && count < kCap) {
        it.next();
        ++count;
    }
    return count;
}

// Runs a delete as root holding the lock of a batch script on a copy of its text, so that a
// start while it still runs (after the window died) waits for it before judging the journal.
// Where no such copy can be kept safe, the command runs without it.
PrivilegedRunner::Result runLockedDelete(const QList<BatchScript::Move>& removals,
                                         const std::function<PrivilegedRunner::Result(const QString&)>& run)
{
    // A fresh UUID gives this run's record file its own name.
    const QString recordFile = BatchFiles::scriptPath(QUuid::createUuid());
    const QString script = BatchScript::deleteScript(removals, recordFile);
    // If the temporary folder could have its contents replaced by others, or the record cannot be
    // created, the bare command runs without a lock file, so a later start sees no running delete.
    if (!BatchScript::unsafeFolderReason(Paths::tempDir()).isEmpty() ||
        !BatchScript::writePrivateFile(recordFile, script.toUtf8()).isEmpty())
        return run(BatchScript::deleteCommand(removals));
    PrivilegedRunner::Result result;
    {
        // This program holds the lock only while root runs, and releases it at the end of the
        // block, before the record is removed.
        const BatchFiles::Lock lock(recordFile);
        result = run(script);
    }
    QFile::remove(recordFile);
    return result;
}

} // namespace

// Keeps the order of `plugins` minus the refused ones; that index is what deleteRoads and
// judgeDeletes key reasons by.
QList<PlannedDelete> planDeletes(const QList<AudioPlugin>& plugins, MoveOutcome& outcome)
{
    QList<PlannedDelete> deletes;
    // Resolved once, so every plug-in of the call is judged against the same folders.
    const DisabledLayout::RealFolders folders;
    for (const AudioPlugin& plugin : plugins) {
        // rm -rf may run as root: only a bundle of the plug-in's own format, really in its folders.
        if (const QString reason = refusalOf(
                plugin.currentPath, plugin.format, folders,
                QStringLiteral("its path is not a plug-in bundle in the plug-in folders or the disabled layout: %1"));
            !reason.isEmpty()) {
            outcome.notChanged.append({plugin, reason});
            continue;
        }
        PlannedDelete planned;
        planned.plugin = plugin;
        // No identity means nothing stands at the path. paths then stay empty, deleteRoads skips
        // the delete, and judgeDeletes finds nothing at the path and counts it as deleted.
        planned.identity = identityOf(plugin.currentPath);
        planned.privileged = DisabledLayout::removalNeedsRights(plugin.currentPath, plugin.format, folders);
        if (planned.identity) {
            // The third field records, from the lstat type, whether the bundle path itself was a
            // symbolic link.
            planned.paths = {plugin.currentPath,
                             DisabledLayout::stagingNameBeside(plugin.currentPath, DisabledLayout::kStagingDeleted),
                             S_ISLNK(planned.identity->type)};
            // Root checks that the folder still leads where it did (the hidden name lies in it too).
            planned.paths.sourceFolder = DisabledLayout::realPath(DisabledLayout::parentFolder(plugin.currentPath));
            // Compared with a recount in judgeDeletes to tell an untouched bundle from a partly
            // removed one.
            planned.entriesBefore = countEntries(plugin.currentPath);
        }
        deletes.append(planned);
    }
    return deletes;
}

// Dereferences identity, so it is only for deletes that have one; deleteRoads calls it only then.
// remove marks the entry as a delete for the next start's judging.
BatchJournal::Entry journalEntry(const PlannedDelete& planned)
{
    BatchJournal::Entry entry;
    entry.name = planned.plugin.name;
    entry.format = PluginFormats::rawValue(planned.plugin.format);
    entry.source = planned.paths.source;
    entry.destination = planned.paths.destination;
    entry.device = static_cast<quint64>(planned.identity->device);
    entry.inode = static_cast<quint64>(planned.identity->inode);
    entry.type = static_cast<quint32>(planned.identity->type);
    entry.modifiedSeconds = static_cast<qint64>(planned.identity->modified.tv_sec);
    entry.modifiedNanoseconds = static_cast<qint64>(planned.identity->modified.tv_nsec);
    entry.id = planned.logId;
    entry.privileged = planned.privileged;
    entry.remove = true;
    return entry;
}

// Renaming first means a stop between the two steps leaves either the whole bundle or the hidden
// name. The removeTree result is not checked here, because judgeDeletes retries the hidden name
// and reports what stays.
QString deletePlainly(const DisabledLayout::MovePaths& paths)
{
    if (QString reason = DisabledLayout::moveItem(DisabledLayout::MovePaths(paths.source, paths.destination));
        !reason.isEmpty())
        return reason;
    DisabledLayout::removeTree(paths.destination);
    return {};
}

JudgedDeletes judgeDeletes(const QList<PlannedDelete>& deletes, const QString& standardError,
                           const QHash<qsizetype, QString>& plainReasons, DisabledOrigins& origins,
                           MoveOutcome& outcome)
{
    JudgedDeletes judged;
    for (qsizetype i = 0; i < deletes.size(); ++i) {
        const PlannedDelete& planned = deletes[i];
        const AudioPlugin& plugin = planned.plugin;
        // Root's standard error is searched for lines naming this path; a plain delete's reason is
        // looked up by its planned index.
        const QString cause =
            cappedCause(planned.privileged ? linesNaming(standardError, plugin.currentPath) : plainReasons.value(i));
        if (planned.stillThere()) {
            // For example, 40 entries at planning and 25 now means a partial delete; 40 and 40
            // means untouched.
            if (countEntries(plugin.currentPath) != planned.entriesBefore) {
                // Something else removed part of it: the bundle is damaged, and its row must say what is left.
                outcome.notChanged.append(
                    {plugin,
                     withCause(
                         QStringLiteral("it was partly deleted; what is left is still at %1").arg(plugin.currentPath),
                         cause)});
                outcome.rescan = true;
            } else {
                outcome.notChanged.append(
                    {plugin, withCause(QStringLiteral("still present at %1").arg(plugin.currentPath), cause)});
            }
            continue;
        }
        // Reached only when the planned device and inode are no longer at the path.
        if (DisabledLayout::pathExists(plugin.currentPath)) {
            // Another item stands at its path (its folder was swapped, say): not this delete's doing.
            outcome.notChanged.append(
                {plugin, withCause(QStringLiteral("not deleted; what is at %1 is no longer the bundle that was planned")
                                       .arg(plugin.currentPath),
                                   cause)});
            outcome.rescan = true;
            continue;
        }
        // Gone from its path: what a removal that stopped left under the hidden name goes now,
        // or stays recorded for a later start.
        const QString& hidden = planned.paths.destination;
        // An empty hidden name (no identity at planning) skips this step. Only a failed removal
        // becomes a remain, and the plug-in still counts as deleted.
        if (!hidden.isEmpty() && !DisabledLayout::removeTree(hidden)) {
            const QString hiddenCause = cappedCause(linesNaming(standardError, hidden));
            judged.remains.append(
                withCause(QStringLiteral("%1 at %2").arg(describePlugin(plugin), hidden), hiddenCause));
        }
        // Only deleted plug-ins lose their recorded origin.
        origins.forget(plugin.currentPath);
        outcome.deleted.append(plugin);
        judged.ids.append(plugin.id);
        judged.logIds.append(planned.logId);
    }
    return judged;
}

// With deletes 0 by root, 1 plain and 2 plain, plainIndex becomes {1, 2}. Every delete with an
// identity gets a journal entry and a staging name, whatever its road.
DeleteRoads deleteRoads(const QList<PlannedDelete>& deletes, StagingNames& staging)
{
    DeleteRoads roads;
    for (qsizetype i = 0; i < deletes.size(); ++i) {
        const PlannedDelete& planned = deletes[i];
        if (!planned.identity)
            continue;
        staging.add({planned.paths.destination});
        roads.journal.append(journalEntry(planned));
        if (planned.privileged) {
            roads.privileged.append(planned.paths);
        } else {
            roads.plain.append(planned.paths);
            roads.plainIndex.append(i);
        }
    }
    return roads;
}

DeleteRun runDeletes(const DeleteRoads& roads, const std::function<PrivilegedRunner::Result(const QString&)>& run)
{
    DeleteRun outcome;
    // Starts as a started success, so that with no root deletes the plain ones still run and no
    // error is set.
    outcome.result.started = true;
    outcome.result.succeeded = true;
    if (!roads.privileged.isEmpty())
        outcome.result = runLockedDelete(roads.privileged, run);
    if (!outcome.result.succeeded)
        outcome.error = PluginMover::errorFromRunner(outcome.result, QStringLiteral("Failed to delete plugins"));
    // Also true when the root part was empty and run was never called: result.started stays true,
    // so this is false then.
    outcome.didNothing = !outcome.result.started || outcome.result.refused;
    // What needs no rights is removed with the user's own, unless the prompt was refused.
    if (!(outcome.didNothing && outcome.error)) {
        const QStringList reasons = runPlainMoves(roads.plain, deletePlainly, [](qsizetype) {});
        for (qsizetype i = 0; i < roads.plainIndex.size(); ++i)
            outcome.plainReasons.insert(roads.plainIndex[i], reasons.value(i));
    }
    return outcome;
}

// Only reasons from index `from` on are extended, and only for privileged deletes that recorded
// their real source folder.
void nameMovedFolders(const QList<PlannedDelete>& deletes, qsizetype from, MoveOutcome& outcome)
{
    for (qsizetype i = from; i < outcome.notChanged.size(); ++i) {
        const QString& path = outcome.notChanged[i].plugin.currentPath;
        const auto planned = std::find_if(deletes.cbegin(), deletes.cend(), [&path](const PlannedDelete& d) {
            return d.privileged && d.paths.source == path && !d.paths.sourceFolder.isEmpty();
        });
        const QString folder = DisabledLayout::parentFolder(path);
        // The folder is resolved again now and compared with the real path recorded at planning.
        if (planned != deletes.cend() && DisabledLayout::realPath(folder) != planned->paths.sourceFolder)
            outcome.notChanged[i].reason += QStringLiteral("; %1 no longer leads to %2, the folder planned")
                                                .arg(folder, planned->paths.sourceFolder);
    }
}

void addRemains(MoveOutcome& outcome, const QStringList& remains)
{
    if (remains.isEmpty())
        return;
    const QString text = QStringLiteral("Deleted, but not every file could be removed yet; what is left is hidden:\n") +
                         remains.join(u'\n');
    // Joins an existing error's detail after a blank line; otherwise the remains become the error.
    if (outcome.error)
        outcome.error->detail += QStringLiteral("\n\n") + text;
    else
        outcome.error = PluginError::unknownError(text);
}

} // namespace BundleDeletes
