#pragma once

// The options screens' reading of the settings store and their labels. A settings file can be
// edited by hand: every value a screen reads is clamped to its range, and a float that is not a
// number reads as the default.

#include <cstdint>
#include <string>

namespace OptionSettings
{
int32_t ReadInt(const char* pszKey, int32_t nDefault, int32_t nMin, int32_t nMax);
float ReadFloat(const char* pszKey, float fDefault, float fMin, float fMax);
bool ReadBool(const char* pszKey, bool bDefault);
void WriteInt(const char* pszKey, int32_t nValue);
void WriteFloat(const char* pszKey, float fValue);
void WriteBool(const char* pszKey, bool bValue);

// The label text of a key with its first placeholder (pszPlaceholder, "%s" or "%d") replaced by the
// value; a text without the placeholder is kept as it is. The text is never used as a format, so a
// translation with other conversions cannot read what was not given.
std::u16string FillLabel(const char* pszLabelKey, const char* pszPlaceholder, const std::u16string& strValue);
// The same with the text of the value's key ("Menu_Options_Game_Difficulty%d" of n).
std::u16string FillLabelWithKey(const char* pszLabelKey, const char* pszValueKeyFormat, int32_t nValue);
} // namespace OptionSettings
