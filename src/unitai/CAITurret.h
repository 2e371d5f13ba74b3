#pragma once

// One weapon mount of a unit: the weapons its description's action slots give it (weapon slots,
// strongest first), its gunner places and the state of its aim and fire. The unit AI owns one per
// "Turret" block of its description, in description order. The object itself (building, weapon
// entities, switching, upgrades, clean-up, the saved record, debug display) is CAITurret.cpp; the
// weapon, ammunition and gunner queries CAITurret_Weapons.cpp and CAITurret_Gunners.cpp; aiming,
// target choice and firing live in their own files.
//
// Invariants: m_nCurrentSlot and m_nSlotInHand are -1 or indices into m_aWeaponSlots;
// m_nWeaponChange is non-zero only while m_nSlotInHand is not -1; m_aSectorTargets is empty outside
// the firing step. A slot is usable while it is switched on and its capacity is -1 (unlimited) or
// it holds ammunition; every slot names a force of the table (a weapon naming none is left out
// when the turret is built).
//
// References: m_pTarget, every fire of m_aFires, every slot's weapon entity and every gunner are
// counted; FreeReferences lets them go. m_pAI (the owner) is not counted.

#include "core/CDynArray.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntityVector.h"
#include "world/CGameTables.h"

#include <cstdint>

class CAICinematic;
class CBinaryFile;
class CEntity;
class CFire;
class CModel;
struct SForceParams;
struct SUpgradeEffect;
template <typename TKey, typename TValue>
class CTreeMap;

static_assert(sizeof(SAIWeaponInfo) == 44, "a slot saves the weapon info as its 44 bytes");

struct SWeaponSlot
{
    SAIWeaponInfo m_Info; // the description's weapon, copied (saved as its 44 bytes)
    float m_fDistanceFactor = 1.0f;
    float m_fForceAddition = 0.0f;
    float m_fRechargeFactor = 1.0f;
    float m_fFightSpeedFactor = 1.0f;
    int32_t m_nMeshSet = -1;
    const SAIActionSlot* m_pActionSlot = nullptr; // the description's; not owned
    float m_fDamagePerSecond = 0.0f;              // negative for healing forces
    float m_fReloadTimer = 0.0f;
    CEntity* m_pWeaponEntity = nullptr; // counted
    int32_t m_nLoadedAmmo = 0;
};

class CAITurret
{
public:
    explicit CAITurret(CAICinematic* pAI);
    ~CAITurret();
    CAITurret(const CAITurret&) = delete;
    CAITurret& operator=(const CAITurret&) = delete;

    // ---- The object (CAITurret.cpp) ----

    // Builds the turret from Turret block nIndex of the owner's description; returns the attack
    // power. A weapon naming no force is left out, with one console line.
    float Init(int nIndex);
    // Makes the weapon entities agree with the weapons: a usable slot with an entity type gets its
    // entity at the weapon bone, any other slot loses it.
    void CreateWeaponEntities();
    // Switches every slot of the force on or off (ending any attack first, even when nothing
    // changes); returns the attack power.
    float SwitchWeapon(int nForce, bool bOn);
    // Multiplies or adds the upgrade's weapon figures into the slots it names ("Any": every slot).
    void ApplyWeaponUpgrade(const SUpgradeEffect& upgrade);
    // Attaches the slot's live weapon entity at its take bone (bTake) or its weapon entity bone.
    void AttachWeaponEntity(int nSlot, bool bTake);
    // Ends any attack: stops the attack animation, the aiming controller and the streams; no slot
    // chosen, none in hand.
    void ResetAttack();
    // Stops and releases the running stream effects.
    void StopStreams();
    // Drops dead targets, gunners, fires and the slots whose weapon entity died; the chosen slot and
    // the slot in hand follow their slots (a lost one ends the attack).
    void PurgeDead();
    // Fetching ahead of the purge, one step a turn: step 0 asks for the weapon slots, step 1 for
    // the liveness of the target and the slots' weapon entities. Changes nothing.
    void PrefetchForPurge(int nStep) const;
    void FreeReferences();
    // The saved record between its "CAITurret" markers; false at the first failure, and a failed
    // load leaves the turret empty (no slots, gunners, fires or target).
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The debug text lines from (nX, nY) downwards; nY ends below the last line.
    void DrawDebugInfo(int nX, int& nY) const;
    // A line from the barrel to the target (or to the unit AI's aim point).
    void DrawDebugLine() const;
    // The heading of the barrel's rest axis on the unit, degrees.
    float GetRestHeading() const;

    // ---- Weapons and ammunition (CAITurret_Weapons.cpp) ----

