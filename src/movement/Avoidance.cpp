#include "movement/Avoidance.h"

#include "movement/BypassQueries.h"
#include "movement/CorridorTests.h"
#include "movement/FootprintTests.h"
#include "movement/UnitQueryBuffers.h"
#include "units/CEntity.h"

#include <cmath>

namespace
{
// Below this look distance there is nothing ahead worth steering round.
constexpr float MIN_LOOK = 0.1f;
constexpr float ZERO_LOOK = 0.0001f;
// The angle a failed side is given before the kind is decided: beyond any real turn.
constexpr float FAILED_ANGLE = 181.0f;
constexpr float HALF_TURN = 180.0f;

enum EAvoidSide
{
    asB = 0, // clockwise of the heading
    asA = 1, // counter-clockwise
};

SPoint2D Mirror(const SPoint2D& vCentre, const SPoint2D& vGoal)
{
    return SPoint2D{vCentre.x - (vGoal.x - vCentre.x), vCentre.y - (vGoal.y - vCentre.y)};
}

// The corridor of one trial: as wide as the unit, from its position to a point at the look
// distance. The corners go round the rectangle as the braking corridor's do (left side first), so
// the disc test reads every corridor the same way.
struct SCorridor
{
    SPoint2D aCorners[4];
    SRect2D rcBounds;

    void Build(const SPoint2D& vFrom, const SPoint2D& vTo, float fRadius, float fInvLook)
    {
        const SPoint2D vAhead = vTo - vFrom;
        const SPoint2D vLeft = SPoint2D{-vAhead.y, vAhead.x} * (fRadius * fInvLook);
        aCorners[0] = vFrom + vLeft;
        aCorners[1] = vTo + vLeft;
        aCorners[2] = vTo - vLeft;
        aCorners[3] = vFrom - vLeft;
        rcBounds = BoundingRectOfPoints(aCorners, 4);
    }
};

// What blocks a corridor: a record of the obstacle list (with the footprint polygon that touched),
// or a shape of the host's walkable contour.
struct SBlocker
{
    const SNearObstacle* pRecord = nullptr;
    int nPolygon = 0;
    const SPoint2D* pShape = nullptr;
    int nShapeCount = 0;

    bool IsSet() const { return pRecord != nullptr || pShape != nullptr; }
};

// One search: the unit, its corridor dimensions and what it tests against. The corridor is static
// storage (a search is not reentrant anyway: the visit flags are shared).
struct SSearch
{
    const CEntity* pUnit;
    SPoint2D vPosition;
    float fLook, fInvLook, fLookSq;
    float fDiameter, fInvDiameter, fDiameterSq;
    float fRadius;
    const CDynArray<SNearObstacle>& aObstacles;
    const CEntity* pHost;
    int32_t nHostContour;

    // The next blocker of the corridor to vTo in the present pass; none when it is free.
    SBlocker FindBlocker(const SPoint2D& vTo) const
    {
        static SCorridor s_Corridor;
        s_Corridor.Build(vPosition, vTo, fRadius, fInvLook);
        SBlocker blocker;
        blocker.pRecord = FindCorridorObstacle(pUnit, vPosition, s_Corridor.rcBounds, s_Corridor.aCorners,
                                               fLook, fInvLook, fLookSq, fDiameter, fInvDiameter, fDiameterSq,
                                               aObstacles, true, &blocker.nPolygon);
        if (blocker.pRecord == nullptr && pHost != nullptr)
            blocker.pShape = FindPlatformObstacle(pHost, nHostContour, s_Corridor.rcBounds,
                                                  s_Corridor.aCorners, blocker.nShapeCount);
        return blocker;
    }

    SPoint2D GetBypassPointOf(const SBlocker& blocker, const SPoint2D& vGoal, int nSide) const
    {
        if (blocker.pRecord != nullptr)
            return GetAvoidancePoint(*blocker.pRecord, blocker.nPolygon, vPosition, vGoal, fRadius, fLook,
                                     fInvLook, nSide);
        SPoint2D vOut;
        GetBypassPoint(vOut, blocker.pShape, blocker.nShapeCount, vPosition, vGoal, fRadius, fLook, fInvLook,
                       nSide);
        return vOut;
    }
};

// One side's walk round the blockers, from the first one; nRounds is shared by both sides. The side's
// angle stays 0 when the rounds run out before it is decided.
void SearchSide(const SSearch& search, const SBlocker& first, const SPoint2D& vAhead, const SPoint2D& vEnd,
                int nSide, int& nRounds, float& fAngle, SPoint2D& vPoint)
{
    SBlocker blocker = first;
    SPoint2D vGoal = vEnd;
    while (nRounds < AVOIDANCE_MAX_ROUNDS)
    {
        ++nRounds;
        const SPoint2D vBypass = search.GetBypassPointOf(blocker, vGoal, nSide);
        vGoal = vBypass;
        const SPoint2D v = vBypass - search.vPosition;
        // A bypass point straight ahead (s exactly +0) counts as lying on side B.
        const bool bOnSideA = std::signbit(v.x * vAhead.y - v.y * vAhead.x);
        if (bOnSideA != (nSide == asA))
        {
            fAngle = nSide == asA ? FAILED_ANGLE : -FAILED_ANGLE;
            vPoint = vBypass;
            return;
        }
        blocker = search.FindBlocker(vBypass);
        if (blocker.IsSet())
            continue;
        fAngle = std::atan2(vAhead.x * v.y - vAhead.y * v.x, vAhead.x * v.x + vAhead.y * v.y) *
                 GEOM_DEGREES_PER_RADIAN;
        vPoint = vBypass;
        return;
    }
}
} // namespace

