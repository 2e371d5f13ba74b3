#pragma once

// The navigation map of the running game as plain text, for tests that compare two maps: one line
// per live node of the world's store, its place and kind, then its links in their order, each by
// the place of its target, its length and whether it is blocked. Lines are sorted, so two maps
// compare equal when they hold the same nodes linked the same way in the same order, whatever
// slots of the store the nodes took.

#include "core/CStr.h"
#include "navigation/CAIMap.h"
#include "navigation/CNodeStore.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> DescribeNavigationMap()
{
    std::vector<std::string> aLines;
    CAIMap* pMap = GetAIMap();
    if (pMap == nullptr)
        return aLines;
    const CNodeStore& store = pMap->GetNodeStore();
    auto Place = [](const SVectorMapNode& node)
    {
        return FormatString("%.9g %.9g %u", node.m_vPosition.x, node.m_vPosition.y,
                            node.m_dwFlags & nfKIND_MASK);
    };
    for (uint32_t h = store.First(); h != 0; h = store.Next(h))
    {
        const SVectorMapNode* pNode = store.Get(h);
        std::string sLine = Place(*pNode) + " :";
        for (uint16_t i = 0; i < pNode->m_wLinks; ++i)
        {
            const SVectorMapLink& link = pNode->m_pLinks[i];
            const SVectorMapNode* pTarget = store.Get(link.GetTarget());
            sLine += " [" + (pTarget != nullptr ? Place(*pTarget) : std::string("none")) +
                     FormatString(" %.9g%s]", link.m_fLength, link.IsBlocked() ? " blocked" : "");
        }
        aLines.push_back(std::move(sLine));
    }
    std::sort(aLines.begin(), aLines.end());
    return aLines;
}
