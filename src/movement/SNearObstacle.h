#pragma once

// One obstacle close to a moving unit: an entity (the unit holds one reference to it) or, without
// one, a plain rectangle of the ground. The list of them is rebuilt by the unit's near-obstacle scan
// and read by its step and corridor tests. The holder adds and releases the entity's reference:
// the record itself is plain data so the list can move it freely.

#include "core/Geometry2D.h"

#include <cstdint>

class CEntity;

struct SNearObstacle
{
    CEntity* m_pEntity = nullptr; // counted; null for a plain rectangle
    SRect2D m_Rect = {};          // the obstacle when it is not an entity
    uint8_t m_bTarget = 0;        // A: the entity is the unit's target
    uint8_t m_bPassable = 0;      // B: the unit may push it aside or step over it
    uint8_t m_bGaveWay = 0;       // C: a give-way decision was taken from this entity
};
