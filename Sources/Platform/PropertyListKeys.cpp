#include "Platform/BinaryInfoReader.h"
#include "Platform/BinaryPlistLayout.h"
#include "Platform/LibplistValues.h"
#include "Platform/PropertyList.h"
#include "Platform/PropertyListGuards.h"
#include "Platform/PropertyListKeyNames.h"
#include "Platform/XmlKeyReader.h"

#include <QVariantList>

#include <optional>
#include <plist/plist.h>
#include <string_view>
#include <utility>
#include <vector>

// The key-only readers a scan runs on every bundle's Info.plist: their own readers for the plain
// files tools write, libplist behind the guards for anything else.

namespace {

using LibplistValues::libplistComponentName;
using LibplistValues::libplistItems;
using LibplistValues::libplistParse;
using LibplistValues::libplistRoot;
using LibplistValues::libplistText;
using LibplistValues::toVariant;
using PropertyListGuards::behindByteOrderMark;
using PropertyListGuards::kMaxPlistBytes;
using PropertyListKeyNames::keyReadsAsName;

// A reader's text.
QString textFrom(std::string_view text)
{
    return text.data() ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString();
}

// Builds a reader's values as QVariants, as parsePropertyList gives them.
struct VariantValues {
    using Value = QVariant;
    using Map = QVariantMap;
    using List = QVariantList;

    static Value fromMap(Map&& map) { return QVariant(map); }
    static Value fromList(List&& list) { return QVariant(list); }
    static Value fromBool(bool value) { return value; }
    static Value fromInteger(qint64 value) { return value; }
    static Value fromString(std::string_view text) { return textFrom(text); }
    static void append(List& list, Value&& value) { list.append(std::move(value)); }
    static void insert(Map& map, std::string_view key, Value&& value)
    {
        map.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), value);
    }
};

// Keeps of each value only what parseBundleInfo reports, as views into the file's bytes:
// no container and no text is built for the values it passes over.
struct InfoValues {
    struct Value {
        enum class Kind : unsigned char { other, string, list, dict };
        Kind kind = Kind::other;
        std::string_view text; // a string's text
        // A dictionary's "name" when that is a string; for a list, its first entry's, when
        // the list is not empty and holds dictionaries only.
        std::optional<std::string_view> name;
    };
    struct Map {
        std::optional<std::string_view> name;
        std::optional<std::string_view> identifier;
        std::optional<std::string_view> version;
        std::optional<std::string_view> componentName;
    };
    struct List {
        bool empty = true;
        bool dictsOnly = true;
        std::optional<std::string_view> firstName;
    };

    static std::optional<std::string_view> textOf(const Value& value)
    {
        return value.kind == Value::Kind::string ? std::optional(value.text) : std::nullopt;
    }
    static Value fromMap(Map&& map) { return {Value::Kind::dict, {}, map.name}; }
    static Value fromList(List&& list)
    {
        return {Value::Kind::list, {}, list.empty || !list.dictsOnly ? std::nullopt : list.firstName};
    }
    static Value fromBool(bool) { return {}; }
    static Value fromInteger(qint64) { return {}; }
    static Value fromString(std::string_view text) { return {Value::Kind::string, text, std::nullopt}; }
    static void append(List& list, Value&& value)
    {
        const bool dict = value.kind == Value::Kind::dict;
        if (list.empty && dict)
            list.firstName = value.name;
        list.empty = false;
        list.dictsOnly = list.dictsOnly && dict;
    }
    // A later entry of a key replaces an earlier one, whatever its type.
    static void insert(Map& map, std::string_view key, Value&& value)
    {
        if (key == "CFBundleIdentifier")
            map.identifier = textOf(value);
        else if (key == "CFBundleShortVersionString")
            map.version = textOf(value);
        else if (key == "AudioComponents")
            map.componentName = value.kind == Value::Kind::list ? value.name : std::nullopt;
        else if (keyReadsAsName(key))
            map.name = textOf(value);
    }
};

} // namespace

QVariantMap parsePropertyListKeys(const QByteArray& bytes, const QList<QByteArray>& keys)
{
    if (behindByteOrderMark(bytes))
        return parsePropertyListKeys(bytes.sliced(3), keys);
    if (bytes.isEmpty() || bytes.size() > kMaxPlistBytes)
        return {};
    if (bytes.front() == '<') {
        if (std::optional<QVariantMap> read = XmlKeyReader<VariantValues>(bytes, keys).read())
            return std::move(*read);
    }
    plist_t root = libplistRoot(bytes);
    if (!root)
        return {};
    QVariantMap result;
    if (plist_get_node_type(root) == PLIST_DICT) {
        const std::vector<plist_t> values = libplistItems(root, keys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (plist_t value = values[size_t(i)])
                result.insert(QString::fromUtf8(keys[i]), toVariant(value, 1));
        }
    }
    plist_free(root);
    return result;
}

BundleInfo parseBundleInfo(const QByteArray& bytes)
{
    // The keys parsePropertyListKeys would be asked for: the same reader takes the same path.
    static const QList<QByteArray> kKeys{"AudioComponents", "CFBundleIdentifier", "CFBundleShortVersionString"};
    const auto toText = [](const std::optional<std::string_view>& text) -> std::optional<QString> {
        if (!text)
            return std::nullopt;
        return textFrom(*text);
    };
    if (bytes.isEmpty() || bytes.size() > kMaxPlistBytes)
        return {};
    if (behindByteOrderMark(bytes))
        return parseBundleInfo(bytes.sliced(3));
    if (bytes.front() == '<') {
        if (std::optional<InfoValues::Map> read = XmlKeyReader<InfoValues>(bytes, kKeys).read())
            return {toText(read->identifier), toText(read->version), toText(read->componentName)};
    }
    plist_t root = nullptr;
    if (plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size())) != 0) {
        // The guard of libplistRoot, whose walk also tells whether the reader here can take the file.
        BinaryPlistLayout layout;
        bool plain = false;
        if (!layout.read(bytes) || !PropertyListGuards::binaryWithinLimits(layout, &plain))
            return {};
        if (plain) {
            if (std::optional<BundleInfo> read = BinaryInfoReader(layout).read())
                return std::move(*read);
        }
        root = libplistParse(bytes);
    } else {
        root = libplistRoot(bytes);
    }
    if (!root)
        return {};
    BundleInfo info;
    if (plist_get_node_type(root) == PLIST_DICT) {
        const std::vector<plist_t> values = libplistItems(root, kKeys);
        info.firstComponentName = libplistComponentName(values[0]);
        info.bundleIdentifier = libplistText(values[1]);
        info.shortVersion = libplistText(values[2]);
    }
    plist_free(root);
    return info;
}
