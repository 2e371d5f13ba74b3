/*
 * Loads and frees the navigation maps of one landscape and keeps owner-keyed obstacles in
 * whichever map kind is in force. Init and Build both end in LoadMaps, which drops the old maps,
 * settles the boundary, derives the inner cells from it and then makes one map. The obstacle
 * methods choose their target by m_nMapType and a non-null map, and the path cache is emptied
 * after each change. Entity surfaces take two steps: AddPendingSurfaces notes an id, and
 * LinkEntitySurfaces later builds the links.
 */
#include "navigation/CAIMap.h"

#include "landscape/CLandscape.h"
#include "landscape/GroundHeight.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CNodeStore.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CObstaclePolygon.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"
#include "navigation/VectorMapSearch.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cmath>

namespace
{
// Heap entries of the path engine at the start.
constexpr int SEARCH_SIZE = 1000;
// Path cache entries per node block.
constexpr int CACHE_BLOCK = 1000;
} // namespace

int32_t CAIMap::s_nRequestedMapType = 1;
float CAIMap::s_fDrawVectorMap = -1.0f;
CAIMap* CAIMap::s_pBuilding = nullptr;

// The search engine is handed the raw pointer of the node store, so m_pNodeStore has to stay
// declared before m_pSearch: members are initialised in declaration order, whatever order this
// list has.
CAIMap::CAIMap()
    : m_PathCache(CACHE_BLOCK, LessPathKey), m_pNodeStore(std::make_unique<CNodeStore>()),
      m_pSearch(std::make_unique<CGraphSearch>(VectorMapSearch::IsGoal, VectorMapSearch::GetNeighbours,
                                               VectorMapSearch::GetSlot, VectorMapSearch::SetSlot,
                                               SEARCH_SIZE, m_pNodeStore.get()))
{
}

CAIMap::~CAIMap()
{
    // The walkable surfaces of the world's buildings keep their nodes in this map's store: they
    // let go of them before it goes.
    CEntityContourMaps::ReleaseMapsOfStore(m_pNodeStore.get());
    // m_pObstacleMap is a raw owning pointer, so only this call deletes it. It also runs while the
    // search engine and the store still exist, which FreeMaps needs.
    FreeMaps();
}

void CAIMap::Init()
{
    // A kind asked for on the console takes effect here, at the start of a map.
    m_nMapType = s_nRequestedMapType == 2 ? amtOBSTACLE : amtVECTOR;
    CWorld* pWorld = g_pWorld;
    const CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    if (pLandscape == nullptr || !pLandscape->IsLoaded())
        return;
    // Without area markers the list stays empty, and LoadMaps then works with no boundary.
    CDynArray<SPoint2D> aBoundary(16);
    SAreaMarkers markers;
    if (pWorld->GetHost()->GetAreaMarkers(markers))
        for (const CVector3& v : markers.m_aBoundary)
            aBoundary.Add(SPoint2D{v.x, v.y});
    std::string sBase;
    if (!pLandscape->m_strLandFile.IsEmpty())
    {
        const CStr strDirectory = pLandscape->m_strLandFile.GetDirectory();
        sBase = std::string(strDirectory.GetString()) + pLandscape->m_strLandFile.GetFileTitle().GetString();
    }
    LoadMaps(pLandscape->m_fWidth, sBase, aBoundary.GetData(), aBoundary.GetSize());
}

bool CAIMap::Build(float fSide, const SPoint2D* pBoundary, int nBoundary)
{
    return LoadMaps(fSide, std::string(), pBoundary, nBoundary);
}

// The old maps are gone even when this returns false for a bad side. pBoundary must not point into
// m_aBoundary, which is emptied before the points are copied.
bool CAIMap::LoadMaps(float fSide, const std::string& sBase, const SPoint2D* pBoundary, int nBoundary)
{
    FreeMaps();
    // Written as a negated comparison so that NaN fails too; infinity passes it and is caught by
    // the second test. A side of 35 is accepted, 34.9 is not.
    if (!(fSide >= CELL_SIZE) || !std::isfinite(fSide))
        return false;
    m_fSide = fSide;
    m_sBase = sBase;
    m_bVectorMapRead = m_bObstacleMapRead = false;
    m_sVectorMapFile.clear();
    m_sObstacleMapFile.clear();
    for (int i = 0; pBoundary != nullptr && i < nBoundary; ++i)
        m_aBoundary.Add(pBoundary[i]);
    // A boundary of fewer than three points bounds nothing.
    if (m_aBoundary.GetSize() < 3 || !ArePointsFinite(m_aBoundary.GetData(), m_aBoundary.GetSize()))
        m_aBoundary.RemoveAll();
    else
        NormalizePolygonStart(m_aBoundary.GetData(), m_aBoundary.GetSize());
    // Has to follow the last change to the boundary, since the cells are worked out from its final
    // points.
    MakeInnerCells();
    return m_nMapType == amtOBSTACLE ? LoadObstacleMap() : LoadVectorMap(fSide);
}

void CAIMap::Clear()
{
    FreeMaps();
}

