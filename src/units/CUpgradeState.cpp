/*
 * Looks up and stores one unit's upgrade progress. The finished list is searched in order and
 * saved as a count followed by its indices, ahead of the three single values.
 */
#include "units/CUpgradeState.h"

#include "core/CBinaryFile.h"

bool CUpgradeState::IsFinished(int nUpgrade) const
{
    for (int32_t nFinished : m_aFinished)
        if (nFinished == nUpgrade)
            return true;
    return false;
}

bool CUpgradeState::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nCount = m_aFinished.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        // The count is widened before it is multiplied, so the size check cannot overflow; 10
        // upgrades need 40 bytes.
        if (nCount < 0 || nCount > MAX_SAVED_UPGRADES || int64_t(nCount) * 4 > file.GetRemaining())
            return false;
        m_aFinished.RemoveAll();
        for (int i = 0; i < nCount; ++i)
        {
            int32_t nUpgrade = -1;
            if (!file.SaveLoadInt(nUpgrade, false) || m_aFinished.Add(nUpgrade) < 0)
                return false;
        }
    }
    else
    {
        for (int32_t nUpgrade : m_aFinished)
            if (!file.SaveLoadInt(nUpgrade, true))
                return false;
    }
    // Reading stops at the first failure, so the field order is the record's layout.
    return file.SaveLoadInt(m_nBodyUpgrade, bSave) && file.SaveLoadInt(m_nUpgradeInProgress, bSave) &&
           file.SaveLoadValue(m_fRemainingTime, bSave);
}
