/*
 * Turns the scan's records into the final list: sortKeyOf and codePointPrefix give each record its
 * key and prefix, and inNameOrder packs these into SortEntry values, sorts them stably on the
 * pool, then moves each plug-in out of its record into list storage built in place.
 */
#include "catalogue/NameOrder.h"

#include "catalogue/ParallelStableSort.h"
#include "catalogue/PoolLoops.h"
#include "catalogue/ScanRecord.h"

namespace Scanning {

// NFC makes composed and decomposed spellings of one name equal keys.
QString sortKeyOf(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Unknown Plugin") : name.normalized(QString::NormalizationForm_C);
}

SortPrefix codePointPrefix(const QString& text)
{
    SortPrefix prefix{};
    for (qsizetype i = 0; i < 8; ++i) {
        quint64& word = prefix[size_t(i) / 4];
        // Each unit shifts the earlier ones up, so unit 0 ends in the top 16 bits of word 0, and
        // units past the end rank 0: "Ab" gives word 0 = 0x0041006200000000 and word 1 = 0.
        word = (word << 16) | (i < text.size() ? quint64(codePointRank(text.at(i).unicode())) : 0);
    }
    return prefix;
}

QList<AudioPlugin> inNameOrder(const std::vector<ScanRecord*>& records, WorkPool& pool)
{
    std::vector<SortEntry> order(records.size());
    forChunks(pool, records.size(), [&records, &order](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            order[i] = {records[i]->sortPrefix, records[i]->sortKey.constData(), records[i]->sortKey.size(),
                        records[i]};
    });
    stableSortOnPool(order, pool, [](const SortEntry& a, const SortEntry& b) { return sortsBefore(a, b); });
    // The empty list returns before anything is allocated.
    if (order.empty())
        return {};
    // The list's storage is built in place on the pool: a list of default records made first
    // on this thread spent tens of milliseconds on first touches of fresh memory alone.
    const auto count = static_cast<qsizetype>(order.size());
    QArrayDataPointer<AudioPlugin> storage(QTypedArrayData<AudioPlugin>::allocate(count));
    Q_CHECK_PTR(storage.data());
    AudioPlugin* out = storage.data();
    forChunks(pool, order.size(), [&order, out](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            new (out + i) AudioPlugin(std::move(order[i].record->plugin));
    });
    // Set only once every element has been constructed.
    storage.size = count;
    return QList<AudioPlugin>(std::move(storage));
}

} // namespace Scanning
