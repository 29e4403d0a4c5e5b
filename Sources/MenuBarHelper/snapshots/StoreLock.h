#pragma once

#include <QString>

#include <optional>

/// Serialises the snapshot stores' work among processes, and tells whose staging is still being
/// written. One file in D, "snapshots.lock", carries POSIX record locks: byte 0 is held for the
/// whole of each store operation, and so is the byte of the working process's own id (past
/// kOwnerBase). A staging entry's name carries its owner's process id, so a sweep asks the lock
/// whether that owner is still at work instead of guessing from a process id that may have been
/// reused; an owner that ended, or whose work was cut off, has let its byte go.
///
/// Record locks belong to the process and end when it closes any descriptor of the file: the file
/// is opened once, here, and never by anyone else in the process.
class StoreLock {
public:
    /// Holds the stores while it lives; nested holds in one process share the one lock.
    class Hold {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        bool held() const { return m_held; }
        /// Why the stores could not be had: another process works on them, or no lock could be
        /// taken. Ends with "nothing was changed." so it can follow any error prefix.
        const QString& refusal() const { return m_refusal; }

    private:
        friend class StoreLock;
        Hold(bool held, QString refusal) : m_held(held), m_refusal(std::move(refusal)) {}
        bool m_held = false;
        QString m_refusal;
    };

    static constexpr auto kFileName = "snapshots.lock";
    static constexpr long long kOwnerBase = 1;
    /// How long an operation waits for another process to finish before it is refused.
    static constexpr int kWaitMs = 2'000;

    /// Takes the stores, waiting up to `waitMs` for another process to let them go.
    static Hold acquire(int waitMs = kWaitMs);
    /// Whether the process `pid` is at work on the stores now (holds its owner byte). This
    /// process counts as gone: its own staging is never in flight when it sweeps.
    static bool ownerIsLive(qint64 pid);
    /// The process that holds the stores now, when another one does.
    static std::optional<qint64> holder();

private:
    static void release();
};
