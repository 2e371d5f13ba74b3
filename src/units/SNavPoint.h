#pragma once

#include <cstdint>

// A position on a navigation map: on the landscape (owner -1) or on a walkable surface of a
// building (the building's thing id and the surface's index). The same five values travel in
// client commands and saved orders, so the record keeps its 20-byte layout.
struct SNavPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t m_nOwner = -1;  // thing id of the surface's building; -1 the landscape
    int32_t m_nSurface = 0; // the surface's index on that building

    SNavPoint() = default;
    // A landscape point.
    SNavPoint(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}
    SNavPoint(float fX, float fY, float fZ, int32_t nOwner, int32_t nSurface)
        : x(fX), y(fY), z(fZ), m_nOwner(nOwner), m_nSurface(nSurface)
    {
    }
};
static_assert(sizeof(SNavPoint) == 20, "SNavPoint is a wire record");
