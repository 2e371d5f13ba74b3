#pragma once

// The brain interface: what a unit asks of the AI it owns. The unit makes its brain through
// g_UnitBrainMaker, steps it, saves it with itself, passes its orders and animation events to it
// and reads the few facts the unit's own queries, mirrors and life need. The unit AI (unitai/
// CAICinematic.h) implements it; the folders above reach the whole of that class through
// CEntity::GetAI and CEntity::GetAICinematic, defined beside it. Main thread only.

#include "core/CVector3.h"

#include <cstddef>
#include <cstdint>

class CBinaryFile;
class CEntity;
class CMatrix3;
struct SAIDescription;
struct SNavPoint;
struct SUnitDescription;
struct SUpgradeEffect;

class IUnitBrain
{
public:
    // The head of the brain's record: the bytes from its start that a tick reads, which the unit
    // fetches ahead of its update.
    static constexpr size_t HEAD_BYTES = 1080;
    // The model events a unit passes on: a turret's fire frame, the end of a turret's take or put
    // clip, and the action frame of a charge, a ladder or a landing ship's eject.
    static constexpr uint32_t TURRET_FIRE_EVENT = 1;
    static constexpr uint32_t TURRET_WEAPON_EVENT = 3;
    static constexpr uint32_t ACTION_FRAME_EVENT = 4;

    virtual ~IUnitBrain() = default;

    // ---- Life of the brain ----

    // Once at creation: finds the AI description by the type's AI name and places the unit (the
    // position may move). False when the name matches no description: the unit is refused.
    virtual bool Init(const SUnitDescription* pDescription, CVector3& vPosition, float fDirectionDegrees) = 0;
    virtual void InitTurrets() = 0;
    virtual bool SaveLoad(CBinaryFile& file, bool bSave) = 0;
    virtual void FreeReferences() = 0;
    virtual void ChangeUnitType() = 0;
    virtual void ApplyUpgrade(const SUpgradeEffect& upgrade) = 0;
    virtual void ReenterHost() = 0;
    virtual void DropChargeOnDeath() = 0;
    virtual void SetAIDead() = 0;
    virtual void Abandon() = 0;

    // ---- The step ----

    // Moves the unit from *pPosition by pDisplacement, places and animates it and runs the
    // behaviour once (see CAICinematic::Update).
    virtual void Update(CVector3* pPosition, const CVector3* pDisplacement, CMatrix3* pOrientation,
                        CVector3* pFinalPosition, float fDt) = 0;
    virtual void DrawDebugInfo() = 0;
    virtual void PrefetchForUpdate(int nStep) const = 0;
    virtual int GetUpdatePeriodRow() const = 0;
    virtual void SetPlacement(bool bFindSurface, CVector3* pPosition, const CVector3* pDirection) = 0;
    // The damage left after the brain's answer to a hit (flight, alarm, crew).
    virtual float OnDamaged(CEntity* pAttacker, const CVector3& vPlace, float fDamage, int nForce,
                            int nFlee) = 0;
    virtual void OnTurretFireEvent(float fFrame, uint32_t nTurret) = 0;
    virtual void OnTurretWeaponChanged(uint32_t nTurret) = 0;
    virtual void OnActionFrame() = 0;
    // The animations the brain drives itself (walks, turns, idles), which a network game at the
    // low speed leaves to each machine's own brain.
    virtual bool IsAIAnimation(uint32_t nId) const = 0;

    // ---- Orders ----

