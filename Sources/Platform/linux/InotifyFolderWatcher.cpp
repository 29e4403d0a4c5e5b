/*
 * Watches folders for entries being added, removed or renamed, and reports bursts of such changes
 * through one delayed callback. start opens an inotify descriptor and three timers, then
 * setFolders gives each folder a kernel watch or, when none can be made, a sorted listing that the
 * listing timer re-reads and compares. Kernel events arrive through the socket notifier in
 * readEvents; a lost or moved watch falls back to listing, and the identity timer re-watches names
 * that now lead to another folder. Every detected change passes through changed.
 */
#include "Platform/linux/InotifyFolderWatcher.h"

#include "Platform/Diagnostics.h"
#include "Platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Additions, removals and renames; attribute and content changes are left out on purpose.
constexpr quint32 kChangeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// One read can return many events, each a header followed by its name bytes; readEvents reads
// again until the queue is drained.
constexpr std::size_t kReadBufferBytes = std::size_t{64} * 1024;
} // namespace

InotifyFolderWatcher::InotifyFolderWatcher(AddWatch addWatch) : m_addWatch(std::move(addWatch))
{
    if (!m_addWatch)
        m_addWatch = [](int fd, const char* path, quint32 mask) { return ::inotify_add_watch(fd, path, mask); };
}

InotifyFolderWatcher::~InotifyFolderWatcher()
{
    stop();
}

QStringList InotifyFolderWatcher::start(const QStringList& folders, int latencyMs, std::function<void()> onChange)
{
    stop();
    m_onChange = std::move(onChange);
    m_batch = std::make_unique<QTimer>();
    m_batch->setSingleShot(true);
    m_batch->setInterval(latencyMs);
    // Each timer is its own connection context, so resetting it in stop also disconnects the
    // lambda that captures this.
    QObject::connect(m_batch.get(), &QTimer::timeout, m_batch.get(), [this] {
        if (m_onChange)
            m_onChange();
    });
    m_listing = std::make_unique<QTimer>();
    // Listing never runs more often than kMinimumListingIntervalMs, however short the latency, and
    // setFolders starts it only once some folder has to be listed.
    m_listing->setInterval(std::max(latencyMs, kMinimumListingIntervalMs));
    QObject::connect(m_listing.get(), &QTimer::timeout, m_listing.get(), [this] { listUnwatched(); });
    m_identityCheck = std::make_unique<QTimer>();
    m_identityCheck->setInterval(kIdentityCheckMs);
    QObject::connect(m_identityCheck.get(), &QTimer::timeout, m_identityCheck.get(), [this] { checkIdentities(); });
    // It runs even without a descriptor; it then finds no watched folders and does nothing.
    m_identityCheck->start();

    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        // Listing every folder still notices every change, only later.
        Diagnostics::print(QStringLiteral("Folder watch unavailable (") + systemErrorText(errno) +
                           QStringLiteral("): listing the folders every ") + QString::number(m_listing->interval()) +
                           QStringLiteral(" ms instead"));
    } else {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    }
    return setFolders(folders);
}

void InotifyFolderWatcher::stop()
{
    // The notifier goes before the descriptor is closed, so it never polls a closed or reused
    // descriptor.
    m_notifier.reset();
    m_batch.reset();
    m_listing.reset();
    m_identityCheck.reset();
    m_folders.clear();
    m_watches.clear();
    m_identities.clear();
    m_listed.clear();
    m_onChange = {};
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QStringList InotifyFolderWatcher::setFolders(const QStringList& folders)
{
    // Before start or after stop there are no timers and no descriptor: nothing is watched and the
    // result is empty.
    if (!m_listing)
        return {};
    QStringList wanted;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            wanted.append(folder);
        }
    }
    // Folders no longer wanted lose their watch first; a descriptor shared with a still-wanted
    // name stays in the kernel.
    for (const QString& folder : watchedFolders()) {
        if (!seen.contains(folder))
            unwatch(folder);
    }
    for (auto it = m_listed.begin(); it != m_listed.end();) {
        it = seen.contains(it.key()) ? std::next(it) : m_listed.erase(it);
    }
    // In the given order, so under a low watch limit the first folders get the watches.
    for (const QString& folder : wanted) {
        // Folders already watched or listed keep their state, so repeating the same list adds no
        // watches and keeps each listing baseline.
        if (!m_watches.contains(folder) && !m_listed.contains(folder) && !watch(folder))
            m_listed.insert(folder, list(folder));
    }
    m_folders = wanted;
    if (m_listed.isEmpty())
        m_listing->stop();
    else if (!m_listing->isActive())
        m_listing->start();
    return watchedFolders();
}

qsizetype InotifyFolderWatcher::watchedFolderCount() const
{
    // Two names of one folder share one watch.
    const QList<int> descriptors = m_watches.values();
    // inotify_add_watch returns the existing descriptor when the same folder is added again, so
    // distinct descriptors count folders, not names.
    return QSet<int>(descriptors.begin(), descriptors.end()).size();
}

template <typename Map>
QStringList InotifyFolderWatcher::inGivenOrder(const Map& folders) const
{
    QStringList ordered;
    for (const QString& folder : m_folders) {
        if (folders.contains(folder))
            ordered.append(folder);
    }
    return ordered;
}

QStringList InotifyFolderWatcher::listedFolders() const
{
    return inGivenOrder(m_listed);
}

QStringList InotifyFolderWatcher::watchedFolders() const
{
    return inGivenOrder(m_watches);
}

