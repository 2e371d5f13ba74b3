#pragma once

// The unit thing: every unit, building and scenery object of the battle map is one, made of a type
// of the unit description table. This form carries what the world and the model code use today:
// the type, the thing id, the owner, the flags word, the model instances of the type (one per
// variant of its model description) and the placement; orders, life, AI and the other components
// come with their own code.
//
// Models are kept as pairs (template, slot index), never as pointers across frames: a template's
// pool moves its instances when it grows.

#include "core/CDynArray.h"
#include "core/GameSession.h"
#include "render/CModelOwner.h"
#include "things/CThing.h"
#include "units/SEntityFootprint.h"

#include <cstdint>
#include <vector>

class CAICinematic;
class IUnitBrain;
class CBinaryFile;
class CAIInfo;
class CCarPhysics;
class CCradle;
class CEntityContourMaps;
class CEntityShadow;
class CEntityVector;
class CFire;
class CMatrix4;
class CModel;
class CModelTemplate;
class CStr;
class CSoul;
class CStr;
class CUpgradeState;
struct SAIDescription;
struct SClientAIInfo;
struct SClientHealth;
struct SNavPoint;
struct SPoint2D;
struct SUnitDescription;
struct SUpgradeEffect;

// Bits of CEntity::m_dwEntityFlags.
enum EEntityFlags : uint32_t
{
    efAMBIENT_LIGHT_ONLY = 0x1,
    efSCENERY = 0x2,
    efOBJECT_COMPONENT_MARK = 0x8, // set on what an effect's object component makes, when asked
    efTOWN_BUILDING = 0x10,
    efPLACED_THING = 0x20,
    efFROM_OBJECT_COMPONENT = 0x40,
    efQUIET_HIT = 0x80, // took damage or healing without the floating number
    efPLACEMENT_DIRTY = 0x400,
    efIN_AI_MAP = 0x800,
    efAI_MAP_QUEUED = 0x1000,
    efDYNAMIC_SHADOW = 0x2000,
    efHERALD = 0x4000,
    efMIN_HP_LIMIT = 0x40000,
    efPREVIEW = 0x80000,
    efFAST_UPDATE = 0x100000,
    efWORKING = 0x200000,
    efUPGRADING = 0x400000,
    efBUILT = 0x800000,
    efHIDDEN = 0x1000000,
    efDEAD = 0x2000000,
    efHAS_PARTS = 0x4000000,
    efRESTORED = 0x8000000,
    efENDLESS_RESOURCE = 0x10000000,
};

// One model instance of an entity.
struct SEntityModel
{
    CModelTemplate* m_pTemplate;
    int32_t m_nSlot;
};

// An entity's models in order. Nearly every entity has one: it lives inside the entity, so the
// update and the drawing of thousands of visible things find it in the lines they read anyway
// (and making an entity costs no heap block for it); any further ones go to an array.
class CEntityModelList
{
public:
    int GetSize() const { return m_nCount; }
    SEntityModel& operator[](int i) { return i == 0 ? m_First : m_aMore[i - 1]; }
    const SEntityModel& operator[](int i) const { return i == 0 ? m_First : m_aMore[i - 1]; }
    // The new entry's index, or -1 when the heap is exhausted.
    int Add(const SEntityModel& model)
    {
        if (m_nCount > 0 && m_aMore.Add(model) < 0)
            return -1;
        if (m_nCount == 0)
            m_First = model;
        return m_nCount++;
    }
    void RemoveAll()
    {
        m_aMore.RemoveAll();
        m_nCount = 0;
    }

private:
    SEntityModel m_First{nullptr, -1};
    int32_t m_nCount = 0;
    CDynArray<SEntityModel> m_aMore{4};
};

class CEntity : public CThing, public CModelOwner
{
public:
    // The animation every idle unit without an AI plays.
    static constexpr uint32_t ANIMATION_IDLE = 65537;
    // The effect tag of the effects a unit carries for its whole life.
    static constexpr uint32_t ANIMATION_LIFE_EFFECT = 65578;
    // The looped state animations (or the effects that stand in for them): working, upgrading.
    static constexpr uint32_t ANIMATION_OPERATION = 65854;
    static constexpr uint32_t ANIMATION_UPGRADE = 65855;
    // The event codes (and tags) of a building's fire-sector markers: minimum range, maximum
    // range, first angle, second angle.
    static constexpr uint32_t EVENT_FIRE_SECTOR_MIN_RANGE = 65859;
    static constexpr uint32_t EVENT_FIRE_SECTOR_SECOND_ANGLE = 65862;
    // Interface effect types of ShowUIEffect: 1 to 11 on the unit, 12 to 15 a selected unit's
    // fire-sector markers, 16 to 19 a building's (each four: minimum range, maximum range, first
    // angle, second angle).
    static constexpr int UI_LEVEL_UP_HERO = 2;
    static constexpr int UI_LEVEL_UP_UNIT2 = 3; // levels 3 and 4 follow
    static constexpr int UI_SELECTION_MIN_RANGE = 12;
    static constexpr int UI_BUILDING_MIN_RANGE = 16;
    static constexpr int UI_EFFECT_COUNT = 20;
    // Bones the unit code names.
    static constexpr int BONE_RALLY_POINT = 128;
    static constexpr uint8_t TEAM_SLOT_OWNER = 255; // m_byTeamSlot: use the owner