    // The slot's force; null for a slot out of range. Inline: the target and reach tests ask it of
    // every slot for every candidate.
    const SForceParams* GetSlotForce(int nSlot) const
    {
        if (nSlot < 0 || nSlot >= m_aWeaponSlots.GetSize() || g_GameTables.m_pAIDescriptions == nullptr)
            return nullptr;
        return g_GameTables.m_pAIDescriptions->GetForce(m_aWeaponSlots[nSlot].m_Info.m_nWeapon);
    }
    // Switched on, and unlimited or loaded; false out of range. Inline: the target tests ask it of
    // every slot for every candidate.
    bool IsSlotUsable(int nSlot) const
    {
        if (nSlot < 0 || nSlot >= m_aWeaponSlots.GetSize())
            return false;
        const SWeaponSlot& slot = m_aWeaponSlots[nSlot];
        return slot.m_Info.m_bSwitchedOn != 0 &&
               (slot.m_Info.m_nAmmoCapacity == -1 || slot.m_nLoadedAmmo != 0);
    }
    // Shot, Stream or Missile; false for -1.
    bool IsRangedWeapon(int nSlot) const;
    bool HasUsableWeapon() const;
    int FindUsableSlot(int nForce) const;
    bool HasWeaponReady(int nForce) const { return FindUsableSlot(nForce) != -1; }
    // The first switched-on slot of the force with room for more ammunition; -1 when none.
    int FindSlotToRefill(int nForce) const;
    bool CanTakeAmmo(int nForce) const { return FindSlotToRefill(nForce) != -1; }
    // Some slot with a capacity holds ammunition (switched on or not).
    bool HasLoadedAmmo() const;
    // The weapon the unit shows and measures distances with: the ordered weapon in behaviours 21
    // and 22, else the chosen slot when unlimited, else the first switched-on unlimited slot.
    int GetMainSlot() const;
    bool IsMainWeaponRanged() const;
    // Minimum and maximum (times the distance factor) fire distance; zeros when no slot is usable
    // or the index is out of range.
    void GetSlotDistances(int nSlot, float& fMin, float& fMax) const;
    void GetFireDistances(float& fMin, float& fMax) const;
    // ForcePowerMin, ForcePowerMax and the damage bonus for ForcePowerMax; zeros as above.
    void GetSlotFigures(int nSlot, float& fMin, float& fMax, float& fBonus) const;
    void GetMainWeaponFigures(float& fMin, float& fMax, float& fBonus) const;
    float GetMaxDamage(int nSlot) const;
    // Force addition, plus 0.2 x base x crew level bonus for close weapons, plus 0.3 x base while a
    // hero of the first kind is near; 0 for slot -1.
    float GetDamageBonus(int nSlot, float fBase) const;
    // The highest level among the unit and its gunners, minus 1, at least 0.
    int GetCrewLevelBonus() const;
    bool IsCurrentWeaponMovable() const;
    bool CanMoveNow() const;
    bool CanUseWeaponNow() const;
    bool CanHealNow() const;
    // (h + m_fHAngleMax, h + m_fHAngleMin) with h the rest heading of the barrel.
    void GetHorizontalSector(float& fLeft, float& fRight) const;
    // The rest heading plus the barrel heading of the aim angles, degrees.
    float GetBarrelHeading();
    // Loads up to the capacity of the slot FindSlotToRefill gives; false when none can take it.
    bool AddAmmo(int nForce, int nAmount);
    // Adds every loaded slot's ammunition to the store's entry for its force.
    void CreditAmmunition(CTreeMap<int32_t, int32_t>& store) const;

    // ---- Gunners (CAITurret_Gunners.cpp) ----

    bool HasGunnerPlaces() const { return m_aGunners.GetSize() > 0; }
    // The player of the first manned place's gunner; -1 when none.
    int GetGunnerPlayer() const;
    bool IsGunner(const CEntity* pEntity) const;
    // The entity's place data; false when it mans no place.
    bool GetGunnerPlaceData(const CEntity* pEntity, int& nBone, int& nAnimation, int& bHidden) const;
    // The first free place takes the entity (counted); nothing for null or a full turret.
    void AddGunner(CEntity* pEntity);
    void RemoveGunner(const CEntity* pEntity);
    // Frees the place and sends the gunner's AI out of its host; false for null, no AI or no place.
    bool EjectGunner(CEntity* pEntity);
    // Every gunner with an AI gets order 47 on this unit, its queue emptied first.
    void OrderGunnersOut();
    // Kills and destroys every gunner not dead yet, made invisible first when bHide.
    void KillGunners(bool bHide);
    // Each living gunner gains the whole amount: the machine has already divided its experience
    // by its crew.
    void AddGunnerExperience(float fAmount);

