#pragma once

// A player's game statistics as the general keeps them: what it took and what it gathered.

#include <cstdint>

class CBinaryFile;

struct CMPPlayerStatistics
{
    // 0 in the general; the player-lost report of the scripts puts its own value in its copy.
    uint8_t m_nResult = 0;
    int32_t m_nUnitsTaken = 0;
    int32_t m_nBuildingsTaken = 0;
    int32_t m_nWallPiecesTaken = 0;
    int32_t m_nWoodGathered = 0;
    int32_t m_nStoneGathered = 0;
    int32_t m_nIronGathered = 0;

    // The gathered counter of resource kind 1 to 3; null for any other kind.
    int32_t* GatheredOf(int nResource);
    const int32_t* GatheredOf(int nResource) const;
    // Markers "CMPPlayerStatistics-Start" and "CMPPlayerStatistics-End" around the byte and the six
    // integers; false at the first failure.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
