/*
 * Decides where the units given to this leader end up. Workers go to the Attacker or to the base
 * leader, and other freed units go to guard points. OnUnitFree sends workers through TakeWorker,
 * so new and freed workers follow the same rule. The base class keeps the worker and warrior lists
 * that these methods change.
 */
#include "players/CAIProtector.h"

#include "core/GameSession.h"
#include "players/AIDebugText.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

namespace
{
constexpr int32_t PROTECTOR_WISHES[] = {ucKEEPER, ucSHOOTER, ucARTILLERY};
} // namespace

CAIProtector::CAIProtector() : CAIMilitaryLeader(PROTECTOR_WISHES, 3) {}

bool CAIProtector::TakeWorker(CEntity* pWorker)
{
    if (pWorker == nullptr || pWorker->GetUnitClass() != ucWORKER || !IsLeading() || IsExcluded(pWorker))
        return false;
    SPoint2D ptThreat{0.0f, 0.0f};
    float fThreat = 0.0f;
    // The comparison is strict: against a threat of 400 an army of 101 offers the worker, while
    // one of 100 keeps it. The offer stands last because it can already hand the worker over.
    if (FindThreat(ptThreat, fThreat) && 0.25f * fThreat < ArmyStrength() &&
        m_pDefender->GetAttacker().TakeWorker(pWorker))
    {
        // A freed worker may still be listed here; left in, it would stand in both leaders' lists.
        const int nIndex = m_vecWorkers.Find(pWorker);
        if (nIndex >= 0)
            RemoveWorkerAt(nIndex);
        return true;
    }
    return CAIMilitaryLeader::TakeWorker(pWorker);
}

void CAIProtector::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || !IsLeading())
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
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        const CAIGeneral* pGeneral = GetGeneral();
        const int nPlayer = pGeneral != nullptr ? pGeneral->GetPlayer() : -1;
        AIDebugText::Draw(*pWrapper, x, y, GetPlayerColor(GetPlayerSlot(nPlayer)), "Protector:");
    }
    return CAIMilitaryLeader::DrawDebugInfo(x, y + 13);
}

void CAIProtector::SetWarriors(const CEntityVector& vecUnits)
{
    // Without a defend chief the units get no order but still join the warriors below.
    if (m_pDefender != nullptr)
        for (int i = 0; i < vecUnits.GetSize(); ++i)
            m_pDefender->SendToGuardPoint(vecUnits.GetAt(i));
    CAIMilitaryLeader::SetWarriors(vecUnits);
}
