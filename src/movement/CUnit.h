#pragma once

// The locomotion controller of one unit: its navigation position, heading and speed, the speed gear
// in use, the point it steers to, its path, the obstacles close to it and the state of walking into
// or out of a host. Every unit AI embeds exactly one and drives it; the controller is unbound
// (m_pAI null) until Init or a load binds it to the AI that embeds it. All it reads of the AI it
// asks through IMoveAsker (movement/IMoveAsker.h), so a test may drive it with a fake.
//
// The speed gears are the unit AI's (speed ascending, turn speed in degrees per second): a gear's
// speed is used unscaled, its turn speed times the AI's turn factor. A unit with no gears does not
// move: every operation that needs gears returns at once or answers the neutral value.
//
// Holds one reference to m_pTarget and one to the entity of every obstacle record; FreeReferences
// lets go of them all before the unit leaves the world. Main thread only.

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "movement/IMoveAsker.h"
#include "movement/SAvoidance.h"
#include "movement/SNearObstacle.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntityPtr.h"

#include <algorithm>

#include <cstdint>
#include <functional>

class CBinaryFile;
class CEntity;
struct SNavPoint;

// Speed states: slowing down, keeping the speed, speeding up.
enum ESpeedState : int32_t
{
    ssDOWN = 0,
    ssNORM = 1,
    ssUP = 2,
};

// Turn states: turning towards the wanted direction this step, or not.
enum ETurnState : int32_t
{
    tsTURN = 0,
    tsNORM = 1,
};

// Steps of walking into or out of a host (house, factory, vehicle, ship).
enum EMovingInHouse : int32_t
{
    mhFIRST = 0,
    mhINDIR = 1,
    mhIN = 2,
    mhOUT = 3,
    mhOUTDIR = 4,
    mhLAST = 5,
};

class CUnit
{
public:
    // The square around the position that the unit may reach: top = y + r, left = x - r, side = 2r.
    struct SReach
    {
        float m_fTop = 0.0f;
        float m_fLeft = 0.0f;
        float m_fSide = 0.0f;
    };

    // The speed states' and the host steps' names, for the debug text.
    static const char* GetSpeedStateName(int nState);
    static const char* GetTurnStateName(int nState);
    static const char* GetMovingInHouseName(int nState);

    // pOwner is the unit AI that embeds this controller; the controller stays unbound until Init or
    // a load binds it to it.
    explicit CUnit(IMoveAsker* pOwner = nullptr);
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;
    virtual ~CUnit();

    // Binds the controller to its unit AI and resets it from the AI's gears and its entity's place.
    void Init(IMoveAsker* pAI);
    // Lets go of the target and every obstacle; the unit AI calls it before its entity leaves the
    // world.
    void FreeReferences();
    // Lets go of every obstacle record's entity, empties the list and clears the avoidance advice.
    void ReleaseObstacles();
    // Lets go of the target, then drops the obstacle records of entities removed from the world,
    // keeping the order of the rest.
    void ClearTarget();
    // Drops every record of the entity, keeping the order; returns the new count.
    int RemoveObstacle(const CEntity* pEntity);

