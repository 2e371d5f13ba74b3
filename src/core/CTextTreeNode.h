#pragma once

// One block of a text-tree document (see CTextTree.h): named child blocks, grouped by name in
// first-appearance order, and named attributes, each with one or more values in file order.
//
// Lookups take a path of names separated by '/': every name but the last selects the first child
// of that name; the last is looked up as the getter needs, as a child block or as an attribute.
// Names compare as exact byte strings (case matters). Index -1 or 0 selects the first child or
// value of a name, index k the (k+1)-th; a missing path, child or value gives null or the caller's
// default, never a failure.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CTextTree;
class CTextTreeNode;

// The name of a child group or an attribute: narrow text the document keeps as long as the node
// (no NUL inside), with its hash.
class CTextTreeName
{
public:
    CTextTreeName() = default;
    CTextTreeName(const char* pText, size_t nLength, uint32_t nHash)
        : m_pText(pText), m_nLength(static_cast<int32_t>(nLength)), m_nHash(nHash)
    {
    }

    // Never null: an empty name reads as "".
    const char* GetString() const { return m_pText != nullptr ? m_pText : ""; }
    std::string_view GetView() const { return {GetString(), static_cast<size_t>(m_nLength)}; }
    int GetLength() const { return m_nLength; }
    // 0 at or past the end.
    char GetAt(int nIndex) const { return nIndex >= 0 && nIndex < m_nLength ? m_pText[nIndex] : '\0'; }
    uint32_t GetHash() const { return m_nHash; }
    bool operator==(std::string_view text) const { return GetView() == text; }
    bool operator!=(std::string_view text) const { return GetView() != text; }

private:
    const char* m_pText = nullptr;
    int32_t m_nLength = 0;
    uint32_t m_nHash = 0;
};

// The children of one name, in file order. The nodes are destroyed by their parent node, not by
// the array, so that a deep tree is torn down without recursion.
struct STextTreeGroup
{
    CTextTreeName m_strName;
    CDynArray<CTextTreeNode*> m_aChildren{10};
};

// An attribute: its first value and the further ones. A value points into the document's text
// pool: narrow text in an 8-bit document, UTF-16 in a wide one.
struct STextTreeAttribute
{
    CTextTreeName m_strName;
    const void* m_pFirstValue = nullptr;
    CDynArray<const void*> m_aMoreValues{10};

    int GetValueCount() const { return m_pFirstValue == nullptr ? 0 : 1 + m_aMoreValues.GetSize(); }
    const void* GetValue(int i) const { return i == 0 ? m_pFirstValue : m_aMoreValues[i - 1]; }
};

// The groups or the attributes of one node in first-appearance order, found by name. The records
// belong to the document (see CTextTreeNode). Most blocks hold a handful of names, which a search
// over their hashes finds at once; a block with many gets an index of hash slots.
template <typename TEntry>
class CTextTreeTable
{
public:
    int GetSize() const { return m_aEntries.GetSize(); }
    TEntry* operator[](int i) const { return m_aEntries[i]; }
    const CDynArray<TEntry*>& GetEntries() const { return m_aEntries; }

    TEntry* Find(std::string_view name, uint32_t nHash) const
    {
        if (m_anSlots.GetSize() == 0)
        {
            for (TEntry* pEntry : m_aEntries)
                if (pEntry->m_strName.GetHash() == nHash && pEntry->m_strName.GetView() == name)
                    return pEntry;
            return nullptr;
        }
        const uint32_t nMask = static_cast<uint32_t>(m_anSlots.GetSize()) - 1;
        for (uint32_t nSlot = nHash & nMask;; nSlot = (nSlot + 1) & nMask)
        {
            const int32_t nIndex = m_anSlots[static_cast<int>(nSlot)];
            if (nIndex < 0)
                return nullptr;
            TEntry* pEntry = m_aEntries[nIndex];
            if (pEntry->m_strName.GetHash() == nHash && pEntry->m_strName.GetView() == name)
                return pEntry;
        }
    }

    // Appends an entry whose name is not in the table yet. False (nothing added) only when the
    // heap is exhausted.
    bool Add(TEntry* pEntry)
    {
        const int nSize = m_aEntries.GetSize();
        if (nSize >= LINEAR_LIMIT && 2 * (nSize + 1) > m_anSlots.GetSize() && !Reindex(4 * (nSize + 1)))
            return false;
        // A block may hold thousands of names: a full list doubles, so filling it stays linear.
        if (nSize == m_aEntries.GetCapacity() && nSize >= LINEAR_LIMIT && !m_aEntries.SetCapacity(2 * nSize))
            return false;
        if (m_aEntries.Add(pEntry) < 0)
            return false;
        if (m_anSlots.GetSize() > 0)
            Place(nSize);
        return true;
    }

    // Forgets every entry (the records are the caller's) and frees the arrays.
    void Clear()
    {
        m_aEntries.DeleteAll();
        m_anSlots.DeleteAll();
    }

private:
    // Entries a table holds before it gets its index.
    static constexpr int LINEAR_LIMIT = 8;

