#pragma once

#include "core/CDynArray.h"
#include "navigation/SizeClasses.h"

#include <cstdint>

class CNodeStore;

// One list of node handles per unit size class.
class CNodeListSet
{
public:
    CNodeListSet() = default;
    CNodeListSet(const CNodeListSet&) = delete;
    CNodeListSet& operator=(const CNodeListSet&) = delete;

    // The list of a class; null for a class out of range.
    CDynArray<uint32_t>* GetList(int nClass)
    {
        return nClass >= 0 && nClass < SIZE_CLASS_COUNT ? &m_aLists[nClass] : nullptr;
    }
    const CDynArray<uint32_t>* GetList(int nClass) const
    {
        return nClass >= 0 && nClass < SIZE_CLASS_COUNT ? &m_aLists[nClass] : nullptr;
    }
    // Whether any list holds the node; the class of the first list holding it (-1 when absent).
    bool Find(uint32_t dwNode, int* pClass = nullptr) const;
    // Takes the node out of its list and removes from each of its link targets the link back to
    // it; the node keeps its own links. False when no list holds it.
    bool RemoveAndUnlink(CNodeStore& store, uint32_t dwNode);
    // Appends the class's border nodes (flag bit 0 or 1) to out.
    void CollectBorderNodes(const CNodeStore& store, int nClass, CDynArray<uint32_t>& out) const;
    // Empties every list and frees its storage.
    void Clear();

private:
    CDynArray<uint32_t> m_aLists[SIZE_CLASS_COUNT] = {CDynArray<uint32_t>(10), CDynArray<uint32_t>(10),
                                                      CDynArray<uint32_t>(10)};
};
