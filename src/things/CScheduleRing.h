#pragma once

#include "core/CDynArray.h"
#include "things/SScheduleEntry.h"

#include <cstdint>
#include <memory>

// The six period rows of the update scheduler. Each row is a ring of slots, one slot per step
// of the scheduler; the ring's current slot is the next one to run. A tick runs a window of
// slots from each row's current slot and then advances every ring.
//
// The window iteration pops entries off the slots it walks; entries inserted while it runs are
// reached in the same tick when they land inside the window (Insert and InsertAt step the
// iteration back to them), so an agent created or re-filed in a tick is not skipped by it.
//
// Slots keep their capacity once grown, and a large full slot doubles; each slot grows only to
// what it held itself, so a slot that took a whole area at load leaves the others small.
class CScheduleRing
{
public:
    static constexpr int ROW_COUNT = 6;

    CScheduleRing();
    ~CScheduleRing();
    CScheduleRing(const CScheduleRing&) = delete;
    CScheduleRing& operator=(const CScheduleRing&) = delete;

    // Builds the six rows for the step: row i has trunc(period_i / step) + 1 slots, the quotient
    // in single precision. Any old rows must have been emptied. False for a step that is not
    // positive or that would give a ring of more than MAX_SLOTS slots.
    bool Build(float fStep);
    static constexpr int MAX_SLOTS = 100000;
    static const float s_aPeriods[ROW_COUNT];

    int GetSlotCount(int nRow) const { return m_aRows[nRow].m_nSlots; }
    int GetCurrent(int nRow) const { return m_aRows[nRow].m_nCurrent; }
    const CDynArray<SScheduleEntry*>& GetSlot(int nRow, int nSlot) const
    {
        return m_aRows[nRow].m_pSlots[nSlot];
    }
    // Entries of one row, or of every row.
    int CountRow(int nRow) const;
    int CountAll() const;

    // Appends the entry to the slot the ring reaches last.
    void Insert(SScheduleEntry* pEntry, int nRow);
    // Appends the entry nOffset slots after the current one (0 <= nOffset < slot count).
    void InsertAt(SScheduleEntry* pEntry, int nRow, int nOffset);
    // Takes a ring entry out of its slot (the slot's last element fills its place).
    void Take(SScheduleEntry* pEntry);
    // Puts pNew, a copy of the ring entry pOld, in pOld's place.
    void Replace(const SScheduleEntry* pOld, SScheduleEntry* pNew);
    // (slot - current) mod count of a ring entry.
    int GetOffset(const SScheduleEntry* pEntry) const;

    // Starts the window iteration at row 0 over nWindow slots of each row.
    void BeginIteration(int nWindow);
    // The next entry of the window, taken out of its slot; null (and the iteration ended) after
    // the last row.
    SScheduleEntry* Next();
    // The slot being walked, whose entries Next gives from the last one down; null when no
    // iteration runs. Only for fetching records ahead of their turn.
    const CDynArray<SScheduleEntry*>* GetWalkedSlot() const
    {
        return m_nIterRow >= 0 ? &m_aRows[m_nIterRow].m_pSlots[m_nIterSlot] : nullptr;
    }
    bool IsIterating() const { return m_nIterRow >= 0; }
    void EndIteration() { m_nIterRow = -1; }

    // Moves every ring's current slot on by min(k, count).
    void Advance(int k);
    // Evens out the slots that the next window has not yet run, skipping nSkip slots after each
    // current one. Entries only move to earlier slots, so balancing never delays an agent.
    void Balance(int nSkip);

    // Takes every entry out of the rings (in ring order) into aOut and frees the rows.
    void TakeAll(CDynArray<SScheduleEntry*>& aOut);

private:
    struct SRow
    {
        int32_t m_nSlots = 0;
        std::unique_ptr<CDynArray<SScheduleEntry*>[]> m_pSlots;
        int32_t m_nCurrent = 0;
    };

    void Append(SScheduleEntry* pEntry, int nRow, int nSlot);
    void StartRow(int nRow);
    void BalanceRow(SRow& row, int nSkip);

    SRow m_aRows[ROW_COUNT];
    // Window iteration: row and slot being walked, slots of the row left to walk (the one being
    // walked included), and the window size.
    int32_t m_nIterRow = -1;
    int32_t m_nIterSlot = 0;
    int32_t m_nIterLeft = 0;
    int32_t m_nWindow = 0;
};
