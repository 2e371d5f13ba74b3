#pragma once

// Puts a unit of the movement tests in motion without running its update: its navigation
// position, heading, speed mode and velocity, a braking corridor of a chosen length along the
// heading, and an action point to walk to. The entity stands where its controller says.

#include "core/Geometry2D.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"

#include <cmath>

namespace MovementFixtures
{
struct SMotion
{
    float x, y;
    float fHeading;  // degrees
    float fCorridor; // the braking corridor's length
    SPoint2D vGoal;  // the action point
    int nSpeedMode;  // smWALK or smRUN
    bool bMove = true;
};

// False when the entity has no unit AI.
inline bool SetMotion(CEntity& entity, const SMotion& motion)
{
    CAICinematic* pAI = entity.GetAI();
    if (pAI == nullptr)
        return false;
    CUnit& unit = pAI->m_Unit;
    entity.m_vOrigin.x = motion.x;
    entity.m_vOrigin.y = motion.y;
    unit.m_vPosition = entity.m_vOrigin;
    pAI->m_vPosition = entity.m_vOrigin;
    pAI->m_tubBehaviour = tubGO_TO_POINT;
    pAI->m_nSpeedMode = motion.nSpeedMode;
    unit.SetDirection(motion.fHeading);
    unit.m_fVelocity = pAI->GetCurrentSpeed();
    unit.m_bMove = motion.bMove ? 1 : 0;
    unit.m_bBrakingPointValid = 0;
    pAI->m_ActionPoint = SNavPoint(motion.vGoal.x, motion.vGoal.y, entity.m_vOrigin.z);
    const float fRadians = motion.fHeading * 0.017453292f;
    const SPoint2D u{std::cos(fRadians), std::sin(fRadians)};
    const SPoint2D vLeft = SPoint2D{-u.y, u.x} * entity.GetRadius();
    const SPoint2D vStart{motion.x, motion.y};
    const SPoint2D vEnd = vStart + u * motion.fCorridor;
    unit.m_aStepQuad[0] = vStart + vLeft;
    unit.m_aStepQuad[1] = vEnd + vLeft;
    unit.m_aStepQuad[2] = vEnd - vLeft;
    unit.m_aStepQuad[3] = vStart - vLeft;
    unit.m_fStopDistance = motion.fCorridor;
    return true;
}
} // namespace MovementFixtures
