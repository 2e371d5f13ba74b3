#include "things/CThingQuery.h"

#include "things/CGridTree.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/GridPrefetch.h"
#include "things/IThingWorld.h"
#include "things/ThingQueryWalk.h"
#include "things/WorldLinks.h"

#include <cassert>

namespace
{

// Side bits of a cell against the query rectangle: the rectangle reaches past that side of the
// cell. All four: the cell lies entirely inside and its whole subtree is reported at once.
constexpr uint32_t SIDE_MAX_Y = 0x1;
constexpr uint32_t SIDE_MIN_Y = 0x2;
constexpr uint32_t SIDE_MAX_X = 0x4;
constexpr uint32_t SIDE_MIN_X = 0x8;
constexpr uint32_t SIDES_INSIDE = SIDE_MIN_X | SIDE_MAX_X | SIDE_MIN_Y | SIDE_MAX_Y;
static_assert(SIDES_INSIDE == CGridTree::RECT_INSIDE);

// Depth first, each node's two children pushed together: never more than one pending record per
// level below the root, plus the root.
constexpr int STACK_SIZE = 2 * 32 + 2;

struct SQueryState
{
    bool m_bActive = false;
    CGridTree* m_pTree = nullptr;
    int32_t m_nStamp = 0;
    // Inclusive rectangle in grid units, widened to whole cells of the grid's deepest level.
    uint32_t m_nX0 = 0, m_nY0 = 0, m_nX1 = 0, m_nY1 = 0;
    // Pending nodes with their cells and depths (a cell comes down from its parent's).
    struct SPending
    {
        SGridNode* m_pNode;
        SGridRect m_Rect;
        int m_nDepth;
    } m_aStack[STACK_SIZE];
    int m_nStackSize = 0;
    // The run being reported.
    SGridRef* m_pCurrent = nullptr;
    SGridRun m_Run{};
};

SQueryState g_Query;

using ThingQueryWalk::TakeEntry;

uint32_t ClampToGrid(uint32_t n)
{
    return n > CGridTree::GRID_MAX ? CGridTree::GRID_MAX : n;
}

// The box's rectangle in the grid, inclusive corners, widened to whole cells of the grid's
// deepest level: a thing beside the box in the same cell still comes.
SGridRect QueriedRect(const SBoundingBox& box, const CThingGrid& grid)
{
    uint32_t nX0 = 0, nY0 = 0, nX1 = 0, nY1 = 0;
    const IThingWorld* pWorld = grid.GetWorld();
    if (pWorld != nullptr &&
        pWorld->TerrainToGrid(box.m_vMin.x, box.m_vMin.y, box.m_vMax.x, box.m_vMax.y, nX0, nY0, nX1, nY1))
    {
        nX0 = ClampToGrid(nX0);
        nY0 = ClampToGrid(nY0);
        nX1 = ClampToGrid(nX1);
        nY1 = ClampToGrid(nY1);
    }
    const int nDepth = grid.GetDepth() > 0 ? grid.GetDepth() : 0;
    const uint32_t nCellMask = (CGridTree::GRID_SIZE >> (nDepth < 30 ? nDepth : 30)) - 1;
    return SGridRect{nX0 & ~nCellMask, nY0 & ~nCellMask, nX1 | nCellMask, nY1 | nCellMask};
}

// Whether the cell overlaps the rectangle (else no cell below it does either).
bool Overlaps(const SGridRect& r)
{
    const SQueryState& q = g_Query;
    return q.m_nX0 < r.m_nX1 && q.m_nX1 >= r.m_nX0 && q.m_nY0 < r.m_nY1 && q.m_nY1 >= r.m_nY0;
}

// The cell's side bits against the rectangle the cell overlaps.
uint32_t SideFlags(const SGridRect& r)
{
    const SQueryState& q = g_Query;
    uint32_t dwFlags = 0;
    if (q.m_nX0 <= r.m_nX0)
        dwFlags |= SIDE_MIN_X;
    if (q.m_nX1 >= r.m_nX1 - 1)
        dwFlags |= SIDE_MAX_X;
    if (q.m_nY0 <= r.m_nY0)
        dwFlags |= SIDE_MIN_Y;
    if (q.m_nY1 >= r.m_nY1 - 1)
        dwFlags |= SIDE_MAX_Y;
    return dwFlags;
}

// Takes the next node off the stack and makes its references the current run. False when the
// stack is empty.
bool NextRun()
{
    SQueryState& q = g_Query;
    const uint32_t nQX0 = q.m_nX0, nQY0 = q.m_nY0, nQX1 = q.m_nX1, nQY1 = q.m_nY1;
    while (q.m_nStackSize > 0)
    {
        const SQueryState::SPending pending = q.m_aStack[--q.m_nStackSize];
        SGridNode* pNode = pending.m_pNode;
        SGridRect rect = pending.m_Rect;
        int nDepth = pending.m_nDepth;
        if (!Overlaps(rect) || pNode->m_pFirst == nullptr)
            continue;
        for (;;)
        {
            if (nQX0 <= rect.m_nX0 && nQX1 >= rect.m_nX1 - 1 && nQY0 <= rect.m_nY0 && nQY1 >= rect.m_nY1 - 1)
            {
                q.m_Run = SGridRun{pNode->m_pFirst, CGridTree::GetRunEnd(pNode), pNode, SIDES_INSIDE, true};
                q.m_pCurrent = pNode->m_pFirst;
                return true;
            }
            // A child whose cell misses the rectangle is left out here rather than taken off the
            // stack and dropped: a small query goes down one path of a deep tree, and every level
            // has a sibling that misses. The cell overlaps the rectangle, so a child does unless the
            // split cuts it off: only the split is worked out until a child is taken.
            SGridNode* pUpper = pNode->m_pUpper;
            SGridNode* pLower = pNode->m_pLower;
            const bool bSplitX = (nDepth & 1) == 0;
            const uint32_t nLow = bSplitX ? rect.m_nX0 : rect.m_nY0;
            const uint32_t nHigh = bSplitX ? rect.m_nX1 : rect.m_nY1;
            const uint32_t nSplit = nLow + ((nHigh - nLow) >> 1);
            const bool bUpper = pUpper != nullptr && (bSplitX ? nQX1 : nQY1) >= nSplit;
            const bool bLower = pLower != nullptr && (bSplitX ? nQX0 : nQY0) < nSplit;
            // The run may begin with a child's references when the node has none of its own.
            const bool bOwn = pNode->m_pFirst->m_pNode == pNode;
            if (!bOwn && bUpper != bLower)
            {
                // One way on and nothing here: the child would be the next taken off the stack,
                // so it is gone down to at once.
                pNode = bUpper ? pUpper : pLower;
                rect = CGridTree::GetChildRect(rect, nDepth, bUpper);
                ++nDepth;
                if (pNode->m_pFirst == nullptr)
                    break;
                continue;
            }
            // The upper child after the lower one: push it first.
            if (bUpper && q.m_nStackSize < STACK_SIZE)
                q.m_aStack[q.m_nStackSize++] = {pUpper, CGridTree::GetChildRect(rect, nDepth, true),
                                                nDepth + 1};
            if (bLower && q.m_nStackSize < STACK_SIZE)
                q.m_aStack[q.m_nStackSize++] = {pLower, CGridTree::GetChildRect(rect, nDepth, false),
                                                nDepth + 1};
            if (!bOwn)
                break;
            q.m_Run = SGridRun{pNode->m_pFirst, nullptr, pNode, SideFlags(rect), false};
            q.m_pCurrent = pNode->m_pFirst;
            return true;
        }
    }
    return false;
}

} // namespace

