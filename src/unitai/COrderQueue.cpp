/*
 * Takes records out of the order array and moves the whole array through a save file. RemoveAt
 * only drops the records, while Clear and a failed load release what each one owns.
 */
#include "unitai/COrderQueue.h"

#include "core/CBinaryFile.h"
#include "unitai/SavedArrays.h"
#include "units/CEntityPtr.h"

void COrderQueue::RemoveAt(int nIndex, int nCount)
{
    if (nIndex < 0 || nCount <= 0 || nIndex >= m_aOrders.GetSize())
        return;
    // Subtracting from the size, not adding to the index, keeps a huge count from overflowing.
    if (nCount > m_aOrders.GetSize() - nIndex)
        nCount = m_aOrders.GetSize() - nIndex;
    // The rest moves down after each removal, so the index stays: RemoveAt(1, 2) drops old
    // elements 1 and 2.
    for (int i = 0; i < nCount; ++i)
        m_aOrders.RemoveAt(nIndex);
}

void COrderQueue::Clear()
{
    for (SAIOrder& order : m_aOrders)
        order.Release();
    m_aOrders.RemoveAll();
}

bool COrderQueue::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nCount = m_aOrders.GetSize();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
    {
        for (SAIOrder& order : m_aOrders)
            if (!order.SaveLoad(file, true))
                return false;
        return true;
    }
    Clear();
    // An order takes at least its code, target, value, reference, extra and list word.
    constexpr int ORDER_MIN_BYTES = 4 + 20 + 4 + 4 + 4 + 4;
    if (nCount < 0 || nCount > SavedArrays::MAX_SAVED_COUNT ||
        !EntityRefs::IsCountPossible(nCount, file, ORDER_MIN_BYTES))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        SAIOrder order;
        const bool bRead = order.SaveLoad(file, false);
        if (!bRead || m_aOrders.Add(order) < 0)
        {
            // This record is not in the queue, so Clear would not reach what it owns.
            order.Release();
            Clear();
            return false;
        }
    }
    return true;
}
