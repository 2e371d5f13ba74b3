/*
 * Runs a building's production of one machine type, from gathering its crew to sending the
 * finished machine out. Workers join through AddWorker, and Update, called every step, drops dead
 * references, advances the timer while CanStartProduction holds and calls ReleaseMachine when it
 * runs out. ReleaseMachine turns workers into crew and charges the building's general last. The
 * held machine links the phases: while it is set, no new production runs, and Update clears it
 * once the machine has stopped leaving.
 */
#include "unitai/CFactory.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/CMatrix4.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/UnitGenerals.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"

#include <cmath>

namespace
{
// The result belongs to the unit description, so callers must not delete it. It is null when the
// owner, the tables, the description or its factory part is absent.
const SFactoryInfo* GetFactoryInfo(const CEntity* pOwner)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pDescription = pOwner != nullptr && pDescriptions != nullptr
                                               ? pDescriptions->GetDescription(pOwner->m_nType)
                                               : nullptr;
    return pDescription != nullptr ? pDescription->m_pFactory.get() : nullptr;
}

// The general of the player the building belongs to now. A workshop run from a work place stands
// without a player until its worker is in: its last owner's general must neither pay for nor
// receive a machine from it, or machines would pile up at the door of a building nobody runs.
CAIGeneral* GetBuildingGeneral(const CEntity* pOwner)
{
    return UnitGenerals::GetGeneral(pOwner->m_nOwner);
}

// Without factory info the factory starts with a worker limit of -1, which refuses every worker
// until SaveLoad fills in the fields. The caller takes ownership of the new object.
IFactoryBrain* MakeFactory(CEntity* pOwner, const SFactoryInfo* pInfo)
{
    return pInfo != nullptr ? new CFactory(pOwner, *pInfo) : new CFactory(pOwner);
}
} // namespace

// Every building's factory is the machine factory.
constinit SFactoryBrainMaker g_FactoryBrainMaker = {&MakeFactory};

CFactory::CFactory(CEntity* pOwner, const SFactoryInfo& info) : m_pOwner(pOwner)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const CAIDescriptionManager* pAI = g_GameTables.m_pAIDescriptions;
    m_nProductType =
        pDescriptions != nullptr ? pDescriptions->GetIndexByName(info.m_strProduction.GetView()) : -1;
    const SUnitDescription* pProduct =
        pDescriptions != nullptr ? pDescriptions->GetDescription(m_nProductType) : nullptr;
    // A machine without a type or an AI needs no one and is never made.
    m_nWorkerLimit = 0;
    if (pProduct == nullptr || pAI == nullptr || pProduct->m_strAI.GetView() == "None")
        return;
    // The limit is the machine's full crew, and production needs exactly that many workers, not
    // merely one.
    m_nWorkerLimit = pAI->GetCrewPlaceCount(pProduct->m_strAI.GetView());
    m_fProductionTime = info.m_Requirements.m_fTime;
    m_nExitMode = info.m_nExitMode;
}

void CFactory::Clear()
{
    // The timer and the product settings are left as they are; only the references to entities go.
    m_Workers.RemoveAll();
    m_Machine = nullptr;
}

bool CFactory::IsProductMachine() const
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pProduct =
        pDescriptions != nullptr ? pDescriptions->GetDescription(m_nProductType) : nullptr;
    return pProduct != nullptr && pProduct->m_strAI.GetView() != "None";
}

bool CFactory::IsOwnerDead() const
{
    // The owner is read without a null test, so AddWorker and Update check the pointer before
    // calling this.
    return m_pOwner->IsRemoved() || (m_pOwner->m_dwEntityFlags & efDEAD) != 0;
}

int CFactory::AddWorker(CEntity* pEntity)
{
    if (m_pOwner == nullptr || pEntity == nullptr || pEntity->GetAI() == nullptr || IsOwnerDead())
        return -1;
    // A limit of 0 or -1 refuses everyone. A machine still leaving does not bar a worker here;
    // CanTakeWorker is the test that includes it.
    if (m_Workers.GetSize() >= m_nWorkerLimit)
        return -1;
    return m_Workers.AddUnique(pEntity);
}

