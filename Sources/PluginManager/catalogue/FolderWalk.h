#pragma once

#include "catalogue/BundleFacts.h"
#include "catalogue/FolderReader.h"
#include "catalogue/PluginModels.h"
#include "catalogue/ScanRecord.h"
#include "catalogue/WorkPool.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// The walk of the plug-in folders: each folder is listed on a task of the pool, and its
/// bundles are read in batches on others, into a tree that the records are taken from in
/// depth-first order afterwards.
namespace Scanning {

struct FolderNode;

/// One listed entry that may hold plug-ins: a bundle, or a folder to walk.
struct FolderEntry {
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
    FolderNode* child = nullptr; // null for a bundle; owned by the walk (FolderWalk::folders)
    // Bundles only: its slot in the folder's records, filled by a reading task.
    std::optional<ScanRecord>* record = nullptr;
};

/// One place a folder was reached. The first task to open a given folder lists it;
/// any other place reaching the same folder (through a link) only records its identity.
struct FolderNode {
    bool opened = false;
    FolderId id{0, 0};
    QString path;     // as the lister reached it: the records' paths start with it
    QByteArray names; // the entries' names, one block the names view (see FolderReader::entriesIn)
    std::vector<FolderEntry> entries;
    // One block for the folder's records rather than one allocation each: small blocks freed
    // among the rows' texts left part-used pages the window kept for good.
    std::vector<std::optional<ScanRecord>> records;
};

/// The walk of one root folder of one format. Tasks of the pool fill the tree; the
/// records are taken from it afterwards, in the order a depth-first walk meets them.
struct FolderWalk {
    FolderWalk(PluginFormat f, QString p, const FolderRules& r, std::atomic_bool& warned)
        : format(f), bundleExtension('.' + PluginFormats::fileExtensions(f).first().toLatin1()), path(std::move(p)),
          rules(r), depthWarned(warned)
    {
    }
    PluginFormat format;
    QByteArray bundleExtension; // with its dot: ".vst3"
    QString path;
    const FolderRules& rules;
    FolderNode root;
    std::mutex mutex;
    QHash<FolderId, FolderNode*> lister; // guarded by mutex while the walk runs
    // Every folder below the root, in one list rather than each under its parent, so that
    // they are freed side by side (guarded by mutex while the walk runs).
    std::vector<std::unique_ptr<FolderNode>> folders;
    std::atomic_bool& depthWarned;
    std::atomic<size_t> recordCount{0}; // records read, however many the collection keeps
};

/// The folders a format's bundles are looked for in, in walk order.
QStringList rootFolders(PluginFormat format);

/// Lists `folderPath` (reached at `depth` below the walk's root) into `node`, posting a
/// reading task per batch of bundles and a listing task per sub-folder. A folder that cannot
/// be listed is reported and left out; one already listed in this walk (a link back) is not
/// listed again.
void listFolder(WorkPool& pool, FolderWalk& walk, FolderNode& node, const QByteArray& folderPath, int depth);

/// Where each bundle of one format already stands in the record list, by its identity.
using BundlePlaces = QHash<FolderId, size_t>;

/// The records of one walked root, in depth-first order, each folder taken the first
/// time it is met. Iterative: a deep tree must not exhaust the stack.
void collectRecords(FolderWalk& walk, std::vector<ScanRecord*>& records, BundlePlaces& places);

/// Frees the walked trees, folder by folder on the pool: most of a tree is its records, the
/// largest allocations of a scan, and nothing of it is left for the caller.
void releaseTrees(std::deque<FolderWalk>& walks, WorkPool& pool);

} // namespace Scanning