void CAIMap::FreeMaps()
{
    if (s_pBuilding == this)
        s_pBuilding = nullptr;
    delete m_pObstacleMap;
    m_pObstacleMap = nullptr;
    m_aBoundary.RemoveAll();
    // With the boundary now empty this empties the grid, so no cell of the old area still counts
    // as inside.
    MakeInnerCells();
    m_pVectorMap.reset();
    // Every map starts with a fresh record pool.
    m_pSearch->ReleasePool();
    // Cached paths are keyed by node handles of the maps just freed, so none may outlive them.
    ClearPathCache();
    m_fSide = 0.0f;
}

// A null polygon or a count of zero or less is skipped, and the remaining ones are still added.
void CAIMap::AddObstacles(int32_t nKey, const SPoint2D* const* ppPolygons, const int32_t* pnCounts,
                          int nPolygons, bool bNoLinks, bool bFullLinks)
{
    if (ppPolygons == nullptr || pnCounts == nullptr)
        return;
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    for (int i = 0; i < nPolygons; ++i)
    {
        if (ppPolygons[i] == nullptr || pnCounts[i] <= 0)
            continue;
        if (m_nMapType == amtOBSTACLE && m_pObstacleMap != nullptr)
        {
            auto* pPolygon = new CObstaclePolygon();
            pPolygon->m_fHeight = MaxGroundHeightInPolygon(pLandscape, ppPolygons[i], pnCounts[i]);
            // Once accepted, the polygon is handed to the obstacle map under the key; a refused
            // one is still owned here and is deleted.
            if (pPolygon->SetPolygon(ppPolygons[i], pnCounts[i], true))
                m_pObstacleMap->AddObstacle(nKey, pPolygon);
            else
                delete pPolygon;
        }
        else if (m_nMapType == amtVECTOR && m_pVectorMap != nullptr)
        {
            // The flag is turned round here: the caller says "no links", the vector map is told
            // whether to link.
            m_pVectorMap->AddPolygonHandicap(ppPolygons[i], static_cast<uint32_t>(pnCounts[i]), !bNoLinks,
                                             bFullLinks, nKey, false);
        }
    }
    ClearPathCache();
}

void CAIMap::RemoveObstacles(int32_t nKey)
{
    if (m_nMapType == amtOBSTACLE && m_pObstacleMap != nullptr)
        m_pObstacleMap->RemoveObstacles(nKey);
    else if (m_nMapType == amtVECTOR && m_pVectorMap != nullptr)
        m_pVectorMap->RemoveHandicapsOfOwner(nKey);
    // Failed searches are cached as well, so after a removal an old "no path" answer could be
    // wrong.
    ClearPathCache();
}

void CAIMap::GetObstaclesInRect(bool bEnabled, const SRect2D& rc, CDynArray<SWayPoint>& out)
{
    if (!bEnabled)
        return;
    m_aScratchRects.RemoveAll();
    if (m_nMapType == amtOBSTACLE && m_pObstacleMap != nullptr)
        m_pObstacleMap->GetBlockedRectsInRect(rc, m_aScratchRects);
    else if (m_nMapType == amtVECTOR && m_pVectorMap != nullptr)
        m_pVectorMap->GetOwnerlessHandicapRects(rc, m_aScratchRects);
    for (int i = 0; i < m_aScratchRects.GetSize(); ++i)
        out.Add(SWayPoint::FromRect(m_aScratchRects[i]));
    m_aScratchRects.RemoveAll();
}

// Ids of zero or less are ignored, and a repeated id is kept once: adding 7, 9, 7 leaves 7, 9, so
// each entity is linked a single time.
void CAIMap::AddPendingSurfaces(int32_t nThingId)
{
    if (nThingId > 0 &&
        std::find(m_aPendingSurfaces.begin(), m_aPendingSurfaces.end(), nThingId) == m_aPendingSurfaces.end())
        m_aPendingSurfaces.push_back(nThingId);
}

void CAIMap::LinkEntitySurfaces()
{
    // Leaving here keeps the pending list as it is.
    if (m_nMapType != amtVECTOR || m_pVectorMap == nullptr)
        return;
    m_pVectorMap->LinkPendingHandicaps();
    for (const int32_t nThingId : m_aPendingSurfaces)
    {
        CVectorMap* const* ppMaps = nullptr;
        // Without the hook the count is 0, so ppMaps is never read; the id is still dropped from
        // the list below.
        const int32_t nMaps = g_NavigationLinks.pfnGetSurfaceMaps != nullptr
                                  ? g_NavigationLinks.pfnGetSurfaceMaps(nThingId, ppMaps)
                                  : 0;
        for (int32_t i = 0; i < nMaps; ++i)
            if (ppMaps[i] != nullptr)
                ppMaps[i]->BuildLinksForLandscape();
    }
    m_aPendingSurfaces.clear();
    // New links open new ways.
    ClearPathCache();
}

CAIMap* (*g_pfnGetWorldAIMap)(CWorld& world) = nullptr;

CAIMap* GetWorldAIMap(CWorld* pWorld)
{
    return pWorld != nullptr && g_pfnGetWorldAIMap != nullptr ? g_pfnGetWorldAIMap(*pWorld) : nullptr;
}

// Unlike GetWorldAIMap, this gives null while the manager holds neither map, as after FreeMaps, so
// callers that get a pointer have at least one map to query.
CAIMap* GetAIMap()
{
    CAIMap* pMap = GetWorldAIMap(g_pWorld);
    return pMap != nullptr && (pMap->GetVectorMap() != nullptr || pMap->GetObstacleMap() != nullptr)
               ? pMap
               : nullptr;
}
