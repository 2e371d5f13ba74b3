#include "movement/PlaceTests.h"

#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "landscape/CHeightField.h"
#include "movement/FootprintTests.h"
#include "movement/Proximity.h"
#include "things/CAgent.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/ThingQueryWalk.h"
#include "units/CEntity.h"
#include "units/IUnitBrain.h"

#include <algorithm>
#include <cmath>

namespace
{
// The nearest-edge searches start from this: farther than any point of a map.
constexpr float FAR_DISTANCE = 1e20f;
// A mass of -1 means the description gives none.
constexpr float NO_MASS = -1.0f;
// The pushing unit must outweigh the other by more than this.
constexpr float PUSH_MASS_MARGIN = 100.0f;
// Unit classes that never push their own side by mass: Striker, Shooter, MobilShooter.
constexpr int FIRST_FIGHTER_CLASS = 22;
constexpr int LAST_FIGHTER_CLASS = 24;

bool IsMoving(const CVector3& vVelocity)
{
    return vVelocity.x * vVelocity.x + vVelocity.y * vVelocity.y + vVelocity.z * vVelocity.z > 0.0f;
}

bool HasUnitAI(const CEntity* pEntity)
{
    return pEntity != nullptr && pEntity->GetBrain() != nullptr;
}

// Whether p lies in the four-point ground bounds (vertices and edges count) or a bounds edge comes
// closer than fRadius.
bool DiscReachesBoundsQuad(CEntity& entity, const SPoint2D& p, float fRadius)
{
    int nCount = 0;
    const float* pCorners = entity.GetBoundsQuad(nCount);
    if (pCorners == nullptr || nCount != 4)
        return false;
    SPoint2D aQuad[4];
    for (int i = 0; i < 4; ++i)
        aQuad[i] = SPoint2D{pCorners[2 * i], pCorners[2 * i + 1]};
    // The grid query brings things whose cells hold the place, most of them well away from it.
    if (IsDiscPlainlyClearOfRect(p, fRadius, BoundingRectOfPoints(aQuad, 4)))
        return false;
    if (PointInPolygon(p, aQuad, 4) != ppOUTSIDE)
        return true;
    const float fRadiusSq = fRadius * fRadius;
    for (int i = 0; i < 4; ++i)
        if (PointSegmentDistanceSq(p, aQuad[i], aQuad[(i + 1) % 4]) < fRadiusSq)
            return true;
    return false;
}

// The smallest distance from p to an edge of the entity's footprint polygons; FAR_DISTANCE for an
// empty footprint. With bInsideIsZero, 0 once p lies inside or on a polygon (the search stops
// there): the figure of a disc; without, the edge distance alone, the figure two footprints add up.
float DistanceToFootprint(CEntity& entity, const SPoint2D& p, bool bInsideIsZero)
{
    const SEntityFootprint& footprint = entity.GetFootprint();
    float fNearestSq = FAR_DISTANCE;
    for (int j = 0; j < footprint.GetPolygonCount(); ++j)
    {
        const SPoint2D* pPoints = footprint.aPolygons[j];
        const int nCount = footprint.aCounts[j];
        if (bInsideIsZero && nCount > 0 && PointInPolygon(p, pPoints, nCount) != ppOUTSIDE)
            return 0.0f;
        for (int i = 0; i < nCount; ++i)
            fNearestSq =
                std::min(fNearestSq, PointSegmentDistanceSq(p, pPoints[i], pPoints[(i + 1) % nCount]));
    }
    return fNearestSq >= FAR_DISTANCE ? FAR_DISTANCE : std::sqrt(fNearestSq);
}

// The height of grid node (x, y) in metres; the caller keeps both inside 0 ... N.
float NodeHeight(int x, int y)
{
    return static_cast<float>(HeightAt(x, y)) * g_fHeightScale;
}

// One side of the corridor quad against the disc: the side runs from S to E, the quad's far side runs
// from S2 to E2 at the distance fExtent on its right. 1 overlap, 0 no overlap, -1 the centre lies in
// the side's slab (the other side decides).
int DiscAgainstSide(const SPoint2D& c, float fRadius, const SPoint2D& S, const SPoint2D& E,
                    const SPoint2D& S2, const SPoint2D& E2, float fInvLength, float fExtent, float fLengthSq)
{
    const SPoint2D e = E - S;
    const SPoint2D w = c - S;
    const float d = e.Cross(w) * fInvLength;
    if (-fExtent < d && d < 0.0f)
        return -1;
    const float fRadiusSq = fRadius * fRadius;
    const float t = w.Dot(e);
    // Beyond an end the nearest corner is the one on the centre's side of the slab.
    const bool bNearSide = d >= 0.0f;
    if (t < 0.0f)
        return (c - (bNearSide ? S : S2)).LengthSq() < fRadiusSq ? 1 : 0;
    if (t > fLengthSq)
        return (c - (bNearSide ? E : E2)).LengthSq() < fRadiusSq ? 1 : 0;
    const float fBeyond = bNearSide ? d : -fExtent - d;
    return fBeyond < fRadius - GEOM_EPSILON ? 1 : 0;
}
} // namespace

