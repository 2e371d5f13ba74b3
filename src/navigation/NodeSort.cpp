#include "navigation/NodeSort.h"

#include "navigation/CNodeStore.h"
#include "navigation/NavigationContext.h"

#include <cfloat>

namespace
{
// A node handle with its squared distance to the target, so a comparison reads one entry.
struct SKeyedNode
{
    float fKey;
    uint32_t dwNode;
};
} // namespace

void SortIndexArray(CDynArray<uint32_t>& a, PFNCompareIndex pfnCompare)
{
    SortPositions(a.GetData(), a.GetSize(), [pfnCompare](int i, int j) { return pfnCompare(i, j) > 0; });
}

void SortNodesByDistance(CDynArray<uint32_t>& aNodes, const CNodeStore& store, const SPoint2D& vTarget)
{
    // Scratch kept between calls: steady searches allocate nothing. Main thread only, like the
    // context itself.
    static CDynArray<SKeyedNode> s_aKeyed{16};
    CNavigationScope scope(SNavigationContext::nuSORT);
    s_aKeyed.RemoveAll();
    for (int i = 0; i < aNodes.GetSize(); ++i)
    {
        // The same expression the comparison of two nodes would evaluate, so the same value.
        const SVectorMapNode* pNode = store.Get(aNodes[i]);
        const float fDx = pNode != nullptr ? pNode->m_vPosition.x - vTarget.x : 0.0f;
        const float fDy = pNode != nullptr ? pNode->m_vPosition.y - vTarget.y : 0.0f;
        s_aKeyed.Add(SKeyedNode{pNode != nullptr ? fDx * fDx + fDy * fDy : FLT_MAX, aNodes[i]});
    }
    SKeyedNode* pKeyed = s_aKeyed.GetData();
    SortPositions(pKeyed, s_aKeyed.GetSize(),
                  [pKeyed](int i, int j) { return pKeyed[i].fKey > pKeyed[j].fKey; });
    for (int i = 0; i < s_aKeyed.GetSize(); ++i)
        aNodes[i] = s_aKeyed[i].dwNode;
}
