#pragma once

#include "core/CDynArray.h"

#include <cstdint>

// Sorts the array in place so that compare(i, j) > 0 puts the element at position i after the one
// at position j. The callback gets positions into the array as it stands, not values. Ranges of
// more than 8 split around the median of their first, middle and last element, the smaller part
// sorted first while the larger waits on a stack of its own; shorter ranges finish by selection
// sort. Not stable.
using PFNCompareIndex = int (*)(int i, int j);
void SortIndexArray(CDynArray<uint32_t>& aValues, PFNCompareIndex pfnCompare);

// Compares the nodes at positions i and j of g_NavContext.pSortNodes by squared distance to
// g_NavContext.vSortTarget: 1 when i is farther, else -1 (nearest first; ties not told apart).
int CompareNodeDistance(int i, int j);
