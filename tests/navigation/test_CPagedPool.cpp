/*
 * Checks a pool that hands out records by slot number from pages of a fixed power-of-two size.
 * Freed slots are reused before new ones are opened, while the records themselves stay at their
 * addresses. A walk with First and Next visits the live slots in rising order, and the page size
 * can be set only while the pool has no pages.
 */
#include "navigation/CPagedPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SRecord
{
    // A value other than zero, so that a constructed record can be told from zeroed memory.
    int nValue = 7;
};

std::vector<uint32_t> LiveSlots(const CPagedPool<SRecord>& pool)
{
    std::vector<uint32_t> aSlots;
    for (uint32_t i = pool.First(); i != CPagedPool<SRecord>::NONE; i = pool.Next(i))
        aSlots.push_back(i);
    return aSlots;
}
} // namespace

TEST(PagedPool, SlotsAreHandedOutInOrderAndFreedSlotsComeBackLastFirst)
{
    CPagedPool<SRecord> pool;
    pool.SetShift(1); // pages of two
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(pool.Alloc(), i);
    EXPECT_EQ(pool.GetPageCount(), 3u);
    SRecord* pThird = pool.GetSlot(2);
    pool.Free(1);
    pool.Free(3);
    pool.Free(3); // a second free of the same slot changes nothing
    EXPECT_EQ(pool.GetUsed(), 3u);
    EXPECT_EQ(pool.GetFreeCount(), 2u);
    EXPECT_EQ(LiveSlots(pool), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(pool.GetLive(1), nullptr);
    EXPECT_NE(pool.GetSlot(1), nullptr) << "a freed slot's record is still there";
    EXPECT_EQ(pool.Alloc(), 3u);
    EXPECT_EQ(pool.Alloc(), 1u);
    // Both freed slots are used up, so this one is new: the second record of the third page. Slot
    // 6 would need a fourth page.
    EXPECT_EQ(pool.Alloc(), 5u);
    EXPECT_EQ(pool.GetSlot(2), pThird) << "records never move as the pool grows";
    EXPECT_EQ(pool.GetSlot(6), nullptr);
}

TEST(PagedPool, TheWalkSkipsFreedSlotsAcrossWordsAndSurvivesFreeingTheCurrentSlot)
{
    CPagedPool<SRecord> pool;
    pool.SetShift(10);
    for (int i = 0; i < 200; ++i)
        pool.Alloc();
    for (uint32_t i = 0; i < 200; ++i)
        if (i % 3 != 0)
            pool.Free(i);
    uint32_t dwCount = 0;
    for (uint32_t i = pool.First(); i != CPagedPool<SRecord>::NONE; i = pool.Next(i))
    {
        EXPECT_EQ(i % 3, 0u);
        // Next is called with a slot that is no longer live, so it must not depend on that slot's
        // state.
        pool.Free(i);
        ++dwCount;
    }
    // The multiples of 3 from 0 to 198 are 67 slots.
    EXPECT_EQ(dwCount, 67u);
    EXPECT_EQ(pool.GetUsed(), 0u);
    EXPECT_EQ(pool.First(), CPagedPool<SRecord>::NONE);
}

TEST(PagedPool, ClearKeepsTheShiftAndStartsOver)
{
    CPagedPool<SRecord> pool;
    pool.SetShift(8);
    pool.Alloc();
    pool.SetShift(2); // ignored while pages exist
    EXPECT_EQ(pool.GetShift(), 8u);
    pool.Clear();
    EXPECT_EQ(pool.GetShift(), 8u);
    EXPECT_EQ(pool.GetUsed(), 0u);
    EXPECT_EQ(pool.GetSlotCount(), 0u);
    EXPECT_EQ(pool.Alloc(), 0u);
    EXPECT_EQ(pool.GetSlot(0)->nValue, 7) << "a new page holds constructed records";
}
