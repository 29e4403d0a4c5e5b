// The scan's Info.plist readers against libplist: on any bytes, the key-only map equals the
// full parse filtered to those keys, and the scan's fields equal what that map gives.

#include "FuzzSupport.h"
#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QDebug>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Equal as values: same kinds all the way down, a NaN equal to a NaN, a null text apart from an
// empty one (QVariant's own == would hide both).
bool same(const QVariant& a, const QVariant& b)
{
    // Kinds must match before any value comparison, so an integer 1 and a double 1.0 count as
    // different.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // Any NaN equals any NaN; other doubles compare bit for bit, so 0.0 and -0.0 differ
        // although == would call them equal.
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    case QMetaType::QString:
        // A null text and an empty one both convert to "", so nullness is compared on its own as
        // well.
        return a.toString().isNull() == b.toString().isNull() && a.toString() == b.toString();
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        // The sizes are compared first because this form of std::equal walks only x's length; each
        // pair is compared by same in turn.
        return x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin(), same);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // QMap keys come back sorted, so equal key lists mean the same key set, and each value is
        // then compared under its own key.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!same(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        // Kinds without their own case fall back to QVariant's own equality.
        return a == b;
    }
}

// Gives none for a missing key or one holding a non-text value; a present text, even empty, is
// given as it is.
std::optional<QString> textOf(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// What the scan's fields are promised to be, taken from a map of the three keys.
BundleInfo infoFrom(const QVariantMap& map)
{
    BundleInfo info{textOf(map, "CFBundleIdentifier"), textOf(map, "CFBundleShortVersionString"), std::nullopt};
    const QVariant components = map.value("AudioComponents");
    if (components.typeId() == QMetaType::QVariantList) {
        const QVariantList list = components.toList();
        // A name is taken only when every entry is a map: with [{name: "A"}, 3] the name stays
        // none.
        if (!list.isEmpty() && std::all_of(list.cbegin(), list.cend(), [](const QVariant& entry) {
                return entry.typeId() == QMetaType::QVariantMap;
            }))
            info.firstComponentName = textOf(list.first().toMap(), "name");
    }
    return info;
}

QString describe(const std::optional<QString>& text)
{
    // Keeps none, a null text and an empty text apart: (none), (null) and "".
    return !text ? QStringLiteral("(none)") : text->isNull() ? QStringLiteral("(null)") : '"' + *text + '"';
}

QString describe(const BundleInfo& info)
{
    return describe(info.bundleIdentifier) + ' ' + describe(info.shortVersion) + ' ' +
           describe(info.firstComponentName);
}

bool sameInfo(const BundleInfo& a, const BundleInfo& b)
{
    // Compares the described forms, so a null text and an empty one stay different here.
    return describe(a) == describe(b);
}

QString shown(const QVariantMap& map)
{
    QString text;
    QDebug(&text) << map;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    static const QList<QByteArray> kInfoKeys{"AudioComponents", "CFBundleIdentifier", "CFBundleShortVersionString"};
    // CFBundleName is not used by the scan, and "Missing" is expected to be absent from most
    // inputs, so the key-only parse is also tested on keys outside the scan's three.
    static const QList<QByteArray> kKeys{"AudioComponents", "CFBundleIdentifier", "CFBundleShortVersionString",
                                         "CFBundleName", "Missing"};

    const QVariantMap full = parsePropertyList(bytes);
    QVariantMap filtered;
    for (const QByteArray& key : kKeys) {
        const QString name = QString::fromUtf8(key);
        // Only keys the full parse holds are copied, so a key absent from the bytes must be absent
        // from the keyed map too, not present as an empty value.
        if (full.contains(name))
            filtered.insert(name, full.value(name));
    }
    const QVariantMap keyed = parsePropertyListKeys(bytes, kKeys);
    Fuzz::check(same(keyed, filtered), "parsePropertyListKeys differs from the filtered full parse",
                "keyed: " + shown(keyed) + "\nfull: " + shown(filtered));

    QVariantMap infoMap;
    for (const QByteArray& key : kInfoKeys) {
        const QString name = QString::fromUtf8(key);
        if (full.contains(name))
            infoMap.insert(name, full.value(name));
    }
    // Built from the full parse cut down to the scan's keys.
    const BundleInfo expected = infoFrom(infoMap);
    const BundleInfo read = parseBundleInfo(bytes);
    Fuzz::check(sameInfo(read, expected), "parseBundleInfo differs from the full parse",
                "read: " + describe(read) + "\nfull: " + describe(expected));
    // The key-only parse of just the scan's three keys, put through the same mapping, must give
    // the same fields as the full parse.
    Fuzz::check(sameInfo(infoFrom(parsePropertyListKeys(bytes, kInfoKeys)), expected),
                "the key-only map of the scan's keys differs from the full parse");
    return 0;
}
