#pragma once

// Memory for the big arrays of per-thing records (model instances, entities) that every frame
// walks in full. A block of 2 MB or more is mapped on 2 MB boundaries and offered to the kernel
// for huge pages, so that a pass over tens of thousands of records needs a few address
// translations instead of one per 4 KB page; smaller blocks come from the C heap as before.
// Watch for: a block must be freed with the size it was allocated with, and its bytes start
// undefined (as from malloc) whatever the path taken.

#include <cstddef>

namespace Platform
{

// Blocks of at least this size are mapped and offered for huge pages.
constexpr size_t LARGE_BLOCK_SIZE = size_t(2) << 20;

// False under the address checker: every block then comes from the checked heap, and pools of
// records built on these blocks hand out heap blocks one by one, so that overruns and uses after
// free are caught as anywhere else.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LARGE_BLOCKS_MAPPED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool LARGE_BLOCKS_MAPPED = false;
#else
constexpr bool LARGE_BLOCKS_MAPPED = true;
#endif
#else
constexpr bool LARGE_BLOCKS_MAPPED = true;
#endif

// nBytes of memory aligned for any record, or null when the system has none (or nBytes is 0).
void* AllocateLargeBlock(size_t nBytes);
// Frees a block of AllocateLargeBlock; nBytes must be the size it was asked for. Null is ignored.
void FreeLargeBlock(void* pBlock, size_t nBytes);

} // namespace Platform
