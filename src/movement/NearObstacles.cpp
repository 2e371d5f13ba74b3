#include "movement/NearObstacles.h"

void CollectNearObstacles(CEntity* pUnit, float fRadius, const CEntity* pTarget,
                          CDynArray<SNearObstacle>& aObstacles, int32_t* pAvoidState, CEntity*& pHost,
                          int32_t& nHostContour, float& fCeiling)
{
    (void)pUnit;
    (void)fRadius;
    (void)pTarget;
    (void)aObstacles;
    (void)pAvoidState;
    (void)pHost;
    (void)nHostContour;
    fCeiling = -1e20f;
}
