#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "things/WorldLinks.h"

#include <cmath>

namespace
{
// The most records of one list a saved general may hold, whatever the bytes left would allow.
constexpr int32_t MAX_SAVED_RECORDS = 100000;
// Feature bit of the saved game being read: the statistics section is there.
constexpr int32_t FEATURE_STATISTICS = 1;

bool HasStatistics()
{
    // Without a loader to ask (a section read on its own), every field is there.
    return g_pWorldLinks == nullptr || (g_pWorldLinks->GetLoadedVersion() & FEATURE_STATISTICS) != 0;
}

// A saved count: not negative, at most MAX_SAVED_RECORDS and at most what the bytes left can hold
// at nMinBytes a record.
bool IsSaneCount(int32_t nCount, const CBinaryFile& file, int64_t nMinBytes)
{
    return nCount >= 0 && nCount <= MAX_SAVED_RECORDS && int64_t(nCount) * nMinBytes <= file.GetRemaining();
}

// An integer list as its count and the values, with no markers.
bool SaveLoadIds(std::vector<int32_t>& aIds, CBinaryFile& file, bool bSave)
{
    int32_t nCount = static_cast<int32_t>(aIds.size());
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        aIds.clear();
        if (!IsSaneCount(nCount, file, 4))
            return false;
        aIds.resize(static_cast<size_t>(nCount));
    }
    for (int32_t& nId : aIds)
        if (!file.SaveLoadInt(nId, bSave))
        {
            if (!bSave)
                aIds.clear();
            return false;
        }
    return true;
}

bool SaveLoadFlag(uint8_t& bFlag, CBinaryFile& file, bool bSave)
{
    return file.SaveLoadValue(bFlag, bSave);
}

// A list of keyed records (resource groups, class records): the count, then each record's key and
// entity list. A load appends each record as it reads it; keys must lie in nMinKey to nMaxKey and
// differ.
template <class TRecord>
bool SaveLoadKeyed(CDynArray<TRecord*>& aRecords, int32_t TRecord::*pKey, CEntityDataVector TRecord::*pList,
                   int nMinKey, int nMaxKey, CBinaryFile& file, bool bSave)
{
    // A record is at least its key and its list's two markers with their lengths.
    constexpr int64_t RECORD_MIN_BYTES = 4 + 2 * 8;
    int32_t nCount = aRecords.GetSize();
    if (!file.SaveLoadInt(nCount, bSave) || (!bSave && !IsSaneCount(nCount, file, RECORD_MIN_BYTES)))
        return false;
    const int nFirst = aRecords.GetSize();
    for (int i = 0; i < nCount; ++i)
    {
        TRecord* pRecord = bSave ? aRecords[i] : new TRecord;
        if (!bSave)
            aRecords.Add(pRecord);
        if (!file.SaveLoadInt(pRecord->*pKey, bSave) || !(pRecord->*pList).SaveLoad(file, bSave))
            return false;
        if (bSave)
            continue;
        const int nKey = pRecord->*pKey;
        if (nKey < nMinKey || nKey > nMaxKey)
            return false;
        for (int j = nFirst; j < nFirst + i; ++j)
            if (aRecords[j]->*pKey == nKey)
                return false;
    }
    return true;
}
} // namespace

bool CAIGeneral::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nPlayer = m_nPlayer;
    if (!file.SaveLoadMarker("CAIGeneral", bSave) || !SaveLoadFlag(m_bGatesDisabled, file, bSave) ||
        !file.SaveLoadInt(m_nNation, bSave) || !file.SaveLoadInt(m_bWoodSourcesNew, bSave) ||
        !file.SaveLoadInt(m_bIronSourcesNew, bSave) || !file.SaveLoadInt(m_bStoneSourcesNew, bSave) ||
        !file.SaveLoadInt(m_bTownPositionKnown, bSave) || !file.SaveLoadInt(m_bAIOff, bSave) ||
        !file.SaveLoadInt(nPlayer, bSave) || !file.SaveLoadValue(m_ptTownPosition, bSave) ||
        !SaveLoadFlag(m_bSpeedTogether, file, bSave) || !file.SaveLoadInt(m_nMaxHouses, bSave) ||
        !file.SaveLoadInt(m_bNewSightings, bSave) || !SaveLoadFlag(m_bFortressDisabled, file, bSave))
        return false;
    // The rival manager made this general for the player it saved ahead of this section; a town
    // that is no finite place would send respawned heroes and builders nowhere.
    if (!bSave &&
        (nPlayer != m_nPlayer || !std::isfinite(m_ptTownPosition.x) || !std::isfinite(m_ptTownPosition.y)))
        return false;

    if (!m_vecSeenEntities.SaveLoad(file, bSave) || !m_vecFreeUnits.SaveLoad(file, bSave) ||
        !SaveLoadIds(m_aUnavailableBuildings, file, bSave))
        return false;
    if ((bSave || HasStatistics()) && !m_Statistics.SaveLoad(file, bSave))
        return false;
    if (!SaveLoadIds(m_aUnavailableUpgrades, file, bSave) || !SaveLoadFlag(m_bReserved, file, bSave) ||
        !m_aUpgrades.SaveLoad(file, bSave) || !SaveLoadRecords(file, bSave))
        return false;

    for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
    {
        CAICommander* pChief = GetChief(nKind);
        // Each chief sits at the place of its kind: a section that says otherwise is damage.
        if (!pChief->SaveLoad(this, file, bSave) || pChief->GetKind() != nKind)
            return false;
    }
    return m_vecTransfer.SaveLoad(file, bSave) && SaveLoadStocks(file, bSave) &&
           file.SaveLoadMarker("CAIGeneral", bSave);
}

bool CAIGeneral::SaveLoadRecords(CBinaryFile& file, bool bSave)
{
    if (!SaveLoadKeyed(m_aResourceGroups, &SResourceGroup::m_nResource, &SResourceGroup::m_vecSources, 1,
                       RESOURCE_KINDS - 1, file, bSave) ||
        !SaveLoadKeyed(m_aClassEntities, &SClassEntities::m_nClass, &SClassEntities::m_vecEntities, 0,
                       UNIT_CLASSES - 1, file, bSave))
        return false;
    // Chief kinds index the chiefs; 5 is none.
    for (const SClassEntities* pRecord : m_aClassEntities)
        for (int j = 0; j < pRecord->m_vecEntities.GetSize(); ++j)
        {
            const int32_t nChief = pRecord->m_vecEntities.GetValue(j);
            if (nChief < cnLUMBERCHIEF || nChief > cnNONDEFINE)
                return false;
        }
    return true;
}

bool CAIGeneral::SaveLoadStocks(CBinaryFile& file, bool bSave)
{
    // The stocks themselves are the resource chiefs' and travel with them.
    int32_t bBirthAvailable = m_bBirthAvailable ? 1 : 0;
    if (!file.SaveLoadMarker("CAIGeneral-Stocks", bSave) || !file.SaveLoadInt(bBirthAvailable, bSave))
        return false;
    if (!bSave)
        m_bBirthAvailable = bBirthAvailable != 0;
    return file.SaveLoadMarker("CAIGeneral-Stocks", bSave);
}
