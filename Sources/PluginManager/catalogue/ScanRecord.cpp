/*
 * Works out a plug-in's scan record so that each step reads the fields set before it.
 */
#include "catalogue/ScanRecord.h"

#include "catalogue/EntryNames.h"
#include "catalogue/ManufacturerCrossReference.h"

namespace Scanning {

ScanRecord annotated(AudioPlugin plugin)
{
    ScanRecord record;
    if (!isAscii(plugin.name))
        record.foldedName = plugin.name.toLower();
    record.plugin = std::move(plugin);
    // This must come after the move, because for an ASCII name foldKey reads record.plugin.name,
    // which is still empty before it.
    record.foldedHash = foldedHashOf(foldKey(record));
    record.genericManufacturer = isGenericManufacturer(record.plugin.manufacturer);
    record.sortKey = sortKeyOf(record.plugin.name);
    record.sortPrefix = codePointPrefix(record.sortKey);
    return record;
}

} // namespace Scanning
