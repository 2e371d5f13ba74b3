#pragma once

// The value kinds of the force and AI description tables, read from one block, and their notices.
// A number that is present but does not parse takes the reader's default and gives one notice
// naming the file, the block and the key; a number followed by more text keeps the number and gives
// one notice (that text is where a key written after it on the same line went); a missing key is
// no fault.

#include "core/CTextTree.h"
#include "core/CTextTreeNode.h"
#include "units/CAIDescriptionManager.h"
#include "units/UnitTableKeys.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace AITableKeys
{

using UnitTableKeys::GetText;
using UnitTableKeys::Has;

// The prefix of every notice of the AI tables.
inline constexpr const char* REPORT_PREFIX = "AI tables: ";

// Sends one line to pfnReport (nothing when null).
void Report(CAIDescriptionManager::PFNReport pfnReport, const char* pszFile, std::string_view strBlock,
            const char* pszKey, const char* pszWhat);

// The unit type index of a name (-1 when the unit table lacks it or there is none).
int GetUnitTypeIndex(std::string_view strName);
// Ids of animation, bone and animation event names (0 when absent, also for a missing key).
int GetAnimation(const CTextTreeNode& block, const char* pKey);
int GetBone(const CTextTreeNode& block, const char* pKey);
int GetController(const CTextTreeNode& block, const char* pKey);

// Reads numbers of one block, telling of those that do not parse.
struct SKeyReader
{
    CAIDescriptionManager::PFNReport m_pfnReport;
    const char* m_pszFile;
    std::string_view m_strBlock;

    void Report(const char* pszKey, const char* pszWhat) const
    {
        AITableKeys::Report(m_pfnReport, m_pszFile, m_strBlock, pszKey, pszWhat);
    }
    // The value at the path, fDefault when missing or not a number.
    float Float(const CTextTreeNode& block, const char* pKey, float fDefault = 0.0f) const;
    int32_t Int(const CTextTreeNode& block, const char* pKey, int32_t nDefault = 0) const;
    // An unsigned count, kept within the int range.
    int32_t Count(const CTextTreeNode& block, const char* pKey) const;
    // Set only when the key is present: a field keeps its own value when absent.
    void FloatIfPresent(const CTextTreeNode& block, const char* pKey, float& fValue,
                        float fDefault = 0.0f) const;
    // "%u", non-zero true.
    void FlagIfPresent(const CTextTreeNode& block, const char* pKey, int32_t& bValue) const;
};

// Every root block of that name in file order; false with one notice when the file cannot be read.
template <typename TFn>
bool ReadTable(const char* pPath, const char* pBlock, CAIDescriptionManager::PFNReport pfnReport, TFn fnRead);

} // namespace AITableKeys

template <typename TFn>
bool AITableKeys::ReadTable(const char* pPath, const char* pBlock, CAIDescriptionManager::PFNReport pfnReport,
                            TFn fnRead)
{
    CTextTree document;
    if (!document.Load(pPath, CTextTree::ttREAD))
    {
        const std::string& strError = document.GetLastError();
        Report(pfnReport, pPath, {}, nullptr, strError.empty() ? "cannot be read" : strError.c_str());
        return false;
    }
    const int nBlocks = document.GetCount(pBlock);
    for (int i = 0; i < nBlocks; ++i)
        if (const CTextTreeNode* pNode = document.GetChild(pBlock, i))
            fnRead(*pNode);
    return true;
}