bool CThingQuery::CoversGrid(const SBoundingBox& box, const CThingGrid& grid)
{
    const SGridRect rect = QueriedRect(box, grid);
    return rect.m_nX0 == 0 && rect.m_nY0 == 0 && rect.m_nX1 >= CGridTree::GRID_MAX &&
           rect.m_nY1 >= CGridTree::GRID_MAX;
}

CThingQuery::CThingQuery(const SBoundingBox& box, int32_t nGridKey)
{
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid != nullptr && nGridKey != GRID_KEY_MAIN)
        pGrid = pGrid->GetWorld() != nullptr ? pGrid->GetWorld()->GetThingGrid(nGridKey, false) : nullptr;
    Begin(box, pGrid);
}

CThingQuery::CThingQuery(const SBoundingBox& box, CThingGrid* pGrid)
{
    Begin(box, pGrid);
}

CThingQuery::~CThingQuery()
{
    g_Query.m_bActive = false;
    g_Query.m_pTree = nullptr;
    g_Query.m_pCurrent = nullptr;
    g_Query.m_nStackSize = 0;
}

void CThingQuery::Begin(const SBoundingBox& box, CThingGrid* pGrid)
{
    SQueryState& q = g_Query;
    assert(!q.m_bActive && "thing queries do not nest");
    q.m_bActive = true;
    q.m_pTree = nullptr;
    q.m_pCurrent = nullptr;
    q.m_nStackSize = 0;
    if (pGrid == nullptr)
        return;
    ++g_nThingQueryCount;
    CGridTree& tree = pGrid->GetTree();
    q.m_pTree = &tree;
    q.m_nStamp = tree.NextStamp();

    const SGridRect rect = QueriedRect(box, *pGrid);
    q.m_nX0 = rect.m_nX0;
    q.m_nY0 = rect.m_nY0;
    q.m_nX1 = rect.m_nX1;
    q.m_nY1 = rect.m_nY1;
    if (tree.IsEmpty())
        return;
    q.m_aStack[q.m_nStackSize++] = {const_cast<SGridNode*>(&tree.GetRoot()), CGridTree::GetRootRect(), 0};
}