    // The "CUnit" section of the unit AI's saved record. A load binds the controller to pAI; false at
    // the first failing field, a wrong marker, a null pAI or a reference that cannot be resolved.
    bool SaveLoad(IMoveAsker* pAI, CBinaryFile& file, bool bSave);
    // The same, bound to the unit AI given at construction.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The driven entity's diameter, and half of it; 0 while unbound.
    float GetEntitySize() const;
    float GetEntityHalfSize() const;
    // The navigation position with the platform the unit stands on (-1 and 0 on the landscape).
    void GetNavPosition(SNavPoint& point) const;
    // The way covered in fTime at the present speed, and at the top gear's speed, along the heading.
    void GetVelocityVector(SPoint2D& vOut, float fTime) const;
    void GetTopSpeedVector(SPoint2D& vOut, float fTime) const;
    static void GetPointAhead(SPoint2D& vOut, float fX, float fY, float fDistance, float fAngleDegrees);
    // The walk animation's speed scale: the present speed over its gear's speed.
    float GetAnimSpeedRatio() const;
    // Kept only strictly between the first gear's speed and 30 times the last's.
    void SetVelocityLimit(float fLimit);
    void SetBraking(bool bBraking) { m_bBraking = bBraking ? 1 : 0; }
    void SetDirection(float fDegrees);
    void SetDirectionFromVector(float fX, float fY);
    void SetFreePoint(const CVector3& vPoint);
    // Keeps the stored point unless a coordinate moved by 0.001 or more.
    void SetTargetPoint(const CVector3& vPoint);
    void UpdateBearing();
    const SPoint2D* GetStepQuad(int& nCount) const;
    void Stop();
    inline float GetBrakingDistanceFrom(float fVelocity) const;
    // 1 (a "Norm" speed state) at or below the first gear's speed or without gears, else 0 ("Down").
    int IsAtLowestSpeed() const;
    float GetTravelDistance(float fTime);
    // Degrees between the heading and the ground normal under the unit: 90 on flat ground.
    float GetAngleToLand() const;

    // Gear selection for a speed v.
    int GetGearSpeedingUp(float fVelocity) const;
    int GetGearExact(float fVelocity) const;
    int GetGearSlowingDown(float fVelocity) const;
    int GetGearForState(int nState, float fVelocity) const;
    // The turn speed (degrees per second) at speed v in the given state and gear.
    float GetTurnSpeed(int nState, int nGear, float fVelocity) const;
    // The gear speed the unit aims at for its velocity limit and the slope ahead.
    float GetTargetSpeed();

    // The reach square around (x, y) with at least half the diameter + 2 as its half side.
    void SetReach(float fX, float fY, float fRadius);
    // The stop distance from speed v (capped at fDistance when that is positive), the braking
    // corridor ahead along the heading, and the reach square.
    void UpdateStepQuad(float fX, float fY, float fVelocity, float fHeadingDegrees, float fDistance);

    // Whether the unit AI lets the unit pass through everything now; false while unbound.
    inline bool IsExemptFromCollisions() const;

    // Debug overlays: the state lines from a screen position down (returns the height below the
    // last line), and the path, corridor and directions.
    float DrawDebugInfo(float fScreenX, float fScreenY) const;
    void DrawDebugPath() const;

    // Gear table access through the unit AI; 0 gears while unbound.
    inline int GetGearCount() const;
    inline float GetGearSpeed(int nGear) const;
    float GetGearTurnSpeed(int nGear) const; // times the AI's turn factor
    inline CEntity* GetEntity() const;

    // ---- locomotion step (CUnit_Step.cpp, CUnit_Overlap.cpp, CUnit_SpeedStates.cpp) ----

