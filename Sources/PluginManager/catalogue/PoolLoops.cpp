/*
 * Spreads an index range over at most as many pool tasks as there are cores; each task pulls the
 * next index from a shared atomic counter until all are taken, and the chunked forms turn chunk
 * numbers into half-open ranges.
 */
#include "catalogue/PoolLoops.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace Scanning {

void forEachOnPool(WorkPool& pool, size_t count, const std::function<void(size_t)>& work)
{
    static const size_t kCores = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<size_t> next{0};
    for (size_t task = 0; task < std::min(kCores, count); ++task)
        pool.post([&work, &next, count] {
            for (size_t i = next++; i < count; i = next++)
                work(i);
        });
    pool.wait();
}

void forChunksOf(WorkPool& pool, size_t count, size_t chunk, const std::function<void(size_t, size_t)>& work)
{
    // Example: count 2500 with chunk 1024 gives the ranges [0,1024), [1024,2048) and [2048,2500).
    forEachOnPool(pool, (count + chunk - 1) / chunk,
                  [&work, count, chunk](size_t index) { work(index * chunk, std::min((index + 1) * chunk, count)); });
}

void forChunks(WorkPool& pool, size_t count, const std::function<void(size_t, size_t)>& work)
{
    forChunksOf(pool, count, 1024, work);
}

} // namespace Scanning
