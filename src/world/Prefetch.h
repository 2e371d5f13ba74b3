#pragma once

#include <cstddef>

// Asks the processor to bring the bytes [p, p + nBytes) into its cache for reading. It changes
// nothing and never faults, whatever the address: loops over records scattered in memory use it to
// fetch a few records ahead of the one they work on.
// How much of a thing to fetch ahead: the fields that visibility tests, updates and drawing read
// lie in an entity's first few hundred bytes.
constexpr size_t THING_PREFETCH_BYTES = 512;

inline void Prefetch(const void* p, size_t nBytes)
{
    constexpr size_t LINE = 64;
    const char* pBytes = static_cast<const char*>(p);
    for (size_t i = 0; i < nBytes; i += LINE)
        __builtin_prefetch(pBytes + i);
}