SAvoidance ComputeAvoidanceAdvice(CEntity* pUnit, const SPoint2D& vPosition, float fLook, float fHeading,
                                  const CEntity* pTarget, const CDynArray<SNearObstacle>& aObstacles,
                                  CEntity* pHost, int32_t nHostContour)
{
    (void)pTarget;
    SAvoidance advice;
    if (pUnit == nullptr || pUnit->GetBrain() == nullptr)
        return advice;
    // Written so that a NaN look distance gives nothing to avoid too.
    if (!(std::fabs(fLook) >= ZERO_LOOK) || !(fLook >= MIN_LOOK))
        return advice;
    if (aObstacles.GetSize() == 0 && pHost == nullptr)
        return advice;

    ClearVisitFlags(aObstacles.GetSize(), pHost, nHostContour);
    const float fHeadingRadians = fHeading / GEOM_DEGREES_PER_RADIAN;
    const SPoint2D vAhead = SPoint2D{std::cos(fHeadingRadians), std::sin(fHeadingRadians)} * fLook;
    const SPoint2D vEnd = vPosition + vAhead;
    const float fDiameter = pUnit->GetDiameter();
    const SSearch search{pUnit,
                         vPosition,
                         fLook,
                         1.0f / fLook,
                         fLook * fLook,
                         fDiameter,
                         fDiameter != 0.0f ? 1.0f / fDiameter : 0.0f,
                         fDiameter * fDiameter,
                         pUnit->GetRadius(),
                         aObstacles,
                         pHost,
                         nHostContour};

    const SBlocker first = search.FindBlocker(vEnd);
    if (!first.IsSet())
        return advice;

    int nRounds = 0;
    SearchSide(search, first, vAhead, vEnd, asB, nRounds, advice.m_fAngleB, advice.m_vPointB);
    SearchSide(search, first, vAhead, vEnd, asA, nRounds, advice.m_fAngleA, advice.m_vPointA);

    // A side is unusable at half a turn or more. When neither is usable the advice is "blocked":
    // a side found only straight behind the unit (exactly 180) must not leave the other side's
    // failure marker (-181 or 181) standing as a steering angle.
    if (advice.m_fAngleA >= HALF_TURN && advice.m_fAngleB <= -HALF_TURN)
    {
        advice.m_nKind = avBLOCKED;
        advice.m_fAngleA = 0.0f;
        advice.m_fAngleB = 0.0f;
    }
    else if (advice.m_fAngleA >= HALF_TURN)
    {
        advice.m_nKind = avSIDE_B;
        advice.m_fAngleA = 0.0f;
    }
    else if (advice.m_fAngleB <= -HALF_TURN)
    {
        advice.m_nKind = avSIDE_A;
        advice.m_fAngleB = 0.0f;
    }
    else
    {
        advice.m_nKind = avBOTH_SIDES;
    }
    return advice;
}

SPoint2D GetAvoidancePoint(const SNearObstacle& obstacle, int nPolygon, const SPoint2D& vCentre,
                           const SPoint2D& vGoal, float fRadius, float fStep, float fScale, int nSide)
{
    SPoint2D vOut = Mirror(vCentre, vGoal);
    CEntity* pEntity = obstacle.m_pEntity;
    if (pEntity == nullptr)
    {
        SPoint2D vCorner;
        const bool bContact = nSide == asA ? GetLeftPassCorner(vCentre, fRadius, obstacle.m_Rect, vCorner)
                                           : GetRightPassCorner(vCentre, fRadius, obstacle.m_Rect, vCorner);
        if (bContact)
            GetTangentPointOrMirror(vOut, vCentre, vGoal, vCorner - vCentre, fRadius, fStep, nSide);
        return vOut;
    }
    if (!IsRoundEntity(*pEntity))
    {
        const SEntityFootprint& footprint = pEntity->GetFootprint();
        // The polygon index comes from the corridor test of the same footprint; a stale one (the
        // footprint rebuilt in between) passes nothing.
        if (nPolygon < 0 || nPolygon >= footprint.GetPolygonCount())
            return vOut;
        SPoint2D vDirection;
        if (FindBypassDirection(footprint.aPolygons[nPolygon], footprint.aCounts[nPolygon], vCentre, vGoal,
                                fRadius, fScale, nSide, vDirection))
            vOut = vCentre + vDirection * fStep;
        return vOut;
    }
    const SPoint2D v = SPoint2D{pEntity->m_vOrigin.x, pEntity->m_vOrigin.y} - vCentre;
    if (v.LengthSq() < fRadius * fRadius)
        return vOut;
    GetTangentPointOrMirror(vOut, vCentre, vGoal, v, pEntity->GetRadius() + fRadius, fStep, nSide);
    return vOut;
}
