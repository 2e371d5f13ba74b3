#pragma once

// The unit AI folder: CAICinematic, one unit's brain (behaviours, orders, senses, reactions, work,
// hosts and crews, turrets, replication to clients), its goal rules CGoalRules, turrets, the machine
// factory and the order queue. It may use movement, navigation, units and the folders below them; its
// general, the scripts and the network go through reviewed ways up.
//
// The brain of one unit: its running behaviour and order queue, its speed gears, its senses and the
// copied figures of its AI description, its turrets, the lists of what it sees and whom it carries,
// and the embedded locomotion controller. Every entity that moves or fights on its own owns one;
// buildings own one when they carry weapons, crew places or passengers.
//
// Ownership: the gear tables, the turrets, the candidate list, the queue with its patrol lists and
// the point arrays are owned. Entities are held only through counted references (m_pHost,
// m_pCarried, m_pDriver, m_pTool, the entity vectors, the queue's records, m_WalkOnEntity), except
// the owner m_pOwner, which outlives its AI. FreeReferences lets every reference go before the
// entity leaves the world; the destructor does not repeat that work.
//
// Invariant: element 0 of m_aBehaviorPhase, when present, is the order whose behaviour runs;
// m_tubBehaviour may also hold an internal code that no queued order carries.
//
// Where the work lives: CAICinematic.cpp (construction, Init, ApplyAIDescription, type changes,
// forces, upgrades, FreeReferences), CAICinematic_SaveLoad.cpp, CAICinematic_Speed.cpp (the speeds
// of the gears and of a behaviour, IsEngaged), CAICinematic_Crew.cpp (the least crew facts),
// CAICinematic_Check.cpp (the order check), CAICinematic_Orders.cpp (order entry and the queue),
// CAICinematic_Queries.cpp (the unit AI queries), CAICinematic_Debug.cpp (the debug overlay),
// CAICinematic_Animation.cpp (movement, idle and tool animations, gear speeds),
// CAICinematic_Placement.cpp (heights, walkable surfaces and orientation on the ground).

#include "core/CDynArray.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "movement/CUnit.h"
#include "movement/IMoveAsker.h"
#include "unitai/COrderQueue.h"
#include "unitai/SAIOrder.h"
#include "unitai/SAddInfoForClientAI.h"
#include "unitai/SPositionSnapshot.h"
#include "unitai/SServerWalkTo.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/IUnitBrain.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAIGeneral;
class CAITurret;
class CBinaryFile;
class CEntity;
struct SAIDescription;
struct SAIGearAnimations;
struct SAISpeedGear;
struct SUpgradeEffect;

// The 15 figures copied from the AI description (60 bytes, saved as one block).
struct SAIDescriptionValues
{
    int32_t m_bImmune = 0;
    int32_t m_nSetAtNormale = 0;
    float m_fAltitudeSeaLevel = 0.0f;
    float m_fAltitude = 0.0f;
    float m_fFlyClimb = 0.0f;
    float m_fScreamRadius = 20.0f;
    float m_fScreamPeriod = 5.0f;
    float m_fVisibleRange = 0.0f;
    float m_fAudibilityRange = 0.0f;
    float m_fVisibleAngle = 0.0f;
    float m_fEndurance = 0.0f;
    float m_fStomach = 0.0f;
    float m_fExperience = 0.0f;
    int32_t m_nLevel = 0;
    int32_t m_nCharacterPoints = 0;
};
static_assert(sizeof(SAIDescriptionValues) == 60, "the description block is saved as 60 bytes");

// The resource tool in use: the first 13 fields of the description's ResourceTool for the resource
// being gathered (52 bytes, saved as one block).
struct SHarvestRecord
{
    int32_t m_nResourceType = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nWorkAnimate = 0;
    float m_fTime = 0.0f;
    float m_fDist = 0.0f;
    int32_t m_nResourceEntity = 0;
    int32_t m_nAttachPlace = 0;
    int32_t m_nWalkAnimate = 0;
    int32_t m_nIdleAnimate = 0;
    int32_t m_nTurnAnimate = 0;
    int32_t m_bComeIn = 0;
    int32_t m_nTool = 0;
    int32_t m_nToolPlace = 0;
};
static_assert(sizeof(SHarvestRecord) == 52, "the harvest record is saved as 52 bytes");
// The harvest record for a resource: the first 13 fields of the description's first tool of that
// kind; all zero when it has none (or no description).
SHarvestRecord MakeHarvestRecord(const SAIDescription* pDescription, int nResource);

// The 28 bytes from the speed factor to the iron bonus, saved as one block.
struct SAIPersonalValues
{
    float m_fSpeedFactor = 1.0f;
    float m_fTurnFactor = 1.0f;
    float m_fRushAddForce = 0.0f;
    float m_fRushLossValue = 0.0f;
    int32_t m_nWoodBonus = 0;
    int32_t m_nStoneBonus = 0;
    int32_t m_nIronBonus = 0;
};
static_assert(sizeof(SAIPersonalValues) == 28, "the personal values are saved as 28 bytes");

// The data part of a contact list record: three words and a byte, all zero when added.
struct SContactRecord
{
    int32_t m_anValues[3] = {0, 0, 0};
    uint8_t m_byFlag = 0;
    uint8_t m_abyPad[3] = {0, 0, 0};

    bool IsDefault() const
    {
        return m_anValues[0] == 0 && m_anValues[1] == 0 && m_anValues[2] == 0 && m_byFlag == 0;
    }
};
static_assert(sizeof(SContactRecord) == 16);

class CAICinematic final : public IUnitBrain, public IMoveAsker
{
public:
    // A sane bound for a saved turret count.
    static constexpr int32_t MAX_SAVED_TURRETS = 1000;

    explicit CAICinematic(CEntity* pOwner);
    CAICinematic(const CAICinematic&) = delete;
    CAICinematic& operator=(const CAICinematic&) = delete;
    ~CAICinematic() override;
    // AI records live in a slab of their own (CRecordSlab), as the entities do: a world tick
    // walks the AI of every unit, and there they lie on huge pages in the order they were made.
    static void* operator new(size_t nBytes);
    static void operator delete(void* pAI, size_t nBytes);

    // ---- Set-up, type changes, forces, upgrades (CAICinematic.cpp) ----

    // Once at creation: finds the AI description by the type's AI name, places the unit (the
    // position may move) and loads the description. False, with one console line and nothing
    // loaded, when the name matches no description: the caller refuses the unit.
    bool Init(const SUnitDescription* pDescription, CVector3& vPosition, float fDirectionDegrees) override;
    // Whether the type's AI name matches a brain of the AI tables; false after one console line
    // naming the type and the AI. True while no tables are loaded (a unit then has no description).
    static bool CheckBrain(const SUnitDescription* pDescription);
    // Loads a description's figures, gears and turrets; returns m_bHasDrivePlace.
    int ApplyAIDescription(const SAIDescription* pDescription);
    // After the owner's type changed: the description named by the new type, turrets refreshed,
    // the general's upgrades applied again.
    void ChangeUnitType() override;
    // Switches a force on or off in every turret; -1 when no force has that name, else the turret
    // count (the force's index for a unit without turrets). A turret whose power changes moves
    // before the first turret of lower power.
    int EnableForce(const char* pszForce, bool bEnable);
    // One upgrade of kind 4, 6-10 or 13; other kinds change nothing.
    void ApplyUpgrade(const SUpgradeEffect& upgrade) override;
    // Lets go of every reference before the owner leaves the world.
    void FreeReferences() override;
    // The saved record between its "CAICinematic" markers; false at the first failure.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;

