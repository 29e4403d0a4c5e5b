#pragma once

#include "catalogue/FolderReader.h"
#include "catalogue/NameOrder.h"
#include "catalogue/PluginModels.h"

#include <QString>
#include <QStringView>

#include <cstddef>

namespace Scanning {

/// A record with the texts the manufacturer clean-up and the final sort compare. The
/// reading tasks work them out, so the single-threaded end of a scan only looks them up.
struct ScanRecord {
    AudioPlugin plugin;
    // The name lower-cased, the cross-reference key; null for a name in plain ASCII, which is
    // compared and hashed as lower-cased in place (see foldKey).
    QString foldedName;
    size_t foldedHash = 0; // of the key lower-cased, seedless: it picks the record's cross-reference shard
    bool genericManufacturer = false;
    QString sortKey;
    SortPrefix sortPrefix{}; // the code-point ranks of sortKey's first units, for a quick first compare
    FolderId identity{0, 0}; // see BundleFacts; none for Waves records
    bool identityOfInfo = false;
    bool viaLink = false;
};

/// The cross-reference key of a record: its lower-cased name, or the name itself where that
/// is plain ASCII. Either way, lower-casing its ASCII letters gives the lower-cased name.
inline QStringView foldKey(const ScanRecord& record)
{
    return record.foldedName.isNull() ? QStringView(record.plugin.name) : QStringView(record.foldedName);
}

/// The record with its cross-reference key, its hash and its sort key worked out.
ScanRecord annotated(AudioPlugin plugin);

} // namespace Scanning
