/*
 * Puts entities' footprints into the navigation map, takes them out again, and answers the
 * navigation code's questions about maps, ground height and obstacles. Registering and the
 * rectangle link both build their polygons through SPlacedFootprint. The efIN_AI_MAP flag on the
 * entity links registering with removing, so a footprint goes out only after a registration. The
 * links look up the map, the world and the entity anew at each call and keep no pointer to them.
 */
#include "app/CApp.h"
#include "app/CAppWorldHost.h"
#include "landscape/GroundHeight.h"
#include "navigation/NavigationLinks.h"
#include "players/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "world/CThingRegistry.h"
#include "world/CWorld.h"

namespace
{
CEntity* AsEntity(CThing* pThing)
{
    return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
}

// Gives null for an id of zero or below, an id the registry does not know, a thing that is not an
// entity, and an entity already flagged tfREMOVED.
CEntity* FindLiveEntity(int32_t nThingId)
{
    CThingRegistry* pRegistry = g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
    CThing* pThing =
        pRegistry != nullptr && nThingId > 0 ? pRegistry->FindEntity(uint32_t(nThingId)) : nullptr;
    CEntity* pEntity = AsEntity(pThing);
    return pEntity != nullptr && (pEntity->m_dwFlags & tfREMOVED) == 0 ? pEntity : nullptr;
}

// The entity's placed footprint as polygons of points.
struct SPlacedFootprint
{
    CDynArray<float> aCoordinates{64};
    CDynArray<int32_t> aCounts{4};
    CDynArray<SPoint2D> aPoints{32};
    CDynArray<const SPoint2D*> aPolygons{4};

    // Turns the flat x, y list into points and gives the polygon count, or 0 on failure. Counts of
    // 4 and 3 mean 14 coordinates and 7 points, with the polygons starting at points 0 and 4.
    // aPolygons points into aPoints, so it is good only while this struct lives and is not built
    // again.
    int Build(const CEntity& entity)
    {
        const int nPolygons = entity.BuildPlacedFootprint(aCoordinates, aCounts);
        aPoints.RemoveAll();
        aPolygons.RemoveAll();
        for (int i = 0; i + 1 < aCoordinates.GetSize(); i += 2)
            aPoints.Add(SPoint2D{aCoordinates[i], aCoordinates[i + 1]});
        if (aPoints.GetSize() * 2 != aCoordinates.GetSize())
            return 0; // the heap ran out on the way
        // The pointers are taken only once all points are in: an array that grows may move its
        // storage.
        int nAt = 0;
        for (int i = 0; i < nPolygons; ++i)
        {
            aPolygons.Add(aPoints.GetData() + nAt);
            nAt += aCounts[i];
        }
        return aPolygons.GetSize() == nPolygons ? nPolygons : 0;
    }
};
} // namespace

void CAppWorldHost::RegisterInAIMap(CThing* pThing, bool bFlag)
{
    CEntity* pEntity = AsEntity(pThing);
    CAIMap* pMap = GetAIMap();
    if (pEntity == nullptr || pMap == nullptr || !HasNavigationFootprint(pThing) ||
        (pEntity->m_dwFlags & tfREMOVED) != 0)
        return;
    // One footprint per entity: a registration again replaces the one there was.
    if (pEntity->m_dwEntityFlags & efIN_AI_MAP)
        pMap->RemoveObstacles(int32_t(pEntity->m_dwId));
    // Set even when the footprint then comes out empty, so the flag means registered, not that the
    // map holds polygons.
    pEntity->m_dwEntityFlags |= efIN_AI_MAP;
    SPlacedFootprint footprint;
    const int nPolygons = footprint.Build(*pEntity);
    if (nPolygons > 0)
        pMap->AddObstacles(int32_t(pEntity->m_dwId), footprint.aPolygons.GetData(),
                           footprint.aCounts.GetData(), nPolygons, bFlag, false);
}

void CAppWorldHost::RemoveFromAIMap(CThing* pThing)
{
    CEntity* pEntity = AsEntity(pThing);
    if (pEntity == nullptr || (pEntity->m_dwEntityFlags & efIN_AI_MAP) == 0)
        return;
    // Cleared even when there is no map, so a second removal does nothing and a later registration
    // starts afresh.
    pEntity->m_dwEntityFlags &= ~efIN_AI_MAP;
    if (CAIMap* pMap = GetAIMap())
        pMap->RemoveObstacles(int32_t(pEntity->m_dwId));
}

// Fills only the links that are still null, so one put in earlier stays.
void CAppWorldHost::InstallNavigationLinks()
{
    SNavigationLinks& links = g_NavigationLinks;
    if (links.pfnGetLandscapeMap == nullptr)
        links.pfnGetLandscapeMap = []
        {
            // A map in s_pBuilding goes before the current one, here and in the graph search, so
            // both links answer from the same map.
            CAIMap* pMap = CAIMap::s_pBuilding != nullptr ? CAIMap::s_pBuilding : GetAIMap();
            return pMap != nullptr ? pMap->GetVectorMap() : nullptr;
        };
    if (links.pfnGetGraphSearch == nullptr)
        links.pfnGetGraphSearch = []
        {
            CAIMap* pMap = CAIMap::s_pBuilding != nullptr ? CAIMap::s_pBuilding : GetAIMap();
            return pMap != nullptr ? &pMap->GetSearch() : nullptr;
        };
    if (links.pfnGetGroundHeight == nullptr)
        links.pfnGetGroundHeight = [](float x, float y)
        {
            return GetGroundHeight(
                g_pApp != nullptr && g_pApp->m_pWorld != nullptr ? g_pApp->m_pWorld->m_pLandscape : nullptr,
                SPoint2D{x, y});
        };
    if (links.pfnGetFootprintRect == nullptr)
        links.pfnGetFootprintRect = [](int32_t nThingId, SRect2D& rc)
        {
            // On failure rc is left as it was; the caller must go by the result.
            const CEntity* pEntity = FindLiveEntity(nThingId);
            SPlacedFootprint footprint;
            if (pEntity == nullptr || footprint.Build(*pEntity) == 0)
                return false;
            rc = BoundingRectOfPoints(footprint.aPoints.GetData(), footprint.aPoints.GetSize());
            return true;
        };
    if (links.pfnIsPermanentObstacle == nullptr)
        links.pfnIsPermanentObstacle = [](int32_t nThingId, bool& bPermanent)
        {
            const CEntity* pEntity = FindLiveEntity(nThingId);
            if (pEntity == nullptr)
                return false;
            // The result only tells whether the entity was found; the answer itself is in
            // bPermanent.
            bPermanent = pEntity->IsPermanentObstacle();
            return true;
        };
}
