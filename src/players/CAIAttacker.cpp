/*
 * Decides at each update whether the army attacks or stands down, and moves warriors between this
 * leader and the Protector to match. Update looks for a threat and weighs it against both armies:
 * Attack then pulls in the Protector's warriors and sends each through SendToAssault, otherwise
 * the own warriors are handed over. OnUnitFree makes the same choice for a single unit that has
 * run out of orders, without weighing strengths.
 */
#include "players/CAIAttacker.h"

#include "core/GameSession.h"
#include "players/AIDebugText.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"

namespace
{
// The constructor passes the length of this list as a plain 5, so the two must change together.
constexpr int32_t ATTACKER_WISHES[] = {ucSTRIKER, ucMOBILSHOOTER, ucRAM, ucCRUISER, ucBATTLESHIP};
} // namespace

CAIAttacker::CAIAttacker() : CAIMilitaryLeader(ATTACKER_WISHES, 5) {}

bool CAIAttacker::IsFightingOnTheWay(const CAICinematic& ai)
{
    if (ai.GetBehaviour() != tubASSAULT)
        return false;
    for (int i = 0; i < ai.m_aEnemies.GetSize(); ++i)
        if (!EntityRefs::IsDeadOrDying(ai.m_aEnemies.GetAt(i)))
            return true;
    return false;
}

bool CAIAttacker::SendToAssault(CEntity* pUnit, const SPoint2D& ptTarget)
{
    CAICinematic* pAI = pUnit->GetAI();
    if (pAI == nullptr || IsExcluded(pUnit))
        return false;
    const float dx = pUnit->m_vOrigin.x - ptTarget.x;
    const float dy = pUnit->m_vOrigin.y - ptTarget.y;
    // The limit is 12 units, compared as squares: offsets 6 and 8 give 100 and the unit stays, 9
    // and 12 give 225 and it goes. For a freed warrior the false leads OnUnitFree to offer it to
    // the Protector.
    if (dx * dx + dy * dy <= ASSAULT_NEAR_SQ)
        return false;
    // A warrior already on the assault with an enemy in sight is fighting on its way: a new order
    // would make its weapons drop their target, and one given every second would keep it from
    // ever striking.
    if (IsFightingOnTheWay(*pAI))
        return true;
    const SNavPoint point(ptTarget.x, ptTarget.y, 0.0f);
    pAI->SetNewBehaviorAtPoint(tubASSAULT, &point, 0, false, 0);
    return true;
}

void CAIAttacker::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || !IsLeading())
        return;
    if (pUnit->GetUnitClass() == ucWORKER)
    {
        if (!TakeWorker(pUnit))
            m_pDefender->ReleaseUnit(pUnit);
        return;
    }
    SPoint2D ptThreat{0.0f, 0.0f};
    float fThreat = 0.0f;
    if (FindThreat(ptThreat, fThreat) && SendToAssault(pUnit, ptThreat))
        return;
    // The Protector's list takes its own reference before this one goes.
    if (m_pDefender->GetProtector().AddUnit(pUnit))
        m_vecWarriors.Remove(pUnit);
}

void CAIAttacker::Update()
{
    CAIMilitaryLeader::Update();
    CAIProtector* pProtector = m_pDefender != nullptr ? &m_pDefender->GetProtector() : nullptr;
    if (pProtector == nullptr)
        return;
    SPoint2D ptThreat{0.0f, 0.0f};
    float fThreat = 0.0f;
    // Strictly less: a threat of 100 is attacked by armies of 30 and 25, as 50 < 55, but not by 30
    // and 20.
    if (FindThreat(ptThreat, fThreat) && 0.5f * fThreat < pProtector->ArmyStrength() + ArmyStrength())
    {
        Attack(ptThreat);
        return;
    }
    if (m_vecWarriors.GetSize() > 0)
    {
        pProtector->SetWarriors(m_vecWarriors);
        m_vecWarriors.RemoveAll();
    }
}

void CAIAttacker::Attack(const SPoint2D& ptTarget)
{
    if (!IsLeading())
        return;
    // The Protector's warriors must come in before the loop, which then orders old and new ones
    // alike.
    m_pDefender->GetProtector().GiveWarriors(m_vecWarriors);
    for (int i = 0; i < m_vecWarriors.GetSize(); ++i)
        SendToAssault(m_vecWarriors.GetAt(i), ptTarget);
}

int CAIAttacker::DrawDebugInfo(int x, int y)
{
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        const CAIGeneral* pGeneral = GetGeneral();
        const int nPlayer = pGeneral != nullptr ? pGeneral->GetPlayer() : -1;
        AIDebugText::Draw(*pWrapper, x, y, GetPlayerColor(GetPlayerSlot(nPlayer)), "Attacker:");
    }
    return CAIMilitaryLeader::DrawDebugInfo(x, y + 13);
}
