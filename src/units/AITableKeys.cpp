/*
 * Turns the text of one table block into numbers, flags and ids, and reports values it cannot take
 * as written. The SKeyReader methods read through the block's own getters, then check the raw text
 * again to choose between no notice, "not a number" and "more than a number". Notices pass through
 * Report, which builds one line for the caller's callback. The name lookups give no notice; an
 * unknown name shows only in the result.
 */
#include "units/AITableKeys.h"

#include "core/CStr.h"
#include "core/TextValues.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <limits>

namespace
{
// A value that starts with a number and goes on with more than blanks. An unquoted value runs up to
// the next '=' (a word may hold blanks), so "RechargeTime = 1  Distance_MAX = 3" gives RechargeTime
// the text "1  Distance_MAX" and loses the key after it: the number before it is kept, and the
// reader says what was swallowed.
bool HasTextAfterNumber(const CTextTreeNode& block, const char* pKey)
{
    const CStr strValue = UnitTableKeys::GetText(block, pKey);
    double dValue = 0.0;
    const char* pEnd = nullptr;
    // Text that does not start with a number is not this check's business: the readers test for
    // that case first.
    if (!ParseDecimalFloat(strValue.GetString(), dValue, &pEnd) || pEnd == nullptr)
        return false;
    for (; *pEnd != '\0'; ++pEnd)
        if (*pEnd != ' ' && *pEnd != '\t')
            return true;
    return false;
}

constexpr const char* TEXT_AFTER_NUMBER =
    "more than a number (a key after it on the same line is lost: quote the values or give each key "
    "a line of its own)";
} // namespace

namespace AITableKeys
{

void Report(CAIDescriptionManager::PFNReport pfnReport, const char* pszFile, std::string_view strBlock,
            const char* pszKey, const char* pszWhat)
{
    if (pfnReport == nullptr)
        return;
    std::string strLine = REPORT_PREFIX;
    strLine += pszFile != nullptr ? pszFile : "";
    if (pszKey != nullptr)
    {
        // The block name is a string_view that need not end in a zero, hence the explicit length.
        strLine += FormatString(", \"%.*s\", %s", int(strBlock.size()), strBlock.data(), pszKey);
    }
    strLine += ": ";
    strLine += pszWhat;
    strLine += ".\n";
    // The text dies when this function returns, so a callback that keeps it must copy it.
    pfnReport(strLine.c_str());
}

int GetUnitTypeIndex(std::string_view strName)
{
    const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions;
    return pUnits != nullptr ? pUnits->GetIndexByName(strName) : -1;
}

int GetAnimation(const CTextTreeNode& block, const char* pKey)
{
    return Has(block, pKey)
               ? int(CUnitDescriptionManager::FindAnimationByName(GetText(block, pKey).GetString()))
               : 0;
}

int GetBone(const CTextTreeNode& block, const char* pKey)
{
    return Has(block, pKey) ? CUnitDescriptionManager::FindBoneByName(GetText(block, pKey).GetString()) : 0;
}

// The name is looked up among the animation events, not among the animations.
int GetController(const CTextTreeNode& block, const char* pKey)
{
    return Has(block, pKey)
               ? CUnitDescriptionManager::FindAnimationEventByName(GetText(block, pKey).GetString())
               : 0;
}

float SKeyReader::Float(const CTextTreeNode& block, const char* pKey, float fDefault) const
{
    // Two different defaults tell a number from a text that is none.
    const float fValue = block.GetFloat(pKey, 0, fDefault);
    // Take default 0: for "abc" the first read gives 0 and the second, with default 1, gives 1, so
    // the text did not parse. For "0" both give 0 and no notice is due. This needs fDefault + 1 to
    // differ from fDefault, which holds for defaults below 2^24 in size.
    if (fValue == fDefault && block.GetString(pKey, 0, nullptr) != nullptr &&
        block.GetFloat(pKey, 0, fDefault + 1.0f) != fValue)
        Report(pKey, FormatString("not a number, %g used", double(fDefault)).c_str());
    else if (HasTextAfterNumber(block, pKey))
        Report(pKey, TEXT_AFTER_NUMBER);
    return fValue;
}

int32_t SKeyReader::Int(const CTextTreeNode& block, const char* pKey, int32_t nDefault) const
{
    const int32_t nValue = block.GetInt(pKey, 0, nDefault);
    // Flipping the lowest bit gives a second default that always differs (0 becomes 1, 7 becomes
    // 6) and, unlike adding one, cannot overflow.
    if (nValue == nDefault && block.GetString(pKey, 0, nullptr) != nullptr &&
        block.GetInt(pKey, 0, nDefault ^ 1) != nValue)
        Report(pKey, FormatString("not a number, %d used", nDefault).c_str());
    else if (HasTextAfterNumber(block, pKey))
        Report(pKey, TEXT_AFTER_NUMBER);
    return nValue;
}

int32_t SKeyReader::Count(const CTextTreeNode& block, const char* pKey) const
{
    uint32_t nValue = block.GetUInt(pKey, 0, 0);
    if (nValue == 0 && block.GetString(pKey, 0, nullptr) != nullptr && block.GetUInt(pKey, 0, 1) != 0)
        Report(pKey, "not a number, 0 used");
    else if (HasTextAfterNumber(block, pKey))
        Report(pKey, TEXT_AFTER_NUMBER);
    // A value of 3000000000 becomes 2147483647 here; a bare cast would turn it negative.
    constexpr uint32_t MAX = uint32_t(std::numeric_limits<int32_t>::max());
    return int32_t(nValue < MAX ? nValue : MAX);
}

// Only a missing key leaves fValue alone: a present text that is no number overwrites it with
// fDefault.
void SKeyReader::FloatIfPresent(const CTextTreeNode& block, const char* pKey, float& fValue,
                                float fDefault) const
{
    if (block.GetString(pKey, 0, nullptr) != nullptr)
        fValue = Float(block, pKey, fDefault);
}

// Stores exactly 0 or 1, so "2" gives 1. A present text that is no number counts as 0 and clears
// the flag.
void SKeyReader::FlagIfPresent(const CTextTreeNode& block, const char* pKey, int32_t& bValue) const
{
    if (block.GetString(pKey, 0, nullptr) != nullptr)
        bValue = Count(block, pKey) != 0 ? 1 : 0;
}

} // namespace AITableKeys
