#pragma once

// The order queue of a unit AI (m_aBehaviorPhase): element 0 is the order whose behaviour runs.
// Records move in and out as plain copies; the queue owns each record's entity reference and
// patrol list. RemoveAt hands the records back without releasing them (the caller moves or
// releases them); Clear releases everything.

#include "core/CDynArray.h"
#include "unitai/SAIOrder.h"

class CBinaryFile;

class COrderQueue
{
public:
    COrderQueue() : m_aOrders(10) {}
    COrderQueue(const COrderQueue&) = delete;
    COrderQueue& operator=(const COrderQueue&) = delete;
    ~COrderQueue() { Clear(); }

    int GetSize() const { return m_aOrders.GetSize(); }
    bool IsEmpty() const { return m_aOrders.GetSize() == 0; }
    SAIOrder& operator[](int i) { return m_aOrders[i]; }
    const SAIOrder& operator[](int i) const { return m_aOrders[i]; }
    const SAIOrder* begin() const { return m_aOrders.begin(); }
    const SAIOrder* end() const { return m_aOrders.end(); }
    SAIOrder* begin() { return m_aOrders.begin(); }
    SAIOrder* end() { return m_aOrders.end(); }

    // The new element's index; -1 when the heap is exhausted (the record is not taken).
    int Append(const SAIOrder& order) { return m_aOrders.Add(order); }
    // False for a bad index or an exhausted heap (the record is not taken).
    bool InsertAt(int nIndex, const SAIOrder& order) { return m_aOrders.InsertAt(nIndex, order) >= 0; }
    // Takes nCount records out from nIndex on, keeping the order of the rest; nothing is released.
    void RemoveAt(int nIndex, int nCount = 1);
    // Releases every record's entity and patrol list; size 0.
    void Clear();
    int GetCapacity() const { return m_aOrders.GetCapacity(); }
    bool SetCapacity(int nCapacity) { return m_aOrders.SetCapacity(nCapacity); }

    // Count (4), then each order's saved form. The count is bounded by the bytes left and
    // SavedArrays::MAX_SAVED_COUNT; a failed load leaves the queue empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    CDynArray<SAIOrder> m_aOrders;
};
