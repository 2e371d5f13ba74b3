#include "app/CApp.h"
#include "app/CAppWorldHost.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "world/CThingRegistry.h"

namespace
{
// Every thing with the entity class bit is a CEntity: the unit code is the only one that sets it.
CEntity* AsEntity(CThing* pThing)
{
    return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
}
} // namespace

void CAppWorldHost::QueueEntityModel(CThing* pThing)
{
    CEntity* pEntity = AsEntity(pThing);
    CModelManager* pManager = g_pApp != nullptr ? g_pApp->m_pModelManager : nullptr;
    if (pEntity == nullptr || pManager == nullptr)
        return;
    if (CModel* pModel = pEntity->GetCurrentModel())
        pManager->QueueModel(pModel, false);
}

CThing* CAppWorldHost::SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition,
                                   const CMatrix3& mOrientation, int nPlayer, bool bDeferAIMap,
                                   bool bKeepMovingRef, bool bPlaceAtOnce, bool bGhost, bool bHiddenSite,
                                   bool bStatic)
{
    return ::SpawnEntity(nType, nId, vPosition, mOrientation, nPlayer, bDeferAIMap, bKeepMovingRef,
                         bPlaceAtOnce, bGhost, bHiddenSite, bStatic);
}

CThing* CAppWorldHost::SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                                         const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                                         bool bPlaceAtOnce, bool bHiddenSite, bool bStatic)
{
    return ::SpawnEntityByName(pszName, nPlayer, vPosition, mOrientation, bDeferAIMap, bKeepMovingRef,
                               bPlaceAtOnce, bHiddenSite, bStatic);
}

bool CAppWorldHost::LoadTypeNameTable(CBinaryFile& file, CDynArray<int32_t>& aTypes)
{
    return g_pApp != nullptr && g_pApp->m_pUnitDescriptions != nullptr &&
           g_pApp->m_pUnitDescriptions->LoadTypeNameTable(file, aTypes);
}

const char* CAppWorldHost::GetTypeName(int nType)
{
    const SUnitDescription* pDescription = g_pApp != nullptr && g_pApp->m_pUnitDescriptions != nullptr
                                               ? g_pApp->m_pUnitDescriptions->GetDescription(nType)
                                               : nullptr;
    return pDescription != nullptr ? pDescription->m_strType.GetString() : nullptr;
}

void CAppWorldHost::SetEntityFlags(CThing* pThing, uint32_t dwFlags)
{
    if (CEntity* pEntity = AsEntity(pThing))
        pEntity->m_dwEntityFlags |= dwFlags;
}

bool CAppWorldHost::HasNavigationFootprint(CThing* pThing)
{
    const CEntity* pEntity = AsEntity(pThing);
    const SUnitDescription* pDescription = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    return pDescription != nullptr && pDescription->m_bAISetIntoMap != 0;
}

void CAppWorldHost::ApplyEntityPlacement(CThing* pThing, const CVector3& vPosition,
                                         const CMatrix3& mOrientation)
{
    if (CEntity* pEntity = AsEntity(pThing))
        pEntity->ApplyPlacement(vPosition, mOrientation);
}

float CAppWorldHost::GetEntityBaseOffset(CThing* pThing)
{
    CEntity* pEntity = AsEntity(pThing);
    CModel* pModel = pEntity != nullptr ? pEntity->GetCurrentModel() : nullptr;
    return pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
}

CThing* CAppWorldHost::SpawnSceneryEntity(int nType, uint32_t nId, const CVector3& vPosition,
                                          const CMatrix3& mOrientation)
{
    // Every machine loads the same file under the same ids: nothing is announced, the shadow stays
    // counted as moving for the caller to drop, and the entity never moves.
    CEntity* pEntity = new CEntity;
    if (!pEntity->Create(nType, nId, vPosition, mOrientation, false, true, true, true, false, true))
    {
        pEntity->Destroy();
        return nullptr;
    }
    return pEntity;
}

// The player and mobile-unit grids come with the grids of entities; the main grid, which draws
// them, is kept by the thing itself.
void CAppWorldHost::UpdateEntityGrids(CThing*, int) {}

CVector3 CAppWorldHost::GetEntityGroundPosition(CThing* pThing)
{
    CEntity* pEntity = AsEntity(pThing);
    return pEntity != nullptr ? pEntity->m_vOrigin : (pThing != nullptr ? pThing->m_vPosition : CVector3());
}

void CAppWorldHost::SetModelAllocationStep(int nStep)
{
    if (g_pApp != nullptr && g_pApp->m_pModelManager != nullptr)
        g_pApp->m_pModelManager->SetInstanceAllocationStep(nStep);
}

CThingRegistry* CAppWorldHost::GetThingRegistry()
{
    return g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
}
