#include "players/CAIMilitaryLeader.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "unitai/BehaviourCodes.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <cstdio>

namespace
{
bool IsDeadOrDying(const CEntity* pEntity)
{
    return pEntity == nullptr || EntityRefs::IsDeadOrDying(pEntity);
}

// Kept from the general's orders by the script, or calmed.
bool IsExcluded(const CEntity* pUnit)
{
    const CAICinematic* pAI = pUnit->GetAI();
    return pAI != nullptr && (pAI->m_bDisableGeneral != 0 || pAI->m_bCalm == 1);
}

// A trainee's target: a soldier or machine class, or none.
bool IsTargetClass(int32_t nClass)
{
    return (nClass >= ucKEEPER && nClass <= ucLANDINGSHIP) || nClass == ucNONE;
}

constexpr int32_t PROTECTOR_WISHES[] = {ucKEEPER, ucSHOOTER, ucARTILLERY};
constexpr int32_t ATTACKER_WISHES[] = {ucSTRIKER, ucMOBILSHOOTER, ucRAM, ucCRUISER, ucBATTLESHIP};
constexpr int DEBUG_LINE_STEP = 13;
} // namespace

bool CAISquadron::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CAISquadron", bSave) && m_vecUnits.SaveLoad(file, bSave) &&
           file.SaveLoadMarker("CAISquadron", bSave);
}

CAIMilitaryLeader::CAIMilitaryLeader(const int32_t* pWishes, int nWishes)
    : m_aWishes(pWishes, pWishes + nWishes)
{
}

bool CAIMilitaryLeader::IsHeld() const
{
    return m_pDefender == nullptr || m_pDefender->IsHeld();
}

void CAIMilitaryLeader::Clear()
{
    m_aSquadrons.clear();
    m_vecWorkers.RemoveAllWithValues();
    m_vecMedics.RemoveAll();
    m_vecWarriors.RemoveAll();
    m_vecScratch.RemoveAll();
}

void CAIMilitaryLeader::Purge()
{
    for (CAISquadron& squad : m_aSquadrons)
        squad.m_vecUnits.PurgeDead(true);
    m_vecWorkers.PurgeDead(true);
    m_vecMedics.PurgeDead(true);
    m_vecWarriors.PurgeDead(true);
}

void CAIMilitaryLeader::OnClassUnavailable(int nBuildingClass)
{
    for (int32_t& nWish : m_aWishes)
        if (CAIDefender::GetTrainingBuildingClass(nWish) == nBuildingClass)
            nWish = ucNONE;
}

void CAIMilitaryLeader::OnEntityRemoved(CEntity* pEntity, int nOldClass)
{
    if (pEntity == nullptr || nOldClass != ucWORKER ||
        !CAIDefender::IsSoldierOrMachineClass(pEntity->GetUnitClass()))
        return;
    m_vecWorkers.Remove(pEntity);
    m_vecWarriors.AddUnique(pEntity);
}

void CAIMilitaryLeader::OnMachineBuilt(CEntity* pMachine)
{
    if (pMachine == nullptr || pMachine->GetAI() == nullptr)
        return;
    const int nClass = pMachine->GetUnitClass();
    if (nClass != ucARTILLERY && (nClass < ucRAM || nClass > ucLANDINGSHIP))
        return;
    for (int i = 0; i < m_vecWorkers.GetSize(); ++i)
        if (m_vecWorkers.GetValue(i) == nClass && pMachine->GetAI()->IsCrewMember(m_vecWorkers.GetAt(i)))
            m_vecWorkers.SetValueAt(i, ucNONE);
}