    virtual bool CheckOrder(int nCode, const CEntity* pTarget, const SNavPoint* pPlace, int nExtra,
                            bool bAppend) const = 0;
    virtual bool SetNewBehavior(int nCode, bool bAppend) = 0;
    virtual bool SetNewBehaviorAtPoint(int nCode, const SNavPoint* pPlace, int nValue, bool bAppend,
                                       int nExtra) = 0;
    virtual bool SetNewBehaviorOnEntity(int nCode, CEntity* pTarget, bool bAppend, int nValue,
                                        int nExtra) = 0;
    virtual bool HasOrderOnEntity(const CEntity* pTarget, int nCode) const = 0;
    // Whether the unit gets to the place (straight or by a path; the ignored entity does not block
    // it), and to the entity's navigation position with the entity ignored.
    virtual bool IsReachable(const SNavPoint& place, bool bFlag, const CEntity* pIgnore) const = 0;
    virtual bool IsEntityReachable(const CEntity* pEntity, bool bFlag) const = 0;
    virtual void CancelOrders() = 0;
    // A building sends its visitor out: the unit walks out of its lab or profession house (nothing
    // unless it is on such a visit).
    virtual void LeaveLab() = 0;
    virtual void SetAggressive(int nMode) = 0;
    virtual void SetFormation(int nFormation) = 0;
    virtual void SetCustomFormationPlace(float fX, float fY) = 0;
    virtual void SetCustomFormationID(int nId) = 0;
    virtual void SetHome(int nBuildingId, const CVector3& vHome, float fRange) = 0;
    virtual void SetExperienceAndLevel(int nExperience, int nLevel) = 0;
    virtual void AddGunnersExperience(float fAmount) = 0;

    // ---- What the unit reads ----

    virtual const SAIDescription* GetAIDescription() const = 0;
    virtual const CVector3& GetPosition() const = 0;
    virtual int GetSpeedLevelCount() const = 0;
    virtual bool IsFlying() const = 0;
    virtual float GetMass() const = 0;
    virtual bool CanTarget(const CEntity* pTarget) const = 0;
    virtual bool CanHarvest() const = 0;
    virtual bool IsIdle() const = 0;
    virtual int GetBehaviour() const = 0;
    virtual int GetSubState() const = 0;
    virtual int GetAggressive() const = 0;
    virtual int GetExperience() const = 0;
    virtual int GetLevel() const = 0;
    virtual int GetFormation() const = 0;
    virtual void GetCustomFormationPlace(float& fX, float& fY) const = 0;
    virtual int GetCustomFormationID() const = 0;
    virtual void GetFireSector(float afSector[4]) const = 0;
    virtual bool HasDriverPlace() const = 0;
    virtual bool HasDriver() const = 0;
    virtual uint32_t GetDriverId() const = 0;
    virtual int GetGunnerPlaceCount() const = 0;
    virtual int GetGunnerCount() const = 0;
    virtual bool HasGunnerPlaces() const = 0;
    virtual bool IsCrewComplete() const = 0;
    virtual int GetGunnersOwner() const = 0;
    virtual bool HasTargetFlag() const = 0;
    virtual bool IsOwnBusy() const = 0;
    virtual bool IsHarvestBusyPhase() const = 0;
    // The resource kind of the load carried home, or of the source being harvested; 0 for any
    // other errand.
    virtual int GetCarriedResourceType() const = 0;
    // The controller's present speed and its first gear's speed, which the unit's walk compares.
    virtual float GetControllerSpeed() const = 0;
    virtual float GetFirstGearSpeed() const = 0;
    virtual const CVector3& GetVelocity() const = 0;
    virtual float GetHeightToGo() const = 0;
    virtual float GetTurretPower() const = 0;
    // A hero's boosts the life component reads.
    virtual bool HasLifeBoost() const = 0;
    virtual bool HasArmorBoost() const = 0;
    virtual bool HasRegenerationBoost() const = 0;
};

// How a unit makes its brain and checks its type's AI name. The unit AI fills it (unitai/
// CAICinematic.cpp); a test may set its own. Both links are always set.
struct SUnitBrainMaker
{
    // A new brain owned by the unit, not yet initialised.
    IUnitBrain* (*pfnMake)(CEntity* pOwner);
    // Whether the type's AI name matches a brain of the AI tables; false after one console line.
    bool (*pfnCheckBrain)(const SUnitDescription* pDescription);
};

extern SUnitBrainMaker g_UnitBrainMaker;
