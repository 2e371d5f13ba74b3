/*
 * Writes the saved-game section of the computer players' root without building that root.
 * Default-made parts save themselves through their own SaveLoad, while counts, seeds and respawn
 * records are written by hand between two equal markers. The order and width of the fields are the
 * format, so they must stay in step with what the root reads. The first failed write returns false
 * and leaves a partial section in the file.
 */
#include "support/RivalManagerSection.h"

#include "control/CAIInputManager.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"

bool WriteRivalManagerSection(CBinaryFile& file, const std::vector<SRivalGeneralSeed>& aGenerals,
                              const std::vector<SHeroRespawnInfo>& aHeroes,
                              const std::vector<SAlliancePair>& aAlliances, float fStrategicTimer,
                              bool bLineOfSightCache)
{
    CAIInputManager input;
    CAIReviewManager review;
    CDynArray<SAlliancePair> alliances(10);
    for (const SAlliancePair& pair : aAlliances)
        alliances.Add(pair);
    CEntityVector pending;
    // The || chain runs left to right, which fixes the order in the file and stops at the first
    // failure.
    if (!file.WriteMarker("CAIRivalManager") || !input.SaveLoad(file, true) || !review.SaveLoad(file, true) ||
        !alliances.SaveLoad(file, true) || !pending.SaveLoad(file, true) ||
        !file.WriteInt(static_cast<int32_t>(aGenerals.size())))
        return false;
    for (const SRivalGeneralSeed& seed : aGenerals)
    {
        // A temporary general, needed only so that its own SaveLoad writes the body that follows
        // the player and nation.
        CAIGeneral general(seed.nPlayer, seed.nNation);
        if (seed.bTown)
            general.SetTownPosition(SPoint2D{RIVAL_SEED_TOWN_X, RIVAL_SEED_TOWN_Y});
        if (!file.WriteInt(seed.nPlayer) || !file.WriteInt(seed.nNation) || !general.SaveLoad(file, true))
            return false;
    }
    if (!file.WriteInt(static_cast<int32_t>(aHeroes.size())))
        return false;
    for (const SHeroRespawnInfo& info : aHeroes)
        if (!file.WriteMarker("SHeroRespawnInfo-Start") || !file.Write(&info.m_dTimeLeft, sizeof(double)) ||
            !file.WriteInt(info.m_nUnitType) || !file.WriteInt(info.m_nLevel) ||
            !file.WriteInt(info.m_nExperience) || !file.WriteInt(info.m_nPlayer) ||
            !file.WriteInt(info.m_nHitPoints) || !file.WriteMarker("SHeroRespawnInfo-End"))
            return false;
    if (!file.Write(&fStrategicTimer, sizeof(fStrategicTimer)))
        return false;
    CLineOfSightCache cache;
    // Without the flag not even an empty cache is written: the closing marker follows the timer
    // directly.
    if (bLineOfSightCache && !cache.SaveLoad(file, true))
        return false;
    return file.WriteMarker("CAIRivalManager");
}
