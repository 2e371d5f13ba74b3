// Path following, the reach test, the straight-passage test and the braking point.

#include "movement/CUnit.h"

#include "units/CEntity.h"
#include "units/SNavPoint.h"

bool CUnit::IsPassageFree(const SNavPoint&, const SNavPoint&, const CEntity*, bool) const
{
    return true;
}

void CUnit::FollowPath(float fTime)
{
    m_fRepathTimer += fTime;
}

bool CUnit::IsReachable(const SNavPoint&, bool, const CEntity*) const
{
    return true;
}

void CUnit::GetBrakingPoint(SPoint2D& vOut)
{
    vOut = {m_vPosition.x, m_vPosition.y};
}
