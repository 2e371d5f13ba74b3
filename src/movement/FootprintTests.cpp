/*
 * Answers whether a unit placed at a point would overlap a polygon, a rectangle or another entity,
 * by sorting each pair into disc and polygon cases. A round unit is tested as a disc at the given
 * point, while a polygonal one uses its current footprint. Entity pairs first pass the platform
 * check, which can withdraw the question before shapes are compared. Disc-against-polygon cases
 * end in CircleReachesPolygon, and polygon pairs go to CollisionGeometry after a bounds test.
 */
#include "movement/FootprintTests.h"

#include "movement/CollisionGeometry.h"
#include "movement/IMoveAsker.h"
#include "movement/PlaceTests.h"
#include "navigation/CEntityContourMaps.h"
#include "units/CEntity.h"

#include <cmath>

namespace
{
// Wall pieces (WallLight, WallWalk, WallRamp, WallTower): a wall-climbing unit meets their sides even
// where their tops are walkable.
constexpr int FIRST_WALL_CLASS = 32;
constexpr int LAST_WALL_CLASS = 35;

// Two bounds overlap only with room between them: touching sides do not.
bool BoundsOverlap(const SRect2D& a, const SRect2D& b)
{
    return a.right > b.left && b.right > a.left && a.top > b.bottom && b.top > a.bottom;
}

SPoint2D GroundOf(const CEntity& entity)
{
    return {entity.m_vOrigin.x, entity.m_vOrigin.y};
}

// The disc against every polygon of the footprint.
bool CircleReachesFootprint(const SPoint2D& c, float r, const SEntityFootprint& footprint)
{
    for (int j = 0; j < footprint.GetPolygonCount(); ++j)
        if (CircleReachesPolygon(c, r, footprint.aPolygons[j], footprint.aCounts[j]))
            return true;
    return false;
}

// Whether the walking unit stands on or against the other's walkable surfaces: the platform tests,
// not the footprint, decide about those.
bool IsLeftToPlatformTests(CEntity& unit, const SPoint2D& p, CEntity& other)
{
    const CEntityContourMaps* pMaps = other.m_pContourMaps;
    if (pMaps == nullptr)
        return false;
    const IMoveAsker* pAI = MoverOf(unit);
    if (pAI == nullptr || pAI->IsFlying())
        return false;
    const int nClass = other.GetUnitClass();
    // Must come before the contour queries: a unit found on the wall piece's contour would
    // otherwise skip the test against its sides. Classes 32 and 35 are both included.
    if (pAI->StandsAtGroundNormal() && nClass >= FIRST_WALL_CLASS && nClass <= LAST_WALL_CLASS)
        return false;
    // The exit test takes p, while the contour lookup gets only the unit and so is not told the
    // tested point. An index of -1 means no contour.
    return pMaps->IsEntityInExit(&unit, p) || pMaps->FindContourUnder(&unit) != -1;
}
} // namespace

bool CircleReachesPolygon(const SPoint2D& c, float r, const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount <= 0)
        return false;
    const float fRadiusSq = r * r;
    for (int i = 0; i < nCount; ++i)
    {
        const SPoint2D& p = pPoints[i];
        const SPoint2D e = pPoints[(i + 1) % nCount] - p;
        const SPoint2D w = c - p;
        // Only edges that face the centre (or carry it on their line) can reach it from outside.
        const float fCross = e.y * w.x - w.y * e.x;
        if (std::signbit(fCross))
            continue;
        const float fDot = w.Dot(e);
        const float fLengthSq = e.LengthSq();
        if (fDot < 0.0f)
        {
            if (w.LengthSq() < fRadiusSq)
                return true;
        }
        else if (fDot <= fLengthSq)
        {
            // The distance to the edge's line is fCross over the edge length; squaring and
            // multiplying out avoids a root and a division. In the example above this is 16 < 16 *
            // r * r: r = 2 overlaps, r = 1 only touches.
            if (fCross * fCross < fLengthSq * fRadiusSq)
                return true;
        }
        // Past the edge's end: the next edge starts there.
    }
    // A centre inside a convex polygon, off its edges, is on the inner side of each one, so the
    // loop skips them and this test alone finds the overlap.
    return CollisionGeometry::PointInPolygon(c, pPoints, nCount);
}

