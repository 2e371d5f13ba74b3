#include "things/CGridTree.h"

#include "things/WorldPools.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>
#include <vector>

namespace
{
constinit TWorldPool<SGridNode, wpkGRID_TREE_NODES> g_GridNodePool;
CWorldPoolRegistration<SGridNode, wpkGRID_TREE_NODES> s_GridNodePoolReg(g_GridNodePool);
constinit TWorldPool<SGridRef, wpkGRID_NODE_REFS> g_GridRefPool;
CWorldPoolRegistration<SGridRef, wpkGRID_NODE_REFS> s_GridRefPoolReg(g_GridRefPool);

// Half the cell size of a node at depth k along the axis it splits.
inline uint32_t HalfSize(int nDepth)
{
    return (1u << 29) >> (nDepth / 2);
}

inline uint32_t CellSizeX(int nDepth)
{
    return CGridTree::GRID_SIZE >> ((nDepth + 1) / 2);
}

inline uint32_t CellSizeY(int nDepth)
{
    return CGridTree::GRID_SIZE >> (nDepth / 2);
}

// Side bits of the tree's own rectangle query: the cell's side lies inside the rectangle.
constexpr uint32_t RECT_SIDE_LOWER_X = 0x1;
constexpr uint32_t RECT_SIDE_UPPER_X = 0x2;
constexpr uint32_t RECT_SIDE_LOWER_Y = 0x4;
constexpr uint32_t RECT_SIDE_UPPER_Y = 0x8;
static_assert((RECT_SIDE_LOWER_X | RECT_SIDE_UPPER_X | RECT_SIDE_LOWER_Y | RECT_SIDE_UPPER_Y) ==
              CGridTree::RECT_INSIDE);

inline uint32_t ClampCoord(uint32_t n)
{
    return n > CGridTree::GRID_MAX ? CGridTree::GRID_MAX : n;
}
} // namespace

SGridRef* CGridTree::AllocRef()
{
    SGridRef* pRef = g_GridRefPool.Alloc();
    if (pRef != nullptr)
        *pRef = SGridRef{nullptr, nullptr, nullptr, nullptr};
    return pRef;
}

void CGridTree::FreeRef(SGridRef* pRef)
{
    if (pRef != nullptr)
        g_GridRefPool.Free(pRef);
}

CGridTree::CGridTree()
    : m_pTail(nullptr), m_nStamp(0), m_bRangesDeferred(false), m_bQuerying(false), m_pfnQuery(nullptr),
      m_pQueryUser(nullptr)
{
    ResetRoot();
    m_nQueryX0 = m_nQueryY0 = m_nQueryX1 = m_nQueryY1 = 0;
}

CGridTree::~CGridTree()
{
    // The references belong to the users' entries; the nodes go back to the pool. The world
    // deletes its trees before it frees the pools' blocks.
    FreeNodes(m_Root.m_pLower);
    FreeNodes(m_Root.m_pUpper);
}

void CGridTree::ResetRoot()
{
    m_Root =
        SGridNode{nullptr, nullptr, nullptr, nullptr, EMPTY_MIN_Z, EMPTY_MAX_Z, EMPTY_MIN_Z, EMPTY_MAX_Z, 0,
                  0,       0,       0,       0};
}

SGridNode* CGridTree::NewNode(SGridNode* pParent, bool bUpper)
{
    SGridNode* pNode = g_GridNodePool.Alloc();
    if (pNode == nullptr)
        return nullptr;
    // The upper child's cell starts half the parent's cell further along the axis the parent splits.
    const int nDepth = pParent->m_nDepth;
    const uint32_t nHalf = bUpper ? HalfSize(nDepth) : 0;
    const bool bSplitsX = (nDepth & 1) == 0;
    *pNode = SGridNode{nullptr,
                       nullptr,
                       nullptr,
                       pParent,
                       EMPTY_MIN_Z,
                       EMPTY_MAX_Z,
                       EMPTY_MIN_Z,
                       EMPTY_MAX_Z,
                       0,
                       0,
                       pParent->m_nCellX + (bSplitsX ? nHalf : 0),
                       pParent->m_nCellY + (bSplitsX ? 0 : nHalf),
                       nDepth + 1};
    return pNode;
}

void CGridTree::FreeNodes(SGridNode* pNode)
{
    if (pNode == nullptr)
        return;
    FreeNodes(pNode->m_pLower);
    FreeNodes(pNode->m_pUpper);
    g_GridNodePool.Free(pNode);
}

