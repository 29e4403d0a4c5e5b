/*
 * Reads an interrupted batch's journal back at the next start. leftoversToFinish picks the
 * originals to set aside and remove; judgeEnded sorts each entry by what the disk shows, into log
 * blocks and lists to name; describeEnded turns that judgement into lines for the user. Every
 * entry is rebuilt as a PlannedMove, so each check uses the journaled device, inode, type and
 * time.
 */
#include "operations/EndedBatch.h"

#include "catalogue/PluginModels.h"
#include "operations/DisabledOrigins.h"
#include "operations/MovePlanning.h"

using MovePlanning::hasArrived;
using MovePlanning::plannedMove;
using MovePlanning::PlannedMove;
using MovePlanning::stillAtSource;
using MovePlanning::verifyMoved;

namespace EndedBatch {

namespace {

QString describeEntry(const BatchJournal::Entry& entry)
{
    return QStringLiteral("\"%1\" (%2)").arg(entry.name, entry.format);
}

// A move across file systems cut off after its copy was renamed into place and before the
// original was set aside: the whole bundle stands at both places.
bool standsTwice(const PlannedMove& move)
{
    // Arrival across devices is matched by type and modification time; the source is still matched
    // by device and inode.
    return move.crossDevice && hasArrived(move) && stillAtSource(move);
}

} // namespace

Leftovers leftoversToFinish(const QList<BatchJournal::Entry>& entries)
{
    Leftovers leftovers;
    const DisabledLayout::RealFolders folders;
    for (const BatchJournal::Entry& entry : entries) {
        const PlannedMove move = plannedMove(entry);
        // A delete is finished here only when it runs with the user's rights and its bundle is
        // untouched at the source. A move is finished only when its bundle stands at both places.
        const bool finish = entry.remove ? stillAtSource(move) && !entry.privileged : standsTwice(move);
        // The journal is a file of the user's: on its word only a plug-in bundle really in its
        // folders is removed, and root checks that its folder still leads there.
        const std::optional<PluginFormat> format = PluginFormats::fromRawValue(entry.format);
        // An entry whose format is not recognized is skipped.
        if (!finish || !format || !DisabledLayout::isManagedBundlePath(entry.source, *format, folders))
            continue;
        // The hidden name's kind follows the entry: deleted for removals, set aside for moves.
        DisabledLayout::MovePaths aside(
            entry.source,
            DisabledLayout::stagingNameBeside(entry.source, entry.remove ? DisabledLayout::kStagingDeleted
                                                                         : DisabledLayout::kStagingSetAside),
            move.paths.sourceWasLink);
        // Recorded so that root can check the folder still resolves to the same place.
        aside.sourceFolder = DisabledLayout::realPath(DisabledLayout::parentFolder(entry.source));
        (entry.privileged ? leftovers.withRights : leftovers.plainly).append(aside);
    }
    return leftovers;
}

EndedJudgement judgeEnded(const QList<BatchJournal::Entry>& entries, DisabledOrigins& origins)
{
    EndedJudgement judged;
    for (const BatchJournal::Entry& entry : entries) {
        const PlannedMove move = plannedMove(entry);
        if (entry.remove) {
            judged.anyDelete = true;
            if (stillAtSource(move)) {
                judged.notDeleted.append(QStringLiteral("%1, still at %2").arg(describeEntry(entry), entry.source));
            } else if (DisabledLayout::pathExists(entry.source)) {
                judged.notDeleted.append(QStringLiteral("%1; what is at %2 is no longer the bundle that was planned")
                                             .arg(describeEntry(entry), entry.source));
            } else {
                judged.deleted.add(entry);
                origins.forget(entry.source);
            }
            continue;
        }
        // A move that neither finished nor stands twice is neither logged nor named.
        if (!verifyMoved(move)) {
            if (standsTwice(move))
                judged.twice.append(
                    QStringLiteral("%1, at %2 and at %3").arg(describeEntry(entry), entry.source, entry.destination));
            continue;
        }
        (entry.enable ? judged.enabled : judged.disabled).add(entry);
        if (entry.enable) {
            origins.forget(entry.source);
            // Stays true once any enabled entry is of the Waves bundle format.
            judged.wavesEnabled =
                judged.wavesEnabled || entry.format == PluginFormats::rawValue(PluginFormat::wavesBundle);
        }
    }
    return judged;
}

// finishError appears only in the stands-twice line, in parentheses; an empty judgement gives no
// lines.
QStringList describeEnded(const EndedJudgement& judged, const QString& finishError)
{
    QStringList lines;
    if (judged.anyDelete) {
        lines.append(QStringLiteral("A delete was cut off when Rackhand last closed. It was finished where your own "
                                    "rights allow."));
        if (!judged.deleted.pairs.isEmpty()) {
            QStringList names;
            for (const auto& [name, format] : judged.deleted.pairs)
                names.append(QStringLiteral("\"%1\" (%2)").arg(name, format));
            lines.append(QStringLiteral("Deleted: ") + names.join(QStringLiteral(", ")));
        }
        if (!judged.notDeleted.isEmpty())
            lines.append(QStringLiteral("Not deleted: ") + judged.notDeleted.join(QStringLiteral("; ")));
    }
    if (!judged.twice.isEmpty()) {
        lines.append(QStringLiteral("A move to another disk was cut off after its copy was made, and the original "
                                    "could not be removed%1. These stand twice: %2")
                         .arg(finishError.isEmpty() ? QString() : QStringLiteral(" (") + finishError + u')',
                              judged.twice.join(QStringLiteral("; "))));
    }
    return lines;
}

} // namespace EndedBatch
