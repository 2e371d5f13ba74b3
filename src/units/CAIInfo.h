#pragma once

// The AI links of a unit, building, machine or ship: the worker at its work place (occupant), the
// unit waiting inside a lab or profession house (visitor), the machine factory of a building whose
// type has a FactoryInfo block, the berths of a harbour, the units walking up to its door (visitor
// queue), the units ordered to build it, what its lab makes (explosive and ladder records), and
// the state of its door and gate animations.
//
// Made by the entity on first use, never on a network client (CEntity::GetAIInfo); Init fills it
// from the owner's type once. Every entity it holds is a counted reference, so a linked unit that
// dies is never deleted under it; PurgeDeadLinks lets the dead go each update and FreeReferences
// lets everything go before the owner leaves the world. The lab records own their requirement
// arrays, so a copy is deep and each link keeps its own.
//
// The owner outlives its links: it deletes them.

#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/IFactoryBrain.h"
#include "units/SUnitDescription.h"

#include <cstdint>
#include <memory>

class CBinaryFile;
class CEntity;
class CFactory;

// One berth: the moored ship (in the list's entity slot) and the three bone codes of its "Berth"
// block, 12 bytes saved as they are.
struct SBerthSlot
{
    int32_t m_nBerthBone = 0;
    int32_t m_nPlaceBone = 0;
    int32_t m_nPlaceDirBone = 0;

    // A berth stays when its ship dies: only the ship is let go.
    bool IsDefault() const { return false; }
};
static_assert(sizeof(SBerthSlot) == 12, "a berth's data is saved as 12 bytes");

class CAIInfo
{
public:
    // Animation event of the owner's model at half the door animation: the opening completes.
    static constexpr uint32_t DOOR_EVENT = 4;
    // Seconds over which a door or gate animation fades in.
    static constexpr float FADE_TIME = 0.3f;
    // Behaviour codes the links give or check.
    static constexpr int BEHAVIOUR_OUT_WORKHOUSE = 35;
    static constexpr int BEHAVIOUR_OUT_FACTORY = 37;

    // Empty lists, no links, every flag 0, the gate closed. Nothing is read from the type yet.
    explicit CAIInfo(CEntity* pOwner);
    ~CAIInfo();
    CAIInfo(const CAIInfo&) = delete;
    CAIInfo& operator=(const CAIInfo&) = delete;

    // Once, at creation: the factory of a FactoryInfo block (when there is none yet), one berth
    // per Berth block (when the list is empty), and the type's lab records with the explosive's,
    // the moved and the based ladder's type indices looked up by name (-1 for an unknown name).
    void Init();

    CEntity* GetOwner() const { return m_pOwner; }

    // ---- Links ----
    // The occupant and the visitor; null for none, and for a dead or dying one that the next
    // purge lets go.
    CEntity* GetOccupant() const { return Living(m_Occupant.Get()); }
    bool HasOccupant() const { return GetOccupant() != nullptr; }
    // Lets the occupant go and holds the new one (null allowed).
    void SetOccupant(CEntity* pUnit) { m_Occupant = pUnit; }
    CEntity* GetVisitor() const { return Living(m_Visitor.Get()); }
    void SetVisitor(CEntity* pUnit) { m_Visitor = pUnit; }

    // The machine factory of a FactoryInfo block (g_FactoryBrainMaker makes it); null for none.
    bool HasFactory() const { return m_pFactory != nullptr; }
    IFactoryBrain* GetFactoryBrain() const { return m_pFactory.get(); }
    // The same factory as the machine factory it is; defined in unitai/CFactory.h.
    inline CFactory* GetFactory() const;

    // The explosive record names a charge type; the ladder record names a based ladder type.
    bool HasExplosiveReady() const { return m_ExplosiveInfo.m_nExplosiveType != -1; }
    bool HasLadderReady() const { return m_LadderInfo.m_nBasedType != -1; }
    const SExplosiveProduct& GetExplosiveInfo() const { return m_ExplosiveInfo; }
    const SLadderProduct& GetLadderInfo() const { return m_LadderInfo; }

    // With a factory its production's progress; without, the visitor's (CEntity::GetProgress).
    // False when neither gives one.
    bool GetProgress(float& fProgress) const;
    // With a factory: it can start production. Without: true for an owner that makes no explosive
    // and has no ChangeProfession block; else only while a busy visitor is inside.
    bool IsBusy() const;