    // The description of m_nDescription; null out of range.
    const SAIDescription* GetAIDescription() const override;
    // Switches to another description by name; false (nothing changed) for an unknown one.
    bool ChangeAIDescription(const char* pszName);
    // Builds the turret skeletons of the description again (one per Turret block).
    void InitTurrets() override;
    int GetTurretCount() const { return m_aTurrets.GetSize(); }
    CAITurret* GetTurret(int nIndex) const { return m_aTurrets[nIndex]; }
    CEntity* GetOwner() const override { return m_pOwner; }

    // ---- Speeds (CAICinematic_Speed.cpp) ----

    // The speed the locomotion controller is given when the behaviour starts; 0 with fewer than
    // two gears.
    float GetSpeedForBehaviour(int nCode) const;
    // Gear 1 unscaled; 0 with fewer than two gears.
    float GetWalkSpeed() const override;
    // Gear 1 (two gears) or gear 2 (three or more) times the speed factor; 0 with fewer than two.
    float GetRunSpeed() const override;
    // The last gear times the speed factor; 0 with fewer than two gears.
    float GetMaxSpeed() const override;
    // That gear's turn speed times the turn factor; 0 for an index not below the gear count.
    float GetTurnSpeed(int nGear) const override;
    // The host of the behaviour is an enemy of the owner, or enemies or threats are listed.
    bool IsEngaged() const;
    float GetCurrentSpeed() const override { return GetSpeedForBehaviour(m_tubBehaviour); }
    int GetSpeedLevelCount() const override { return m_nGearCount; }
    const SAISpeedGear* GetSpeedGears() const override { return m_pSpeedGears; }
    const SAIGearAnimations* GetGearAnimations() const { return m_pGearAnimations; }

    // ---- The order check (CAICinematic_Check.cpp) ----

    // May the unit take this order now? Changes nothing.
    bool CheckOrder(int nCode, const CEntity* pTarget, const SNavPoint* pPlace, int nExtra,
                    bool bAppend) const override;

    // ---- Order entry and the queue (CAICinematic_Orders.cpp) ----

    bool SetNewBehavior(int nCode, bool bAppend) override;
    bool SetNewBehaviorAtPoint(int nCode, const SNavPoint* pPlace, int nValue, bool bAppend,
                               int nExtra) override;
    bool SetNewBehaviorOnEntity(int nCode, CEntity* pTarget, bool bAppend, int nValue, int nExtra) override;
    // Sets up and starts the order's behaviour without touching the queue; 0 when refused.
    int StartOrder(const SAIOrder* pOrder);
    void SetBehaviour(int nCode);
    bool QueueExitOrder(int nNewCode, const SNavPoint* pPlace);
    bool PopOrder(int nCode);
    void CompleteBehaviour();
    void OnWeaponOrderDone();
    void CancelOrders() override;
    void StartGuard();
    void SetCalm(bool bCalm);
    // Hold position (1) or aggressive (2); a unit without resource tools told to hold drops its
    // orders.
    void SetAggressive(int nMode) override;
    void Abandon() override;
    bool DetachFromHost();
    void Reset();

    // ---- Queries (CAICinematic_Queries.cpp) ----

    float GetMass() const override;
    float GetStanceRadius() const;
    bool HasOrder(int nCode) const;
    // False for null; with nCode -1 any code.
    bool HasOrderOnEntity(const CEntity* pTarget, int nCode = -1) const override;
    bool CanRepair(const CEntity* pTarget) const;
    bool CanBuild(const CEntity* pTarget) const;
    bool CanReplaceOrders() const;
    bool IsIdle() const override { return m_tubBehaviour == m_tubDefaultBehaviour; }
    bool CanHarvest() const override;
    // Null on a network client; else the owner's player's general.
    CAIGeneral* GetGeneral() const;

    // ---- Debug overlay (CAICinematic_Debug.cpp) ----

    // The senses, paths and text column of the switches that are on; nothing while the unit is
    // inside a host (that host shows its own).
    void DrawDebugInfo() override;
    bool HasDebugOverlay() const;
    // The column's own lines, from the behaviour line down to "Max speed"; the locomotion
    // controller's and the turrets' lines follow them on the screen.
    std::vector<std::string> MakeDebugLines() const;

    // ---- Least crew facts (CAICinematic_Crew.cpp) ----

    bool HasDriverPlace() const override { return m_bHasDrivePlace != 0; }
    bool HasDriver() const override { return m_pDriver != nullptr; }
    uint32_t GetDriverId() const override;
    // Gunner places over every turret, and how many hold a gunner.
    int GetGunnerPlaceCount() const override;
    int GetGunnerCount() const override;
    bool HasGunnerPlaces() const override { return m_nGunnerPlaces > 0; }
    // A turret of this AI gained or lost gunner places.
    void AddGunnerPlaces(int nDelta) { m_nGunnerPlaces += nDelta; }
    // Gunners present equal gunner places; also true for a unit without gunner places.
    bool IsCrewComplete() const override;
    // The first gunner of the first turret that has one; null when none.
    CEntity* GetFirstGunner() const;
    // Every living gunner of every turret gains the amount, in turret and place order.
    void AddGunnersExperience(float fAmount) override;
    // The first gunner's player; -1 without one.
    int GetGunnersOwner() const override;
    bool IsMachine() const;
    // Minimum and maximum distance, two horizontal angle limits; zeros without turrets.
    void GetFireSector(float afSector[4]) const override;
    bool CanTarget(const CEntity*) const override { return false; }

    // ---- What the locomotion controller reads (movement/IMoveAsker.h) ----

    // The rest of its questions are answered by the members of the same names.
    CUnit& GetController() override { return m_Unit; }
    const CUnit& GetController() const override { return m_Unit; }
    float GetAcceleration() const override { return m_fAcceleration; }
    float GetBraking() const override { return m_fBraking; }
    bool IsCarryingEntity() const override { return m_pCarried != nullptr; }
    bool StandsAtGroundNormal() const override { return m_Values.m_nSetAtNormale != 0; }
    CEntity* GetPlatform() const override { return m_WalkOnEntity.Get(); }
    int GetPlatformContour() const override { return m_nWalkOnContour; }
    const CVector3& GetUp() const override { return m_vUp; }
    // An ownerless animal and a unit that ignores the border.
    bool MayStandOutsideMap() const override;
    const SNavPoint& GetActionPoint() const override { return m_ActionPoint; }
    float GetHostReportDistance(float fMapDiagonal) const override
    {
        return m_AddInfoForClientAI.GetDistToPoint(fMapDiagonal);
    }
    bool IsFollowingHostWalk() const override { return m_ServerWalkTo.IsWalking(); }

    // ---- Small accessors the unit code uses ----

    int GetCarriedResourceType() const override;
    float GetControllerSpeed() const override { return m_Unit.m_fVelocity; }
    float GetFirstGearSpeed() const override { return m_Unit.GetGearSpeed(0); }
    const CVector3& GetVelocity() const override { return m_vVelocity; }
    float GetHeightToGo() const override { return m_fHeightToGo; }
    float GetTurretPower() const override { return m_fTurretPower; }
    bool HasLifeBoost() const override { return m_bLifeBoost != 0; }
    bool HasArmorBoost() const override { return m_bArmorBoost != 0; }
    bool HasRegenerationBoost() const override { return m_bRegenerationBoost != 0; }

