/*
 * Stores the nodes of vector maps in a shared pool and keeps the links between them in pairs, one
 * at each end. A handle is the slot index plus one, so 0 means no node, while links store the bare
 * index. Each registered map has a live node count and a list of slots; freeing a node lowers the
 * count but leaves its slot listed, and TidyMapSlots later drops such leftovers. Calls with a
 * handle that does not resolve do nothing or return a neutral value.
 */
#include "navigation/CNodeStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

SVectorMapNode::~SVectorMapNode()
{
    FreeLinks();
}

// Returns the first match, so with parallel links to one target a caller removes one of them per
// call.
uint16_t SVectorMapNode::FindLink(uint32_t dwTargetIndex) const
{
    for (uint16_t i = 0; i < m_wLinks; ++i)
        if (m_pLinks[i].GetTargetIndex() == dwTargetIndex)
            return i;
    return NO_LINK;
}

bool SVectorMapNode::HasFreeLink() const
{
    for (uint16_t i = 0; i < m_wLinks; ++i)
        if (!m_pLinks[i].IsBlocked())
            return true;
    return false;
}

bool SVectorMapNode::GrowLinks()
{
    if (m_wLinkCapacity >= MAX_LINKS)
        return false;
    uint32_t dwCapacity = m_wLinkCapacity + 2u;
    if (dwCapacity > MAX_LINKS)
        dwCapacity = MAX_LINKS;
    // The result goes to a local first: when realloc fails the old array is still valid and must
    // stay owned by the node. Since realloc moves raw bytes, links must remain trivially copyable.
    auto* pLinks = static_cast<SVectorMapLink*>(std::realloc(m_pLinks, sizeof(SVectorMapLink) * dwCapacity));
    if (pLinks == nullptr)
        return false;
    m_pLinks = pLinks;
    m_wLinkCapacity = static_cast<uint16_t>(dwCapacity);
    return true;
}

// Adds one direction only; LinkPair calls it for both ends.
bool SVectorMapNode::AddLink(uint32_t dwTargetIndex, float fLength, bool bBlocked)
{
    if (m_wLinks >= MAX_LINKS || dwTargetIndex > SVectorMapLink::INDEX_MASK)
        return false;
    if (m_wLinks == m_wLinkCapacity && !GrowLinks())
        return false;
    SVectorMapLink& link = m_pLinks[m_wLinks++];
    // The place may hold raw memory or a removed link's remains, so the target is written before
    // the flag is set.
    link.m_dwTarget = dwTargetIndex;
    link.m_fLength = fLength;
    link.SetBlocked(bBlocked);
    return true;
}

void SVectorMapNode::RemoveLinksAt(uint16_t wIndex, uint16_t wCount)
{
    if (wIndex >= m_wLinks)
        return;
    // The count is cut to what is there: with 5 links, index 3 and count 4, two go and nothing is
    // moved. Links behind the gap shift down, so indexes held by callers change.
    if (wCount > m_wLinks - wIndex)
        wCount = static_cast<uint16_t>(m_wLinks - wIndex);
    std::memmove(m_pLinks + wIndex, m_pLinks + wIndex + wCount,
                 sizeof(SVectorMapLink) * (m_wLinks - wIndex - wCount));
    m_wLinks = static_cast<uint16_t>(m_wLinks - wCount);
}

void SVectorMapNode::FreeLinks()
{
    std::free(m_pLinks);
    m_pLinks = nullptr;
    m_wLinks = 0;
    m_wLinkCapacity = 0;
}

uint32_t CNodeStore::RegisterMap()
{
    // The first call also adds a placeholder at 0, so real ids start at 1 and 0 can stand for
    // failure or no map.
    if (m_aMapNodes.GetSize() == 0 && m_aMapNodes.Add(0) < 0)
        return 0;
    int nId = m_aMapNodes.Add(0);
    if (nId < 0)
        return 0;
    // Both arrays are indexed by map id and must grow together.
    m_aMapSlots.resize(static_cast<size_t>(nId) + 1);
    return static_cast<uint32_t>(nId);
}

