// Path following, the reach test, the straight-passage test and the braking point.
//
// The path is m_aPath (node positions, then the goal) with m_nPathIndex the point steered to. A
// path is kept until a straight passage to the goal opens, the goal moves or a re-path finds a
// new one; re-pathing happens at a random interval so that a crowd does not ask the navigation
// map in the same tick.

#include "movement/CUnit.h"

#include "core/Random.h"
#include "movement/PlaceTests.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"

#include <cmath>

namespace
{
// A goal farther than this from the path's last point has moved (compared squared).
constexpr float GOAL_MOVED_SQ = 400.0f;
// The re-path interval: base + span x r - 0.3, r in [0, 1).
constexpr float REPATH_BASE = 0.7f;
constexpr float REPATH_SPAN = 0.6f;
constexpr float REPATH_LESS = 0.3f;
// A mobile target's goal moved when a coordinate differs by this much from the path's end.
constexpr float SAME_POINT = 0.001f;

float DistanceSq(const SPoint2D& a, float x, float y)
{
    const float dx = a.x - x;
    const float dy = a.y - y;
    return dx * dx + dy * dy;
}

// The path point as a steering point, on the ground.
CVector3 OnGround(const SPoint2D& p)
{
    return CVector3(p.x, p.y, GetGroundHeight(p));
}

SNavPoint NavPointAt(const SPoint2D& p)
{
    return SNavPoint(p.x, p.y, GetGroundHeight(p));
}

bool IsMobileUnit(const CEntity* pEntity)
{
    const IMoveAsker* pAI = pEntity != nullptr ? OwnMoverOf(*pEntity) : nullptr;
    return pAI != nullptr && pAI->GetSpeedLevelCount() >= 2;
}

// A unit whose obstacle registration makes it part of the map is ignored only while it is there.
const CEntity* IgnoredInMap(const CEntity* pEntity)
{
    return pEntity != nullptr && (pEntity->m_dwEntityFlags & efIN_AI_MAP) != 0 ? pEntity : nullptr;
}
} // namespace

bool CUnit::IsPassageFree(const SNavPoint& from, const SNavPoint& to, const CEntity* pIgnore,
                          bool bFlag) const
{
    CAIMap* pMap = GetWorldAIMap(g_pWorld);
    if (pMap == nullptr || m_pAI == nullptr)
        return true;
    return pMap->IsPassageFree(m_pAI->IsFlying(), GetEntitySize(), m_pAI->GetPosition().z, from, to,
                               IgnoredInMap(pIgnore), bFlag);
}

void CUnit::FollowPath(float fTime)
{
    m_fRepathTimer += fTime;
    if (m_pAI == nullptr || m_bBackOff != 0 || IsExemptFromCollisions() || UnitLife::IsNetworkClient())
        return;
    CEntity* pTarget = m_pTarget.Get();
    const bool bMobileGoal = IsMobileUnit(pTarget);
    const SNavPoint goal = bMobileGoal ? GetEntityNavPosition(*pTarget) : m_pAI->GetActionPoint();

    // Drawn every call, used or not, so that a replay draws the same numbers.
    const float r = NextRandomFraction();
    const bool bRepathTime = m_fRepathTimer > REPATH_BASE + REPATH_SPAN * r - REPATH_LESS;

    const int nSize = m_aPath.GetSize();
    const bool bOnPath = nSize > 0 && m_nPathIndex != -1 && m_nPathIndex < nSize - 1;
    bool bGoalMoved = false;
    if (nSize > 0)
    {
        const SPoint2D& last = m_aPath[nSize - 1];
        bGoalMoved = bMobileGoal ? (std::fabs(last.x - goal.x) >= SAME_POINT ||
                                    std::fabs(last.y - goal.y) >= SAME_POINT)
                                 : DistanceSq(last, goal.x, goal.y) > GOAL_MOVED_SQ;
    }

    if (!bRepathTime && !bOnPath)
        return;
    if (!bRepathTime && !bGoalMoved)
    {
        SteerAlongPath();
        return;
    }

    m_fRepathTimer = 0.0f;
    SNavPoint position;
    GetNavPosition(position);
    const bool bFly = m_pAI->IsFlying();
    if (!IsPlaceFreeFor(*m_pAI, bFly, position, pTarget))
    {
        // No search starts from a place the unit cannot stand on: squeezed in a gap or pressed to a
        // wall it keeps the path it follows and searches again at the next re-path time. A search
        // from here would fail and end the walk as if its goal could not be reached.
        if (bOnPath)
            SteerAlongPath();
        return;
    }
    if (!IsPlaceFreeFor(*m_pAI, bFly, goal, pTarget) && m_pAI->OnGoalUnreachable())
        return;
    if (IsPassageFree(position, goal, pTarget, false))
    {
        m_aPath.RemoveAll();
        m_nPathIndex = -1;
        m_pAI->ReportChangedState();
        return;
    }
    if (bOnPath && !bGoalMoved)
    {
        SetTargetPoint(OnGround(m_aPath[m_nPathIndex]));
        const int nFarthest = GetFarthestFreePathPoint(m_nPathIndex, position, pTarget);
        bool bSearch = false;
        if (nFarthest > m_nPathIndex)
        {
            m_nPathIndex = nFarthest;
            SetTargetPoint(OnGround(m_aPath[m_nPathIndex]));
        }
        else if (!(m_bPathEndBlocked != 0 && m_nPathIndex == 0) &&
                 !IsPassageFree(position, NavPointAt(m_aPath[m_nPathIndex]), pTarget, false))
        {
            UpdateBearing();
            bSearch = true;
        }
        else
            StepPastOccupiedPathPoint(position);
        if (!bSearch)
        {
            UpdateBearing();
            m_pAI->ReportChangedState();
            return;
        }
    }
    SearchPath(position, goal, pTarget);
}

