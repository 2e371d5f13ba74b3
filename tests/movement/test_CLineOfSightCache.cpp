// The line-of-sight cache: pairs in either order, the first answer kept, entities without an id
// never stored, and the emptying after 1.3 s of game time that keeps the node blocks.

#include "movement/CLineOfSightCache.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace
{
class LineOfSightCache : public ::testing::Test
{
protected:
    CEntity& Make(uint32_t dwId)
    {
        m_aEntities.push_back(std::make_unique<CEntity>());
        m_aEntities.back()->m_dwId = dwId;
        return *m_aEntities.back();
    }

    CLineOfSightCache m_Cache;
    std::vector<std::unique_ptr<CEntity>> m_aEntities;
};

TEST_F(LineOfSightCache, APairIsFoundInEitherOrderAndTheFirstAnswerStays)
{
    CEntity& a = Make(7);
    CEntity& b = Make(3);
    uint8_t byVisible = 9;
    EXPECT_FALSE(m_Cache.Lookup(&a, &b, byVisible));
    m_Cache.Insert(&b, &a, 1);
    ASSERT_TRUE(m_Cache.Lookup(&a, &b, byVisible));
    EXPECT_EQ(byVisible, 1);
    m_Cache.Insert(&a, &b, 0);
    ASSERT_TRUE(m_Cache.Lookup(&b, &a, byVisible));
    EXPECT_EQ(byVisible, 1);
    EXPECT_EQ(m_Cache.GetCount(), 1);
}

TEST_F(LineOfSightCache, NullOrUnnumberedEntitiesNeverHitAndAreNeverStored)
{
    CEntity& a = Make(5);
    CEntity& unnumbered = Make(0);
    CEntity& other = Make(0);
    uint8_t byVisible = 0;
    m_Cache.Insert(&a, nullptr, 1);
    m_Cache.Insert(nullptr, &a, 1);
    m_Cache.Insert(&unnumbered, &a, 1);
    m_Cache.Insert(&unnumbered, &other, 1);
    EXPECT_EQ(m_Cache.GetCount(), 0);
    EXPECT_FALSE(m_Cache.Lookup(&a, nullptr, byVisible));
    EXPECT_FALSE(m_Cache.Lookup(&other, &unnumbered, byVisible));
}

// Pairs that share one id, and ids with the top bit set (compared as signed), are told apart.
TEST_F(LineOfSightCache, PairsAreKeyedByBothIds)
{
    struct
    {
        uint32_t dwA, dwB;
        uint8_t byVisible;
    } const aPairs[] = {
        {1, 2, 1},           {2, 3, 0}, {1, 3, 1}, {0x80000001u, 1, 0}, {0x80000001u, 0x7FFFFFFFu, 1},
        {0xFFFFFFFFu, 2, 1},
    };
    for (const auto& p : aPairs)
        m_Cache.InsertIds(p.dwB, p.dwA, p.byVisible);
    EXPECT_EQ(m_Cache.GetCount(), 6);
    for (const auto& p : aPairs)
    {
        uint8_t byVisible = 9;
        ASSERT_TRUE(m_Cache.LookupIds(p.dwA, p.dwB, byVisible)) << p.dwA << "," << p.dwB;
        EXPECT_EQ(byVisible, p.byVisible) << p.dwA << "," << p.dwB;
    }
    uint8_t byVisible = 0;
    EXPECT_FALSE(m_Cache.LookupIds(2, 0x80000001u, byVisible));
}

TEST_F(LineOfSightCache, TheCacheEmptiesOnTheThirdHalfSecondAndKeepsItsBlocks)
{
    for (uint32_t i = 1; i <= 600; ++i)
        m_Cache.InsertIds(i, i + 1000, 1);
    const int nBlocks = m_Cache.GetBlockCount();
    EXPECT_GE(nBlocks, 3);
    m_Cache.Tick(0.5f);
    m_Cache.Tick(0.5f);
    EXPECT_EQ(m_Cache.GetCount(), 600);
    // A still or broken step changes nothing.
    m_Cache.Tick(0.0f);
    m_Cache.Tick(-1.0f);
    m_Cache.Tick(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_Cache.GetCount(), 600);
    m_Cache.Tick(0.5f); // 1.3 - 1.5 < 0
    EXPECT_EQ(m_Cache.GetCount(), 0);
    EXPECT_FLOAT_EQ(m_Cache.GetFlushTimer(), CLineOfSightCache::FLUSH_PERIOD);
    uint8_t byVisible = 0;
    EXPECT_FALSE(m_Cache.LookupIds(1, 1001, byVisible));
    // Refilled from the kept blocks.
    for (uint32_t i = 1; i <= 600; ++i)
        m_Cache.InsertIds(i, i + 2000, 0);
    EXPECT_EQ(m_Cache.GetBlockCount(), nBlocks);
    ASSERT_TRUE(m_Cache.LookupIds(2600, 600, byVisible));
    EXPECT_EQ(byVisible, 0);
}
// Far more pairs than the table of recent pairs has slots, so that many share one: every stored
// pair keeps its own answer however the questions come, and a pair never stored is not found,
// also right after a pair sharing its slot was asked.
TEST_F(LineOfSightCache, ManyPairsSharingRecentSlotsKeepTheirOwnAnswers)
{
    constexpr uint32_t PAIRS = 20000;
    auto answerOf = [](uint32_t i) { return uint8_t((i * 7 + i / 3) % 2); };
    for (uint32_t i = 1; i <= PAIRS; ++i)
        m_Cache.InsertIds(i, 3 * i + 1, answerOf(i));
    ASSERT_EQ(m_Cache.GetCount(), int(PAIRS));
    for (int nRound = 0; nRound < 2; ++nRound)
        for (uint32_t k = 0; k < PAIRS; ++k)
        {
            const uint32_t i = 1 + (k * 7919u) % PAIRS;
            uint8_t byVisible = 9;
            ASSERT_TRUE(m_Cache.LookupIds(3 * i + 1, i, byVisible)) << i;
            ASSERT_EQ(byVisible, answerOf(i)) << i;
            ASSERT_FALSE(m_Cache.LookupIds(i, 3 * i + 2, byVisible)) << i;
        }
}
} // namespace
