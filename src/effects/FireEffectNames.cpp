/*
 * Converts between effect names in a parameter file and indices in the fire settings library.
 */
#include "effects/FireEffectNames.h"

#include "core/CParamFile.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "world/CGameTables.h"

bool GetEffectIndex(const CParamFile& file, const char* pKey, int32_t& nIndex)
{
    if (!file.IsKey(pKey))
        return false;
    const CFireSettings* pLibrary = g_GameTables.m_pFireSettings;
    // A present key returns true even without a library; the index is then -1.
    nIndex = pLibrary != nullptr ? pLibrary->GetIndex(file.GetValue()) : -1;
    return true;
}

bool WriteEffectName(CParamFile& file, const char* pKey, int32_t nIndex)
{
    const CFireSettings* pLibrary = g_GameTables.m_pFireSettings;
    const CFireSetting* pSetting =
        nIndex >= 0 && pLibrary != nullptr ? pLibrary->GetSetting(nIndex) : nullptr;
    // An index without a setting writes nothing and counts as success.
    return pSetting == nullptr || file.WriteString(pKey, pSetting->m_strName);
}