    // The power the unit AI orders its turrets by.
    float GetPower() const { return m_fAttackPower; }
    float GetHealPower() const { return m_fHealPower; }
    int GetSlotCount() const { return m_aWeaponSlots.GetSize(); }
    const SWeaponSlot& GetSlot(int nIndex) const { return m_aWeaponSlots[nIndex]; }
    int GetGunnerPlaceCount() const { return m_aGunners.GetSize(); }
    int GetGunnerCount() const;
    // The gunner of place i; null when free.
    CEntity* GetGunner(int nIndex) const { return m_aGunners.GetEntity(nIndex); }

    // ---- aim: where to shoot and turning there (CAITurret_Aiming.cpp) ----
    // Angles are degrees, vertical ones negative upwards. Nothing here draws a random number but
    // ComputeShotDirection with dispersion (two draws, a1 then a2).

    // The world position of a bone of the owner's present model; the owner's position for bone 0,
    // without a model or without that bone.
    CVector3 GetBonePosition(int nBone) const;
    // The target's position; without target the unit AI's aim point.
    CVector3 GetTargetPoint() const;
    // An entity's velocity as its unit AI measured it over the last tick; zero without one.
    static CVector3 GetVelocityOf(const CEntity* pEntity);
    // The target's velocity; zero without target.
    CVector3 GetTargetVelocity() const;
    // m_fDistToTarget from the target, the aim point of a fire-at-place order or the behaviour's
    // entity, in that order of preference; unchanged when there is none of them.
    void UpdateDistToTarget();
    // The main weapon is ranged, or the two height bands do not overlap; false for null.
    bool IsRangedEngagement(const CEntity* pEntity) const;
    // The footprint gap to the entity (the 3D one for a ranged engagement); 0 for null.
    float GetDistanceTo(CEntity* pEntity) const;
    // The unit direction of a shot from the barrel at vBarrel towards vTarget moving with
    // vVelocity: straight without a missile weapon in hand or out of its reach, else ballistic
    // with lead; with bDispersion (and a weapon in hand) spread by the force's dispersion. The aim
    // point and the arrival direction into the non-null outputs.
    CVector3 ComputeShotDirection(const CVector3& vBarrel, const CVector3& vTarget, bool bDispersion,
                                  const CVector3& vVelocity, CVector3* pAimPoint = nullptr,
                                  CVector3* pArrival = nullptr);
    // (horizontal, vertical, lead) from the barrel's rest direction to the shot; the last answer
    // again while the barrel, the target point, its velocity and the rest axis are exactly those
    // of the cache.
    CVector3 ComputeAimAngles(const CVector3& vBarrel, const CVector3& vTarget, const CVector3& vVelocity);
    // The angles to the present target or to the aim point of a fire-at-place order; zeros without.
    CVector3 GetAimAngles();
    // The horizontal angle to the point lies within [m_fHAngleMin, m_fHAngleMax].
    bool IsWithinHorizontalLimits(const CVector3& vPoint, const CVector3& vVelocity);
    // One aiming step: turns the aiming controller (bTurn) and tells whether the aim is good
    // within 5 degrees, or 50 with bWide.
    bool Aim(bool bTurn, bool bWide);
    // The tolerances of Aim, degrees.
    static constexpr float AIM_TOLERANCE = 5.0f;
    static constexpr float AIM_TOLERANCE_WIDE = 50.0f;

    // ---- targets, weapon choice and line of fire (CAITurret_Targets.cpp) ----
    // Nothing here draws a random number. A usable slot is switched on with unlimited or loaded
    // ammunition.

