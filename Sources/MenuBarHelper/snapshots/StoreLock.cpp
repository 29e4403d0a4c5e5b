/*
 * Serializes store work across processes with fcntl byte-range locks on one lock file in the data
 * folder. Byte 0 is the store lock itself, and each holder also locks the byte at kOwnerBase plus
 * its pid, so other processes can tell whether a named owner still runs. Inside one process,
 * acquire nests by counting depth in a process-wide State, and only the release that brings depth
 * to zero unlocks both bytes. Hold releases on destruction unless it was moved from.
 */
#include "MenuBarHelper/snapshots/StoreLock.h"

#include "Platform/Paths.h"
#include "Platform/SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Pause between lock attempts while waiting for another process to let go.
constexpr int kPollMs = 20;

struct State {
    QString path;
    // Stays open across holds, so later locks reuse the same descriptor.
    int fd = -1;
    // Nested acquires in this process; the file is locked while this is above zero.
    int depth = 0;
};

State& state()
{
    static State instance;
    return instance;
}

struct flock byteLock(short type, long long offset)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    // One byte at an absolute offset, so the store byte and each owner byte are independent locks.
    lock.l_len = 1;
    return lock;
}

// The lock file of the current D, opened once. Empty on success, else why not.
QString openFile()
{
    State& s = state();
    const QString path = Paths::dataFile(QString::fromLatin1(StoreLock::kFileName));
    if (s.fd >= 0 && s.path == path)
        return {};
    if (s.fd >= 0 && s.depth == 0) { // D has changed (tests point it elsewhere)
        ::close(s.fd);
        s.fd = -1;
    }
    // While a hold is active the old descriptor is kept even if the path changed, so release
    // unlocks the file that was locked.
    if (s.fd >= 0)
        return {};
    if (!QDir().mkpath(Paths::dataDir()))
        return QStringLiteral("Could not create ") + Paths::dataDir();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QStringLiteral("Could not open ") + path + QStringLiteral(": ") + systemErrorText(errno);
    s.fd = fd;
    s.path = path;
    return {};
}

std::optional<qint64> holderOn(int fd, long long offset)
{
    struct flock probe = byteLock(F_WRLCK, offset);
    // F_GETLK reports only a conflicting lock of another process; F_UNLCK back means the byte is
    // free.
    if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
        return std::nullopt;
    return qint64(probe.l_pid);
}

} // namespace

StoreLock::Hold::Hold(Hold&& other) noexcept : m_held(other.m_held), m_refusal(std::move(other.m_refusal))
{
    // A moved-from hold must not release a second time.
    other.m_held = false;
}

StoreLock::Hold::~Hold()
{
    if (m_held)
        StoreLock::release();
}

StoreLock::Hold StoreLock::acquire(int waitMs)
{
    State& s = state();
    // A nested acquire succeeds without touching the file.
    if (s.depth > 0) {
        ++s.depth;
        return {true, {}};
    }
    if (const QString problem = openFile(); !problem.isEmpty())
        return {false, problem + QStringLiteral("; nothing was changed.")};
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        struct flock lock = byteLock(F_WRLCK, 0);
        if (::fcntl(s.fd, F_SETLK, &lock) == 0) {
            // Nobody else has an owner byte of ours: a lock of a process's own never conflicts.
            struct flock owner = byteLock(F_WRLCK, StoreLock::kOwnerBase + ::getpid());
            ::fcntl(s.fd, F_SETLK, &owner);
            s.depth = 1;
            return {true, {}};
        }
        const int error = errno;
        // EACCES or EAGAIN means another process holds byte 0; any other error fails at once.
        if (error != EACCES && error != EAGAIN)
            return {false, QStringLiteral("Could not lock ") + s.path + QStringLiteral(": ") + systemErrorText(error) +
                               QStringLiteral("; nothing was changed.")};
        if (deadline.hasExpired())
            break;
        QThread::msleep(kPollMs);
    }
    // Asked after the wait, so the holder may already be gone and the message then names no pid.
    const std::optional<qint64> other = holderOn(s.fd, 0);
    const QString who = other ? QStringLiteral("Another Rackhand process (%1)").arg(*other)
                              : QStringLiteral("Another Rackhand process");
    return {false, who + QStringLiteral(" is saving or restoring preferences; nothing was changed. Try again when "
                                        "it has finished.")};
}

void StoreLock::release()
{
    State& s = state();
    // A release with nothing held is ignored.
    if (s.depth == 0 || --s.depth > 0)
        return;
    struct flock owner = byteLock(F_UNLCK, StoreLock::kOwnerBase + ::getpid());
    ::fcntl(s.fd, F_SETLK, &owner);
    struct flock unlock = byteLock(F_UNLCK, 0);
    ::fcntl(s.fd, F_SETLK, &unlock);
}

bool StoreLock::ownerIsLive(qint64 pid)
{
    // This process's own locks never show in F_GETLK, so its own pid counts as not live.
    if (pid <= 0 || pid == ::getpid())
        return false;
    if (!openFile().isEmpty())
        return true; // when it cannot be told, nothing is taken for gone
    const std::optional<qint64> found = holderOn(state().fd, kOwnerBase + pid);
    // fcntl locks end with their process, so a held owner byte means that owner still runs.
    return found && *found == pid;
}

std::optional<qint64> StoreLock::holder()
{
    if (!openFile().isEmpty())
        return std::nullopt;
    return holderOn(state().fd, 0);
}
