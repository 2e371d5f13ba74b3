/*
 * Packs a unit's walk state into small integer fields for the wire and reads owner and position
 * back. Positions pass through the two map-fraction functions, so both ends need the same extent
 * to agree on a place. The owner is split between the record and one extra byte, and both are
 * needed to rebuild the id.
 */
#include "unitai/SServerWalkTo.h"

#include <cmath>

uint16_t PackMapFraction(float fValue, float fMin, float fMax)
{
    const float fWidth = fMax - fMin;
    // The negated test also refuses a width or value that is no number.
    if (!(fWidth > 0.0f))
        return 0;
    const float fShare = (fValue - fMin) / fWidth * 65536.0f;
    if (!(fShare > 0.0f))
        return 0;
    // A value at the maximum gives 65536, one too many for 16 bits, so on a 0..1024 map 1024 reads
    // back as about 1023.98.
    return fShare >= 65535.0f ? uint16_t{65535} : static_cast<uint16_t>(fShare);
}

float UnpackMapFraction(uint16_t wValue, float fMin, float fMax)
{
    const float fWidth = fMax - fMin;
    if (!(fWidth > 0.0f))
        return fMin;
    return fMin + static_cast<float>(wValue) / 65536.0f * fWidth;
}

void SServerWalkTo::SetFlags(int nState, bool bWalking, bool bBirthExit, int nPart)
{
    // Idle, walking and part 2 give 1 + 4 + 32 = 37.
    m_byFlags =
        static_cast<uint8_t>((nState & 3) | (bWalking ? 4 : 0) | (bBirthExit ? 8 : 0) | ((nPart & 15) << 4));
}

void SServerWalkTo::SetOwner(int32_t nOwner, uint8_t& byOwnerHigh)
{
    const uint32_t dwOwner = nOwner < 0 ? WALK_TO_LANDSCAPE : static_cast<uint32_t>(nOwner) & 0xFFFFFF;
    m_abyOwner[0] = static_cast<uint8_t>(dwOwner);
    m_abyOwner[1] = static_cast<uint8_t>(dwOwner >> 8);
    m_abyOwner[2] = static_cast<uint8_t>(dwOwner >> 16);
    // The mask holds a real id's high byte to 15, so it never equals the landscape's 0xFF; an id
    // must fit 28 bits to come back whole.
    byOwnerHigh = nOwner < 0 ? WALK_TO_LANDSCAPE_HIGH
                             : static_cast<uint8_t>((static_cast<uint32_t>(nOwner) >> 24) & 0x0F);
}

int32_t SServerWalkTo::GetOwner(uint8_t byOwnerHigh) const
{
    const uint32_t dwLow =
        uint32_t(m_abyOwner[0]) | (uint32_t(m_abyOwner[1]) << 8) | (uint32_t(m_abyOwner[2]) << 16);
    // Only both marks together name the landscape: an id whose low 24 bits are all set comes with
    // its own high bits.
    if (dwLow == WALK_TO_LANDSCAPE && byOwnerHigh == WALK_TO_LANDSCAPE_HIGH)
        return -1;
    return static_cast<int32_t>(dwLow | (uint32_t(byOwnerHigh & 0x0F) << 24));
}

void SServerWalkTo::SetSpeed(float fSpeed)
{
    // The scaled speed is cut, not rounded: 37.5 gives 32767.
    if (!(fSpeed > 0.0f))
        m_wSpeed = 0;
    else if (fSpeed >= WALK_TO_MAX_SPEED)
        m_wSpeed = 65535;
    else
        m_wSpeed = static_cast<uint16_t>(fSpeed * 65535.0f / WALK_TO_MAX_SPEED);
}

void SServerWalkTo::SetPosition(float fX, float fY, const SMapExtent& extent)
{
    m_wX = PackMapFraction(fX, extent.m_fMinX, extent.m_fMaxX);
    m_wY = PackMapFraction(fY, extent.m_fMinY, extent.m_fMaxY);
}
