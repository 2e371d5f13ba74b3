/*
 * Sorts a leader's units into workers, medics and warriors, and trains workers into the wished
 * class it holds fewest of. AddUnit fills the lists. TakeWorker picks a class through
 * ChooseWishedClass, which sorts by CountClass and tests CanTrainMore, then has the defend chief
 * order the training and records the target class; OnEntityRemoved later moves the trained unit to
 * the warriors. Update purges the dead, then passes workers without training orders to OnUnitFree,
 * which derived leaders supply. Init must bind the defend chief first: without one there is no
 * general, and no worker is taken.
 */
#include "players/CAIMilitaryLeader.h"

#include "core/GameSession.h"
#include "players/AIDebugText.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <cstdio>

namespace
{
// Fits the general's search to the signature of s_pfnFindThreat. Without a general there is no
// threat and the strength is 0.
bool FindThreatOfGeneral(CAIGeneral* pGeneral, SPoint2D& ptThreat, float& fStrength)
{
    fStrength = 0.0f;
    return pGeneral != nullptr && pGeneral->FindNearestThreat(&ptThreat, &fStrength, nullptr, nullptr);
}

float CombatStrengthOf(const CEntity* pUnit)
{
    return pUnit->GetCombatStrength();
}

// Null counts as dead, so callers need one test before they use the entity.
bool IsDeadOrDying(const CEntity* pEntity)
{
    return pEntity == nullptr || EntityRefs::IsDeadOrDying(pEntity);
}

// A range test: it holds as long as the barracks classes keep consecutive codes. The factory test
// below relies on the same.
bool IsBarracksClass(int nClass)
{
    return nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER;
}

bool IsFactoryClass(int nClass)
{
    return nClass >= ucFACTORY_ARTILLERY && nClass <= ucFACTORY_LANDINGSHIP;
}
} // namespace

bool (*CAIMilitaryLeader::s_pfnFindThreat)(CAIGeneral*, SPoint2D&, float&) = FindThreatOfGeneral;
float (*CAIMilitaryLeader::s_pfnCombatStrength)(const CEntity*) = CombatStrengthOf;

// m_aWishes is copied from m_aOwnWishes, which works because the header declares m_aOwnWishes
// first and members are initialised in that order.
CAIMilitaryLeader::CAIMilitaryLeader(const int32_t* pWishes, int nWishes)
    : m_aOwnWishes(pWishes, pWishes + nWishes), m_aWishes(m_aOwnWishes)
{
}

CAIMilitaryLeader::~CAIMilitaryLeader() = default;

