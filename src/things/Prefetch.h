#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// Asks the processor to bring the bytes [p, p + nBytes) into its cache for reading. It changes
// nothing and never faults, whatever the address: loops over records scattered in memory use it to
// fetch a few records ahead of the one they work on.
// How much of a thing to fetch ahead: updates and drawing read an entity's fields up to its model
// list, within its first 288 bytes; lines past them belong to other records and only cost memory
// bandwidth, which is what runs short once the things no longer fit in the cache.
constexpr size_t THING_PREFETCH_BYTES = 288;
// The visibility test reads less: the schedule links, the flags, the box and the grid entry, all
// within a thing's first 168 bytes.
constexpr size_t THING_BOX_PREFETCH_BYTES = 168;

constexpr uintptr_t PREFETCH_LINE = 64;

// Always inline: a call to a function that only prefetches looks free of effects to the
// optimiser, which then drops the call and the prefetch with it.
[[gnu::always_inline]] inline void Prefetch(const void* p, size_t nBytes)
{
    // Every line the range touches: records start anywhere in a line, so the range's last bytes
    // may lie one line further than its size alone says.
    const uintptr_t nFirst = reinterpret_cast<uintptr_t>(p) & ~(PREFETCH_LINE - 1);
    const uintptr_t nEnd = reinterpret_cast<uintptr_t>(p) + nBytes;
    for (uintptr_t n = nFirst; n < nEnd; n += PREFETCH_LINE)
        __builtin_prefetch(reinterpret_cast<const void*>(n));
}

template <size_t... K>
[[gnu::always_inline]] inline void PrefetchLineSteps(uintptr_t n, std::index_sequence<K...>)
{
    (__builtin_prefetch(reinterpret_cast<const void*>(n + K * PREFETCH_LINE)), ...);
}

// The same for a size known when compiling, without a loop: one request a line's width apart from
// p, and one for the last byte, whose line the others miss when the record starts late in its own.
// A request for a line already asked for costs next to nothing; the loop's count and branches cost
// more than the requests themselves.
template <size_t N>
[[gnu::always_inline]] inline void Prefetch(const void* p)
{
    static_assert(N > 0);
    const uintptr_t n = reinterpret_cast<uintptr_t>(p);
    PrefetchLineSteps(n, std::make_index_sequence<(N - 1) / PREFETCH_LINE + 1>{});
    if constexpr ((N - 1) % PREFETCH_LINE != 0)
        __builtin_prefetch(reinterpret_cast<const void*>(n + N - 1));
}
