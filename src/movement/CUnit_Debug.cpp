// The locomotion controller's debug overlays: its state lines beside the unit, and its path,
// reach square, braking corridor, directions and avoidance advice in the world.

#include "movement/CUnit.h"

#include "movement/Proximity.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t TEXT_COLOUR = 0xFF00FF00;
constexpr uint32_t PATH_COLOUR = 0xFF00FFFF;
constexpr uint32_t REACH_COLOUR = 0xFFFFFF00;
constexpr uint32_t WANTED_COLOUR = 0xFFFF0000;
constexpr uint32_t HEADING_COLOUR = 0xFFFFFFFF;
constexpr uint32_t STEER_COLOUR = 0xFF00FF00;
// The same value as WANTED_COLOUR, so a line of this colour starting at the unit can be the wanted
// direction or the chosen way round. The two differ in length: one is m_fStopDistance long, the
// other ends at an avoidance point.
constexpr uint32_t CHOSEN_SIDE_COLOUR = 0xFFFF0000;
constexpr uint32_t OTHER_SIDE_COLOUR = 0xFF0000FF;
constexpr int LINE_STEP = 10;
// Paths and steering lines float this high over the ground.
constexpr float LIFT = 2.0f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

// May return null, so both drawing methods test the result before using it.
D3DWrapper* FindWrapper()
{
    return g_pD3DWrapper;
}

// The ground is sampled at this one point, so a long line between two lifted ends does not follow
// the terrain between them.
CVector3 AboveGround(const SPoint2D& p)
{
    return CVector3(p.x, p.y, GetGroundHeight(p) + LIFT);
}

// Angles run from the +x axis towards +y and the height is kept: 90 degrees and length 5 move the
// point by about (0, 5, 0).
CVector3 Along(const CVector3& vFrom, float fDegrees, float fLength)
{
    const float fAngle = fDegrees * RADIANS_PER_DEGREE;
    return vFrom + CVector3(std::cos(fAngle) * fLength, std::sin(fAngle) * fLength, 0.0f);
}
} // namespace

// Returns the y of the next free line so that a caller can go on below. From 100.7 the lines stand
// at 100, 110 and 120 and the result is 130, or 140 with the workhouse line. Without a wrapper
// fScreenY comes back unchanged.
float CUnit::DrawDebugInfo(float fScreenX, float fScreenY) const
{
    D3DWrapper* pWrapper = FindWrapper();
    if (pWrapper == nullptr)
        return fScreenY;
    char szLine[160];
    const int nX = static_cast<int>(fScreenX);
    int nY = static_cast<int>(fScreenY);
    std::snprintf(szLine, sizeof(szLine), "m_SpeedState = %s, m_TurnState = %s",
                  GetSpeedStateName(m_SpeedState), GetTurnStateName(m_TurnState));
    pWrapper->DrawDebugText(nX, nY, TEXT_COLOUR, szLine, true);
    nY += LINE_STEP;
    std::snprintf(szLine, sizeof(szLine), "m_fVelocity = %.2f, m_fDirection = %.2f", m_fVelocity,
                  m_fDirection);
    pWrapper->DrawDebugText(nX, nY, TEXT_COLOUR, szLine, true);
    nY += LINE_STEP;
    std::snprintf(szLine, sizeof(szLine), "GetAngleToLand = %.2f", GetAngleToLand());
    pWrapper->DrawDebugText(nX, nY, TEXT_COLOUR, szLine, true);
    if (m_pAI != nullptr && m_pAI->GetBehaviour() == tubIN_WORKHOUSE)
    {
        nY += LINE_STEP;
        std::snprintf(szLine, sizeof(szLine), "m_StateMovingInHouse == %s",
                      GetMovingInHouseName(m_StateMovingInHouse));
        pWrapper->DrawDebugText(nX, nY, TEXT_COLOUR, szLine, true);
    }
    return static_cast<float>(nY + LINE_STEP);
}

