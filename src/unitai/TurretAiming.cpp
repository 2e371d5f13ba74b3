#include "unitai/TurretAiming.h"

bool IsBallisticReachable(const CVector3&, const CVector3&, float, float)
{
    return false;
}

bool IsForceReachable(const SForceParams&, const CVector3&, const CVector3&)
{
    return true;
}

void ComputeLaunchAngle(const CVector3&, const CVector3&, float, float, float& fAngle, float& fTime)
{
    fAngle = 0.0f;
    fTime = 0.0f;
}

CMatrix3 MakeFrameFromDirection(const CVector3&)
{
    return CMatrix3();
}

float GetLeadTolerance(float fAIPower)
{
    return (1.0f - fAIPower) * 0.5f + 0.05f;
}

CVector3 ComputeBallisticAim(const CVector3& vStart, const CVector3& vTarget, const CVector3& vVelocity,
                             float fSpeed, float fGravity, CVector3* pAimPoint, CVector3* pArrival)
{
    return ComputeBallisticAimWithin(vStart, vTarget, vVelocity, fSpeed, fGravity, GetLeadTolerance(0.5f),
                                     pAimPoint, pArrival);
}

CVector3 ComputeBallisticAimWithin(const CVector3&, const CVector3&, const CVector3&, float, float, float,
                                   CVector3*, CVector3*)
{
    return CVector3(0.0f, 0.0f, 0.0f);
}
