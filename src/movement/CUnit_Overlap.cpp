// The overlap test of the locomotion step and the push-out it drives: who overlaps the unit, who is
// pushed aside or trampled, which way is out, and whether a point is free for the unit.

#include "movement/CUnit.h"

#include "core/CDynArray.h"
#include "landscape/CLandscape.h"
#include "movement/FootprintTests.h"
#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CHandicap.h"
#include "units/AreEnemies.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// Pushed out at this many world units a second.
constexpr float PUSH_OUT_SPEED = 2.0f;
// The rotated probes of a blocked push-out: 5 degrees apart on each side, up to 85.
constexpr int PROBE_STEP_DEGREES = 5;
constexpr int PROBE_COUNT_PER_SIDE = 17;
// Trampling an enemy costs it this many hit points a second.
constexpr float TRAMPLE_DAMAGE = 3.0f;
// Standing in an obstacle on ground this steep (normal z below) costs the unit itself.
constexpr float STEEP_NORMAL_Z = 0.5f;
constexpr float STEEP_DAMAGE = 90.0f;
// A mass this much lighter than the unit's own is not felt.
constexpr float UNFELT_MASS_DIFFERENCE = 600.0f;

// The escape vectors of one overlap test, shared by every unit; valid only during one test.
CDynArray<SPoint2D>& EscapeVectors()
{
    static CDynArray<SPoint2D> s_aVectors{10};
    return s_aVectors;
}

CLandscape* GetLandscape()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
}

// The terrain normal at the point (smooth or not); straight up without a landscape.
CVector3 GroundNormal(const SPoint2D& p, bool bSmooth)
{
    CVector3 vNormal(0.0f, 0.0f, 1.0f);
    if (const CLandscape* pLandscape = GetLandscape())
    {
        const CVector3 vPoint(p.x, p.y, 0.0f);
        if (bSmooth)
            pLandscape->GetSmoothNormal(vNormal, vPoint);
        else
            pLandscape->GetNormal(vNormal, vPoint);
    }
    return vNormal;
}

SPoint2D NormalisedOrZero(const SPoint2D& v)
{
    const float fLengthSq = v.x * v.x + v.y * v.y;
    if (fLengthSq <= GEOM_ZERO_LENGTH_SQ)
        return {0.0f, 0.0f};
    const float fLength = std::sqrt(fLengthSq);
    return {v.x / fLength, v.y / fLength};
}

// A unit that moves by itself: it has a unit AI with two or more gears.
bool IsMobileUnit(const CEntity* pEntity)
{
    const IMoveAsker* pAI = pEntity != nullptr ? OwnMoverOf(*pEntity) : nullptr;
    return pAI != nullptr && pAI->GetSpeedLevelCount() > 1;
}

// Whether the unit at p overlaps a mobile unit with a lower thing id that it may not push aside.
bool OverlapsLowerIdUnit(const CDynArray<SNearObstacle>& aObstacles, CEntity* pEntity, const SPoint2D& p)
{
    for (const SNearObstacle& obstacle : aObstacles)
    {
        CEntity* pOther = obstacle.m_pEntity;
        if (pOther != nullptr && pOther->m_dwId < pEntity->m_dwId && obstacle.m_bPassable == 0 &&
            IsMobileUnit(pOther) && UnitOverlapsEntity(pEntity, p, pOther) &&
            !CanPushAside(pEntity, pOther, false))
            return true;
    }
    return false;
}

bool RectHoldsStrictly(const SRect2D& rc, const SPoint2D& p)
{
    return p.x > rc.left && p.x < rc.right && p.y > rc.bottom && p.y < rc.top;
}

bool IsDying(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efDEAD) != 0 || pEntity->IsRemoved();
}

// Whether the point lies inside or on one of the footprint's polygons (even-odd; within 0.001 of a
// vertex or on an edge counts as inside).
bool FootprintHolds(CEntity& entity, const SPoint2D& p)
{
    const SEntityFootprint& footprint = entity.GetFootprint();
    for (int i = 0; i < footprint.GetPolygonCount(); ++i)
    {
        if (PointInPolygon(p, footprint.aPolygons[i], footprint.aCounts[i]) != ppOUTSIDE)
            return true;
    }
    return false;
}

