// The locomotion step: one movement sub-step of the controller. It pushes the unit out of overlaps,
// applies the speed state and the turn decided in the step before, leaves the unit AI's goal rules
// to choose the steering point (between BeginStep and FinishStep), and decides the turn and speed states for
// the next step from the braking corridor and the avoidance advice. It never moves the entity: the unit AI
// reads m_vPosition, m_fDirection and m_fVelocity afterwards.

#include "movement/CUnit.h"

#include "movement/Avoidance.h"
#include "movement/CorridorTests.h"
#include "movement/Proximity.h"
#include "movement/TurnTests.h"
#include "navigation/CAIMap.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// The look-ahead in diameters, for a unit that moves and for one whose first gear stands still.
constexpr float LOOK_AHEAD_DIAMETERS = 2.5f;
constexpr float LOOK_AHEAD_DIAMETERS_STILL = 0.25f;
// Below this stop distance nothing lies in the corridor worth a test.
constexpr float MIN_CORRIDOR_STOP = 0.1f;
// The avoidance advice looks this far past the stop distance.
constexpr float AVOIDANCE_MARGIN = 0.5f;
// A client may exceed the target speed by this factor to catch up with the host.
constexpr float CATCH_UP_FACTOR = 1.5f;

} // namespace

bool CUnit::BeginStep(const CVector3& vPosition, const CVector3& vOffset, float fTime)
{
    if (GetGearCount() == 0)
        return false;
    const bool bClient = CEntity::IsNetClient();
    const float fFirst = GetGearSpeed(0);

    m_vPosition = vPosition + vOffset;
    m_bBrakingPointValid = 0;
    const float fDiameter = GetEntitySize();
    m_fLookAhead = std::max(2.0f * fTime * m_fVelocity,
                            (fFirst > 0.0f ? LOOK_AHEAD_DIAMETERS : LOOK_AHEAD_DIAMETERS_STILL) * fDiameter);
    m_fPushedMass = 0.0f;

    if (bClient)
        m_bPushedOut = 0;
    else
        PushOut(fTime);

    // Those pushed aside slow the unit by their share of its mass.
    if (m_fPushedMass > 0.0f)
    {
        const float fMass = m_pAI->GetMass();
        m_fVelocity = fMass > 0.0f ? m_fVelocity * (1.0f - m_fPushedMass / fMass) : 0.0f;
        if (m_fVelocity < 0.0f)
            m_fVelocity = 0.0f;
    }

    const bool bUncapped = ApplySpeedState(bClient);
    // The gear follows the accelerated velocity; nothing before reads it.
    m_fVelocity = Accelerate(m_SpeedState, m_fVelocity, fTime, !bUncapped);
    m_nGear = GetGearForState(m_SpeedState, m_fVelocity);
    if (m_fVelocity <= fFirst)
    {
        m_nGear = 0;
        m_fVelocity = fFirst;
        m_SpeedState = ssNORM;
    }

    // The turn decided in the step before.
    if (m_TurnState == tsTURN)
    {
        const float d = FoldDegrees(m_fWantedDirection - m_fDirection);
        const float fStep = std::min(fTime * GetTurnSpeed(m_SpeedState, m_nGear, m_fVelocity), std::fabs(d));
        m_fTurnStep = d < 0.0f ? -fStep : fStep;
        m_fDirection = NormalizeAngle(m_fDirection + m_fTurnStep);
    }
    else
    {
        m_fTurnStep = 0.0f;
    }

    return true;
}

void CUnit::FinishStep(float fTime)
{
    const bool bClient = CEntity::IsNetClient();
    m_TurnState = tsNORM;
    m_SpeedState = IsAtLowestSpeed();
    SetReach(m_vPosition.x, m_vPosition.y, m_fStopDistance);

    if (m_bMove != 0)
        DecideMove(fTime, bClient);
    else if (m_bFace != 0)
        DecideFace();

    m_fWantedDirection = NormalizeAngle(m_fWantedDirection);
    if (m_bBraking != 0 && m_SpeedState != ssDOWN)
        m_SpeedState = IsAtLowestSpeed();
    m_nGear = GetGearForState(m_SpeedState, m_fVelocity);
}

bool CUnit::ApplySpeedState(bool bClient)
{
    const float fTarget = GetTargetSpeed();
    if (fTarget < m_fVelocity)
        m_SpeedState = ssDOWN;
    else if (fTarget == m_fVelocity && m_SpeedState == ssUP)
        m_SpeedState = ssNORM;
    if (!bClient)
        return false;
    // A client's unit that lags behind the host's report catches up, faster than it would walk.
    const CAIMap* pMap = GetWorldAIMap(g_pWorld);
    if (pMap == nullptr)
        return false;
    const float fHostDistance = m_pAI->GetHostReportDistance(pMap->GetMapDiagonal());
    const bool bLagging = fHostDistance < m_fTargetDistance - 0.5f * m_fVelocity;
    if (bLagging && m_pAI->IsFollowingHostWalk() && fTarget * CATCH_UP_FACTOR > m_fVelocity &&
        !m_pAI->HasOwnAnimInfo() && m_TurnState == tsNORM)
    {
        m_SpeedState = ssUP;
        return true;
    }
    return false;
}