CEntity* FindEntityAtPlace(const SPoint2D& p, float fRadius, CEntity* pEntity, bool bIncludeFlagged)
{
    if (!HasUnitAI(pEntity))
        return nullptr;
    float fBottom = pEntity->m_fBottomZ, fTop = pEntity->m_fTopZ;
    // A walker's height band stands on the ground at the place. The ground height is looked up only
    // once a thing comes to be tested against the band: most places asked about are empty, and
    // the thing query picks by x and y alone.
    bool bBandKnown = pEntity->GetBrain()->IsFlying();
    auto bandMisses = [&](const CEntity& other)
    {
        if (!bBandKnown)
        {
            fBottom = GetGroundHeight(p);
            fTop = fBottom + pEntity->GetHeight();
            bBandKnown = true;
        }
        return other.m_fBottomZ > fTop || other.m_fTopZ < fBottom;
    };
    SBoundingBox box;
    box.m_vMin = CVector3(p.x - fRadius, p.y - fRadius, fBottom);
    box.m_vMax = CVector3(p.x + fRadius, p.y + fRadius, fTop);
    // The relation to pEntity's attachment tree is asked of a thing that occupies the place, not
    // of every thing the query meets: nearly all of them fail the cheaper tests first. The query
    // meets about a hundred things around a crowded goal, so they are walked inline.
    const CAgent* pRoot = pEntity->GetRoot();
    CEntity* pFound = nullptr;
    CThingQuery query(box, GRID_KEY_MAIN);
    query.ForEach(cbENTITY,
                  [&](CThing* pThing)
                  {
                      CEntity* pOther = static_cast<CEntity*>(pThing);
                      if (pOther == pEntity || pOther->HasAnyClassBit(cbMISSILE) || bandMisses(*pOther) ||
                          pOther->SkipsCollision() || pOther->m_pParent != nullptr)
                          return false;
                      if (!bIncludeFlagged && (pOther->m_dwEntityFlags & efIN_AI_MAP) != 0)
                          return false;
                      // Moving: its position changed over the last tick (a standing unit keeps its
                      // first gear's speed as the controller's velocity, so that figure does not tell).
                      const IUnitBrain* pOtherAI = pOther->GetBrain();
                      if (pOtherAI != nullptr && IsMoving(pOtherAI->GetVelocity()))
                          return false;
                      bool bOccupies;
                      if (IsRoundEntity(*pOther))
                      {
                          const SPoint2D d = SPoint2D{pOther->m_vOrigin.x, pOther->m_vOrigin.y} - p;
                          const float fReach = pOther->GetRadius() + fRadius;
                          bOccupies = d.LengthSq() < fReach * fReach;
                      }
                      else
                          bOccupies = DiscReachesBoundsQuad(*pOther, p, fRadius);
                      if (!bOccupies || !pOther->IsUnrelated(pEntity, pRoot))
                          return false;
                      pFound = pOther;
                      return true;
                  });
    return pFound;
}

bool CanPushAside(CEntity* pUnit, CEntity* pOther, bool /*bPassable*/)
{
    if (!HasUnitAI(pUnit) || pOther == nullptr || pOther->m_pParent != nullptr)
        return false;
    if (pUnit->IsCarrying() != 0 && pOther->CanMove() && pOther->IsCarrying() == 0)
        return true;
    const float fMass = pUnit->GetMass(), fOtherMass = pOther->GetMass();
    if (fMass == NO_MASS || fOtherMass == NO_MASS)
        return false;
    const int nClass = pUnit->GetUnitClass();
    if (pUnit->m_nOwner == pOther->m_nOwner && nClass >= FIRST_FIGHTER_CLASS && nClass <= LAST_FIGHTER_CLASS)
        return false;
    return fOtherMass + PUSH_MASS_MARGIN < fMass;
}

void GetFootprintDistance(CEntity* pA, const CVector3& vA, CEntity* pB, const CVector3& vB, float* pCentre,
                          float* pGap, float* pGap3D)
{
    const SPoint2D a{vA.x, vA.y}, b{vB.x, vB.y};
    const float fCentre = std::sqrt((a - b).LengthSq());
    if (pCentre != nullptr)
        *pCentre = fCentre;
    if ((pGap == nullptr && pGap3D == nullptr) || pA == nullptr || pB == nullptr)
        return;
    const bool bRoundA = IsRoundEntity(*pA), bRoundB = IsRoundEntity(*pB);
    float fGap;
    if (bRoundA && bRoundB)
        fGap = fCentre - (pA->GetRadius() + pB->GetRadius());
    else if (bRoundA)
        fGap = DistanceToFootprint(*pB, a, true) - pA->GetRadius();
    else if (bRoundB)
        fGap = DistanceToFootprint(*pA, b, true) - pB->GetRadius();
    else
        fGap = DistanceToFootprint(*pB, a, false) + DistanceToFootprint(*pA, b, false) - fCentre;
    // "not above" keeps a NaN from a broken shape out of the answer.
    fGap = !(fGap > 0.0f) ? 0.0f : std::min(fGap, fCentre);
    if (pGap != nullptr)
        *pGap = fGap;
    if (pGap3D != nullptr)
    {
        const CVector3 d = vA - vB;
        const float f3D = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - (fCentre - fGap);
        *pGap3D = std::max(f3D, 0.0f);
    }
}

