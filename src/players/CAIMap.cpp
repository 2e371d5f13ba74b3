#include "players/CAIMap.h"

#include "app/CApp.h"
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CNodeStore.h"
#include "navigation/CVectorMap.h"
#include "navigation/VectorMapSearch.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cmath>

namespace
{
// Cells of the landscape map are at least this wide.
constexpr float CELL_SIZE = 35.0f;
// Heap entries of the path engine at the start.
constexpr int SEARCH_SIZE = 1000;
} // namespace

float CAIMap::s_fDrawVectorMap = -1.0f;
CAIMap* CAIMap::s_pBuilding = nullptr;

CAIMap::CAIMap()
    : m_pNodeStore(std::make_unique<CNodeStore>()),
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
    Clear();
}

void CAIMap::Init()
{
    CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    const CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    if (pLandscape == nullptr || !pLandscape->IsLoaded())
        return;
    CDynArray<SPoint2D> aBoundary(16);
    SAreaMarkers markers;
    if (pWorld->GetHost()->GetAreaMarkers(markers))
        for (const CVector3& v : markers.m_aBoundary)
            aBoundary.Add(SPoint2D{v.x, v.y});
    Build(pLandscape->m_fWidth, aBoundary.GetData(), aBoundary.GetSize());
}

bool CAIMap::Build(float fSide, const SPoint2D* pBoundary, int nBoundary)
{
    Clear();
    if (!(fSide >= CELL_SIZE) || !std::isfinite(fSide))
        return false;
    m_aBoundary.RemoveAll();
    for (int i = 0; pBoundary != nullptr && i < nBoundary; ++i)
        m_aBoundary.Add(pBoundary[i]);
    // A boundary of fewer than three points bounds nothing.
    if (m_aBoundary.GetSize() < 3 || !ArePointsFinite(m_aBoundary.GetData(), m_aBoundary.GetSize()))
        m_aBoundary.RemoveAll();
    else
        NormalizePolygonStart(m_aBoundary.GetData(), m_aBoundary.GetSize());

    // While it is built the map is the landscape map, whether or not the world holds this manager
    // yet: the link answers it.
    s_pBuilding = this;
    m_pVectorMap = std::make_unique<CVectorMap>();
    m_pVectorMap->Init(m_pNodeStore.get());
    const bool bBuilt = m_pVectorMap->InitGridByCellSize(CELL_SIZE, fSide, 0.0f, 0.0f);
    if (bBuilt)
    {
        if (m_aBoundary.GetSize() > 0 &&
            m_pVectorMap->SetContour(m_aBoundary.GetData(), static_cast<uint32_t>(m_aBoundary.GetSize())))
            m_pVectorMap->BuildContourNodes();
        m_pVectorMap->BuildLinksForLandscape();
    }
    s_pBuilding = nullptr;
    if (!bBuilt)
    {
        m_pVectorMap.reset();
        return false;
    }
    m_pSearch->ResetPool(static_cast<int>(m_pNodeStore->GetLiveCount()));
    return true;
}

void CAIMap::Clear()
{
    if (s_pBuilding == this)
        s_pBuilding = nullptr;
    m_pVectorMap.reset();
    // Every map starts with a fresh record pool.
    m_pSearch->ReleasePool();
}

void CAIMap::AddObstacles(int32_t nKey, const SPoint2D* const* ppPolygons, const int32_t* pnCounts,
                          int nPolygons, bool bNoLinks, bool bFullLinks)
{
    if (m_nMapType != amtVECTOR || m_pVectorMap == nullptr || ppPolygons == nullptr || pnCounts == nullptr)
        return;
    for (int i = 0; i < nPolygons; ++i)
        if (ppPolygons[i] != nullptr && pnCounts[i] > 0)
            m_pVectorMap->AddPolygonHandicap(ppPolygons[i], static_cast<uint32_t>(pnCounts[i]), !bNoLinks,
                                             bFullLinks, nKey, false);
}

void CAIMap::RemoveObstacles(int32_t nKey)
{
    if (m_nMapType == amtVECTOR && m_pVectorMap != nullptr)
        m_pVectorMap->RemoveHandicapsOfOwner(nKey);
}

void CAIMap::DrawDebugInfo()
{
    if (m_pVectorMap != nullptr && s_fDrawVectorMap > 0.0f)
        m_pVectorMap->DrawDebug(s_fDrawVectorMap);
}

void CAIMap::OnDrawVectorMap(void* pValue, void*)
{
    // Negative values are ignored: the view keeps what it shows.
    const float fValue = pValue != nullptr ? *static_cast<const float*>(pValue) : -1.0f;
    if (fValue >= 0.0f)
        s_fDrawVectorMap = fValue;
}

void CAIMap::RegisterConsoleCommands()
{
    CConsole* pConsole = g_pApp != nullptr ? g_pApp->m_pConsole : nullptr;
    // Registered once for the program: the entry keeps no manager, so it never outlives one.
    if (pConsole == nullptr || pConsole->HasEntry("DrawVectorMap"))
        return;
    pConsole->AddEntry(CONSOLE_FLOAT, "DrawVectorMap", SConsoleValue(-1.0f), OnDrawVectorMap, false, {}, {},
                       nullptr, false);
}