void CFactory::RemoveWorker(CEntity* pEntity)
{
    if (m_pOwner != nullptr)
        m_Workers.Remove(pEntity);
}

bool CFactory::HasWorker(const CEntity* pEntity) const
{
    return m_pOwner != nullptr && m_Workers.Find(pEntity) >= 0;
}

bool CFactory::CanStartProduction() const
{
    // The product test matters even with the crew count: a product without an AI has a limit of 0,
    // and 0 workers would otherwise match it.
    if (!IsProductMachine() || m_Workers.GetSize() != m_nWorkerLimit || m_Machine)
        return false;
    CAIGeneral* pGeneral = GetBuildingGeneral(m_pOwner);
    // The cost is looked up from the owner's type each time rather than stored, which is why
    // SaveLoad does not carry it.
    const SFactoryInfo* pInfo = GetFactoryInfo(m_pOwner);
    return pGeneral != nullptr && pInfo != nullptr &&
           pGeneral->CheckRequirements(pInfo->m_Requirements, m_pOwner, false, false) == 1;
}

bool CFactory::GetProgress(float& fProgress) const
{
    if (!(m_fRemainingTime > 0.0f) || !(m_fProductionTime > 0.0f))
        return false;
    // With a production time of 20 and 5 remaining, progress is 1 - 5/20 = 0.75. An idle timer at
    // 0 reports no progress at all.
    fProgress = 1.0f - m_fRemainingTime / m_fProductionTime;
    return true;
}

void CFactory::Update(float fDt)
{
    // Purging comes before the crew count is compared, so a dead worker cannot complete a crew,
    // and before the owner test, so references are dropped even when the building is dead.
    m_Workers.PurgeDead(true);
    if (m_Machine && EntityRefs::IsDeadOrDying(m_Machine.Get()))
        m_Machine = nullptr;
    if (m_pOwner == nullptr || IsOwnerDead())
        return;
    // If a worker leaves or the resources run short midway, the timer keeps its value and resumes
    // from there later.
    if (CanStartProduction())
    {
        // The first step only loads the timer. With a production time of 30 and steps of 0.5,
        // release comes on the 61st step; with quick build each step takes off 5, so it comes on
        // the 7th.
        if (m_fRemainingTime <= 0.0f)
            m_fRemainingTime = m_fProductionTime;
        else
        {
            m_fRemainingTime -= fDt * (UnitGenerals::IsQuickBuild() ? QUICK_BUILD_FACTOR : 1.0f);
            if (m_fRemainingTime <= 0.0f)
                ReleaseMachine();
        }
    }
    if (m_Machine)
        if (const CAICinematic* pAI = m_Machine->GetAI())
        {
            // Any behaviour other than the two exits means the machine has left, and dropping it
            // lets the next production begin.
            const int nBehaviour = pAI->GetBehaviour();
            if (nBehaviour != BEHAVIOUR_OUT_BIRTHHOUSE && nBehaviour != BEHAVIOUR_FLY_OUT_FROM_ANGAR)
                m_Machine = nullptr;
        }
}