    // One movement sub-step from vPosition + vOffset over fTime seconds, in two halves around the
    // unit AI's goal rules: BeginStep does the push-out, speed, gear and turning and returns false
    // (doing nothing) for a unit without gears; the goal rules then set the move, face and back-off
    // decision and the steering point; FinishStep decides the turn and speed states for the next
    // sub-step. Never moves the entity. CAICinematic::StepLocomotion runs the three in order.
    bool BeginStep(const CVector3& vPosition, const CVector3& vOffset, float fTime);
    void FinishStep(float fTime);
    // Whether the unit may be put at the point: within its reach, clear of every immobile obstacle
    // record and of the platform's handicaps and node polygons.
    bool IsPointFree(const SPoint2D& vPoint) const;
    // Whether the unit overlaps anything at its position. Tramples passable enemies, adds pushed
    // masses to *pMass (when given) and, with pDirection given, writes the normalised escape
    // direction; bImmobile tells whether something that does not move is among the overlaps.
    bool GetOverlapEscape(float fTime, float* pMass, SPoint2D* pDirection, bool& bImmobile);
    // The velocity after fTime in the speed state: "Up" adds the acceleration (capped at the target
    // speed when bCapAtTarget), "Down" takes off the braking (not below the first gear's speed).
    // A zero or missing acceleration or braking leaves the velocity as it is.
    float Accelerate(int nState, float fVelocity, float fTime, bool bCapAtTarget);
    // The speed state rules of the step's decision.
    int SpeedStateTowardsTarget();
    int SpeedStateForArrival();
    int ChooseSpeedStateWhileTurning(float fTime);
    // Whether the heading lies within the tolerance of fAngle (degrees).
    bool IsHeadingWithin(float fAngle, bool bStrict) const;
    // A difference of headings folded into [-180, 180] (a half turn keeps its sign).
    static float FoldDegrees(float fDegrees);
    // The parts of the step, in its order: the push-out of overlaps; the speed state against the
    // target speed (true when a client's catch-up lifts the cap); the decision while moving and
    // while only facing.
    void PushOut(float fTime);
    bool ApplySpeedState(bool bClient);
    void DecideMove(float fTime, bool bClient);
    void DecideFace();
    // Drops the obstacle records of entities removed from the world, keeping the target.
    void DropRemovedObstacles();

    // The members every sub-step reads come first and the seldom read ones last, where the unit
    // AI's record goes on with its own seldom read members. The step, path following and the
    // corridor tests read and write them directly; the unit AI's goal rules (unitai/CGoalRules.h)
    // write the decision (m_bMove, m_bFace, m_bBackOff, m_vTargetPoint, m_pTarget and the
    // distances) and the host step.
    IMoveAsker* m_pAI = nullptr;
    CDynArray<SNearObstacle> m_aObstacles{10};
    CDynArray<SPoint2D> m_aPath{10};
    CEntityPtr m_pTarget;
    SAvoidance m_Avoidance;
    int32_t m_SpeedState = ssNORM;
    int32_t m_TurnState = tsNORM;
    int32_t m_nAvoidSide = 0;
    int32_t m_nAvoidState = 0;
    int32_t m_nGear = 0;
    int32_t m_nPathIndex = -1;
    SReach m_Reach;
    float m_fDirection = 0.0f;
    float m_fBearing = 0.0f;
    float m_fWantedDirection = 0.0f;
    float m_fVelocityLimit = 0.0f;
    float m_fVelocity = 0.0f;
    float m_fStopDistance = 0.0f;
    float m_fTurnStep = 0.0f;
    float m_fLookAhead = 1.0f;
    float m_fTargetDistance = 0.0f;
    float m_fGoalGap = 0.0f;
    float m_fRepathTimer = 0.0f;
    float m_fPushedMass = 0.0f;
    float m_fCachedDirection = 0.0f;
    float m_fCachedLimit = 0.0f;
    float m_fCachedSpeed = 0.0f;
    SPoint2D m_vBrakingPoint = {0.0f, 0.0f};
    SPoint2D m_aStepQuad[4] = {};
    CVector3 m_vPosition;
    CVector3 m_vTargetPoint;
    CVector3 m_vCachedNormal;
    uint8_t m_bPushedOut = 0;
    uint8_t m_bRecomputeAvoidance = 0;
    uint8_t m_bBrakingPointValid = 0;
    int32_t m_bCloseToTarget = 0;
    int32_t m_bBraking = 0;
    int32_t m_bMove = 0;
    int32_t m_bFace = 0;
    int32_t m_bBackOff = 0;
    int32_t m_bWasBackingOff = 0;

    int32_t m_bPathEndBlocked = 0;
    int32_t m_StateMovingInHouse = mhFIRST;
    float m_fBrakingDistance = 0.0f;
    CVector3 m_vFreePoint;
    uint8_t m_bFreePointSet = 0;

    // ---- path following and reachability (CUnit_Path.cpp) ----

