#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <cmath>

namespace
{
// The most records of one list a saved game may hold, whatever the bytes left would allow.
constexpr int64_t MAX_SAVED_RECORDS = 100000;
// The largest grow step the alliance list takes back from a saved game.
constexpr int32_t MAX_ALLIANCE_STEP = 65536;
// A respawn record's bytes: its two markers with their length words and six fields.
constexpr int64_t HERO_RECORD_MIN_BYTES = 8 + 4 * 5;
// A general's bytes at least: its player and nation words.
constexpr int64_t GENERAL_MIN_BYTES = 8;

// A saved count: not negative, at most what the bytes left can hold at nRecordBytes each, and at
// most MAX_SAVED_RECORDS.
bool IsSaneCount(int32_t nCount, const CBinaryFile& file, int64_t nRecordBytes)
{
    return nCount >= 0 && nCount <= MAX_SAVED_RECORDS &&
           int64_t(nCount) * nRecordBytes <= file.GetRemaining();
}
} // namespace

bool CAIRivalManager::IsSavedPlayer(int nPlayer)
{
    return nPlayer >= -1 && nPlayer < MAX_PLAYER_ID;
}

bool CAIRivalManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The command input's section sits inside the root's, as it always has.
    return m_pCommandInput != nullptr && file.SaveLoadMarker("CAIRivalManager", bSave) &&
           m_pCommandInput->SaveLoad(file, bSave) && m_ReviewManager.SaveLoad(file, bSave) &&
           SaveLoadAlliances(file, bSave) && m_vecPendingEntities.SaveLoad(file, bSave) &&
           SaveLoadGenerals(file, bSave) && SaveLoadHeroRespawns(file, bSave) &&
           SaveLoadStrategicTimer(file, bSave) && SaveLoadLineOfSightCache(file, bSave) &&
           file.SaveLoadMarker("CAIRivalManager", bSave);
}

bool CAIRivalManager::SaveLoadLineOfSightCache(CBinaryFile& file, bool bSave)
{
    // The remembered sightings and lines of fire go with the game: read back empty, a turret would
    // cast its ray again and could hold a shot the saved game goes on to fire.
    if (bSave)
        return m_LineOfSightCache.SaveLoad(file, true);
    // A game saved before the cache was saved has the section's end marker here: it loads with
    // the cache empty, as every load did then.
    m_LineOfSightCache.Reset();
    const int64_t nStart = file.Tell();
    uint32_t dwNext = 0;
    if (nStart < 0 || !file.ReadInt(dwNext) || !file.Seek(nStart))
        return false;
    if (dwNext != SectionMarker("CLineOfSightCache"))
        return true;
    return m_LineOfSightCache.SaveLoad(file, false);
}

bool CAIRivalManager::SaveLoadStrategicTimer(CBinaryFile& file, bool bSave)
{
    // The generals' strategic second runs on from where it stood: a loaded game that started it
    // afresh would give the chiefs' orders on other frames than the saved game goes on to.
    float fTimer = m_fStrategicTimer;
    if (!file.SaveLoadValue(fTimer, bSave))
        return false;
    if (bSave)
        return true;
    // The update leaves it between 0 and a whole second; anything else would stall the generals
    // or fire them every frame.
    if (!std::isfinite(fTimer) || fTimer < 0.0f || fTimer > STRATEGIC_PERIOD)
        return false;
    m_fStrategicTimer = fTimer;
    return true;
}