void CFactory::ReleaseMachine()
{
    CMatrix4 mDoor;
    CModel* pModel = m_pOwner->GetCurrentModel();
    // A model without the door bone, or no model at all, falls back to the building's own matrix,
    // so the machine appears at its origin.
    if (pModel == nullptr || !pModel->GetAttachmentMatrix(BONE_OUT_HOME, &mDoor))
        m_pOwner->GetMatrix(mDoor);
    CMatrix3 mOrientation;
    // Rows 0 to 2 of the matrix hold the orientation and row 3 the position.
    for (int i = 0; i < 3; ++i)
        mOrientation.SetRow(i, CVector3(mDoor.m[i][0], mDoor.m[i][1], mDoor.m[i][2]));
    const CVector3 vPlace(mDoor.m[3][0], mDoor.m[3][1], mDoor.m[3][2]);
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    const uint32_t dwId = pRegistry != nullptr ? pRegistry->NewId() : 0;
    CEntity* pMachine =
        SpawnEntity(m_nProductType, dwId, vPlace, mOrientation, -1, true, false, false, false, false, false);
    // A failed spawn leaves the workers in place and nothing paid; the timer, already at or below
    // 0, is loaded afresh on the next step that allows production.
    if (pMachine == nullptr)
        return;
    m_Machine = pMachine;
    CAICinematic* pMachineAI = pMachine->GetAI();
    if (pMachineAI == nullptr)
        return;
    if (m_Workers.GetSize() > 0)
    {
        // The first worker's last owner passes to the machine, and the workers give theirs up.
        // This must precede boarding, which takes workers off the list.
        pMachine->m_nLastOwner = m_Workers.GetAt(0)->m_nLastOwner;
        for (int i = 0; i < m_Workers.GetSize(); ++i)
            m_Workers.GetAt(i)->m_nLastOwner = -1;
    }
    if (m_nExitMode == 0)
        pMachineAI->SetNewBehaviorOnEntity(BEHAVIOUR_OUT_BIRTHHOUSE, m_pOwner, false, 0, 0);
    else if (m_nExitMode == 1)
        pMachineAI->SetNewBehaviorOnEntity(BEHAVIOUR_FLY_OUT_FROM_ANGAR, m_pOwner, false, 0, 0);
    // The workers board the machine: each worker's own AI takes its place there, the machine
    // being its host.
    if (pMachineAI->HasDriverPlace())
    {
        CAICinematic* pDriverAI = m_Workers.GetSize() > 0 ? m_Workers.GetAt(0)->GetAI() : nullptr;
        if (pDriverAI == nullptr || !pDriverAI->PutIntoDrivePlace(pMachine))
            return;
        m_Workers.RemoveAt(0);
    }
    // The driver is already off the list, so the rest must match the gunner places exactly: a crew
    // of 3 with one driver leaves 2 for 2 places.
    if (m_Workers.GetSize() != pMachineAI->GetGunnerPlaceCount())
        return;
    for (int i = 0; i < m_Workers.GetSize(); ++i)
    {
        CAICinematic* pGunnerAI = m_Workers.GetAt(i)->GetAI();
        if (pGunnerAI == nullptr || !pGunnerAI->PutIntoGunnerPlace(pMachine))
            return;
    }
    // The list is emptied only after every gunner is seated, since removing them inside the loop
    // would shift the indices.
    m_Workers.RemoveAll();
    if (pMachine->m_nOwner >= 0 && pMachine->m_nOwner == UnitLife::GetLocalPlayer() && UnitLife::HasAIRoot())
        UnitLife::RaiseMapEvent(pMachine, 0);
    // Paid only now that the machine exists and is crewed.
    if (CAIGeneral* pGeneral = GetBuildingGeneral(m_pOwner))
        if (const SFactoryInfo* pInfo = GetFactoryInfo(m_pOwner))
        {
            pGeneral->SpendResources(pInfo->m_Requirements.m_nWood, pInfo->m_Requirements.m_nStone,
                                     pInfo->m_Requirements.m_nIron, -1.0f);
            pGeneral->NotifyLeaders(pMachine);
        }
}

bool CFactory::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Reading and writing share this one sequence, so changing the order of the fields breaks
    // existing saves.
    if (!file.SaveLoadMarker("CFactory", bSave) || !file.SaveLoadInt(m_nProductType, bSave) ||
        !file.SaveLoadInt(m_nWorkerLimit, bSave) || !file.SaveLoadValue(m_fProductionTime, bSave) ||
        !file.SaveLoadValue(m_fRemainingTime, bSave) || !file.SaveLoadInt(m_nExitMode, bSave))
        return false;
    // A NaN or positive infinite remaining time would never count down to 0, so production would
    // hang; such a load is refused.
    if (!bSave && (!std::isfinite(m_fProductionTime) || !std::isfinite(m_fRemainingTime)))
        return false;
    if (!EntityRefs::SaveLoad(m_Machine, file, bSave))
        return false;
    return m_Workers.SaveLoad(file, bSave) && file.SaveLoadMarker("CFactory", bSave);
}
