#pragma once

// The avoidance advice of one locomotion step: is the way ahead free, and by which angle left (side
// A, counter-clockwise) or right (side B, clockwise) of the heading the unit can steer past what
// blocks it. Copied as a whole.

#include "core/Geometry2D.h"

#include <cstdint>

enum EAvoidanceKind : int32_t
{
    avBLOCKED = 0,    // neither side is usable
    avSIDE_A = 1,     // only side A is usable
    avSIDE_B = 2,     // only side B is usable
    avBOTH_SIDES = 3, // both sides are usable
    avNOTHING = 4,    // nothing to avoid
};

struct SAvoidance
{
    int32_t m_nKind = avNOTHING;
    float m_fAngleA = 0.0f; // degrees from the heading to the free point of side A
    SPoint2D m_vPointA = {0.0f, 0.0f};
    float m_fAngleB = 0.0f; // degrees from the heading to the free point of side B
    SPoint2D m_vPointB = {0.0f, 0.0f};

    void Clear() { *this = SAvoidance(); }
};

static_assert(sizeof(SAvoidance) == 28, "the avoidance advice is 28 bytes");
