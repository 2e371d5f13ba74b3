#pragma once

#include <cstdint>

// Where a unit was and is, for the computer players' threat and sight maps: {valid flag, previous
// x, y, present x, y, radius}; a building gives {0, 0, 0, x, y, 70}.
struct SPositionSnapshot
{
    int32_t m_bValid = 0;
    float m_fPreviousX = 0.0f;
    float m_fPreviousY = 0.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fRadius = 0.0f;
};