void CUnit::SteerAlongPath()
{
    SetTargetPoint(OnGround(m_aPath[m_nPathIndex]));
    if (DistanceSq(m_aPath[m_nPathIndex], m_vPosition.x, m_vPosition.y) < m_fLookAhead * m_fLookAhead)
    {
        ++m_nPathIndex;
        SetTargetPoint(OnGround(m_aPath[m_nPathIndex]));
    }
    UpdateBearing();
    m_pAI->ReportChangedState();
}

int CUnit::GetFarthestFreePathPoint(int nFrom, const SNavPoint& position, const CEntity* pTarget) const
{
    const float fDiameter = GetEntitySize();
    const int nSize = m_aPath.GetSize();
    int nPoint = nFrom;
    while (nPoint < nSize - 1)
    {
        const SPoint2D& next = m_aPath[nPoint + 1];
        if (!(DistanceSq(next, m_vTargetPoint.x, m_vTargetPoint.y) < fDiameter * fDiameter) &&
            !IsPassageFree(position, NavPointAt(next), pTarget, false))
            break;
        ++nPoint;
    }
    return nPoint;
}

void CUnit::StepPastOccupiedPathPoint(const SNavPoint& position)
{
    CEntity* pUnit = GetEntity();
    const float fDiameter = GetEntitySize();
    if (pUnit == nullptr || m_nPathIndex >= m_aPath.GetSize() - 1)
        return;
    CEntity* pThere = FindEntityAtPlace(m_aPath[m_nPathIndex], fDiameter, pUnit, false);
    if (pThere == nullptr)
        return;
    float fGap = 0.0f;
    GetFootprintDistance(pThere, pThere->m_vOrigin, pUnit, CVector3(position.x, position.y, position.z),
                         nullptr, &fGap, nullptr);
    if (fGap < fDiameter)
    {
        ++m_nPathIndex;
        SetTargetPoint(OnGround(m_aPath[m_nPathIndex]));
    }
}

void CUnit::SearchPath(const SNavPoint& position, const SNavPoint& goal, const CEntity* pTarget)
{
    m_aPath.RemoveAll();
    m_nPathIndex = -1;
    CAIMap* pMap = GetWorldAIMap(g_pWorld);
    if (pMap == nullptr ||
        !pMap->FindPath(false, GetEntitySize(), position, goal, IgnoredInMap(pTarget), &m_aPath) ||
        m_aPath.GetSize() == 0)
    {
        m_aPath.RemoveAll();
        m_pAI->OnGoalUnreachable();
        m_pAI->ReportChangedState();
        return;
    }
    // Measured against the present steering point, which has not moved yet.
    m_nPathIndex = GetFarthestFreePathPoint(0, position, pTarget);
    if (m_aPath.GetSize() >= 2)
    {
        SetTargetPoint(OnGround(m_aPath[m_nPathIndex]));
        UpdateBearing();
    }
    m_bPathEndBlocked = IsPassageFree(position, NavPointAt(m_aPath[m_nPathIndex]), pTarget, false) ? 0 : 1;
    m_pAI->ReportChangedState();
}

bool CUnit::IsReachable(const SNavPoint& point, bool bFlag, const CEntity* pIgnore) const
{
    CAIMap* pMap = GetWorldAIMap(g_pWorld);
    const CEntity* pUnit = GetEntity();
    if (pMap == nullptr || pUnit == nullptr)
        return true;
    // A unit that leans to the ground cannot stand on a wall's walk.
    if (point.m_nOwner != -1 && m_pAI->StandsAtGroundNormal())
    {
        const CThing* pThing =
            g_GameTables.m_pThingRegistry != nullptr
                ? g_GameTables.m_pThingRegistry->FindEntity(static_cast<uint32_t>(point.m_nOwner))
                : nullptr;
        const CEntity* pSurface = pThing != nullptr && pThing->HasClassBits(cbENTITY)
                                      ? static_cast<const CEntity*>(pThing)
                                      : nullptr;
        if (pSurface != nullptr && !pSurface->IsRemoved() && pSurface->GetUnitClass() >= ucWALLLIGHT &&
            pSurface->GetUnitClass() <= ucWALLTOWER)
            return false;
    }
    if (!IsPlaceFreeFor(*m_pAI, m_pAI->IsFlying(), point, pIgnore))
        return false;
    SNavPoint from;
    GetNavPosition(from);
    const float fDiameter = GetEntitySize();
    if (pMap->IsPassageFree(m_pAI->IsFlying(), fDiameter, m_pAI->GetPosition().z, from, point, pIgnore,
                            bFlag))
        return true;
    return pMap->FindPath(false, fDiameter, from, point, pIgnore, nullptr);
}

void CUnit::GetBrakingPoint(SPoint2D& vOut)
{
    const int nCount = GetGearCount();
    if (nCount == 0)
    {
        vOut = {m_vPosition.x, m_vPosition.y};
        return;
    }
    if (m_bBrakingPointValid == 0)
    {
        const float fStop = GetBrakingDistanceFrom(GetGearSpeed(nCount - 1));
        GetPointAhead(m_vBrakingPoint, m_vPosition.x, m_vPosition.y, GetEntitySize() + fStop, m_fDirection);
        m_bBrakingPointValid = 1;
    }
    vOut = m_vBrakingPoint;
}
