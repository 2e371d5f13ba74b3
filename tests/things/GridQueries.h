#pragma once

#include "things/CAgent.h"
#include "things/CThingQuery.h"

#include <cstdint>

// Whether a query of the grid of the key over the square of half side fReach around (x, y), from
// far below to far above the ground, finds the thing.
inline bool IsInGridAt(int32_t nKey, const CThing* pThing, float x, float y, float fReach)
{
    SBoundingBox box;
    box.m_vMin = CVector3(x - fReach, y - fReach, -1e6f);
    box.m_vMax = CVector3(x + fReach, y + fReach, 1e6f);
    CThingQuery query(box, nKey);
    while (CThing* pFound = query.Next(cbENTITY))
        if (pFound == pThing)
            return true;
    return false;
}
