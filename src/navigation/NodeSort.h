#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>

class CNodeStore;

// Sorts the nCount elements at a in place so that greater(i, j) puts the element at position i
// after the one at position j. The comparison gets positions into the array as it stands, not
// values. Ranges of more than 8 split around the median of their first, middle and last element,
// the smaller part sorted first while the larger waits on a stack of its own; shorter ranges
// finish by selection sort. Not stable: the order of ties is this algorithm's, so every sort whose
// ties reach the game goes through it (a comparison inlined here makes the same order as the same
// comparison through SortIndexArray's pointer).
template <typename T, typename TGreater>
void SortPositions(T* a, int nCount, TGreater greater);

using PFNCompareIndex = int (*)(int i, int j);
// SortPositions over the array with compare(i, j) > 0 as its comparison.
void SortIndexArray(CDynArray<uint32_t>& aValues, PFNCompareIndex pfnCompare);

// Sorts the node handles nearest to the target first with SortPositions, comparing the squared
// distances (1 when i is farther, else -1: ties not told apart). Each node's squared distance is
// measured once before the sort rather than twice per comparison and moves with its handle; the
// comparisons, and so the order (ties included), are those of comparing the nodes themselves. A
// handle without a node sorts last. Uses the context's sort part (CNavigationScope) for its
// scratch.
void SortNodesByDistance(CDynArray<uint32_t>& aNodes, const CNodeStore& store, const SPoint2D& vTarget);

namespace NodeSortDetail
{
// Ranges up to this length finish by selection sort.
constexpr int SHORT_RANGE = 8;
// Each split leaves its larger part on the stack and goes on with the smaller, so the stack never
// holds more than log2(length) ranges.
constexpr int STACK_DEPTH = 64;

template <typename T>
void Swap(T* a, int i, int j)
{
    T t = a[i];
    a[i] = a[j];
    a[j] = t;
}

template <typename T, typename TGreater>
void SelectionSort(T* a, int nLow, int nHigh, TGreater& greater)
{
    // The greatest element of what is left goes to its end, again and again.
    for (int nEnd = nHigh; nEnd > nLow; --nEnd)
    {
        int nMax = nLow;
        for (int i = nLow + 1; i <= nEnd; ++i)
            if (greater(i, nMax))
                nMax = i;
        Swap(a, nMax, nEnd);
    }
}
} // namespace NodeSortDetail

template <typename T, typename TGreater>
void SortPositions(T* a, int nCount, TGreater greater)
{
    using namespace NodeSortDetail;
    int anLow[STACK_DEPTH], anHigh[STACK_DEPTH];
    int nDepth = 0;
    int nLow = 0, nHigh = nCount - 1;
    for (;;)
    {
        if (nHigh - nLow + 1 <= SHORT_RANGE)
        {
            if (nHigh > nLow)
                SelectionSort(a, nLow, nHigh, greater);
            if (nDepth == 0)
                return;
            --nDepth;
            nLow = anLow[nDepth];
            nHigh = anHigh[nDepth];
            continue;
        }
        // Median of three to the front as the pivot.
        const int nMid = nLow + (nHigh - nLow) / 2;
        if (greater(nLow, nMid))
            Swap(a, nLow, nMid);
        if (greater(nMid, nHigh))
            Swap(a, nMid, nHigh);
        if (greater(nLow, nMid))
            Swap(a, nLow, nMid);
        Swap(a, nLow, nMid);
        // Hoare partition around a[nLow]; the pivot stays at nLow while the scan runs.
        int i = nLow, j = nHigh + 1;
        for (;;)
        {
            do
                ++i;
            while (i <= nHigh && greater(nLow, i));
            do
                --j;
            while (greater(j, nLow));
            if (i >= j)
                break;
            Swap(a, i, j);
        }
        Swap(a, nLow, j);
        // Parts [nLow, j - 1] and [j + 1, nHigh]: the larger waits, the smaller goes first.
        int nLeftLow = nLow, nLeftHigh = j - 1, nRightLow = j + 1, nRightHigh = nHigh;
        if (nLeftHigh - nLeftLow > nRightHigh - nRightLow)
        {
            const int nL = nLeftLow, nH = nLeftHigh;
            nLeftLow = nRightLow;
            nLeftHigh = nRightHigh;
            nRightLow = nL;
            nRightHigh = nH;
        }
        anLow[nDepth] = nRightLow;
        anHigh[nDepth] = nRightHigh;
        ++nDepth;
        nLow = nLeftLow;
        nHigh = nLeftHigh;
    }
}
