#include "units/EntitySpawn.h"

#include "core/Random.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/CommandDoor.h"

CEntity* SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                     int nPlayer, bool bDeferAIMap, bool bKeepMovingRef, bool bPlaceAtOnce, bool bGhost,
                     bool bHiddenSite, bool bStatic)
{
    CEntity* pEntity = new CEntity;
    CEntity::SCreateOptions options;
    options.m_bNoMapAtOnce = bDeferAIMap;
    options.m_bKeepMoving = bKeepMovingRef;
    options.m_bToGround = bPlaceAtOnce;
    options.m_bNotStateListed = bStatic;
    if (!pEntity->Create(nType, nId, vPosition, mOrientation, options))
    {
        pEntity->Destroy();
        return nullptr;
    }
    if (bGhost)
    {
        pEntity->m_dwEntityFlags |= efPREVIEW;
        // A preview shows the placement's own colours, never its player's.
        pEntity->m_bNoPlayerTint = true;
        if (CModel* pModel = pEntity->GetCurrentModel())
            pModel->SetOpacity(0.3f);
    }
    if (bHiddenSite)
    {
        pEntity->m_nLastOwner = nPlayer;
        pEntity->m_dwEntityFlags |= efHIDDEN;
        // A site starts as a shell of one hit point, whatever the finished type's health.
        if (CSoul* pSoul = pEntity->m_pSoul)
        {
            pSoul->m_fHP = 1.0f;
            LifeChanges::Note();
        }
    }
    // Entities carry no attached fires yet. Once they do, a preview and a hidden site take theirs
    // off here: removed from the entity without being deleted.
    // The owner decides the player grid; the entity came into the world with none.
    pEntity->SetTeamNumber(nPlayer);
    return pEntity;
}

CEntity* SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                           const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                           bool bPlaceAtOnce, bool bHiddenSite, bool bStatic)
{
    if (g_GameTables.m_pUnitDescriptions == nullptr || pszName == nullptr)
        return nullptr;
    const int nType = g_GameTables.m_pUnitDescriptions->GetIndexByName(pszName);
    if (nType < 0)
        return nullptr;
    const uint32_t nId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    return SpawnEntity(nType, nId, vPosition, mOrientation, nPlayer, bDeferAIMap, bKeepMovingRef,
                       bPlaceAtOnce, false, bHiddenSite, bStatic);
}

CEntity* CreateEntityOnGround(const char* pszName, int nPlayer, const CVector3& vPosition)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    if (pszName == nullptr || pDescriptions == nullptr)
        return nullptr;
    const int nType = pDescriptions->GetIndexByName(pszName);
    if (ICommandDoor* pDoor = GetCommandDoor(); pDoor != nullptr && !pDoor->RunsHere())
    {
        // The host makes it and replicates it.
        if (nType >= 0)
            pDoor->PostCreateOnGround(SCreateOnGroundCommand{nType, nPlayer, vPosition});
        return nullptr;
    }
    return CreateEntityOnGroundHere(nType, nPlayer, vPosition);
}

CEntity* CreateEntityOnGroundHere(int nType, int nPlayer, const CVector3& vPosition)
{
    const float fHeading = static_cast<float>(NextRandom()) * 6.2831855f / 32768.0f;
    CMatrix3 mOrientation;
    mOrientation.SetRotationZ(fHeading);
    if (nType < 0 || g_GameTables.m_pUnitDescriptions == nullptr)
        return nullptr;
    const uint32_t nId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    CEntity* pEntity =
        SpawnEntity(nType, nId, vPosition, mOrientation, nPlayer, true, true, true, false, false, false);
    if (pEntity == nullptr)
        return nullptr;
    // The model's base, not its origin, stands on the position.
    const CModel* pModel = pEntity->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    pEntity->ApplyPlacement(vPosition - mOrientation.GetRow(2) * fBaseOffset, mOrientation);
    // A building's footprint enters the navigation map at its final place, and so does a shadow
    // caster's shadow the lightmaps.
    if (CWorld* pWorld = g_pWorld; pWorld != nullptr && pWorld->GetHost()->HasNavigationFootprint(pEntity))
        pWorld->GetHost()->RegisterInAIMap(pEntity, false);
    if (pEntity->IsShadowCaster())
        pEntity->ReleaseMovingRef();
    return pEntity;
}
