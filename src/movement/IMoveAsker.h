#pragma once

// What the locomotion controller asks of the unit AI that embeds and drives it: the unit's speed
// gears and rates, its body and place, its goal point, and the live questions whose answers follow
// the AI's behaviour (collision exemption, ramming, keeping speed at the goal, what to do about an
// unreachable goal, giving way). The unit AI (unitai/CAICinematic.h) implements it; a test may
// bring a fake of its own. Every answer is read at the moment the controller needs it, never
// copied ahead, so the controller moves exactly as the AI stands at that moment.
//
// The movement queries reach another entity's AI through g_pMoveAskerFinder. Main thread only.

#include "core/CVector3.h"
#include "units/SNavPoint.h"

#include <cstdint>

class CEntity;
class CUnit;
struct SAISpeedGear;

class IMoveAsker
{
public:
    // ---- The unit ----

    // The entity the AI belongs to; it outlives its AI.
    virtual CEntity* GetOwner() const = 0;
    // The controller the AI embeds.
    virtual CUnit& GetController() = 0;
    virtual const CUnit& GetController() const = 0;

    // ---- Gears and rates ----

    // The gear table (speed ascending, turn speed in degrees per second) and its record count; a
    // null table or a count of 0 or less means the unit has no gears.
    virtual const SAISpeedGear* GetSpeedGears() const = 0;
    virtual int GetSpeedLevelCount() const = 0;
    // The gear's turn speed times the AI's turn factor.
    virtual float GetTurnSpeed(int nGear) const = 0;
    // Speed gained and lost per second; 0 or less when the table gives none.
    virtual float GetAcceleration() const = 0;
    virtual float GetBraking() const = 0;
    virtual float GetMass() const = 0;
    // The speeds the target speed snaps to, and the speed the present behaviour walks at.
    virtual float GetWalkSpeed() const = 0;
    virtual float GetRunSpeed() const = 0;
    virtual float GetMaxSpeed() const = 0;
    virtual float GetCurrentSpeed() const = 0;

    // ---- Body and place ----

    virtual bool IsFlying() const = 0;
    // Whether the unit carries another entity.
    virtual bool IsCarryingEntity() const = 0;
    // Whether the unit stands along the ground's normal (it then never walks on wall pieces).
    virtual bool StandsAtGroundNormal() const = 0;
    // The entity whose walkable contour the unit stands on, and that contour; null and -1 on the
    // landscape.
    virtual CEntity* GetPlatform() const = 0;
    virtual int GetPlatformContour() const = 0;
    virtual const CVector3& GetPosition() const = 0;
    // The up axis of the ground under the unit.
    virtual const CVector3& GetUp() const = 0;
    // The running behaviour's code, for the debug text and the in-host test of the scans.
    virtual int GetBehaviour() const = 0;
    // Whether the unit may stand outside the navigation map's border.
    virtual bool MayStandOutsideMap() const = 0;
    // The ray flags of the unit's sight and shots.
    virtual uint32_t GetShotRayFlags() const = 0;

    // ---- The goal and the live questions ----

    // The point the unit walks to when its goal is not a moving target.
    virtual const SNavPoint& GetActionPoint() const = 0;
    // Whether the unit passes through everything now.
    virtual bool IsExemptFromCollisions() const = 0;
    // Whether the unit runs through its target, and whether it keeps its speed at its goal.
    virtual bool IsRammingTarget() const = 0;
    virtual bool KeepsSpeedAtGoal() const = 0;
    // The goal cannot be stood on or reached: true when the AI ended its errand there.
    virtual bool OnGoalUnreachable() = 0;
    // Whether the unit gives way to the other moving unit: 0 no conflict, 1 pass on the clockwise
    // side (the avoidance advice's side B), 2 on the counter-clockwise side (A), 3 stop and wait.
    virtual int DecideGiveWay(CEntity* pOther) = 0;
    // The controller moved its steering point along its path or dropped or found a path: a hosted
    // game's AI tells the clients what of its walk changed.
    virtual void ReportChangedState() = 0;

    // ---- A network client's unit ----

    // How far the host last reported the unit from its goal, decoded over the map's diagonal.
    virtual float GetHostReportDistance(float fMapDiagonal) const = 0;
    // Whether the host reported the unit walking, and whether it plays an animation of its own.
    virtual bool IsFollowingHostWalk() const = 0;
    virtual bool HasOwnAnimInfo() const = 0;

protected:
    ~IMoveAsker() = default;
};

// How the movement queries find another entity's AI. The unit AI answers (unitai/
// CAICinematic_Locomotion.cpp) and is behind the door from the program's start, so it is never null.
class IMoveAskerFinder
{
public:
    // The AI that acts for the entity (a network client's own AI on a client); null without one.
    virtual IMoveAsker* ActingAskerOf(const CEntity& entity) = 0;
    // The entity's authoritative AI, whatever the session; null without one.
    virtual IMoveAsker* OwnAskerOf(const CEntity& entity) = 0;

protected:
    ~IMoveAskerFinder() = default;
};

extern IMoveAskerFinder* g_pMoveAskerFinder;

inline IMoveAsker* MoverOf(const CEntity& entity)
{
    return g_pMoveAskerFinder->ActingAskerOf(entity);
}

inline IMoveAsker* OwnMoverOf(const CEntity& entity)
{
    return g_pMoveAskerFinder->OwnAskerOf(entity);
}

// The free place test for the unit: whether it fits at the place by its diameter (a unit that may
// stand outside the map is not held to the border). True without a navigation map or an entity.
bool IsPlaceFreeFor(const IMoveAsker& mover, bool bFly, const SNavPoint& place, const CEntity* pIgnore);

// The entity's navigation position: its controller's for an entity with an AI, else its origin on
// the landscape.
SNavPoint GetEntityNavPosition(const CEntity& entity);
