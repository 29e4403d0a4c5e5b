#pragma once

#include "catalogue/PoolLoops.h"
#include "catalogue/WorkPool.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Scanning {

/// How many of the first `k` entries of the stable merge of `a` and `b` come from `a`: a
/// merge takes a's entry first on a tie. Lets one merge be cut into pieces merged side by side.
template <typename T, typename Less>
size_t mergeSplit(const T* a, size_t aSize, const T* b, size_t bSize, size_t k, Less less)
{
    size_t low = k > bSize ? k - bSize : 0;
    size_t high = std::min(k, aSize);
    while (low < high) {
        const size_t i = low + (high - low) / 2;
        const size_t j = k - i;
        // a[i] is among the first k when b[j - 1] does not sort before it.
        if (j > 0 && !less(b[j - 1], a[i]))
            low = i + 1;
        else
            high = i;
    }
    return low;
}

/// std::stable_sort's order, worked on the pool: runs are sorted side by side, then merged
/// in pairs, each merge cut into pieces of about a run that are merged side by side too. A
/// merge takes the left run's entry first on a tie, so the whole stays stable.
template <typename T, typename Less>
void stableSortOnPool(std::vector<T>& entries, WorkPool& pool, Less less)
{
    constexpr size_t kRun = 4096;
    const size_t count = entries.size();
    forChunksOf(pool, count, kRun, [&entries, less](size_t begin, size_t end) {
        std::stable_sort(entries.begin() + qsizetype(begin), entries.begin() + qsizetype(end), less);
    });
    std::vector<T> merged(count);
    for (size_t width = kRun; width < count; width *= 2) {
        // Each piece is kRun entries of the output; the pair of runs it falls in is found from it.
        forChunksOf(pool, count, kRun, [&entries, &merged, width, count, less](size_t from, size_t to) {
            const size_t begin = from / (2 * width) * (2 * width);
            const T* a = entries.data() + begin;
            const size_t aSize = std::min(width, count - begin);
            const T* b = a + aSize;
            const size_t bSize = std::min(begin + 2 * width, count) - begin - aSize;
            const size_t aFrom = mergeSplit(a, aSize, b, bSize, from - begin, less);
            const size_t aTo = mergeSplit(a, aSize, b, bSize, to - begin, less);
            std::merge(a + aFrom, a + aTo, b + (from - begin - aFrom), b + (to - begin - aTo), merged.data() + from,
                       less);
        });
        entries.swap(merged);
    }
}

} // namespace Scanning
