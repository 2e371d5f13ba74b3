#include "core/CRectTree.h"

#include <bit>

int CRectTree::GetLevelIndexForExtent(int64_t nExtent)
{
    int nTopBit = 0;
    if (nExtent > 1)
        nTopBit = std::bit_width(static_cast<uint64_t>(nExtent - 1)) - 1;
    return nTopBit > MAX_TOP_BIT ? -1 : 4 * nTopBit + 3;
}

bool CRectTree::SetLevelIndex(int nLevelIndex)
{
    if (m_pRoot != nullptr || nLevelIndex < -1 || nLevelIndex > MAX_LEVEL_INDEX)
        return false;
    m_nLevelIndex = nLevelIndex;
    return true;
}

bool CRectTree::CanHold(const SIntRect& r) const
{
    int64_t nLimit = GetCoordinateLimit();
    return !r.IsEmpty() && r.x0 >= 0 && r.y0 >= 0 && r.x1 <= nLimit && r.y1 <= nLimit;
}

SRectTreeNode* CRectTree::Insert(SIntRect* pEntry)
{
    if (!CanHold(*pEntry))
        return nullptr;
    uint32_t aKey[4];
    GetKey(*pEntry, aKey);
    SRectTreeNode* pParent = nullptr;
    int nBranch = 0;
    if (m_pRoot != nullptr)
    {
        pParent = m_pRoot;
        for (int V = m_nLevelIndex;; --V)
        {
            // An equal key could go on below its twin; refusing it on the way down keeps every
            // path within 4(f + 1) + 1 nodes. Below bit 0 only an equal key could still arrive.
            if (*pParent->m_pEntry == *pEntry || V < 0)
                return nullptr;
            nBranch = GetBranch(aKey, V);
            SRectTreeNode* pChild = pParent->m_apChild[nBranch];
            if (pChild == nullptr)
                break;
            pParent = pChild;
        }
    }
    SRectTreeNode* pNode = m_pNodePool->Alloc();
    if (pNode == nullptr)
        return nullptr;
    *pNode = {{nullptr, nullptr}, pEntry, pParent};
    if (pParent == nullptr)
        m_pRoot = pNode;
    else
        pParent->m_apChild[nBranch] = pNode;
    return pNode;
}

void CRectTree::QueryToList(const SIntRect& q, CDynArray<SRectTreeNode*>& aMatches) const
{
    Query(q, [&aMatches](SRectTreeNode* pNode) { aMatches.Add(pNode); });
}

void CRectTree::Delete(SRectTreeNode* pNode)
{
    // A leaf of the node's subtree: its key agrees with the path down to the node, so it may
    // stand in the node's place.
    SRectTreeNode* pLeaf = pNode;
    while (true)
    {
        SRectTreeNode* pNext = pLeaf->m_apChild[0] != nullptr ? pLeaf->m_apChild[0] : pLeaf->m_apChild[1];
        if (pNext == nullptr)
            break;
        pLeaf = pNext;
    }
    auto replaceLink = [this](SRectTreeNode* pOld, SRectTreeNode* pNew)
    {
        SRectTreeNode* pParent = pOld->m_pParent;
        if (pParent == nullptr)
            m_pRoot = pNew;
        else
            pParent->m_apChild[pParent->m_apChild[0] == pOld ? 0 : 1] = pNew;
    };
    replaceLink(pLeaf, nullptr);
    if (pLeaf != pNode)
    {
        // Read the children after unlinking the leaf: it may have been one of them.
        for (SRectTreeNode* pChild : pNode->m_apChild)
            if (pChild != nullptr)
                pChild->m_pParent = pLeaf;
        pLeaf->m_apChild[0] = pNode->m_apChild[0];
        pLeaf->m_apChild[1] = pNode->m_apChild[1];
        pLeaf->m_pParent = pNode->m_pParent;
        replaceLink(pNode, pLeaf);
    }
    m_pNodePool->Free(pNode);
}
