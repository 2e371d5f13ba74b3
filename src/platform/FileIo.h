#pragma once

// Whole reads and writes at a file offset on a descriptor, carrying on after short transfers and
// interruptions. False when the data could not all be moved (end of file, disk full, error).

#include <cstddef>
#include <cstdint>

namespace Platform
{
bool WriteAllAt(int nFd, const void* pData, size_t nSize, uint64_t nOffset);
bool ReadAllAt(int nFd, void* pData, size_t nSize, uint64_t nOffset);
} // namespace Platform