    int GetBehaviour() const override { return m_tubBehaviour; }
    int GetAggressive() const override { return m_nAggressiveMode; }
    const COrderQueue& GetOrders() const { return m_aBehaviorPhase; }
    void SetAIDead() override;
    bool IsDead() const { return m_bDead != 0; }
    bool IsFlying() const override { return m_bFly != 0; }
    // Stores the lair's id in the owner, the home point and the wander range.
    void SetHome(int nBuildingId, const CVector3& vHome, float fRange) override;
    int GetExperience() const override { return static_cast<int>(m_fExperience); }
    int GetLevel() const override { return m_nLevel; }
    void SetExperienceAndLevel(int nExperience, int nLevel) override;
    int GetFormation() const override { return m_nFormation; }
    void SetFormation(int nFormation) override { m_nFormation = nFormation; }
    void GetCustomFormationPlace(float& fX, float& fY) const override;
    void SetCustomFormationPlace(float fX, float fY) override;
    int GetCustomFormationID() const override { return m_nCustomFormationId; }
    void SetCustomFormationID(int nId) override { m_nCustomFormationId = nId; }
    const CVector3& GetPosition() const override { return m_vPosition; }
    // Busy facts (IsBusy reads them).
    bool HasTargetFlag() const override { return m_pHost != nullptr; }
    // The target of the running behaviour (the site a builder works on); null when none.
    CEntity* GetHostEntity() const { return m_pHost; }
    int GetSubState() const override { return m_nWorkPhase; }
    bool IsOwnBusy() const override { return false; }
    bool IsHarvestBusyPhase() const override
    {
        return m_tubBehaviour == tubHARVEST && m_HarvestPhase == hpACCUMULATION;
    }
    // The update period row the AI wants (CAgent's rows): a tenth of a second while the unit has
    // near obstacles or belongs to a selection group, else by the AI power (above 0.8 a tenth,
    // above 0.3 a fifth, else half a second).
    int GetUpdatePeriod() const;
    // Fetching ahead of the owner's update, past the AI record itself: step 0 asks for the near
    // obstacles, the turret list, the orders and the speed gears, step 1 for the turrets and the
    // liveness of the orders' and near entities, steps 2 and 3 for what the turrets' purge reads.
    // Changes nothing.
    void PrefetchForUpdate(int nStep) const override;

    // ---- locomotion: sight (CAICinematic_Sight.cpp) ----

    // The ray flags of the unit's sight and fire rays: the hit test confirms box hits (7) when the
    // AI power is above 0.1 and the unit has fewer than two gears or stands on a building's
    // surface; else landscape and things alone (3).
    uint32_t GetShotRayFlags() const override;

    // ---- animations and gear speeds (CAICinematic_Animation.cpp) ----
    // Animations play on the owner's present model; one the model lacks is skipped. Ids are those
    // of units/AnimationNames.h.

    // The walking unit's movement animation for the controller's gear, speed and turn state, and
    // its playback speed; 0 (speed 1) without gears.
    uint32_t GetMoveAnimation(float& fSpeed) const;
    // The flying unit's movement animation and playback speed; 0 without two gears or when the
    // model lacks the animation chosen.
    uint32_t GetFlightAnimation(float& fSpeed) const;
    // Starts the walking choice looped from a random phase (one NextRandom draw, also when the
    // model lacks the animation) at weight 1.
    void StartMoveAnimation();
    // Lets the present and the previous movement animation end, fading them out over 0.3 s.
    void StopMoveAnimations();
    // Resets and stops every animation of the model; no movement animation afterwards.
    void ResetMoveAnimations();
    // Gear 0's Speed animation; 0 without gears.
    uint32_t GetStandAnimation() const;
    // The model's length of the animation; 0 without a model or the animation.
    float GetAnimationLength(uint32_t nId) const;
    // The horizontal way the animation moves the model over one cycle, per second; 0 for a length
    // of 0 or an animation the model lacks.
    float GetAnimationStride(uint32_t nId) const;
    // A carry set replaces the description's walk set: at least two gear records in the
    // description, and gear 0's or gear 1's Speed animation differs from it.
    bool HasOwnAnimInfo() const override;
    // The idle animation by alertness: ReadyBattleIdle while engaged, in a fight behaviour or
    // holding position; the description's stand set otherwise. Nothing while a charge or a
    // ladder is carried.
    void UpdateCombatAnimations();
    // The stay set-up when the unit falls back to standing: the general hears of it, and an
    // ownerless wanderer draws the delay before it wanders again (one NextRandom draw).
    void OnBecomeIdle();
    // Replaces the walk set (ids of 0 keep their fields); the turn speeds of gears 0 and 1 become
    // fTurnFactor times the description's. Nothing for fewer than two gears.
    void SetWalkAnimations(uint32_t nStand, uint32_t nWalk, uint32_t nTurn, uint32_t nWalkAcceleration,
                           float fTurnFactor);
    // Puts the description's own walk set back at turn factor 1.
    void RestoreWalkAnimations();
    // Each gear's speed from the stride of its Speed animation times its AnimSpeed (walking units;
    // a stride of 0 keeps the table's speed), then the braking and acceleration times (a rate of 0
    // gives no time).
    void ComputeGearSpeeds();
    // The repair or build tool animation, looped and faded in; and its end.
    void PlayToolAnimation();
    void StopToolAnimation();
    // The harvest record's work animation ends (behaviour 27 only).
    void StopHarvestAnimation();
    // Takes the description's tool for the resource kind into the harvest record and marks its
    // work frames with animation events.
    void SetResourceTool(int nResourceType);
    // "Harvest1" on the host's model, played once and faded in.
    void PlayHostHarvestAnimation();
    // An event (id 1) at the frame (30 a second) of the animation, on the model's template.
    void AddAnimationEvent(uint32_t nAnimation, float fFrame);
    // The animations the unit AI drives itself, which the model's own handling leaves alone.
    bool IsAIAnimation(uint32_t nId) const override;
    // The hand tool of the behaviour: the old tool entity goes; harvesting, repairing and building
    // make a new one at the tool's bone (at the unit when its model lacks the bone), attached there
    // and counted in m_pTool; the idle animation is chosen again.
    void CreateToolEntity();

    // ---- placement and heights (CAICinematic_Placement.cpp) ----

    // Holds the entity whose walkable surface nContour carries the unit; a null entity, or an
    // owner that is a tower or a stationary gun, holds none (index -1).
    void SetWalkOnEntity(CEntity* pEntity, int nContour);
    // Lets go of the surface, the controller's obstacles and its avoidance state; the ground
    // height is the landscape's again.
    void LeaveWalkSurface();
    // A walking unit's place at the point: the height of the ground or of the surface it walks on
    // (never below the ground) into m_vPosition.z, m_vUp from what lies under it; the model's
    // placement into vPosition, its orientation into pOrientation when given.
    void ComputePlacement(const CVector3& vPoint, CVector3& vPosition, CMatrix3* pOrientation);
    // The same with the ground height at the point's x and y already looked up.
    void ComputePlacementOnGround(const CVector3& vPoint, float fGround, CVector3& vPosition,
                                  CMatrix3* pOrientation);
    // Puts the unit at a place the entity is given: the heading from pDirection when given; a
    // walking unit is placed by ComputePlacement (with bFindSurface the surface under it is looked
    // up first), a flyer held at its altitude over the ground or water (an unmanned flying
    // machine stands on them).
    void SetPlacement(bool bFindSurface, CVector3* pPosition, const CVector3* pDirection) override;
    // The height of the unit's underside over the ground, the water and the ground ahead when it
    // moves, with its position at z; the height over what lies under it alone into pPresent.
    float GetHeightAboveGround(float fZ, float* pPresent) const;
    // The foot of the model under the point on the landscape.
    CVector3 GetGroundContactPoint(const CVector3& vPoint) const;
    // FlyClimb plus a third of the top speed (0 with fewer than two gears).
    float GetClimbSpeed() const;

