#include "movement/EntityReach.h"

#include "core/Geometry2D.h"
#include "movement/FootprintTests.h"
#include "units/CEntity.h"

#include <cmath>

namespace
{
// Positions closer than this in each coordinate are the same place.
constexpr float SAME = 0.001f;
constexpr float NO_GAP = 1e20f;

// The entity's radius. A round entity's is its own field, which the scans read for every entity
// they meet: read here rather than through a call; any other's comes from its model's box.
float GetRadiusOf(const CEntity& entity)
{
    return IsRoundEntity(entity) ? entity.m_fRadius : entity.GetRadius();
}

// The disc of the round entity, grown by the reach, against the other's footprint polygons.
bool DiscReachesFootprint(const CEntity& round, CEntity& polygonal, float fReach)
{
    const SPoint2D c{round.m_vOrigin.x, round.m_vOrigin.y};
    const float r = GetRadiusOf(round) + fReach;
    const SEntityFootprint& footprint = polygonal.GetFootprint();
    for (int i = 0; i < footprint.GetPolygonCount(); ++i)
        if (CircleReachesPolygon(c, r, footprint.aPolygons[i], footprint.aCounts[i]))
            return true;
    return false;
}

// The smallest gap between a polygon of a and a polygon of b, projected on the line from a's
// position towards b's.
float GetFootprintsGap(CEntity& a, CEntity& b)
{
    const SPoint2D vOrigin{a.m_vOrigin.x, a.m_vOrigin.y};
    const SPoint2D d{b.m_vOrigin.x - a.m_vOrigin.x, b.m_vOrigin.y - a.m_vOrigin.y};
    if (std::fabs(d.x) < SAME && std::fabs(d.y) < SAME)
        return 0.0f;
    const SPoint2D n = d * (1.0f / std::sqrt(d.LengthSq()));
    const SEntityFootprint& footprintA = a.GetFootprint();
    const SEntityFootprint& footprintB = b.GetFootprint();
    float fGap = NO_GAP;
    for (int i = 0; i < footprintA.GetPolygonCount() && fGap > 0.0f; ++i)
        for (int j = 0; j < footprintB.GetPolygonCount() && fGap > 0.0f; ++j)
            fGap =
                std::fmin(fGap, PolygonsGapOnAxis(vOrigin, n, footprintA.aPolygons[i], footprintA.aCounts[i],
                                                  footprintB.aPolygons[j], footprintB.aCounts[j]));
    return fGap;
}
} // namespace

// Kept out of line, so the pairs of round units, which the scans meet most, run without saving
// registers for the footprint tests.
bool EntityReach::IsPolygonalPairWithinReach(CEntity* pA, float fRadiusA, CEntity* pB, float fReach,
                                             bool bRoundA, bool bRoundB)
{
    // A round unit reaches a polygonal entity only through its footprint, and one without any
    // (a soldier's sword) is out of reach before its radius is measured from its model's box,
    // which costs more than the rest of the test. The footprint is built from the placement it
    // is kept for, so reading it first gives what reading it later would.
    if (bRoundA && !bRoundB && pB->GetFootprint().GetPolygonCount() == 0)
        return false;
    if (!EntityReach::DiscsMayReach(*pA, *pB, fRadiusA + GetRadiusOf(*pB), fReach))
        return false;
    if (bRoundA)
        return DiscReachesFootprint(*pA, *pB, fReach);
    if (bRoundB)
        return DiscReachesFootprint(*pB, *pA, fReach);
    return GetFootprintsGap(*pA, *pB) <= fReach;
}
