/*
 * Files block keys in linked lists, one a bucket, whose nodes come from a pool shared by every
 * hash. RemoveAll gives back nodes only, while DeleteAll gives back the keys as well.
 */
#include "lightmaps/CPooledHash.h"

namespace
{
// Never destroyed: a store held by a global object may return its nodes while the program exits.
CPooledHash::CNodePool& GetNodePool()
{
    static CPooledHash::CNodePool* s_pPool = new CPooledHash::CNodePool;
    return *s_pPool;
}
} // namespace

CDirtyKeyPool& GetDirtyKeyPool()
{
    static CDirtyKeyPool* s_pPool = new CDirtyKeyPool;
    return *s_pPool;
}

CPooledHash::CPooledHash() : m_apBuckets{}, m_nCount(0), m_pPool(&GetNodePool()) {}

// Leaves the keys allocated, so an owner that wants them back must call DeleteAll first.
CPooledHash::~CPooledHash()
{
    RemoveAll();
}

int CPooledHash::Insert(SDirtyKey* pEntry)
{
    SNode* pNode = m_pPool->Alloc();
    if (pNode == nullptr)
        return -1;
    // Blocks (1, 2) and (33, 2) both land in bucket 2 * 32 + 1 = 65, hence the full comparison in
    // Contains.
    SNode*& pHead = m_apBuckets[GetBucket(pEntry->m_nBx, pEntry->m_nBy)];
    pNode->m_pNext = pHead;
    pNode->m_pEntry = pEntry;
    pHead = pNode;
    return ++m_nCount;
}

bool CPooledHash::Contains(int32_t nBx, int32_t nBy) const
{
    for (const SNode* pNode = m_apBuckets[GetBucket(nBx, nBy)]; pNode != nullptr; pNode = pNode->m_pNext)
        if (pNode->m_pEntry->m_nBx == nBx && pNode->m_pEntry->m_nBy == nBy)
            return true;
    return false;
}

void CPooledHash::RemoveAll()
{
    for (SNode*& pHead : m_apBuckets)
    {
        while (pHead != nullptr)
        {
            SNode* pNext = pHead->m_pNext;
            m_pPool->Free(pHead);
            --m_nCount;
            pHead = pNext;
        }
    }
}

void CPooledHash::DeleteAll()
{
    if (m_nCount == 0)
        return;
    // Keys first: once the nodes are gone, nothing here points to them.
    for (SNode* pHead : m_apBuckets)
        for (SNode* pNode = pHead; pNode != nullptr; pNode = pNode->m_pNext)
            GetDirtyKeyPool().Free(pNode->m_pEntry);
    RemoveAll();
}