// Inlined: every move of a unit runs it, and its four corners then stay in registers.
[[gnu::always_inline]] inline int CGridTree::PlaceRect(uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1,
                                                       int nMaxLevel, int& nDepth, uint32_t anX[4],
                                                       uint32_t anY[4])
{
    nX0 = ClampCoord(nX0);
    nY0 = ClampCoord(nY0);
    nX1 = ClampCoord(nX1);
    nY1 = ClampCoord(nY1);
    if (nX1 < nX0)
        std::swap(nX0, nX1);
    if (nY1 < nY0)
        std::swap(nY0, nY1);
    if (nMaxLevel < 0)
        nMaxLevel = 0;
    else if (nMaxLevel > 29)
        nMaxLevel = 29;

    // Go down while the rectangle is smaller than half a cell on both axes: at the level found it
    // touches at most two cells along each axis.
    // Both sizes are below 2^30, so the highest bit either has set (bit 29 at level 0) gives the
    // level; with neither set the rectangle goes down to the deepest level.
    const uint32_t nDX = nX1 - nX0;
    const uint32_t nDY = nY1 - nY0;
    const int nLevel = std::min(std::countl_zero(nDX | nDY) - 2, nMaxLevel);
    const uint32_t nBit = (1u << 29) >> nLevel;
    nDepth = 2 * nLevel;
    if (nLevel < nMaxLevel && (nDX & nBit) == 0)
        ++nDepth;

    const uint32_t nMaskX = ~(CellSizeX(nDepth) - 1);
    const uint32_t nMaskY = ~(CellSizeY(nDepth) - 1);
    const bool bSplitX = ((nX0 ^ nX1) & nMaskX) != 0;
    const bool bSplitY = ((nY0 ^ nY1) & nMaskY) != 0;
    anX[0] = nX0;
    anY[0] = nY0;
    int nRefs = 1;
    if (bSplitX)
    {
        anX[nRefs] = nX1;
        anY[nRefs++] = nY0;
    }
    if (bSplitY)
    {
        anX[nRefs] = nX0;
        anY[nRefs++] = nY1;
    }
    if (bSplitX && bSplitY)
    {
        anX[nRefs] = nX1;
        anY[nRefs++] = nY1;
    }
    return nRefs;
}

bool CGridTree::Insert(SGridEntry* pEntry, uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1,
                       int nMaxLevel)
{
    int nDepth = 0;
    uint32_t anX[4] = {0, 0, 0, 0};
    uint32_t anY[4] = {0, 0, 0, 0};
    const int nRefs = PlaceRect(nX0, nY0, nX1, nY1, nMaxLevel, nDepth, anX, anY);

    for (int i = 0; i < 4; ++i)
    {
        SGridRef*& pRef = pEntry->m_apRefs[i];
        if (i < nRefs)
        {
            if (pRef == nullptr)
                pRef = AllocRef();
            if (pRef == nullptr)
                return false; // nothing is filed yet
            assert(pRef->m_pNode == nullptr && "an entry is filed once");
            pRef->m_pEntry = pEntry;
        }
        else if (pRef != nullptr)
        {
            FreeRef(pRef);
            pRef = nullptr;
        }
    }
    for (int i = 0; i < nRefs; ++i)
        if (!FileRef(pEntry->m_apRefs[i], anX[i], anY[i], nDepth))
        {
            Remove(pEntry);
            return false;
        }
    return true;
}