    // Boosts the life component reads: hit points shown x1.5, +2 absolute armour, regeneration
    // x5. Set while a hero stands near; not saved (the friend scan sets them again).
    uint8_t m_bLifeBoost = 0;
    uint8_t m_bArmorBoost = 0;
    uint8_t m_bRegenerationBoost = 0;

    // ---- unit AI update (CAICinematic_Update.cpp, CAICinematic_Sense.cpp) ----

    // The per-tick update: moves the unit from *pPosition (in and out) by pDisplacement (null: none)
    // in one to ten sub-steps, places it, animates it, and runs the behaviour step once. The
    // orientation and the final position are written when given. Nothing happens without a position.
    void Update(CVector3* pPosition, const CVector3* pDisplacement, CMatrix3* pOrientation,
                CVector3* pFinalPosition, float fDt) override;
    // The behaviour step: senses, action point, turrets, drowning, alarm, doors, idle rules and the
    // running behaviour. Called by Update in its first sub-step only.
    void StepBehaviour(float fDt);
    // The enemy, friend and obstacle scans, each on its own countdown drawn from the one generator.
    void Sense(float fDt);
    // Follows the owner: its orientation, and the eye point at the owner's position plus the offset
    // of the brain's eye bone ("Eyes" "Barrel"), taken from the model once (zero without the bone).
    void UpdateEyePosition();
    // Drops every reference to things removed from the world (and the dead ones where a dead one is
    // of no use); the first call of every sub-step. The scanned lists and the wounded friends are
    // purged only after the life-change count moved (units/LifeChanges.h); the checking builds
    // (CASTELON_CHECK_LIFE_CHANGES: sanitizer and debug) purge a copy at each skipped purge and
    // abort, naming the unit and the list, when the copy lost an entry.
    void PurgeReferences();
#ifdef CASTELON_CHECK_LIFE_CHANGES
    void CheckSkippedPurge(const CEntityVector& list, const char* pszList, bool bWounded) const;
#endif
    // Vertical control of a flying unit: the new position from vPosition, holding its altitude.
    CVector3 UpdateFlight(const CVector3& vPosition, CMatrix3* pOrientation, float fDt);
    // The unit reached the end of its behaviour's way: a mooring ship takes its berth and settles,
    // an ejecting ship starts letting troops out, others complete the behaviour
    // (CAICinematic_HostBlocks.cpp).
    void OnArrive();
    // The report of the unit's state on the world's event feed: the walk (a host writes WalkTo 117,
    // or WalkToPos 122 for a walk to a point the general ordered) when its state, walking, target or
    // standing place changed, and the heading, distance to the steering point and altitude (121)
    // when they changed beyond what the clients would notice; at most one walk event per update.
    // The argument is not read. Does nothing while nobody listens to the feed, and while a script
    // shows its loading screen or a picture (CAICinematic_Replication.cpp).
    void SendStateChanges(bool bForce);
    // The walk half of the send step alone: a walker's update tells the clients of a changed walk
    // at once, while its heading and distance go out where the walk is re-planned.
    void SendWalkChanges();
    // Standing in water costs this many hit points a second.
    static constexpr float DROWNING_DAMAGE = 30.0f;
    // One sub-step of a dead unit (placed, or falling when it flew) and of a live one (moved by its
    // controller, placed or flown, animated); each returns the position reached.
    CVector3 StepDead(const CVector3& vPosition, const CVector3& vSubStep, CMatrix3* pOrientation, float fDt);
    CVector3 StepAlive(const CVector3& vPosition, const CVector3& vSubStep, CMatrix3* pOrientation,
                       float fDt);
    // The three scans of Sense, each when its countdown ran out.
    void ScanEnemies();
    void ScanFriends();
    void ScanObstacles();
    // The host or target of the behaviour is gone: the unit gets out or off (a passenger is let go
    // when its host was below 0.5 above the ground), then its next order or the default behaviour
    // (CAICinematic_HostBlocks.cpp).
    void OnTargetLost();
    // The behaviours this form runs: a birth exit ends after a second.
    void StepLeastBehaviours(float fDt);

    // ---- aigaps: moving animations, client state, surfaces, berths (CAICinematic_MovingAnimation.cpp,
    // CAICinematic_ClientState.cpp, CAICinematic_Surfaces.cpp, CAICinematic_Berths.cpp) ----

    // The description's whole-body moving animation (AnimWithMoving) on the unit and the driver's
    // walk on the driver: looped and faded in while the unit is off its standing animation, let
    // end and faded out when it stands.
    void UpdateMovingAnimations();
    // The client's applier of the host's extra state (message 121): stores the record, which the
    // flight control and the catch-up rule read. Does nothing off a network client.
    void SetAddInfoForClientAI(const SAddInfoForClientAI& info);
    // The walk record the host would send now, with the byte of the owner's id bits 24-27 that
    // goes after it (CAICinematic_Replication.cpp).
    SServerWalkTo MakeServerWalkTo(uint8_t& byOwnerHigh);
    // The send step; without bExtraInfo only the walk is compared and sent.
    void SendChanges(bool bExtraInfo);
    // Raises on the world's event feed the walk animation set (0 the description's, 1 a load, 2 a
    // ladder or charge) that the unit now shows (118).
    void SendChangeAnim(uint8_t bySet);
    // The client's appliers of the host's walk (117) and walk to a point (122), and of the walk
    // animation set (118, 0 to 2). Each does nothing off a network client.
    void ClientWalkTo(const SServerWalkTo& walk, uint8_t byOwnerHigh);
    void ClientWalkToPos(const SPackedMapPos& position);
    void SetSpecWalkAnim(int nSet);
    // The speed limit between the walk speed and the full speed (0 with fewer than two gears),
    // handed to the controller, then the send step.
    void SetSpeedLimit(float fSpeed);
    // The record the host would send now: the heading, the distance to the steering point over the
    // map's diagonal, and the height above the ground.
    SAddInfoForClientAI MakeAddInfoForClientAI() const;
    // Raises m_fGroundHeight to the highest walkable surface of the recorded entities that lies
    // under the unit, which then walks on it; a walk-on entity without surfaces is let go.
    void RaiseToRecordedSurfaces();
    // The berth of the host's AI links that holds this ship, else the first empty one; -1 without
    // a host, links or a free berth.
    int GetBerthIndex() const;
    // The world place of that berth's bone on the host's model (the host's own place when the
    // model lacks it); zeros without a berth.
    CVector3 GetBerthApproachPoint() const;

    // ---- firing: the turrets' ticks and their animation events (CAICinematic_TurretSteps.cpp) ----
    // The model events of a turret's clips: a fire frame, and the end of taking or putting away.
    // Every turret runs its tick, except while the unit carries an explosive charge or a ladder.
    // Host and single player only: a client's turrets fire nothing.
    void UpdateTurrets(float fDt);
    // Animation event 1 (a fire frame, fFrame in frames) of a clip the turret built from Turret
    // block nTurret plays; an index no turret has does nothing.
    void OnTurretFireEvent(float fFrame, uint32_t nTurret) override;
    // Animation event 3 of that turret's take or put clip.
    void OnTurretWeaponChanged(uint32_t nTurret) override;

    // ---- action: host links and work behaviours (CAICinematic_HostLinks.cpp,
    // CAICinematic_HostSteps.cpp, CAICinematic_Work.cpp, CAICinematic_Carry.cpp) ----
    // The animation event of a charge's or ladder's action frame and of a landing ship's eject.

