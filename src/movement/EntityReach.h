#pragma once

// The footprint reach test the near scans share: whether b's ground shape comes within a reach of
// a's (ground x and y only). A cheap bounding test first; then two discs always reach, a disc reaches
// a footprint by the circle rule with its radius grown by the reach, and two footprints by the gap
// between their projections on the line joining their positions (positions within 0.001 touch). A
// gap equal to the reach is within it. Draws no random number. Main thread only.

#include "movement/FootprintTests.h"
#include "units/CEntity.h"

#include <cmath>

namespace EntityReach
{
// Whether the discs of radii summing to S, grown by the reach, can touch: the test every pair
// passes first.
inline bool DiscsMayReach(const CEntity& a, const CEntity& b, float S, float fReach)
{
    const float dx = a.m_vOrigin.x - b.m_vOrigin.x;
    const float dy = a.m_vOrigin.y - b.m_vOrigin.y;
    return !(std::fabs(dx) - S > fReach || std::fabs(dy) - S > fReach ||
             dx * dx + dy * dy > (S + fReach) * (S + fReach));
}

// The test of a pair of which at least one is polygonal.
bool IsPolygonalPairWithinReach(CEntity* pA, float fRadiusA, CEntity* pB, float fReach, bool bRoundA,
                                bool bRoundB);
} // namespace EntityReach

// The same with a's radius (CEntity::GetRadius) given: a scan that tests one unit against many
// measures its model once. Inline: the scans ask it of every candidate they meet, and most pairs
// are two round units.
inline bool IsEntityWithinReach(CEntity* pA, float fRadiusA, CEntity* pB, float fReach)
{
    if (pA == nullptr || pB == nullptr)
        return false;
    const bool bRoundA = IsRoundEntity(*pA);
    const bool bRoundB = IsRoundEntity(*pB);
    if (bRoundA && bRoundB)
        return EntityReach::DiscsMayReach(*pA, *pB, fRadiusA + pB->m_fRadius, fReach);
    return EntityReach::IsPolygonalPairWithinReach(pA, fRadiusA, pB, fReach, bRoundA, bRoundB);
}

inline bool IsEntityWithinReach(CEntity* pA, CEntity* pB, float fReach)
{
    return pA != nullptr &&
           IsEntityWithinReach(pA, IsRoundEntity(*pA) ? pA->m_fRadius : pA->GetRadius(), pB, fReach);
}
