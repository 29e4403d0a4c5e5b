#pragma once

#include "catalogue/WorkPool.h"

#include <functional>

/// Loops over an index range on a pool, waiting for all of it: the processor-bound steps at
/// the end of a scan.
namespace Scanning {

/// Runs `work(i)` for every i in 0..count on the pool and waits for all of them. The end of
/// a scan is all processor work: it runs on no more tasks than there are cores, each taking
/// the next item when done, since a task past that count only waits for a core, and one
/// whose thread lost its core holds up the whole step.
void forEachOnPool(WorkPool& pool, size_t count, const std::function<void(size_t)>& work);

/// Runs `work(begin, end)` over 0..count in chunks of `chunk` on the pool and waits for all of them.
void forChunksOf(WorkPool& pool, size_t count, size_t chunk, const std::function<void(size_t, size_t)>& work);

/// forChunksOf with chunks of 1,024.
void forChunks(WorkPool& pool, size_t count, const std::function<void(size_t, size_t)>& work);

} // namespace Scanning