bool CGridTree::RefileInPlace(SGridEntry* pEntry, uint32_t nX0, uint32_t nY0, uint32_t nX1, uint32_t nY1,
                              int nMaxLevel, int16_t nMinZ, int16_t nMaxZ)
{
    if (m_bRangesDeferred)
        return false;
    int nDepth = 0;
    uint32_t anX[4] = {0, 0, 0, 0};
    uint32_t anY[4] = {0, 0, 0, 0};
    const int nRefs = PlaceRect(nX0, nY0, nX1, nY1, nMaxLevel, nDepth, anX, anY);
    // Every reference Insert would file must be filed in the node Insert would file it in, and the
    // entry hold no more: a node's depth and the corner of its cell name it within the tree.
    const uint32_t nMaskX = ~(CellSizeX(nDepth) - 1);
    const uint32_t nMaskY = ~(CellSizeY(nDepth) - 1);
    for (int i = 0; i < 4; ++i)
    {
        const SGridRef* pRef = pEntry->m_apRefs[i];
        if (i >= nRefs)
        {
            if (pRef != nullptr)
                return false;
            continue;
        }
        const SGridNode* pNode = pRef != nullptr ? pRef->m_pNode : nullptr;
        if (pNode == nullptr || pNode->m_nDepth != nDepth || (anX[i] & nMaskX) != pNode->m_nCellX ||
            (anY[i] & nMaskY) != pNode->m_nCellY)
            return false;
    }

    // Removing and filing again puts each reference in front of its node's own references, in
    // slot order; the runs of the node and of the ancestors that began with the old first one
    // begin with it now. The references lie in different cells of one depth, none an ancestor of
    // another, so each move leaves the others' runs as they were.
    for (int i = 0; i < nRefs; ++i)
    {
        SGridRef* pRef = pEntry->m_apRefs[i];
        SGridNode* pNode = pRef->m_pNode;
        SGridRef* pFirst = pNode->m_pFirst;
        if (pFirst == pRef)
            continue;
        pRef->m_pPrev->m_pNext = pRef->m_pNext; // not first of its node: someone is ahead of it
        if (pRef->m_pNext != nullptr)
            pRef->m_pNext->m_pPrev = pRef->m_pPrev;
        else
            m_pTail = pRef->m_pPrev;
        pRef->m_pNext = pFirst;
        pRef->m_pPrev = pFirst->m_pPrev;
        if (pFirst->m_pPrev != nullptr)
            pFirst->m_pPrev->m_pNext = pRef;
        pFirst->m_pPrev = pRef;
        for (SGridNode* p = pNode; p != nullptr && p->m_pFirst == pFirst; p = p->m_pParent)
            p->m_pFirst = pRef;
    }

    // The ranges are exact outside a deferral, and Remove and Insert keep them exact: the node's
    // own range over its references, every subtree's over its own and its children's.
    const int16_t nOldMin = pEntry->m_nMinZ;
    const int16_t nOldMax = pEntry->m_nMaxZ;
    pEntry->m_nMinZ = nMinZ;
    pEntry->m_nMaxZ = nMaxZ;
    if (nOldMin == nMinZ && nOldMax == nMaxZ)
        return true;
    for (int i = 0; i < nRefs; ++i)
    {
        // A bound moving outwards is the new bound at once; only a bound this entry held alone
        // and now leaves inwards needs the node's references read again. A crowd walking on uneven
        // ground changes its heights every step, and most steps keep to the first two cases.
        SGridNode* pNode = pEntry->m_apRefs[i]->m_pNode;
        if (nOldMin == pNode->m_nOwnMinZ)
            --pNode->m_nOwnMinCount;
        if (nOldMax == pNode->m_nOwnMaxZ)
            --pNode->m_nOwnMaxCount;
        AddOwnBounds(pNode, nMinZ, nMaxZ);
        if (pNode->m_nOwnMinCount <= 0 || pNode->m_nOwnMaxCount <= 0)
            SetOwnRange(pNode);
        // Up while a range changes: an ancestor shared with a later reference's node is read again
        // from its children when that node's change reaches it.
        for (SGridNode* p = pNode; p != nullptr; p = p->m_pParent)
        {
            int16_t nMin = p->m_nOwnMinZ;
            int16_t nMax = p->m_nOwnMaxZ;
            for (const SGridNode* pChild : {p->m_pLower, p->m_pUpper})
                if (pChild != nullptr)
                {
                    nMin = std::min(nMin, pChild->m_nMinZ);
                    nMax = std::max(nMax, pChild->m_nMaxZ);
                }
            if (nMin == p->m_nMinZ && nMax == p->m_nMaxZ)
                break;
            p->m_nMinZ = nMin;
            p->m_nMaxZ = nMax;
        }
    }
    return true;
}

