#pragma once

#include "core/Quaternion.h"

#include <array>
#include <cstdint>

// The rotations of a position record's three angle bytes, remembered: the bytes alone decide the
// rotation, and an answer is kept exactly as it was computed, so one read back is bit for bit the
// one computed again. A client turns hundreds of records a frame into rotations, and a battle's
// units share few orientations. Direct-mapped by the bytes; a byte triple that meets another's
// entry takes it over.
class CAngleRotationCache
{
public:
    const SQuaternion& Get(const uint8_t* pAngles)
    {
        const uint32_t dwKey =
            FILLED | uint32_t(pAngles[0]) | (uint32_t(pAngles[1]) << 8) | (uint32_t(pAngles[2]) << 16);
        SEntry& entry = m_aEntries[(dwKey * 2654435769u) >> (32 - ENTRY_BITS)];
        if (entry.m_dwKey != dwKey)
            Fill(entry, dwKey, pAngles);
        return entry.m_qRotation;
    }

private:
    static constexpr int ENTRY_BITS = 10;
    // Set in every filled entry's key, so that an empty one (key 0) matches no bytes.
    static constexpr uint32_t FILLED = 1u << 24;
    struct SEntry
    {
        uint32_t m_dwKey = 0;
        SQuaternion m_qRotation;
    };

    static void Fill(SEntry& entry, uint32_t dwKey, const uint8_t* pAngles);

    std::array<SEntry, size_t(1) << ENTRY_BITS> m_aEntries{};
};
