/*
 * Reads property lists into Qt maps and writes maps back out, both through libplist. A read goes
 * from the file's size check to parsePropertyList, which drops a byte-order mark, lets
 * libplistRoot guard and parse, and converts only a dictionary root.
 */
#include "Platform/PropertyList.h"

#include "Platform/LibplistValues.h"
#include "Platform/PropertyListGuards.h"

#include <QFile>

#include <cstdlib>
#include <plist/plist.h>

// The full parse into Qt values, and the writer: everything of a file, through libplist behind
// the guards. The key-only readers a scan uses are in PropertyListKeys.cpp.

using PropertyListGuards::kMaxPlistBytes;

QVariantMap parsePropertyList(const QByteArray& bytes)
{
    // The sliced bytes start with '<', so this recursion happens at most once.
    if (PropertyListGuards::behindByteOrderMark(bytes))
        return parsePropertyList(bytes.sliced(3));
    plist_t root = LibplistValues::libplistRoot(bytes);
    if (!root)
        return {};
    QVariantMap result;
    // Any other root type gives an empty map; the tree is freed either way.
    if (plist_get_node_type(root) == PLIST_DICT)
        result = LibplistValues::toVariant(root, 0).toMap();
    plist_free(root);
    return result;
}

QVariantMap readPropertyList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Checked before readAll so an oversized file is never loaded.
    if (file.size() > kMaxPlistBytes)
        return {};
    return parsePropertyList(file.readAll());
}

bool writePropertyList(const QString& path, const QVariantMap& values, bool binary)
{
    plist_t root = LibplistValues::fromVariant(values);
    char* out = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &out, &length);
    else
        plist_to_xml(root, &out, &length);
    plist_free(root);
    // out stays null when serialization fails.
    if (!out)
        return false;
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(out, length) == qint64(length);
    std::free(out);
    return ok;
}
