/*
 * Answers path requests, either through the obstacle map's own search or over the graph of nodes
 * in the shared node store. A graph request picks a start node, has its goal marked in the store,
 * searches, and takes the mark off again, since the search itself is given only the start. Found
 * and failed chains are kept by start and goal until ClearPathCache, so a repeated request needs
 * no new search. The node list and scratch arrays are members that later requests overwrite, so
 * callers get their points copied into their own array.
 */
#include "navigation/CAIMap.h"

#include "core/AppHost.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CNodeStore.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationContext.h"
#include "navigation/NavigationLinks.h"
#include "navigation/VectorMapSearch.h"
#include "platform/Timer.h"
#include "units/CEntity.h"

#include <algorithm>

namespace
{
SPoint2D Ground(const SNavPoint& p)
{
    return SPoint2D{p.x, p.y};
}

// Left squared, so callers compare it with a squared limit and no root is taken.
float DistanceSq(SPoint2D a, SPoint2D b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Sets the search's ignore flag for its lifetime and puts the old value back.
class CIgnoreBlockedLinks
{
public:
    // False leaves the flag as it stands rather than clearing it, so an outer scope that set it
    // stays in force.
    explicit CIgnoreBlockedLinks(bool bIgnore) : m_bOld(g_NavContext.bIgnoreBlockedLinks)
    {
        if (bIgnore)
            g_NavContext.bIgnoreBlockedLinks = true;
    }
    ~CIgnoreBlockedLinks() { g_NavContext.bIgnoreBlockedLinks = m_bOld; }
    CIgnoreBlockedLinks(const CIgnoreBlockedLinks&) = delete;
    CIgnoreBlockedLinks& operator=(const CIgnoreBlockedLinks&) = delete;

private:
    bool m_bOld;
};
} // namespace

// An entity without the efIN_AI_MAP flag becomes null, so the searches and free tests run as if
// none had been given.
const CEntity* CAIMap::RegisteredOrNull(const CEntity* pEntity)
{
    return pEntity != nullptr && (pEntity->m_dwEntityFlags & efIN_AI_MAP) != 0 ? pEntity : nullptr;
}

// Start 5 with entity 7 gives 0x0000000580000007 and start 5 with node 7 gives 0x0000000500000007,
// so equal numbers of different kinds get separate entries.
int64_t CAIMap::MakePathKey(uint32_t dwStart, bool bEntityGoal, uint32_t dwGoal)
{
    // Node handles and thing ids both stay below 2^31, so the kind bit never meets a goal's own.
    return static_cast<int64_t>((static_cast<uint64_t>(dwStart) << 32) | (bEntityGoal ? 0x80000000u : 0u) |
                                (dwGoal & 0x7FFFFFFFu));
}

bool CAIMap::LessPathKey(const int64_t* a, const int64_t* b)
{
    return *a < *b;
}

void CAIMap::ClearPathCache()
{
    // The cache's values are indices into m_aCachedPaths, so the count must be reset together with
    // it. The chains keep their place there for SearchCached to refill.
    m_PathCache.Clear();
    m_nCachedPaths = 0;
}

// The goal must already be marked in the node store and be the one coded in nKey. pChain is set on
// every return, but a later search may reuse the entry it points to.
bool CAIMap::SearchCached(int64_t nKey, uint32_t dwStart, const CDynArray<SPoint2D>*& pChain)
{
    if (const auto* pNode = m_PathCache.Find(nKey))
    {
        pChain = &m_aCachedPaths[static_cast<size_t>(pNode->m_Value)];
        return pChain->GetSize() > 0;
    }
    // A new entry reuses the storage of an entry forgotten at the last obstacle change.
    if (static_cast<size_t>(m_nCachedPaths) == m_aCachedPaths.size())
        m_aCachedPaths.emplace_back(20);
    CDynArray<SPoint2D>& chain = m_aCachedPaths[static_cast<size_t>(m_nCachedPaths)];
    chain.RemoveAll();
    if (!m_PathCache.Insert(nKey, m_nCachedPaths))
    {
        // The count is not raised, so the next miss takes this same entry.
        pChain = &chain;
        return false; // out of memory: answer without caching
    }
    ++m_nCachedPaths;
    pChain = &chain;

    m_aPathNodes.RemoveAll();
    ++m_nSearches;
    VectorMapSearch::CStoreGraph graph(*m_pNodeStore);
    if (!m_pSearch->FindIn(graph, dwStart, &m_aPathNodes, nullptr))
        return false; // the empty chain stays: the pair fails at once until obstacles change
    // The engine lists the goal first; the chain runs from the start.
    for (int i = m_aPathNodes.GetSize() - 1; i >= 0; --i)
        if (const SVectorMapNode* pNode = m_pNodeStore->Get(m_aPathNodes[i]))
            chain.Add(pNode->m_vPosition);
    // Handles the store does not resolve were skipped; if no point is left, the search counts as
    // failed.
    return chain.GetSize() > 0;
}

// Appends to out without clearing it and does not add the walker's own position. With fNear 2, a
// start node 1.5 away is skipped (2.25 < 4) and one exactly 2 away is kept.
void CAIMap::AppendPath(const CDynArray<SPoint2D>& chain, SPoint2D from, float fNear, SPoint2D to,
                        CDynArray<SPoint2D>& out)
{
    // A walker already standing at the start node does not walk back to it.
    int i = chain.GetSize() > 0 && DistanceSq(from, chain[0]) < fNear * fNear ? 1 : 0;
    for (; i < chain.GetSize(); ++i)
        out.Add(chain[i]);
    // The exact target closes the path, even when the chain gave no point.
    out.Add(to);
}

// Adds the time since nStart to the frame's total in microseconds: 50 counts at 10 MHz add 5, and
// the integer division drops any fraction.
void CAIMap::UpdatePathTime(int64_t nStart)
{
    const int64_t nElapsed = Platform::GetCounter() - nStart;
    const int64_t nFrequency = Platform::GetCounterFrequency();
    const CStateClock* pState = GetRunningState();
    const int32_t nFrame = pState != nullptr ? pState->m_nFrameCount : 0;
    if (nFrame != m_nPathFrame)
    {
        m_nPathFrame = nFrame;
        m_i64CurrPFTicks = 0;
    }
    if (nElapsed > 0 && nFrequency > 0)
        m_i64CurrPFTicks += static_cast<uint64_t>(nElapsed) * 1000000u / static_cast<uint64_t>(nFrequency);
    // This is the highest total of a frame, not the longest single request.
    m_i64MaxPFTicks = std::max(m_i64MaxPFTicks, m_i64CurrPFTicks);
}

// Points are appended to pOut. Null asks only whether a path exists, which the direct and vector
// cases answer; the obstacle map case returns false for it.
bool CAIMap::FindPath(bool bDirect, float fWidth, const SNavPoint& from, const SNavPoint& to,
                      const CEntity* pIgnore, CDynArray<SPoint2D>* pOut)
{
    const int64_t nStart = Platform::GetCounter();
    bool bFound = false;
    if (bDirect)
    {
        if (pOut != nullptr)
            pOut->Add(Ground(to));
        bFound = true;
    }
    else if (m_nMapType == amtOBSTACLE)
    {
        bFound = pOut != nullptr && m_pObstacleMap != nullptr &&
                 m_pObstacleMap->FindPath(Ground(from), Ground(to), fWidth, RegisteredOrNull(pIgnore), *pOut);
    }
    else
    {
        // The ends may lie on different maps: the start node comes from the first, the goal from
        // the second.
        CVectorMap* pFromMap = GetEntitySurfaceMap(from);
        CVectorMap* pToMap = GetEntitySurfaceMap(to);
        const float fRadius = fWidth * 0.5f;
        const uint32_t dwStart = pFromMap != nullptr && pToMap != nullptr
                                     ? pFromMap->FindNearestReachableNode(fRadius, Ground(from))
                                     : 0;
        if (dwStart != 0)
        {
            // The goal: the ignored entity's own nodes when it stands on the target's map (the
            // walker goes to the entity itself), else the node that ends a path at the target.
            const CEntity* pTarget = RegisteredOrNull(pIgnore);
            const int32_t nTargetId = GetNavThingId(pTarget);
            const bool bEntityGoal = pTarget != nullptr && pToMap->MarkEntityNodes(nTargetId, 1);
            const uint32_t dwGoal = bEntityGoal ? 0 : pToMap->FindPathEndNode(fRadius, Ground(to));
            if (bEntityGoal || dwGoal != 0)
            {
                const CDynArray<SPoint2D>* pChain = nullptr;
                // The width is not part of the key; it acts through the choice of end nodes and in
                // AppendPath.
                bFound = SearchCached(MakePathKey(dwStart, bEntityGoal,
                                                  bEntityGoal ? static_cast<uint32_t>(nTargetId) : dwGoal),
                                      dwStart, pChain);
                if (bFound && pOut != nullptr)
                    AppendPath(*pChain, Ground(from), fWidth, Ground(to), *pOut);
                // Marks are removed whether or not a path was found, as one left behind would
                // still be a goal in the next search.
                if (bEntityGoal)
                    pToMap->MarkEntityNodes(nTargetId, 0);
                else
                    m_pNodeStore->ClearNodeMark(dwGoal);
            }
        }
    }
    UpdatePathTime(nStart);
    return bFound;
}

bool CAIMap::FindNodePath(float fRadius, const SNavPoint& from, const SNavPoint& to, bool bThroughBlocked,
                          CDynArray<SPoint2D>* pOut)
{
    if (m_nMapType != amtVECTOR)
        return false;
    // Set before the node lookups, so that it covers them as well as the search, and restored on
    // each return below.
    CIgnoreBlockedLinks ignore(bThroughBlocked);
    CVectorMap* pFromMap = GetEntitySurfaceMap(from);
    CVectorMap* pToMap = GetEntitySurfaceMap(to);
    if (pFromMap == nullptr || pToMap == nullptr)
        return false;
    const uint32_t dwStart = pFromMap->FindNearestReachableNode(fRadius, Ground(from));
    if (dwStart == 0)
        return false;
    const uint32_t dwGoal = pToMap->FindPathEndNode(fRadius, Ground(to));
    if (dwGoal == 0)
        return false;
    bool bFound = false;
    if (bThroughBlocked)
    {
        // Paths through blocked links are not cached: the cache holds what a walker can take.
        m_aPathNodes.RemoveAll();
        ++m_nSearches;
        VectorMapSearch::CStoreGraph graph(*m_pNodeStore);
        bFound = m_pSearch->FindIn(graph, dwStart, pOut != nullptr ? &m_aPathNodes : nullptr, nullptr);
        if (bFound && pOut != nullptr)
        {
            // This cannot be m_aScratchPath, which GetNearestPassabilityPoint passes in as pOut.
            CDynArray<SPoint2D>& chain = m_aScratchChain;
            chain.RemoveAll();
            for (int i = m_aPathNodes.GetSize() - 1; i >= 0; --i)
                if (const SVectorMapNode* pNode = m_pNodeStore->Get(m_aPathNodes[i]))
                    chain.Add(pNode->m_vPosition);
            AppendPath(chain, Ground(from), fRadius, Ground(to), *pOut);
        }
    }
    else
    {
        const CDynArray<SPoint2D>* pChain = nullptr;
        // Keyed like a node goal in FindPath, so both methods share these entries.
        bFound = SearchCached(MakePathKey(dwStart, false, dwGoal), dwStart, pChain);
        if (bFound && pOut != nullptr)
            AppendPath(*pChain, Ground(from), fRadius, Ground(to), *pOut);
    }
    // No return lies between the goal lookup's success and this line, so the mark is removed on
    // success and failure alike.
    m_pNodeStore->ClearNodeMark(dwGoal);
    return bFound;
}

// Finds a path that may cross blocked links, then tries its points as goals without them: for A,
// B, wanted the order is wanted, B, A. When none will do, out is left untouched.
bool CAIMap::GetNearestPassabilityPoint(float fRadius, const SNavPoint& from, SPoint2D wanted, SNavPoint& out)
{
    m_aScratchPath.RemoveAll();
    SNavPoint goal = GetNavPoint(wanted);
    bool bTaken = false;
    // The reach test inside the loop passes a null pOut, so the path being walked backwards stays
    // unchanged.
    if (FindNodePath(fRadius, from, goal, true, &m_aScratchPath))
        // From the wanted end back towards the start: the first place to stand that the walker
        // reaches without blocked links.
        for (int i = m_aScratchPath.GetSize() - 1; i >= 0 && !bTaken; --i)
            bTaken = FindFreeNavPoint(m_aScratchPath[i], fRadius, &goal) &&
                     FindNodePath(fRadius, from, goal, false, nullptr);
    if (bTaken)
        out = goal;
    m_aScratchPath.RemoveAll();
    return bTaken;
}
