#pragma once

#include "core/Geometry2D.h"

#include <cstdint>

// One entry of a way-point list: a place or a rectangle to walk around, with the entity it belongs
// to. The entity is held by thing id (0 none), so a list outlives the things it names without
// holding them; whoever walks it looks the id up.
struct SWayPoint
{
    uint32_t dwEntityId = 0;
    // Point data: a place (x, y, z and a spare value), or a rectangle as top, left, bottom, right.
    float afPoint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t abFlags[3] = {0, 0, 0};

    // A rectangle with no entity and no flags.
    static SWayPoint FromRect(const SRect2D& rc)
    {
        SWayPoint wp;
        wp.afPoint[0] = rc.top;
        wp.afPoint[1] = rc.left;
        wp.afPoint[2] = rc.bottom;
        wp.afPoint[3] = rc.right;
        return wp;
    }
};