void CAIMilitaryLeader::Update()
{
    Purge();
    // OnUnitFree may take a worker out of the list: walk a copy.
    m_vecScratch.RemoveAll();
    for (int i = 0; i < m_vecWorkers.GetSize(); ++i)
    {
        CEntity* pWorker = m_vecWorkers.GetAt(i);
        const CAICinematic* pAI = pWorker->GetAI();
        if (pAI == nullptr || (OrderTargets::CanTakeTool(*pAI) && !pAI->HasOrder(tubCHANGE_PROFESSION) &&
                               !pAI->HasOrder(tubIN_FACTORY) && !pAI->HasOrder(tubWORK_IN_FACTORY)))
            m_vecScratch.Add(pWorker);
    }
    for (int i = 0; i < m_vecScratch.GetSize(); ++i)
        OnUnitFree(m_vecScratch.GetAt(i));
    m_vecScratch.RemoveAll();
}

int CAIMilitaryLeader::DrawLine(int x, int y)
{
    D3DWrapper* pWrapper = g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
    if (pWrapper != nullptr)
    {
        const CAIGeneral* pGeneral = m_pDefender != nullptr ? m_pDefender->GetGeneral() : nullptr;
        const uint32_t dwColour =
            CApp::GetPlayerColor(g_pApp->GetPlayerSlot(pGeneral != nullptr ? pGeneral->GetPlayer() : -1));
        char szText[96];
        std::snprintf(szText, sizeof(szText), "Workers: %d; Medics: %d; Warriorss: %d; ",
                      m_vecWorkers.GetSize(), m_vecMedics.GetSize(), m_vecWarriors.GetSize());
        pWrapper->DrawDebugText(x, y, dwColour, szText);
    }
    return y + DEBUG_LINE_STEP;
}

int CAIMilitaryLeader::DrawDebugInfo(int x, int y)
{
    return DrawLine(x, y);
}

bool CAIMilitaryLeader::IsMine(CEntity* pEntity, int nClass)
{
    if (IsDeadOrDying(pEntity))
        return false;
    if (nClass == ucNONE)
        nClass = pEntity->GetUnitClass();
    if (nClass == ucWORKER)
        return m_vecWorkers.Find(pEntity) >= 0;
    if (nClass == ucMEDIC)
        return m_vecMedics.Find(pEntity) >= 0;
    if (CAIDefender::IsSoldierOrMachineClass(nClass))
        return m_vecWarriors.Find(pEntity) >= 0;
    return false;
}

bool CAIMilitaryLeader::AddUnit(CEntity* pEntity)
{
    if (IsDeadOrDying(pEntity))
        return false;
    const int nClass = pEntity->GetUnitClass();
    if (nClass == ucWORKER)
    {
        if (!ChooseWishedClass(nullptr))
            return false;
        if (m_vecWorkers.Find(pEntity) < 0)
            m_vecWorkers.AddWithValue(pEntity, ucNONE);
        return true;
    }
    if (nClass == ucMEDIC)
    {
        m_vecMedics.AddUnique(pEntity);
        return true;
    }
    if (CAIDefender::IsSoldierOrMachineClass(nClass))
    {
        m_vecWarriors.AddUnique(pEntity);
        return true;
    }
    return false;
}

bool CAIMilitaryLeader::RemoveUnit(CEntity* pEntity)
{
    if (IsDeadOrDying(pEntity))
        return false;
    return m_vecWorkers.Remove(pEntity) || m_vecMedics.Remove(pEntity) || m_vecWarriors.Remove(pEntity);
}

unsigned CAIMilitaryLeader::CountClass(int nClass, bool bWarriorsOnly) const
{
    unsigned nCount = 0;
    for (int i = 0; i < m_vecWarriors.GetSize(); ++i)
    {
        const CEntity* pWarrior = m_vecWarriors.GetAt(i);
        if (pWarrior->GetUnitClass() == nClass && !IsExcluded(pWarrior))
            nCount += unsigned(pWarrior->GetCrewCount()) + 1u;
    }
    if (!bWarriorsOnly)
        for (int i = 0; i < m_vecWorkers.GetSize(); ++i)
            if (m_vecWorkers.GetValue(i) == nClass)
                ++nCount;
    return nCount;
}

