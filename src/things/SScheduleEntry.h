#pragma once

#include <cstdint>

class CAgent;

// One agent's place in the update scheduler: a slot of a period row's ring, the list of entries
// run in this tick, or running. The entry of an attachment tree's root runs the whole tree.
struct SScheduleEntry
{
    // 0..5 while in a ring; -k while at position k of the ran list; ROW_RUNNING while being run.
    int32_t m_nRow;
    int32_t m_nSlot;  // slot index in the row's ring
    int32_t m_nIndex; // position inside the slot
    // The smallest period row asked for by the agents run under this entry since it was last put
    // in a ring; NO_ROW when none.
    int32_t m_nMinRow;
    CAgent* m_pAgent; // counted

    static constexpr int32_t ROW_RUNNING = -2000000000;
    static constexpr int32_t NO_ROW = 2147483647;

    bool IsInRing() const { return m_nRow >= 0; }
    bool IsRunning() const { return m_nRow == ROW_RUNNING; }
    bool IsInRanList() const { return m_nRow < 0 && m_nRow != ROW_RUNNING; }
};
