#include "navigation/NodeSort.h"

#include "navigation/CNodeStore.h"
#include "navigation/NavigationContext.h"

#include <utility>

namespace
{
// Ranges up to this length finish by selection sort.
constexpr int SHORT_RANGE = 8;
// Each split leaves its larger part on the stack and goes on with the smaller, so the stack never
// holds more than log2(length) ranges.
constexpr int STACK_DEPTH = 64;

void SelectionSort(CDynArray<uint32_t>& a, int nLow, int nHigh, PFNCompareIndex pfnCompare)
{
    // The greatest element of what is left goes to its end, again and again.
    for (int nEnd = nHigh; nEnd > nLow; --nEnd)
    {
        int nMax = nLow;
        for (int i = nLow + 1; i <= nEnd; ++i)
            if (pfnCompare(i, nMax) > 0)
                nMax = i;
        std::swap(a[nMax], a[nEnd]);
    }
}
} // namespace

void SortIndexArray(CDynArray<uint32_t>& a, PFNCompareIndex pfnCompare)
{
    int anLow[STACK_DEPTH], anHigh[STACK_DEPTH];
    int nDepth = 0;
    int nLow = 0, nHigh = a.GetSize() - 1;
    for (;;)
    {
        if (nHigh - nLow + 1 <= SHORT_RANGE)
        {
            if (nHigh > nLow)
                SelectionSort(a, nLow, nHigh, pfnCompare);
            if (nDepth == 0)
                return;
            --nDepth;
            nLow = anLow[nDepth];
            nHigh = anHigh[nDepth];
            continue;
        }
        // Median of three to the front as the pivot.
        const int nMid = nLow + (nHigh - nLow) / 2;
        if (pfnCompare(nLow, nMid) > 0)
            std::swap(a[nLow], a[nMid]);
        if (pfnCompare(nMid, nHigh) > 0)
            std::swap(a[nMid], a[nHigh]);
        if (pfnCompare(nLow, nMid) > 0)
            std::swap(a[nLow], a[nMid]);
        std::swap(a[nLow], a[nMid]);
        // Hoare partition around a[nLow]; the pivot stays at nLow while the scan runs.
        int i = nLow, j = nHigh + 1;
        for (;;)
        {
            do
                ++i;
            while (i <= nHigh && pfnCompare(nLow, i) > 0);
            do
                --j;
            while (pfnCompare(j, nLow) > 0);
            if (i >= j)
                break;
            std::swap(a[i], a[j]);
        }
        std::swap(a[nLow], a[j]);
        // Parts [nLow, j - 1] and [j + 1, nHigh]: the larger waits, the smaller goes first.
        int nLeftLow = nLow, nLeftHigh = j - 1, nRightLow = j + 1, nRightHigh = nHigh;
        if (nLeftHigh - nLeftLow > nRightHigh - nRightLow)
        {
            std::swap(nLeftLow, nRightLow);
            std::swap(nLeftHigh, nRightHigh);
        }
        anLow[nDepth] = nRightLow;
        anHigh[nDepth] = nRightHigh;
        ++nDepth;
        nLow = nLeftLow;
        nHigh = nLeftHigh;
    }
}

int CompareNodeDistance(int i, int j)
{
    const SNavigationContext& ctx = g_NavContext;
    const SVectorMapNode* pI = ctx.pSortStore->Get((*ctx.pSortNodes)[i]);
    const SVectorMapNode* pJ = ctx.pSortStore->Get((*ctx.pSortNodes)[j]);
    const SPoint2D t = ctx.vSortTarget;
    const float fDxI = pI->m_vPosition.x - t.x, fDyI = pI->m_vPosition.y - t.y;
    const float fDxJ = pJ->m_vPosition.x - t.x, fDyJ = pJ->m_vPosition.y - t.y;
    return fDxI * fDxI + fDyI * fDyI > fDxJ * fDxJ + fDyJ * fDyJ ? 1 : -1;
}