bool CGridTree::FileRef(SGridRef* pRef, uint32_t nX, uint32_t nY, int nDepth)
{
    SGridNode* pNode = &m_Root;
    for (int k = 0; k < nDepth; ++k)
    {
        const uint32_t nCoord = (k & 1) == 0 ? nX : nY;
        const bool bUpper = (nCoord & HalfSize(k)) != 0;
        SGridNode*& pChild = bUpper ? pNode->m_pUpper : pNode->m_pLower;
        if (pChild == nullptr)
        {
            pChild = NewNode(pNode, bUpper);
            if (pChild == nullptr)
            {
                PruneEmpty(pNode);
                return false;
            }
        }
        pNode = pChild;
    }

    // The reference goes in front of the node's own references, or, for an empty node, where its
    // run belongs: in front of the run that follows it.
    SGridRef* pBefore = pNode->m_pFirst != nullptr ? pNode->m_pFirst : GetRunEnd(pNode);
    if (pBefore != nullptr)
    {
        pRef->m_pNext = pBefore;
        pRef->m_pPrev = pBefore->m_pPrev;
        if (pBefore->m_pPrev != nullptr)
            pBefore->m_pPrev->m_pNext = pRef;
        pBefore->m_pPrev = pRef;
    }
    else
    {
        pRef->m_pNext = nullptr;
        pRef->m_pPrev = m_pTail;
        if (m_pTail != nullptr)
            m_pTail->m_pNext = pRef;
        m_pTail = pRef;
    }
    pRef->m_pNode = pNode;
    // Every node whose run began where the new reference went (or that was empty) now begins
    // with it; the first ancestor with references ahead of it ends the walk.
    for (SGridNode* p = pNode; p != nullptr; p = p->m_pParent)
    {
        if (p->m_pFirst != nullptr && p->m_pFirst != pBefore)
            break;
        p->m_pFirst = pRef;
    }

    const int16_t nMinZ = pRef->m_pEntry->m_nMinZ;
    const int16_t nMaxZ = pRef->m_pEntry->m_nMaxZ;
    AddOwnBounds(pNode, nMinZ, nMaxZ);
    for (SGridNode* p = pNode; p != nullptr; p = p->m_pParent)
    {
        if (p->m_nMinZ <= nMinZ && p->m_nMaxZ >= nMaxZ)
            break;
        if (nMinZ < p->m_nMinZ)
            p->m_nMinZ = nMinZ;
        if (nMaxZ > p->m_nMaxZ)
            p->m_nMaxZ = nMaxZ;
    }
    return true;
}

void CGridTree::PruneEmpty(SGridNode* pNode)
{
    while (pNode != &m_Root && pNode->m_pFirst == nullptr && pNode->m_pLower == nullptr &&
           pNode->m_pUpper == nullptr)
    {
        SGridNode* pParent = pNode->m_pParent;
        (pParent->m_pLower == pNode ? pParent->m_pLower : pParent->m_pUpper) = nullptr;
        g_GridNodePool.Free(pNode);
        pNode = pParent;
    }
}

void CGridTree::Remove(SGridEntry* pEntry)
{
    for (SGridRef* pRef : pEntry->m_apRefs)
    {
        if (pRef == nullptr)
            break;
        if (pRef->m_pNode != nullptr)
            UnfileRef(pRef);
    }
}

void CGridTree::UnfileRef(SGridRef* pRef)
{
    SGridRef* pNext = pRef->m_pNext;
    SGridNode* pNode = pRef->m_pNode;
    SGridNode* const pHolder = pNode;
    SGridNode* pSurvivor = pNode; // the deepest node that remains
    while (pNode != nullptr && pNode->m_pFirst == pRef)
    {
        if (pNode->m_pLower != nullptr || pNode->m_pUpper != nullptr ||
            (pNext != nullptr && pNext->m_pNode == pNode))
        {
            pNode->m_pFirst = pNext;
            pNode = pNode->m_pParent;
        }
        else if (pNode == &m_Root)
        {
            pNode->m_pFirst = nullptr;
            break;
        }
        else
        {
            SGridNode* pParent = pNode->m_pParent;
            (pParent->m_pLower == pNode ? pParent->m_pLower : pParent->m_pUpper) = nullptr;
            g_GridNodePool.Free(pNode);
            if (pSurvivor == pNode)
                pSurvivor = pParent;
            pNode = pParent;
        }
    }

    if (pRef->m_pPrev != nullptr)
        pRef->m_pPrev->m_pNext = pNext;
    if (pNext != nullptr)
        pNext->m_pPrev = pRef->m_pPrev;
    if (m_pTail == pRef)
        m_pTail = pRef->m_pPrev;
    pRef->m_pNext = pRef->m_pPrev = nullptr;
    pRef->m_pNode = nullptr;
    if (m_bRangesDeferred)
        return;

    // Only a node whose bound the entry set can change; its ancestors follow while it does. The
    // node that held the reference (when it remains) looks at its own references again.
    const int16_t nMinZ = pRef->m_pEntry->m_nMinZ;
    const int16_t nMaxZ = pRef->m_pEntry->m_nMaxZ;
    if (pSurvivor == pHolder)
        RecomputeOwnRange(pHolder, nMinZ, nMaxZ);
    RecomputeMin(pSurvivor, nMinZ);
    RecomputeMax(pSurvivor, nMaxZ);
}

