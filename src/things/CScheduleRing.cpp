#include "things/CScheduleRing.h"

#include <algorithm>
#include <cassert>
#include <new>

const float CScheduleRing::s_aPeriods[ROW_COUNT] = {0.0f, 0.1f, 0.2f, 0.5f, 1.0f, 4.0f};

namespace
{
constexpr int SLOT_GROW_STEP = 30;
constexpr int DOUBLING_SLOT_SIZE = 4 * SLOT_GROW_STEP;

int Wrap(int nSlot, int nCount)
{
    nSlot %= nCount;
    return nSlot < 0 ? nSlot + nCount : nSlot;
}
} // namespace

CScheduleRing::CScheduleRing() = default;

CScheduleRing::~CScheduleRing() = default;

bool CScheduleRing::Build(float fStep)
{
    if (!(fStep > 0.0f))
        return false;
    int aCounts[ROW_COUNT];
    for (int i = 0; i < ROW_COUNT; ++i)
    {
        // Single precision on purpose: 0.5 / 0.025 must give 20 (and so 21 slots), as the
        // stored slot numbers of saved games expect.
        float fSlots = s_aPeriods[i] / fStep;
        if (!(fSlots < static_cast<float>(MAX_SLOTS)))
            return false;
        aCounts[i] = static_cast<int>(fSlots) + 1;
    }
    for (int i = 0; i < ROW_COUNT; ++i)
    {
        auto pSlots = std::unique_ptr<CDynArray<SScheduleEntry*>[]>(
            new (std::nothrow) CDynArray<SScheduleEntry*>[static_cast<size_t>(aCounts[i])]);
        if (!pSlots)
            return false;
        for (int j = 0; j < aCounts[i]; ++j)
            pSlots[j] = CDynArray<SScheduleEntry*>(SLOT_GROW_STEP); // referring, never owning
        m_aRows[i].m_nSlots = aCounts[i];
        m_aRows[i].m_pSlots = std::move(pSlots);
        m_aRows[i].m_nCurrent = 0;
    }
    m_nIterRow = -1;
    return true;
}

int CScheduleRing::CountRow(int nRow) const
{
    const SRow& row = m_aRows[nRow];
    int nCount = 0;
    for (int i = 0; i < row.m_nSlots; ++i)
        nCount += row.m_pSlots[i].GetSize();
    return nCount;
}

int CScheduleRing::CountAll() const
{
    int nCount = 0;
    for (int i = 0; i < ROW_COUNT; ++i)
        nCount += CountRow(i);
    return nCount;
}

void CScheduleRing::Append(SScheduleEntry* pEntry, int nRow, int nSlot)
{
    SRow& row = m_aRows[nRow];
    CDynArray<SScheduleEntry*>& slot = row.m_pSlots[nSlot];
    // One slot may take every thing of an area as it loads, or every visible thing at once: a
    // full slot doubles, so filling it stays linear (a failed doubling leaves it to the step).
    // Each slot grows to what it holds itself: the visible things come into every slot of their
    // row in turn, and a slot that took the whole area at load must not make every other slot of
    // the row as large (tens of megabytes for a big area, zeroed over its first seconds).
    if (slot.GetSize() == slot.GetCapacity() && slot.GetSize() >= DOUBLING_SLOT_SIZE)
        slot.SetCapacity(slot.GetSize() * 2);
    pEntry->m_nRow = nRow;
    pEntry->m_nSlot = nSlot;
    pEntry->m_nIndex = slot.Add(pEntry);
}

void CScheduleRing::Insert(SScheduleEntry* pEntry, int nRow)
{
    SRow& row = m_aRows[nRow];
    int nSlot = Wrap(row.m_nCurrent + row.m_nSlots - 1, row.m_nSlots);
    Append(pEntry, nRow, nSlot);
    // A row already walked in this tick whose whole ring lies inside the window would have run
    // this slot: go back and run it, then walk the following rows again.
    if (m_nIterRow >= 0 && nRow < m_nIterRow && row.m_nSlots <= m_nWindow)
    {
        m_nIterRow = nRow;
        m_nIterSlot = nSlot;
        m_nIterLeft = 1;
    }
}

void CScheduleRing::InsertAt(SScheduleEntry* pEntry, int nRow, int nOffset)
{
    SRow& row = m_aRows[nRow];
    nOffset = std::clamp(nOffset, 0, row.m_nSlots - 1);
    int nSlot = Wrap(row.m_nCurrent + nOffset, row.m_nSlots);
    Append(pEntry, nRow, nSlot);
    if (m_nIterRow < 0 || nOffset >= m_nWindow)
        return;
    if (nRow < m_nIterRow)
    {
        m_nIterRow = nRow;
        m_nIterSlot = nSlot;
        m_nIterLeft = std::min(m_nWindow, row.m_nSlots) - nOffset;
    }
    else if (nRow == m_nIterRow)
    {
        int nIterOffset = Wrap(m_nIterSlot - row.m_nCurrent, row.m_nSlots);
        if (nOffset < nIterOffset)
        {
            m_nIterLeft += nIterOffset - nOffset;
            m_nIterSlot = nSlot;
        }
    }
}