    // The slot's weapon can hurt the entity from here (ranged: within the fixed mount's distances;
    // close: not a flyer unless the unit flies, nobody inside a vehicle, reachable at high power).
    bool CanSlotAttack(int nSlot, const CEntity* pEntity) const;
    // The slot heals and may heal the entity.
    bool CanSlotHeal(int nSlot, const CEntity* pEntity) const;
    bool CanAttackEntity(const CEntity* pEntity) const;
    bool CanHealEntity(const CEntity* pEntity) const;
    // Heal tests during the heal behaviours, attack tests otherwise; false for null.
    bool CanEngage(const CEntity* pEntity) const;
    // The first usable slot that can attack the entity; -1 when none.
    int FindSlotForTarget(const CEntity* pEntity) const;
    bool CanWeaponAttack(int nForce, const CEntity* pEntity) const;
    // Whether the slot reaches a target fDistance away (less the way the unit closes in during the
    // attack's wind-up) and its force reaches the point.
    bool CanSlotReach(int nSlot, float fDistance, const CVector3& vTargetPoint, const CEntity* pTarget) const;
    bool CanReach(const CEntity* pEntity) const;
    // The loaded slot to use: the ordered weapon (bByOrder), else the strongest reaching slot of
    // unlimited ammunition that heals (bHeal) or attacks; -1 when none. Sets m_bTargetInReach.
    int SelectSlot(bool bByOrder, bool bHeal, const CVector3& vTargetPoint, const CEntity* pTarget,
                   float fDistance);
    // Sets m_nCurrentSlot for the present target (-1 while the weapon is still being taken).
    void ChooseWeapon();
    // Sets m_pTarget from the behaviour's entity or the enemy (or wounded friend) list.
    void ChooseTarget();
    // Holds the entity as the target (counted; null lets go).
    void SetTarget(CEntity* pEntity);
    bool CanFireAtNow(CEntity* pEntity);
    bool CanHealNowEntity(CEntity* pEntity);
    // The chosen slot's distances hold m_fDistToTarget (up to twice the maximum).
    bool IsTargetInSectorRange() const;
    // The line of fire to the entity: 1 free, 0 blocked.
    int TestShotLine(int nSlot, CEntity* pEntity);
    // The line of fire to the point in two halves of the flight: 1 free, 0 blocked.
    int TestShotLineToPoint(int nSlot, const CVector3& vPoint);
    // TestShotLine through the world's line-of-sight cache, keyed by the two thing ids.
    bool IsShotLineFreeCached(int nSlot, CEntity* pEntity);
    bool IsShotLineFree(CEntity* pEntity);
    bool IsShotLineFreeToPoint(const CVector3& vPoint);
    // Tests the first usable ranged slot: false when there is none (or null); else true with
    // bFree telling whether the line is free.
    bool TestShotLineAny(CEntity* pEntity, bool& bFree);
    // Where the line tests and the reach test start: the barrel of a fixed mount that has one, else
    // the unit's position.
    CVector3 GetShotStart() const;

    // ---- firing: the tick, weapon changes and shots (CAITurret_Firing.cpp) ----
    // Host and single player only. Each shot with dispersion draws a1 then a2, then one damage
    // draw per barrel; nothing else here draws a random number.

    // One tick: timers, the end of an attack or weapon change, crew checks, the target kept or
    // searched, aiming, the attack started, and the weapon taken ahead or put away.
    void Update(float fDt);
    // True when the slot is in hand now; otherwise starts taking it (or putting away the weapon
    // in hand first) and gives false. Slot -1 puts the weapon in hand away.
    bool TakeWeapon(int nSlot);
    // Animation event 3 of a take or put clip: the weapon entity moves to the hand or back.
    void FinishWeaponChange();
    // Starts an attack with the chosen slot; a weapon that is not movable waits while the unit moves.
    void Attack();
    // Plays the attack clip (aimed), or fires at once for a weapon without one.
    void StartAttack();
    // A fire frame of the attack clip (frames; -1 for a weapon without a clip): the barrels of
    // that frame fire; the last frame reloads the weapon and uses one round.
    void OnFireEvent(float fFrame);
    // One shot of the chosen slot from that bone, acting by the force's type.
    void FireBarrel(int nBarrel);

