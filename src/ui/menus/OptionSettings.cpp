/*
 * Stands between the options screens and the settings store, and builds labels by plain text
 * replacement. Without a store, reads start from the default and writes are dropped.
 */
#include "ui/menus/OptionSettings.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace OptionSettings
{
// The default is clamped as well, and nMin must not exceed nMax. With a range of 0 to 100, a
// stored 250 reads as 100.
int32_t ReadInt(const char* pszKey, int32_t nDefault, int32_t nMin, int32_t nMax)
{
    const int32_t nValue = g_pSettings != nullptr ? g_pSettings->GetInt(pszKey, nDefault) : nDefault;
    return std::clamp(nValue, nMin, nMax);
}

float ReadFloat(const char* pszKey, float fDefault, float fMin, float fMax)
{
    const float fValue = g_pSettings != nullptr ? g_pSettings->GetFloat(pszKey, fDefault) : fDefault;
    // Infinities also give the default, not the nearest limit. The default is returned here
    // without clamping.
    return std::isfinite(fValue) ? std::clamp(fValue, fMin, fMax) : fDefault;
}

bool ReadBool(const char* pszKey, bool bDefault)
{
    return g_pSettings != nullptr ? g_pSettings->GetBool(pszKey, bDefault) : bDefault;
}

void WriteInt(const char* pszKey, int32_t nValue)
{
    if (g_pSettings != nullptr)
        g_pSettings->SetInt(pszKey, nValue);
}

void WriteFloat(const char* pszKey, float fValue)
{
    if (g_pSettings != nullptr)
        g_pSettings->SetFloat(pszKey, fValue);
}

void WriteBool(const char* pszKey, bool bValue)
{
    if (g_pSettings != nullptr)
        g_pSettings->SetBool(pszKey, bValue);
}

std::u16string FillLabel(const char* pszLabelKey, const char* pszPlaceholder, const std::u16string& strValue)
{
    std::u16string strText = GetLocalizedText(pszLabelKey);
    const std::u16string strPlaceholder = Platform::NarrowToWide(pszPlaceholder);
    // One search, one replacement: a placeholder inside the value itself is left alone.
    const size_t nAt = strText.find(strPlaceholder);
    if (nAt != std::u16string::npos)
        strText.replace(nAt, strPlaceholder.size(), strValue);
    return strText;
}

std::u16string FillLabelWithKey(const char* pszLabelKey, const char* pszValueKeyFormat, int32_t nValue)
{
    char acKey[128];
    // The format is the caller's key pattern and must take one int: quality 2 gives
    // "Menu_Options_Video_Quality2", whose text then replaces "%s".
    std::snprintf(acKey, sizeof(acKey), pszValueKeyFormat, static_cast<int>(nValue));
    return FillLabel(pszLabelKey, "%s", GetLocalizedText(acKey));
}
} // namespace OptionSettings
