/*
 * Fills the table of function pointers through which the navigation code asks the game for maps,
 * heights, footprints, contours and node storage. Each lambda captures nothing and looks its
 * objects up again at every call, starting from the map under construction, the global world, the
 * thing registry or the owner it is handed, so the table itself keeps no pointer to a world.
 * Things named by id go through one helper that also turns away removed entities. Where an object
 * on the way is absent, a lambda answers null, false or zero, but surface links are then built at
 * once and the ground query passes on a null landscape.
 */
#include "navigation/GameNavigationLinks.h"

#include "landscape/GroundHeight.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <utility>

namespace
{
// The class bit is tested before the static_cast, which checks nothing itself; a thing of another
// class comes back as null.
CEntity* AsEntity(CThing* pThing)
{
    return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
}

CEntity* FindLiveEntity(int32_t nThingId)
{
    // Ids of 0 and below never reach the registry: cast to unsigned, -1 would be looked up as
    // 4294967295.
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    CThing* pThing =
        pRegistry != nullptr && nThingId > 0 ? pRegistry->FindEntity(uint32_t(nThingId)) : nullptr;
    CEntity* pEntity = AsEntity(pThing);
    // An entity flagged tfREMOVED counts as not found even when the registry still returns it.
    return pEntity != nullptr && (pEntity->m_dwFlags & tfREMOVED) == 0 ? pEntity : nullptr;
}

// The manager of the world being built or loaded, whether or not its maps are there yet.
CAIMap* GetWorldManagerMap()
{
    // The map under construction wins over the world's, so nodes made during a build go into the
    // new map's store.
    return CAIMap::s_pBuilding != nullptr ? CAIMap::s_pBuilding : GetWorldAIMap(g_pWorld);
}
} // namespace

void InstallGameNavigationLinks()
{
    SNavigationLinks& links = g_NavigationLinks;
    // Each entry is set only while it is null, so a second call changes nothing.
    if (links.pfnGetLandscapeMap == nullptr)
        links.pfnGetLandscapeMap = []
        {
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
        links.pfnGetGroundHeight = [](float x, float y) {
            return GetGroundHeight(g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr, SPoint2D{x, y});
        };
    if (links.pfnGetFootprintRect == nullptr)
        links.pfnGetFootprintRect = [](int32_t nThingId, SRect2D& rc)
        {
            CEntity* pEntity = FindLiveEntity(nThingId);
            if (pEntity == nullptr || pEntity->GetFootprint().GetPolygonCount() == 0)
                return false;
            rc = pEntity->GetFootprint().rcBounds;
            return true;
        };
    if (links.pfnGetSurfaceMaps == nullptr)
        links.pfnGetSurfaceMaps = [](int32_t nThingId, CVectorMap* const*& ppMaps) -> int32_t
        {
            const CEntity* pEntity = FindLiveEntity(nThingId);
            if (pEntity == nullptr || pEntity->m_pContourMaps == nullptr)
                return 0;
            // ppMaps is written only on this path; the early return of 0 leaves it as the caller
            // passed it, so the count has to be checked first.
            ppMaps = pEntity->m_pContourMaps->GetMaps();
            return static_cast<int32_t>(pEntity->m_pContourMaps->GetMapCount());
        };
    if (links.pfnGetContourHeight == nullptr)
        links.pfnGetContourHeight =
            [](const CEntityContourMaps* pOwner, int32_t nContour, SPoint2D p, float& fHeight)
        {
            // Stays false for a null owner or a negative index, which the unsigned cast would turn
            // into a huge one; fHeight is then not written.
            bool bOnSurface = false;
            if (pOwner != nullptr && nContour >= 0)
                fHeight = pOwner->GetContourHeight(static_cast<uint32_t>(nContour), p, &bOnSurface, nullptr);
            return bOnSurface;
        };
    if (links.pfnGetContourExit == nullptr)
        links.pfnGetContourExit = [](const CEntityContourMaps* pOwner, int32_t nContour, int32_t nExit,
                                     int32_t& nFirst, int32_t& nLast)
        {
            // A null owner, entity or model gives false with nFirst and nLast untouched. The
            // positions are not compared with the contour here; FillExitRun does that.
            const CEntity* pEntity = pOwner != nullptr ? pOwner->GetOwner() : nullptr;
            const CModel* pModel = pEntity != nullptr ? pEntity->GetCurrentModel() : nullptr;
            std::pair<int, int> exit;
            if (pModel == nullptr || !pModel->GetContourExit(nContour, nExit, exit))
                return false;
            nFirst = exit.first;
            nLast = exit.second;
            return true;
        };
    if (links.pfnGetNodeStore == nullptr)
        links.pfnGetNodeStore = []() -> CNodeStore*
        {
            CAIMap* pMap = GetWorldManagerMap();
            return pMap != nullptr ? &pMap->GetNodeStore() : nullptr;
        };
    if (links.pfnQueueSurfaceLinks == nullptr)
        links.pfnQueueSurfaceLinks = [](CEntity* pOwner)
        {
            // The manager of the world being loaded, before its map may be there.
            CAIMap* pMap = GetWorldManagerMap();
            // With a manager present and a null owner, control falls to the else branch, whose own
            // test of pOwner then stops it.
            if (pMap != nullptr && pOwner != nullptr)
                pMap->AddPendingSurfaces(GetNavThingId(pOwner));
            // Without a manager to wait for, the surfaces are linked at once.
            else if (pOwner != nullptr && pOwner->m_pContourMaps != nullptr)
                for (uint32_t i = 0; i < pOwner->m_pContourMaps->GetMapCount(); ++i)
                    pOwner->m_pContourMaps->GetMap(i)->BuildLinksForLandscape();
        };
    if (links.pfnIsPermanentObstacle == nullptr)
        links.pfnIsPermanentObstacle = [](int32_t nThingId, bool& bPermanent)
        {
            const CEntity* pEntity = FindLiveEntity(nThingId);
            // False means there is no such live entity, not that the obstacle is temporary;
            // bPermanent is set only along with true.
            if (pEntity == nullptr)
                return false;
            bPermanent = pEntity->IsPermanentObstacle();
            return true;
        };
}