void CGridTree::RecomputeOwnRange(SGridNode* pNode, int16_t nEntryMin, int16_t nEntryMax)
{
    // A removal only narrows the range, and only when the entry was the last to hold a bound:
    // the run is read again then alone.
    bool bRead = false;
    if (nEntryMin == pNode->m_nOwnMinZ && --pNode->m_nOwnMinCount <= 0)
        bRead = true;
    if (nEntryMax == pNode->m_nOwnMaxZ && --pNode->m_nOwnMaxCount <= 0)
        bRead = true;
    if (bRead)
        SetOwnRange(pNode);
}

void CGridTree::AddOwnBounds(SGridNode* pNode, int16_t nEntryMin, int16_t nEntryMax)
{
    if (nEntryMin < pNode->m_nOwnMinZ)
    {
        pNode->m_nOwnMinZ = nEntryMin;
        pNode->m_nOwnMinCount = 1;
    }
    else if (nEntryMin == pNode->m_nOwnMinZ)
        ++pNode->m_nOwnMinCount;
    if (nEntryMax > pNode->m_nOwnMaxZ)
    {
        pNode->m_nOwnMaxZ = nEntryMax;
        pNode->m_nOwnMaxCount = 1;
    }
    else if (nEntryMax == pNode->m_nOwnMaxZ)
        ++pNode->m_nOwnMaxCount;
}

void CGridTree::SetOwnRange(SGridNode* pNode)
{
    pNode->m_nOwnMinZ = EMPTY_MIN_Z;
    pNode->m_nOwnMaxZ = EMPTY_MAX_Z;
    pNode->m_nOwnMinCount = 0;
    pNode->m_nOwnMaxCount = 0;
    for (SGridRef* p = pNode->m_pFirst; p != nullptr && p->m_pNode == pNode; p = p->m_pNext)
        AddOwnBounds(pNode, p->m_pEntry->m_nMinZ, p->m_pEntry->m_nMaxZ);
}

void CGridTree::RecomputeMin(SGridNode* pNode, int16_t nEntryMin)
{
    for (; pNode != nullptr && pNode->m_nMinZ == nEntryMin; pNode = pNode->m_pParent)
    {
        int16_t nMin = pNode->m_nOwnMinZ;
        if (pNode->m_pLower != nullptr && pNode->m_pLower->m_nMinZ < nMin)
            nMin = pNode->m_pLower->m_nMinZ;
        if (pNode->m_pUpper != nullptr && pNode->m_pUpper->m_nMinZ < nMin)
            nMin = pNode->m_pUpper->m_nMinZ;
        if (nMin == pNode->m_nMinZ)
            break;
        pNode->m_nMinZ = nMin;
    }
}

void CGridTree::RecomputeMax(SGridNode* pNode, int16_t nEntryMax)
{
    for (; pNode != nullptr && pNode->m_nMaxZ == nEntryMax; pNode = pNode->m_pParent)
    {
        int16_t nMax = pNode->m_nOwnMaxZ;
        if (pNode->m_pLower != nullptr && pNode->m_pLower->m_nMaxZ > nMax)
            nMax = pNode->m_pLower->m_nMaxZ;
        if (pNode->m_pUpper != nullptr && pNode->m_pUpper->m_nMaxZ > nMax)
            nMax = pNode->m_pUpper->m_nMaxZ;
        if (nMax == pNode->m_nMaxZ)
            break;
        pNode->m_nMaxZ = nMax;
    }
}

void CGridTree::SettleRanges()
{
    m_bRangesDeferred = false;
    SettleNode(&m_Root);
}

void CGridTree::SettleNode(SGridNode* pNode)
{
    // The tree is at most 60 levels deep.
    SetOwnRange(pNode);
    int16_t nMin = pNode->m_nOwnMinZ;
    int16_t nMax = pNode->m_nOwnMaxZ;
    for (SGridNode* pChild : {pNode->m_pLower, pNode->m_pUpper})
        if (pChild != nullptr)
        {
            SettleNode(pChild);
            nMin = std::min(nMin, pChild->m_nMinZ);
            nMax = std::max(nMax, pChild->m_nMaxZ);
        }
    pNode->m_nMinZ = nMin;
    pNode->m_nMaxZ = nMax;
}