void CScheduleRing::Take(SScheduleEntry* pEntry)
{
    assert(pEntry->IsInRing());
    CDynArray<SScheduleEntry*>& slot = m_aRows[pEntry->m_nRow].m_pSlots[pEntry->m_nSlot];
    int nLast = slot.GetSize() - 1;
    assert(pEntry->m_nIndex >= 0 && pEntry->m_nIndex <= nLast && slot[pEntry->m_nIndex] == pEntry);
    SScheduleEntry* pMoved = slot[nLast];
    slot[pEntry->m_nIndex] = pMoved;
    pMoved->m_nIndex = pEntry->m_nIndex;
    slot.RemoveAt(nLast);
}

void CScheduleRing::Replace(const SScheduleEntry* pOld, SScheduleEntry* pNew)
{
    assert(pOld->IsInRing());
    CDynArray<SScheduleEntry*>& slot = m_aRows[pOld->m_nRow].m_pSlots[pOld->m_nSlot];
    assert(pOld->m_nIndex >= 0 && pOld->m_nIndex < slot.GetSize() && slot[pOld->m_nIndex] == pOld);
    slot[pOld->m_nIndex] = pNew;
}

int CScheduleRing::GetOffset(const SScheduleEntry* pEntry) const
{
    const SRow& row = m_aRows[pEntry->m_nRow];
    return Wrap(pEntry->m_nSlot - row.m_nCurrent, row.m_nSlots);
}

void CScheduleRing::BeginIteration(int nWindow)
{
    m_nWindow = std::max(nWindow, 1);
    StartRow(0);
}

void CScheduleRing::StartRow(int nRow)
{
    m_nIterRow = nRow;
    if (nRow >= ROW_COUNT)
    {
        m_nIterRow = -1;
        return;
    }
    m_nIterSlot = m_aRows[nRow].m_nCurrent;
    m_nIterLeft = std::min(m_nWindow, m_aRows[nRow].m_nSlots);
}

SScheduleEntry* CScheduleRing::Next()
{
    while (m_nIterRow >= 0)
    {
        SRow& row = m_aRows[m_nIterRow];
        CDynArray<SScheduleEntry*>& slot = row.m_pSlots[m_nIterSlot];
        if (slot.GetSize() > 0)
            return slot.RemoveAt(slot.GetSize() - 1);
        if (--m_nIterLeft > 0)
            m_nIterSlot = Wrap(m_nIterSlot + 1, row.m_nSlots);
        else
            StartRow(m_nIterRow + 1);
    }
    return nullptr;
}

void CScheduleRing::Advance(int k)
{
    if (k < 0)
        k = 0;
    for (SRow& row : m_aRows)
        if (row.m_nSlots > 0)
            row.m_nCurrent = Wrap(row.m_nCurrent + std::min(k, row.m_nSlots), row.m_nSlots);
}

void CScheduleRing::Balance(int nSkip)
{
    if (nSkip < 0)
        nSkip = 0;
    for (SRow& row : m_aRows)
        if (row.m_nSlots >= nSkip + 2)
            BalanceRow(row, nSkip);
}

void CScheduleRing::BalanceRow(SRow& row, int nSkip)
{
    const int nCount = row.m_nSlots;
    const int nSpan = nCount - nSkip;
    auto slotAt = [&](int nOffset) -> CDynArray<SScheduleEntry*>&
    { return row.m_pSlots[Wrap(row.m_nCurrent + nOffset, nCount)]; };

    int nSum = 0;
    for (int i = nSkip; i < nCount; ++i)
        nSum += slotAt(i).GetSize();
    if (nSum == 0)
        return;
    float fAverage = static_cast<float>(nSum) / static_cast<float>(nSpan);
    float fLow = fAverage - 1.0f;
    float fHigh = fAverage + 1.0f;

    // Offsets from the current slot: receivers run from nSkip to nCount - 2, donors lie after the
    // receiver and before the ring comes round to the current slot again.
    int nDonor = nSkip + 1;
    for (int nReceiver = nSkip; nReceiver < nCount - 1; ++nReceiver)
    {
        CDynArray<SScheduleEntry*>& receiver = slotAt(nReceiver);
        if (static_cast<float>(receiver.GetSize()) > fLow)
            continue;
        nDonor = std::max(nDonor, nReceiver + 1);
        int nReceiverSlot = Wrap(row.m_nCurrent + nReceiver, nCount);
        while (static_cast<float>(receiver.GetSize()) <= fLow)
        {
            while (nDonor < nCount && static_cast<float>(slotAt(nDonor).GetSize()) < fHigh)
                ++nDonor;
            if (nDonor >= nCount)
                return; // no donor left for this row
            CDynArray<SScheduleEntry*>& donor = slotAt(nDonor);
            SScheduleEntry* pEntry = donor.RemoveAt(donor.GetSize() - 1);
            pEntry->m_nSlot = nReceiverSlot;
            pEntry->m_nIndex = receiver.Add(pEntry);
        }
    }
}

void CScheduleRing::TakeAll(CDynArray<SScheduleEntry*>& aOut)
{
    for (SRow& row : m_aRows)
    {
        for (int i = 0; i < row.m_nSlots; ++i)
            aOut.Append(row.m_pSlots[i]);
        row.m_pSlots.reset();
        row.m_nSlots = 0;
        row.m_nCurrent = 0;
    }
    m_nIterRow = -1;
}