bool CAIMilitaryLeader::IsWarriorClass(int nClass)
{
    return (nClass >= ucKEEPER && nClass <= ucARTILLERY) || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

// A unit without an AI is not excluded.
bool CAIMilitaryLeader::IsExcluded(const CEntity* pUnit)
{
    const CAICinematic* pAI = pUnit->GetAI();
    return pAI != nullptr && (pAI->m_bDisableGeneral != 0 || pAI->m_bCalm == 1);
}

CAIGeneral* CAIMilitaryLeader::GetGeneral() const
{
    return m_pDefender != nullptr ? m_pDefender->GetGeneral() : nullptr;
}

bool CAIMilitaryLeader::IsLeading() const
{
    const CAIGeneral* pGeneral = GetGeneral();
    // A general is reached through m_pDefender, so a non-null general means the chief is there too
    // and needs no test of its own.
    return pGeneral != nullptr && !pGeneral->IsAIOff() && !m_pDefender->IsDisabled();
}

// While the defend chief's memo is open, the first search is stored in it and later calls get that
// answer without searching again. A search that found nothing is remembered as well.
bool CAIMilitaryLeader::FindThreat(SPoint2D& ptThreat, float& fStrength) const
{
    fStrength = 0.0f;
    CAIDefender::SThreatMemo* pMemo = m_pDefender != nullptr ? &m_pDefender->GetThreatMemo() : nullptr;
    if (pMemo != nullptr && pMemo->bOpen && pMemo->bKnown)
    {
        // With nothing found the caller's point is left untouched; the stored point has a meaning
        // only together with bFound.
        if (pMemo->bFound)
            ptThreat = pMemo->ptThreat;
        fStrength = pMemo->fStrength;
        return pMemo->bFound;
    }
    const bool bFound = s_pfnFindThreat(GetGeneral(), ptThreat, fStrength);
    if (pMemo != nullptr && pMemo->bOpen)
    {
        pMemo->bKnown = true;
        pMemo->bFound = bFound;
        pMemo->ptThreat = ptThreat;
        pMemo->fStrength = fStrength;
    }
    return bFound;
}

void CAIMilitaryLeader::Init(CAIDefender* pDefender)
{
    m_pDefender = pDefender;
}

// The squads stay in their array and lose just their units.
void CAIMilitaryLeader::Clear()
{
    for (CAISquadron* pSquadron : m_aSquadrons)
        pSquadron->m_vecUnits.RemoveAll();
    m_vecWorkers.RemoveAll();
    m_aWorkerTargets.RemoveAll();
    m_vecMedics.RemoveAll();
    m_vecWarriors.RemoveAll();
    m_vecScratch.RemoveAll();
}

void CAIMilitaryLeader::Purge()
{
    for (CAISquadron* pSquadron : m_aSquadrons)
        pSquadron->m_vecUnits.PurgeDead(true);
    // Workers are removed by index so that their target classes go with them; PurgeDead on the
    // list alone would shift the two out of step. Going backwards, a removal moves only entries
    // already looked at.
    for (int i = m_vecWorkers.GetSize() - 1; i >= 0; --i)
        if (IsDeadOrDying(m_vecWorkers.GetAt(i)))
            RemoveWorkerAt(i);
    m_vecMedics.PurgeDead(true);
    m_vecWarriors.PurgeDead(true);
}

void CAIMilitaryLeader::OnClassUnavailable(int nBuildingClass)
{
    for (int32_t& nWish : m_aWishes)
        if (nWish != ucNONE && GetTrainingBuildingClass(nWish) == nBuildingClass)
            nWish = ucNONE;
}

// nOldClass is what the entity was; its own class is already the new one, which decides whether it
// belongs to the warriors.
void CAIMilitaryLeader::OnEntityRemoved(CEntity* pEntity, int nOldClass)
{
    if (pEntity == nullptr || nOldClass != ucWORKER || !IsWarriorClass(pEntity->GetUnitClass()))
        return;
    const int nIndex = m_vecWorkers.Find(pEntity);
    if (nIndex >= 0)
    {
        // The list's reference may be the unit's last but one; the warriors take theirs first.
        m_vecWarriors.AddUnique(pEntity);
        RemoveWorkerAt(nIndex);
        return;
    }
    m_vecWarriors.AddUnique(pEntity);
}

void CAIMilitaryLeader::OnMachineBuilt(CEntity* pMachine)
{
    if (pMachine == nullptr)
        return;
    const int nClass = pMachine->GetUnitClass();
    const CAICinematic* pAI = pMachine->GetAI();
    if ((nClass != ucARTILLERY && (nClass < ucRAM || nClass > ucLANDINGSHIP)) || pAI == nullptr)
        return;
    // The crew stay listed as workers but stop counting towards the class. Otherwise, once the
    // machine is a warrior, a crew of 3 would be counted twice: in the machine's 3 + 1 and again
    // as 3 workers heading for it.
    for (int i = 0; i < m_vecWorkers.GetSize(); ++i)
        if (m_aWorkerTargets[i] == nClass && pAI->IsCrewMember(m_vecWorkers.GetAt(i)))
            m_aWorkerTargets[i] = ucNONE;
}

void CAIMilitaryLeader::Update()
{
    // The dead go first, because the loop below uses each worker without testing it.
    Purge();
    // OnUnitFree may move a worker to the other leader or hand it back: walk a copy.
    m_vecScratch.RemoveAll();
    for (int i = 0; i < m_vecWorkers.GetSize(); ++i)
    {
        CEntity* pWorker = m_vecWorkers.GetAt(i);
        const CAICinematic* pAI = pWorker->GetAI();
        // A worker counts as free when it has no AI, or when it can take a tool and has none of
        // the three orders that belong to training or factory work.
        if (pAI == nullptr || (OrderTargets::CanTakeTool(*pAI) && !pAI->HasOrder(tubCHANGE_PROFESSION) &&
                               !pAI->HasOrder(tubIN_FACTORY) && !pAI->HasOrder(tubWORK_IN_FACTORY)))
            m_vecScratch.Add(pWorker);
    }
    for (int i = 0; i < m_vecScratch.GetSize(); ++i)
        OnUnitFree(m_vecScratch.GetAt(i));
    // Emptied at once, so the copy does not hold on to units between updates.
    m_vecScratch.RemoveAll();
}

int CAIMilitaryLeader::DrawDebugInfo(int x, int y)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper != nullptr)
    {
        const CAIGeneral* pGeneral = GetGeneral();
        const int nPlayer = pGeneral != nullptr ? pGeneral->GetPlayer() : -1;
        const uint32_t dwColour = GetPlayerColor(GetPlayerSlot(nPlayer));
        char szText[96];
        std::snprintf(szText, sizeof(szText), "Workers: %d; Medics: %d; Warriors: %d; ",
                      m_vecWorkers.GetSize(), m_vecMedics.GetSize(), m_vecWarriors.GetSize());
        AIDebugText::Draw(*pWrapper, x, y, dwColour, szText);
    }
    // The line's height is added even when nothing could be drawn, so text below keeps its place.
    return y + 13;
}

