#pragma once

#include "Platform/FolderWatcher.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

/// FolderWatcher over inotify: one watch per given folder (creations, deletions and both
/// halves of a move among its own entries), nothing below it. A folder that gets no watch
/// (it does not exist, or the per-user watch limit is spent) is listed every latency
/// instead, and gets its watch as soon as it can.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    /// Adds one watch, as inotify_add_watch does (-1 and errno on failure).
    using AddWatch = std::function<int(int fd, const char* path, quint32 mask)>;

    /// `addWatch` stands in for inotify_add_watch (tests spend the watch limit early).
    explicit InotifyFolderWatcher(AddWatch addWatch = {});
    ~InotifyFolderWatcher() override;
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    QStringList start(const QStringList& folders, int latencyMs, std::function<void()> onChange) override;
    QStringList setFolders(const QStringList& folders) override;
    void stop() override;
    void setActivityHandler(const std::function<void()>& onActivity) override { m_onActivity = onActivity; }

    /// Watches in use now: one per watched folder.
    qsizetype watchedFolderCount() const;
    /// The folders listed every latency instead of watched.
    QStringList listedFolders() const;

    /// How often unwatched folders are listed at the least, whatever the latency.
    static constexpr int kMinimumListingIntervalMs = 100;
    /// How often a watched folder's identity is looked at: a folder given as a link follows the
    /// link's target, and a link retargeted (or replaced by a real folder) raises no event.
    static constexpr int kIdentityCheckMs = 1'000;

private:
    /// What a folder without a watch held when it was last listed.
    struct Listing {
        bool exists = false;
        QStringList names; // sorted
        bool operator==(const Listing&) const = default;
    };
    static Listing list(const QString& folder);
    /// The device and inode a folder name leads to now, links followed; none when it is no folder.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identity(const QString& folder);
    void checkIdentities();

    bool watch(const QString& folder);
    void unwatch(const QString& folder);
    void listUnwatched();
    void readEvents();
    void handleEvent(int wd, quint32 mask, bool& qualifies);
    void loseWatch(int wd);
    void changed();
    QStringList watchedFolders() const;
    /// The keys of `folders` in the order the folders were given.
    template <typename Map>
    QStringList inGivenOrder(const Map& folders) const;

    AddWatch m_addWatch;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_batch;
    std::unique_ptr<QTimer> m_listing;
    std::unique_ptr<QTimer> m_identityCheck;
    QStringList m_folders;                 // as given, in order
    QHash<QString, int> m_watches;         // watched folder -> watch descriptor
    QHash<QString, Identity> m_identities; // watched folder -> what it led to when its watch was made
    QHash<QString, Listing> m_listed;      // folder without a watch -> its last listing
    std::function<void()> m_onChange;
    std::function<void()> m_onActivity;
    bool m_warnedAboutLimit = false;
};