void CAIMilitaryLeader::SortWishes()
{
    const size_t n = m_aWishes.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (CountClass(m_aWishes[j], false) < CountClass(m_aWishes[i], false))
                std::swap(m_aWishes[i], m_aWishes[j]);
}

bool CAIMilitaryLeader::CanTrainMore(int nClass) const
{
    const int nBuildingClass = CAIDefender::GetTrainingBuildingClass(nClass);
    CAIGeneral* pGeneral = m_pDefender != nullptr ? m_pDefender->GetGeneral() : nullptr;
    CEntity* pBuilding = pGeneral != nullptr && nBuildingClass != ucNONE
                             ? pGeneral->GetFirstOfClass(nBuildingClass, true, nullptr)
                             : nullptr;
    if (pBuilding == nullptr)
        return false;
    int nHeading = 0;
    for (int i = 0; i < m_vecWorkers.GetSize(); ++i)
        if (m_vecWorkers.GetValue(i) == nClass)
            ++nHeading;
    if (nBuildingClass >= ucBARRACK_KEEPER && nBuildingClass <= ucBARRACK_MOBIL_SHOOTER)
        return nHeading < MAX_BARRACKS_TRAINEES;
    if (pBuilding->IsFactory())
        return nHeading + pBuilding->GetFactoryWorkerCount() < pBuilding->GetFactoryWorkerLimit();
    return false;
}

bool CAIMilitaryLeader::ChooseWishedClass(int* pClass)
{
    SortWishes();
    for (const int32_t nWish : m_aWishes)
        if (nWish != ucNONE && CanTrainMore(nWish))
        {
            if (pClass != nullptr)
                *pClass = nWish;
            return true;
        }
    return false;
}

bool CAIMilitaryLeader::TakeWorker(CEntity* pWorker)
{
    if (pWorker == nullptr || pWorker->GetUnitClass() != ucWORKER || IsHeld() || IsExcluded(pWorker))
        return false;
    int nClass = ucNONE;
    if (!ChooseWishedClass(&nClass) || !m_pDefender->TrainWorkerForClass(pWorker, nClass))
        return false;
    const int nIndex = m_vecWorkers.Find(pWorker);
    if (nIndex >= 0)
        m_vecWorkers.SetValueAt(nIndex, nClass);
    else
        m_vecWorkers.AddWithValue(pWorker, nClass);
    return true;
}

bool CAIMilitaryLeader::SaveLoad(CAIDefender* pOwner, CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        Clear();
        m_pDefender = pOwner;
    }
    int32_t nSquads = int32_t(m_aSquadrons.size());
    bool bOk = file.SaveLoadMarker("CAIMilitaryLeader", bSave) && m_vecMedics.SaveLoad(file, bSave) &&
               m_vecWarriors.SaveLoad(file, bSave) && m_vecWorkers.SaveLoad(file, bSave) &&
               file.SaveLoadInt(nSquads, bSave);
    if (bOk && !bSave)
    {
        // Every squad takes at least its two markers and its list's section.
        bOk = nSquads >= 0 && nSquads <= MAX_SAVED_SQUADS && EntityRefs::IsCountPossible(nSquads, file, 12);
        for (int i = 0; bOk && i < m_vecWorkers.GetSize(); ++i)
            bOk = IsTargetClass(m_vecWorkers.GetValue(i));
        if (bOk)
            m_aSquadrons.resize(size_t(nSquads));
    }
    for (int32_t i = 0; bOk && i < nSquads; ++i)
        bOk = m_aSquadrons[size_t(i)].SaveLoad(file, bSave);
    bOk = bOk && file.SaveLoadMarker("CAIMilitaryLeader", bSave);
    if (!bOk && !bSave)
        Clear();
    return bOk;
}

void CAIMilitaryLeader::GiveWarriors(CEntityVector& vecOut)
{
    vecOut.Assign(m_vecWarriors);
    m_vecWarriors.RemoveAll();
}