float GetMaxGroundHeightInDisc(float x, float y, float fRadius)
{
    const float fHeight = GetGroundHeight(SPoint2D{x, y});
    if (g_pHeights == nullptr || !(g_fGridScale > 0.0f))
        return fHeight;
    const float fLowX = (x - fRadius) * g_fInvGridScale, fLowY = (y - fRadius) * g_fInvGridScale;
    // Truncation toward zero: only a value of -1 or below gives a negative index (and NaN fails too).
    if (!(fLowX > -1.0f) || !(fLowY > -1.0f))
        return fHeight;
    const int nLast = g_nHeightCells;
    const int x0 = FloorToIndex(fLowX, 0, nLast), y0 = FloorToIndex(fLowY, 0, nLast);
    const int x1 = FloorToIndex((x + fRadius) * g_fInvGridScale, 0, nLast);
    const int y1 = FloorToIndex((y + fRadius) * g_fInvGridScale, 0, nLast);
    const float fRadiusSq = fRadius * fRadius;
    float fMax = fHeight;
    for (int iy = y0; iy <= y1; ++iy)
    {
        const float dy = static_cast<float>(iy) * g_fGridScale - y;
        for (int ix = x0; ix <= x1; ++ix)
        {
            const float dx = static_cast<float>(ix) * g_fGridScale - x;
            if (dx * dx + dy * dy < fRadiusSq)
                fMax = std::max(fMax, NodeHeight(ix, iy));
        }
    }
    return fMax;
}

float MaxGroundHeightInPolygon(const SPoint2D* pPoints, int nCount)
{
    // No polygon: no ground under it (the landscape's answer outside the map).
    if (pPoints == nullptr || nCount <= 0)
        return -1.0f;
    float fMax = GetGroundHeight(pPoints[0]);
    for (int i = 1; i < nCount; ++i)
        fMax = std::max(fMax, GetGroundHeight(pPoints[i]));
    if (g_pHeights == nullptr || !(g_fGridScale > 0.0f))
        return fMax;
    const SRect2D bounds = BoundingRectOfPoints(pPoints, nCount);
    const int nLast = g_nHeightCells;
    // The nearest nodes to the box's sides.
    const int x0 = FloorToIndex(bounds.left * g_fInvGridScale + 0.5f, 0, nLast);
    const int x1 = FloorToIndex(bounds.right * g_fInvGridScale + 0.5f, 0, nLast);
    const int y0 = FloorToIndex(bounds.bottom * g_fInvGridScale + 0.5f, 0, nLast);
    const int y1 = FloorToIndex(bounds.top * g_fInvGridScale + 0.5f, 0, nLast);
    for (int iy = y0; iy <= y1; ++iy)
        for (int ix = x0; ix <= x1; ++ix)
        {
            const SPoint2D node{static_cast<float>(ix) * g_fGridScale, static_cast<float>(iy) * g_fGridScale};
            if (PointInPolygon(node, pPoints, nCount, &bounds) != ppOUTSIDE)
                fMax = std::max(fMax, NodeHeight(ix, iy));
        }
    return fMax;
}

bool DiscOverlapsQuad(const SPoint2D& centre, float fRadius, const SPoint2D* pQuad, float fLength,
                      float fInvLength, float fLengthSq, float fWidth, float fInvWidth, float fWidthSq)
{
    const SPoint2D &q0 = pQuad[0], &q1 = pQuad[1], &q2 = pQuad[2], &q3 = pQuad[3];
    // A corridor shrunk to a point (its sides of no length) is the unit's point: the slab figures
    // would put every disc on its line.
    if (!(fLengthSq > 0.0f) || !(fWidthSq > 0.0f))
        return (centre - q0).LengthSq() < fRadius * fRadius;
    // The side along the heading (q0 -> q1; the far side q3 -> q2 lies fWidth to its right), then the
    // back (q3 -> q0; the front q2 -> q1 lies fLength to its right).
    const int nAlong = DiscAgainstSide(centre, fRadius, q0, q1, q3, q2, fInvLength, fWidth, fLengthSq);
    if (nAlong >= 0)
        return nAlong == 1;
    const int nAcross = DiscAgainstSide(centre, fRadius, q3, q0, q2, q1, fInvWidth, fLength, fWidthSq);
    return nAcross != 0;
}
