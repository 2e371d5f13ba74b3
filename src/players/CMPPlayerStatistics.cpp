/*
 * Turns a resource kind into its gathered counter through one table of member pointers, and passes
 * the record through a file in a single field order for both directions.
 */
#include "players/CMPPlayerStatistics.h"

#include "core/CBinaryFile.h"

namespace
{
// Indexed by kind, so the order is fixed; the null only fills slot 0.
int32_t CMPPlayerStatistics::*const s_apGathered[] = {nullptr, &CMPPlayerStatistics::m_nWoodGathered,
                                                      &CMPPlayerStatistics::m_nStoneGathered,
                                                      &CMPPlayerStatistics::m_nIronGathered};
} // namespace

int32_t* CMPPlayerStatistics::GatheredOf(int nResource)
{
    // The range test keeps out null entry 0 and anything past 3; kind 2 gives this object's
    // m_nStoneGathered.
    return nResource >= 1 && nResource <= 3 ? &(this->*s_apGathered[nResource]) : nullptr;
}

const int32_t* CMPPlayerStatistics::GatheredOf(int nResource) const
{
    return nResource >= 1 && nResource <= 3 ? &(this->*s_apGathered[nResource]) : nullptr;
}

bool CMPPlayerStatistics::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The chain's order is the stored layout, and && skips every step after a failure.
    return file.SaveLoadMarker("CMPPlayerStatistics-Start", bSave) && file.SaveLoadValue(m_nResult, bSave) &&
           file.SaveLoadInt(m_nUnitsTaken, bSave) && file.SaveLoadInt(m_nBuildingsTaken, bSave) &&
           file.SaveLoadInt(m_nWallPiecesTaken, bSave) && file.SaveLoadInt(m_nWoodGathered, bSave) &&
           file.SaveLoadInt(m_nStoneGathered, bSave) && file.SaveLoadInt(m_nIronGathered, bSave) &&
           file.SaveLoadMarker("CMPPlayerStatistics-End", bSave);
}
