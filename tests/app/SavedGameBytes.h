#pragma once

// Saved games as bytes, for the whole-run tests that compare two saves of the same game.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// The whole file; empty when it cannot be read.
inline std::string ReadSavedBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where two saved games first differ: the offset, or -1 when they are the same.
inline long FirstDifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// Prints the size and a 64-bit FNV-1a hash of a saved game, so that two builds' end states can be
// compared by eye (a change meant to leave the simulation alone must leave this line alone).
inline void PrintSavedBytesFingerprint(const std::string& sPath)
{
    const std::string sBytes = ReadSavedBytes(sPath);
    uint64_t nHash = 14695981039346656037ull;
    for (const char c : sBytes)
    {
        nHash ^= static_cast<uint8_t>(c);
        nHash *= 1099511628211ull;
    }
    std::printf("end state: %zu bytes, hash %016" PRIx64 "\n", sBytes.size(), nHash);
}