    // Creation options (Create's flags), in the order of the creation call.
    struct SCreateOptions
    {
        bool m_bNoMapAtOnce = false;    // do not register the footprint in the AI map now
        bool m_bKeepMoving = false;     // a static shadow caster stays counted as moving
        bool m_bClientIdle = false;     // start the idle animation even on a network client
        bool m_bNoBroadcast = false;    // the host does not announce the creation
        bool m_bToGround = false;       // network client: lower by the model's base offset
        bool m_bNotStateListed = false; // a static shadow caster stays off the host's state list
    };

    CEntity();
    ~CEntity() override;
    // Entities live in a slab of their own (CRecordSlab): every frame walks thousands of them, and
    // there they lie on huge pages in the order they were made. Anything else comes from the heap.
    static void* operator new(size_t nBytes);
    static void operator delete(void* pEntity, size_t nBytes);

    // ---- Creation, owner and parts (CEntity_Create.cpp) ----

    // Makes a constructed entity a unit of a type and puts it into the world: a live, built unit,
    // registered by its id (0: none). The arguments follow the creation call of the unit code,
    // fourteen in all; the three marked unused are accepted for its callers. False for a type
    // without a description or a model that cannot be made: the caller then destroys the entity.
    bool Create(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                bool bNoMapAtOnce, bool bUnused6, CSoul* pSoul, bool bUnused8, bool bKeepMoving,
                bool bUnused10, bool bClientIdle, bool bNoBroadcast, bool bToGround, bool bNotStateListed);
    // The same with the options gathered.
    bool Create(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                const SCreateOptions& options, CSoul* pSoul = nullptr);
    // Stores the type and the flags that follow from it; false (the index stored all the same) for
    // an index without a description.
    bool SetType(int nType);
    // One instance per variant of the type's model description; true only when every one was made
    // (those made before a failure stay).
    bool CreateModels(int nType);
    // The unit AI, when the type's "AI" is not "None": on a network client only with the lobby's
    // LAN speed setting 1 (into m_pClientBrain), else into m_pBrain. False, with no AI made, when the
    // name matches no brain of the AI tables: the caller refuses the unit.
    bool CreateAI(const SUnitDescription* pDescription, const CVector3& vPosition,
                  const CMatrix3& mOrientation);
    // Makes the life component for this owner (the life code's).
    virtual void CreateSoul();
    // Explicit radius or the box's; see GetRadius.
    void ComputeRadius();
    // Top, bottom and origin height of the oriented box.
    void UpdateHeights();
    // Null on network clients; else the AI links, made on first use.
    CAIInfo* GetAIInfo();
    // The client AI when a network client exists, else the authoritative one.
    IUnitBrain* GetBrain() const { return IsNetClient() ? m_pClientBrain : m_pBrain; }
    // The same brains as the unit AI's own class, for the folders above that use the whole of it;
    // defined with that class (unitai/CAICinematic.h).
    inline CAICinematic* GetAI() const;
    inline CAICinematic* GetAICinematic() const;
    inline CAICinematic* GetClientAI() const;
    void SetAuthor(CEntity* pAuthor);
    CEntity* GetAuthor() const { return m_pAuthor; }
    // Adds the part once (counted) and marks the entity as having parts.
    void AddPart(CEntity* pPart);
    CEntityVector* GetParts() const { return m_pParts; }
    // A new owner: told to the clients by the host; a building with a work place or a crewed
    // vehicle takes its crew's owner (neutral while empty); the players, colours, children
    // without AI and grids follow.
    void SetTeamNumber(int nPlayer);
    // The player colour of the team slot (or the owner's) into the current model, and the team
    // skin when the type lists them.
    void ApplyTeamColours();
    void SetTeamSlot(uint8_t bySlot);
    // One unit per entry of the type's attachment list, hung at its bone.
    void CreateAttachedUnits();
    CEntity* CreateAttachedUnit(const char* pszType, int nBone);
    // Hangs the entity at a bone of the parent (quiet: the clients are not told).
    virtual void AttachToBone(CThing* pParent, int nBone, bool bQuiet);
    // Lets go of the parent (quiet: the clients are not told).
    virtual void Detach(bool bQuiet);
    using CThing::Detach;

    // ---- Queries (CEntity_Queries*.cpp) ----

    // Description queries.
    bool IsGate() const;
    bool UsesAmmo() const;
    bool IsPredatorLair() const;
    bool IsWorkPlacePresent() const;
    int GetResourcesStorage() const;
    bool IsAllStorage() const;
    bool IsLivingUnit() const;
    bool IsBuilding() const;
    bool SkipsCollision() const;
    bool CanChangeProfessionAt(const CEntity* pUnit) const;
    bool IsNotScenery() const { return (m_dwEntityFlags & efSCENERY) == 0; }
    bool IsFreeStanding() const;
    int GetUnitClass() const;

    // Geometry queries.
    float GetHalfWidth() const;
    float GetHeight() const { return 2.0f * m_vExtents.z; }
    // The explicit radius is asked for in every sub-step's collision tests: answered here.
    float GetRadius() const { return m_bExplicitRadius != 0 ? m_fRadius : GetModelRadius(); }
    float GetDiameter() const { return 2.0f * GetRadius(); }
    // Half the depth of the current model's box: the radius of an entity without an explicit one.
    float GetModelRadius() const;
    bool GetMatrix(CMatrix4& mOut) const;
    CVector3 GetAIPosition() const;
    void GetDestination(SNavPoint& point) const;
    CVector3 GetAITargetPoint() const;
    float GetAltitude() const;
    SNavPoint GetEntrancePoint(int nBehaviour);