    // Slots for at least nMinimum entries' worth (a power of two), every entry placed again.
    bool Reindex(int nMinimum)
    {
        int nSlots = 16;
        while (nSlots < nMinimum)
            nSlots *= 2;
        CDynArray<int32_t> anSlots(nSlots);
        if (!anSlots.SetCapacity(nSlots))
            return false;
        for (int i = 0; i < nSlots; ++i)
            anSlots.Add(-1);
        m_anSlots = std::move(anSlots);
        for (int i = 0; i < m_aEntries.GetSize(); ++i)
            Place(i);
        return true;
    }

    void Place(int nIndex)
    {
        const uint32_t nMask = static_cast<uint32_t>(m_anSlots.GetSize()) - 1;
        uint32_t nSlot = m_aEntries[nIndex]->m_strName.GetHash() & nMask;
        while (m_anSlots[static_cast<int>(nSlot)] >= 0)
            nSlot = (nSlot + 1) & nMask;
        m_anSlots[static_cast<int>(nSlot)] = nIndex;
    }

    CDynArray<TEntry*> m_aEntries{8};
    CDynArray<int32_t> m_anSlots{16};
};

class CTextTreeNode
{
public:
    explicit CTextTreeNode(CTextTree* pDocument) : m_pDocument(pDocument) {}
    ~CTextTreeNode();
    CTextTreeNode(const CTextTreeNode&) = delete;
    CTextTreeNode& operator=(const CTextTreeNode&) = delete;

    CTextTreeNode* GetChild(const char* pPath, int nIndex = 0) const;

    // The value as narrow text. From a UTF-16 document it is converted into a buffer shared by all
    // documents (valid until the next conversion); otherwise it points into the document's pool and
    // lives as long as the document's texts, also across a merging load.
    const char* GetString(const char* pPath, int nIndex, const char* pDefault) const;
    // The same as wide text; from an 8-bit document converted into the shared wide buffer.
    const char16_t* GetStringW(const char* pPath, int nIndex, const char16_t* pDefault) const;

    // Children when only a child block of that name exists, values when only an attribute does;
    // 0 when both or neither exist.
    int GetCount(const char* pPath) const;

    // Numbers are decimal ("12abc" reads 12); the default when the value is missing or not a number.
    bool GetBool(const char* pPath, int nIndex, bool bDefault) const;
    uint32_t GetUInt(const char* pPath, int nIndex, uint32_t nDefault) const;
    int32_t GetInt(const char* pPath, int nIndex, int32_t nDefault) const;
    float GetFloat(const char* pPath, int nIndex, float fDefault) const;
    // Up to three ';'-separated integers, each value's low byte shifted in from the right (three
    // give 0x00RRGGBB; the alpha byte stays 0); the default only when the value is missing.
    uint32_t GetColor(const char* pPath, int nIndex, uint32_t nDefault) const;
    // Up to three ';'-separated numbers into x, y, z, the missing ones 0; the default only when the
    // value is missing.
    CVector3 GetVector(const char* pPath, int nIndex, const CVector3& vDefault) const;

    // The content in order, for writers and tools.
    int GetGroupCount() const { return m_Groups.GetSize(); }
    const STextTreeGroup& GetGroup(int i) const { return *m_Groups[i]; }
    int GetAttributeCount() const { return m_Attributes.GetSize(); }
    const STextTreeAttribute& GetAttribute(int i) const { return *m_Attributes[i]; }
    CTextTree* GetDocument() const { return m_pDocument; }

protected:
    friend class CTextTree;
    friend class CTextTreeParser;

    // Deletes every child block (the whole subtree, iteratively) and every attribute.
    void RemoveAll();
    // A new empty child at the end of the group of that name (the group is made on first use).
    CTextTreeNode* AddChild(std::string_view name);
    // The attribute of that name, made on first use.
    STextTreeAttribute* GetOrAddAttribute(std::string_view name);
    static bool AddValue(STextTreeAttribute& attribute, const void* pValue);
    // Moves every child block and attribute value of other behind this node's own.
    bool TakeContent(CTextTreeNode& other);

private:
    const STextTreeGroup* FindGroup(std::string_view name) const;
    const STextTreeAttribute* FindAttribute(std::string_view name) const;
    // The node that holds the last name of pPath, which goes into lastName; null when missing.
    const CTextTreeNode* Walk(const char* pPath, std::string_view& lastName) const;
    // The raw value at the path and index; null when missing.
    const void* FindValue(const char* pPath, int nIndex) const;
    // The value as narrow text for the number parsers (converted into buffer from a wide document).
    const char* GetNarrowValue(const char* pPath, int nIndex, std::string& buffer) const;
    // Hands this node's children over to pending and ends its groups and attributes (the children
    // are not destroyed).
    void DetachChildren(std::vector<CTextTreeNode*>& pending);
    // The group or attribute of that name, made on first use; null when the heap is exhausted.
    template <typename TEntry>
    TEntry* GetOrAddEntry(CTextTreeTable<TEntry>& table, std::string_view name);

    // Child nodes, groups, attributes and names live in the document's record storage: a file of
    // tens of thousands of blocks then costs no heap block per name and record.
    CTextTreeTable<STextTreeGroup> m_Groups;
    CTextTreeTable<STextTreeAttribute> m_Attributes;
    CTextTree* m_pDocument;
};
