#pragma once

// The state of one player's general that the host sends to that player's client (message 104)
// and the general proxy answers from on a client. Its wire form is 96 bytes, little endian, in
// the order of the fields (net/GeneralMessages.h reads and writes it); the in-memory record is
// only ever compared field by field.

#include <cstdint>

struct SGeneralState
{
    static constexpr int UNIT_COUNT_VALUES = 6;
    static constexpr int WIRE_SIZE = 96;
    // The classes that have bits: 0 to 36.
    static constexpr int CLASS_BITS = 37;
    // Upgrade ids with bits: 0 to 127, 64 to a word.
    static constexpr int UPGRADE_BITS = 128;

    uint32_t aUnitCounts[UNIT_COUNT_VALUES] = {0, 0, 0, 0, 0, 0}; // two 16-bit counters each, low half first
    int32_t nWood = 0;
    int32_t nStone = 0;
    int32_t nIron = 0;
    int32_t nNation = 0; // 1 Aldor, 2 Tesmar, 3 Barbarian
    uint64_t qwUnavailableClasses = 0;
    uint64_t qwClassesBelowLimit = 0;
    uint64_t qwBuildableTypes = 0; // bit i: entry i of the player's building list can be built now
    uint64_t qwUpgrades0 = 0;      // ids 0 to 63
    uint64_t qwUpgrades1 = 0;      // ids 64 to 127
    double dDayTime = 0.0;
    uint8_t bSpeedTogether = 0;

    bool HasUpgrade(int nUpgrade) const
    {
        if (nUpgrade < 0 || nUpgrade >= UPGRADE_BITS)
            return false;
        const uint64_t qwWord = nUpgrade < 64 ? qwUpgrades0 : qwUpgrades1;
        return ((qwWord >> (nUpgrade & 63)) & 1) != 0;
    }
    void SetUpgrade(int nUpgrade)
    {
        if (nUpgrade < 0 || nUpgrade >= UPGRADE_BITS)
            return;
        (nUpgrade < 64 ? qwUpgrades0 : qwUpgrades1) |= uint64_t{1} << (nUpgrade & 63);
    }
    static bool HasBit(uint64_t qwBits, int nBit)
    {
        return nBit >= 0 && nBit < 64 && ((qwBits >> nBit) & 1) != 0;
    }
};