    int32_t m_nAimController = 0;
    int32_t m_nBarrelBone = 0;
    int32_t m_bAimWhileMoving = 0;
    float m_fVAngleUp = -180.0f;
    float m_fVAngleDown = 180.0f;
    float m_fHAngleLeft = 180.0f;
    float m_fHAngleRight = -180.0f;
    int32_t m_bDriverNeed = 0;
    CDynArray<SWeaponSlot> m_aWeaponSlots{1};
    // The fire frame of a weapon without animation: one barrel, the barrel bone.
    SAIFireFrame m_DefaultFireFrame;
    CAICinematic* m_pAI;
    CEntity* m_pTarget = nullptr;   // counted
    CDynArray<CFire*> m_aFires{10}; // counted
    CMatrix3 m_mBarrelRest;
    int32_t m_nWeaponChange = 0;
    CDataEntityVector<SGunnerSlot> m_aGunners;
    CDynArray<uint32_t> m_aSectorTargets{10};
    int32_t m_bTargetUnderSight = 0;
    int32_t m_bShotLineFree = 0;
    int32_t m_bHAngleFromController = 0;
    int32_t m_bVAngleFromController = 0;
    int32_t m_bFireInProcess = 0;
    int32_t m_bFireEventSeen = 0;
    uint8_t m_bFiredOnMove = 0;
    int32_t m_bTargetAttackable = 1;
    int32_t m_bTargetInReach = 1;
    int32_t m_nCurrentSlot = -1;
    int32_t m_nSlotInHand = -1;
    int32_t m_nTurretIndex = -1;
    float m_fHAngleMin = -180.0f;
    float m_fHAngleMax = 180.0f;
    float m_fVAngleMin = -180.0f;
    float m_fVAngleMax = 180.0f;
    float m_fDistToTarget = 0.0f;
    float m_fVAngleOnTarget = 0.0f;
    float m_fHAngleOnTarget = 0.0f;
    float m_fVAngleBurrel = 0.0f;
    float m_fSearchTime = 0.0f;
    float m_fAttackPower = 0.0f;
    float m_fHealPower = 0.0f;
    float m_fStreamTime = 0.0f;
    CVector3 m_vCachedBarrel{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedTarget{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedMotion{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedAngles{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedAxis{0.0f, 0.0f, 0.0f};

private:
    // Tells the AI how many gunner places the list gained or lost since it held nPlacesBefore.
    void TellGunnerPlaces(int nPlacesBefore);
    // GetMaxDamage, GetDamageBonus and IsRangedWeapon of a slot whose force the caller holds: the
    // target tests ask all three of every candidate and look the force up once.
    float GetMaxDamage(int nSlot, const SForceParams& force) const;
    float GetDamageBonus(int nSlot, float fBase, bool bRanged) const;
    // Shot, Stream or Missile.
    static bool IsRangedForce(const SForceParams& force)
    {
        return force.m_nType == ftSHOT || force.m_nType == ftSTREAM || force.m_nType == ftMISSILE;
    }
    // Adds (or with fSign -1 takes away) a switched-on slot's damage to the attack or heal power.
    void CountPower(const SWeaponSlot& slot, float fSign);
    // Puts the slot before the first slot of no greater damage per second.
    bool InsertByPower(const SWeaponSlot& slot);
    const SAIDescription* GetDescription() const;
    void ReleaseSlots();
    // The owner's model's animation length of the action slot, seconds; 0 without one.
    float GetActionLength(const SAIActionSlot* pActionSlot) const;
    bool SaveLoadRecord(CBinaryFile& file, bool bSave);
    bool SaveLoadFires(CBinaryFile& file, bool bSave);
    bool SaveLoadSlots(CBinaryFile& file, bool bSave);
    // The chosen slot, the slot in hand and the weapon change agree with the slots.
    bool AreSlotIndicesValid() const;

    // Counts a saved record may hold: slots, gunner places, fires.
    static constexpr int32_t MAX_SAVED_RECORDS = 1000;

    // ---- firing's steps (CAITurret_Firing.cpp) ----
    CModel* GetOwnerModel() const;
    const SWeaponSlot* GetChosenSlot() const;
    // The chosen slot's attack clip; 0 without one.
    uint32_t GetAttackAnimation() const;
    bool IsPlaying(uint32_t nAnimation) const;
    // Ends the attack whose clip stopped.
    void EndFinishedAttack();
    // False while a take or put clip still plays (the tick ends there).
    bool FinishWeaponChangeAnimation();
    // Firing at a place; false when the place lies behind the limits (a target search follows).
    bool FireAtPlace();
    // Keeps or drops the present target, chooses the weapon, aims and attacks.
    void EngageTarget();
    void TakeOrPutAwayAhead();
    // A take or put clip on the owner, carrying the turret index and faded in.
    void PlayOnOwner(uint32_t nAnimation, uint32_t dwFlags);
    // One damage draw with the bonuses of the chosen slot, a shot begun moving and a rush.
    float RollDamage(const SForceParams& force);
    void StrikeTarget(CEntity& target, int nBarrel, const CVector3& vPoint, float fDamage, int nSlot);
    void FireRay(int nBarrel, const CVector3& vBarrel, const CVector3& vDirection, const CVector3& vPoint,
                 float fDamage, int nSlot, int nEffect);
    void ExplodeAt(const CVector3& vPoint, bool bUpwards, float fDamage, float fRadius, int nSlot,
                   int nEffect);
    void LaunchMissile(const SForceParams& force, const CVector3& vBarrel, const CVector3& vDirection,
                       const CVector3& vPoint, float fDamage, int nSlot);
    void StrikeSector(const SForceParams& force, float fDamage, int nSlot);
};