    // Life queries (host: the life component; client: the health mirror).
    float GetHP() const;
    float GetMaxHP() const;
    float GetRegeneration() const;
    void GetArmor(float afArmor[2]) const;
    void GetArmorValues(float afValues[5]) const;
    bool IsDamaged() const;
    // As IsDamaged, with IsNetClient() asked once by a caller that walks many entities.
    bool IsDamaged(bool bNetClient) const;
    // Drops, from the back, the entities of the list that are removed or no longer damaged: a unit
    // AI asks it of its wounded friends in every step, with the damage test inline.
    static void DropUndamaged(CEntityVector& aEntities, bool bNetClient);
    bool IsUnmanned();
    bool IsAttackable() { return IsUnmanned(); }
    bool IsOperational(bool bCrew);
    bool HasRequiredCrew();
    // IsOperational(true) for a caller that walks many entities of one type and looked up the
    // type's work place flag once.
    bool IsOperationalWithCrew(bool bWorkPlacePresent);
    bool IsDeathDone() const;
    bool CanBeRepaired() const;
    bool CanBeHealed() const;
    bool HasUnrepairableParts() const;
    bool IsAnimal() const;

    // AI queries (host: the AI and the links; client: the AI mirror).
    bool HasAI() const;
    bool CanMove() const;
    bool IsFlying() const;
    bool HasWeapon(int nForce) const;
    float GetMass() const;
    // What the unit weighs in a battle: the damage per second of its switched-on weapons (the
    // AI's summed turret power); 0 without an AI and on a network client, where only the host
    // weighs armies.
    float GetCombatStrength() const;
    CEntity* GetHost() const { return nullptr; }
    CEntityVector* GetPassengerVector() const { return nullptr; }
    float GetWalkSpeed() const;
    float GetRunSpeed() const;
    float GetMaxSpeed() const;
    // Whether the unit gets there: asks its AI's path search (true without an AI), so each call may
    // search the navigation map.
    bool IsReachable(const SNavPoint& point, const CEntity* pTarget = nullptr, bool bFlag = false) const;
    bool IsEntityReachable(const CEntity* pEntity, bool bFlag = false) const;
    bool CanTarget(const CEntity* pEntity) const;
    int GetBehaviour() const;
    int GetAggressive() const;
    int GetExperience() const;
    int GetLevel() const;
    int GetFormation() const;
    void GetCustomFormationPlace(float& fX, float& fY) const;
    int GetCustomFormationID() const;
    void GetFireSector(float afSector[4]) const;
    void GetWeaponFigures(float afFigures[3]) const;
    bool CanHarvest() const;
    bool HasGunnerPlaces() const;
    bool CanTakeTool() const;
    bool HasPassengersOnBoard() const;
    bool HasDriver() const;
    bool HasDriverPlace() const;
    bool IsCrewComplete() const;
    bool CanCarryPassengers() const;
    bool CanCarryLandingTroops() const;
    bool IsLandingShipReadyLoad() const;
    bool HasExplosive() const;
    bool HasLadder() const;
    bool IsIdle() const;
    int IsCarrying() const;
    bool HasFreePassengerPlaces(int nPlaces) const;
    int GetCrewCount() const;
    int GetGunnerCount() const;
    int GetCarriedResourceAmount() const;
    int GetResourceAmount() const;
    int GetCrewPlaceCount() const;
    bool HasOccupant();
    bool HasVisitor();
    bool IsFactory();
    bool HasFactoryWorkers();
    int GetFactoryWorkerLimit();
    int GetFactoryWorkerCount();
    bool HasExplosiveReady();
    bool HasLadderReady();
    bool IsGateOpen();
    int GetBerthCount();
    bool IsBusy() const;

    // Ownership, visibility and command queries.
    int GetPlayerSlot() const;
    bool IsOwnedByHuman() const;
    bool IsHiddenFromLocalPlayer() const;
    bool IsSelectable() const;
    // Selectable by a lasso: selectable and not of a building class.
    bool IsLassoSelectable() const;
    // May stay in the local player's selection groups: not removed, not dying, still selectable.
    bool CanStayInGroup() const;
    // The local player's selection mark: 1 selected, 0 not. Setting a mark succeeds only for a
    // selectable entity; clearing always does.
    bool SetSelectionGroup(int nGroup);
    bool IsSelected() const { return m_nSelectionGroup != 0; }
    bool IsFreeToMove() const;
    bool IsOutsideHost() const;
    bool IsCommandableByLocalPlayer(bool bDeadTest);
    // Some attached effect has a name: a speech effect.
    bool IsSpeaking() const;

    // Production and progress queries.
    bool HasCradle() const;
    CCradle* GetCradle() const;
    int GetProductionQueueLength() const;
    int GetProductionCapacity() const;
    float GetBricksBuilt() const;
    bool GetProgress(float& fProgress);
    bool IsWorking();

    // Network client mirrors: null when no network client exists; else made on first use.
    SClientAIInfo* GetClientAIInfo();
    const SClientAIInfo* FindClientAIInfo() const { return m_pClientAIInfo; }
    const SClientHealth* FindClientHealth() const { return m_pClientHealth; }

    // ---- unitorders: orders (CEntity_Orders.cpp), the update (CEntity_Update.cpp) and the client
    // mirrors (CEntity_Mirrors.cpp) ----

