#pragma once

#include "core/CDynArray.h"
#include "navigation/CGraphSearch.h"

#include <cstdint>

class CNodeStore;

// The path engine's view of the vector maps' graph: the nodes of the store that every map of a
// world shares, their goal marks and search slots, and their links as neighbours. The engine's
// context is the store.
namespace VectorMapSearch
{
int IsGoal(void* pStore, uint32_t dwNode);
void GetNeighbours(void* pStore, uint32_t dwNode, uint32_t dwParent, CDynArray<uint32_t>& targets,
                   CDynArray<float>& costs);
int GetSlot(void* pStore, uint32_t dwNode);
void SetSlot(void* pStore, uint32_t dwNode, int nSlot);
} // namespace VectorMapSearch

// Every link of the node except the one back to the parent, with its length as the cost; blocked
// links only while g_NavContext.bIgnoreBlockedLinks is set. Appends to both lists.
void GetStoreNodeNeighbours(const CNodeStore& store, uint32_t dwNode, uint32_t dwParent,
                            CDynArray<uint32_t>& targets, CDynArray<float>& costs);
