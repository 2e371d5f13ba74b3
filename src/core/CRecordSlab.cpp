#include "core/CRecordSlab.h"

#include "platform/LargeBlock.h"

#include <new>

// The header sits at the start of every block, so that the records after it keep their alignment.
struct CRecordSlab::SBlockHeader
{
    SBlockHeader* m_pPrev;
};

namespace
{
constexpr size_t HEADER_BYTES = 64;
static_assert(HEADER_BYTES >= sizeof(void*), "the header holds the link to the previous block");
} // namespace

CRecordSlab::~CRecordSlab()
{
    // Records still alive at the end of the program are left to the system with their blocks.
    if (m_nLive == 0)
        ReleaseBlocks();
}

void* CRecordSlab::Alloc()
{
    if (!Platform::LARGE_BLOCKS_MAPPED)
        return nullptr;
    void* pRecord = m_pFreeList;
    if (pRecord != nullptr)
        m_pFreeList = *static_cast<void**>(pRecord);
    else
    {
        if (m_pNextUnused == nullptr || size_t(m_pEnd - m_pNextUnused) < m_nRecordSize)
        {
            auto* pBlock =
                static_cast<SBlockHeader*>(Platform::AllocateLargeBlock(Platform::LARGE_BLOCK_SIZE));
            if (pBlock == nullptr)
                return nullptr;
            pBlock->m_pPrev = m_pNewest;
            m_pNewest = pBlock;
            m_pNextUnused = reinterpret_cast<uint8_t*>(pBlock) + HEADER_BYTES;
            m_pEnd = reinterpret_cast<uint8_t*>(pBlock) + Platform::LARGE_BLOCK_SIZE;
        }
        pRecord = m_pNextUnused;
        m_pNextUnused += m_nRecordSize;
    }
    ++m_nLive;
    return pRecord;
}

bool CRecordSlab::Free(void* pRecord)
{
    if (pRecord == nullptr || !Contains(pRecord))
        return false;
    --m_nLive;
    *static_cast<void**>(pRecord) = m_pFreeList;
    m_pFreeList = pRecord;
    if (m_nLive == 0)
        ReleaseBlocks();
    return true;
}

void* CRecordSlab::New(size_t nBytes)
{
    if (nBytes == m_nRecordSize)
        if (void* pRecord = Alloc())
            return pRecord;
    return ::operator new(nBytes);
}

void CRecordSlab::Delete(void* pObject)
{
    if (!Free(pObject))
        ::operator delete(pObject);
}

bool CRecordSlab::Contains(const void* pRecord) const
{
    // Blocks start on their own size, so the block of a record is its address rounded down; the
    // list is short (a few dozen blocks for the largest areas).
    const uintptr_t nBase = reinterpret_cast<uintptr_t>(pRecord) & ~uintptr_t(Platform::LARGE_BLOCK_SIZE - 1);
    for (const SBlockHeader* pBlock = m_pNewest; pBlock != nullptr; pBlock = pBlock->m_pPrev)
        if (reinterpret_cast<uintptr_t>(pBlock) == nBase)
            return true;
    return false;
}

int CRecordSlab::GetBlockCount() const
{
    int nCount = 0;
    for (const SBlockHeader* pBlock = m_pNewest; pBlock != nullptr; pBlock = pBlock->m_pPrev)
        ++nCount;
    return nCount;
}

void CRecordSlab::ReleaseBlocks()
{
    while (m_pNewest != nullptr)
    {
        SBlockHeader* pPrev = m_pNewest->m_pPrev;
        Platform::FreeLargeBlock(m_pNewest, Platform::LARGE_BLOCK_SIZE);
        m_pNewest = pPrev;
    }
    m_pNextUnused = nullptr;
    m_pEnd = nullptr;
    m_pFreeList = nullptr;
}
