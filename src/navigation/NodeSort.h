#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>

class CNodeStore;

// Sorts the array in place so that compare(i, j) > 0 puts the element at position i after the one
// at position j. The callback gets positions into the array as it stands, not values. Ranges of
// more than 8 split around the median of their first, middle and last element, the smaller part
// sorted first while the larger waits on a stack of its own; shorter ranges finish by selection
// sort. Not stable.
using PFNCompareIndex = int (*)(int i, int j);
void SortIndexArray(CDynArray<uint32_t>& aValues, PFNCompareIndex pfnCompare);

// Compares the entries at positions i and j of g_NavContext.pSortNodes, each a position into
// g_NavContext.pSortKeys, by the squared distances kept there: 1 when i is farther, else -1
// (nearest first; ties not told apart).
int CompareNodeDistance(int i, int j);

// Sorts the node handles nearest to the target first with SortIndexArray and CompareNodeDistance.
// Each node's squared distance is measured once before the sort rather than twice per comparison;
// the comparisons, and so the order (ties included), are those of comparing the nodes themselves.
// A handle without a node sorts last. Uses the context's sort part (CNavigationScope).
void SortNodesByDistance(CDynArray<uint32_t>& aNodes, const CNodeStore& store, const SPoint2D& vTarget);