// The class passed in selects the list, not the entity's present class. A unit that has just
// changed profession can thus still be looked up among the workers by passing ucWORKER.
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
    if (IsWarriorClass(nClass))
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
        // Asks just whether some wished class has room; the worker joins without a target, and
        // TakeWorker sets one later.
        if (!ChooseWishedClass(nullptr))
            return false;
        // A worker already listed keeps its target class, which a second SetWorkerTarget would
        // reset.
        if (m_vecWorkers.Find(pEntity) < 0)
            SetWorkerTarget(pEntity, ucNONE);
        return true;
    }
    if (nClass == ucMEDIC)
    {
        m_vecMedics.AddUnique(pEntity);
        return true;
    }
    if (IsWarriorClass(nClass))
    {
        m_vecWarriors.AddUnique(pEntity);
        return true;
    }
    return false;
}

bool CAIMilitaryLeader::RemoveUnit(CEntity* pEntity)
{
    // A dead entity gives false even if it is still listed; Purge takes it out.
    if (IsDeadOrDying(pEntity))
        return false;
    const int nWorker = m_vecWorkers.Find(pEntity);
    if (nWorker >= 0)
    {
        RemoveWorkerAt(nWorker);
        return true;
    }
    return m_vecMedics.Remove(pEntity) || m_vecWarriors.Remove(pEntity);
}

// Strength is added to what *pStrength holds, so the caller sets the start value. Example: a
// machine with 2 crew counts 3, and one worker heading for the class makes 4.
unsigned CAIMilitaryLeader::CountClass(int nClass, bool bWarriorsOnly, float* pStrength) const
{
    unsigned nCount = 0;
    for (int i = 0; i < m_vecWarriors.GetSize(); ++i)
    {
        const CEntity* pWarrior = m_vecWarriors.GetAt(i);
        if (pWarrior->GetUnitClass() != nClass || IsExcluded(pWarrior))
            continue;
        nCount += static_cast<unsigned>(pWarrior->GetCrewCount() + 1);
        if (pStrength != nullptr)
            *pStrength += s_pfnCombatStrength(pWarrior);
    }
    if (bWarriorsOnly)
        return nCount;
    for (int i = 0; i < m_aWorkerTargets.GetSize(); ++i)
        if (m_aWorkerTargets[i] == nClass)
        {
            ++nCount;
            if (pStrength != nullptr)
                *pStrength += 10.0f;
        }
    return nCount;
}