    // Orders, acted on at once through the unit AI: false when the AI refuses (or there is none).
    // A player's order comes through the command door (world/CommandDoor.h), which on a network
    // client sends it to the host instead of calling these.
    bool SetNewBehavior(int nBehaviour, bool bAppend);
    bool SetNewBehaviorAtPoint(int nBehaviour, const SNavPoint& point, int nValue, bool bAppend, int nExtra);
    bool SetNewBehaviorOnEntity(int nBehaviour, CEntity* pTarget, bool bAppend, int nValue, int nExtra);
    // Whether the unit AI takes the order now (false without one).
    bool CheckOrder(int nBehaviour, const CEntity* pTarget, const SNavPoint* pPoint, int nExtra,
                    bool bAppend) const;
    // 1 hold position, 2 aggressive.
    void SetAggressive(int nMode);
    void CancelOrders();
    void SetFormation(int nFormation);
    void SetCustomFormationPlace(float fX, float fY);
    void SetCustomFormationID(int nId);
    // A building's rally point (made on the first set); the clients hear of it at the next refresh.
    void SetRallyPoint(float fX, float fY, float fZ);
    // The stored point (true), else the default one (false); a client answers from its mirror.
    bool GetRallyPoint(CVector3& vPoint, bool& bStored);
    // Three ahead of the "RallyPoint" bone along its first axis; the position without the bone.
    CVector3 GetDefaultRallyPoint();
    bool HasRallyPoint() const;
    // The occupant and the driver get out.
    void Abandon();
    // A building only: its owner has part of the cost back, it is abandoned and pulled down.
    void Demolish();
    // A living gate with AI links opens or closes; when it moves, its footprint is rebuilt and its
    // owner's general forgets which sources its workers can reach.
    void OpenFortressGate(bool bOpen, int nSecond);
    // The player the unit answers to: its owner, or its last owner while it has none.
    int GetCommandingOwner() const { return m_nOwner >= 0 ? m_nOwner : m_nLastOwner; }
    void SetSoulHP(float fHP);

    // Host: the unit's periodic refresh on the world's event feed (about every two seconds, at once
    // after m_dNextNetRefresh went to 0): the resource quantity, the AI mirror and the health mirror,
    // each only when it changed.
    void RefreshToClients(double dGameTime);
    // Host: build the mirror records and raise each that differs from the one last raised.
    void UpdateAI();
    void UpdateSoul();
    void FillAIMirror(SClientAIInfo& info);
    void FillHealthMirror(SClientHealth& health);
    // Client: the records received (made on first use); flags and opacity follow them.
    void SetClientAIInfo(const SClientAIInfo& info);
    void SetClientHealth(const SClientHealth& health);
    // Client: the placement the host last sent, which the unit moves towards.
    void SetReceivedPlacement(const CVector3& vPosition, const float qRotation[4]);
    // The share of the interval between the last two receipts that fElapsed is (1 at most).
    float GetReceiveInterpolation(float fElapsed) override;
    // The opacity of the current model and of every attached entity; on the host, 0 or 1 goes to
    // the clients with the next refresh.
    void SetAlpha(float fOpacity);
    // A unit only its owner sees (faintly): hidden and not built.
    void Hide();

    // ---- Vehicle physics (CEntity_Physics.cpp) ----
    // The type named "Car" drives on wheels instead of walking.
    static constexpr const char* PHYSICS_TYPE = "Car";
    // Makes the vehicle physics (replacing any there were) and gives it this owner.
    void CreatePhysics();
    void DeletePhysics();
    // The physics' presence (0 or 1) and its section, for the saved record: a load makes the
    // physics for a present one before reading it and drops any there were for an absent one.
    bool SaveLoadPhysics(CBinaryFile& file, bool bSave);

