/*
 * Converts libplist trees to Qt values and back, and picks single strings or chosen keys out of a
 * tree without converting it whole. toVariant walks arrays and dictionaries recursively down to a
 * depth limit. fromVariant builds a fresh node tree that the caller frees. libplistRoot refuses
 * bad sizes and runs the XML or binary guard before handing the bytes to libplistParse. Every
 * dictionary walk goes through forEachEntry.
 */
#include "Platform/LibplistValues.h"

#include "Platform/PropertyListGuards.h"
#include "Platform/PropertyListKeyNames.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cstdlib>
#include <string_view>

namespace LibplistValues {

namespace {

// The root is read at depth 0, so a node 65 levels below it comes back as an invalid QVariant
// instead of being converted.
constexpr int kMaxDepth = 64;

using PropertyListGuards::binaryWithinLimits;
using PropertyListGuards::kMaxPlistBytes;
using PropertyListGuards::xmlWithinLimits;
using PropertyListKeyNames::keyReadsAs;
using PropertyListKeyNames::keyReadsAsName;

// Every entry of a libplist dictionary in order, its key freed once `visit` has seen it; none
// when libplist gives no iterator.
template <class Visit>
void forEachEntry(plist_t dict, Visit visit)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it)
        return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        // libplist marks the end of the entries with a null key.
        if (!key)
            break;
        visit(static_cast<const char*>(key), value);
        // The key is freed right after visit returns, so visit must copy any text it keeps and
        // must not store the pointer.
        std::free(key);
    }
    std::free(it);
}

} // namespace

QVariant toVariant(plist_t node, int depth)
{
    // Null input or a node past the limit yields an invalid QVariant, which still takes its slot
    // in the parent list or map.
    if (!node || depth > kMaxDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // By pointer and length: plist_get_string_val asserts on a length it disagrees with.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        // The length is passed explicitly, and a null pointer reads as an empty QString.
        return value ? QString::fromUtf8(value, static_cast<qsizetype>(length)) : QString();
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Read as unsigned and returned as qint64, the integer type the readers hand out.
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        // usec / 1000 below drops anything under a millisecond: usec 250700 adds 250 ms.
        plist_get_date_val(node, &sec, &usec);
        // Property-list dates count from 2001-01-01 UTC.
        return QDateTime::fromSecsSinceEpoch(978307200LL + sec, Qt::UTC).addMSecs(usec / 1000);
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        // The bytes are copied into the QByteArray before libplist's buffer is freed.
        QByteArray bytes(value, static_cast<qsizetype>(length));
        std::free(value);
        return bytes;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(static_cast<qsizetype>(count));
        for (uint32_t i = 0; i < count; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        forEachEntry(node, [&map, depth](const char* key, plist_t value) {
            // insert replaces an earlier value under the same key, so of two entries that decode
            // alike the later one wins.
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
        });
        return map;
    }
    default:
        return {};
    }
}

plist_t fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // All four integer types become unsigned nodes through toULongLong.
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, fromVariant(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        return dict;
    }
    default:
        // A QDateTime falls through to here, so it is written as text and reads back from
        // toVariant as a QString.
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

std::optional<QString> libplistText(plist_t node)
{
    // Null or non-string gives nullopt, so callers can tell an absent value from empty text.
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    return value ? QString::fromUtf8(value, static_cast<qsizetype>(length)) : QString();
}

std::optional<QString> libplistComponentName(plist_t components)
{
    if (!components || plist_get_node_type(components) != PLIST_ARRAY)
        return std::nullopt;
    const uint32_t count = plist_array_get_size(components);
    if (count == 0)
        return std::nullopt;
    // Every item must be a dictionary: [dict, "x"] gives nullopt even though the first entry is
    // fine.
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(components, i);
        if (!item || plist_get_node_type(item) != PLIST_DICT)
            return std::nullopt;
    }
    plist_t first = plist_array_get_item(components, 0);
    // Every entry is looked at: a map of them keeps the last one whose key reads as "name".
    plist_t name = nullptr;
    forEachEntry(first, [&name](const char* key, plist_t value) {
        if (keyReadsAsName(key))
            name = value;
    });
    // With no matching key, name stays null and libplistText returns nullopt.
    return libplistText(name);
}

std::vector<plist_t> libplistItems(plist_t dict, const QList<QByteArray>& keys)
{
    // One slot per wanted key, in the order of keys, null until an entry matches.
    std::vector<plist_t> values(size_t(keys.size()), nullptr);
    forEachEntry(dict, [&values, &keys](const char* key, plist_t value) {
        const std::string_view name(key);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // A wanted key holding a NUL can never be named by the C strings libplist gives.
            const QByteArray& wanted = keys[i];
            // All wanted keys are tried for each entry, and a later match overwrites the slot, so
            // the last matching entry wins.
            if (!wanted.contains('\0') && keyReadsAs(name, std::string_view(wanted.constData(), size_t(wanted.size()))))
                values[size_t(i)] = value;
        }
    });
    return values;
}

plist_t libplistParse(const QByteArray& bytes)
{
    plist_t root = nullptr;
    // On failure root stays null; libplistRoot's size limit keeps the uint32_t length exact.
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    return root;
}

plist_t libplistRoot(const QByteArray& bytes)
{
    // Empty input and anything over kMaxPlistBytes are refused before either guard runs.
    if (bytes.isEmpty() || bytes.size() > kMaxPlistBytes)
        return nullptr;
    // The same choice of reader plist_from_memory makes, so the matching check runs.
    const bool binary = plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size())) != 0;
    if (binary ? !binaryWithinLimits(bytes) : !xmlWithinLimits(bytes))
        return nullptr;
    return libplistParse(bytes);
}

} // namespace LibplistValues