    // Sends everybody out: the occupant with order 35 on the owner; unless the owner is dying,
    // every factory worker made visible again (when it was invisible) and given order 37 on the
    // owner; then the factory's workers are let go.
    void Detach();
    // Detach, unless the owner is a gate (run when the owner is damaged).
    void CheckOccupant();
    // Lets go of the occupant when dead or dying; of the visitor when dead, dying, without an AI
    // or no longer in one of the lab behaviours 42, 43, 59; of dead ships (the berths stay), dead
    // factory workers and machine, and dead or dying units of both lists.
    void PurgeDeadLinks();
    // Before the owner leaves the world: the factory cleared and destroyed, the berths and both
    // lists emptied, occupant and visitor let go.
    void FreeReferences();

    // ---- Berths ----
    int GetBerthCount() const { return m_aBerths.GetSize(); }
    CEntity* GetBerthShip(int nBerth) const { return m_aBerths.GetEntity(nBerth); }
    void SetBerthShip(int nBerth, CEntity* pShip) { m_aBerths.SetEntity(nBerth, pShip); }
    SBerthSlot GetBerth(int nBerth) const;

    // ---- The units coming to the owner ----
    // Units that have the owner as host while they walk up to it and wait at its door.
    CEntityVector& GetVisitorQueue() { return m_aVisitorQueue; }
    const CEntityVector& GetVisitorQueue() const { return m_aVisitorQueue; }
    // Units ordered to build the owner (the order entry adds them; null and repeats are ignored).
    CEntityVector& GetOrderedUnits() { return m_aOrderedUnits; }
    const CEntityVector& GetOrderedUnits() const { return m_aOrderedUnits; }
    void AddOrderedUnit(CEntity* pUnit) { m_aOrderedUnits.AddUnique(pUnit); }

    // ---- Doors and gates (CAIInfo_Doors.cpp) ----
    // The door plays "OpenDoor" forwards; at half its length (event DOOR_EVENT) the opening
    // completes. A door closed half-way opens again from the mirrored time. Without the animation
    // the opening completes at once.
    void OpenDoor();
    // The door is closed: "OpenDoor" plays again from where it is and fades out when it stops.
    void CloseDoor();
    // As OpenDoor with "OpenGate", always from the start.
    void OpenGate();
    void CloseGate();
    // The door event: a gate or door that was opening is open, its animation stopped.
    void FinishOpening();
    // A fortress gate opened or closed. Nothing when the gate is in that state already, or when
    // the owner has a work place and no occupant and bForce is false. Opening plays "OpenGate",
    // closing "CloseGate" (when the model has them), and the occupant's model plays the same.
    void SetGateState(bool bOpen, bool bForce);
    // The fortress gate's state (SetGateState).
    bool GetGateState() const { return m_nGateState != 0; }
    // The animations have completed opening.
    bool IsDoorOpen() const { return m_bDoorOpen != 0; }
    bool IsGateOpen() const { return m_bGateOpen != 0; }
    bool IsDoorOpening() const { return m_bDoorOpening != 0; }
    bool IsGateOpening() const { return m_bGateOpening != 0; }

    // Markers "CAIInfo" and "CAICinematic" around: door open, gate open, door opening, gate
    // opening, gate state; the explosive and the ladder record; the visitor queue and the ordered
    // units; occupant and visitor as saved references; the berths; a factory word (0 or 1) and
    // the factory's record. A load checks every flag is 0 or 1 and stops at the first failure.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    static CEntity* Living(CEntity* pUnit)
    {
        return pUnit != nullptr && !EntityRefs::IsDeadOrDying(pUnit) ? pUnit : nullptr;
    }

    CEntity* m_pOwner; // not counted: the owner deletes its links
    CEntityPtr m_Occupant;
    CEntityPtr m_Visitor;
    int32_t m_nGateState = 0; // 1 open, 0 closed
    std::unique_ptr<IFactoryBrain> m_pFactory;
    CDataEntityVector<SBerthSlot> m_aBerths;
    CEntityVector m_aVisitorQueue;
    CEntityVector m_aOrderedUnits;
    SExplosiveProduct m_ExplosiveInfo;
    SLadderProduct m_LadderInfo;
    int32_t m_bDoorOpen = 0;
    int32_t m_bGateOpen = 0;
    int32_t m_bDoorOpening = 0;
    int32_t m_bGateOpening = 0;
};