    // CThing
    // The entity's record of a saved game (CEntity_SaveLoad.cpp): owner, the thing's part, origin,
    // type, flags, id, the model instances' states, the soul, the author, the selection group, the
    // script group, the rally point, the last owner, the AI links and the AI. Loading needs an empty entity:
    // it makes the type's models and registers the id.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    void Update(float fGameDt, float fAppDt) override;
    int GetUpdatePeriod() override;
    void PrefetchForUpdate(int nStage) const override;
    // Asks for the lines that IsRemoved and the dead flag are read from: the purges of the units
    // that hold this entity test it every sub-step. Changes nothing.
    void PrefetchLiveness() const;
    void Render() override {}
    const char* GetName() override;
    bool GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation) override;

    // CModelOwner
    void GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const override;
    bool IsShadowCaster() const override { return (m_dwFlags & tfSHADOW_CASTER) != 0; }
    void MarkPlacementDirty() override { m_dwEntityFlags |= efPLACEMENT_DIRTY; }
    uint32_t GetOwnerThingId() const override { return m_dwId; }
    int GetOwnerModelIndex(const CModel* pModel) const override;
    void SetOwnerModelSlot(int nIndex, int nSlot) override;
    // Events 1 to 4 of the model's animations (CEntity_AnimationEvents.cpp): the door event ends
    // the AI links' door or gate opening.
    void HandleAnimationEvent(uint32_t nEventId, float fFrame, uint32_t dwParam) override;
    // In a network game at the low speed the unit's own brain drives these on every machine, so
    // the state batches leave them out.
    bool IsAIAnimation(uint32_t nAnimationId) const override;
    bool HasAIAnimations() const override;

    // ---- Effects, interface markers and speech (CEntity_Effects.cpp) ----
    // The unit's own effects are fires among its children, known by their tags (m_nTag: the event
    // code, m_nTag2: the value it was started with).

    // An interface effect of the table of types (1 to 19; others do nothing): 1 to 11 on the unit;
    // 12 to 19 fire-sector markers at the unit, not attached, sized by the fire sector's distances
    // (an angle marker not at all for a sector of the full circle). The effect made, or null.
    CFire* ShowUIEffect(int nType);
    // The effects of an event: codes 65859 to 65862 a building's fire-sector marker, attached and
    // tagged; any other code (not for a hidden unit) lets the last start's effects go and starts one
    // effect per entry of the type's effects for that code, tagged with the code and nTagValue.
    // Nothing on a network client for a unit with an id.
    void StartEventEffects(uint32_t nCode, int nTagValue, CThing* pTarget, const CVector3* pTargetPoint);
    // Animation event 0: the event's effect on the bone, tagged with the animation and event.
    void CreateEventFire(int nEffectIndex, int nBoneId, uint32_t nAnimationId, int nEventIndex) override;
    // Every attached effect tagged nTag and nTag2 (-1: any) dies out.
    void StopAttachedFire(uint32_t nTag, int nTag2) override;
    // Whether any effect is attached (a child that is a fire).
    bool HasAttachedFires() const override;
    // Every attached effect dies out; with bDelete each is also taken out of the world.
    void RemoveAttachedFires(bool bDelete);
    // A building's attached fire-sector markers follow its position and heading.
    void UpdateFireSectorMarkers();
    // The Operation animation while working and the Upgrade animation while upgrading, looped, or
    // their effects for a model without them; stopped when the state ends.
    void UpdateStateAnimations();
    // The speech effect playing the file at the unit's eyes, after the last one stopped; null when
    // it cannot be made.
    CFire* PlaySpeech(const char* pszFile);
    void StopSpeech();
    // The highlight over the unit's own colours (its model's flat colour, switched on), the same on
    // every attached entity below it, at any depth; attached effects keep their colours.
    // ClearHighlight switches it off the same way.
    void SetHighlightColour(float fRed, float fGreen, float fBlue);
    void ClearHighlight();
    // The strength the unit's event effects take: 0 for every unit but a missile.
    virtual float GetMissileValue() const { return 0.0f; }

    // ---- unitlife: damage, healing, death and experience (CEntity_Life.cpp) ----
    // Runs on the host and in single player; a network client shows the host's health mirror.

    // A hit: the attacker (null: none), the hit kind (0 ordinary, else a missile's), the amount,
    // where it came from (the attacker's or the blast's place; null: nowhere), the weapon's force,
    // a value for the AI, where the damage effect plays and its normal (null: none), and whether
    // the hit shows (false: silent, no number and no effects). The hit goes to the parent of a part
    // that hands its hits on, is shared among a sectioned building's parts, touches the riders,
    // passes the armour from the front or the rear and the difficulty, and the rest reaches the
    // soul. A negative amount heals.
    virtual void Damage(CEntity* pAttacker, int nHitKind, float fAmount, const CVector3* pPoint, int nWeapon,
                        int nValue, const CVector3* pHitPoint, const CVector3* pNormal, bool bFeedback);
    // Healing (a sectioned building shares it among the parts that can take it); the dead take none.
    virtual void Heal(float fAmount, bool bShowNumber);
    // Two blows at most, each of the hit points and three tenths of the maximum.
    void Kill(bool bFeedback);
    // Credits experience to the root of the author chain: machines share it with their crew, a
    // soldier holds at most 2700, and every 300 x level squared passed rises a level.
    void AddExperience(float fAmount);
    // "Exp:" and the amount over the unit, in yellow.
    void ShowExperienceNumber(int nAmount);
    // The soul's death hooks: the AI goes dead and the player grid lets go when the unit dies; at
    // the end of the death the scripts hear of it, a post-mortem object may appear, and the corpse
    // is destroyed or handed to the keeper of the dead.
    void ReleaseOnDying();
    void OnDeath();
    // The box of a corpse's pose: nothing in this form.
    void RefreshGridBox();

    // ---- production: upgrades (CEntity_Upgrades.cpp) ----
    // Starts the upgrade of the type's set: unless the unit has it, the AI drops its orders, the
    // upgrade state (made when missing) runs it for the button's time, and the owner's general pays
    // the button's costs.
    // Callers check IsUpgradeAvailable first. A type without the set or the button does nothing.
    void StartUpgrade(int nUpgrade);
    bool IsUpgrading() const;
    bool IsUpgradeInProgress(int nUpgrade) const;
    // The upgrade now running, -1 none; and its seconds left.
    int GetUpgradeInProgress() const;
    float GetUpgradeTimeLeft() const;
    // bForeign: an upgrade this unit cannot start counts as had; bOwnOnly: the general's research
    // does not count. A network client answers from the finished mask (ids 0 to 127).
    bool HasUpgrade(int nUpgrade, bool bForeign, bool bOwnOnly) const;
    // bFree skips the costs; bGlobal is handed to the general's requirement check. Every upgrade
    // is open while the world's FreeBuild is on.
    bool CanStartUpgrade(int nUpgrade, bool bFree, bool bGlobal);
    bool IsUpgradeAvailable(int nUpgrade);
    void GetUpgradeButtons(CDynArray<int32_t>& aUpgrades);
    void GetStartableUpgrades(CDynArray<int32_t>& aUpgrades);
    // Empty when none runs (or the type has no set).
    void GetUpgradeInProgressName(CStr& strName) const;
    int GetBodyUpgrade() const;
    void SetBodyUpgrade(int nLevel);
    // Applies the result's effects in order and notes the upgrade as finished; a wall piece passes
    // it on to the connected pieces of its owner.
    void ApplyUpgrade(int nUpgrade);
    // The building-substrate effect under the unit, sized by the type's building radius.
    void PlaceSubstrateEffect();
    CUpgradeState* GetUpgradeState() const { return m_pUpgradeState; }

    // Projected shadows (CEntity_Shadows.cpp): for a type with a dynamic shadow, one shadow thing
    // per lit sky light, placed where the light's ray through the unit meets the ground; made,
    // moved, faded and removed as the light and the ground under the unit change.
    static constexpr int SHADOW_SLOTS = 3;
    void UpdateShadows();
    // Drops the author, the AI's, the components' and the parts' references, and the shadows.
    void FreeReferences() override;
    CEntityShadow* GetShadow(int i) const { return m_apShadows[i]; }

    // Tells the clients, leaves the AI map, the AI-unit count, the player and mobile-units grids
    // and the navigation-map queue, then the world.
    void RemoveFromWorld() override;

    // Stores a new placement, recomputes the box from the current model and re-files the thing.
    void ApplyPlacement(const CVector3& vPosition, const CMatrix3& mOrientation);
    // The position with its height on the loaded terrain; unchanged off the map.
    static CVector3 OnGround(CVector3 vPosition);
    // ---- aigaps: putting a unit somewhere ----
    // Moves and turns the entity (null keeps the present position or orientation). A unit with an
    // AI running on this machine is placed by it first: a walker on the ground or the deck under
    // the point (with bFindSurface the deck is looked up anew), a flyer at its altitude, and the
    // heading of the orientation becomes its own. The height given then does not matter.
    void SetPosition(const CVector3* pPosition, const CMatrix3* pOrientation, bool bFindSurface);
    // The model instance in use, or null.
    CModel* GetCurrentModel() const override;
    int GetModelCount() const { return m_aModels.GetSize(); }
    const SUnitDescription* GetDescription() const;
    // Whether this machine is a network client, or the host of a network game. The client test is
    // asked millions of times a second by the life, AI and scan queries: it reads the session
    // inline.
    static bool IsNetClient() { return IsSessionClient(); }
    static bool IsNetHost();
    // The AI description the type names; null for "None" or without AI tables.
    const SAIDescription* FindAIDescription() const;

    // Navigation (CEntity_Navigation.cpp). Whether the entity closes the way for good: not a
    // model with stages, a unit with a life (unless its corpse stays), a gate, a unit that moves, a
    // missile or a type an upgrade turns into another.
    bool IsPermanentObstacle() const;
    // Whether the footprint is the outline of the walkable contours: a type with a "Ladder" block
    // whose model has contours.
    bool UsesContourFootprint() const;
    // The footprint for the current placement, rebuilt when a move or a model change made it stale.
    const SEntityFootprint& GetFootprint();
    // The current model's footprint outlines (or walkable contours) turned by the heading and moved
    // to the origin; an open gate's one polygon becomes two with the passage cut out.
    void BuildFootprint();
    // After the model switched mesh sets (-1: none before): new heights, bounds and footprint, and the
    // old set's effects give way to the new one's.
    void OnModelChanged(int nOldMeshSet, int nNewMeshSet);
    // With debug drawing on: the footprint polygons and their bounds (or the collision circle) in
    // green; run by the update while the console's "DrawFootprint" is set.
    void DrawFootprint();
    static bool s_bDrawFootprints;
    // The four ground corners of the box as (x, y) pairs, rebuilt after a move; nCount is 4.
    const float* GetBoundsQuad(int& nCount);
    void BuildBoundsQuad();
    // Puts the footprint into the world's AI map as obstacles under the thing id (replacing the
    // ones there were; links are not built with bNoLinks) and moves the surfaces' maps along.
    void RegisterInAIMap(bool bNoLinks);
    // Leaves the world's AI-map queue and takes the footprint out of the AI map.
    void RemoveFromMaps();
    // Keeps the walkable surfaces' maps in step with the current model: built (linked at once, or
    // by the AI map later with bDeferLinks) when it has contours, dropped when it has none. The
    // number of maps.
    uint32_t UpdateContourMaps(bool bDeferLinks);
    void DeleteContourMaps();

    // ---- Construction, resources and model stages (CEntity_Construction.cpp) ----

    // The construction state of the saved record: the resource quantity left and the bricks laid.
    // A load refuses bricks that are not a finite number at or above 0.
    bool SaveLoadConstruction(CBinaryFile& file, bool bSave);
    // A building site: hidden and not built, no bricks; faint and blue for its own side, unseen by
    // the others while the computer players run.
    void MakeFoundation();
    // Construction work: scaled by 100 under QuickBuild unless bUnscaled. The first brick shows the
    // building, clears the foundations in its way, lays the substrate effect under it (not under a
    // wall piece) and sets it on the ground; the last one finishes
    // it. Hit points rise with the bricks; a sectioned building hands the work to its parts when
    // nPlayer is 0.
    void AddBricks(float fAmount, int nPlayer, bool bUnscaled);
    // The amount actually taken from a resource (all that is left at most; nothing from an endless
    // one); an emptied resource goes to the keeper of the dead.
    int TakeResource(int nAmount);
    // The mesh set that fits the body upgrade, the resource left, the building progress and the
    // health, in that order of precedence; switched at once when forced or when the two sets share
    // their geometry, else cross-faded over a second.
    void UpdateModelStage(bool bForce);

    // ---- Type change (CEntity_TypeChange.cpp) ----
    // Makes the unit one of another type in place: models, placement, footprint and AI are made
    // anew, the soul and the bricks are rescaled, riders stay aboard, a wall piece becoming a gate
    // turns a quarter. The host gives the unit a new id and tells the clients (message 105); a
    // client takes dwClientId. False, with nothing changed, for a type without a description or
    // model; a model that still cannot be made destroys the unit (false).
    bool ChangeUnitType(int nNewType, int nTeamValue, uint32_t dwClientId);

    // ---- Ladder places on walls (CEntity_Ladders.cpp) ----
    // The animation a standing ladder plays once when it is set up.
    static constexpr uint32_t ANIMATION_SET_LADDER = 65856;
    // Where a ladder of the type stands at an offset along this wall on a side (1: the side the
    // wall's second axis points to): its top on the wall's top, its foot on the ground. False
    // without the type's "Ladder" block.
    bool GetLadderPlacement(int nLadderType, float fOffset, int nSide, CVector3& vPosition,
                            CMatrix3& mOrientation);
    // The ladder places along the wall on the side of (fX, fY), a ladder width plus fSpacing apart,
    // in the order 0, -e, +e, -2e, +2e, ...; the list is emptied first. True also when the wall is
    // too short for any; false without a "Ladder" block or with a step that does not advance.
    bool GetLadderPlaces(int nLadderType, float fX, float fY, float fSpacing, std::vector<SPoint2D>& aPlaces);
    // A standing ladder of the type set against the wall nearest (fX, fY), for the owner; null when
    // it cannot be placed or made.
    CEntity* SpawnLadder(int nLadderType, float fX, float fY, int nOwner);
    // 1 when the point is on the side the wall's second axis points to, else 0.
    int GetLadderSide(float fX, float fY) const;

    // The fields are ordered by who reads them. First, within the bytes fetched ahead of a thing
    // (THING_PREFETCH_BYTES), what the neighbour queries of other units read of this one as well
    // as its own update and the drawing passes: the type, the owner, the flags, the place, the
    // radius and height band, and the current model's place, by which the fetch-ahead finds the
    // model.
    uint32_t m_dwId; // thing id; 0 for a thing without one
    int32_t m_nType; // unit description index
    // The entity's own bits (above); the thing's are CThing::m_dwFlags.
    uint32_t m_dwEntityFlags;
    int32_t m_nOwner; // owner player; -1 neutral
    // The entity's origin on the map (its models stand on it); the thing's m_vPosition is the
    // centre of its box.
    CVector3 m_vOrigin;
    int32_t m_bExplicitRadius; // GetRadius answers m_fRadius when set
    float m_fRadius;
    float m_fTopZ;
    float m_fBottomZ;
    int32_t m_nCurrentModel;
    CEntityModelList m_aModels;
    // Next, in the line after the head, the components that the neighbour queries ask about; the
    // network client's health mirror stands in for the life.
    IUnitBrain* m_pBrain;               // owned; the authoritative AI (host and single player)
    CEntityContourMaps* m_pContourMaps; // owned; null until made
    CSoul* m_pSoul;                     // owned; the life component
    SClientHealth* m_pClientHealth;     // owned; host: last sent, client: last received
    // Then the rest of what the entity's own update reads and writes every tick, up to
    // m_pBoundsQuad: the update fetches these lines ahead, and not the ones after them.
    IUnitBrain* m_pClientBrain;               // owned; the AI object of a network client
    CEntity* m_pAuthor;                       // counted; the entity that caused this one
    CEntityVector* m_pParts;                  // owned; attached part entities, made by the first AddPart
    CAIInfo* m_pAIInfo;                       // owned; host only
    CCradle* m_pCradle;                       // owned; production queue, host only
    CCarPhysics* m_pPhysics;                  // owned; vehicle physics of the "Car" type
    CUpgradeState* m_pUpgradeState;           // owned; made by the first upgrade
    CEntityShadow* m_apShadows[SHADOW_SLOTS]; // counted; null for a light without a shadow
    // Placement and footprint revisions: a move raises them, a reader rebuilds a stale shape. The
    // bounds quad's built revision starts at -1 (a revision never takes that value), so its first
    // reader builds it.
    int32_t m_nFootprintRevision;
    int32_t m_nFootprintBuiltRevision;
    int32_t m_nPlacementRevision;
    int32_t m_nBoundsQuadRevision;
    float m_fOriginHeight; // the origin's height above m_fBottomZ
    uint16_t m_wResourceQuantity;
    uint16_t m_wSentResourceQuantity; // host: last sent to the clients

    // The rest: shapes built on demand, attachment, construction, production and the network's
    // records.
    float* m_pBoundsQuad; // owned; four ground corners (x, y), -1 until built
    SEntityFootprint m_Footprint;
    // The owner that counts while m_nOwner is negative (hidden units, abandoned units).
    int32_t m_nLastOwner;
    int32_t m_nParentBone;          // the parent's bone the entity hangs at; -1 not attached
    int32_t m_nOwnBone;             // own bone by which the entity hangs on a parent; -1 or 0 the origin
    float m_fBricksBuilt;           // construction progress; BricksToBuild when complete
    uint8_t m_byTeamSlot;           // colour slot override; TEAM_SLOT_OWNER uses the owner
    bool m_bNoPlayerTint = false;   // never highlighted in its player's colour (a placement preview)
    int32_t m_nSelectionGroup;      // the local player's numbered group; 0 none
    int32_t m_nUnitGroup;           // the scripts' group number (any value, only compared); 0 new
    float* m_pRallyPoint;           // owned; three floats, made by the first set
    float* m_pfClientSightRange;    // owned; network client only
    SClientAIInfo* m_pClientAIInfo; // owned; host: last sent, client: last received
    double m_dNextNetRefresh;       // host: game time of the last periodic refresh
    CVector3 m_vReceivedPos;        // network client: last received placement
    float m_qReceivedRot[4];        // x, y, z, w
    double m_dPrevReceiveTime;
    double m_dReceiveTime;

