#include "movement/CorridorTests.h"

#include "movement/CUnit.h"
#include "movement/CollisionGeometry.h"
#include "movement/FootprintTests.h"
#include "movement/PlaceTests.h"
#include "movement/UnitQueryBuffers.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CHandicap.h"
#include "units/CEntity.h"

#include <cmath>
#include <cstdint>

using namespace CollisionGeometry;

namespace
{
// The obstacle flag word of a record reported as a whole. Below the done bit such a word keeps how
// many records after it are done too, so a pass that has reported many records steps over them
// instead of reading every word again each time it is asked for the next one.
constexpr uint32_t RECORD_DONE = 0x80000000u;
constexpr uint32_t DONE_RUN = 0x7FFFFFFFu;
// Footprint polygons with a flag bit of their own; the rest of a larger footprint is never tested.
constexpr int TRACKED_POLYGONS = 31;
// A corridor shorter (or narrower) than this has no reciprocal: it passes 0 for both.
constexpr float MIN_CORRIDOR_SIDE = 0.0001f;

SPoint2D Planar(const CVector3& v)
{
    return {v.x, v.y};
}

// The other unit lies ahead of this one and drives away from it at least as fast: it cannot be run
// into before it is gone. Both need a unit AI.
bool IsDrivingAway(const CEntity* pUnit, const SPoint2D& p, const CEntity& other)
{
    IMoveAsker* pOwnAI = MoverOf(*pUnit);
    IMoveAsker* pOtherAI = MoverOf(other);
    if (pOwnAI == nullptr || pOtherAI == nullptr)
        return false;
    const SPoint2D o = Planar(other.m_vOrigin);
    SPoint2D b1, b2;
    pOwnAI->GetController().GetBrakingPoint(b1);
    pOtherAI->GetController().GetBrakingPoint(b2);
    // Evaluated negated and tested by sign bit: a product of +0 counts as ahead of the unit.
    const float fAhead = -((b1 - p).Dot(o - p));
    const float fBehind = -((b2 - o).Dot(p - o));
    return std::signbit(fAhead) && !std::signbit(fBehind) &&
           !(pOtherAI->GetCurrentSpeed() < pOwnAI->GetCurrentSpeed()) &&
           pOtherAI->GetController().m_bMove == 1;
}

// Marks polygon j of a footprint of nPolygons reported; the whole record once every tracked one is.
void MarkPolygon(int32_t& nWord, int j, int nPolygons)
{
    uint32_t dwWord = static_cast<uint32_t>(nWord) | (1u << j);
    const int nTracked = nPolygons < TRACKED_POLYGONS ? nPolygons : TRACKED_POLYGONS;
    const uint32_t dwAll = (1u << nTracked) - 1u;
    if ((dwWord & dwAll) == dwAll)
        dwWord = RECORD_DONE;
    nWord = static_cast<int32_t>(dwWord);
}

// The unit's own braking point is fixed once it is first asked for in a step, and the units that
// ask after it read that one. The pass asks for it at the first moving record it weighs, as the
// driving-away test always did, though that test itself now waits until a record touches the
// corridor: the other unit's AI is only read for records that could block.
void FixOwnBrakingPoint(const CEntity* pUnit, const CEntity& other, bool& bFixed)
{
    if (bFixed)
        return;
    IMoveAsker* pOwnAI = MoverOf(*pUnit);
    if (pOwnAI == nullptr || MoverOf(other) == nullptr)
        return;
    SPoint2D b1;
    pOwnAI->GetController().GetBrakingPoint(b1);
    bFixed = true;
}

// The walk of NextOpenRecord over a run of done records from i.
[[gnu::noinline]] int SkipDoneRecords(int32_t* pFlags, int i, int nCount)
{
    int nOpen = i;
    while (nOpen < nCount && (static_cast<uint32_t>(pFlags[nOpen]) & RECORD_DONE) != 0)
        nOpen += 1 + static_cast<int>(static_cast<uint32_t>(pFlags[nOpen]) & DONE_RUN);
    if (nOpen > nCount)
        nOpen = nCount;
    for (int k = i; k < nOpen;)
    {
        const int nNext = k + 1 + static_cast<int>(static_cast<uint32_t>(pFlags[k]) & DONE_RUN);
        pFlags[k] = static_cast<int32_t>(RECORD_DONE | static_cast<uint32_t>(nOpen - k - 1));
        k = nNext;
    }
    return nOpen;
}

// The first record from i on that is not done in this pass (nCount when none is). Every done word
// passed on the way is pointed at the answer, so a later call crosses the same run in one step. Most
// records are open: those are answered inline, without the walk.
inline int NextOpenRecord(int32_t* pFlags, int i, int nCount)
{
    if (i >= nCount)
        return nCount;
    if ((static_cast<uint32_t>(pFlags[i]) & RECORD_DONE) == 0)
        return i;
    return SkipDoneRecords(pFlags, i, nCount);
}

bool PointInRect(const SPoint2D& p, const SRect2D& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

// A surface edge is looked at only when an end lies in the corridor's bounds or it crosses one of
// their sides.
bool SegmentMeetsRect(const SPoint2D& a, const SPoint2D& b, const SRect2D& r)
{
    if (PointInRect(a, r) || PointInRect(b, r))
        return true;
    const SPoint2D aCorners[4] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    for (int s = 0; s < 4; ++s)
        if (SegmentsCross(a, b, aCorners[s], aCorners[(s + 1) & 3]))
            return true;
    return false;
}

bool RectsOverlapStrictly(const SRect2D& a, const SRect2D& b)
{
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}
} // namespace

bool IsCorridorBlocked(const CEntity* pUnit, const SPoint2D& vPosition, const SPoint2D aCorridor[4],
                       float fStopDistance, const CDynArray<SNearObstacle>& aObstacles,
                       const CEntity* pPlatform, int nContour)
{
    if (pUnit == nullptr)
        return false;
    ClearVisitFlags(aObstacles.GetSize(), pPlatform, nContour);
    const SRect2D rcBounds = BoundingRectOfPoints(aCorridor, 4);
    float fL = fStopDistance, fInvL = 0.0f;
    if (std::fabs(fL) < MIN_CORRIDOR_SIDE)
        fL = 0.0f;
    else
        fInvL = 1.0f / fL;
    const float fD = pUnit->GetDiameter();
    const float fInvD = std::fabs(fD) < MIN_CORRIDOR_SIDE ? 0.0f : 1.0f / fD;
    const SNearObstacle* pFound =
        FindCorridorObstacle(pUnit, vPosition, rcBounds, aCorridor, fL, fInvL, fL * fL, fD, fInvD, fD * fD,
                             aObstacles, false, nullptr);
    if (pFound != nullptr || pPlatform == nullptr)
        return pFound != nullptr;
    int nPoints = 0;
    return FindPlatformObstacle(pPlatform, nContour, rcBounds, aCorridor, nPoints) != nullptr;
}

const SNearObstacle* FindCorridorObstacle(const CEntity* pUnit, const SPoint2D& vPosition,
                                          const SRect2D& rcBounds, const SPoint2D aCorridor[4], float fL,
                                          float fInvL, float fL2, float fD, float fInvD, float fD2,
                                          const CDynArray<SNearObstacle>& aObstacles, bool bAdmitGaveWay,
                                          int* pPolygon)
{
    int32_t* pFlags = GetObstacleFlags();
    // Records past the flags cleared for this pass cannot be tracked; without a pass there is none.
    int nCount = aObstacles.GetSize();
    if (pFlags == nullptr || pUnit == nullptr)
        return nullptr;
    if (nCount > GetObstacleFlagCapacity())
        nCount = GetObstacleFlagCapacity();
    bool bOwnBrakingFixed = false;
    for (int i = NextOpenRecord(pFlags, 0, nCount); i < nCount; i = NextOpenRecord(pFlags, i + 1, nCount))
    {
        const SNearObstacle& record = aObstacles[i];
        if (record.m_bTarget != 0 || record.m_bPassable != 0 || (record.m_bGaveWay != 0 && !bAdmitGaveWay))
            continue;
        CEntity* pEntity = record.m_pEntity;
        if (pEntity == nullptr)
        {
            if (RectsTouch(record.m_Rect, rcBounds) && PolygonOverlapsRect(aCorridor, 4, record.m_Rect))
            {
                pFlags[i] = static_cast<int32_t>(RECORD_DONE);
                return &record;
            }
            continue;
        }
        // A platform the unit stands on, or whose way up the corridor takes, is the platform test's.
        if (const CEntityContourMaps* pMaps = pEntity->m_pContourMaps)
            if (pMaps->FindContourUnder(pUnit) != -1 || pMaps->IsPolygonInExit(pUnit, rcBounds, aCorridor, 4))
                continue;
        FixOwnBrakingPoint(pUnit, *pEntity, bOwnBrakingFixed);
        if (IsRoundEntity(*pEntity))
        {
            // Most neighbours stand beside the corridor, not in it: the bounds tell them at once.
            const SPoint2D vCentre = Planar(pEntity->m_vOrigin);
            const float fRadius = pEntity->GetRadius();
            if (IsDiscPlainlyClearOfRect(vCentre, fRadius, rcBounds))
                continue;
            if (DiscOverlapsQuad(vCentre, fRadius, aCorridor, fL, fInvL, fL2, fD, fInvD, fD2) &&
                !IsDrivingAway(pUnit, vPosition, *pEntity))
            {
                pFlags[i] = static_cast<int32_t>(RECORD_DONE);
                return &record;
            }
            continue;
        }
        const SEntityFootprint& footprint = pEntity->GetFootprint();
        if (!RectsTouch(footprint.rcBounds, rcBounds) || IsDrivingAway(pUnit, vPosition, *pEntity))
            continue;
        const int nPolygons = footprint.GetPolygonCount();
        for (int j = 0; j < nPolygons && j < TRACKED_POLYGONS; ++j)
        {
            if ((static_cast<uint32_t>(pFlags[i]) & (1u << j)) != 0)
                continue;
            if (PolygonsOverlap(aCorridor, 4, footprint.aPolygons[j], footprint.aCounts[j]))
            {
                MarkPolygon(pFlags[i], j, nPolygons);
                if (pPolygon != nullptr)
                    *pPolygon = j;
                return &record;
            }
        }
    }
    return nullptr;
}

const SPoint2D* FindPlatformObstacle(const CEntity* pPlatform, int nContour, const SRect2D& rcBounds,
                                     const SPoint2D aCorridor[4], int& nPointCount)
{
    if (pPlatform == nullptr || pPlatform->m_pContourMaps == nullptr || nContour < 0)
        return nullptr;
    const CEntityContourMaps& maps = *pPlatform->m_pContourMaps;
    const uint32_t dwContour = static_cast<uint32_t>(nContour);

    // The surface's edges that are no exit: the unit must not walk off the platform.
    int32_t* pEdgeFlags = GetHandicapFlags();
    const int nEdgeFlags = GetHandicapFlagCapacity();
    const uint32_t dwEdges = maps.GetBorderSegmentCount(dwContour);
    for (uint32_t j = 0; j < dwEdges && pEdgeFlags != nullptr && static_cast<int64_t>(j) < nEdgeFlags; ++j)
    {
        if (pEdgeFlags[j] != 0)
            continue;
        nPointCount = 0;
        uint32_t dwPoints = 0;
        const SPoint2D* pEdge = maps.GetBorderSegment(dwContour, j, &dwPoints);
        if (pEdge == nullptr)
            continue;
        nPointCount = static_cast<int>(dwPoints);
        const SPoint2D& a = pEdge[0];
        const SPoint2D& b = pEdge[1];
        if (!SegmentMeetsRect(a, b, rcBounds))
            continue;
        if (SegmentCrossesPolygon(a, b, aCorridor, 4) ||
            (std::fabs(a.x - aCorridor[0].x) < 0.001f && std::fabs(a.y - aCorridor[0].y) < 0.001f) ||
            PointInQuadTolerant(a, aCorridor))
        {
            pEdgeFlags[j] = 1;
            return pEdge;
        }
    }

    // The holes in the surface, by their slots in the surface map's shape pool.
    int32_t* pHoleFlags = GetNodeFlags();
    const int nHoleFlags = GetNodeFlagCapacity();
    if (pHoleFlags == nullptr)
        return nullptr;
    for (int32_t k = maps.GetFirstHandicapIndex(dwContour); k >= 0;
         k = maps.GetNextHandicapIndex(dwContour, k))
    {
        if (k >= nHoleFlags || pHoleFlags[k] != 0)
            continue;
        const CHandicap* pHole = maps.GetHandicapSlot(dwContour, static_cast<uint32_t>(k));
        if (pHole == nullptr)
            continue;
        const int nPoints = static_cast<int>(pHole->m_dwPoints);
        nPointCount = nPoints;
        if (nPoints <= 0 || pHole->m_pPoints == nullptr)
            continue;
        if (RectsOverlapStrictly(BoundingRectOfPoints(pHole->m_pPoints, nPoints), rcBounds) &&
            PolygonsOverlap(aCorridor, 4, pHole->m_pPoints, nPoints))
        {
            pHoleFlags[k] = 1;
            return pHole->m_pPoints;
        }
    }
    return nullptr;
}
