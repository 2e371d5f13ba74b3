#pragma once

// A script's variables: the record of one, and the table that owns them in creation order and
// finds them by name.

#include "core/CStr.h"
#include "script/ScriptExpression.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SScriptVariable
{
    CStr m_strName;
    uint32_t m_nId = 0; // HashScriptName of the name: the variable table's key

    // The value's text. An integer stored by the machine keeps only its number until the text is
    // asked for: "%d" of an integer reads back as the same integer, so nothing is lost.
    const std::string& GetValue() const
    {
        if (m_bTextPending)
        {
            m_sValue.clear();
            AppendIntText(m_Typed.m_nInt, m_sValue);
            m_bTextPending = false;
        }
        return m_sValue;
    }
    void SetValue(std::string_view value)
    {
        m_sValue.assign(value);
        m_bTextPending = false;
        m_bTyped = false;
    }
    void SetValue(std::string&& sValue)
    {
        m_sValue = std::move(sValue);
        m_bTextPending = false;
        m_bTyped = false;
    }
    void SetInt(int32_t nValue)
    {
        m_Typed.SetInt(nValue);
        m_bTextPending = true;
        m_bTyped = true;
        m_bTypeOk = true;
    }

    mutable std::string m_sValue;
    mutable bool m_bTextPending = false;
    // The value as the evaluator types it, worked out at the first read after each change: the
    // text decides the type, so it need not be read again until the text changes.
    mutable bool m_bTyped = false;
    mutable bool m_bTypeOk = false;
    mutable SExprValue m_Typed; // a string's text is not kept here: m_sValue holds it
};

// The variables in creation order, found by name through an open-addressed index of each one's
// hash and position. A search settles the other names of its probe by the hash alone, without
// reaching their records, and growing reads nothing but the index: a script that fills an array
// of a hundred thousand elements (each a variable of its own) stays as quick an element as a
// small one. A record never moves once made, so callers may keep pointers to it while the table
// lives.
class CScriptVariableTable
{
public:
    int GetSize() const { return static_cast<int>(m_nCount); }
    SScriptVariable* operator[](int i) const { return At(static_cast<size_t>(i)); }

    // The variable of the name (nHash its HashScriptName), null when there is none.
    SScriptVariable* Find(std::string_view name, uint32_t nHash) const
    {
        if (m_aSlots.empty())
            return nullptr;
        const size_t nMask = m_aSlots.size() - 1;
        for (size_t i = Home(nHash); m_aSlots[i].m_nIndex >= 0; i = (i + 1) & nMask)
        {
            const SSlot& slot = m_aSlots[i];
            if (slot.m_nHash != nHash)
                continue;
            SScriptVariable* pVariable = At(static_cast<size_t>(slot.m_nIndex));
            if (pVariable->m_strName.GetView() == name)
                return pVariable;
        }
        return nullptr;
    }

    // Appends a variable of the name, which the caller has found absent; its value is empty.
    SScriptVariable* Add(CStr&& strName, uint32_t nHash)
    {
        if (2 * (m_nCount + 1) > m_aSlots.size())
            Rehash(std::max<size_t>(MIN_SLOTS, 2 * m_aSlots.size()));
        if (m_nCount == m_aChunks.size() * CHUNK)
            m_aChunks.push_back(std::make_unique<SScriptVariable[]>(CHUNK));
        SScriptVariable* pVariable = At(m_nCount);
        pVariable->m_strName = std::move(strName);
        pVariable->m_nId = nHash;
        Link(nHash, static_cast<int32_t>(m_nCount));
        ++m_nCount;
        return pVariable;
    }

    // Room for n variables without growing.
    void Reserve(int n)
    {
        m_aChunks.reserve((static_cast<size_t>(n) + CHUNK - 1) / CHUNK);
        size_t nSlots = std::max<size_t>(MIN_SLOTS, m_aSlots.size());
        while (nSlots < 2 * static_cast<size_t>(n))
            nSlots *= 2;
        if (nSlots > m_aSlots.size())
            Rehash(nSlots);
    }

    void Clear()
    {
        m_aChunks.clear();
        m_nCount = 0;
        m_aSlots.clear();
        m_nShift = 32;
    }

    void Swap(CScriptVariableTable& other)
    {
        m_aChunks.swap(other.m_aChunks);
        std::swap(m_nCount, other.m_nCount);
        m_aSlots.swap(other.m_aSlots);
        std::swap(m_nShift, other.m_nShift);
    }

private:
    struct SSlot
    {
        uint32_t m_nHash = 0;
        int32_t m_nIndex = -1; // -1: empty
    };
    static constexpr size_t MIN_SLOTS = 64;
    // Records are made a chunk at a time, in creation order: a script walking its array reads them
    // one after the other, and dropping them frees a block a chunk.
    static constexpr size_t CHUNK = 256;

    SScriptVariable* At(size_t i) const { return &m_aChunks[i / CHUNK][i % CHUNK]; }

    // The probe's first slot: the hash's bits mixed, as names that differ in their last character
    // only (a[1], a[2] ...) differ little in the low bits of their hash.
    size_t Home(uint32_t nHash) const { return (nHash * 2654435769u) >> m_nShift; }

    void Link(uint32_t nHash, int32_t nIndex)
    {
        const size_t nMask = m_aSlots.size() - 1;
        size_t i = Home(nHash);
        while (m_aSlots[i].m_nIndex >= 0)
            i = (i + 1) & nMask;
        m_aSlots[i] = SSlot{nHash, nIndex};
    }

    void Rehash(size_t nSlots)
    {
        std::vector<SSlot> aOld(nSlots);
        aOld.swap(m_aSlots);
        m_nShift = 32;
        for (size_t n = nSlots; n > 1; n /= 2)
            --m_nShift;
        for (const SSlot& slot : aOld)
            if (slot.m_nIndex >= 0)
                Link(slot.m_nHash, slot.m_nIndex);
    }

    std::vector<std::unique_ptr<SScriptVariable[]>> m_aChunks;
    size_t m_nCount = 0;
    std::vector<SSlot> m_aSlots; // a power of two, at most half of them used
    int m_nShift = 32;           // 32 - log2 of the slot count
};
