#pragma once

#include "catalogue/DisabledLayout.h"
#include "operations/BatchJournal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <utility>

class DisabledOrigins;

/// An operation whose window died before it ended, read back from its journal at the next
/// start: what was cut off between two steps and is to be finished, what the disk shows done
/// (to log) and what is to be named.
namespace EndedBatch {

/// One block of the activity log, with its entries' ids.
struct LogBlock {
    QList<std::pair<QString, QString>> pairs;
    QList<QUuid> ids;

    void add(const BatchJournal::Entry& entry)
    {
        pairs.append({entry.name, entry.format});
        ids.append(entry.id);
    }
};

/// The originals to set aside and remove, so that what an operation was cut off between two
/// steps is finished: a copy already in place, and a delete that had not started on a bundle
/// the user may remove. Each gets a hidden name beside it; those that need rights come first.
struct Leftovers {
    QList<DisabledLayout::MovePaths> withRights;
    QList<DisabledLayout::MovePaths> plainly;

    bool isEmpty() const { return withRights.isEmpty() && plainly.isEmpty(); }
};

Leftovers leftoversToFinish(const QList<BatchJournal::Entry>& entries);

/// What an ended operation's journal shows on disk, in its order: the blocks to log (first
/// what was enabled, then what was disabled, then what was deleted) and what is to be named.
struct EndedJudgement {
    LogBlock enabled;
    LogBlock disabled;
    LogBlock deleted;
    QStringList notDeleted;
    QStringList twice;
    bool anyDelete = false;
    bool wavesEnabled = false;
};

/// Judges each entry on disk as its operation would have; what was enabled or deleted is
/// forgotten in `origins`.
EndedJudgement judgeEnded(const QList<BatchJournal::Entry>& entries, DisabledOrigins& origins);
/// What the next start tells the user of an ended operation, if anything.
QStringList describeEnded(const EndedJudgement& judged, const QString& finishError);

} // namespace EndedBatch
