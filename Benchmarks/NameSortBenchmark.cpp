// The scan's final sort at 100,000 records: the pool's stable sort against the standard
// library's std::stable_sort, alone and with std::execution::par (which runs serially where the
// standard library has no parallel back end, as without TBB), side by side in one run. The
// entries are those a scan sorts: names sharing vendors' first words, a third of them repeated
// across formats (and sharing one text, as the cross-reference leaves them), a few outside ASCII.

#include "catalogue/NameOrder.h"
#include "catalogue/ParallelStableSort.h"
#include "catalogue/WorkPool.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <execution>
#include <functional>
#include <random>
#include <vector>

namespace {

using Scanning::SortEntry;

constexpr int kRecords = 100000;
constexpr int kRounds = 41;

/// The names of a scan's records in walk order, repeated names sharing one text.
std::vector<QString> walkOrderNames()
{
    const QStringList vendors{"Acme Audio", "Blue Cat",        "Celemony",  "Dawn Labs", "Eventide",     "FabFilter",
                              "Goodhertz",  "iZotope",         "Klanghelm", "Lindell",   "Mäag",         "Native",
                              "Oeksound",   "Plugin Alliance", "Quiet Lab", "Sonible",   "Toneboosters", "u-he",
                              "Valhalla",   "Waves",           "Xfer",      "Zynaptiq"};
    const QStringList products{"Compressor", "EQ",     "Reverb", "Delay",      "Saturator", "Limiter",
                               "Chorus",     "Gate",   "Synth",  "Sampler",    "Tape",      "Console",
                               "Phaser",     "Filter", "Imager", "Échantillon"};
    std::mt19937 random(1);
    std::vector<QString> unique;
    for (int i = 0; unique.size() < size_t(kRecords * 2 / 3); ++i) {
        const QString& vendor = vendors.at(qsizetype(random() % vendors.size()));
        const QString& product = products.at(qsizetype(random() % products.size()));
        unique.push_back(QStringLiteral("%1 %2 %3").arg(vendor, product).arg(i));
    }
    std::vector<QString> names = unique;
    while (names.size() < size_t(kRecords))
        names.push_back(unique[random() % unique.size()]);
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

std::vector<SortEntry> entriesOf(const std::vector<QString>& names)
{
    std::vector<SortEntry> entries;
    entries.reserve(names.size());
    for (const QString& name : names)
        entries.push_back({Scanning::codePointPrefix(name), name.constData(), name.size(), nullptr});
    return entries;
}

bool sameOrder(const std::vector<SortEntry>& a, const std::vector<SortEntry>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const SortEntry& x, const SortEntry& y) { return x.key == y.key; });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    const std::vector<QString> names = walkOrderNames();
    const std::vector<SortEntry> unsorted = entriesOf(names);
    const auto less = [](const SortEntry& a, const SortEntry& b) { return Scanning::sortsBefore(a, b); };
    WorkPool pool(WorkPool::defaultThreadCount());
    struct Way {
        const char* name;
        std::function<void(std::vector<SortEntry>&)> sort;
        std::vector<double> milliseconds;
    };
    std::vector<Way> ways{
        {"pool's stable sort", [&](std::vector<SortEntry>& e) { Scanning::stableSortOnPool(e, pool, less); }, {}},
        {"std::stable_sort", [&](std::vector<SortEntry>& e) { std::stable_sort(e.begin(), e.end(), less); }, {}},
        {"std::stable_sort(par)",
         [&](std::vector<SortEntry>& e) { std::stable_sort(std::execution::par, e.begin(), e.end(), less); },
         {}},
    };
    std::vector<SortEntry> expected = unsorted;
    std::stable_sort(expected.begin(), expected.end(), less);
    for (int round = 0; round < kRounds; ++round) {
        // Who goes first turns round by round.
        for (size_t i = 0; i < ways.size(); ++i) {
            Way& way = ways[(i + size_t(round)) % ways.size()];
            std::vector<SortEntry> entries = unsorted;
            QElapsedTimer timer;
            timer.start();
            way.sort(entries);
            way.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!sameOrder(entries, expected)) {
                std::fprintf(stderr, "%s: not the stable order\n", way.name);
                return 1;
            }
        }
    }
    const double pooled = median(ways[0].milliseconds);
    std::printf("name sort of %d records, median of %d rounds, pool of %d threads:\n", kRecords, kRounds,
                WorkPool::defaultThreadCount());
    for (const Way& way : ways)
        std::printf("  %-24s %8.2f ms  (%.2fx the pool's)\n", way.name, median(way.milliseconds),
                    median(way.milliseconds) / pooled);
    return 0;
}