bool CGridTree::ReorderOwnRefs(SGridNode* pNode, SGridRef* const* apRefs, int nCount)
{
    if (pNode == nullptr || nCount <= 0 || pNode->m_pFirst == nullptr || pNode->m_pFirst->m_pNode != pNode)
        return false;
    // A node of another tree would have this one's tail and runs relinked into it.
    const SGridNode* pRoot = pNode;
    while (pRoot->m_pParent != nullptr)
        pRoot = pRoot->m_pParent;
    if (pRoot != &m_Root)
        return false;
    int nOwn = 0;
    SGridRef* pLast = pNode->m_pFirst;
    for (SGridRef* pRef = pNode->m_pFirst; pRef != nullptr && pRef->m_pNode == pNode; pRef = pRef->m_pNext)
    {
        pLast = pRef;
        ++nOwn;
    }
    if (nOwn != nCount)
        return false;
    // Each given reference is one of the node's, and none comes twice: then they are all of them.
    // The pointers are sorted only to find repeats.
    std::vector<SGridRef*> aSeen(apRefs, apRefs + nCount);
    std::sort(aSeen.begin(), aSeen.end());
    if (std::adjacent_find(aSeen.begin(), aSeen.end()) != aSeen.end())
        return false;
    for (SGridRef* pRef : aSeen)
        if (pRef == nullptr || pRef->m_pNode != pNode)
            return false;

    SGridRef* const pOldFirst = pNode->m_pFirst;
    SGridRef* const pBefore = pOldFirst->m_pPrev;
    SGridRef* const pAfter = pLast->m_pNext;
    for (int i = 0; i < nCount; ++i)
    {
        apRefs[i]->m_pPrev = i > 0 ? apRefs[i - 1] : pBefore;
        apRefs[i]->m_pNext = i + 1 < nCount ? apRefs[i + 1] : pAfter;
    }
    if (pBefore != nullptr)
        pBefore->m_pNext = apRefs[0];
    if (pAfter != nullptr)
        pAfter->m_pPrev = apRefs[nCount - 1];
    else
        m_pTail = apRefs[nCount - 1];
    // The node's run and every run that began with it begin with the new first reference.
    for (SGridNode* p = pNode; p != nullptr && p->m_pFirst == pOldFirst; p = p->m_pParent)
        p->m_pFirst = apRefs[0];
    return true;
}

SGridRef* CGridTree::GetRunEnd(const SGridNode* pNode)
{
    for (; pNode->m_pParent != nullptr; pNode = pNode->m_pParent)
    {
        const SGridNode* pParent = pNode->m_pParent;
        if (pParent->m_pLower == pNode && pParent->m_pUpper != nullptr)
            return pParent->m_pUpper->m_pFirst;
    }
    return nullptr;
}

int CGridTree::GetNodeDepth(const SGridNode* pNode)
{
    int nDepth = 0;
    for (; pNode->m_pParent != nullptr; pNode = pNode->m_pParent)
        ++nDepth;
    return nDepth;
}

SGridRect CGridTree::GetNodeRect(const SGridNode* pNode)
{
    const int nDepth = GetNodeDepth(pNode);
    SGridRect rect{0, 0, 0, 0};
    int k = nDepth - 1; // depth of the parent of the step being looked at
    for (const SGridNode* p = pNode; p->m_pParent != nullptr; p = p->m_pParent, --k)
        if (p->m_pParent->m_pUpper == p)
        {
            if ((k & 1) == 0)
                rect.m_nX0 |= HalfSize(k);
            else
                rect.m_nY0 |= HalfSize(k);
        }
    rect.m_nX1 = rect.m_nX0 + CellSizeX(nDepth);
    rect.m_nY1 = rect.m_nY0 + CellSizeY(nDepth);
    return rect;
}

bool CGridTree::BeginQuery(PFNGridRunCallback pfn, void* pUser)
{
    // A callback that queried the same tree again would replace the running query's state and
    // stamp under it.
    assert(!m_bQuerying && "grid tree queries do not nest");
    if (m_bQuerying)
        return false;
    m_bQuerying = true;
    m_pfnQuery = pfn;
    m_pQueryUser = pUser;
    return true;
}

bool CGridTree::Report(SGridNode* pNode, uint32_t dwFlags, uint32_t dwInside)
{
    const bool bWhole = dwFlags == dwInside;
    if (bWhole || (pNode->m_pFirst != nullptr && pNode->m_pFirst->m_pNode == pNode))
    {
        SGridRun run{pNode->m_pFirst, bWhole ? GetRunEnd(pNode) : nullptr, pNode, dwFlags, bWhole};
        m_pfnQuery(run, m_pQueryUser);
    }
    return bWhole;
}