void CNodeStore::TidyMapSlots(uint32_t dwMap)
{
    std::vector<uint32_t>& aSlots = m_aMapSlots[dwMap];
    // std::unique only drops neighbours, so the sort must come first; it also gives the order
    // ReleaseMap needs.
    std::sort(aSlots.begin(), aSlots.end());
    // A slot freed and made again for the same map is listed twice.
    aSlots.erase(std::unique(aSlots.begin(), aSlots.end()), aSlots.end());
    aSlots.erase(std::remove_if(aSlots.begin(), aSlots.end(),
                                [this, dwMap](uint32_t dwSlot)
                                {
                                    const SVectorMapNode* pNode = m_Pool.GetLive(dwSlot);
                                    // A listed slot may have been freed, or reused by another map.
                                    // From 7, 3, 7, 5 with slot 5 freed, 3 and 7 remain.
                                    return pNode == nullptr || pNode->m_dwMap != dwMap;
                                }),
                 aSlots.end());
}

void CNodeStore::ReleaseMap(uint32_t dwMap)
{
    if (dwMap == 0 || dwMap >= static_cast<uint32_t>(m_aMapNodes.GetSize()))
        return;
    // The nodes go in slot order: the order they are freed in is the order the pool hands their
    // slots out again, which the handles of the nodes made after (and so the maps built after)
    // depend on.
    TidyMapSlots(dwMap);
    std::vector<uint32_t> aSlots;
    // Taking the list out leaves the map's own one empty, so the id stays registered and can
    // receive new nodes.
    aSlots.swap(m_aMapSlots[dwMap]);
    for (uint32_t dwSlot : aSlots)
        FreeNode(ToHandle(dwSlot));
}

uint32_t CNodeStore::GetNodeCount(uint32_t dwMap) const
{
    if (dwMap == 0 || dwMap >= static_cast<uint32_t>(m_aMapNodes.GetSize()))
        return 0;
    return m_aMapNodes[static_cast<int>(dwMap)];
}

uint32_t CNodeStore::NewNode(uint32_t dwMap, SPoint2D vPosition, uint32_t dwFlags)
{
    uint32_t dwSlot = m_Pool.Alloc();
    if (dwSlot == CPagedPool<SVectorMapNode>::NONE)
        return 0;
    SVectorMapNode* pNode = m_Pool.GetSlot(dwSlot);
    // Mark bits in the caller's flags are dropped, so a new node starts unmarked.
    pNode->m_dwFlags = dwFlags & ~static_cast<uint32_t>(nfMARK_MASK);
    pNode->m_vPosition = vPosition;
    pNode->FreeLinks();
    pNode->m_nPathSlot = -1;
    pNode->m_dwMap = dwMap;
    if (dwMap != 0 && dwMap < static_cast<uint32_t>(m_aMapNodes.GetSize()))
    {
        const uint32_t dwCount = ++m_aMapNodes[static_cast<int>(dwMap)];
        std::vector<uint32_t>& aSlots = m_aMapSlots[dwMap];
        // Tidying only when leftovers pile up keeps its cost spread over many calls, while the
        // list stays in proportion to the live nodes. With a count of 100 it runs at 264 entries.
        if (aSlots.size() >= 2 * static_cast<size_t>(dwCount) + 64)
            TidyMapSlots(dwMap);
        aSlots.push_back(dwSlot);
    }
    return ToHandle(dwSlot);
}

void CNodeStore::FreeNode(uint32_t dwNode)
{
    SVectorMapNode* pNode = Get(dwNode);
    if (pNode == nullptr)
        return;
    // This must precede FreeLinks, since the node's own links lead to the neighbours that point
    // back, and precede the pool's Free, after which the handle may name another node.
    UnlinkAll(dwNode);
    pNode->FreeLinks();
    uint32_t dwMap = pNode->m_dwMap;
    if (dwMap != 0 && dwMap < static_cast<uint32_t>(m_aMapNodes.GetSize()) &&
        m_aMapNodes[static_cast<int>(dwMap)] > 0)
        --m_aMapNodes[static_cast<int>(dwMap)];
    m_Pool.Free(ToIndex(dwNode));
}

uint32_t CNodeStore::Next(uint32_t dwNode) const
{
    // Handle h is slot h - 1, so the walk after handle h starts at slot h; Next(0) starts at slot 0.
    uint32_t dwSlot = m_Pool.Next(dwNode == 0 ? CPagedPool<SVectorMapNode>::NONE : dwNode - 1);
    return dwSlot == CPagedPool<SVectorMapNode>::NONE ? 0 : ToHandle(dwSlot);
}

