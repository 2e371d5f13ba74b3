#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Storage for many small records that all go at once: each record is cut from the newest block,
// and only Clear (or the arena's end) gives the memory back. Records are neither constructed nor
// destroyed here: the owner placement-news them and runs their destructors before Clear.
class CRecordArena
{
public:
    // Bytes per block; a larger record gets a block of its own size.
    static constexpr size_t BLOCK_BYTES = 65536;
    // Every record starts at a multiple of this.
    static constexpr size_t ALIGNMENT = alignof(std::max_align_t);

    CRecordArena() = default;
    CRecordArena(const CRecordArena&) = delete;
    CRecordArena& operator=(const CRecordArena&) = delete;

    // Null only when the heap is exhausted.
    void* Alloc(size_t nBytes)
    {
        nBytes = (nBytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        if (m_nCapacity - m_nUsed < nBytes)
        {
            const size_t nBlock = nBytes > BLOCK_BYTES ? nBytes : BLOCK_BYTES;
            auto* pBlock =
                static_cast<std::byte*>(::operator new(nBlock, std::align_val_t(ALIGNMENT), std::nothrow));
            if (pBlock == nullptr)
                return nullptr;
            m_aBlocks.emplace_back(pBlock);
            m_nCapacity = nBlock;
            m_nUsed = 0;
        }
        void* pRecord = m_aBlocks.back().get() + m_nUsed;
        m_nUsed += nBytes;
        return pRecord;
    }

    // Frees every block: every record handed out dies here.
    void Clear()
    {
        m_aBlocks.clear();
        m_nCapacity = 0;
        m_nUsed = 0;
    }

private:
    struct SBlockDelete
    {
        void operator()(std::byte* p) const { ::operator delete(p, std::align_val_t(ALIGNMENT)); }
    };
    std::vector<std::unique_ptr<std::byte, SBlockDelete>> m_aBlocks;
    size_t m_nCapacity = 0; // bytes of the newest block
    size_t m_nUsed = 0;     // bytes used in the newest block
};
