#include "platform/LargeBlock.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace
{
bool IsMapped(size_t nBytes)
{
    return Platform::LARGE_BLOCKS_MAPPED && nBytes >= Platform::LARGE_BLOCK_SIZE;
}

size_t RoundUp(size_t nBytes)
{
    return (nBytes + Platform::LARGE_BLOCK_SIZE - 1) & ~(Platform::LARGE_BLOCK_SIZE - 1);
}
} // namespace

namespace Platform
{

void* AllocateLargeBlock(size_t nBytes)
{
    if (nBytes == 0)
        return nullptr;
    if (!IsMapped(nBytes))
        return std::malloc(nBytes);
    const size_t nSize = RoundUp(nBytes);
    if (nSize < nBytes || nSize + LARGE_BLOCK_SIZE < nSize)
        return nullptr;
    // One huge page more than needed, then the unaligned head and the tail given back: the block
    // starts on a huge-page boundary, so all of it can be backed by huge pages.
    void* pMapped =
        mmap(nullptr, nSize + LARGE_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        return nullptr;
    const uintptr_t nStart = reinterpret_cast<uintptr_t>(pMapped);
    const uintptr_t nAligned = (nStart + LARGE_BLOCK_SIZE - 1) & ~uintptr_t(LARGE_BLOCK_SIZE - 1);
    if (nAligned > nStart)
        munmap(pMapped, nAligned - nStart);
    const uintptr_t nEnd = nStart + nSize + LARGE_BLOCK_SIZE;
    if (nEnd > nAligned + nSize)
        munmap(reinterpret_cast<void*>(nAligned + nSize), nEnd - (nAligned + nSize));
    // Only advice: where the kernel has no huge page to give, the block works with small ones.
    madvise(reinterpret_cast<void*>(nAligned), nSize, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(nAligned);
}

void FreeLargeBlock(void* pBlock, size_t nBytes)
{
    if (pBlock == nullptr)
        return;
    if (!IsMapped(nBytes))
    {
        std::free(pBlock);
        return;
    }
    munmap(pBlock, RoundUp(nBytes));
}

} // namespace Platform