bool CNodeStore::LinkPair(uint32_t dwA, uint32_t dwB, float fLength, bool bBlocked)
{
    SVectorMapNode* pA = Get(dwA);
    SVectorMapNode* pB = Get(dwB);
    // A node cannot be linked to itself. An existing link is not looked for, so a second call for
    // the same nodes adds a second pair.
    if (pA == nullptr || pB == nullptr || dwA == dwB)
        return false;
    if (pA->m_wLinks >= SVectorMapNode::MAX_LINKS || pB->m_wLinks >= SVectorMapNode::MAX_LINKS)
        return false;
    if (!pA->AddLink(ToIndex(dwB), fLength, bBlocked))
        return false;
    if (!pB->AddLink(ToIndex(dwA), fLength, bBlocked))
    {
        // AddLink appends, so the last link is the one just made; removing it avoids a one-way
        // link when the second end cannot grow.
        pA->RemoveLinksAt(static_cast<uint16_t>(pA->m_wLinks - 1), 1);
        return false;
    }
    return true;
}

void CNodeStore::RemoveLink(uint32_t dwNode, uint16_t wLink)
{
    SVectorMapNode* pNode = Get(dwNode);
    if (pNode == nullptr || wLink >= pNode->m_wLinks)
        return;
    // Read before the removal, which shifts the following links into this place.
    uint32_t dwTarget = pNode->m_pLinks[wLink].GetTarget();
    pNode->RemoveLinksAt(wLink, 1);
    if (SVectorMapNode* pTarget = Get(dwTarget))
    {
        uint16_t wBack = pTarget->FindLink(ToIndex(dwNode));
        if (wBack != SVectorMapNode::NO_LINK)
            pTarget->RemoveLinksAt(wBack, 1);
    }
}

void CNodeStore::UnlinkAll(uint32_t dwNode)
{
    SVectorMapNode* pNode = Get(dwNode);
    if (pNode == nullptr)
        return;
    for (uint16_t i = 0; i < pNode->m_wLinks; ++i)
        if (SVectorMapNode* pTarget = Get(pNode->m_pLinks[i].GetTarget()))
        {
            uint16_t wBack = pTarget->FindLink(ToIndex(dwNode));
            if (wBack != SVectorMapNode::NO_LINK)
                pTarget->RemoveLinksAt(wBack, 1);
        }
    // Only the count is cleared; the array and its capacity stay for new links.
    pNode->m_wLinks = 0;
}

void CNodeStore::SetLinkPairBlocked(uint32_t dwNode, uint16_t wLink, bool bBlocked)
{
    SVectorMapNode* pNode = Get(dwNode);
    if (pNode == nullptr || wLink >= pNode->m_wLinks)
        return;
    SVectorMapLink& link = pNode->m_pLinks[wLink];
    link.SetBlocked(bBlocked);
    // The flag is stored at both ends, so the link back has to follow for the pair to read alike
    // from either side.
    if (SVectorMapNode* pTarget = Get(link.GetTarget()))
    {
        uint16_t wBack = pTarget->FindLink(ToIndex(dwNode));
        if (wBack != SVectorMapNode::NO_LINK)
            pTarget->m_pLinks[wBack].SetBlocked(bBlocked);
    }
}

int CNodeStore::GetNodeMark(uint32_t dwNode) const
{
    const SVectorMapNode* pNode = Get(dwNode);
    return pNode == nullptr ? 0 : pNode->GetMark();
}

int32_t CNodeStore::GetNodeSlot(uint32_t dwNode) const
{
    const SVectorMapNode* pNode = Get(dwNode);
    // A handle that does not resolve gives -1, the same value a new node starts with.
    return pNode == nullptr ? -1 : pNode->m_nPathSlot;
}

void CNodeStore::SetNodeSlot(uint32_t dwNode, int32_t nSlot)
{
    if (SVectorMapNode* pNode = Get(dwNode))
        pNode->m_nPathSlot = nSlot;
}

void CNodeStore::ClearNodeMark(uint32_t dwNode)
{
    if (SVectorMapNode* pNode = Get(dwNode))
        pNode->ClearMark();
}

void CNodeStore::SetNodeMark(uint32_t dwNode, int nValue)
{
    if (SVectorMapNode* pNode = Get(dwNode))
        pNode->SetMark(nValue);
}