// Calls pfn with every edge of the platform's surface and then every hole in it (the shapes the
// corridor test meets on a platform); stops at the first true answer and returns it.
template <typename TFn>
bool AnyPlatformShape(const CEntity* pPlatform, int nContour, TFn pfn)
{
    if (pPlatform == nullptr || nContour < 0 || pPlatform->m_pContourMaps == nullptr)
        return false;
    const CEntityContourMaps& maps = *pPlatform->m_pContourMaps;
    const uint32_t dwContour = static_cast<uint32_t>(nContour);
    const uint32_t dwEdges = maps.GetBorderSegmentCount(dwContour);
    for (uint32_t j = 0; j < dwEdges; ++j)
    {
        uint32_t dwPoints = 0;
        const SPoint2D* pEdge = maps.GetBorderSegment(dwContour, j, &dwPoints);
        if (pEdge != nullptr && dwPoints > 0 && pfn(pEdge, static_cast<int>(dwPoints)))
            return true;
    }
    for (int32_t k = maps.GetFirstHandicapIndex(dwContour); k >= 0;
         k = maps.GetNextHandicapIndex(dwContour, k))
    {
        const CHandicap* pHole = maps.GetHandicapSlot(dwContour, static_cast<uint32_t>(k));
        if (pHole != nullptr && pHole->m_dwPoints > 0 && pHole->m_pPoints != nullptr &&
            pfn(pHole->m_pPoints, static_cast<int>(pHole->m_dwPoints)))
            return true;
    }
    return false;
}
} // namespace

bool CUnit::IsPointFree(const SPoint2D& vPoint) const
{
    CEntity* pEntity = GetEntity();
    if (pEntity == nullptr)
        return false;
    const float dx = vPoint.x - m_vPosition.x;
    const float dy = vPoint.y - m_vPosition.y;
    const float fReach = m_Reach.m_fSide - GetEntityHalfSize();
    if (dx * dx + dy * dy > fReach * fReach && std::sqrt(dx * dx + dy * dy) > fReach)
        return false;
    for (const SNearObstacle& obstacle : m_aObstacles)
    {
        if (obstacle.m_pEntity != nullptr)
        {
            // Units that move give way by themselves: only what stands still holds a place.
            if (IsMobileUnit(obstacle.m_pEntity))
                continue;
            if (UnitOverlapsEntity(pEntity, vPoint, obstacle.m_pEntity))
                return false;
        }
        else if (UnitOverlapsRect(pEntity, vPoint, obstacle.m_Rect))
        {
            return false;
        }
    }
    return !AnyPlatformShape(m_pAI->GetPlatform(), m_pAI->GetPlatformContour(),
                             [&](const SPoint2D* pPoints, int nCount)
                             {
                                 const SRect2D rc = BoundingRectOfPoints(pPoints, nCount);
                                 return UnitOverlapsPolygon(pEntity, vPoint, pPoints, nCount, rc);
                             });
}

