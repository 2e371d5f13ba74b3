#include "render/CBufferAllocator.h"

#include "platform/d3d9/D3D9.h"

#include <cassert>

CBufferAllocator::CBufferAllocator() : m_aFree(16), m_pBuffer(nullptr)
{
    m_aFree.Add(SFreeRange{0, CAPACITY});
}

CBufferAllocator::~CBufferAllocator()
{
    assert(m_pBuffer == nullptr);
    ReleaseBuffer();
}

int CBufferAllocator::Alloc(int nCount)
{
    if (nCount <= 0 || nCount > CAPACITY)
        return -1;
    for (int i = 0; i < m_aFree.GetSize(); ++i)
    {
        SFreeRange& range = m_aFree[i];
        if (range.m_nCount < nCount)
            continue;
        int nFirst = range.m_nFirst;
        if (range.m_nCount == nCount)
            m_aFree.RemoveAt(i);
        else
        {
            range.m_nFirst += nCount;
            range.m_nCount -= nCount;
        }
        return nFirst;
    }
    return -1;
}

bool CBufferAllocator::Free(int nFirst, int nCount)
{
    if (nCount <= 0 || nFirst < 0 || nFirst + nCount > CAPACITY)
        return IsWhollyFree();
    SFreeRange merged{nFirst, nCount};
    // Every neighbour that touches the range joins it; at most two can, but a neighbour found
    // after a merge may touch the grown range, so the scan restarts after each merge.
    for (int i = 0; i < m_aFree.GetSize();)
    {
        const SFreeRange& range = m_aFree[i];
        if (range.m_nFirst + range.m_nCount == merged.m_nFirst)
        {
            merged.m_nFirst = range.m_nFirst;
            merged.m_nCount += range.m_nCount;
            m_aFree.RemoveAt(i);
            i = 0;
        }
        else if (merged.m_nFirst + merged.m_nCount == range.m_nFirst)
        {
            merged.m_nCount += range.m_nCount;
            m_aFree.RemoveAt(i);
            i = 0;
        }
        else
            ++i;
    }
    m_aFree.Add(merged);
    return IsWhollyFree();
}

bool CBufferAllocator::IsWhollyFree() const
{
    return m_aFree.GetSize() == 1 && m_aFree[0].m_nFirst == 0 && m_aFree[0].m_nCount == CAPACITY;
}

bool CBufferAllocator::ReleaseBuffer()
{
    if (m_pBuffer == nullptr)
        return false;
    m_pBuffer->Release();
    m_pBuffer = nullptr;
    return true;
}
