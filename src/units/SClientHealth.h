#pragma once

// The client mirror of a unit's health: the host fills it for message 103 and keeps the copy last
// sent; a network client stores the copy last received and its life queries answer from it. The
// record is its own wire layout (16 bytes, little endian, the padding zero).

#include <cstdint>

struct SClientHealth
{
    float m_fHP = 1.0f;
    float m_fMaxHP = 1.0f;
    uint8_t m_bDead = 0;
    uint8_t m_bBuilt = 0;
    uint8_t m_bHidden = 0;
    uint8_t m_bCanBeRepaired = 0;
    int16_t m_nArmor = 0;
    uint8_t m_aPad[2] = {0, 0};
};
static_assert(sizeof(SClientHealth) == 16, "SClientHealth is a wire record");