// The general walk: runs taken off the stack, a subject's relation asked of each candidate.
CThing* CThingQuery::NextSlow(uint32_t dwClassMask, const CThing* pSubject, const CAgent* pSubjectRoot)
{
    SQueryState& q = g_Query;
    if (q.m_pTree == nullptr)
        return nullptr;
    for (;;)
    {
        if (q.m_pCurrent == nullptr && !NextRun())
            return nullptr;
        SGridRef* pRef = q.m_pCurrent;
        q.m_pCurrent = q.m_Run.Next(pRef);
        // The caller reads an entity's position and type as well as the filing fields.
        PrefetchGridAhead<THING_PREFETCH_BYTES>(q.m_pCurrent);
        CThing* pThing = TakeEntry(pRef->m_pEntry, q.m_nStamp, dwClassMask);
        if (pThing == nullptr || (pSubject != nullptr && !pThing->IsUnrelated(pSubject, pSubjectRoot)))
            continue;
        return pThing;
    }
}

void CThingQuery::Spend()
{
    g_Query.m_pTree = nullptr;
    g_Query.m_pCurrent = nullptr;
    g_Query.m_nStackSize = 0;
}

SGridRef* CThingQuery::TakeRun(SGridRun& run, int32_t& nStamp)
{
    SQueryState& q = g_Query;
    if (q.m_pTree == nullptr || (q.m_pCurrent == nullptr && !NextRun()))
        return nullptr;
    SGridRef* pRef = q.m_pCurrent;
    q.m_pCurrent = nullptr;
    run = q.m_Run;
    nStamp = q.m_nStamp;
    return pRef;
}

CThing* CThingQuery::Next(uint32_t dwClassMask, const CThing* pSubject, const CAgent* pSubjectRoot)
{
    // Most calls without a subject end inside the current run: that walk calls nothing, so it
    // needs no saved registers. Everything else, in the same order, is the general walk's.
    if (pSubject != nullptr)
        return NextSlow(dwClassMask, pSubject, pSubjectRoot);
    SQueryState& q = g_Query;
    const int32_t nStamp = q.m_nStamp;
    // A copy: the stamps written below could otherwise make the run be read afresh each time.
    const SGridRun run = q.m_Run;
    SGridRef* pRef = q.m_pCurrent;
    while (pRef != nullptr)
    {
        SGridRef* pNext = run.Next(pRef);
        PrefetchGridAhead<THING_PREFETCH_BYTES>(pNext);
        CThing* pThing = TakeEntry(pRef->m_pEntry, nStamp, dwClassMask);
        pRef = pNext;
        if (pThing == nullptr)
            continue;
        q.m_pCurrent = pNext;
        return pThing;
    }
    q.m_pCurrent = nullptr;
    return NextSlow(dwClassMask, nullptr, nullptr);
}
