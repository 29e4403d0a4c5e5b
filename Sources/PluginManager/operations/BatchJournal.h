#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

/// The moves or deletes of an operation, in D/batch_journal.json, written before any of them
/// runs and removed once its outcome is recorded. An operation whose window died goes on
/// without it (its root script finishes); the next start reads this file, when that has ended,
/// to finish what was cut off between two steps, log what was done (each entry under its own
/// id, which the log takes once) and name what was not.
namespace BatchJournal {

/// One planned move, and what stood at its source when it was planned.
struct Entry {
    QString name;
    QString format; // the format's raw value, as the activity log records it
    bool enable = false;
    QString source;
    QString destination;
    quint64 device = 0;
    quint64 inode = 0;
    quint32 type = 0; // the S_IFMT bits
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool crossDevice = false;
    /// The activity log's id for this change: a change logged before the window died is
    /// not logged again. Null in journals written before entries had ids.
    QUuid id;
    /// The move or delete needed administrator rights.
    bool privileged = false;
    /// A delete: `source` is first renamed to the hidden name `destination` beside it, and
    /// removed from there.
    bool remove = false;

    bool operator==(const Entry&) const = default;
};

QString defaultPath();

/// Writes the entries in item order. Returns an empty string or the reason.
[[nodiscard]] QString write(const QString& path, const QList<Entry>& entries);
/// The entries of the file; none when there is no file. A damaged file gives an empty list:
/// it only serves the log, never a move.
std::optional<QList<Entry>> read(const QString& path);
/// Removes the file. Returns an empty string or the reason.
[[nodiscard]] QString remove(const QString& path);

} // namespace BatchJournal