    // Opens (bOpen) or closes the host's gate, for a unit that drives or mans guns, else its door;
    // an opening or open one is not opened again, a closed one not closed. Nothing without a host.
    void SetHostDoor(bool bOpen);
    // The host's door follows a unit passing it; a flying unit's own door is open while it is down.
    void UpdateDoors();
    // A place on the wall where the carried ladder can stand. With bCompute the places are looked
    // up again (m_aLadderPlaces, m_nLadderPlace); without it the chosen one is answered. The place
    // at ground height goes to pOut when given. False without a wall, a carried ladder of the lab's
    // type, a free place, a path or a reachable place.
    bool FindLadderPlace(bool bCompute, CEntity* pWall, CVector3* pOut);
    // The unit gives up its place in the host for the code (35/1 occupant, 37/2 factory worker,
    // 47/4 gunner, 41/3 driver, 51/53/6/7 passenger); other codes change nothing.
    void VacateHostPlace(int nCode);
    // AttachToHost and LeaveHost (declared with the hosts' operations) live here too.
    // Lets go of the carried thing (detached, destroyed with bDestroy unless already out of the
    // world); a unit with gears takes its own walk set back.
    void DropCarried(bool bDestroy);
    // Sets off a carried charge where the unit stands; bDropped (the carrier died) clears its
    // author and starts its countdown anew. Nothing for a load, a ladder or nothing carried.
    void SetOffCarriedCharge(bool bDropped);
    // The carrier died: a carried charge goes off.
    void DropChargeOnDeath() override;

    // The next leg of a harvest trip (to a source or to a storage), or the end of a lab visit.
    void StartHarvestTrip();
    // Makes the charge or ladder of the record and carries it; false (nothing carried) when the
    // record names no type or the thing cannot be made.
    bool TakeExplosive(const SExplosiveProduct& product);
    bool TakeLadder(const SLadderProduct& product);
    // The script's CreateLadderEngeneer and CreateMineEngeneer: a worker of the nation takes the
    // ladder lab's or explosive lab's product at once. Nothing for a unit without resource tools.
    void MakeLadderEngeneer();
    void MakeMineEngeneer();
    // The action animation reached its action frame (or the behaviour has none).
    void OnActionFrame() override;
    // The unit walks out of its lab or profession house (42, 43, 59 only).
    void LeaveLab() override;
    // The arrival reactions of the work behaviours (a lab's door, a charge's or ladder's place);
    // true when the behaviour was one of them. OnArrive asks this first.
    bool OnArriveAtWork();
    // The work blocks of the behaviour step: harvest, repair and build, the lab wait, the charge and
    // ladder carry.
    void StepWork(float fDt);
    void StepHarvest(float fDt);
    void StepRepairOrBuild(float fDt);
    void StepLab(float fDt);
    void StepCarry();
    // The host or the source of a work behaviour is gone: the harvest looks for another leg. True
    // when the behaviour was handled here.
    bool OnWorkTargetLost();
    // A new entity of the type at the unit's bone (its own place when the model lacks it), attached
    // there and, without an AI, owned by the unit's player; null when it cannot be made.
    CEntity* SpawnAttached(int nType, int nBone);
    // The unit's bonus for a resource kind (1 wood, 2 stone, 3 iron); 0 for any other.
    int GetResourceBonus(int nResource) const;
    // The default behaviour with an empty queue.
    void StopWorkAndOrders();
    // The harvest's load is made: carry animations, the load at its bone, the source's take.
    void MakeHarvestLoad(CEntity* pSource);
    // The lab wait is over: the product, or the new profession, then the unit leaves.
    void FinishLabWait(CEntity* pHost, CAIGeneral* pGeneral);
    void ChangeProfession(const SChangeProfessionInfo& block, CAIGeneral* pGeneral);

    // ---- Members: the head a tick reads, then the rest ----
    // The record's head runs from its start (the boosts above come first) through the second word
    // of m_Values: a unit's update reads these members every tick or sub-step, the scans of its
    // neighbours read some of them too, and CEntity::PrefetchForUpdate fetches the head
    // (HEAD_BYTES) ahead of the update. The members after it serve orders, work, hosts, flight,
    // the network and saved games, which the tick of a walking or fighting unit seldom reads: a
    // member a tick reads belongs in the head.

    uint8_t m_bSkipCollision = 0;
    uint8_t m_bIgnoreBorder = 0;
    uint8_t m_bDead = 0;
    uint8_t m_bSpeedTogether = 0;
    uint8_t m_abHeroNear[5] = {0, 0, 0, 0, 0};
    int32_t m_bFly = 0;
    int32_t m_tubBehaviour = tubPATROL_STAY;
    int32_t m_tubDefaultBehaviour = tubPATROL_STAY;
    int32_t m_nAggressiveMode = agAGGRESSIVE;
    int32_t m_MovingStateInHouse = mshAPPROACH;
    int32_t m_nSpeedMode = smAUTO;
    int32_t m_nGearCount = 0;
    int32_t m_nDescription = -1;
    int32_t m_nWalkOnContour = -1;
    int32_t m_nMoveAnim = 0;
    int32_t m_nPrevMoveAnim = 0;
    int32_t m_nUpdateCount = 0;
    int32_t m_nLevel = 1;
    int32_t m_bJumpPending = 0;
    int32_t m_bHasDrivePlace = 0;
    // Gunner places over the turrets made for this AI, beside the driver's flag: the turrets add
    // and take theirs as their place lists are built, loaded or freed, so that HasGunnerPlaces,
    // which every scan and crew check asks of each unit it meets, reads no turret.
    int32_t m_nGunnerPlaces = 0;
    int32_t m_bCalm = 0;
    int32_t m_bFirstSubStep = 0;
    int32_t m_bEyeOffsetSet = 0;
    float m_fAnimSpeed = 0.0f;
    float m_fBraking = -1.0f;
    float m_fAcceleration = -1.0f;
    float m_fPathTimer = 0.0f;
    float m_fEnemyScanTimer = 0.0f;
    float m_fFriendScanTimer = 0.0f;
    float m_fActionDistance = 0.0f;
    float m_fActionDistance3D = 0.0f;
    float m_fAlarmTimer = 0.0f;
    float m_fGroundHeight = 0.0f;
    float m_fSurfaceHeight = 0.0f;
    float m_fIdleNoticeTimer = 40.0f;
    float m_fNetSendTime = 0.0f;
    float m_fHeightToGo = 0.0f;
    float m_fTurretPower = 0.0f;
    CVector3 m_vPosition{0.0f, 0.0f, 0.0f};
    CVector3 m_vEyePosition{0.0f, 0.0f, 0.0f};
    CVector3 m_vLastPosition{0.0f, 0.0f, 0.0f};
    CVector3 m_vVelocity{0.0f, 0.0f, 0.0f};
    CVector3 m_vUp{0.0f, 0.0f, 1.0f};
    CVector3 m_vEyeOffset{0.0f, 0.0f, 0.0f};
    SNavPoint m_ActionPoint;
    SNavPoint m_TargetPoint;
    CMatrix3 m_mOrientation;
    SAIPersonalValues m_Personal;                   // speed and turn factors, rush, bonuses
    CEntity* m_pOwner;                              // not counted; outlives its AI
    SAISpeedGear* m_pSpeedGears = nullptr;          // owned, m_nGearCount records
    SAIGearAnimations* m_pGearAnimations = nullptr; // owned, m_nGearCount records
    CEntity* m_pHost = nullptr;                     // counted
    CEntity* m_pCarried = nullptr;                  // counted
    CEntity* m_pDriver = nullptr;                   // counted
    CEntity* m_pTool = nullptr;                     // counted
    CDynArray<CAITurret*> m_aTurrets{1 | CDynArray<CAITurret*>::OWNS_ELEMENTS};
    COrderQueue m_aBehaviorPhase;
    CEntityPtr m_WalkOnEntity;
    CEntityVector m_aEnemies;
    CEntityVector m_aThreats;
    CEntityVector m_aPassengers;
    CEntityVector m_aAlarm;
    CEntityVector m_aIdleFriends;
    CEntityVector m_aWoundedFriends;
    CEntityVector m_aDamagedFriends;
    CDynArray<CEntity*> m_aCandidates{10};
    CDataEntityVector<SContactRecord> m_aEngageTargets;
    // The controller keeps its own rarely read members last, next to the record's.
    CUnit m_Unit;
    // Placement reads m_nSetAtNormale, the second word, in every sub-step; the rest is seldom read.
    SAIDescriptionValues m_Values;