// Counts are taken once, before sorting, and swapped along with their wishes. Counts 3, 1, 2
// become 1, 3, 2 in the first pass and 1, 2, 3 in the second. Up to 16 wishes need no heap memory.
void CAIMilitaryLeader::SortWishes()
{
    const int nWishes = static_cast<int>(m_aWishes.size());
    unsigned anCounts[16];
    std::vector<unsigned> aMore;
    unsigned* pCounts = anCounts;
    if (nWishes > 16)
    {
        aMore.resize(static_cast<size_t>(nWishes));
        pCounts = aMore.data();
    }
    for (int i = 0; i < nWishes; ++i)
        pCounts[i] = CountClass(m_aWishes[i], false, nullptr);
    for (int i = 0; i < nWishes; ++i)
        for (int j = i + 1; j < nWishes; ++j)
            if (pCounts[j] < pCounts[i])
            {
                std::swap(pCounts[i], pCounts[j]);
                std::swap(m_aWishes[i], m_aWishes[j]);
            }
}

CEntity* CAIMilitaryLeader::FirstOfClass(int nUnitClass, bool bUsable) const
{
    const CAIGeneral* pGeneral = GetGeneral();
    if (pGeneral == nullptr)
        return nullptr;
    for (int r = 0; r < pGeneral->GetClassRecordCount(); ++r)
    {
        const SClassEntities* pRecord = pGeneral->GetClassRecordAt(r);
        if (pRecord->m_nClass != nUnitClass)
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
            if (!bUsable || (!IsDeadOrDying(pEntity) && pEntity->IsOperational(true)))
                return pEntity;
        }
        // The search ends with the first record of the class, even when none of its entities is
        // usable.
        return nullptr;
    }
    return nullptr;
}

bool CAIMilitaryLeader::CanTrainMore(int nClass) const
{
    const int nBuildingClass = GetTrainingBuildingClass(nClass);
    CEntity* pBuilding = nBuildingClass != ucNONE ? FirstOfClass(nBuildingClass, true) : nullptr;
    if (pBuilding == nullptr)
        return false;
    int nHeading = 0;
    for (int i = 0; i < m_aWorkerTargets.GetSize(); ++i)
        nHeading += m_aWorkerTargets[i] == nClass ? 1 : 0;
    // With 3 workers heading for the class a fourth is accepted; with 4 the next is refused. The
    // count is per soldier class, not per building.
    if (IsBarracksClass(nBuildingClass))
        return nHeading < MAX_BARRACKS_TRAINEES;
    // Workers on their way are added to those the factory already counts, so it is not overfilled
    // when they arrive. With a limit of 5, 2 counted there and 2 heading, one more fits; a third
    // heading closes it.
    if (IsFactoryClass(nBuildingClass) && pBuilding->IsFactory())
        return nHeading + pBuilding->GetFactoryWorkerCount() < pBuilding->GetFactoryWorkerLimit();
    return false;
}

