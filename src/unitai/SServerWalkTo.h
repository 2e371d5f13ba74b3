#pragma once

// The walk state the host last sent for a unit (on a client: the one last received), in its
// 10-byte wire layout: flags (unit state in bits 0-1, walking bit 2, birth exit bit 3, the target
// point's owner part in bits 4-7), the point's owner id in 24 bits (0xFFFFFF the landscape), the
// speed in 16 bits (75 world units a second at 65535), and x, y as 16-bit fractions of the map.

#include <cstdint>

#pragma pack(push, 1)
struct SServerWalkTo
{
    uint8_t m_byFlags = 1; // a fresh record: unit state 1 (idle), all else 0
    uint8_t m_abyOwner[3] = {0, 0, 0};
    uint16_t m_wSpeed = 0;
    uint16_t m_wX = 0;
    uint16_t m_wY = 0;

    // 0 acting, 1 idle, 2 attached.
    int GetUnitState() const { return m_byFlags & 3; }
    bool IsWalking() const { return (m_byFlags & 4) != 0; }
};
#pragma pack(pop)
static_assert(sizeof(SServerWalkTo) == 10, "SServerWalkTo is a wire record");
