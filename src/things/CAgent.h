#pragma once

#include "core/CDynArray.h"
#include "things/CRefCounted.h"

#include <cstdint>

struct SScheduleEntry;

// Kind bits of CAgent::m_dwClassBits; every constructor of the chain ORs its own in.
enum EClassBits : uint32_t
{
    cbAGENT = 0x1,
    cbTHING = 0x2,
    cbFIRE = 0x4,
    cbENTITY = 0x8,
    cbMISSILE = 0x20,
    cbENTITY_SHADOW = 0x40,
    cbBITMAP_MORPH = 0x80,
    cbCOLOR_MORPH = 0x100, // always with cbBITMAP_MORPH
    cbLIGHT_MORPH = 0x200, // always with cbBITMAP_MORPH
    cbGRID_TEST = 0x800,
};

// Update period rows of the scheduler: 0, 0.1, 0.2, 0.5, 1 and 4 seconds.
enum EPeriodRow : int32_t
{
    prEVERY_TICK = 0,
    prTENTH = 1,
    prFIFTH = 2,
    prHALF = 3,
    prSECOND = 4,
    prFOUR_SECONDS = 5,
    prCOUNT = 6,
};

// An object that the world's update scheduler runs. Agents form attachment trees: an attached
// agent has no schedule entry of its own, the root's entry runs the whole tree.
//
// Lifetime: construct, Schedule (or CThing::AddToWorld), then Delete/Destroy to take it out of
// the world. Destroy never deletes an object that others still hold: the scheduler parks it and
// deletes it in the first tick after the last other reference goes. An agent that destroys itself
// inside its own Update stays valid until Update returns.
class CAgent : public CRefCounted
{
public:
    CAgent();
    ~CAgent() override;

    // Class bits (read back and dropped), schedule row and slot, parent, children and clocks.
    // References are saved as positions in the saved game's object list. False at the first
    // failed read or write, or at a row, slot or count the stream cannot hold.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // Called by the scheduler with the game-clock and application-clock time elapsed since this
    // agent's own last update (not the frame time).
    virtual void Update(float fGameDt, float fAppDt) = 0;
    // The period row (EPeriodRow) this agent wants; rows beyond 0..5 are clamped by the scheduler.
    virtual int GetUpdatePeriod() { return prFOUR_SECONDS; }
    virtual void RemoveFromWorld() = 0;
    // Asks the processor for the records Update will read, a few turns ahead of the update: the
    // scheduler runs thousands of agents a tick in an order that jumps around memory. Stage 0
    // follows pointers stored in the object's head; each later stage, a turn later, the records
    // the one before it fetched lead to. Drawing runs stages 0 and 1 only, an update all of them.
    // Nothing here may change anything.
    static constexpr int PREFETCH_STAGES = 7;
    virtual void PrefetchForUpdate(int /*nStage*/) const {}
    // Drops the parent and, depth first, every child's references and the children themselves.
    virtual void FreeReferences();
    // Takes the agent out of the world; the base is Destroy. Every override detaches the agent
    // from its parent's child list.
    virtual void Delete();

    // Adds the agent to the loaded world's scheduler; nothing when no world is loaded.
    void Schedule();
    // Appends this agent to the parent's children (both sides counted) and merges the two
    // schedule entries into the parent's root entry.
    void AttachToParent(CAgent* pParent);
    // The reverse of AttachToParent: the agent gets its own schedule entry again.
    void DetachFromParent();
    // See the class comment. Requires a scheduled agent (its own entry or its root's).
    void Destroy();

    // Follows m_pParent to the top.
    CAgent* GetRoot();
    bool HasClassBits(uint32_t dwBits) const { return (m_dwClassBits & dwBits) == dwBits; }
    bool HasAnyClassBit(uint32_t dwMask) const { return (m_dwClassBits & dwMask) != 0; }

    // The children with cbFIRE (a kind bit is set once, by the constructors): kept at every change
    // of m_aChildren, so that asking whether effects are attached walks no child list.
    int GetFireChildCount() const { return m_nFireChildren; }

    uint32_t m_dwClassBits;
    SScheduleEntry* m_pScheduleEntry; // null when unscheduled or covered by the root's entry
    CAgent* m_pParent;                // counted; null for a root
    CDynArray<CAgent*> m_aChildren;   // counted, in attachment order; changed only by CAgent
    double m_dLastGameTime;           // game clock at the last update
    double m_dLastAppTime;            // application clock at the last update

private:
    // A child added to or taken from m_aChildren (nStep 1 or -1).
    void CountChild(const CAgent* pChild, int nStep)
    {
        if (pChild->HasClassBits(cbFIRE))
            m_nFireChildren += nStep;
    }

    int32_t m_nFireChildren = 0;
};