    SServerWalkTo m_ServerWalkTo;
    SAddInfoForClientAI m_AddInfoForClientAI;
    SExplosiveProduct m_ExplosiveInfo;
    SLadderProduct m_LadderInfo;
    int32_t m_nEyesBarrel = 0;
    int32_t m_nEyesTargeting = 0;
    int32_t m_HarvestPhase = hpHARVEST;
    SHarvestRecord m_Harvest;
    int32_t m_nWorkPhase = 0;
    int32_t m_nLoadPhase = 0;
    int32_t m_nBerthPhase = 0;
    int32_t m_nEjectPhase = 0;
    int32_t m_nCarryPhase = 0;
    CDataEntityVector<SContactRecord> m_aOtherTargets;
    CDynArray<SNavPoint> m_aPatrolPoints{1};
    CDynArray<SPoint2D> m_aLadderPlaces{10};
    SNavPoint m_AimPoint;
    CVector3 m_vJumpPosition{0.0f, 0.0f, 0.0f};
    CVector3 m_vHome{0.0f, 0.0f, 0.0f};
    SPoint2D m_Snapshot{0.0f, 0.0f};
    float m_fFlightSpeed = 0.0f;
    float m_fClimbDistance = 0.0f;
    float m_fBrakingTime = -1.0f;
    float m_fAccelTime = -1.0f;
    float m_fHeightAboveGround = 0.0f;
    float m_fVerticalSpeed = 0.0f;
    float m_fStayDirection = -1.0f;
    float m_fHarvestTime = 0.0f;
    float m_fBehaviourTime = 0.0f;
    float m_fCountdown = 0.0f;
    float m_fWaitTime = 0.0f;
    int32_t m_nTrackValue = 0;
    float m_fWanderRange = 50.0f;
    float m_fTargetAltitude = 0.0f;
    int32_t m_nPatrolPoint = 0;
    int32_t m_nActionAnim = 0;
    int32_t m_nPassengerBonus = 0;
    int32_t m_nLadderPlace = -1;
    int32_t m_nSelectedWeapon = -1;
    int32_t m_nLastWalkToUpdate = 0;
    int32_t m_bHostLoading = 0;
    int32_t m_bCarriesLoad = 0;
    int32_t m_bEngaged = 0;
    int32_t m_bSnapshotValid = 0;
    int32_t m_bEjectAnimDone = 0;
    uint8_t m_bDisableGeneral = 0;
    float m_fExperience = 0.0f;
    int32_t m_nFormation = 0;
    float m_CustomFormationPlace[2] = {0.0f, 0.0f};
    int32_t m_nCustomFormationId = -1;
    // The life-change counts (units/LifeChanges.h) at which every wounded friend was last found
    // damaged, and every entity of the enemy, threat and idle friend lists alive; 0 while a list
    // holds entities nobody checked since they were listed.
    uint64_t m_nWoundedCheckedAt = 0;
    uint64_t m_nScannedCheckedAt = 0;

    // ---- orders: the order check's steps (CAICinematic_Check.cpp) and the queue's helpers
    // (CAICinematic_Orders.cpp) ----

    bool CheckPlaceOrder(int nCode, const SNavPoint* pPlace, int nExtra) const;
    bool CheckEntityOrder(int nCode, const CEntity* pTarget, int nExtra) const;
    // The code's own test of an entity order, then the tail every entity order passes.
    bool CheckEntityCode(int nCode, const CEntity& target, int nExtra) const;
    bool CheckEntityTail(int nCode, const CEntity& target) const;
    // The unit walks into or out of a lab or profession house (behaviour 42 mid-passage).
    bool IsInLabPassage() const;
    // The place is free for the unit and it gets there: straight, else by a path of the navigation
    // map (the locomotion controller's reach test).
    bool IsReachable(const SNavPoint& place, bool bFlag, const CEntity* pIgnore) const override;
    bool IsEntityReachable(const CEntity* pEntity, bool bFlag) const override;
    // The entity takes the resource the unit carries (any, or the harvest record's kind).
    bool IsStorageFor(const CEntity* pEntity) const;
    // The unit is at its house: harvest phase 1, or phase 0 at a source it goes into.
    bool IsAtHouse() const;
    // The hand-over a host and its passenger are in the middle of.
    bool IsFinishingHandOver() const;
    void LeaveToRallyPoint();
    // The order entry's common steps once the check passed: the queue is emptied or kept, the unit
    // gets out of its host first, patrol points join a queued patrol, the order starts or waits.
    // pEntity is borrowed; the queue takes its own reference.
    bool EnterOrder(SAIOrder& order, CEntity* pEntity, bool bPlaceVariant, bool bAppend);
    // The start's own refusals: a place not free for a shot or a charge, a building that does not
    // take what a harvester carries.
    bool CanStartOrder(const SAIOrder& order) const;
    // The walk's target and the facing at its end.
    void StartWalk(const SAIOrder& order);
    // A ship leaving its berth gives the berth up.
    void GiveUpBerth();
    // The unit's own navigation position (the locomotion controller's).
    SNavPoint GetOwnNavPosition() const;

    // ---- avoidance: giving way (CAICinematic_GiveWay.cpp) ----

    // Whether this unit gives way to the other moving unit: 0 no conflict, 1 pass on the clockwise
    // side (the avoidance advice's side B), 2 on the counter-clockwise side (A), 3 stop and wait.
    // Uses a static corridor: not reentrant.
    int DecideGiveWay(CEntity* pOther) override;

    // ---- the host reactions the goal rules call (CAICinematic_HostSteps.cpp) ----

    // The unit reached its house door (harvest delivery, lab or profession house). The deliveries
    // and the waits come with the work behaviours; until then the visit goes on to its leaving
    // steps.
    void OnReachHouse();
    // The unit reached the inside of its host: EnterHostAtOnce with the running behaviour.
    void EnterHost();
    // The unit is back outside after a house visit: the step ends.
    void EndHouseVisit();

    // ---- the action point (CAICinematic_ActionPoint.cpp) ----

    // Sets m_ActionPoint and the two distances for the running behaviour and its phase: the
    // ordered point, a target entity's position (footprint gaps), or the host's door point of the
    // present passage step. Both distances are 0 where the behaviour names no point.
    void UpdateActionPoint(float fDt);
    // The action point and distances of the running behaviour (UpdateActionPoint's choice).
    void ChooseActionPoint();
    // The action point with the direct distances to it.
    void SetActionPointDirect(const SNavPoint& point);
    // The entity's navigation position, with the footprint gaps to it when bFootprint.
    void SetActionPointOn(CEntity* pEntity, bool bFootprint);
    // The host's point for the present passage step.
    void SetActionPointToHostStep();

    // ---- scans: target choice, reactions to attack and idle behaviour (CAICinematic_Targets.cpp,
    // CAICinematic_Reactions.cpp, CAICinematic_Idle.cpp) ----

