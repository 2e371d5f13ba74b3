#pragma once

// The extra state the host replicates to clients for a unit, in its 4-byte wire layout: the needed
// altitude of a flying unit (byte × 100/256), the heading (byte × 360/256 degrees) and the distance
// to the steering point (word × map diagonal / 65535).

#include <cstdint>

#pragma pack(push, 1)
struct SAddInfoForClientAI
{
    uint8_t m_byAltitude = 0;
    uint8_t m_byHeading = 0;
    uint16_t m_wDistToPoint = 0;

    float GetAltitude() const { return m_byAltitude * 100.0f / 256.0f; }
    float GetHeading() const { return m_byHeading * 360.0f / 256.0f; }
    // The distance decoded over the map's diagonal.
    float GetDistToPoint(float fMapDiagonal) const { return m_wDistToPoint * fMapDiagonal / 65535.0f; }
};
#pragma pack(pop)
static_assert(sizeof(SAddInfoForClientAI) == 4, "SAddInfoForClientAI is a wire record");
