#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

/// A batch's files in the temporary folder, "rackhand_batch_<U>.sh" (the script, kept for the
/// record and as the lock of a live run) and "rackhand_progress_<U>.txt" (its count of moves
/// made), from their writing to their removal: their names, the lock a run holds on them, the
/// runs still live after the program that started them died, and the files they left.
namespace BatchFiles {

QString scriptPath(const QUuid& id);
QString progressPath(const QUuid& id);

/// The script's line after each move: adds one to its count and writes it to `progressFile`
/// (errors silenced: progress is cosmetic).
QString countLine(const QString& progressFile);
/// The number of moves in the script at `scriptFile`: one counting line each (0 when it
/// cannot be read).
int movesInScript(const QString& scriptFile);

/// The script and progress file of a batch whose script still runs (holds its lock), if any.
struct Files {
    QString script;
    QString progress;
};
std::optional<Files> liveBatch();
/// True while a batch script runs that holds its lock.
bool earlierBatchRunning();
/// Removes batch scripts and progress files that no running batch holds (left by a run whose
/// program died), and folders or links of ours left under their names. A script that still
/// runs (after the program that started it died, say) holds a lock on itself: its files stay,
/// and true is returned.
bool removeStale();

/// Holds an advisory lock on a batch file while its run lasts (the script itself holds one
/// too, for as long as it runs, also when this program has died).
class Lock final {
public:
    explicit Lock(const QString& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int m_fd;
};

} // namespace BatchFiles