    // Ranks the candidates (the unit itself skipped): those some turret can take as a target into
    // the engage list, armed others (turret power not 0) into the other list, each best first; both
    // are copied out when given. Returns the best engageable one, null when none. Draws nothing.
    CEntity* ChooseTarget(const CDynArray<CEntity*>* pCandidates, CEntityVector* pEngage,
                          CEntityVector* pOther);
    // The reaction to a hit, before the damage is applied; returns the damage to apply. nFlee not 0
    // asks a unit that reacts to flee from the place. Damage the unit does to itself with a force
    // that is no self-operation is 0.
    float OnDamaged(CEntity* pAttacker, const CVector3& vPlace, float fDamage, int nForce,
                    int nFlee) override;
    // The unit answers attackers by its class: flees, strikes back or does nothing (host and single
    // play only). bHit: the unit itself was hit; otherwise a friend called it.
    void ReactToAttack(CEntityVector* pAttackers, const CVector3* pPlace, bool bFlee, bool bHit);
    // Every idle friend with an AI that has no resource tool reacts to the attackers as not hit.
    void AlertFriends(CEntityVector* pAttackers, const CVector3* pPlace, bool bFlee);
    // Counts the alarm down; when it runs out with enemies or threats in sight the friends are
    // called and the next alarm is drawn from the one generator (one draw per alarm).
    void UpdateAlarm(float fDt);
    // The idle blocks of the behaviour step, in order: crew check, idle-worker notice, idle
    // reactions, animals, healing, automatic repair, chase limit, the way back, the stay countdown,
    // the cure's end and the three escapes. An animal's wander draws three numbers (angle, distance,
    // heading).
    void StepIdleBlocks(float fDt);
    // The angle in degrees, 0 to 180, between the unit's heading and the way to the entity; 0 for
    // null.
    float GetAngleToEntity(const CEntity* pEntity) const;
    // The footprint gap between the unit, taken as standing at the place, and the entity is at most
    // the stance radius plus the fire distance of the turret that would fire at it; false for null
    // or when no turret would.
    bool IsTargetWithinReach(const CEntity* pEntity, const SNavPoint& place) const;
    // Aggregate turret tests the reactions ask: some turret's main weapon is ranged; some turret is
    // in the middle of a shot; some turret has heal power and a loaded healing weapon; some turret
    // can heal the entity now.
    bool HasRangedTurret() const;
    bool IsAnyTurretFiring() const;
    bool CanHealAny() const;
    bool CanHealNow(const CEntity* pEntity) const;
    // The unit drops what it carries and destroys it, unless it is a ladder (bKeepLadder).
    void DropAndDestroyCarried(bool bKeepLadder);
    // Flight from an entity (held as the host, tubESCAPE_ENTITY) or, without one, from the place
    // (the aim point, tubESCAPE_POINT). The post to return to, m_TargetPoint, is the caller's.
    void FleeFrom(CEntity* pFrom, const CVector3* pPlace);
    // A behaviour the unit starts by itself: set, the state sent, the behaviour time 0 and the
    // action point recomputed.
    void StartOwnBehaviour(int nCode);
    // The steps of StepIdleBlocks, in its order. The crew check's result is whether the step ends
    // there; healing's whether it started.
    bool StepCrewCheck();
    void StepIdleNotice();
    void StepIdleReactions();
    void StepAnimals(float fDt);
    bool StartHealing();
    void StartAutoRepair();
    // The chase limit and the way back to the post.
    void StepChase();
    // The stay countdown and the end of a cure.
    void StepSimpleStay(float fDt);
    void StepEscapes(float fDt);
    // An escape ends by the unit's class: those that run from fights take up their orders again,
    // the others attack the enemy in sight or walk back to their post.
    void EndEscape();
    // The next queued order, else the default behaviour.
    void EndOwnBehaviour();
    // An order on the entity (counted) at the front of the queue.
    void PushFrontOrder(int nCode, CEntity* pEntity);
    // Holds the entity as the behaviour's host (counted), leaving the old host's visitor queue.
    void HoldHost(CEntity* pHost);
    // The unit has a player, or is an ownerless unit that is no animal: the units whose idle
    // reactions engage and flee.
    bool IsOwnedOrNoAnimal() const;
    // The unit looks round at all: not inside a host or driving, not calm, not simply standing; and
    // it has a player, or is an ownerless animal that hunts or grazes.
    bool CanScan() const;
    // The healer's filter of its wounded friends: those no turret can heal go (the unit itself
    // stays), the rest nearest first.
    void FilterHealable(CEntityVector& aList) const;
    // The worker's filter of its damaged friends: nearest first, the unreachable ones before the
    // first reachable one dropped.
    void FilterReachable(CEntityVector& aList) const;

    // ---- turret: the turret lookups (CAICinematic_TurretLookups.cpp) ----

    // Each gives the index of the first turret that passes, -1 when none.
    // Can attack the entity with a usable slot.
    int FindTurretForTarget(const CEntity* pEntity) const;
    // Can heal the entity with a usable slot.
    int FindTurretToHeal(const CEntity* pEntity) const;
    // Has a usable slot of the weapon (force); -1 for weapon -1.
    int FindTurretWithWeaponReady(int nWeapon) const;
    // Has a switched-on slot of the weapon with room for more ammunition; -1 for weapon -1.
    int FindTurretToRefill(int nWeapon) const;
    // Has a usable slot of m_nSelectedWeapon; -1 while it is -1.
    int FindTurretWithSelectedWeapon() const;
    // The turret built from that Turret block of the description; null when none.
    CAITurret* FindTurretByIndex(int nBlock) const;
    // Every turret makes its weapon entities agree with its weapons (at creation and after a type
    // change); a saved game being loaded brings its own.
    void UpdateWeaponEntities();

    // ---- hosts: crew, passengers and the turret set (CAICinematic_CrewPlaces.cpp) ----

    // Gunner places plus 1 with a drive place; gunners present plus 1 with a driver aboard (the
    // driver counts once, whether or not the description has a drive place).
    int GetCrewPlaceCount() const;
    int GetCrewCount() const;
    // The entity is the driver or a gunner at some turret; false for null.
    bool IsCrewMember(const CEntity* pEntity) const;
    bool IsGunner(const CEntity* pEntity) const;
    // The first turret with a free gunner place takes the entity and reports the place's bone,
    // gunner animation and hide flag; false (nothing changed) when every turret is full or for null.
    bool TakeGunnerPlace(CEntity* pEntity, int& nBone, int& nAnimation, int& bHidden);
    // Every turret frees the entity's gunner place.
    void RemoveGunner(const CEntity* pEntity);
    // The driver is let go (the locomotion stops, the owner is derived again), a passenger leaves
    // the list, a gunner is ejected; then the member's AI leaves its host. False for null, an
    // entity without AI, or one that is none of these.
    bool RemoveCrewMember(CEntity* pEntity);
    // Persons aboard: each passenger with an AI counts 1 plus its gunners plus its driver.
    int CountPeopleOnBoard() const;
    // Someone is aboard: the list of passengers or landing troops is not empty.
    bool IsPassengersPresent() const
    {
        return m_aPassengers.GetSize() > 0;
    }
    // PassengerInfo (class Trooper) or LandingInfo (class LandingShip) Count plus the bonus; 0 else.
    int GetPassengerCapacity() const;
    bool CanCarryPassengers() const;
    bool CanCarryLandingTroops() const;
    // Units aboard are fewer than LandingInfo Count plus the bonus.
    bool HasFreeLandingPlace() const;
    // A free landing place, and the ship sails or is moored (behaviour 54 at berth phase 4).
    bool IsLandingShipReadyLoad() const;
    // The scheduler row: on a network host whose network flag is clear, 0 for a human player's unit
    // and 1 for any other; else GetUpdatePeriod's choice.
    int GetUpdatePeriodRow() const override;
    // {previous valid flag, previous x, y, present x, y, the larger of the visible and audible
    // ranges}; the present place becomes the stored snapshot.
    SPositionSnapshot GetPositionSnapshot();

