// Where a unit stands: the height of the ground, the water or the walkable surface under it, its
// orientation on a slope, and a flyer's height over what lies below.

#include "unitai/CAICinematic.h"

void CAICinematic::SetWalkOnEntity(CEntity*, int) {}

void CAICinematic::LeaveWalkSurface() {}

void CAICinematic::ComputePlacement(const CVector3& vPoint, CVector3& vPosition, CMatrix3*)
{
    vPosition = vPoint;
}

void CAICinematic::SetPlacement(bool, CVector3*, const CVector3*) {}

float CAICinematic::GetHeightAboveGround(float, float* pPresent) const
{
    if (pPresent != nullptr)
        *pPresent = 0.0f;
    return 0.0f;
}

CVector3 CAICinematic::GetGroundContactPoint(const CVector3& vPoint) const
{
    return vPoint;
}

float CAICinematic::GetClimbSpeed() const
{
    return 0.0f;
}