bool CUnit::GetOverlapEscape(float fTime, float* pMass, SPoint2D* pDirection, bool& bImmobile)
{
    bImmobile = false;
    CDynArray<SPoint2D>& aVectors = EscapeVectors();
    aVectors.RemoveAll();
    CEntity* pEntity = GetEntity();
    if (pEntity == nullptr)
    {
        if (pDirection != nullptr)
            *pDirection = {0.0f, 0.0f};
        return false;
    }
    const SPoint2D p = {m_vPosition.x, m_vPosition.y};
    // The unit's half size and mass matter only once it overlaps one it may push aside or trample
    // (most steps overlap nobody): they are taken there, before any damage is dealt.
    float r = 0.0f, fOwnMass = 0.0f;
    bool bOwnKnown = false;
    auto takeOwnFigures = [&]
    {
        if (bOwnKnown)
            return;
        r = GetEntityHalfSize();
        fOwnMass = m_pAI->GetMass();
        bOwnKnown = true;
    };

    for (const SNearObstacle& obstacle : m_aObstacles)
    {
        CEntity* pOther = obstacle.m_pEntity;
        SPoint2D vCentre;
        if (pOther != nullptr)
        {
            vCentre = {pOther->m_vOrigin.x, pOther->m_vOrigin.y};
            if (!UnitOverlapsEntity(pEntity, p, pOther))
                continue;
        }
        else
        {
            vCentre = obstacle.m_Rect.GetCentre();
            if (!UnitOverlapsRect(pEntity, p, obstacle.m_Rect))
                continue;
        }
        if (!bImmobile && !IsMobileUnit(pOther))
            bImmobile = true;

        if (pOther != nullptr &&
            (obstacle.m_bPassable != 0 || CanPushAside(pEntity, pOther, obstacle.m_bPassable != 0)))
        {
            takeOwnFigures();
            const bool bDying = IsDying(pOther);
            if (obstacle.m_bPassable != 0 && AreEnemies(pEntity, pOther) && !bDying)
            {
                const float dx = vCentre.x - p.x;
                const float dy = vCentre.y - p.y;
                const bool bTrampled =
                    IsRoundEntity(*pEntity) ? dx * dx + dy * dy < r * r : FootprintHolds(*pEntity, vCentre);
                if (bTrampled)
                {
                    const CVector3 vNormal = GroundNormal(p, true);
                    pOther->Damage(pEntity, 0, TRAMPLE_DAMAGE * fTime, &m_vPosition, -1, 0, &m_vPosition,
                                   &vNormal, true);
                }
            }
            if (pMass != nullptr && fOwnMass - pOther->GetMass() < UNFELT_MASS_DIFFERENCE && !IsDying(pOther))
                *pMass += pOther->GetMass();
            continue;
        }
        if (pDirection == nullptr)
        {
            aVectors.Add({0.0f, 0.0f});
            continue;
        }
        SPoint2D v = {p.x - vCentre.x, p.y - vCentre.y};
        if (ArePointsNear(p, vCentre))
        {
            // Two units on one spot (a newborn at a door another has not left yet) sent the same
            // way would move together and never part: the one with the lower thing id goes the
            // other way.
            const bool bOtherWay = pOther != nullptr && pOther->m_dwId > pEntity->m_dwId;
            v = {bOtherWay ? -1.0f : 1.0f, 0.0f};
        }
        else if (pOther == nullptr && RectHoldsStrictly(obstacle.m_Rect, p))
        {
            // Inside a plain obstacle: out down the slope of the ground.
            const CVector3 vCentreNormal = GroundNormal(vCentre, false);
            if (std::fabs(vCentreNormal.x) >= GEOM_EPSILON || std::fabs(vCentreNormal.y) >= GEOM_EPSILON)
                v = {vCentreNormal.x, vCentreNormal.y};
            takeOwnFigures();
            if (GroundNormal(p, false).z < STEEP_NORMAL_Z)
                pEntity->Damage(nullptr, 0, STEEP_DAMAGE * fTime, &m_vPosition, -1, 0, &m_vPosition, nullptr,
                                true);
        }
        aVectors.Add(NormalisedOrZero(v));
    }

    AnyPlatformShape(m_pAI->GetPlatform(), m_pAI->GetPlatformContour(),
                     [&](const SPoint2D* pPoints, int nCount)
                     {
                         const SRect2D rc = BoundingRectOfPoints(pPoints, nCount);
                         if (!UnitOverlapsPolygon(pEntity, p, pPoints, nCount, rc))
                             return false;
                         if (pDirection != nullptr)
                         {
                             bImmobile = true;
                             const SPoint2D vCentre = rc.GetCentre();
                             aVectors.Add(ArePointsNear(p, vCentre)
                                              ? SPoint2D{1.0f, 0.0f}
                                              : NormalisedOrZero({p.x - vCentre.x, p.y - vCentre.y}));
                         }
                         return false;
                     });

    SPoint2D vSum = {0.0f, 0.0f};
    for (const SPoint2D& v : aVectors)
        vSum = {vSum.x + v.x, vSum.y + v.y};
    if (pDirection != nullptr)
        *pDirection = NormalisedOrZero(vSum);
    return aVectors.GetSize() > 0;
}

