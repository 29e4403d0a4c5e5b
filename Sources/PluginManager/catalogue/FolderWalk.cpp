#include "catalogue/FolderWalk.h"

#include "Platform/Diagnostics.h"
#include "catalogue/DisabledLayout.h"
#include "catalogue/EntryNames.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace Scanning {

namespace {

// Deeper than any real plug-in folder; a deeper tree is a loop of links or a prank, and
// walking it would only run into the path-length limit.
constexpr int kMaxFolderDepth = 256;
// Bundles read per task: enough to amortise opening the folder, few enough to spread
// a folder of thousands over every worker.
constexpr size_t kBundlesPerTask = 16;

/// Bundle entries of one listed folder that one reading task takes.
using BundleBatch = std::vector<FolderEntry*>;

void readBundles(FolderWalk& walk, const FolderNode& node, const QByteArray& folderPath, const BundleBatch& batch)
{
    const int fd = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // gone since it was listed: its bundles make no records
    size_t made = 0;
    for (FolderEntry* entry : batch) {
        BundleFacts facts = readBundleFacts(fd, entry->name, entry->type);
        if (!facts.present)
            continue;
        const QString path = joinedPath(node.path, entry->name);
        const FolderId identity = facts.identity;
        const bool identityOfInfo = facts.identityOfInfo;
        const bool viaLink = facts.viaLink;
        ScanRecord& record =
            entry->record->emplace(annotated(makeRecord(std::move(facts), entry->name, path, walk.format, walk.rules)));
        record.identity = identity;
        record.identityOfInfo = identityOfInfo;
        record.viaLink = viaLink;
        ++made;
    }
    ::close(fd);
    walk.recordCount += made;
}

/// Whether a listed entry belongs in the tree; prints why a plug-in candidate is left out.
bool keepEntry(FolderWalk& walk, int fd, const DirEntry& entry, bool isBundle, int depth, const QByteArray& folderPath)
{
    if (!isBundle && (entry.type == DT_REG || entryKind(fd, entry.name, entry.type) != EntryKind::folder))
        return false;
    if (!isValidUtf8(entry.name)) {
        // Its decoded path would not exist, and every later operation on it would fail.
        Diagnostics::print(
            QStringLiteral("⚠️ Skipped a %1 whose name is not valid UTF-8 in %2")
                .arg(isBundle ? QStringLiteral("bundle") : QStringLiteral("folder"), QFile::decodeName(folderPath)));
        return false;
    }
    if (!isBundle && depth >= kMaxFolderDepth) {
        if (!walk.depthWarned.exchange(true))
            Diagnostics::print(QStringLiteral("⚠️ Folders nested deeper than %1 levels were not scanned, in %2")
                                   .arg(kMaxFolderDepth)
                                   .arg(QFile::decodeName(folderPath)));
        return false;
    }
    return true;
}

/// The (device, inode) of the bundle at `path`, links followed.
std::optional<FolderId> bundleIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

/// Takes a bundle's record (it stays in the tree) unless the same bundle, reached by another
/// name, was taken before: the first place met keeps it, except that a link yields to the
/// bundle's own entry (moving a link would leave the bundle where hosts still load it).
/// Its paths were made from the place the folder was listed from; when this walk reached
/// the folder by another way (a link), they follow this way.
void takeRecord(const FolderWalk& walk, const FolderNode& node, const QString& folderPath, FolderEntry& entry,
                std::vector<ScanRecord*>& records, BundlePlaces& places)
{
    ScanRecord& record = **entry.record;
    auto seen = places.constFind(record.identity);
    if (seen != places.cend() && record.identityOfInfo) {
        // Two bundles may share one Info.plist (hard links, as a linked backup copy makes):
        // only the bundles' own identities tell whether this is the one met before. Rare, so
        // asked here rather than for every bundle.
        const std::optional<FolderId> own = bundleIdentity(joinedPath(folderPath, entry.name));
        if (!own)
            return; // gone since it was read
        if (own != bundleIdentity(records[*seen]->plugin.currentPath)) {
            record.identity = *own;
            record.identityOfInfo = false;
            seen = places.constFind(record.identity);
        }
    }
    if (seen != places.cend() && !(records[*seen]->viaLink && !record.viaLink))
        return;
    if (folderPath != node.path) {
        const QString path = joinedPath(folderPath, entry.name);
        placeRecord(record.plugin, path, walk.format, walk.rules);
    }
    if (seen != places.cend()) {
        records[*seen] = &record;
        return;
    }
    places.insert(record.identity, records.size());
    records.push_back(&record);
}

} // namespace

