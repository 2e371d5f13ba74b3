#pragma once

// The unit AI object of a unit: its behaviour, order queue, aggressive mode, experience and level,
// formation, the three boosts the life component reads, its speed gears and the crew facts the
// unit queries ask. This is the least form the unit code needs: orders are checked and stored,
// the short birth exits (38, 39) end by themselves after a second, a build order (29) lays bricks
// on its site until it is built, and every other behaviour
// simply stays until it is replaced. Movement, targets and turrets come with the behaviour code.
//
// The AI belongs to its unit (CEntity::m_pAI or m_pClientAI) and is deleted with it; it holds
// order targets by thing id, never by pointer, so a removed target cannot dangle.

#include "core/CVector3.h"
#include "units/SNavPoint.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CEntity;
struct SUpgradeEffect;
struct SAIDescription;
struct SUnitDescription;

// Behaviour codes the unit code names.
enum EBehaviour : int32_t
{
    tubGOTO_POINT = 14,
    tubPATROL_STAY = 16,
    tubHARVEST = 27,
    tubBUILD = 29,
    tubIN_WORKHOUSE = 34,
    tubIN_FACTORY = 36,
    tubOUT_BIRTHHOUSE = 38,
    tubFLY_OUT_FROM_ANGAR = 39,
    tubIN_DRIVE_PLACE = 40,
    tubCHANGE_PROFESSION = 42,
    tubTAKE_EXPLOSION = 43,
    tubIN_GUNNER_PASSIVE = 46,
    tubIN_PASSENGER = 50,
    tubIN_LANDINGSHIP = 52,
    tubTAKE_LADDER = 59,
    tubLAST = 61, // the highest behaviour code
};

// Aggressive modes.
enum EAggressive : int32_t
{
    agHOLD_POSITION = 1,
    agAGGRESSIVE = 2,
};

// One stored order.
struct SAIOrder
{
    int32_t m_nBehaviour = tubPATROL_STAY;
    uint32_t m_dwTarget = 0; // thing id of the target unit; 0 none
    SNavPoint m_Point;
    int32_t m_nValue = 0;
    int32_t m_nExtra = 0;
    uint8_t m_bHasPoint = 0;
};

class CAICinematic
{
public:
    // How long the birth exits last before the unit stands.
    static constexpr float BIRTH_EXIT_TIME = 1.0f;
    // A sane bound for a saved order queue.
    static constexpr int32_t MAX_SAVED_ORDERS = 1000;

    explicit CAICinematic(CEntity* pUnit);
    CAICinematic(const CAICinematic&) = delete;
    CAICinematic& operator=(const CAICinematic&) = delete;

    // Sets the AI up at creation: the AI description named by the type's "AI", the speed gears,
    // the place and heading (degrees).
    void Init(const SUnitDescription* pDescription, const CVector3& vPosition, float fHeadingDegrees);
    // The unit's AI description; null when the tables do not name it.
    const SAIDescription* GetAIDescription() const;
    // Switches to another AI description by name; false (nothing changed) for an unknown one.
    bool ChangeAIDescription(const char* pszName);
    // Re-reads the AI description after a type change and resets gears and turrets.
    void ChangeUnitType();
    void InitTurrets() {}

    // The per-tick step: the current order runs; a birth exit ends after BIRTH_EXIT_TIME and the
    // next queued order (or standing guard) follows.
    void Update(float fDt);

    // Orders. CheckOrder refuses a dead or removed unit and a code beyond tubLAST.
    bool CheckOrder(int nBehaviour, const CEntity* pTarget, const SNavPoint* pPoint, int nExtra,
                    bool bAppend) const;
    bool SetNewBehavior(int nBehaviour, bool bAppend);
    bool SetNewBehaviorAtPoint(int nBehaviour, const SNavPoint& point, int nValue, bool bAppend, int nExtra);
    bool SetNewBehaviorOnEntity(int nBehaviour, CEntity* pTarget, bool bAppend, int nValue, int nExtra);
    // Empties the queue; the unit stands guard where it is.
    void CancelOrders();
    // The current or a queued order targets the unit (with that behaviour unless it is -1).
    bool HasOrderOnEntity(const CEntity* pTarget, int nBehaviour) const;
    const SAIOrder& GetCurrentOrder() const { return m_Current; }
    const std::vector<SAIOrder>& GetQueuedOrders() const { return m_aQueue; }
    int GetBehaviour() const { return m_Current.m_nBehaviour; }

