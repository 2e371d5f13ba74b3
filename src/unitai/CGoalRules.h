#pragma once

// The goal rules of a unit AI's locomotion controller: per behaviour, whether the unit moves, faces
// or backs off and where it steers, the weapon range rules, and the way back into the map for a
// unit that strayed out of it. They read the unit AI's behaviour, phases, host and turrets and
// write the controller's decision; the controller itself knows no behaviour.
//
// The rules run in the middle of a movement sub-step, after the controller's push-out, speed and
// turn and before its steering decision (CAICinematic::StepLocomotion); the behaviour rules only in
// the unit AI's first sub-step, their decisions standing for the other sub-steps. Nothing here
// draws a random number. A rules object lives for one call and holds no state of its own.

#include "core/CVector3.h"
#include "units/CEntityPtr.h"

#include <cstdint>

class CAICinematic;
class CEntity;
class CUnit;
struct SNavPoint;

class CGoalRules
{
public:
    explicit CGoalRules(CAICinematic& ai);

    // The goal rules, or, for a unit outside the map that minds its border, the way back to the
    // map's centre.
    void UpdateOrReturn();
    // The per-behaviour decision to move, face or back off and where to steer; in the unit AI's
    // first sub-step only.
    void Update();
    // Range rules towards an entity the unit attacks or heals; fAngle gets the barrel heading when
    // the unit stands to fire.
    void ApproachForWeapon(CEntity* pEntity, float& fAngle);
    // Shortens the approach when another entity stands at the point: the distance becomes the
    // footprint gap from the position, the move flag whether the unit still has to brake, the
    // target that entity. Nothing changes when the place is empty.
    void ApproachEntityAtPlace(const SNavPoint& point, const SNavPoint& position, float& fDistance,
                               int32_t& bMove, CEntityPtr& target);
    // The turret's longest fire distance plus 0.7 times the braking distance; 0 without it.
    float GetWeaponApproachDistance(int nTurret) const;

private:
    // A direction the unit is told to keep instead of the one to its steering point, and an extra
    // angle added to either.
    struct SGoalDirection
    {
        bool m_bFixed = false;
        float m_fFixed = 0.0f;
        float m_fExtra = 0.0f;
    };
    // Move while farther than the look-ahead and the weapons let the unit move; true when it has
    // arrived.
    bool ApplyApproachRule();
    // The approach rule, then (with bPlace, while moving) the approach shortened by an entity
    // standing at the goal; true when the unit has arrived or that entity stops it.
    bool ApplyApproachRuleAtPlace(bool bPlace);
    // ApproachEntityAtPlace at the steering point from the navigation position.
    void ApproachAtGoal();
    void ApplyBehaviourRule(SGoalDirection& direction);
    void ApplyFireOnPointRule(SGoalDirection& direction);
    void ApplyHouseVisitRule();
    void ApplyEnterHostRule();
    void ApplyCarryRule();
    void AdvanceLeaveState();
    // Behaviours 0 and 15 stay near their stand point (the unit AI's target point).
    void KeepToStance(CEntity& target, float fMax);

    // The unit AI and its controller; the rules read the AI's side only while the controller is
    // bound to it (m_Unit.m_pAI is then &m_AI).
    CAICinematic& m_AI;
    CUnit& m_Unit;
};
