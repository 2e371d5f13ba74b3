/*
 * Maps node indexes to lists of obstacle polygons through chained hashing. Buckets hold the index
 * of a chain's first entry, and entries link to each other by index, so the chains survive when
 * the entry vector grows. Removed entries go to a free list and are reused before the vector is
 * extended. Lookups go through FindEntry, and additions create an entry on first use.
 */
#include "navigation/CNodeObstacleTable.h"

#include <cmath>

CNodeObstacleTable::CNodeObstacleTable() : m_aBuckets(INITIAL_BUCKETS, NONE) {}

uint32_t CNodeObstacleTable::GetBucket(uint32_t dwNode) const
{
    // Fibonacci hashing: consecutive node indexes spread evenly over the buckets.
    const double dProduct = static_cast<double>(dwNode) * 0.6180339887498949;
    const double dFraction = dProduct - std::floor(dProduct);
    // With 6000 buckets, node 1 gives 0.618 and bucket 3708, node 2 gives 0.236 and bucket 1416.
    // The clamp below keeps the index in range should the product round up to the bucket count.
    uint32_t dwBucket = static_cast<uint32_t>(dFraction * static_cast<double>(m_aBuckets.size()));
    return dwBucket < m_aBuckets.size() ? dwBucket : static_cast<uint32_t>(m_aBuckets.size() - 1);
}

uint32_t CNodeObstacleTable::FindEntry(uint32_t dwNode) const
{
    for (uint32_t e = m_aBuckets[GetBucket(dwNode)]; e != NONE; e = m_aEntries[e].m_dwNext)
        if (m_aEntries[e].m_dwNode == dwNode)
            return e;
    return NONE;
}

// The pointer leads into the entry vector, so it must not be kept across an Add or MoveList, which
// may grow the vector.
const CDynArray<CObstaclePolygon*>* CNodeObstacleTable::Find(uint32_t dwNode) const
{
    const uint32_t e = FindEntry(dwNode);
    return e == NONE ? nullptr : &m_aEntries[e].m_aList;
}

int CNodeObstacleTable::GetCount(uint32_t dwNode) const
{
    const CDynArray<CObstaclePolygon*>* pList = Find(dwNode);
    return pList == nullptr ? 0 : pList->GetSize();
}

void CNodeObstacleTable::Rehash(uint32_t dwBuckets)
{
    m_aBuckets.assign(dwBuckets, NONE);
    // Entries are relinked in index order, so a chain's order never depends on the history.
    for (uint32_t e = 0; e < m_aEntries.size(); ++e)
    {
        // Freed entries carry NONE as their node and must stay out of the chains.
        if (m_aEntries[e].m_dwNode == NONE)
            continue;
        const uint32_t b = GetBucket(m_aEntries[e].m_dwNode);
        m_aEntries[e].m_dwNext = m_aBuckets[b];
        m_aBuckets[b] = e;
    }
}

uint32_t CNodeObstacleTable::AddEntry(uint32_t dwNode)
{
    // Growing comes before the bucket is chosen, because the bucket depends on the table's size.
    // From 6000 buckets, the 4501st entry doubles them to 12000.
    if (m_dwEntries + 1 > m_aBuckets.size() * 3 / 4)
        Rehash(static_cast<uint32_t>(m_aBuckets.size() * 2));
    uint32_t e;
    if (!m_aFreeEntries.empty())
    {
        e = m_aFreeEntries.back();
        m_aFreeEntries.pop_back();
    }
    else
    {
        e = static_cast<uint32_t>(m_aEntries.size());
        m_aEntries.emplace_back();
    }
    SEntry& entry = m_aEntries[e];
    entry.m_dwNode = dwNode;
    entry.m_aList.RemoveAll();
    const uint32_t b = GetBucket(dwNode);
    entry.m_dwNext = m_aBuckets[b];
    m_aBuckets[b] = e;
    ++m_dwEntries;
    return e;
}

void CNodeObstacleTable::Add(uint32_t dwNode, CObstaclePolygon* pPolygon)
{
    uint32_t e = FindEntry(dwNode);
    // AddEntry does not look for an existing entry, so this check is what keeps a node from
    // getting two.
    if (e == NONE)
        e = AddEntry(dwNode);
    CDynArray<CObstaclePolygon*>& list = m_aEntries[e].m_aList;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] == pPolygon)
            return;
    list.Add(pPolygon);
}

void CNodeObstacleTable::Remove(uint32_t dwNode, CObstaclePolygon* pPolygon)
{
    const uint32_t e = FindEntry(dwNode);
    if (e == NONE)
        return;
    CDynArray<CObstaclePolygon*>& list = m_aEntries[e].m_aList;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] == pPolygon)
        {
            list.RemoveAt(i);
            return;
        }
}

void CNodeObstacleTable::RemoveNode(uint32_t dwNode)
{
    const uint32_t b = GetBucket(dwNode);
    // pLink points at whichever index leads to the entry, the bucket's head or the previous
    // entry's link, so unlinking is the same write in both cases.
    for (uint32_t* pLink = &m_aBuckets[b]; *pLink != NONE; pLink = &m_aEntries[*pLink].m_dwNext)
    {
        const uint32_t e = *pLink;
        if (m_aEntries[e].m_dwNode != dwNode)
            continue;
        *pLink = m_aEntries[e].m_dwNext;
        m_aEntries[e].m_dwNode = NONE;
        m_aEntries[e].m_aList.RemoveAll();
        m_aFreeEntries.push_back(e);
        --m_dwEntries;
        return;
    }
}

void CNodeObstacleTable::MoveList(uint32_t dwFrom, uint32_t dwTo)
{
    const uint32_t eFrom = FindEntry(dwFrom);
    if (eFrom == NONE || m_aEntries[eFrom].m_aList.GetSize() == 0)
    {
        // A source without obstacles leaves the target without an entry, which reads as no
        // obstacles too.
        RemoveNode(dwTo);
        return;
    }
    uint32_t eTo = FindEntry(dwTo);
    if (eTo == NONE)
        eTo = AddEntry(dwTo); // may move the entries: look the source up again
    const uint32_t eSource = FindEntry(dwFrom);
    m_aEntries[eTo].m_aList = m_aEntries[eSource].m_aList;
}

void CNodeObstacleTable::Clear()
{
    m_aBuckets.assign(INITIAL_BUCKETS, NONE);
    m_aEntries.clear();
    m_aFreeEntries.clear();
    m_dwEntries = 0;
}
