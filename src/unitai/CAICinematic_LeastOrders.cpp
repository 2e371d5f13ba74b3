// The least order entry the unit code needs until the order check and the order queue operations
// take over: orders are checked for a live unit and a known code, a replacing order empties the
// queue, the front order runs. This file goes when the full forms land.

#include "unitai/CAICinematic.h"

#include "units/CEntity.h"
#include "units/CEntityPtr.h"

// The target, place, extra value and append flag have no influence on the answer. The owner is
// tested for null first because the last line reads its flags.
bool CAICinematic::CheckOrder(int nCode, const CEntity*, const SNavPoint*, int, bool) const
{
    if (!Behaviours::IsValid(nCode) || m_bDead != 0 || m_pOwner == nullptr)
        return false;
    return (m_pOwner->m_dwEntityFlags & efDEAD) == 0 && !m_pOwner->IsRemoved();
}

// Setting the code that already runs still restarts its clock and work phase. The queue is not
// touched, so callers must keep the two in step.
void CAICinematic::SetBehaviour(int nCode)
{
    m_tubBehaviour = nCode;
    m_fBehaviourTime = 0.0f;
    m_nWorkPhase = 0;
}

// Only the place and the code are taken over; entity and values stay in the order. The order
// itself is not queued here.
int CAICinematic::StartOrder(const SAIOrder* pOrder)
{
    if (pOrder == nullptr)
        return 0;
    m_TargetPoint = pOrder->m_Target;
    SetBehaviour(pOrder->m_tub);
    return 1;
}

void CAICinematic::CompleteBehaviour()
{
    if (!m_aBehaviorPhase.IsEmpty())
    {
        // The release has to come first: after the removal, index 0 is already the next order.
        m_aBehaviorPhase[0].Release();
        m_aBehaviorPhase.RemoveAt(0);
    }
    if (m_aBehaviorPhase.IsEmpty())
        SetBehaviour(m_tubDefaultBehaviour);
    else
        StartOrder(&m_aBehaviorPhase[0]);
}

namespace
{
bool Give(CAICinematic& ai, SAIOrder& order, bool bAppend)
{
    if (!bAppend)
        ai.m_aBehaviorPhase.Clear();
    // Read after the clearing and before the append. A replacing order therefore always starts,
    // while one appended behind two others waits as the third.
    const bool bStart = ai.m_aBehaviorPhase.IsEmpty();
    if (ai.m_aBehaviorPhase.Append(order) < 0)
    {
        // A refused order still carries the reference its caller took, so it is returned here.
        order.Release();
        return false;
    }
    if (bStart)
        ai.StartOrder(&order);
    return true;
}
} // namespace

bool CAICinematic::SetNewBehavior(int nCode, bool bAppend)
{
    if (!CheckOrder(nCode, nullptr, nullptr, 0, bAppend))
        return false;
    SAIOrder order;
    order.m_tub = nCode;
    order.m_Target = SNavPoint(m_vPosition.x, m_vPosition.y, m_vPosition.z);
    return Give(*this, order, bAppend);
}

bool CAICinematic::SetNewBehaviorAtPoint(int nCode, const SNavPoint* pPlace, int nValue, bool bAppend,
                                         int nExtra)
{
    if (!CheckOrder(nCode, nullptr, pPlace, nExtra, bAppend))
        return false;
    SAIOrder order;
    order.m_tub = nCode;
    if (pPlace != nullptr)
        order.m_Target = *pPlace;
    order.m_nValue = nValue;
    order.m_nExtra = nExtra;
    return Give(*this, order, bAppend);
}

bool CAICinematic::SetNewBehaviorOnEntity(int nCode, CEntity* pTarget, bool bAppend, int nValue, int nExtra)
{
    if (!CheckOrder(nCode, pTarget, nullptr, nExtra, bAppend))
        return false;
    SAIOrder order;
    order.m_tub = nCode;
    if (pTarget != nullptr)
        order.m_Target = SNavPoint(pTarget->m_vPosition.x, pTarget->m_vPosition.y, pTarget->m_vPosition.z);
    order.m_nValue = nValue;
    order.m_nExtra = nExtra;
    // Taken only after the check has passed, so a rejected order leaves no reference behind. From
    // here on Give either queues it or releases it.
    AddRefTo(pTarget);
    order.m_pEntity = pTarget;
    return Give(*this, order, bAppend);
}

void CAICinematic::CancelOrders()
{
    m_aBehaviorPhase.Clear();
    SetBehaviour(m_tubDefaultBehaviour);
}

// Looks only at the queue, not at the running behaviour; a code of -1 matches any order on the
// target.
bool CAICinematic::HasOrderOnEntity(const CEntity* pTarget, int nCode) const
{
    if (pTarget == nullptr)
        return false;
    for (const SAIOrder& order : m_aBehaviorPhase)
        if (order.m_pEntity == pTarget && (nCode == -1 || order.m_tub == nCode))
            return true;
    return false;
}

void CAICinematic::SetAggressive(int nMode)
{
    m_nAggressiveMode = nMode;
    // Holding position drops the whole queue, except for units that can harvest, which keep their
    // work.
    if (nMode == agHOLD_POSITION && !CanHarvest())
        CancelOrders();
}

void CAICinematic::Abandon() {}

float CAICinematic::GetMass() const
{
    const SUnitDescription* pDescription = m_pOwner != nullptr ? m_pOwner->GetDescription() : nullptr;
    const float fMass = pDescription != nullptr ? pDescription->m_fMass : 0.0f;
    // Any carried thing adds the same flat amount, whatever its own mass: 80 becomes 150. The
    // ramming test compares these sums.
    return m_pCarried != nullptr ? fMass + 70.0f : fMass;
}
