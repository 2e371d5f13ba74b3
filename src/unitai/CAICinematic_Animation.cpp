// Movement, idle and tool animations of a unit, and the gear speeds its walk animations give.

#include "unitai/CAICinematic.h"

#include "players/CAIDescriptionManager.h"

void CAICinematic::ComputeGearSpeeds()
{
    if (m_nGearCount < 2 || m_pSpeedGears == nullptr)
        return;
    const float fChange =
        m_pSpeedGears[m_nGearCount - 1].m_fSpeed * m_Personal.m_fSpeedFactor - m_pSpeedGears[0].m_fSpeed;
    // A rate of 0 (the table's value for a missing or unreadable key) gives no time rather than a
    // division by zero; the tables report it at load.
    if (m_fBraking > 0.0f)
        m_fBrakingTime = fChange / m_fBraking;
    if (m_fAcceleration > 0.0f)
        m_fAccelTime = fChange / m_fAcceleration;
}

uint32_t CAICinematic::GetMoveAnimation(float& fSpeed) const
{
    fSpeed = 1.0f;
    return 0;
}

uint32_t CAICinematic::GetFlightAnimation(float& fSpeed) const
{
    fSpeed = 1.0f;
    return 0;
}

void CAICinematic::StartMoveAnimation() {}

void CAICinematic::StopMoveAnimations() {}

void CAICinematic::ResetMoveAnimations()
{
    m_nMoveAnim = 0;
    m_nPrevMoveAnim = 0;
    m_fAnimSpeed = 1.0f;
}

uint32_t CAICinematic::GetStandAnimation() const
{
    return m_nGearCount > 0 ? static_cast<uint32_t>(m_pGearAnimations[0].m_nSpeed) : 0;
}

float CAICinematic::GetAnimationLength(uint32_t) const
{
    return 0.0f;
}

float CAICinematic::GetAnimationStride(uint32_t) const
{
    return 0.0f;
}

bool CAICinematic::HasOwnAnimInfo() const
{
    return false;
}

void CAICinematic::UpdateCombatAnimations() {}

void CAICinematic::OnBecomeIdle() {}

void CAICinematic::SetWalkAnimations(uint32_t, uint32_t, uint32_t, uint32_t, float) {}

void CAICinematic::RestoreWalkAnimations() {}

void CAICinematic::PlayToolAnimation() {}

void CAICinematic::StopToolAnimation() {}

void CAICinematic::StopHarvestAnimation() {}

void CAICinematic::SetResourceTool(int) {}

void CAICinematic::PlayHostHarvestAnimation() {}

void CAICinematic::AddAnimationEvent(uint32_t, float) {}

bool CAICinematic::IsAIAnimation(uint32_t) const
{
    return false;
}
