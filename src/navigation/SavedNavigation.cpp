/*
 * Saves the navigation maps as one layer and puts them back after a load. CollectMaps fixes the
 * order of the maps for both directions: Write captures them in that order, and Restore matches
 * the layer against a fresh collection. Read only parses the file, so Restore has to run later,
 * once the world has built its own maps.
 */
#include "navigation/SavedNavigation.h"

#include "core/CBinaryFile.h"
#include "core/Math.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CVectorMap.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <algorithm>

namespace
{
CAIMap* GetVectorAIMap(CWorld& world)
{
    CAIMap* pAIMap = GetWorldAIMap(&world);
    return pAIMap != nullptr && pAIMap->GetVectorMap() != nullptr ? pAIMap : nullptr;
}
} // namespace

namespace SavedNavigation
{
std::vector<SNavMapRef> CollectMaps(CWorld& world)
{
    std::vector<SNavMapRef> maps;
    CAIMap* pAIMap = GetVectorAIMap(world);
    if (pAIMap == nullptr)
        return maps;
    // The landscape map has no owner and takes -1, -1; an owner with id 12 and two maps adds (12,
    // 0) and (12, 1).
    maps.push_back({-1, -1, pAIMap->GetVectorMap()});
    std::vector<CEntity*> aOwners;
    CEntityContourMaps::CollectOwnersOfStore(&pAIMap->GetNodeStore(), aOwners);
    // The live list runs in the order the surfaces were made; ids name them the same in every run.
    std::sort(aOwners.begin(), aOwners.end(),
              [](const CEntity* a, const CEntity* b) { return a->m_dwId < b->m_dwId; });
    for (CEntity* pOwner : aOwners)
    {
        const CEntityContourMaps* pSurfaces = pOwner->m_pContourMaps;
        for (uint32_t i = 0; pSurfaces != nullptr && i < pSurfaces->GetMapCount(); ++i)
            maps.push_back(
                {static_cast<int32_t>(pOwner->m_dwId), static_cast<int32_t>(i), pSurfaces->GetMap(i)});
    }
    return maps;
}

bool Write(CBinaryFile& file, CWorld& world)
{
    SNavigationLayer layer;
    // A failed capture may leave the layer half filled, so it is reset, and the file still gets a
    // well-formed record with no maps.
    if (!NavigationLayer::Capture(CollectMaps(world), layer))
        layer = SNavigationLayer();
    return NavigationLayer::Write(file, layer);
}

bool Read(CBinaryFile& file, SNavigationLayer& layer, bool& bPresent)
{
    layer = SNavigationLayer();
    bPresent = file.GetRemaining() != 0;
    return !bPresent || NavigationLayer::Read(file, layer);
}

bool Restore(CWorld& world, const SNavigationLayer& layer)
{
    const std::vector<SNavMapRef> maps = CollectMaps(world);
    // Tested before anything is replaced, so a refusal here leaves the built maps as they are.
    if (layer.aMaps.empty() || !NavigationLayer::Fits(layer, maps))
        return false;
    const bool bDone = NavigationLayer::Restore(layer, maps);
    // The cached paths name nodes of the maps that went.
    GetVectorAIMap(world)->ClearPathCache();
    if (!bDone)
        DebugTrace("Memory ran out while the saved navigation map was put back; the maps are empty.\n");
    return bDone;
}
} // namespace SavedNavigation
