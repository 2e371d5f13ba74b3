#include "unitai/CAITurret.h"

CVector3 CAITurret::GetBonePosition(int) const
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 CAITurret::GetTargetPoint() const
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 CAITurret::GetVelocityOf(const CEntity*)
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 CAITurret::GetTargetVelocity() const
{
    return GetVelocityOf(m_pTarget);
}

void CAITurret::UpdateDistToTarget() {}

bool CAITurret::IsRangedEngagement(const CEntity*) const
{
    return false;
}

float CAITurret::GetDistanceTo(CEntity*) const
{
    return 0.0f;
}

CVector3 CAITurret::ComputeShotDirection(const CVector3&, const CVector3&, bool, const CVector3&, CVector3*,
                                         CVector3*)
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 CAITurret::ComputeAimAngles(const CVector3&, const CVector3&, const CVector3&)
{
    return m_vCachedAngles;
}

CVector3 CAITurret::GetAimAngles()
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

bool CAITurret::IsWithinHorizontalLimits(const CVector3&, const CVector3&)
{
    return false;
}

bool CAITurret::Aim(bool, bool)
{
    return false;
}