bool UnitOverlapsPolygon(CEntity* pUnit, const SPoint2D& p, const SPoint2D* pPoints, int nCount,
                         const SRect2D& bounds)
{
    if (pUnit == nullptr || pPoints == nullptr || nCount <= 0)
        return false;
    if (IsRoundEntity(*pUnit))
    {
        const float r = pUnit->GetRadius();
        return CircleOverlapsRect(p, r, bounds) && CircleReachesPolygon(p, r, pPoints, nCount);
    }
    const SEntityFootprint& footprint = pUnit->GetFootprint();
    // The given bounds must enclose the polygon, or real overlaps are rejected here.
    if (footprint.GetPolygonCount() == 0 || !BoundsOverlap(footprint.rcBounds, bounds))
        return false;
    for (int j = 0; j < footprint.GetPolygonCount(); ++j)
        if (CollisionGeometry::PolygonsOverlap(footprint.aPolygons[j], footprint.aCounts[j], pPoints, nCount))
            return true;
    return false;
}

bool UnitOverlapsEntityShape(CEntity* pUnit, const SPoint2D& p, CEntity* pOther)
{
    // The inline UnitOverlapsEntity bypasses the platform check only where the other has no
    // contour maps; the check returns false there too, so both paths agree.
    if (pUnit == nullptr || pOther == nullptr || IsLeftToPlatformTests(*pUnit, p, *pOther))
        return false;
    const bool bRound = IsRoundEntity(*pUnit), bOtherRound = IsRoundEntity(*pOther);
    if (bRound && bOtherRound)
        return RoundEntitiesOverlap(*pUnit, p, *pOther);
    if (bRound)
        return CircleReachesFootprint(p, pUnit->GetRadius(), pOther->GetFootprint());
    const SEntityFootprint& footprint = pUnit->GetFootprint();
    // Roles swap: the other's disc at its own origin meets the unit's footprint, and p plays no
    // part.
    if (bOtherRound)
        return CircleReachesFootprint(GroundOf(*pOther), pOther->GetRadius(), footprint);
    const SEntityFootprint& other = pOther->GetFootprint();
    if (footprint.GetPolygonCount() == 0 || other.GetPolygonCount() == 0 ||
        !BoundsOverlap(footprint.rcBounds, other.rcBounds))
        return false;
    // The unit's polygon is the moving shape, as in the corridor test.
    for (int i = 0; i < footprint.GetPolygonCount(); ++i)
        for (int j = 0; j < other.GetPolygonCount(); ++j)
            if (CollisionGeometry::PolygonsOverlap(footprint.aPolygons[i], footprint.aCounts[i],
                                                   other.aPolygons[j], other.aCounts[j]))
                return true;
    return false;
}

bool UnitOverlapsRect(CEntity* pUnit, const SPoint2D& p, const SRect2D& rc)
{
    if (pUnit == nullptr)
        return false;
    if (IsRoundEntity(*pUnit))
        return CircleOverlapsRect(p, pUnit->GetRadius(), rc);
    const SEntityFootprint& footprint = pUnit->GetFootprint();
    if (footprint.GetPolygonCount() == 0 || !BoundsOverlap(footprint.rcBounds, rc))
        return false;
    for (int j = 0; j < footprint.GetPolygonCount(); ++j)
        if (CollisionGeometry::PolygonOverlapsRect(footprint.aPolygons[j], footprint.aCounts[j], rc))
            return true;
    return false;
}

void GetEntitiesDistance(CEntity* pA, CEntity* pB, float* pCentre, float* pGap, float* pGap3D)
{
    // Both origins are read below, so this check comes first; on null the outputs keep the
    // caller's values.
    if (pA == nullptr || pB == nullptr)
        return;
    GetFootprintDistance(pA, pA->m_vOrigin, pB, pB->m_vOrigin, pCentre, pGap, pGap3D);
}
