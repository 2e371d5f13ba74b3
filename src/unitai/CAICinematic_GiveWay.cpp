#include "unitai/CAICinematic.h"

#include "movement/CollisionGeometry.h"
#include "movement/FootprintTests.h"
#include "movement/PlaceTests.h"
#include "units/CEntity.h"

#include <algorithm>
#include <cmath>

using namespace CollisionGeometry;

namespace
{
// Points closer than this in each coordinate are the same point.
constexpr float SAME = 0.001f;
constexpr float SAME_SQ = 1e-6f;
// Below this distance to its action point a unit is there and gives way to nobody.
constexpr float AT_POINT = 0.1f;
// The half width of the corridor to the action point, in unit radii.
constexpr float CORRIDOR_RADII = 1.3f;

enum EGiveWay
{
    gwNONE = 0,
    gwSIDE_B = 1, // pass on the clockwise side
    gwSIDE_A = 2, // pass on the counter-clockwise side
    gwWAIT = 3,
};

SPoint2D Ground(const CVector3& v)
{
    return SPoint2D{v.x, v.y};
}

// The smallest squared distance from p to the quad's four edges (to the nearest point of each).
float DistanceSqToQuadEdges(const SPoint2D& p, const SPoint2D aQuad[4])
{
    float fBest = 1e20f;
    for (int i = 0; i < 4; ++i)
    {
        const SPoint2D a = aQuad[i];
        const SPoint2D e = aQuad[(i + 1) % 4] - a;
        const float fLengthSq = e.LengthSq();
        const float t = fLengthSq > 0.0f ? std::clamp((p - a).Dot(e) / fLengthSq, 0.0f, 1.0f) : 0.0f;
        fBest = std::min(fBest, (p - (a + e * t)).LengthSq());
    }
    return fBest;
}

// The disc's centre lies farther than its radius and CLEAR_DISC_MARGIN above, below or right of
// every corner of the quad. Then no corner is level with it or coincides with it, the tolerant
// point test counts no crossing (no edge straddles its horizontal, or every crossing lies left of
// it) and no edge comes within the radius. Left is not looked at: there the answer would rest on
// the crossings' parity. A NaN fails every comparison and is left to the exact test.
bool IsDiscPlainlyClearOfQuad(const SPoint2D& c, float fRadius, const SPoint2D aQuad[4])
{
    if (!(fRadius >= 0.0f))
        return false;
    const float fReach = fRadius + CLEAR_DISC_MARGIN;
    bool bAbove = true, bBelow = true, bRight = true;
    for (int i = 0; i < 4; ++i)
    {
        bAbove = bAbove && aQuad[i].y < c.y - fReach;
        bBelow = bBelow && aQuad[i].y > c.y + fReach;
        bRight = bRight && aQuad[i].x < c.x - fReach;
    }
    return bAbove || bBelow || bRight;
}

// A disc reaches a quad when its centre lies in it (edges included) or an edge comes within its
// radius.
bool DiscReachesQuad(const SPoint2D& c, float fRadius, const SPoint2D aQuad[4])
{
    if (IsDiscPlainlyClearOfQuad(c, fRadius, aQuad))
        return false;
    return PointInQuadTolerant(c, aQuad) || DistanceSqToQuadEdges(c, aQuad) < fRadius * fRadius;
}

// Which side of the line through p along u the point q lies on: +1 counter-clockwise, -1
// clockwise, 0 on it. Within 0.001 of the cross product the foot of q on the line decides whether
// q is off it at all.
int SideOfLine(const SPoint2D& p, const SPoint2D& u, const SPoint2D& q, float fCross)
{
    if (fCross > SAME)
        return 1;
    if (fCross < -SAME)
        return -1;
    const float fLengthSq = u.LengthSq();
    const SPoint2D v = q - p;
    const SPoint2D vFoot = fLengthSq > 0.0f ? p + u * (v.Dot(u) / fLengthSq) : p;
    if ((vFoot - q).LengthSq() > SAME_SQ)
        return fCross > 0.0f ? 1 : (fCross < 0.0f ? -1 : 0);
    return 0;
}

// The other unit is walking into or out of a host, fetching a tool, loading or unloading, or
// ignores collisions: it has the right of way.
bool HasRightOfWay(const CAICinematic& other)
{
    const int nBehaviour = other.GetBehaviour();
    if (other.m_Unit.m_StateMovingInHouse != mhFIRST)
    {
        const bool bHarvestPassage = nBehaviour == tubHARVEST &&
                                     (other.m_HarvestPhase == hpACCUMULATION ||
                                      (other.m_HarvestPhase == hpHARVEST && other.m_Harvest.m_bComeIn != 0));
        const bool bHostPassage = (nBehaviour >= 34 && nBehaviour <= 38) ||
                                  (nBehaviour >= 40 && nBehaviour <= 43) || nBehaviour == 46 ||
                                  nBehaviour == 47 || (nBehaviour >= 50 && nBehaviour <= 53) ||
                                  nBehaviour == 59;
        if (bHarvestPassage || bHostPassage)
            return true;
    }
    switch (nBehaviour)
    {
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
        if (other.m_nEjectPhase == 1)
            return true;
        break;
    case tubLOAD_SUBJECT:
        if (other.m_nLoadPhase == 2)
            return true;
        break;
    case tubUNLOAD_SUBJECT:
    case tubUNLOAD_PASSENGER:
        if (other.m_nLoadPhase != 0)
            return true;
        break;
    case tubOUT_BIRTHHOUSE:
        return true;
    case tubIN_BERTH:
        if (other.m_nBerthPhase == 3 || other.m_nBerthPhase == 4)
            return true;
        break;
    default:
        break;
    }
    return other.m_bSkipCollision != 0;
}
} // namespace

