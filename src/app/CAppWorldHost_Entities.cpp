#include "app/CApp.h"
#include "app/CAppWorldHost.h"
#include "control/CCursor.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "things/CThingRegistry.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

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

void CAppWorldHost::DrawModelShadows()
{
    if (CModelManager* pManager = g_pApp != nullptr ? g_pApp->m_pModelManager : nullptr)
        pManager->DrawShadows();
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
    {
        pEntity->m_dwEntityFlags |= dwFlags;
        if ((dwFlags & efDEAD) != 0)
            LifeChanges::Note();
    }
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
    CEntity::SCreateOptions options;
    options.m_bKeepMoving = true;
    options.m_bClientIdle = true;
    options.m_bNoBroadcast = true;
    options.m_bNotStateListed = true;
    if (!pEntity->Create(nType, nId, vPosition, mOrientation, options))
    {
        pEntity->Destroy();
        return nullptr;
    }
    return pEntity;
}

void CAppWorldHost::UpdateEntityGrids(CThing* pThing, int nPreviousPlayer)
{
    if (g_pApp != nullptr && g_pApp->m_pWorld != nullptr)
        g_pApp->m_pWorld->UpdateEntityGrids(pThing, nPreviousPlayer);
}

void CAppWorldHost::ClearEntityFlags(CThing* pThing, uint32_t dwFlags)
{
    if (CEntity* pEntity = AsEntity(pThing))
    {
        pEntity->m_dwEntityFlags &= ~dwFlags;
        if ((dwFlags & efBUILT) != 0)
            LifeChanges::Note();
    }
}

bool CAppWorldHost::GetEntityTraits(CThing* pThing, SEntityTraits& traits)
{
    CEntity* pEntity = AsEntity(pThing);
    if (pEntity == nullptr || !CAppWorldHost::GetMotionTraits(pThing, traits))
        return false;
    // Life and the unit class answer as absent, and a live entity counts as one with hit points.
    // What decides a place in the players' grids is told: the unit AI, a resource left in a type
    // that issues one, a lair of predators, and whether the entity can be taken over.
    const uint32_t dwFlags = pEntity->m_dwEntityFlags;
    // A part of a unit with an AI (a knight's banner, a gunner's seat) is found through its unit:
    // the grids of units and players leave it out, so their scans do not visit it.
    const CEntity* pParent = pEntity->m_pParent != nullptr && pEntity->m_pParent->HasClassBits(cbENTITY)
                                 ? static_cast<const CEntity*>(pEntity->m_pParent)
                                 : nullptr;
    traits.m_bParentHasAI = pParent != nullptr && pParent->HasAI();
    traits.m_bResourceIssuer = OrderTargets::IsResourceSource(*pEntity);
    if (const SUnitDescription* pDescription = pEntity->GetDescription())
        traits.m_nResourceIssue = pDescription->m_nResourcesIssue;
    traits.m_bPredatorLair = pEntity->IsPredatorLair();
    traits.m_bAttackable = pEntity->IsAttackable();
    traits.m_bHasHitPoints = (dwFlags & efDEAD) == 0;
    traits.m_bPreview = (dwFlags & efPREVIEW) != 0;
    traits.m_bHidden = (dwFlags & efHIDDEN) != 0;
    // A hidden building site shows to its owner's local player only.
    traits.m_bHiddenFromLocal = traits.m_bHidden && pEntity->m_nLastOwner != GetLocalPlayer();
    traits.m_bBuilt = (dwFlags & efBUILT) != 0;
    traits.m_bInAIMap = (dwFlags & efIN_AI_MAP) != 0;
    traits.m_bQueuedForAIMap = (dwFlags & efAI_MAP_QUEUED) != 0;
    if (const CModel* pModel = pEntity->GetCurrentModel())
    {
        traits.m_bHasModel = true;
        traits.m_fOpacity = pModel->GetOpacity();
    }
    return true;
}

bool CAppWorldHost::GetMotionTraits(CThing* pThing, SEntityTraits& traits)
{
    const CEntity* pEntity = AsEntity(pThing);
    if (pEntity == nullptr)
        return false;
    // The whole set begins with these four. A line of fire passes through the shooter's own moving
    // units, so the ray filter must know which move.
    traits = SEntityTraits();
    traits.m_nOwner = pEntity->m_nOwner;
    traits.m_bHasAI = pEntity->m_pBrain != nullptr;
    traits.m_bCanMove = pEntity->CanMove();
    traits.m_pAuthor = pEntity->m_pCreator;
    return true;
}

bool CAppWorldHost::PickUnderCursor(CVector3& vPoint)
{
    return g_pApp != nullptr && g_pApp->m_pCursor != nullptr &&
           g_pApp->m_pCursor->Pick(&vPoint, nullptr, nullptr, false, true, nullptr);
}

bool CAppWorldHost::PickGroundUnderCursor(CVector3& vPoint)
{
    return g_pApp != nullptr && g_pApp->m_pCursor != nullptr &&
           g_pApp->m_pCursor->Pick(&vPoint, nullptr, nullptr, false, false, nullptr);
}

bool CAppWorldHost::IsOwnerlessType(int nType)
{
    const SUnitDescription* pDescription = g_pApp != nullptr && g_pApp->m_pUnitDescriptions != nullptr
                                               ? g_pApp->m_pUnitDescriptions->GetDescription(nType)
                                               : nullptr;
    return pDescription != nullptr && pDescription->m_nNational == 0 && pDescription->m_bArtifactChest == 0;
}

CThing* CAppWorldHost::CreateEntityOnGround(const char* pszName, int nPlayer, const CVector3& vPosition)
{
    return ::CreateEntityOnGround(pszName, nPlayer, vPosition);
}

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

void CAppWorldHost::LayOutThingModels(const CDynArray<CThing*>& aThings)
{
    CModelManager* pManager = g_pApp != nullptr ? g_pApp->m_pModelManager : nullptr;
    if (pManager == nullptr)
        return;
    CDynArray<CModel*> aModels(aThings.GetSize() > 0 ? aThings.GetSize() : 1, 1024);
    for (CThing* pThing : aThings)
    {
        const CEntity* pEntity = AsEntity(pThing);
        for (int i = 0; pEntity != nullptr && i < pEntity->GetModelCount(); ++i)
        {
            const SEntityModel& model = pEntity->m_aModels[i];
            CModel* pModel = model.m_pTemplate->GetInstance(model.m_nSlot);
            if (pModel != nullptr && aModels.Add(pModel) < 0)
                return; // the heap is exhausted: the pools stay as they are
        }
    }
    pManager->OrderInstances(aModels);
}

CThingRegistry* CAppWorldHost::GetThingRegistry()
{
    return g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
}

void CAppWorldHost::RegisterInAIMap(CThing* pThing, bool bFlag)
{
    CEntity* pEntity = AsEntity(pThing);
    if (pEntity != nullptr && HasNavigationFootprint(pThing))
        pEntity->RegisterInAIMap(bFlag);
}

void CAppWorldHost::RemoveFromAIMap(CThing* pThing)
{
    if (CEntity* pEntity = AsEntity(pThing))
        pEntity->RemoveFromMaps();
}
