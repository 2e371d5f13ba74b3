#include "players/CAIDefender.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "unitai/BehaviourCodes.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"

#include <algorithm>
#include <cmath>

namespace
{
// Guards stand this far beyond the town's radius.
constexpr float GUARD_RING_EXTRA = 15.0f;
// Each guard's place is turned this far past its own bearing from the town.
constexpr float GUARD_TURN_DEGREES = 30.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;

bool IsBarracksClass(int nClass)
{
    return nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER;
}

bool IsFactoryClass(int nClass)
{
    return nClass >= ucFACTORY_ARTILLERY && nClass <= ucFACTORY_LANDINGSHIP;
}

// Buildings in the order the general's upgrade search walks them.
bool IsUpgradeBuildingClass(int nClass)
{
    return nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucFACTORY_LANDINGSHIP) ||
           nClass == ucSTATIONARYARTILLERY || (nClass >= ucWALLLIGHT && nClass <= ucGATE);
}

const SUpgradeSet* UpgradeSetOf(const CEntity* pEntity)
{
    const CUnitDescriptionManager* pTypes = g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
    return pTypes != nullptr ? pTypes->GetUpgradeSet(pEntity->m_nType) : nullptr;
}
} // namespace

bool CAIDefender::CanGiveUpUnit(CEntity*)
{
    return true;
}

void CAIDefender::Init(CAIGeneral* pGeneral, int nKind)
{
    CAICommander::Init(pGeneral, nKind);
    m_Protector.Init(this);
    m_Attacker.Init(this);
}

void CAIDefender::ClearUnits()
{
    CAICommander::ClearUnits();
    m_Protector.Clear();
    m_Attacker.Clear();
}

void CAIDefender::Update()
{
    CAICommander::Update();
    m_Protector.Update();
    m_Attacker.Update();
    if (m_pGeneral != nullptr && !m_pGeneral->IsAIOff() && m_bDisabled == 0)
        StartLeaderUpgrades();
}

bool CAIDefender::HasFinishedTrainingBuilding() const
{
    if (m_pGeneral == nullptr)
        return false;
    for (int nClass = ucBARRACK_KEEPER; nClass <= ucFACTORY_LANDINGSHIP; ++nClass)
        if ((IsBarracksClass(nClass) || IsFactoryClass(nClass)) &&
            m_pGeneral->CountBuiltOfClass(nClass, -1) > 0)
            return true;
    return false;
}

bool CAIDefender::AddUnit(CEntity* pUnit)
{
    if (pUnit == nullptr || m_pGeneral == nullptr || m_pGeneral->IsAIOff() || m_bDisabled != 0)
        return false;
    const int nClass = pUnit->GetUnitClass();
    if (nClass != ucWORKER && nClass != ucMEDIC && !CAIMilitaryLeader::IsWarriorClass(nClass))
        return false;
    const CAICinematic* pAI = pUnit->GetAI();
    if (nClass == ucWORKER && !HasFinishedTrainingBuilding() && pAI != nullptr &&
        OrderTargets::CanTakeTool(*pAI))
        return false;
    if (!m_Protector.AddUnit(pUnit) && !m_Attacker.AddUnit(pUnit))
        return false;
    return CAICommander::AddUnit(pUnit);
}

void CAIDefender::ReleaseUnit(CEntity* pUnit)
{
    if (m_Protector.RemoveUnit(pUnit) || m_Attacker.RemoveUnit(pUnit))
        CAICommander::ReleaseUnit(pUnit);
}

void CAIDefender::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || m_pGeneral == nullptr || m_pGeneral->IsAIOff() || m_bDisabled != 0)
        return;
    if (m_Protector.IsMine(pUnit, ucNONE))
    {
        m_Protector.OnUnitFree(pUnit);
        return;
    }
    if (m_Attacker.IsMine(pUnit, ucNONE))
    {
        m_Attacker.OnUnitFree(pUnit);
        return;
    }
    // The general takes its own reference before the list's goes.
    pUnit->AddRef();
    m_vecUnits.Remove(pUnit);
    m_pGeneral->ReassignUnit(pUnit);
    pUnit->Release();
}

void CAIDefender::OnEntityRemoved(CEntity* pEntity, int nUnitClass)
{
    if (m_Protector.IsMine(pEntity, nUnitClass))
        m_Protector.OnEntityRemoved(pEntity, nUnitClass);
    else if (m_Attacker.IsMine(pEntity, nUnitClass))
        m_Attacker.OnEntityRemoved(pEntity, nUnitClass);
}

bool CAIDefender::SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CAIDefender", bSave) && CAICommander::SaveLoad(pGeneral, file, bSave) &&
           file.SaveLoadValue(m_bDisabled, bSave) && m_Attacker.SaveLoad(this, file, bSave) &&
           m_Protector.SaveLoad(this, file, bSave) && file.SaveLoadMarker("CAIDefender", bSave);
}

int CAIDefender::DrawDebugInfo(int x, int y)
{
    y = CAICommander::DrawDebugInfo(x, y);
    y = m_Protector.DrawDebugInfo(x + 20, y);
    return m_Attacker.DrawDebugInfo(x + 20, y);
}

bool CAIDefender::WantsUnits()
{
    return HasFinishedTrainingBuilding() &&
           (m_Protector.ChooseWishedClass(nullptr) || m_Attacker.ChooseWishedClass(nullptr));
}

void CAIDefender::OnClassUnavailable(int nBuildingClass)
{
    m_Protector.OnClassUnavailable(nBuildingClass);
    m_Attacker.OnClassUnavailable(nBuildingClass);
}