    // Hold position (1) or aggressive (2); a non-worker told to hold also drops its orders.
    void SetAggressive(int nMode);
    int GetAggressive() const { return m_nAggressive; }
    void SetAIDead();
    bool IsDead() const { return m_bDead != 0; }
    void SetHomeArea(int nId, const CVector3& vCentre, float fRadius);
    void Abandon() {}
    bool PutIntoDrivePlace(CEntity*) { return false; }
    bool PutIntoGunnerPlace(CEntity*) { return false; }
    void ReenterHost(CEntity*) {}
    // An upgrade's change to the weapons, speed, rush, passengers or resources (none in this form).
    void ApplyUpgrade(const SUpgradeEffect&) {}
    // The reaction to a hit; returns the damage to apply (all of it here).
    float OnDamaged(CEntity* pAttacker, const CVector3& vPoint, float fDamage, int nWeapon, int nExtra);
    bool CanTarget(const CEntity*) const { return false; }
    bool IsMachine() const;
    // Minimum and maximum distance, two horizontal angle limits; zeros without turrets.
    void GetFireSector(float afSector[4]) const;
    int GetGunnerPlaceCount() const { return m_nGunnerPlaces; }
    int GetSpeedLevelCount() const { return m_nGears; }
    bool IsFlying() const { return m_bFlying != 0; }
    float GetMass() const;

    // Experience and level (the level rule is the unit's).
    int GetExperience() const { return m_nExperience; }
    int GetLevel() const { return m_nLevel; }
    void SetExperienceAndLevel(int nExperience, int nLevel);
    int GetFormation() const { return m_nFormation; }
    void SetFormation(int nFormation) { m_nFormation = nFormation; }
    void GetCustomFormationPlace(float& fX, float& fY) const;
    void SetCustomFormationPlace(float fX, float fY);
    int GetCustomFormationID() const { return m_nCustomFormationID; }
    void SetCustomFormationID(int nId) { m_nCustomFormationID = nId; }

    // Crew facts. A vehicle with a driver place takes its driver's owner; gunners give theirs.
    bool HasDriverPlace() const { return m_nDriverMode == 1; }
    bool HasDriver() const { return m_dwDriver != 0; }
    bool HasGunnerPlaces() const { return m_nGunnerPlaces > 0; }
    int GetGunnerCount() const { return m_nGunners; }
    bool IsCrewComplete() const { return m_nGunnerPlaces > 0 && m_nGunners >= m_nGunnerPlaces; }
    // The owner the gunners give: the first gunner's player; -1 without one.
    int GetGunnersOwner() const;
    uint32_t GetDriverId() const { return m_dwDriver; }

    // Busy facts (IsBusy reads them): the target flag, the behaviour's sub-state, the AI's own busy
    // flag and the harvest phase.
    bool HasTargetFlag() const { return m_bTargetFlag != 0; }
    int GetSubState() const { return m_nSubState; }
    bool IsOwnBusy() const { return m_bBusy != 0; }
    bool IsHarvestBusyPhase() const { return false; }

    // The update period row the AI wants (CAgent's rows): the least form moves nothing itself, so
    // the slowest.
    int GetUpdatePeriod() const { return 5; }

    const CVector3& GetPosition() const { return m_vPosition; }
    float GetHeading() const { return m_fHeading; }

    // The AI's part of a saved game, between its markers; counts bounded by the bytes left.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Targets are held by id: nothing to let go.
    void FreeReferences() {}

    // Boosts the life component reads: hit points shown x1.5, +2 absolute armour, regeneration x5.
    uint8_t m_bLifeBoost = 0;
    uint8_t m_bArmorBoost = 0;
    uint8_t m_bRegenerationBoost = 0;
    // Driver mode 1: the vehicle has a place for a driver.
    int32_t m_nDriverMode = 0;
    uint32_t m_dwDriver = 0; // thing id of the driver aboard; 0 none
    int32_t m_nGunnerPlaces = 0;
    int32_t m_nGunners = 0;
    uint32_t m_dwFirstGunner = 0; // thing id; 0 none
    uint8_t m_bTargetFlag = 0;
    int32_t m_nSubState = 0;
    uint8_t m_bBusy = 0;

private:
    // Starts an order now: the queue's next one, or standing guard.
    void StartNext();
    void Begin(const SAIOrder& order);
    // Queues the order, or starts it at once in place of the whole queue.
    void Give(const SAIOrder& order, bool bAppend);
    // The build order's step: the site gains BuildTool Speed x dt bricks until it is built.
    void UpdateBuild(float fDt);

    CEntity* m_pUnit; // the owner; outlives its AI
    int32_t m_nAIDescription = -1;
    int32_t m_nGears = 0;
    uint8_t m_bFlying = 0;
    uint8_t m_bDead = 0;
    SAIOrder m_Current;
    std::vector<SAIOrder> m_aQueue;
    float m_fBehaviourTime = 0.0f; // time in the current behaviour
    int32_t m_nAggressive = agAGGRESSIVE;
    int32_t m_nExperience = 0;
    int32_t m_nLevel = 1;
    int32_t m_nFormation = 0;
    float m_afCustomFormationPlace[2] = {0.0f, 0.0f};
    int32_t m_nCustomFormationID = -1;
    CVector3 m_vPosition;
    float m_fHeading = 0.0f;
    int32_t m_nHomeId = -1;
    CVector3 m_vHomeCentre;
    float m_fHomeRadius = 0.0f;
};