void CUnit::DecideMove(float fTime, bool bClient)
{
    CEntity* pEntity = GetEntity();
    if (!bClient)
        FollowPath(fTime);
    UpdateStepQuad(m_vPosition.x, m_vPosition.y, m_fVelocity, m_fDirection, m_fTargetDistance);

    const SPoint2D vPosition = {m_vPosition.x, m_vPosition.y};
    CEntity* pPlatform = m_pAI->GetPlatform();
    const int nContour = m_pAI->GetPlatformContour();
    bool bBlocked = false;
    if (!IsExemptFromCollisions() && m_fStopDistance > MIN_CORRIDOR_STOP && !bClient)
    {
        if (m_bRecomputeAvoidance != 0)
        {
            m_Avoidance =
                ComputeAvoidanceAdvice(pEntity, vPosition, m_fStopDistance + AVOIDANCE_MARGIN, m_fBearing,
                                       m_pTarget.Get(), m_aObstacles, pPlatform, nContour);
            m_bRecomputeAvoidance = 0;
        }
        bBlocked = m_nAvoidState == 3 || IsCorridorBlocked(pEntity, vPosition, m_aStepQuad, m_fStopDistance,
                                                           m_aObstacles, pPlatform, nContour);
    }

    auto canTurnTo = [&](float fWanted)
    { return CanTurn(pEntity, vPosition, m_fDirection, fWanted - m_fDirection, m_aObstacles); };
    // F: turn while adapting the speed; G: keep the heading, speed towards the target; H: keep the
    // heading and arrive.
    auto outcomeF = [&]()
    {
        m_TurnState = tsTURN;
        m_SpeedState = bBlocked ? IsAtLowestSpeed() : ChooseSpeedStateWhileTurning(fTime);
    };
    auto outcomeG = [&]()
    {
        m_TurnState = tsNORM;
        m_SpeedState = bBlocked ? IsAtLowestSpeed() : SpeedStateTowardsTarget();
    };
    auto outcomeH = [&]()
    {
        m_TurnState = tsNORM;
        m_SpeedState = bBlocked ? IsAtLowestSpeed() : SpeedStateForArrival();
    };

    const SAvoidance& advice = m_Avoidance;
    const int nKind = advice.m_nKind;
    if (nKind == avNOTHING || (nKind == avSIDE_A && m_nAvoidState != 1) ||
        (nKind == avSIDE_B && m_nAvoidState != 2))
    {
        float fWanted = m_fBearing + advice.m_fAngleA;
        if (m_nAvoidState != 2)
            fWanted += advice.m_fAngleB;
        m_fWantedDirection = NormalizeAngle(fWanted);
        m_nAvoidSide = nKind == avNOTHING ? 0 : nKind;
        if (IsHeadingWithin(m_fWantedDirection, bBlocked))
            outcomeH();
        else if (canTurnTo(m_fWantedDirection))
            outcomeF();
        else
            outcomeG();
        return;
    }
    if (nKind == avBOTH_SIDES)
    {
        float L = 0.0f;
        float M = 0.0f;
        const float A = advice.m_fAngleA;
        const float B = advice.m_fAngleB;
        if (m_nAvoidState == 1)
        {
            L = B, M = A, m_nAvoidSide = 2;
        }
        else if (m_nAvoidState == 2)
        {
            L = A, M = B, m_nAvoidSide = 1;
        }
        else if (m_nAvoidState == 0 || m_nAvoidState == 3)
        {
            if (m_nAvoidSide == 2)
                L = B, M = A;
            else if (m_nAvoidSide == 1)
                L = A, M = B;
            else if (std::fabs(A) < std::fabs(B))
                L = A, M = B, m_nAvoidSide = 1;
            else
                L = B, M = A, m_nAvoidSide = 2;
        }
        // One degree more in the same sense keeps the unit clear of the edge it steers past.
        const float fSign = L > 0.0f ? 1.0f : (L < 0.0f ? -1.0f : 0.0f);
        m_fWantedDirection = NormalizeAngle(m_fBearing + L + fSign);
        if (IsHeadingWithin(m_fWantedDirection, bBlocked))
        {
            outcomeH();
            return;
        }
        if (canTurnTo(m_fWantedDirection))
        {
            outcomeF();
            return;
        }
        m_fWantedDirection = NormalizeAngle(m_fBearing + M);
        if (IsHeadingWithin(m_fWantedDirection, bBlocked))
        {
            if (bBlocked)
            {
                m_TurnState = tsTURN;
                m_SpeedState = IsAtLowestSpeed();
            }
            else
            {
                outcomeH();
            }
        }
        else if (canTurnTo(m_fWantedDirection))
        {
            outcomeF();
        }
        else
        {
            outcomeG();
        }
        return;
    }
    if (nKind == avBLOCKED)
    {
        m_nAvoidSide = 0;
        m_SpeedState = IsAtLowestSpeed();
        m_fWantedDirection = m_fBearing;
        if (IsHeadingWithin(m_fWantedDirection, bBlocked))
            m_TurnState = tsNORM;
        else
            m_TurnState = canTurnTo(m_fWantedDirection) ? tsTURN : tsNORM;
    }
    // Kind 1 while avoiding on side 1, kind 2 on side 2: the defaults stand.
}

void CUnit::DecideFace()
{
    UpdateStepQuad(m_vPosition.x, m_vPosition.y, m_fVelocity, m_fDirection, m_fTargetDistance);
    m_SpeedState = IsAtLowestSpeed();
    m_fWantedDirection = m_fBearing;
    if (IsHeadingWithin(m_fWantedDirection, false))
    {
        m_TurnState = tsNORM;
        return;
    }
    if (CanTurn(GetEntity(), {m_vPosition.x, m_vPosition.y}, m_fDirection, m_fWantedDirection - m_fDirection,
                m_aObstacles))
    {
        m_TurnState = tsTURN;
        return;
    }
    m_TurnState = tsNORM;
    m_SpeedState = SpeedStateTowardsTarget();
}