void CUnit::PushOut(float fTime)
{
    bool bOverlap = false;
    bool bImmobile = false;
    SPoint2D vEscape = {0.0f, 0.0f};
    if (!IsExemptFromCollisions() && GetGearCount() > 1 &&
        (m_aObstacles.GetSize() > 0 || m_pAI->GetPlatform() != nullptr))
        bOverlap = GetOverlapEscape(fTime, &m_fPushedMass, &vEscape, bImmobile);
    m_bPushedOut = bOverlap ? 1 : 0;
    if (!bOverlap)
        return;

    if (bImmobile && m_bFreePointSet != 0 && IsPointFree({m_vFreePoint.x, m_vFreePoint.y}))
    {
        m_vPosition = m_vFreePoint;
        return;
    }
    const float fPush = PUSH_OUT_SPEED * fTime;
    CVector3 vCandidate(m_vPosition.x + vEscape.x * fPush, m_vPosition.y + vEscape.y * fPush, m_vPosition.z);
    const float fHeading = m_fDirection * RADIANS_PER_DEGREE;
    if (vEscape.x * std::cos(fHeading) + vEscape.y * std::sin(fHeading) <= 0.0f)
    {
        // Pushed backwards: a moving unit stays where it is, and every unit stops. Not out of a
        // wall: the velocity never drops below the first gear's, so a unit that stood still in
        // one with the way out behind it would stand there for good. For the same reason two
        // units overlapping face to face would hold each other for good: the one with the higher
        // thing id gives way.
        CEntity* pEntity = GetEntity();
        if (m_fVelocity > 0.0f && !bImmobile &&
            !(pEntity != nullptr &&
              OverlapsLowerIdUnit(m_aObstacles, pEntity, {m_vPosition.x, m_vPosition.y})))
            vCandidate = m_vPosition;
        m_nGear = 0;
        m_fVelocity = GetGearSpeed(0);
        m_SpeedState = ssNORM;
    }
    if (bImmobile)
    {
        m_bFreePointSet = 0;
        m_vPosition = vCandidate;
        return;
    }
    if (IsPointFree({vCandidate.x, vCandidate.y}))
    {
        m_vPosition = vCandidate;
        SetFreePoint(m_vPosition);
        return;
    }
    // Probes turned away from the blocked way, alternating sides, widening by 5 degrees.
    CVector3 vProbe = vCandidate;
    for (int i = 1; i <= PROBE_COUNT_PER_SIDE; ++i)
    {
        for (const int nSign : {1, -1})
        {
            const float fAngle = static_cast<float>(nSign * i * PROBE_STEP_DEGREES) * RADIANS_PER_DEGREE;
            const float c = std::cos(fAngle);
            const float s = std::sin(fAngle);
            const SPoint2D vTurned = {vEscape.x * c - vEscape.y * s, vEscape.x * s + vEscape.y * c};
            vProbe =
                CVector3(m_vPosition.x + vTurned.x * fPush, m_vPosition.y + vTurned.y * fPush, m_vPosition.z);
            if (IsPointFree({vProbe.x, vProbe.y}))
            {
                m_vPosition = vProbe;
                SetFreePoint(m_vPosition);
                return;
            }
        }
    }
    m_vPosition = m_bFreePointSet != 0 ? m_vFreePoint : vProbe;
}

void CUnit::DropRemovedObstacles()
{
    // Every sub-step of every unit comes here and almost never finds a removed entity: a plain look
    // first, and the list is rebuilt only when one is there.
    for (const SNearObstacle& obstacle : m_aObstacles)
    {
        if (obstacle.m_pEntity != nullptr && obstacle.m_pEntity->IsRemoved())
        {
            DropObstaclesIf([](const CEntity& entity) { return entity.IsRemoved(); });
            return;
        }
    }
}