int CAICinematic::DecideGiveWay(CEntity* pOther)
{
    if (pOther == nullptr)
        return gwNONE;
    CAICinematic* pOtherAI = pOther->GetAI();
    if (pOtherAI == nullptr || pOtherAI->GetCurrentSpeed() == 0.0f || pOtherAI->m_Unit.m_bMove != 1 ||
        !pOther->IsOperational(true))
        return gwNONE;

    CUnit& own = m_Unit;
    CUnit& other = pOtherAI->m_Unit;
    const SPoint2D* aQuad = own.m_aStepQuad;
    const SPoint2D* aOtherQuad = other.m_aStepQuad;
    if (std::fabs(aQuad[0].x - aQuad[1].x) < SAME && std::fabs(aQuad[0].y - aQuad[1].y) < SAME)
        return gwNONE;
    const SPoint2D P = Ground(own.m_vPosition);
    const SPoint2D T{m_ActionPoint.x, m_ActionPoint.y};
    const SPoint2D vToPoint = T - P;
    const float fToPointSq = vToPoint.LengthSq();
    if (fToPointSq < AT_POINT * AT_POINT)
        return gwNONE;
    const SPoint2D Po = Ground(other.m_vPosition);

    // 3. Do the two get in each other's way at all?
    bool bConflict = false;
    bool bQuadTest = true;
    if (IsRoundEntity(*pOther))
    {
        const float fOtherRadius = pOther->GetRadius();
        bConflict = DiscReachesQuad(Po, fOtherRadius, aQuad);
        if (!bConflict && own.m_bBackOff == 0)
        {
            // The corridor from the unit to its action point: the other may stand where it goes.
            static SPoint2D s_aCorridor[4];
            const float fHalfWidth = CORRIDOR_RADII * m_pOwner->GetRadius();
            const SPoint2D w = SPoint2D{vToPoint.y, -vToPoint.x} * (fHalfWidth / std::sqrt(fToPointSq));
            s_aCorridor[0] = P + w;
            s_aCorridor[1] = T + w;
            s_aCorridor[2] = T - w;
            s_aCorridor[3] = P - w;
            bConflict = DiscReachesQuad(Po, fOtherRadius, s_aCorridor);
        }
        bQuadTest = !bConflict;
    }
    else
    {
        const SEntityFootprint& footprint = pOther->GetFootprint();
        for (int i = 0; i < footprint.GetPolygonCount() && !bConflict; ++i)
        {
            const SPoint2D* pPolygon = footprint.aPolygons[i];
            const int nCount = footprint.aCounts[i];
            bConflict = PolygonsOverlap(pPolygon, nCount, aQuad, 4) ||
                        (own.m_bBackOff == 0 && PolygonsOverlap(pPolygon, nCount, aOtherQuad, 4));
        }
        bQuadTest = !bConflict;
    }
    if (bQuadTest)
        bConflict =
            !PolygonsPlainlyApart(aQuad, 4, aOtherQuad, 4) && PolygonsOverlap(aQuad, 4, aOtherQuad, 4);
    if (!bConflict)
        return gwNONE;

    // 4. Only one that lies ahead matters; head-on when each lies ahead of the other.
    SPoint2D B1, B2;
    own.GetBrakingPoint(B1);
    other.GetBrakingPoint(B2);
    const SPoint2D v = Po - P;
    const SPoint2D u = B1 - P;
    if (!(u.Dot(v) > 0.0f))
        return gwNONE;
    const bool bHeadOn = (B2 - Po).Dot(P - Po) > 0.0f;

    // 5. Head-on, each keeps to its clockwise side: the one with the other on its counter-clockwise
    // side goes on, unless the other has the right of way or is heavier.
    if (bHeadOn && !HasRightOfWay(*pOtherAI) && !(GetMass() < pOther->GetMass()))
    {
        const float c = u.x * v.y - u.y * v.x;
        if (SideOfLine(P, u, Po, c) >= 0)
            return gwNONE;
    }

    // 6. Yield: wait for one at least as fast, else pass it on the side of the action point.
    if (pOtherAI->GetCurrentSpeed() >= GetCurrentSpeed() && other.m_bMove == 1)
        return bHeadOn ? gwWAIT : gwNONE;
    const SPoint2D a = T - Po;
    const SPoint2D b = B2 - Po;
    const float k = a.y * b.x - a.x * b.y;
    return SideOfLine(Po, b, T, k) < 0 ? gwSIDE_B : gwSIDE_A;
}