bool CAIRivalManager::SaveLoadAlliances(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("SaveLoad", bSave))
        return false;
    int32_t nCapacity = m_vecAlliances.GetCapacity();
    int32_t nGrowBy = m_vecAlliances.GetGrowBy();
    int32_t nCount = m_vecAlliances.GetSize();
    int32_t nStorage = m_vecAlliances.GetData() != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nCapacity, bSave) || !file.SaveLoadInt(nGrowBy, bSave) ||
        !file.SaveLoadInt(nCount, bSave) || !file.SaveLoadInt(nStorage, bSave))
        return false;
    if (bSave)
        return (nStorage == 0 || file.Write(m_vecAlliances.GetData(), sizeof(SAlliancePair) * nCapacity)) &&
               file.SaveLoadMarker("SaveLoad", true);

    // The old pairs go first: a list that fails to load stays empty.
    m_vecAlliances = CDynArray<SAlliancePair>(10);
    if (nStorage != 0 && nStorage != 1)
        return false;
    if (!IsSaneCount(nCapacity, file, sizeof(SAlliancePair)) || nCount < 0 || nCount > nCapacity ||
        (nStorage == 0 && nCapacity != 0) || nGrowBy <= 0 || nGrowBy > MAX_ALLIANCE_STEP)
        return false;
    CDynArray<SAlliancePair> aLoaded(nGrowBy);
    if (nStorage != 0)
    {
        if (!aLoaded.SetCapacity(nCapacity) ||
            !file.Read(aLoaded.GetData(), sizeof(SAlliancePair) * static_cast<size_t>(nCapacity)))
            return false;
        for (int i = 0; i < nCount; ++i)
        {
            const SAlliancePair& pair = aLoaded.GetData()[i];
            if (!IsSavedPlayer(pair.m_nPlayerA) || !IsSavedPlayer(pair.m_nPlayerB))
                return false;
        }
        // The block holds the pairs already: adding each onto itself sets the count.
        for (int i = 0; i < nCount; ++i)
            aLoaded.Add(aLoaded.GetData()[i]);
    }
    if (!file.SaveLoadMarker("SaveLoad", false))
        return false;
    m_vecAlliances = std::move(aLoaded);
    return true;
}

bool CAIRivalManager::SaveLoadGenerals(CBinaryFile& file, bool bSave)
{
    int32_t nCount = m_vecGenerals.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave && !IsSaneCount(nCount, file, GENERAL_MIN_BYTES))
        return false;
    for (int i = 0; i < nCount; ++i)
    {
        CAIGeneral* pGeneral = bSave ? m_vecGenerals[i] : nullptr;
        int32_t nPlayer = bSave ? pGeneral->GetPlayer() : 0;
        int32_t nNation = bSave ? pGeneral->GetNation() : 0;
        if (!file.SaveLoadInt(nPlayer, bSave) || !file.SaveLoadInt(nNation, bSave))
            return false;
        if (!bSave)
        {
            // One general a player: a player twice in the list, or one made before this load
            // by anything but this list, is damage.
            if (nPlayer < 0 || !IsSavedPlayer(nPlayer))
                return false;
            const int nGenerals = m_vecGenerals.GetSize();
            pGeneral = GetOrCreateGeneral(nPlayer, nNation);
            if (pGeneral == nullptr || m_vecGenerals.GetSize() == nGenerals)
                return false;
        }
        if (!pGeneral->SaveLoad(file, bSave))
            return false;
    }
    return true;
}

bool CAIRivalManager::SaveLoadHeroRespawns(CBinaryFile& file, bool bSave)
{
    int32_t nCount = m_vecHeroRespawns.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        DeleteHeroRespawns();
        if (!IsSaneCount(nCount, file, HERO_RECORD_MIN_BYTES))
            return false;
    }
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (pTypes == nullptr)
        return false;
    for (int i = 0; i < nCount; ++i)
    {
        SHeroRespawnInfo loaded;
        SHeroRespawnInfo& info = bSave ? *m_vecHeroRespawns[i] : loaded;
        if (!file.SaveLoadMarker("SHeroRespawnInfo-Start", bSave) ||
            !file.SaveLoadValue(info.m_dTimeLeft, bSave) ||
            !pTypes->SaveLoadTypeIndex(file, info.m_nUnitType, bSave) ||
            !file.SaveLoadInt(info.m_nLevel, bSave) || !file.SaveLoadInt(info.m_nExperience, bSave) ||
            !file.SaveLoadInt(info.m_nPlayer, bSave) || !file.SaveLoadInt(info.m_nHitPoints, bSave) ||
            !file.SaveLoadMarker("SHeroRespawnInfo-End", bSave))
        {
            if (!bSave)
                DeleteHeroRespawns();
            return false;
        }
        if (bSave)
            continue;
        // A time that is no finite number would never run out.
        if (!IsSavedPlayer(info.m_nPlayer) || !std::isfinite(loaded.m_dTimeLeft))
        {
            DeleteHeroRespawns();
            return false;
        }
        auto* pInfo = new SHeroRespawnInfo(loaded);
        if (m_vecHeroRespawns.Add(pInfo) < 0)
        {
            delete pInfo;
            DeleteHeroRespawns();
            return false;
        }
    }
    return true;
}
