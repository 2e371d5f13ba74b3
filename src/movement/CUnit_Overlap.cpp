// The overlap test and push-out helpers of the locomotion step.

#include "movement/CUnit.h"

bool CUnit::IsPointFree(const SPoint2D& vPoint) const
{
    (void)vPoint;
    return true;
}

bool CUnit::GetOverlapEscape(float fTime, float* pMass, SPoint2D* pDirection, bool& bImmobile)
{
    (void)fTime;
    (void)pMass;
    bImmobile = false;
    if (pDirection != nullptr)
        *pDirection = {0.0f, 0.0f};
    return false;
}