bool CAIMilitaryLeader::ChooseWishedClass(int* pClass)
{
    // Sorted anew on each call, since each worker given a target changes the counts. The first
    // wish with room is then the one held in the smallest number, which keeps the army mixed.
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

// Adds to the three values without clearing them, so callers start from 0. Towers and fliers are
// shares of the total, not extra to it.
void CAIMilitaryLeader::ArmyStrength(float& fTotal, float& fTowers, float& fFlying) const
{
    for (int i = 0; i < m_vecWarriors.GetSize(); ++i)
    {
        const CEntity* pWarrior = m_vecWarriors.GetAt(i);
        if (IsExcluded(pWarrior))
            continue;
        const float fStrength = s_pfnCombatStrength(pWarrior);
        const int nClass = pWarrior->GetUnitClass();
        fTotal += fStrength;
        if (nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER || nClass == ucSTATIONARYARTILLERY)
            fTowers += fStrength;
        if (pWarrior->IsFlying())
            fFlying += fStrength;
    }
}

float CAIMilitaryLeader::ArmyStrength() const
{
    float fTotal = 0.0f, fTowers = 0.0f, fFlying = 0.0f;
    ArmyStrength(fTotal, fTowers, fFlying);
    return fTotal;
}

bool CAIMilitaryLeader::TakeWorker(CEntity* pWorker)
{
    if (pWorker == nullptr || pWorker->GetUnitClass() != ucWORKER || !IsLeading() || IsExcluded(pWorker))
        return false;
    int nClass = ucNONE;
    // The target is recorded after the order has succeeded, so a refused worker does not count
    // towards the class.
    if (!ChooseWishedClass(&nClass) || !m_pDefender->TrainWorkerForClass(pWorker, nClass))
        return false;
    SetWorkerTarget(pWorker, nClass);
    return true;
}

void CAIMilitaryLeader::SetWorkerTarget(CEntity* pWorker, int32_t nClass)
{
    const int nIndex = m_vecWorkers.Find(pWorker);
    if (nIndex >= 0)
    {
        m_aWorkerTargets[nIndex] = nClass;
        return;
    }
    // Both lists grow together or not at all, so their indices keep matching.
    if (m_aWorkerTargets.Add(nClass) < 0)
        return;
    // If the second list cannot grow, the class just added is taken off again.
    if (m_vecWorkers.Add(pWorker) < 0)
        m_aWorkerTargets.RemoveAt(m_aWorkerTargets.GetSize() - 1);
}

void CAIMilitaryLeader::RemoveWorkerAt(int nIndex)
{
    m_aWorkerTargets.RemoveAt(nIndex);
    m_vecWorkers.RemoveAt(nIndex);
}

void CAIMilitaryLeader::GiveWarriors(CEntityVector& vecOut)
{
    // vecOut takes its references before this list drops its own, so the units stay referenced
    // throughout the handover.
    vecOut.Assign(m_vecWarriors);
    m_vecWarriors.RemoveAll();
}

void CAIMilitaryLeader::SetWarriors(const CEntityVector& vecUnits)
{
    m_vecWarriors.Assign(vecUnits);
}

void CAIMilitaryLeader::GiveUpWorkers(int nCount, CEntityVector& vecOut)
{
    int nGiven = 0;
    // The index stays on a removed worker's place: the next worker has moved into it and is
    // looked at too.
    for (int i = 0; i < m_vecWorkers.GetSize() && nGiven < nCount;)
    {
        CEntity* pWorker = m_vecWorkers.GetAt(i);
        const CAICinematic* pAI = pWorker->GetAI();
        // Workers without an AI are passed over here, although Update treats them as free.
        if (pAI == nullptr || !OrderTargets::CanTakeTool(*pAI) || pWorker->IsBusy())
        {
            ++i;
            continue;
        }
        // Added to vecOut before the removal, so the worker keeps a reference while it changes
        // lists.
        vecOut.Add(pWorker);
        RemoveWorkerAt(i);
        ++nGiven;
    }
}

void CAIMilitaryLeader::StartUpgrades()
{
    CAIGeneral* pGeneral = GetGeneral();
    if (pGeneral == nullptr || m_pDefender->GetUnitCount() == 0)
        return;
    SortWishes();
    // The sort is ascending, so walking backwards starts with the class held most: with counts 0,
    // 2, 5 the class with 5 gets its upgrades first.
    for (int i = static_cast<int>(m_aWishes.size()) - 1; i >= 0; --i)
    {
        if (m_aWishes[static_cast<size_t>(i)] == ucNONE)
            continue;
        // The soldier comes from the general's records, so it may belong to the other leader, and
        // it need not be operational.
        if (CEntity* pSoldier = FirstOfClass(m_aWishes[static_cast<size_t>(i)], false))
            m_pDefender->StartSoldierUpgrades(pSoldier);
    }
}

// The pointer looks into the working list itself: a later SortWishes or OnClassUnavailable changes
// what the caller sees through it.
const int32_t* CAIMilitaryLeader::GetWishes(int& nCount) const
{
    nCount = static_cast<int>(m_aWishes.size());
    return m_aWishes.data();
}
