/*
 * Counts a group's members by kind and spaces their icons.
 */
#include "hud/GroupKinds.h"

#include <algorithm>
#include <cstdlib>

namespace GroupKinds
{
void CKindList::Add(int32_t nType, int32_t nVariant)
{
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_aKinds[i].m_nType == nType && m_aKinds[i].m_nVariant == nVariant)
        {
            ++m_aKinds[i].m_nCount;
            return;
        }
    // A new kind beyond the limit is dropped silently, while listed kinds keep counting.
    if (m_nCount < MAX_KINDS)
        m_aKinds[m_nCount++] = SKind{nType, nVariant, 1};
}

void CKindList::Sort()
{
    std::sort(m_aKinds, m_aKinds + m_nCount,
              [](const SKind& a, const SKind& b)
              { return a.m_nType != b.m_nType ? a.m_nType < b.m_nType : a.m_nVariant < b.m_nVariant; });
}

int32_t GetIconStep(int32_t nStep1, int32_t nStep2, int32_t nKinds)
{
    if (nKinds <= 3)
        return nStep1;
    // With steps 40 and 15, 6 kinds give 40 * 3 / 6 = 20, while 10 give 12, raised to 15.
    const int32_t nSize = std::max(std::abs(nStep1) * 3 / nKinds, std::abs(nStep2));
    return nStep1 < 0 ? -nSize : nSize;
}
} // namespace GroupKinds
