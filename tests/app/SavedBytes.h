#pragma once

// The whole-run tests' comparison of saved games: a file's bytes and the first offset at which two
// differ.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The offset of the first byte that differs, or -1 when the two are the same.
inline long FirstDifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}
