#pragma once

// Whether a unit placed at a point would overlap a shape, and the distances between two entities'
// ground shapes. An entity is round (a disc of its bounding radius around its position) or polygonal
// (its ground footprint where it stands: a polygonal unit is tested where it stands, whatever point
// is given). The reach test of two entities is movement/EntityReach.h; the disc-against-polygon rule
// it shares with these is CircleReachesPolygon. The locomotion step asks these for every obstacle
// record each time it tests a point, so the bounds tests reject far shapes before any edge is looked
// at. Main thread only.

#include "core/Geometry2D.h"
#include "units/CEntity.h"

// The entity's round flag: it is a disc of its bounding radius on the ground, not its footprint.
// Inline: the reach test asks it of both entities for every candidate of every scan.
inline bool IsRoundEntity(const CEntity& entity)
{
    return entity.m_bExplicitRadius != 0;
}

// The circle rule: the disc (c, r) overlaps the polygon when c lies inside it (even-odd) or an edge
// that has c on its outer side (or on its line) comes strictly within r of c. A centre on an edge
// with r > 0 overlaps; a disc that only touches does not.
bool CircleReachesPolygon(const SPoint2D& c, float r, const SPoint2D* pPoints, int nCount);

// The unit at p against a polygon of a platform's walkable contour (a handicap or a node) with the
// polygon's bounds.
bool UnitOverlapsPolygon(CEntity* pUnit, const SPoint2D& p, const SPoint2D* pPoints, int nCount,
                         const SRect2D& bounds);
// UnitOverlapsEntity for two round entities: their discs overlap, touching not counted.
inline bool RoundEntitiesOverlap(const CEntity& unit, const SPoint2D& p, const CEntity& other)
{
    const float fReach = unit.GetRadius() + other.GetRadius();
    return (p - SPoint2D{other.m_vOrigin.x, other.m_vOrigin.y}).LengthSq() < fReach * fReach;
}
// UnitOverlapsEntity for every pair of shapes.
bool UnitOverlapsEntityShape(CEntity* pUnit, const SPoint2D& p, CEntity* pOther);
// The unit at p against another entity of its obstacle list. A walking unit on or against the
// other's walkable surfaces is left to the platform tests (false), except a wall-climbing unit next
// to a wall piece. The usual pair, two round entities and the other without walkable surfaces, is
// answered inline: the locomotion step asks this for every obstacle record every sub-step.
inline bool UnitOverlapsEntity(CEntity* pUnit, const SPoint2D& p, CEntity* pOther)
{
    if (pUnit != nullptr && pOther != nullptr && pOther->m_pContourMaps == nullptr && IsRoundEntity(*pUnit) &&
        IsRoundEntity(*pOther))
        return RoundEntitiesOverlap(*pUnit, p, *pOther);
    return UnitOverlapsEntityShape(pUnit, p, pOther);
}
// The unit at p against a plain rectangle obstacle; false for a null unit.
bool UnitOverlapsRect(CEntity* pUnit, const SPoint2D& p, const SRect2D& rc);

// GetFootprintDistance of the two where they stand; nothing is written unless both are given.
void GetEntitiesDistance(CEntity* pA, CEntity* pB, float* pCentre, float* pGap, float* pGap3D);