QStringList rootFolders(PluginFormat format)
{
    return PluginFormats::systemPaths(format) + DisabledLayout::disabledFolders(format);
}

void listFolder(WorkPool& pool, FolderWalk& walk, FolderNode& node, const QByteArray& folderPath, int depth)
{
    FolderReader folder(AT_FDCWD, folderPath);
    if (!folder.isOpen()) {
        Diagnostics::print(QStringLiteral("❌ Error scanning directory ") + QFile::decodeName(folderPath) +
                           QStringLiteral(": ") + folder.errorText());
        return;
    }
    node.id = folder.identity();
    node.opened = true;
    node.path = QFile::decodeName(folderPath);
    {
        // A link back to a folder already walked (a parent, say) would make the walk endless.
        const std::lock_guard lock(walk.mutex);
        if (walk.lister.contains(node.id))
            return;
        walk.lister.insert(node.id, &node);
    }
    const int fd = folder.fd();
    std::vector<DirEntry> listed = folder.entriesIn(node.names);
    // Reading tasks hold pointers to the entries while the rest are still being kept: room
    // for all of them now, so that keeping more never moves the ones already handed out.
    node.entries.reserve(listed.size());
    node.records.reserve(size_t(std::count_if(listed.cbegin(), listed.cend(), [&walk](const DirEntry& entry) {
        return entry.name.endsWith(walk.bundleExtension);
    })));
    std::vector<std::unique_ptr<FolderNode>> children;
    BundleBatch batch;
    const auto postBatch = [&pool, &walk, &node, &folderPath, &batch] {
        pool.post([&walk, &node, folderPath, batch = std::move(batch)] { readBundles(walk, node, folderPath, batch); });
        batch = {};
    };
    for (DirEntry& entry : listed) {
        // A bundle is never descended into: a bundle inside a bundle is not a plug-in of its own.
        // The extension has no dot of its own, so a name ending in it has it after its last dot.
        const bool isBundle = entry.name.endsWith(walk.bundleExtension);
        if (!keepEntry(walk, fd, entry, isBundle, depth, folderPath))
            continue;
        FolderEntry& kept = node.entries.emplace_back(FolderEntry{std::move(entry.name), entry.type, nullptr, nullptr});
        if (isBundle) {
            kept.record = &node.records.emplace_back();
            batch.push_back(&kept);
            if (batch.size() == kBundlesPerTask)
                postBatch();
            continue;
        }
        kept.child = children.emplace_back(std::make_unique<FolderNode>()).get();
        pool.post([&pool, &walk, child = kept.child, path = folderPath + '/' + kept.name, depth] {
            listFolder(pool, walk, *child, path, depth + 1);
        });
    }
    if (!batch.empty())
        postBatch();
    if (!children.empty()) {
        const std::lock_guard lock(walk.mutex);
        std::move(children.begin(), children.end(), std::back_inserter(walk.folders));
    }
}

void collectRecords(FolderWalk& walk, std::vector<ScanRecord*>& records, BundlePlaces& places)
{
    if (!walk.root.opened)
        return;
    struct Frame {
        FolderNode* node;
        size_t next;
        QString path;
    };
    QSet<FolderId> visited{walk.root.id};
    std::vector<Frame> stack{{walk.lister.value(walk.root.id), 0, walk.path}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->entries.size()) {
            stack.pop_back();
            continue;
        }
        FolderEntry& entry = top.node->entries[top.next++];
        if (!entry.child) {
            if (entry.record && entry.record->has_value())
                takeRecord(walk, *top.node, top.path, entry, records, places);
            continue;
        }
        if (!entry.child->opened || visited.contains(entry.child->id))
            continue;
        visited.insert(entry.child->id);
        FolderNode* lister = walk.lister.value(entry.child->id);
        stack.push_back({lister, 0, top.path + QLatin1Char('/') + QFile::decodeName(entry.name)});
    }
}

void releaseTrees(std::deque<FolderWalk>& walks, WorkPool& pool)
{
    // One task per few folders on every thread: freeing waits on memory more than on a core.
    constexpr size_t kFoldersPerTask = 16;
    for (FolderWalk& walk : walks) {
        pool.post([&walk] {
            const auto entries = std::move(walk.root.entries);
            const auto records = std::move(walk.root.records);
            walk.lister = {};
        });
        for (size_t begin = 0; begin < walk.folders.size(); begin += kFoldersPerTask)
            pool.post([&walk, begin, end = std::min(begin + kFoldersPerTask, walk.folders.size())] {
                for (size_t i = begin; i < end; ++i)
                    walk.folders[i].reset();
            });
    }
    pool.wait();
    walks.clear();
}

} // namespace Scanning
