#include "catalogue/ManufacturerCrossReference.h"

#include "catalogue/EntryNames.h"
#include "catalogue/PluginScanner.h"
#include "catalogue/PoolLoops.h"
#include "catalogue/ScanRecord.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <utility>

namespace Scanning {

namespace {

inline char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

/// Whether two keys are the same lower-cased name.
bool sameFoldKey(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

/// Makes `text` share the copy `seen` holds of the same text, or keeps it there as the first.
void shareText(QString& text, QSet<QString>& seen)
{
    const auto known = seen.constFind(text);
    if (known != seen.cend())
        text = *known;
    else
        seen.insert(text);
}

/// The records of one shard grouped by name (lower-cased), each group in record order. Keyed
/// by the hash the reading tasks worked out, so no name is hashed again here.
class NameGroups {
public:
    explicit NameGroups(const std::vector<ScanRecord*>& shard) : m_groupOf(shard.size())
    {
        size_t capacity = 16;
        while (capacity < shard.size() * 2)
            capacity *= 2;
        m_slots.assign(capacity, kEmpty);
        const size_t mask = capacity - 1;
        for (size_t i = 0; i < shard.size(); ++i) {
            const ScanRecord* record = shard[i];
            // The shard was picked by the hash's low bits: its other bits pick the slot.
            size_t slot = size_t(record->foldedHash >> 32) & mask;
            for (;; slot = (slot + 1) & mask) {
                if (m_slots[slot] == kEmpty) {
                    m_slots[slot] = quint32(m_firstOf.size());
                    m_groupOf[i] = quint32(m_firstOf.size());
                    m_firstOf.push_back(quint32(i));
                    break;
                }
                const ScanRecord* first = shard[m_firstOf[m_slots[slot]]];
                if (first->foldedHash == record->foldedHash && sameFoldKey(foldKey(*first), foldKey(*record))) {
                    m_groupOf[i] = m_slots[slot];
                    break;
                }
            }
        }
    }

    size_t count() const { return m_firstOf.size(); }
    /// The group of the shard's i-th record.
    quint32 of(size_t i) const { return m_groupOf[i]; }

private:
    static constexpr quint32 kEmpty = ~quint32(0);
    std::vector<quint32> m_slots;   // group index, or kEmpty
    std::vector<quint32> m_firstOf; // each group's first record
    std::vector<quint32> m_groupOf; // each record's group
};

/// The name a manufacturer is shown as: `normalization` (the scanner's fixed table) looked up
/// lower-cased.
QString shownSpelling(const QString& manufacturer, const QHash<QString, QString>& normalization)
{
    // Every key is plain ASCII: a plain ASCII name is matched against them as lower-cased in
    // place, without a lower-cased copy (most names match none, and differ in length already).
    // Kept in a plain list, which is gone through far faster than the hash's buckets.
    if (isAscii(manufacturer)) {
        static const std::vector<std::pair<QString, QString>> spellings = [] {
            const QHash<QString, QString>& table = PluginScanner::manufacturerNormalization();
            return std::vector<std::pair<QString, QString>>(table.keyValueBegin(), table.keyValueEnd());
        }();
        const auto known = std::find_if(spellings.cbegin(), spellings.cend(), [&manufacturer](const auto& spelling) {
            return sameFoldKey(manufacturer, spelling.first);
        });
        return known == spellings.cend() ? manufacturer : known->second;
    }
    return normalization.value(manufacturer.toLower(), manufacturer);
}

/// The manufacturer clean-up of one shard: every record of a name, in record order.
void crossReferenceShard(const std::vector<ScanRecord*>& shard, const QHash<QString, QString>& normalization)
{
    const NameGroups groups(shard);
    constexpr quint32 kNone = ~quint32(0);
    struct Group {
        bool hasVendor = false;
        bool fromAudioUnit = false;
        QString vendor; // as read, then as shown
        // The first record of each distinct spelling of the name, chained through `nextSpelling`.
        quint32 firstSpelling = kNone;
    };
    std::vector<Group> byName(groups.count());
    for (size_t i = 0; i < shard.size(); ++i) {
        const ScanRecord* record = shard[i];
        if (record->genericManufacturer)
            continue;
        // Audio Units carry the most reliable vendor texts: they override, and the last one
        // of a name wins. Other formats only fill names no Audio Unit names, and the first wins.
        const bool audioUnit = record->plugin.format == PluginFormat::au;
        Group& group = byName[groups.of(i)];
        if (!group.hasVendor || audioUnit)
            group = {true, audioUnit, record->plugin.manufacturer, group.firstSpelling};
    }
    QHash<QString, QString> shownAs; // manufacturer -> display name after normalisation
    const auto shown = [&shownAs, &normalization](const QString& manufacturer) -> const QString& {
        auto known = shownAs.constFind(manufacturer);
        if (known == shownAs.cend())
            known = shownAs.insert(manufacturer, shownSpelling(manufacturer, normalization));
        return *known;
    };
    for (Group& group : byName) {
        if (group.hasVendor)
            group.vendor = shown(group.vendor);
    }
    QSet<QString> versions; // a few texts repeat across thousands of records: one copy each
    std::vector<quint32> nextSpelling(shard.size(), kNone);
    for (size_t i = 0; i < shard.size(); ++i) {
        ScanRecord* record = shard[i];
        AudioPlugin& plugin = record->plugin;
        Group& group = byName[groups.of(i)];
        // Records of one name share one name text (and one sort key: the sort's ties end on it).
        quint32* link = &group.firstSpelling;
        while (*link != kNone && shard[*link]->plugin.name != plugin.name)
            link = &nextSpelling[*link];
        if (*link == kNone) {
            *link = quint32(i);
        } else {
            const ScanRecord* same = shard[*link];
            plugin.name = same->plugin.name;
            record->sortKey = same->sortKey;
        }
        if (plugin.version)
            shareText(*plugin.version, versions);
        plugin.manufacturer = group.hasVendor ? group.vendor : shown(plugin.manufacturer);
    }
}

} // namespace

size_t foldedHashOf(QStringView key)
{
    quint64 hash = 0xcbf29ce484222325ull;
    for (QChar c : key)
        hash = (hash ^ asciiLower(c.unicode())) * 0x100000001b3ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return size_t(hash);
}

bool isGenericManufacturer(const QString& manufacturer)
{
    // Lower-casing never shortens a text, so a name longer than all of these needs no lower-cased copy.
    static const qsizetype kLongestGeneric = [] {
        qsizetype longest = 0;
        for (const QString& name : PluginScanner::genericManufacturers())
            longest = std::max(longest, name.size());
        return longest;
    }();
    if (manufacturer.size() > kLongestGeneric)
        return false;
    // The generic names are plain ASCII: a plain ASCII text matches one without a copy. Kept
    // in a plain list, which a scan goes through for every bundle far faster than the set.
    if (isAscii(manufacturer)) {
        static const std::vector<QString> generic(PluginScanner::genericManufacturers().cbegin(),
                                                  PluginScanner::genericManufacturers().cend());
        return std::any_of(generic.cbegin(), generic.cend(),
                           [&manufacturer](const QString& name) { return sameFoldKey(manufacturer, name); });
    }
    return PluginScanner::genericManufacturers().contains(manufacturer.toLower());
}

void crossReference(const std::vector<ScanRecord*>& records, WorkPool& pool)
{
    constexpr size_t kShards = 256;
    // Each record's shard is read on the pool: the records lie scattered through memory, and
    // this thread then deals them out from one array.
    std::vector<quint8> shardOf(records.size());
    forChunks(pool, records.size(), [&records, &shardOf](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            shardOf[i] = quint8(records[i]->foldedHash % kShards);
    });
    std::array<std::vector<ScanRecord*>, kShards> shards; // each in record order
    for (std::vector<ScanRecord*>& shard : shards)
        shard.reserve(records.size() / kShards * 2);
    for (size_t i = 0; i < records.size(); ++i)
        shards[shardOf[i]].push_back(records[i]);
    const QHash<QString, QString>& normalization = PluginScanner::manufacturerNormalization();
    forEachOnPool(pool, kShards,
                  [&shards, &normalization](size_t shard) { crossReferenceShard(shards[shard], normalization); });
}

} // namespace Scanning