// Needs the entity as well as the wrapper, because the reach box takes its vertical extent from
// it.
void CUnit::DrawDebugPath() const
{
    D3DWrapper* pWrapper = FindWrapper();
    const CEntity* pEntity = GetEntity();
    if (pWrapper == nullptr || pEntity == nullptr)
        return;
    // Each pass joins a point to the one before it, so a path of fewer than two points draws
    // nothing.
    for (int i = 1; i < m_aPath.GetSize(); ++i)
        pWrapper->DrawDebugLine(AboveGround(m_aPath[i - 1]), AboveGround(m_aPath[i]), PATH_COLOUR);

    const float fBottom = pEntity->m_fBottomZ;
    const float fTop = pEntity->m_fTopZ;
    // m_Reach keeps its left and top edges and y grows upwards, so the lower corner is top minus
    // side: left 10, top 50, side 20 span (10, 30) to (30, 50).
    pWrapper->DrawDebugBox(CVector3(m_Reach.m_fLeft, m_Reach.m_fTop - m_Reach.m_fSide, fBottom),
                           CVector3(m_Reach.m_fLeft + m_Reach.m_fSide, m_Reach.m_fTop, fTop), REACH_COLOUR);
    const float fHeight = m_vPosition.z;
    for (int i = 0; i < 4; ++i)
    {
        const SPoint2D& a = m_aStepQuad[i];
        // The remainder closes the outline: corner 3 joins back to corner 0.
        const SPoint2D& b = m_aStepQuad[(i + 1) % 4];
        pWrapper->DrawDebugLine(CVector3(a.x, a.y, fHeight), CVector3(b.x, b.y, fHeight), REACH_COLOUR);
    }
    const SPoint2D vPosition = {m_vPosition.x, m_vPosition.y};
    const SPoint2D vTarget = {m_vTargetPoint.x, m_vTargetPoint.y};
    pWrapper->DrawDebugLine(AboveGround(vPosition), AboveGround(vTarget), REACH_COLOUR);
    // SteerAlongPath moves on to the next path point once the unit is nearer than this radius to
    // the current one.
    pWrapper->DrawDebugCircle(m_vTargetPoint, m_fLookAhead, REACH_COLOUR);
    // Bearing, wanted direction and heading share the length m_fStopDistance, so only their angles
    // differ; at zero all three shrink to a point.
    pWrapper->DrawDebugLine(m_vPosition, Along(m_vPosition, m_fBearing, m_fStopDistance), REACH_COLOUR);
    pWrapper->DrawDebugLine(m_vPosition, Along(m_vPosition, m_fWantedDirection, m_fStopDistance),
                            WANTED_COLOUR);
    pWrapper->DrawDebugLine(m_vPosition, Along(m_vPosition, m_fDirection, m_fStopDistance), HEADING_COLOUR);
    pWrapper->DrawDebugLine(m_vPosition, CVector3(m_vTargetPoint.x, m_vTargetPoint.y, fHeight), STEER_COLOUR);

    // avBOTH_SIDES passes both tests below and draws two lines; a kind matching neither test draws
    // none. Side 1 goes with point A and side 2 with point B, and with any other m_nAvoidSide both
    // take OTHER_SIDE_COLOUR.
    const int nKind = m_Avoidance.m_nKind;
    if (nKind == avSIDE_A || nKind == avBOTH_SIDES)
        pWrapper->DrawDebugLine(m_vPosition,
                                CVector3(m_Avoidance.m_vPointA.x, m_Avoidance.m_vPointA.y, fHeight),
                                m_nAvoidSide == 1 ? CHOSEN_SIDE_COLOUR : OTHER_SIDE_COLOUR);
    if (nKind == avSIDE_B || nKind == avBOTH_SIDES)
        pWrapper->DrawDebugLine(m_vPosition,
                                CVector3(m_Avoidance.m_vPointB.x, m_Avoidance.m_vPointB.y, fHeight),
                                m_nAvoidSide == 2 ? CHOSEN_SIDE_COLOUR : OTHER_SIDE_COLOUR);
}
