#pragma once

// The walk state the host last sent for a unit (on a client: the one last received), in its
// 10-byte wire layout: flags (unit state in bits 0-1, walking bit 2, birth exit bit 3, the target
// point's owner part in bits 4-7), the point's owner id in 24 bits (0xFFFFFF the landscape), the
// speed in 16 bits (75 world units a second at 65535), and x, y as 16-bit fractions of the map.
//
// The message that carries the record adds one byte after it: bits 24-27 of the owner's thing id
// (0xFF for the landscape), so that a client finds owners whose ids pass 24 bits. The record itself
// keeps its 10 bytes, which the saved unit AI holds.

#include "core/Geometry2D.h"

#include <cstdint>

// The map's extent that positions are sent as fractions of.
struct SMapExtent
{
    float m_fMinX = 0.0f;
    float m_fMinY = 0.0f;
    float m_fMaxX = 0.0f;
    float m_fMaxY = 0.0f;

    static SMapExtent FromRect(const SRect2D& rc) { return {rc.left, rc.bottom, rc.right, rc.top}; }
};

// A value as a 16-bit fraction of [fMin, fMax]: value - min over the width times 65536, held to
// 0..65535. An empty or inverted extent, and a value that is no number, give 0.
uint16_t PackMapFraction(float fValue, float fMin, float fMax);
// min + w / 65536 x width; min for an empty extent.
float UnpackMapFraction(uint16_t wValue, float fMin, float fMax);

// The landscape in the 24-bit owner field, and in the owner's high byte of the message.
constexpr uint32_t WALK_TO_LANDSCAPE = 0xFFFFFF;
constexpr uint8_t WALK_TO_LANDSCAPE_HIGH = 0xFF;
// The speed sent: 0 to 75 world units a second over 16 bits.
constexpr float WALK_TO_MAX_SPEED = 75.0f;

// The unit states of the flags.
enum EServerUnitState : int
{
    susACTING = 0,
    susIDLE = 1,
    susATTACHED = 2,
};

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
    bool IsBirthExit() const { return (m_byFlags & 8) != 0; }
    int GetOwnerPart() const { return m_byFlags >> 4; }

    // The flags from their parts; a state above 3 and a part above 15 keep their low bits.
    void SetFlags(int nState, bool bWalking, bool bBirthExit, int nPart);
    // The owner of the target point: -1 (or any negative id) the landscape. The byte the message
    // carries after the record goes to byOwnerHigh.
    void SetOwner(int32_t nOwner, uint8_t& byOwnerHigh);
    // The owner's thing id read back with the message's high byte; -1 for the landscape.
    int32_t GetOwner(uint8_t byOwnerHigh) const;
    // Held to 0..75; a speed that is no number is sent as 0.
    void SetSpeed(float fSpeed);
    float GetSpeed() const { return m_wSpeed * WALK_TO_MAX_SPEED / 65535.0f; }
    void SetPosition(float fX, float fY, const SMapExtent& extent);
    float GetX(const SMapExtent& extent) const
    {
        return UnpackMapFraction(m_wX, extent.m_fMinX, extent.m_fMaxX);
    }
    float GetY(const SMapExtent& extent) const
    {
        return UnpackMapFraction(m_wY, extent.m_fMinY, extent.m_fMaxY);
    }
};
#pragma pack(pop)
static_assert(sizeof(SServerWalkTo) == 10, "SServerWalkTo is a wire record");

// The position of WalkToPos: the two fractions of an SServerWalkTo's bytes 6-9.
struct SPackedMapPos
{
    uint16_t m_wX = 0;
    uint16_t m_wY = 0;
};