void CGridTree::QueryRect(uint32_t nMinX, uint32_t nMinY, uint32_t nMaxX, uint32_t nMaxY,
                          PFNGridRunCallback pfn, void* pUser)
{
    if (nMaxX == 0 || nMaxY == 0 || nMinX >= GRID_SIZE || nMinY >= GRID_SIZE || m_Root.m_pFirst == nullptr)
        return;
    if (!BeginQuery(pfn, pUser))
        return;
    m_nQueryX0 = nMinX;
    m_nQueryY0 = nMinY;
    m_nQueryX1 = nMaxX;
    m_nQueryY1 = nMaxY;
    uint32_t dwFlags = 0;
    if (nMinX == 0)
        dwFlags |= RECT_SIDE_LOWER_X;
    if (nMaxX >= GRID_SIZE)
        dwFlags |= RECT_SIDE_UPPER_X;
    if (nMinY == 0)
        dwFlags |= RECT_SIDE_LOWER_Y;
    if (nMaxY >= GRID_SIZE)
        dwFlags |= RECT_SIDE_UPPER_Y;
    RectNode(&m_Root, 0, 0, 0, dwFlags);
    m_bQuerying = false;
}

void CGridTree::RectNode(SGridNode* pNode, uint32_t nCellX, uint32_t nCellY, int nDepth, uint32_t dwFlags)
{
    if (Report(pNode, dwFlags, RECT_INSIDE))
        return;
    // The split's axis: the rectangle's bounds on it and the cell sides they close.
    const bool bSplitX = (nDepth & 1) == 0;
    const uint32_t nSplit = (bSplitX ? nCellX : nCellY) + HalfSize(nDepth);
    const uint32_t nMin = bSplitX ? m_nQueryX0 : m_nQueryY0;
    const uint32_t nMax = bSplitX ? m_nQueryX1 : m_nQueryY1;
    const uint32_t dwLowerSide = bSplitX ? RECT_SIDE_LOWER_X : RECT_SIDE_LOWER_Y;
    const uint32_t dwUpperSide = bSplitX ? RECT_SIDE_UPPER_X : RECT_SIDE_UPPER_Y;
    if (pNode->m_pLower != nullptr && nMin < nSplit)
        RectNode(pNode->m_pLower, nCellX, nCellY, nDepth + 1, dwFlags | (nMax >= nSplit ? dwUpperSide : 0u));
    if (pNode->m_pUpper != nullptr && nMax > nSplit)
        RectNode(pNode->m_pUpper, bSplitX ? nSplit : nCellX, bSplitX ? nCellY : nSplit, nDepth + 1,
                 dwFlags | (nSplit >= nMin ? dwLowerSide : 0u));
}

namespace
{
struct SPlaneRange
{
    double m_dMin;
    double m_dMax;
};

// The smallest and largest value of plane i over the box [x0, x1) x [y0, y1) x [z0, z1].
inline SPlaneRange PlaneRange(const double* pPlane, const bool* pNonPositive, double dX0, double dX1,
                              double dY0, double dY1, double dZ0, double dZ1)
{
    const double dXs = pNonPositive[0] ? dX1 : dX0, dXl = pNonPositive[0] ? dX0 : dX1;
    const double dYs = pNonPositive[1] ? dY1 : dY0, dYl = pNonPositive[1] ? dY0 : dY1;
    const double dZs = pNonPositive[2] ? dZ1 : dZ0, dZl = pNonPositive[2] ? dZ0 : dZ1;
    return {pPlane[0] * dXs + pPlane[1] * dYs + pPlane[2] * dZs,
            pPlane[0] * dXl + pPlane[1] * dYl + pPlane[2] * dZl};
}
} // namespace

void CGridTree::QueryFrustum(const SPlane aPlanes[6], PFNGridRunCallback pfn, void* pUser)
{
    if (m_Root.m_pFirst == nullptr || !BeginQuery(pfn, pUser))
        return;
    for (int i = 0; i < 6; ++i)
    {
        m_adPlanes[i][0] = aPlanes[i].m_vNormal.x;
        m_adPlanes[i][1] = aPlanes[i].m_vNormal.y;
        m_adPlanes[i][2] = aPlanes[i].m_vNormal.z;
        m_adPlanes[i][3] = aPlanes[i].m_fDist;
        for (int j = 0; j < 3; ++j)
            m_abNonPositive[i][j] = m_adPlanes[i][j] <= 0.0;
    }
    uint32_t dwFlags = 0;
    for (int i = 0; i < 6; ++i)
    {
        const SPlaneRange range = PlaneRange(m_adPlanes[i], m_abNonPositive[i], 0.0, GRID_SIZE, 0.0,
                                             GRID_SIZE, m_Root.m_nMinZ, m_Root.m_nMaxZ);
        if (range.m_dMin >= m_adPlanes[i][3])
        {
            m_bQuerying = false;
            return;
        }
        if (range.m_dMax <= m_adPlanes[i][3])
            dwFlags |= 1u << i;
    }
    FrustumNode(&m_Root, 0, 0, 0, dwFlags);
    m_bQuerying = false;
}

