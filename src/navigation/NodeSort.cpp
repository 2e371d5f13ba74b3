#include "navigation/NodeSort.h"

#include "navigation/CNodeStore.h"
#include "navigation/NavigationContext.h"

#include <cfloat>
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
    const CDynArray<float>& aKeys = *ctx.pSortKeys;
    const CDynArray<uint32_t>& aOrder = *ctx.pSortNodes;
    return aKeys[int(aOrder[i])] > aKeys[int(aOrder[j])] ? 1 : -1;
}

void SortNodesByDistance(CDynArray<uint32_t>& aNodes, const CNodeStore& store, const SPoint2D& vTarget)
{
    // Scratch kept between calls: steady searches allocate nothing. Main thread only, like the
    // context itself.
    static CDynArray<float> s_aKeys{16};
    static CDynArray<uint32_t> s_aOrder{16};
    static CDynArray<uint32_t> s_aSorted{16};
    s_aKeys.RemoveAll();
    s_aOrder.RemoveAll();
    s_aSorted.RemoveAll();
    for (int i = 0; i < aNodes.GetSize(); ++i)
    {
        // The same expression the comparison of two nodes would evaluate, so the same value.
        const SVectorMapNode* pNode = store.Get(aNodes[i]);
        const float fDx = pNode != nullptr ? pNode->m_vPosition.x - vTarget.x : 0.0f;
        const float fDy = pNode != nullptr ? pNode->m_vPosition.y - vTarget.y : 0.0f;
        s_aKeys.Add(pNode != nullptr ? fDx * fDx + fDy * fDy : FLT_MAX);
        s_aOrder.Add(uint32_t(i));
    }
    {
        CNavigationScope scope(SNavigationContext::nuSORT);
        g_NavContext.pSortNodes = &s_aOrder;
        g_NavContext.pSortKeys = &s_aKeys;
        SortIndexArray(s_aOrder, CompareNodeDistance);
        g_NavContext.pSortNodes = nullptr;
        g_NavContext.pSortKeys = nullptr;
    }
    for (int i = 0; i < s_aOrder.GetSize(); ++i)
        s_aSorted.Add(aNodes[int(s_aOrder[i])]);
    for (int i = 0; i < s_aSorted.GetSize(); ++i)
        aNodes[i] = s_aSorted[i];
}
