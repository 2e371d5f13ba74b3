// Reactions to attack: what a hit unit does, how it calls its friends and how often it raises the
// alarm while enemies are in sight. Only the host and a single-player game decide; a network client
// sees the outcome through the host's messages.

#include "unitai/CAICinematic.h"

#include "core/Random.h"
#include "unitai/OrderTargets.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"

namespace
{
// The behaviours a unit does not interrupt to react: the ones inside a host or a machine, simply
// standing, walking a patrol leg, the attack and cure orders, firing at a place, fetching
// ammunition, the charges and the ladder on the wall.
bool IgnoresAttacks(int nCode)
{
    switch (nCode)
    {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 30:
    case 44:
    case 45:
    case 58:
    case 60:
        return true;
    default:
        return false;
    }
}

// The classes that fight close and strike back at what comes within chase range.
bool IsCloseFighterClass(int nClass)
{
    return nClass == 21 || nClass == 22 || nClass == 27;
}

// The classes that fight from afar and keep their distance from slow close fighters.
bool IsRangedClass(int nClass)
{
    return nClass == 23 || nClass == 24 || nClass == 25 || nClass == 28 || nClass == 29;
}

bool IsSelfOperation(int nForce)
{
    const CAIDescriptionManager* pTables = g_GameTables.m_pAIDescriptions;
    return pTables != nullptr && pTables->IsSelfOperation(nForce);
}
} // namespace

float CAICinematic::OnDamaged(CEntity* pAttacker, const CVector3& vPlace, float fDamage, int nForce,
                              int nFlee)
{
    const bool bSelf = pAttacker == m_pOwner;
    if (bSelf && (nForce == -1 || !IsSelfOperation(nForce)))
        return 0.0f;
    if (IsDead() || (m_pOwner->m_dwEntityFlags & efDEAD) != 0 || fDamage < 0.0f)
        return fDamage;
    const float fResult = bSelf ? 0.0f : fDamage;
    if (nForce == -1)
        return fResult;
    m_aAlarm.RemoveAll();
    m_aAlarm.Add(pAttacker);
    ReactToAttack(&m_aAlarm, &vPlace, nFlee != 0, true);
    AlertFriends(&m_aAlarm, &vPlace, nFlee != 0);
    m_aAlarm.RemoveAll();
    return fResult;
}

void CAICinematic::ReactToAttack(CEntityVector* pAttackers, const CVector3* pPlace, bool bFlee, bool bHit)
{
    if (UnitLife::IsNetworkClient() || IgnoresAttacks(m_tubBehaviour) || m_bCalm != 0)
        return;
    // The ranking never takes the unit itself, so a hit of its own is told by the attacker.
    if (pAttackers != nullptr && pAttackers->GetSize() > 0 && pAttackers->GetAt(0) == m_pOwner)
        return;
    CEntity* pFoe =
        ChooseTarget(pAttackers != nullptr ? &pAttackers->m_aEntities : nullptr, nullptr, nullptr);
    const bool bAggressive = m_nAggressiveMode == agAGGRESSIVE;
    const bool bGuarding = m_tubBehaviour == tubPATROL_STAY && bAggressive;
    const int nClass = m_pOwner->GetUnitClass();
    if (nClass == ucWORKER || nClass == 2)
    {
        if (!bHit && !bGuarding)
            return;
        if (m_tubBehaviour == tubWORK_IN_HOUSE && m_pHost != nullptr)
        {
            m_pHost->Abandon();
            return;
        }
        if (!OrderTargets::CanTakeTool(*this))
            return;
        DropAndDestroyCarried(true);
        m_TargetPoint = GetOwnNavPosition();
        FleeFrom(pFoe, pPlace);
        return;
    }
    if (nClass == 30 || nClass == 31)
    {
        if (!bGuarding)
            return;
        DropAndDestroyCarried(true);
        m_TargetPoint = GetOwnNavPosition();
        FleeFrom(pFoe, pPlace);
        return;
    }
    const bool bRanged = IsRangedClass(nClass);
    if (!IsCloseFighterClass(nClass) && !bRanged)
        return;
    if (!bAggressive)
        return;
    if (bRanged)
    {
        if (bHit && pFoe != nullptr && OrderTargets::CanKeepDistanceFrom(*this, *pFoe))
        {
            FleeFrom(nullptr, pPlace);
            return;
        }
    }
    if (m_pHost != nullptr)
        return;
    const bool bArmed = m_aTurrets.GetSize() > 0;
    if (bHit && (bFlee || !bArmed))
    {
        FleeFrom(nullptr, pPlace);
        return;
    }
    if (bFlee || !bArmed)
        return;
    if (pFoe != nullptr && IsTargetWithinReach(pFoe, GetOwnNavPosition()))
    {
        m_nEjectPhase = 0;
        m_TargetPoint = OrderTargets::GetNavPosition(*pFoe);
        StartOwnBehaviour(tubASSAULT);
    }
    else if (bHit)
        FleeFrom(nullptr, pPlace);
}

void CAICinematic::AlertFriends(CEntityVector* pAttackers, const CVector3* pPlace, bool bFlee)
{
    // A friend reacting may change its own lists, never this one's; the friends are walked by index
    // all the same, as each reaction runs to its end before the next friend is told.
    for (int i = 0; i < m_aIdleFriends.GetSize(); ++i)
    {
        CEntity* pFriend = m_aIdleFriends.GetAt(i);
        CAICinematic* pAI = pFriend->GetAI();
        if (pAI == nullptr || pAI == this)
            continue;
        const SAIDescription* pDescription = pAI->GetAIDescription();
        if (pDescription != nullptr && !pDescription->m_aResourceTools.empty())
            continue;
        pAI->ReactToAttack(pAttackers, pPlace, bFlee, false);
    }
}

void CAICinematic::UpdateAlarm(float fDt)
{
    m_aAlarm.RemoveAll();
    m_fAlarmTimer -= fDt;
    if ((m_aEnemies.GetSize() == 0 && m_aThreats.GetSize() == 0) || m_fAlarmTimer > 0.0f)
        return;
    const float r = NextRandomFraction();
    m_fAlarmTimer = (m_Values.m_fScreamPeriod - 2.0f) + 4.0f * r;
    m_aAlarm.Assign(m_aThreats);
    m_aAlarm.Assign(m_aEnemies);
    const CVector3 vPlace = m_aAlarm.GetAt(0)->m_vOrigin;
    AlertFriends(&m_aAlarm, &vPlace, false);
    m_aAlarm.RemoveAll();
}

void CAICinematic::DropAndDestroyCarried(bool bKeepLadder)
{
    if (m_pCarried == nullptr || (bKeepLadder && OrderTargets::HasLadder(*this)))
        return;
    DropCarried(true);
}

void CAICinematic::FleeFrom(CEntity* pFrom, const CVector3* pPlace)
{
    if (pFrom != nullptr)
    {
        HoldHost(pFrom);
        StartOwnBehaviour(tubESCAPE_ENTITY);
        return;
    }
    if (pPlace != nullptr)
        m_AimPoint = SNavPoint(pPlace->x, pPlace->y, pPlace->z);
    StartOwnBehaviour(tubESCAPE_POINT);
}

void CAICinematic::StartOwnBehaviour(int nCode)
{
    SetBehaviour(nCode);
    SendStateChanges(true);
    UpdateActionPoint(0.0f);
    m_fBehaviourTime = 0.0f;
}
