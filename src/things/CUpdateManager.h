#pragma once

#include "core/CDynArray.h"
#include "things/CScheduleRing.h"
#include "things/SScheduleEntry.h"

#include <cstdint>

class CThing;

class CAgent;
class CBinaryFile;

// The world's update scheduler. Every agent in the world has a schedule entry here, or shares the
// entry of its attachment root. Each world update calls Tick once; the agents of one period row
// are spread over the fixed steps of the row's ring, so an agent runs about once per the period
// it asks for. Visible things are moved to row 0 by the main grid and so run every tick; the
// thing the camera is bound to runs first.
//
// Deleting the agent whose Update is running is deferred until the Update returns; an agent
// removed while others still hold it is parked and deleted in the first tick after they let go.
// Main thread only.
class CUpdateManager
{
public:
    static constexpr float DEFAULT_STEP = 0.025f;

    CUpdateManager();
    ~CUpdateManager();
    CUpdateManager(const CUpdateManager&) = delete;
    CUpdateManager& operator=(const CUpdateManager&) = delete;

    // Rebuilds the rows for another step and puts every entry in row 0 (each agent finds its own
    // row after its next run). False, and nothing changed, for an unusable step.
    bool SetStep(float fStep);
    float GetStep() const { return m_fStep; }

    // Gives the agent an entry (holding a reference) in the row of its period; counts it by kind.
    void Add(CAgent* pAgent);
    // Drops the agent's entry. The entry's reference deletes the agent when it was the last one;
    // otherwise the agent is parked until the other holders let go. An agent without an entry of
    // its own and without holders is deleted at once.
    void Remove(CAgent* pAgent);
    // Merge and split of entries for attachment trees, called by CAgent.
    void OnAttach(CAgent* pChild);
    void OnDetach(CAgent* pOldParent, CAgent* pAgent);
    // The entry of the agent's attachment root leaves a row other than 0 for row 0: the main grid
    // calls it for every thing it finds visible.
    void MoveToRowZero(CAgent* pAgent);

    // Moves the ring entries of the agents to fresh records laid out in the order given (each
    // agent at most once; agents without a ring entry of their own are passed over). Rows, slots
    // and the order inside every slot stay as they were. A list in the order the visibility pass
    // finds things lets it and the updates of the visible things read their entries in sequence.
    // False, with nothing changed, when memory is short.
    bool RelayEntries(const CDynArray<CThing*>& aAgents);

    // One scheduler step per world update.
    void Tick();

    // Before the world is cleared: every holder outside the world lets go, every agent frees its
    // references and the scheduler drops its own.
    void ReleaseAll();
    // Every scheduled agent with its attached tree (breadth first), then the parked ones: the
    // object list of a saved game. Each row is listed from its current slot on.
    void GetAllAgents(CDynArray<CAgent*>& aOut) const;
    // Entry count, parked agents, kind counters and carry. The entries themselves are saved by
    // their agents and put back with PutBack.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Puts a loaded entry back at its saved row (0..5) and slot (clamped to the ring).
    void PutBack(SScheduleEntry* pEntry, int nRow, int nSlot);
    // A new entry for a loaded agent, holding a reference to it; null when the heap is exhausted.
    SScheduleEntry* NewEntry(CAgent* pAgent);
    // True when the rings hold as many entries as the loaded section said.
    bool CheckCount() const;

    // The deferred deletion of the agent being updated.
    bool IsUpdating(const CAgent* pAgent) const { return pAgent != nullptr && pAgent == m_pUpdating; }
    void RequestDeletion() { m_bDeleteRequested = true; }

    // Counters of the statistics overlay.
    int GetAgentCount() const { return m_nAgents; }
    int GetEntityCount() const { return m_nEntities; }
    int GetAIObjectCount() const { return m_nAIObjects; }
    int GetMissileCount() const { return m_nMissiles; }
    int GetFireCount() const { return m_nFires; }
    int GetShadowCount() const { return m_nShadows; }
    int GetBitmapMorphCount() const { return m_nBitmapMorphs; }
    int GetColorMorphCount() const { return m_nColorMorphs; }
    int GetLightMorphCount() const { return m_nLightMorphs; }
    int GetGridTestCount() const { return m_nGridTests; }
    int GetUpdatedCount() const { return m_nUpdated; }
    int GetParkedCount() const { return m_aParked.GetSize(); }
    // Entries in one row's ring (statistics overlay).
    int GetRowEntryCount(int nRow) const { return m_Rings.CountRow(nRow); }
    // The unit code counts the entities that have an AI.
    void ChangeAIObjectCount(int nDelta) { m_nAIObjects += nDelta; }

    const CScheduleRing& GetRings() const { return m_Rings; }

private:
    struct SParked
    {
        CAgent* m_pAgent; // counted
        double m_dGameTime;
    };

    void CountKinds(uint32_t dwClassBits, int nDelta);
    // Takes the entry out of wherever it is (ring, ran list or running).
    void Unlink(SScheduleEntry* pEntry);
    void AppendRan(SScheduleEntry* pEntry);
    void FreeEntry(SScheduleEntry* pEntry);
    void MakeCurrent(SScheduleEntry* pEntry);
    // Runs m_pCurrentEntry until it is done or gone.
    void RunDue();
    CAgent* FindDueAgent(CAgent* pRoot);
    void RunWindow(int nWindow);
    void PutBackRan();
    void ReleaseParked();
    void ReleaseEntries();
    static int ClampRow(int nRow);

    CScheduleRing m_Rings;
    int32_t m_nSavedEntryCount;
    int32_t m_nCarry;
    SScheduleEntry* m_pCurrentEntry;
    CDynArray<SScheduleEntry*> m_aRan; // element 0 reserved (null); positions start at 1
    CAgent* m_pUpdating;               // counted while its Update runs
    bool m_bDeleteRequested;
    CDynArray<SParked> m_aParked;
    CDynArray<CAgent*> m_aWalk; // breadth-first scratch of RunDue
    int32_t m_nAgents;
    int32_t m_nEntities;
    int32_t m_nAIObjects;
    int32_t m_nMissiles;
    int32_t m_nFires;
    int32_t m_nShadows;
    int32_t m_nBitmapMorphs;
    int32_t m_nColorMorphs;
    int32_t m_nLightMorphs;
    int32_t m_nGridTests;
    int32_t m_nUpdated;
    double m_dAppTime;
    double m_dGameTime;
    float m_fStep;
};