void CAIDefender::OnMachineBuilt(CEntity* pMachine)
{
    m_Protector.OnMachineBuilt(pMachine);
    m_Attacker.OnMachineBuilt(pMachine);
}

void CAIDefender::StartLeaderUpgrades()
{
    m_Protector.StartUpgrades();
    m_Attacker.StartUpgrades();
}

bool CAIDefender::TrainWorker(CEntity* pWorker, CEntity* pBuilding)
{
    CAICinematic* pAI = pWorker != nullptr ? pWorker->GetAI() : nullptr;
    if (pAI == nullptr || pBuilding == nullptr)
        return false;
    const int nClass = pBuilding->GetUnitClass();
    if (IsBarracksClass(nClass))
        return pAI->SetNewBehaviorOnEntity(tubCHANGE_PROFESSION, pBuilding, false, 0, 0);
    if (IsFactoryClass(nClass))
        return pAI->SetNewBehaviorOnEntity(tubIN_FACTORY, pBuilding, false, 0, 0);
    return false;
}

bool CAIDefender::TrainWorkerForClass(CEntity* pWorker, int nSoldierClass)
{
    const int nBuildingClass = CAIMilitaryLeader::GetBuildingClass(nSoldierClass);
    if (m_pGeneral == nullptr || nBuildingClass == ucNONE)
        return false;
    for (int r = 0; r < m_pGeneral->GetClassRecordCount(); ++r)
    {
        const SClassEntities* pRecord = m_pGeneral->GetClassRecordAt(r);
        if (pRecord->m_nClass != nBuildingClass)
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pBuilding = pRecord->m_vecEntities.GetAt(i);
            if (!EntityRefs::IsDeadOrDying(pBuilding) && pBuilding->IsOperational(true))
                return TrainWorker(pWorker, pBuilding);
        }
        return false;
    }
    return false;
}

void CAIDefender::SendToGuardPoint(CEntity* pUnit)
{
    if (pUnit == nullptr || m_pGeneral == nullptr || m_pGeneral->IsAIOff() || m_bDisabled != 0)
        return;
    CAICinematic* pAI = pUnit->GetAI();
    SPoint2D ptTown{0.0f, 0.0f};
    if (pAI == nullptr || CAIMilitaryLeader::IsExcluded(pUnit) || pUnit->CanHarvest() ||
        !m_pGeneral->GetTownPosition(ptTown))
        return;
    const SPoint2D ptUnit{pUnit->m_vOrigin.x, pUnit->m_vOrigin.y};
    const SPoint2D ptEast{ptTown.x + 1.0f, ptTown.y};
    const float fAngle = (AngleAtVertex(ptTown, ptEast, ptUnit) + GUARD_TURN_DEGREES) * DEGREES_TO_RADIANS;
    const float fDistance = m_pGeneral->GetBuildChief().GetTownRadius() + GUARD_RING_EXTRA;
    const SNavPoint point(ptTown.x + fDistance * std::cos(fAngle), ptTown.y + fDistance * std::sin(fAngle),
                          0.0f);
    pAI->SetNewBehaviorAtPoint(tubASSAULT, &point, 0, false, 0);
}

void CAIDefender::StartSoldierUpgrades(CEntity* pSoldier)
{
    const SUpgradeSet* pSet = pSoldier != nullptr ? UpgradeSetOf(pSoldier) : nullptr;
    if (pSet == nullptr || m_pGeneral == nullptr)
        return;
    m_aUpgradeIds.RemoveAll();
    for (const SUpgradeResult& result : pSet->m_aResults)
    {
        const bool bWanted = std::any_of(result.m_aEffects.begin(), result.m_aEffects.end(),
                                         [](const SUpgradeEffect& effect)
                                         {
                                             return effect.m_nKind == ueWEAPON_UPGRADE ||
                                                    effect.m_nKind == ueARMOR_UPGRADE ||
                                                    effect.m_nKind == ueSPEED || effect.m_nKind == ueRUSH;
                                         });
        if (bWanted &&
            std::find(m_aUpgradeIds.begin(), m_aUpgradeIds.end(), result.m_nUpgrade) == m_aUpgradeIds.end())
            m_aUpgradeIds.Add(result.m_nUpgrade);
    }
    // Each upgrade starts at the first building, by class and then in list order, that can
    // research it now; at most one start per upgrade.
    for (const int32_t nUpgrade : m_aUpgradeIds)
    {
        bool bStarted = false;
        for (int nClass = 0; nClass <= ucGATE && !bStarted; ++nClass)
        {
            if (!IsUpgradeBuildingClass(nClass))
                continue;
            for (int r = 0; r < m_pGeneral->GetClassRecordCount() && !bStarted; ++r)
            {
                const SClassEntities* pRecord = m_pGeneral->GetClassRecordAt(r);
                if (pRecord->m_nClass != nClass)
                    continue;
                for (int i = 0; i < pRecord->m_vecEntities.GetSize() && !bStarted; ++i)
                {
                    CEntity* pBuilding = pRecord->m_vecEntities.GetAt(i);
                    const SUpgradeSet* pBuildingSet = UpgradeSetOf(pBuilding);
                    if (EntityRefs::IsDeadOrDying(pBuilding) || pBuildingSet == nullptr ||
                        pBuildingSet->FindUpgrade(nUpgrade) == nullptr ||
                        !pBuilding->IsUpgradeAvailable(nUpgrade))
                        continue;
                    pBuilding->StartUpgrade(nUpgrade);
                    bStarted = true;
                }
            }
        }
    }
    m_aUpgradeIds.RemoveAll();
}
