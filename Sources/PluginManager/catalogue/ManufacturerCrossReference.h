#pragma once

#include "catalogue/WorkPool.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

/// The manufacturer clean-up after the walk: every record of one plug-in name gets the same,
/// best-known manufacturer, and known spellings of vendor names become one shown name.
namespace Scanning {

struct ScanRecord;

/// Hash of a key with its ASCII letters lower-cased (FNV-1a, mixed so that low and high bits
/// both spread).
size_t foldedHashOf(QStringView key);

/// Whether a manufacturer carries no information (genericManufacturers, any case).
bool isGenericManufacturer(const QString& manufacturer);

/// The manufacturer clean-up: one vendor text per plug-in name, then the shown spellings.
/// Every record of a name falls in one shard, so the shards are worked side by side on the
/// pool, each walking its records in record order.
void crossReference(const std::vector<ScanRecord*>& records, WorkPool& pool);

} // namespace Scanning
