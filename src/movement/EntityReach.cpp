#include "movement/EntityReach.h"

bool IsEntityWithinReach(CEntity* pA, CEntity* pB, float fReach)
{
    (void)pA;
    (void)pB;
    (void)fReach;
    return false;
}
