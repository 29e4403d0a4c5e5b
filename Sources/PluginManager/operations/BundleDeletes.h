#pragma once

#include "catalogue/DisabledLayout.h"
#include "operations/BatchJournal.h"
#include "operations/BatchScript.h"
#include "operations/MovePlanning.h"
#include "operations/PluginMover.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class DisabledOrigins;
class StagingNames;

/// The steps of a delete: planned against the disk, written ahead, run (as root where it needs
/// rights, the rest with the user's own) and judged on disk.
namespace BundleDeletes {

/// One planned delete. The bundle is renamed to a hidden name beside it and removed from
/// there: a delete cut off leaves either the whole bundle at its path or a hidden leftover.
struct PlannedDelete {
    AudioPlugin plugin;
    /// source: the bundle; destination: its hidden name.
    DisabledLayout::MovePaths paths;
    /// None when nothing stood at the path any more: that bundle is gone already.
    std::optional<MovePlanning::Identity> identity;
    bool privileged = false;
    qsizetype entriesBefore = 0;
    QUuid logId = QUuid::createUuid();

    bool stillThere() const
    {
        const std::optional<MovePlanning::Identity> now = MovePlanning::identityOf(paths.source);
        return identity && now && now->device == identity->device && now->inode == identity->inode;
    }
};

/// The plug-ins that may be deleted, planned; the others are refused into `outcome`.
QList<PlannedDelete> planDeletes(const QList<AudioPlugin>& plugins, MoveOutcome& outcome);
BatchJournal::Entry journalEntry(const PlannedDelete& planned);

/// The deletes of one call by the road each takes, and their journal, written ahead.
struct DeleteRoads {
    QList<BatchJournal::Entry> journal;
    QList<BatchScript::Move> privileged;
    QList<DisabledLayout::MovePaths> plain;
    /// Each plain delete's index among the planned ones.
    QList<qsizetype> plainIndex;
};

/// Sorts the deletes whose bundle still stands by road; their hidden names go to `staging`.
DeleteRoads deleteRoads(const QList<PlannedDelete>& deletes, StagingNames& staging);

/// What the deletes' runs left to judge each by.
struct DeleteRun {
    PrivilegedRunner::Result result;
    std::optional<PluginError> error;
    /// The privileged run never ran (refused prompt, runner not started).
    bool didNothing = false;
    /// Each plain delete's reason by its index among the planned ones, empty when it went through.
    QHash<qsizetype, QString> plainReasons;
};

DeleteRun runDeletes(const DeleteRoads& roads, const std::function<PrivilegedRunner::Result(const QString&)>& run);
/// Renames a bundle to its hidden name and removes it from there, as the user. Returns why
/// it stayed, or an empty string (a hidden leftover stays recorded until it is removed).
QString deletePlainly(const DisabledLayout::MovePaths& paths);

/// What a delete did: the deleted plug-ins' catalogue ids and log ids, and the hidden remains
/// of those whose removal stopped part-way, named.
struct JudgedDeletes {
    QList<QUuid> ids;
    QList<QUuid> logIds;
    QStringList remains;
};

/// Judges each delete on disk; the deleted ones are forgotten in `origins`.
JudgedDeletes judgeDeletes(const QList<PlannedDelete>& deletes, const QString& standardError,
                           const QHash<qsizetype, QString>& plainReasons, DisabledOrigins& origins,
                           MoveOutcome& outcome);
/// Root refuses a folder that leads elsewhere than when the delete was planned: says which, for
/// the plug-ins not deleted from `from` on.
void nameMovedFolders(const QList<PlannedDelete>& deletes, qsizetype from, MoveOutcome& outcome);
/// Out of the plug-in folders, but not yet off the disk: said, and removed at a later start.
void addRemains(MoveOutcome& outcome, const QStringList& remains);

} // namespace BundleDeletes
