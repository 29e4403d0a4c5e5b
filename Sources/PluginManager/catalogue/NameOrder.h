#pragma once

#include "catalogue/PluginModels.h"
#include "catalogue/WorkPool.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <vector>

/// The order of a scan's result: by name in code-point order of the NFC form, case-sensitive,
/// stable, an empty name sorting as "Unknown Plugin".
namespace Scanning {

struct ScanRecord;

/// Code-point order of UTF-16 texts (plain UTF-16 unit order puts U+E000..U+FFFF after
/// the supplementary planes).
inline char32_t codePointRank(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    return unit >= 0xE000 ? char32_t(unit) - 0x800 : char32_t(unit) + 0x2000;
}

inline bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return codePointRank(pa[i].unicode()) < codePointRank(pb[i].unicode());
    }
    return a.size() < b.size();
}

/// What the final sort compares: the NFC form of the name, "Unknown Plugin" for none.
QString sortKeyOf(const QString& name);

/// Ranks of a text's first eight UTF-16 units, 16 bits each, four to a word.
using SortPrefix = std::array<quint64, 2>;

/// What the final sort moves: the prefix beside the record, so most compares stay in one array.
struct SortEntry {
    SortPrefix prefix;
    const QChar* key; // the record's sortKey, at hand without a visit to the record
    qsizetype keyLength;
    ScanRecord* record;
};

/// Ranks of the first eight UTF-16 units (the rank is a bijection onto 16 bits), so that
/// comparing two prefixes orders like codePointLess wherever the prefixes differ. Eight, not
/// four: many names share a vendor's or a product line's first word.
SortPrefix codePointPrefix(const QString& text);

/// Whether `a` sorts before `b`: codePointLess of their keys, decided by the prefixes
/// wherever they differ.
inline bool sortsBefore(const SortEntry& a, const SortEntry& b)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    // Equal names share one text (see crossReference): most ties end here.
    if (a.key == b.key && a.keyLength == b.keyLength)
        return false;
    return codePointLess(QStringView(a.key, a.keyLength), QStringView(b.key, b.keyLength));
}

/// The records in name order. Sorting compares prefixes held in one array; taking the
/// records out of the trees, scattered through memory, is spread over the pool.
QList<AudioPlugin> inNameOrder(const std::vector<ScanRecord*>& records, WorkPool& pool);

} // namespace Scanning