private:
    // unitorders: the steps of Update.
    void UpdateLifeStep(float fGameDt);
    void UpdateMovement(float fGameDt, float fAppDt, bool bClient);
    void MoveTowardsReceived(float fAppDt, const CVector3* pRootStep);
    void FollowParentBone();
    void UpdateUpgradeTimer(float fGameDt);
    // production: the upgrade state, made when missing.
    CUpgradeState& MakeUpgradeState();
    void PassUpgradeAlongWall(int nUpgrade);
    void ApplyUpgradeEffect(const SUpgradeEffect& effect);
    // Every attached child of that type name lets go and is deleted.
    void DetachChildrenOfType(const char* pszType);
    void ApplyTypeChangeUpgrade(const char* pszType);
    // The mirror's upgrade button, startable and finished masks (ids 0 to 127).
    void FillUpgradeMasks(SClientAIInfo& info);
    // False when the foundation was given up (and has left the world).
    bool CheckFoundationBuilders();
    bool IsStillBuilding(uint32_t dwBuilder) const;
    void UpdateSectionedTower();
    bool HasRallyPointBone() const;

    // Effects (CEntity_Effects.cpp).
    CFire* CreateSectorMarker(int nType);
    // The unit's forward direction across the ground, turned by fDegrees about the vertical.
    CVector3 GetSectorDirection(float fDegrees) const;
    void UpdateStateAnimation(uint32_t nAnimation, uint32_t dwFlag, bool bActive);
    CFire* FindSpeech() const;

    // Raises the placement and footprint revisions after a move (a wrapped counter rebuilds at once).
    void RaisePlacementRevisions();
    void DropShadow(int i);
    bool SaveLoadModels(CBinaryFile& file, bool bSave);
    // Reads past the saved record of a model the type no longer makes in its place; false when no
    // model of the name is known or the record is damaged.
    bool SkipModelRecord(CBinaryFile& file, const CStr& strName);
    // The soul's presence and record (items of the saved record); false for a bad presence value.
    bool SaveLoadSoul(CBinaryFile& file, bool bSave);
    // Deletes the life component (its type is the life code's).
    void DeleteSoul();
    bool SaveLoadRallyPoint(CBinaryFile& file, bool bSave);
    // The attached parts' list (m_pParts), saved empty when there is none.
    bool SaveLoadParts(CBinaryFile& file, bool bSave);
    // The production queue's and the upgrade state's presence and sections.
    bool SaveLoadCradle(CBinaryFile& file, bool bSave);
    bool SaveLoadUpgradeState(CBinaryFile& file, bool bSave);
    // The AI links' and the AI's presence and records.
    bool SaveLoadComponents(CBinaryFile& file, bool bSave);
    // A loaded entity back into the player and mobile grids its flags name; false for a grid the
    // world does not have.
    bool RefileInEntityGrids();
    // Construction (CEntity_Construction.cpp): the first brick kills the hidden foundations that
    // overlap the new building, except its own side's wall pieces and gates.
    void RemoveFoundationsInTheWay();
    // A loaded id that another thing of the registry holds fails the load.
    bool RegisterLoadedId(uint32_t dwId);
    // Half extents and the box centre in the entity's own axes, from the current model's box.
    void ComputeBox(CVector3& vCentre, CVector3& vExtents);
    void ReleaseModels();

    // ---- unitlife: the steps of Damage and experience (CEntity_Life.cpp) ----
    void DamageRiders(CEntity* pAttacker, int nHitKind, float fAmount, const CVector3* pPoint, int nWeapon,
                      int nValue, const CVector3* pHitPoint, const CVector3* pNormal);
    // The damage left after the armour (front, rear or between), the standing bonus, the load
    // carried, the scaffolding and the difficulty.
    float ApplyArmor(const CEntity* pAttacker, float fAmount, const CVector3* pPoint) const;
    // The effect of a hit where it struck, sized by the share of the maximum hit points it took.
    void PlayDamageEffect(int nHitKind, float fDamage, const CVector3* pHitPoint, const CVector3* pNormal,
                          bool bFeedback);
    void CreditExperience(float fAmount);
    // What the unit leaves where it died; null when the type names nothing that can be made.
    CEntity* CreatePostMortemObject(const SUnitDescription& description);
    // The effect over a unit that leaves no corpse, aimed at it and made by its remains (or none).
    void PlayCorpseEffect(int nEffect, CEntity* pRemains);
    // The owner the crew gives (SetTeamNumber steps 2 and 3); nRequested when nothing decides.
    int DecideOwner(int nRequested);
};