    // The navigation map's straight-passage test for this unit: its diameter, flying flag and
    // height; the ignored entity counts only while it is registered in the map. True without a map.
    bool IsPassageFree(const SNavPoint& from, const SNavPoint& to, const CEntity* pIgnore, bool bFlag) const;
    // Steers along the path to the action point (or a mobile target), re-pathing at a random interval
    // of 0.4 to 1.0 s (one NextRandom draw every call that gets past the back-off and exemption
    // tests) or at once when the goal moved by more than 20. Host and single-player only. A goal
    // that cannot be stood on or reached is reported to the unit AI (OnGoalUnreachable), which ends
    // a walk or a patrol there; the others go on.
    void FollowPath(float fTime);
    // Whether the unit may stand at the point and get there: straight, else by a path.
    bool IsReachable(const SNavPoint& point, bool bFlag, const CEntity* pIgnore) const;
    // The point the unit would stop at from top speed; its navigation position without gears.
    // Computed once until the step clears m_bBrakingPointValid.
    void GetBrakingPoint(SPoint2D& vOut);

    // Whether the heading lies within the tolerance of the direction to the point plus fOffset.
    bool IsFacingPoint(const SPoint2D& point, float fOffset) const;

private:
    bool SaveLoadObstacles(CBinaryFile& file, bool bSave);

    // ---- whole-run state (CUnit.cpp) ----

    // The step state that later steps and order checks read but no step derives afresh: the
    // avoidance advice, the pushed-out flag and the braking-point cache. Without it a loaded game
    // steers otherwise than the saved one went on to. A load refuses an advice kind outside 0..4
    // and points or angles that are not finite.
    bool SaveLoadStepState(CBinaryFile& file, bool bSave);
    // Lets go of the records whose entity the test picks, keeping the order of the rest; the new
    // count.
    int DropObstaclesIf(const std::function<bool(const CEntity&)>& pfnDrop);

    IMoveAsker* m_pOwner; // the unit AI that embeds this controller

    // ---- path following's steps (CUnit_Path.cpp) ----

    // The last path point from nFrom on that the unit may steer to: each next point lies within the
    // diameter of the steering point or has a free straight passage from the position.
    int GetFarthestFreePathPoint(int nFrom, const SNavPoint& position, const CEntity* pTarget) const;
    // Steers at the present path point, and at the next one once within the look-ahead.
    void SteerAlongPath();
    // Moves on to the next path point when another entity stands on the present one, closer to
    // the unit than its diameter.
    void StepPastOccupiedPathPoint(const SNavPoint& position);
    // Asks the navigation map for a new path to the goal and steers to its farthest free point.
    void SearchPath(const SNavPoint& position, const SNavPoint& goal, const CEntity* pTarget);
};

// The gear getters run in every movement sub-step, several times over: inline.
inline int CUnit::GetGearCount() const
{
    return m_pAI != nullptr && m_pAI->GetSpeedGears() != nullptr ? std::max(m_pAI->GetSpeedLevelCount(), 0)
                                                                 : 0;
}

inline float CUnit::GetGearSpeed(int nGear) const
{
    if (nGear < 0 || m_pAI == nullptr)
        return 0.0f;
    const SAISpeedGear* pGears = m_pAI->GetSpeedGears();
    return pGears != nullptr && nGear < m_pAI->GetSpeedLevelCount() ? pGears[nGear].m_fSpeed : 0.0f;
}

inline CEntity* CUnit::GetEntity() const
{
    return m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
}

inline bool CUnit::IsExemptFromCollisions() const
{
    return m_pAI != nullptr && m_pAI->IsExemptFromCollisions();
}

inline float CUnit::GetBrakingDistanceFrom(float fVelocity) const
{
    const float fBraking = m_pAI != nullptr ? m_pAI->GetBraking() : 0.0f;
    // A unit that cannot brake (no gears, or a table without Braking) has nothing to brake over.
    if (!(fBraking > 0.0f))
        return 0.0f;
    const float fFirst = GetGearSpeed(0);
    return (fVelocity * fVelocity - fFirst * fFirst) / (2.0f * fBraking);
}