void CAIMilitaryLeader::SetWarriors(CEntityVector& vecUnits)
{
    m_vecWarriors.Assign(vecUnits);
}

void CAIMilitaryLeader::GiveUpWorkers(int nCount, CEntityVector& vecOut)
{
    // Every worker is looked at once; the index stays put after a removal.
    for (int i = 0; i < m_vecWorkers.GetSize() && nCount > 0;)
    {
        CEntity* pWorker = m_vecWorkers.GetAt(i);
        const CAICinematic* pAI = pWorker->GetAI();
        if (pAI == nullptr || !OrderTargets::CanTakeTool(*pAI))
        {
            ++i;
            continue;
        }
        vecOut.Add(pWorker);
        m_vecWorkers.RemoveAt(i);
        --nCount;
    }
}

void CAIMilitaryLeader::StartUpgrades()
{
    if (m_pDefender == nullptr || m_pDefender->GetUnitCount() == 0 || m_pDefender->GetGeneral() == nullptr)
        return;
    SortWishes();
    for (auto it = m_aWishes.rbegin(); it != m_aWishes.rend(); ++it)
    {
        if (*it == ucNONE)
            continue;
        m_vecScratch.RemoveAll();
        m_pDefender->GetGeneral()->GetEntitiesOfClass(*it, m_vecScratch);
        if (m_vecScratch.GetSize() > 0)
            m_pDefender->StartSoldierUpgrades(m_vecScratch.GetAt(0));
        m_vecScratch.RemoveAll();
    }
}

const int32_t* CAIMilitaryLeader::GetWishes(int& nCount)
{
    nCount = int(m_aWishes.size());
    return m_aWishes.data();
}

CAIProtector::CAIProtector() : CAIMilitaryLeader(PROTECTOR_WISHES, int(std::size(PROTECTOR_WISHES))) {}

void CAIProtector::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || IsHeld())
        return;
    if (pUnit->GetUnitClass() == ucWORKER)
    {
        if (!TakeWorker(pUnit))
            m_pDefender->ReleaseUnit(pUnit);
        return;
    }
    m_pDefender->SendToGuardPoint(pUnit);
}

int CAIProtector::DrawDebugInfo(int x, int y)
{
    if (D3DWrapper* pWrapper = g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr)
        pWrapper->DrawDebugText(x, y, 0xFFFFFFFFu, "Protector:");
    return DrawLine(x, y + DEBUG_LINE_STEP);
}

void CAIProtector::SetWarriors(CEntityVector& vecUnits)
{
    for (int i = 0; i < vecUnits.GetSize(); ++i)
        if (m_pDefender != nullptr)
            m_pDefender->SendToGuardPoint(vecUnits.GetAt(i));
    CAIMilitaryLeader::SetWarriors(vecUnits);
}

CAIAttacker::CAIAttacker() : CAIMilitaryLeader(ATTACKER_WISHES, int(std::size(ATTACKER_WISHES))) {}

void CAIAttacker::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || IsHeld())
        return;
    if (pUnit->GetUnitClass() == ucWORKER)
    {
        if (!TakeWorker(pUnit))
            m_pDefender->ReleaseUnit(pUnit);
        return;
    }
    if (m_pDefender->GetProtector().AddUnit(pUnit))
        m_vecWarriors.Remove(pUnit);
}

void CAIAttacker::Update()
{
    CAIMilitaryLeader::Update();
    if (m_vecWarriors.GetSize() == 0 || m_pDefender == nullptr)
        return;
    m_vecScratch.RemoveAll();
    GiveWarriors(m_vecScratch);
    m_pDefender->GetProtector().SetWarriors(m_vecScratch);
    m_vecScratch.RemoveAll();
}

int CAIAttacker::DrawDebugInfo(int x, int y)
{
    if (D3DWrapper* pWrapper = g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr)
        pWrapper->DrawDebugText(x, y, 0xFFFFFFFFu, "Attacker:");
    return DrawLine(x, y + DEBUG_LINE_STEP);
}
