#pragma once

#include "catalogue/DisabledLayout.h"
#include "catalogue/PluginModels.h"
#include "operations/BatchJournal.h"
#include "operations/PluginMover.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <sys/stat.h>

/// A bundle move planned against the disk, and the disk's word on it afterwards: whether the
/// very bundle that was planned arrived and left. Shared by a switch, a batch and the record of
/// a batch whose window died.
namespace MovePlanning {

/// What stood at a path when a move was planned: which file it is, so that what stands
/// at the destination afterwards can be told to be that bundle.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    struct timespec modified {};
};

/// What stands at `path` now; none when nothing does.
std::optional<Identity> identityOf(const QString& path);

/// One planned bundle move.
struct PlannedMove {
    AudioPlugin plugin;
    DisabledLayout::MovePaths paths;
    Identity identity;
    bool crossDevice = false;
    DisabledLayout::MoveRoute route;
    /// The activity log's id for this change, kept in the journal: logged once, however often
    /// the window dies.
    QUuid logId = QUuid::createUuid();

    QStringList stagingNames() const
    {
        return crossDevice ? QStringList{paths.copyName, paths.setAsideName} : QStringList{};
    }
};

/// The bundle stands at the destination: the very file that was planned (on another file
/// system, where a copy has a new inode, the copy that kept its type and time).
bool hasArrived(const PlannedMove& move);
/// The planned bundle no longer stands at the source.
bool hasLeft(const PlannedMove& move);
bool verifyMoved(const PlannedMove& move);
/// The planned bundle still stands at the source, untouched by the move.
bool stillAtSource(const PlannedMove& move);

/// What a batch's journal keeps of a planned move, and the move again from it.
BatchJournal::Entry journalEntry(const PlannedMove& move);
PlannedMove plannedMove(const BatchJournal::Entry& entry);

/// One move planned, or why it must not run: an error for a single switch, a reason
/// for an item of a batch.
struct MovePlan {
    std::optional<PlannedMove> move;
    PluginError error;
    QString reason;
};

/// Why the bundle at `path` may not be moved or removed, or an empty string: its text is
/// refused with `textReason` (holding %1 for the path); a folder of its that really lies
/// elsewhere, through a link, is named.
QString refusalOf(const QString& path, PluginFormat format, const DisabledLayout::RealFolders& folders,
                  const QString& textReason);
/// Plans one move against the disk. A disable's destination is a free name, also against
/// `reserved` (destinations planned earlier in the same batch), to which it is added.
MovePlan planMove(const AudioPlugin& plugin, QSet<QString>* reserved, const DisabledLayout::RealFolders& folders);

/// Every move of a batch, planned against the disk and against each other.
struct BatchPlan {
    QList<PlannedMove> moves;
    QList<MoveOutcome::Failure> refused;
};

BatchPlan planBatch(const QList<AudioPlugin>& plugins);

/// Removes what a move that did not finish left under its staging names (names no one
/// but this move uses), as the user. Says what happened, for the item's reason.
QString removeLeftoversOf(const PlannedMove& move);

} // namespace MovePlanning
