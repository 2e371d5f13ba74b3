#pragma once

// The value kinds of the unit and upgrade tables, read from one block. A missing key or a value
// that does not parse gives the default.

#include "core/CStr.h"
#include "core/CTextTreeNode.h"

#include <cstdint>

namespace UnitTableKeys
{

// The text as a string of its own: a wide document hands out a shared buffer that the next read
// overwrites.
inline CStr GetText(const CTextTreeNode& block, const char* pKey, int nIndex = 0)
{
    return CStr(block.GetString(pKey, nIndex, ""));
}

// True when the key is there (as an attribute or a block).
inline bool Has(const CTextTreeNode& block, const char* pKey)
{
    return block.GetChild(pKey) != nullptr || block.GetString(pKey, 0, nullptr) != nullptr;
}

inline uint8_t GetFlag(const CTextTreeNode& block, const char* pKey, bool bDefault)
{
    return block.GetBool(pKey, 0, bDefault) ? 1 : 0;
}

// A float read only when the key is present, else the field keeps its value.
inline void ReadFloatIfPresent(const CTextTreeNode& block, const char* pKey, float& fValue, float fDefault)
{
    if (block.GetString(pKey, 0, nullptr) != nullptr)
        fValue = block.GetFloat(pKey, 0, fDefault);
}

} // namespace UnitTableKeys
