#include "units/EntitySpawn.h"

#include "app/CApp.h"
#include "render/CModel.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CThingRegistry.h"

CEntity* SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                     int nPlayer, bool bDeferAIMap, bool bKeepMovingRef, bool bPlaceAtOnce, bool bGhost,
                     bool bHiddenSite, bool bStatic)
{
    CEntity* pEntity = new CEntity;
    if (!pEntity->Create(nType, nId, vPosition, mOrientation, bDeferAIMap, bKeepMovingRef, false, false,
                         bPlaceAtOnce, bStatic))
    {
        pEntity->Destroy();
        return nullptr;
    }
    if (bGhost)
    {
        pEntity->m_dwEntityFlags |= efPREVIEW;
        if (CModel* pModel = pEntity->GetCurrentModel())
            pModel->SetOpacity(0.3f);
    }
    if (bHiddenSite)
    {
        pEntity->m_nLastOwner = nPlayer;
        pEntity->m_dwEntityFlags |= efHIDDEN;
    }
    pEntity->m_nOwner = nPlayer;
    return pEntity;
}

CEntity* SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                           const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                           bool bPlaceAtOnce, bool bHiddenSite, bool bStatic)
{
    if (g_pApp == nullptr || g_pApp->m_pUnitDescriptions == nullptr || pszName == nullptr)
        return nullptr;
    const int nType = g_pApp->m_pUnitDescriptions->GetIndexByName(pszName);
    if (nType < 0)
        return nullptr;
    const uint32_t nId = g_pApp->m_pThingRegistry != nullptr ? g_pApp->m_pThingRegistry->NewId() : 0;
    return SpawnEntity(nType, nId, vPosition, mOrientation, nPlayer, bDeferAIMap, bKeepMovingRef,
                       bPlaceAtOnce, false, bHiddenSite, bStatic);
}