void CGridTree::FrustumNode(SGridNode* pNode, uint32_t nCellX, uint32_t nCellY, int nDepth, uint32_t dwFlags)
{
    if (Report(pNode, dwFlags, FRUSTUM_INSIDE))
        return;

    const int nChildDepth = nDepth + 1;
    const uint32_t nHalf = HalfSize(nDepth);
    const bool bSplitX = (nDepth & 1) == 0;
    SGridNode* apChildren[2] = {pNode->m_pLower, pNode->m_pUpper};
    for (int c = 0; c < 2; ++c)
    {
        SGridNode* pChild = apChildren[c];
        if (pChild == nullptr)
            continue;
        const uint32_t nX = bSplitX && c == 1 ? nCellX + nHalf : nCellX;
        const uint32_t nY = !bSplitX && c == 1 ? nCellY + nHalf : nCellY;
        const double dX0 = nX, dX1 = static_cast<double>(nX) + CellSizeX(nChildDepth);
        const double dY0 = nY, dY1 = static_cast<double>(nY) + CellSizeY(nChildDepth);
        uint32_t dwChild = dwFlags;
        bool bOutside = false;
        for (int i = 0; i < 6 && !bOutside; ++i)
        {
            if ((dwChild & (1u << i)) != 0)
                continue;
            const SPlaneRange range = PlaneRange(m_adPlanes[i], m_abNonPositive[i], dX0, dX1, dY0, dY1,
                                                 pChild->m_nMinZ, pChild->m_nMaxZ);
            if (range.m_dMin >= m_adPlanes[i][3])
                bOutside = true;
            else if (range.m_dMax <= m_adPlanes[i][3])
                dwChild |= 1u << i;
        }
        if (!bOutside)
            FrustumNode(pChild, nX, nY, nChildDepth, dwChild);
    }
}

void CGridTree::WalkPath(uint32_t nX, uint32_t nY, PFNGridNodeCallback pfn, void* pUser)
{
    SGridNode* pNode = &m_Root;
    for (int k = 0; pNode != nullptr; ++k)
    {
        pfn(pNode, k, pUser);
        if (k >= 60)
            break;
        const uint32_t nCoord = (k & 1) == 0 ? nX : nY;
        pNode = (nCoord & HalfSize(k)) != 0 ? pNode->m_pUpper : pNode->m_pLower;
    }
}

void CGridTree::WalkLevel(int nDepth, PFNGridRunCallback pfn, void* pUser)
{
    if (m_Root.m_pFirst == nullptr || nDepth < 0 || !BeginQuery(pfn, pUser))
        return;
    LevelNode(&m_Root, 0, nDepth);
    m_bQuerying = false;
}

void CGridTree::LevelNode(SGridNode* pNode, int nDepth, int nTarget)
{
    if (nDepth == nTarget)
    {
        Report(pNode, 0, 0);
        return;
    }
    if (pNode->m_pLower != nullptr)
        LevelNode(pNode->m_pLower, nDepth + 1, nTarget);
    if (pNode->m_pUpper != nullptr)
        LevelNode(pNode->m_pUpper, nDepth + 1, nTarget);
}

bool CGridTree::TransferTo(CGridTree& other)
{
    if (&other == this || !other.IsEmpty() || other.m_Root.m_pLower != nullptr ||
        other.m_Root.m_pUpper != nullptr)
        return false;
    other.m_Root = m_Root;
    other.m_Root.m_pParent = nullptr;
    if (other.m_Root.m_pLower != nullptr)
        other.m_Root.m_pLower->m_pParent = &other.m_Root;
    if (other.m_Root.m_pUpper != nullptr)
        other.m_Root.m_pUpper->m_pParent = &other.m_Root;
    for (SGridRef* p = other.m_Root.m_pFirst; p != nullptr && p->m_pNode == &m_Root; p = p->m_pNext)
        p->m_pNode = &other.m_Root;
    other.m_pTail = m_pTail;
    other.m_nStamp = m_nStamp;
    other.m_bRangesDeferred = m_bRangesDeferred;
    ResetRoot();
    m_pTail = nullptr;
    m_nStamp = 0;
    m_bRangesDeferred = false;
    return true;
}
