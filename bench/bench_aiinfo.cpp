// The line-of-sight cache: a look-up among 10,000 cached pairs, and a flush-and-refill cycle
// (which must allocate nothing once the blocks exist).

#include "movement/CLineOfSightCache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr int PAIR_COUNT = 10000;

// Pairs of ids spread like a battle's: 2,000 units, each with a few others.
std::vector<std::pair<uint32_t, uint32_t>> MakePairs()
{
    std::vector<std::pair<uint32_t, uint32_t>> aPairs;
    CLineOfSightCache seen; // keeps the pairs distinct
    uint32_t dwState = 12345;
    while (int(aPairs.size()) < PAIR_COUNT)
    {
        dwState = dwState * 1103515245u + 12345u;
        const uint32_t dwA = 1 + (dwState >> 8) % 2000;
        dwState = dwState * 1103515245u + 12345u;
        const uint32_t dwB = 1 + (dwState >> 8) % 2000;
        uint8_t byVisible = 0;
        if (dwA != dwB && !seen.LookupIds(dwA, dwB, byVisible))
        {
            seen.InsertIds(dwA, dwB, 1);
            aPairs.emplace_back(dwA, dwB);
        }
    }
    return aPairs;
}

void BM_LOSCache(benchmark::State& state)
{
    const auto aPairs = MakePairs();
    CLineOfSightCache cache;
    for (const auto& [dwA, dwB] : aPairs)
        cache.InsertIds(dwA, dwB, uint8_t(dwA & 1));
    size_t i = 0;
    for (auto _ : state)
    {
        uint8_t byVisible = 0;
        const auto& pair = aPairs[i];
        benchmark::DoNotOptimize(cache.LookupIds(pair.second, pair.first, byVisible));
        benchmark::DoNotOptimize(byVisible);
        i = (i + 7919) % aPairs.size();
    }
    state.counters["pairs"] = double(cache.GetCount());
}
BENCHMARK(BM_LOSCache);

void BM_LOSCacheRefill(benchmark::State& state)
{
    const auto aPairs = MakePairs();
    CLineOfSightCache cache;
    for (auto _ : state)
    {
        for (const auto& [dwA, dwB] : aPairs)
            cache.InsertIds(dwA, dwB, 1);
        cache.Tick(CLineOfSightCache::FLUSH_PERIOD + 0.1f);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(aPairs.size()));
}
BENCHMARK(BM_LOSCacheRefill)->Unit(benchmark::kMicrosecond);
} // namespace