    // ---- hosts: entering, leaving and losing hosts (CAICinematic_Hosts.cpp, _HostBlocks.cpp) ----

    // Completes entering the host without walking; nCode is an entering code (34, 36, 40, 46,
    // 50, 52) or its in-host code (1, 2, 3, 4, 6, 7). Returns the behaviour the unit is in
    // afterwards. Without a host the behaviour completes.
    int EnterHostAtOnce(int nCode, CEntity* pHost);
    // EnterHostAtOnce with the running behaviour and host, when a host is set.
    void ReenterHost() override;
    // Script and order shortcuts: each puts the unit into that place of the host at once; false
    // for a null host or when the unit did not end in the place's behaviour.
    bool PutIntoHouse(CEntity* pHost);
    bool PutIntoDrivePlace(CEntity* pHost);
    bool PutIntoGunnerPlace(CEntity* pHost);
    bool PutIntoTransport(CEntity* pHost);
    bool PutIntoLandingShip(CEntity* pHost);
    // An entering unit whose host is full, hostile or not ready tries the host's other places,
    // else turns back. True when it changed the code or turned back.
    bool CheckEnterHost();
    // Room for n more persons: p aboard, c = PassengerInfo Count plus bonus, p < c and c - p >= n.
    bool HasFreePassengerPlaces(int nPersons) const;
    // The capacity minus the persons aboard, never below 0.
    int GetFreePassengerPlaces() const;
    // The host's steps of the behaviour step: loading, unloading, leaving, berths and ejecting.
    // True when the running behaviour is one of them (it ran).
    bool StepHostBehaviours(float fDt);
    // A ship or transport putting its passengers out (55, 56): one every LandingDelay once there;
    // an empty one goes back to its factory's berth, else guards.
    void StepEjectTroops(float fDt);
    // A landing ship's mooring order on the factory (54), started as the only order; false when
    // there is no factory or the order cannot start.
    bool StartMooring(CEntity* pFactory);
    // A landing ship just out of its factory moors at a free berth of its general's landing-ship
    // factory (the one that berths it, else the nearest); false when it has no general, the
    // general no such factory, or the factory no free berth.
    bool MoorAfterBirth();
    // Hangs the unit at the host's bone (by its own point 40 when its model has one) and sends the
    // state.
    void AttachToHost(CEntity* pHost, int nBone);
    // Nothing without a parent; else detached, animations reset, a fully transparent model made
    // opaque and the movement animation started again.
    void LeaveHost();

    // ---- the controller's side (CAICinematic_Locomotion.cpp, unitai/CGoalRules.h) ----

    // One movement sub-step of the controller with the goal rules between its two halves.
    void StepLocomotion(const CVector3& vPosition, const CVector3& vOffset, float fTime);
    // Whether the present behaviour and phase let the unit pass through everything: most
    // behaviours are answered inline, the rest by IsExemptInBehaviour, which also answers every
    // behaviour alone.
    inline bool IsExemptFromCollisions() const override;
    bool IsExemptInBehaviour() const;
    // A striker that rams its target (a unit that moves, not heavier than it) runs through it.
    bool IsRammingTarget() const override;
    // A fleeing unit keeps its speed at its goal.
    bool KeepsSpeedAtGoal() const override;
    // Path following found the goal cannot be stood on or reached: a walk or a patrol ends there
    // (true); any other behaviour goes on as it is (false).
    bool OnGoalUnreachable() override;
    // The send step (CAICinematic_Replication.cpp).
    void ReportChangedState() override;

    // ---- host points (CAICinematic_HostPoints.cpp) ----

    // Points on the host's model for the entering and leaving steps; (-1, -1, -1) without a host
    // (or entity) or, for GetEntrancePoint, in mhOUT.
    void GetHostMovePoint(CVector3& vOut, bool bQueue) const;
    void GetApproachPoint(CVector3& vOut, const CEntity* pEntity, int nBehaviour) const;
    void GetEntrancePoint(CVector3& vOut) const;
    // The next entering or leaving step after nState.
    int GetEnterState(int nState) const;
    int GetLeaveState(int nState) const;
    // A host keeps a visitor queue while it produces: a cradle or a factory.
    static bool KeepsVisitorQueue(CEntity& host);

private:
    // The unit's place in its host's visitor queue (the queue's length when it is not in it); 0
    // when bQueue is false or the host keeps no queue.
    int GetQueuePlace(bool bQueue) const;
    // Frees both gear tables: gear count 0, the four rate values -1.
    void FreeGearTables();
    // Deletes every turret; turret power 0.
    void DeleteTurrets();
    // The turret-building step of ApplyAIDescription.
    void BuildTurrets(const SAIDescription& description);
    // m_fClimbDistance from the gears, the speed factor and FlyClimb.
    void ComputeClimbDistance();
    // Puts the unit on the computer players' review list (held by counted reference).
    void JoinReview();
};

// The behaviours in which some phase exempts a unit from collisions; in every other one only
// m_bSkipCollision does.
constexpr uint64_t COLLISION_EXEMPT_BEHAVIOURS =
    (1ull << tubLOAD_SUBJECT) | (1ull << tubUNLOAD_SUBJECT) | (1ull << tubUNLOAD_PASSENGER) |
    (1ull << tubHARVEST) | (1ull << tubIN_WORKHOUSE) | (1ull << tubOUT_WORKHOUSE) | (1ull << tubIN_FACTORY) |
    (1ull << tubOUT_FACTORY) | (1ull << tubOUT_BIRTHHOUSE) | (1ull << tubIN_DRIVE_PLACE) |
    (1ull << tubOUT_DRIVE_PLACE) | (1ull << tubCHANGE_PROFESSION) | (1ull << tubTAKE_EXPLOSION) |
    (1ull << tubIN_GUNNER_PASSIVE) | (1ull << tubOUT_GUNNER_PASSIVE) | (1ull << tubIN_PASSENGER) |
    (1ull << tubOUT_PASSENGER) | (1ull << tubIN_LANDINGSHIP) | (1ull << tubOUT_LANDINGSHIP) |
    (1ull << tubIN_BERTH) | (1ull << tubEJECT_TROOPS) | (1ull << tubUNLOAD_ON_WALL) |
    (1ull << tubTAKE_LADDER);

// Every unit asks this several times a sub-step, nearly always walking in a behaviour without an
// exemption: that answer comes without a call.
inline bool CAICinematic::IsExemptFromCollisions() const
{
    if (m_bSkipCollision != 0)
        return true;
    const uint32_t nBehaviour = static_cast<uint32_t>(m_tubBehaviour);
    if (nBehaviour >= 64 || ((COLLISION_EXEMPT_BEHAVIOURS >> nBehaviour) & 1u) == 0)
        return false;
    return IsExemptInBehaviour();
}

inline int CAICinematic::GetCarriedResourceType() const
{
    return m_bCarriesLoad != 0 || m_tubBehaviour == tubHARVEST ? m_Harvest.m_nResourceType : 0;
}

// The entity holds its brains as IUnitBrain; the unit AI is the one brain there is.
inline CAICinematic* CEntity::GetAI() const
{
    return static_cast<CAICinematic*>(GetBrain());
}

inline CAICinematic* CEntity::GetAICinematic() const
{
    return static_cast<CAICinematic*>(m_pBrain);
}

inline CAICinematic* CEntity::GetClientAI() const
{
    return static_cast<CAICinematic*>(m_pClientBrain);
}