InotifyFolderWatcher::Listing InotifyFolderWatcher::list(const QString& folder)
{
    Listing listing;
    const QDir dir(folder);
    listing.exists = QFileInfo(folder).isDir();
    if (!listing.exists)
        return listing;
    listing.names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // The listing is read unsorted and two listings are compared with !=, so the names are sorted
    // to keep that comparison independent of directory order.
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

bool InotifyFolderWatcher::watch(const QString& folder)
{
    if (m_fd < 0 || !QFileInfo(folder).isDir())
        return false;
    // A folder given as a link is followed: plug-in folders are often links to another disk.
    const int wd = m_addWatch(m_fd, QFile::encodeName(folder).constData(), kChangeMask | IN_ONLYDIR);
    if (wd < 0) {
        const int error = errno;
        // Only the first ENOSPC, the per-user watch limit, is reported; any failure leaves the
        // folder to the caller to list.
        if (error == ENOSPC && !m_warnedAboutLimit) {
            m_warnedAboutLimit = true;
            Diagnostics::print(QStringLiteral("Folder watch limit reached at ") + folder +
                               QStringLiteral(": folders without a watch are listed every ") +
                               QString::number(m_listing->interval()) + QStringLiteral(" ms instead"));
        }
        return false;
    }
    m_watches.insert(folder, wd);
    // Device and inode let checkIdentities notice when this name starts leading to another folder;
    // if stat fails here, the next check re-watches it.
    if (const std::optional<Identity> now = identity(folder))
        m_identities.insert(folder, *now);
    return true;
}

void InotifyFolderWatcher::unwatch(const QString& folder)
{
    m_identities.remove(folder);
    const int wd = m_watches.take(folder);
    const QList<int> others = m_watches.values();
    if (!others.contains(wd))
        ::inotify_rm_watch(m_fd, wd);
}

void InotifyFolderWatcher::listUnwatched()
{
    bool qualifies = false;
    const QStringList folders = listedFolders();
    for (const QString& folder : folders) {
        const Listing before = m_listed.value(folder);
        // Watched first, then listed: nothing can slip in between the two.
        const bool watched = watch(folder);
        const Listing now = list(folder);
        // A folder recorded as missing that now exists, even empty, compares unequal and raises a
        // change.
        if (now != before)
            qualifies = true;
        if (watched)
            m_listed.remove(folder);
        else
            m_listed.insert(folder, now);
    }
    if (m_listed.isEmpty())
        m_listing->stop();
    if (qualifies)
        changed();
}

std::optional<InotifyFolderWatcher::Identity> InotifyFolderWatcher::identity(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

void InotifyFolderWatcher::checkIdentities()
{
    // The watch stays on the folder it was made on: a name that now leads elsewhere is watched
    // anew (or listed), and what it holds now may differ, so it counts as a change.
    bool moved = false;
    const QStringList folders = watchedFolders();
    for (const QString& folder : folders) {
        const auto it = m_identities.constFind(folder);
        const std::optional<Identity> now = identity(folder);
        // A name also counts as moved when stat fails now or when no identity was recorded at
        // watch time.
        if (now && it != m_identities.cend() && *it == *now)
            continue;
        // Unwatch comes first so the new descriptor, which differs for a different folder,
        // replaces the old entry.
        unwatch(folder);
        if (!watch(folder))
            m_listed.insert(folder, list(folder));
        moved = true;
    }
    if (!m_listed.isEmpty() && m_listing && !m_listing->isActive())
        m_listing->start();
    if (moved)
        changed();
}

void InotifyFolderWatcher::readEvents()
{
    alignas(inotify_event) std::array<char, kReadBufferBytes> buffer{};
    bool qualifies = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer.data(), buffer.size());
        // The descriptor is non-blocking, so a drained queue ends the loop with -1 instead of
        // waiting.
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof(inotify_event));
            handleEvent(event.wd, event.mask, qualifies);
            // The kernel pads each event's name into len, so the next header starts right after
            // those bytes.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (qualifies)
        changed();
}

void InotifyFolderWatcher::handleEvent(int wd, quint32 mask, bool& qualifies)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were dropped: something may have changed.
        qualifies = true;
        return;
    }
    if (mask & (IN_IGNORED | IN_MOVE_SELF)) {
        // The folder went away or moved (the watch would follow it elsewhere): list its name
        // until a folder stands there again.
        const bool ours = std::find(m_watches.cbegin(), m_watches.cend(), wd) != m_watches.cend();
        if (ours) {
            // After IN_MOVE_SELF the kernel keeps the watch on the moved folder, so it is removed
            // here; after IN_IGNORED it is already gone.
            if (mask & IN_MOVE_SELF)
                ::inotify_rm_watch(m_fd, wd);
            loseWatch(wd);
            qualifies = true;
        }
        return;
    }
    if (mask & kChangeMask)
        qualifies = true;
}

void InotifyFolderWatcher::loseWatch(int wd)
{
    // Every name sharing the descriptor moves to listing with its current listing as baseline; for
    // a deleted folder that records it as missing.
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it.value() == wd) {
            m_listed.insert(it.key(), list(it.key()));
            m_identities.remove(it.key());
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    if (m_listing && !m_listing->isActive())
        m_listing->start();
}

void InotifyFolderWatcher::changed()
{
    // A running batch timer is left alone, so all changes within latencyMs of the first yield one
    // callback, latencyMs after that first change.
    if (m_batch && !m_batch->isActive())
        m_batch->start();
    // Unlike the callback, m_onActivity is called for every detected change, without waiting for
    // the batch.
    if (m_onActivity)
        m_onActivity();
}
