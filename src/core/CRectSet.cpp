#include "core/CRectSet.h"

#include "core/CDynArray.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

namespace
{
// Storage that is set up before any constructor runs and never torn down: sets that live in other
// globals may be cleared after this file's globals would have been destroyed.
template <class T>
union UNeverDestroyed
{
    constexpr UNeverDestroyed() : m_Value() {}
    ~UNeverDestroyed() {}
    T m_Value;
};

constinit UNeverDestroyed<SRectSetPools> g_Pools;
constinit UNeverDestroyed<SRectSetPools> g_ScratchPools;

// Receives the pieces of the scratch set that the current cut changes: the scratch tree must not
// change while it is being queried. One operation at a time uses it.
CDynArray<SRectTreeNode*>& GetMatchList()
{
    static CDynArray<SRectTreeNode*> s_aMatches(256);
    return s_aMatches;
}
} // namespace

SRectSetPools& GetRectSetPools()
{
    return g_Pools.m_Value;
}

SRectSetPools& GetRectSetScratchPools()
{
    return g_ScratchPools.m_Value;
}

bool CRectSet::SetOrigin(int32_t nX, int32_t nY)
{
    if (!IsEmpty())
        return false;
    m_nOriginX = nX;
    m_nOriginY = nY;
    return true;
}

SIntRect CRectSet::Translate(const SIntRect& r, int64_t dx, int64_t dy)
{
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(r.x0 + dx), clamp(r.y0 + dy), clamp(r.x1 + dx), clamp(r.y1 + dy)};
}

bool CRectSet::InsertCopy(const SIntRect& r)
{
    SIntRect* pRecord = m_pRecords->Alloc();
    if (pRecord == nullptr)
        return false;
    *pRecord = r;
    if (m_Tree.Insert(pRecord) != nullptr)
        return true;
    m_pRecords->Free(pRecord);
    return false;
}

bool CRectSet::Add(const SIntRect& rAbsolute)
{
    if (rAbsolute.IsEmpty())
        return true;
    // Checked in 64 bits: a rectangle far outside must not wrap into the range.
    int64_t x0 = int64_t{rAbsolute.x0} - m_nOriginX, y0 = int64_t{rAbsolute.y0} - m_nOriginY;
    int64_t x1 = int64_t{rAbsolute.x1} - m_nOriginX, y1 = int64_t{rAbsolute.y1} - m_nOriginY;
    int64_t nLimit = m_Tree.GetCoordinateLimit();
    if (x0 < 0 || y0 < 0 || x1 > nLimit || y1 > nLimit)
        return false;
    const SIntRect r = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                        static_cast<int32_t>(y1)};

    // What is left of r to store: a scratch set with its origin at r's corner, whose pieces are cut
    // by every stored rectangle that overlaps r.
    CRectSet left(GetRectSetScratchPools());
    left.m_nOriginX = r.x0;
    left.m_nOriginY = r.y0;
    int nSide = std::max(r.GetWidth(), r.GetHeight());
    int nTopBit = std::max(1, static_cast<int>(std::bit_width(static_cast<uint32_t>(nSide - 1))) - 1);
    left.m_Tree.SetLevelIndex(4 * nTopBit + 3);
    bool bOk = left.InsertCopy({0, 0, r.GetWidth(), r.GetHeight()});

    CDynArray<SRectTreeNode*>& aMatches = GetMatchList();
    m_Tree.Query(r,
                 [&](SRectTreeNode* pStored)
                 {
                     SIntRect cut = pStored->m_pEntry->Intersect(r).Offset(-r.x0, -r.y0);
                     aMatches.RemoveAll();
                     left.m_Tree.QueryToList(cut, aMatches);
                     for (SRectTreeNode* pNode : aMatches)
                     {
                         SIntRect* pPiece = pNode->m_pEntry;
                         left.m_Tree.Delete(pNode);
                         SIntRect aPieces[4];
                         int nPieces = SubtractIntRect(*pPiece, cut, aPieces);
                         if (nPieces == 0)
                         {
                             left.m_pRecords->Free(pPiece);
                             continue;
                         }
                         *pPiece = aPieces[0];
                         if (left.m_Tree.Insert(pPiece) == nullptr)
                         {
                             left.m_pRecords->Free(pPiece);
                             bOk = false;
                         }
                         for (int k = 1; k < nPieces; ++k)
                             bOk = left.InsertCopy(aPieces[k]) && bOk;
                     }
                 });
    aMatches.RemoveAll();

    // The scratch set's origin is r's corner in this set's coordinates, so its walk yields the
    // pieces in this set's coordinates.
    CRectSetIterator it(left);
    SIntRect piece;
    while (it.Next(piece))
        bOk = InsertCopy(piece) && bOk;
    return bOk;
}

void CRectSet::Clear()
{
    m_Tree.ReleaseAll([this](SIntRect* pRecord) { m_pRecords->Free(pRecord); });
}

void CRectSet::Swap(CRectSet& other)
{
    assert(m_pRecords == other.m_pRecords);
    std::swap(m_nOriginX, other.m_nOriginX);
    std::swap(m_nOriginY, other.m_nOriginY);
    m_Tree.Swap(other.m_Tree);
}

CRectSetIterator::CRectSetIterator(const CRectSet& set)
    : m_nOriginX(set.m_nOriginX), m_nOriginY(set.m_nOriginY)
{
    if (set.m_Tree.GetRoot() != nullptr)
        m_apStack[m_nCount++] = set.m_Tree.GetRoot();
}

bool CRectSetIterator::Next(SIntRect& r)
{
    if (m_nCount == 0)
        return false;
    SRectTreeNode* pNode = m_apStack[m_nCount - 1];
    if (pNode->m_apChild[0] != nullptr)
        m_apStack[m_nCount - 1] = pNode->m_apChild[0];
    else
        --m_nCount;
    if (pNode->m_apChild[1] != nullptr && m_nCount < CRectTree::STACK_SIZE)
        m_apStack[m_nCount++] = pNode->m_apChild[1];
    r = pNode->m_pEntry->Offset(m_nOriginX, m_nOriginY);
    return true;
}
