// Single units for the console, the scripts and the world's test commands: made on the ground for
// a player, announced to the clients and crewed.

#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"

CEntity* CAIRivalManager::CreateUnit(const char* pszType, const CVector3& vPosition,
                                     const CMatrix3& mOrientation, int nPlayer)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    if (pszType == nullptr || pDescriptions == nullptr)
        return nullptr;
    const int nType = pDescriptions->GetIndexByName(pszType);
    const SUnitDescription* pDescription = pDescriptions->GetDescription(nType);
    if (pDescription == nullptr)
        return nullptr;
    const uint32_t dwId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    // The footprint waits for the final place, and a shadow caster stays "moving" until it stands
    // there, so neither the navigation map nor the lightmaps take the first place.
    CEntity* pUnit =
        SpawnEntity(nType, dwId, vPosition, mOrientation, nPlayer, true, true, true, false, false, false);
    if (pUnit == nullptr)
        return nullptr;

    // The model's base, not its origin, stands on the position.
    const CModel* pModel = pUnit->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    pUnit->ApplyPlacement(vPosition - mOrientation.GetRow(2) * fBaseOffset, mOrientation);
    if (pDescription->m_bAISetIntoMap != 0)
        pUnit->RegisterInAIMap(false);
    if (pUnit->IsShadowCaster())
        pUnit->ReleaseMovingRef();

    // The clients learn the final place before the crew, whose creation they hear next. The
    // message carries the origin: the client sets it as the unit's position.
    SendEntityPlaced(static_cast<int>(pUnit->m_dwId), pUnit->m_vOrigin);
    AddCrew(pUnit, nPlayer);
    return pUnit;
}
