#include "players/CAIRivalManager.h"

#include "app/CApp.h"
#include "render/CModel.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "world/CThingRegistry.h"

CEntity* CAIRivalManager::BuildBuilding(int nType, float fX, float fY, const CMatrix3& mOrientation,
                                        int nPlayer, bool bSite, const std::vector<CEntity*>& aWorkers)
{
    const CUnitDescriptionManager* pDescriptions = g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    if (pDescription == nullptr)
        return nullptr;
    const CVector3 vPoint = CEntity::OnGround(CVector3(fX, fY, 0.0f));
    // By index, not by name: two types may share a name.
    const uint32_t dwId = g_pApp->m_pThingRegistry != nullptr ? g_pApp->m_pThingRegistry->NewId() : 0;
    CEntity* pBuilding =
        SpawnEntity(nType, dwId, vPoint, mOrientation, nPlayer, true, true, true, false, bSite, false);
    if (pBuilding == nullptr)
        return nullptr;
    if (bSite)
        pBuilding->MakeFoundation();
    else
        pBuilding->SetAlpha(1.0f);

    // The model's base, not its origin, stands on the ground.
    const CModel* pModel = pBuilding->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    pBuilding->ApplyPlacement(vPoint - mOrientation.GetRow(2) * fBaseOffset, mOrientation);
    if (!bSite && pDescription->m_bAISetIntoMap != 0)
        pBuilding->RegisterInAIMap(false);
    if (pBuilding->IsShadowCaster())
        pBuilding->ReleaseMovingRef();

    if (bSite)
        for (CEntity* pWorker : aWorkers)
            if (pWorker != nullptr && !pWorker->IsRemoved() && pWorker->m_nOwner == nPlayer)
                pWorker->SetNewBehaviorOnEntity(tubBUILD, pBuilding, false, 0, 0);
    return pBuilding;
}
