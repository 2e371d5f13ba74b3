// The line-of-sight cache: pairs in either order, the first answer kept, entities without an id
// never stored, the emptying after 1.3 s of game time that keeps the node blocks, and its saved
// form (a damaged one fails and leaves the cache empty).

#include "core/CBinaryFile.h"
#include "movement/CLineOfSightCache.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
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

// The saved form written word by word: marker, timer, count, the pairs (lower, higher, answer),
// marker.
struct SSavedPair
{
    uint32_t dwLower, dwHigher;
    int32_t nVisible;
};

class LineOfSightCacheSaved : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        m_strPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/los_cache_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav";
    }
    void TearDown() override { std::remove(m_strPath.c_str()); }

    bool Save(CLineOfSightCache& cache)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        return cache.SaveLoad(file, true) && file.Close();
    }
    bool Load(CLineOfSightCache& cache)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        return cache.SaveLoad(file, false);
    }
    std::string Bytes() const
    {
        std::ifstream in(m_strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(float fTimer, int32_t nCount, const std::vector<SSavedPair>& aPairs, bool bEndMarker = true)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        file.WriteMarker("CLineOfSightCache");
        file.Write(&fTimer, sizeof(fTimer));
        file.WriteInt(nCount);
        for (const SSavedPair& pair : aPairs)
        {
            file.WriteInt(int32_t(pair.dwLower));
            file.WriteInt(int32_t(pair.dwHigher));
            file.WriteInt(pair.nVisible);
        }
        if (bEndMarker)
            file.WriteMarker("CLineOfSightCache");
        file.Close();
    }

    std::string m_strPath;
};

// A cache read back answers as the saved one did and empties on the same step; saved again it
// gives the same bytes.
TEST_F(LineOfSightCacheSaved, PairsAndTimerComeBackAndEmptyOnTheSameStep)
{
    CLineOfSightCache saved;
    const uint32_t aIds[][3] = {{9, 4, 1}, {2, 7, 0}, {0x80000002u, 5, 1}, {3, 3, 0}, {11, 0xFFFFFFF0u, 1}};
    for (const auto& p : aIds)
        saved.InsertIds(p[0], p[1], uint8_t(p[2]));
    saved.Tick(0.5f);
    ASSERT_TRUE(Save(saved));
    const std::string sFirst = Bytes();

    CLineOfSightCache loaded;
    loaded.InsertIds(100, 200, 1); // replaced by the load
    ASSERT_TRUE(Load(loaded));
    EXPECT_EQ(loaded.GetFlushTimer(), saved.GetFlushTimer());
    EXPECT_EQ(loaded.GetCount(), 5);
    uint8_t byVisible = 9;
    EXPECT_FALSE(loaded.LookupIds(100, 200, byVisible));
    for (const auto& p : aIds)
    {
        ASSERT_TRUE(loaded.LookupIds(p[1], p[0], byVisible)) << p[0] << "," << p[1];
        EXPECT_EQ(byVisible, p[2]) << p[0] << "," << p[1];
    }
    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(Bytes(), sFirst);

    loaded.Tick(0.5f);
    EXPECT_EQ(loaded.GetCount(), 5);
    loaded.Tick(0.5f);
    EXPECT_EQ(loaded.GetCount(), 0) << "0.8 - 1.0 < 0, as in the saved game";
}

// Every damage fails the load and leaves the cache empty at a whole period, whatever it held.
TEST_F(LineOfSightCacheSaved, ADamagedFormFailsAndLeavesTheCacheEmpty)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<SSavedPair> aGood = {{1, 2, 1}, {3, 9, 0}};
    struct SCase
    {
        const char* pszWhat;
        float fTimer;
        int32_t nCount;
        std::vector<SSavedPair> aPairs;
        bool bEndMarker;
        bool bTaken;
    } const aCases[] = {
        {"good", 0.25f, 2, aGood, true, true},
        {"empty at a whole period", CLineOfSightCache::FLUSH_PERIOD, 0, {}, true, true},
        {"timer 0", 0.0f, 0, {}, true, true},
        {"timer below 0", -0.01f, 2, aGood, true, false},
        {"timer above a period", 1.31f, 2, aGood, true, false},
        {"timer not a number", fNaN, 2, aGood, true, false},
        {"timer infinite", std::numeric_limits<float>::infinity(), 2, aGood, true, false},
        {"negative count", 0.25f, -1, aGood, true, false},
        {"count beyond the bytes", 0.25f, 3, aGood, true, false},
        {"count beyond the maximum", 0.25f, CLineOfSightCache::MAX_SAVED_PAIRS + 1, aGood, true, false},
        {"id 0", 0.25f, 2, {{1, 2, 1}, {0, 9, 0}}, true, false},
        {"lower above higher", 0.25f, 2, {{1, 2, 1}, {9, 3, 0}}, true, false},
        {"answer 2", 0.25f, 2, {{1, 2, 2}, {3, 9, 0}}, true, false},
        {"answer -1", 0.25f, 2, {{1, 2, 1}, {3, 9, -1}}, true, false},
        {"a pair twice", 0.25f, 2, {{1, 2, 1}, {1, 2, 0}}, true, false},
        {"no end marker", 0.25f, 2, aGood, false, false},
    };
    for (const SCase& c : aCases)
    {
        Write(c.fTimer, c.nCount, c.aPairs, c.bEndMarker);
        CLineOfSightCache cache;
        cache.InsertIds(100, 200, 1);
        cache.Tick(0.5f);
        EXPECT_EQ(Load(cache), c.bTaken) << c.pszWhat;
        if (c.bTaken)
        {
            EXPECT_EQ(cache.GetFlushTimer(), c.fTimer) << c.pszWhat;
            EXPECT_EQ(cache.GetCount(), c.nCount) << c.pszWhat;
        }
        else
        {
            EXPECT_EQ(cache.GetCount(), 0) << c.pszWhat;
            EXPECT_EQ(cache.GetFlushTimer(), CLineOfSightCache::FLUSH_PERIOD) << c.pszWhat;
        }
    }
}

// Far more pairs than the table of slots starts with, so that it grows several times and many
// pairs' hashes meet: every stored pair keeps its own answer however the questions come, and a
// pair never stored is not found, also right after a pair with a neighbouring slot was asked.
TEST_F(LineOfSightCache, ManyPairsSharingSlotsKeepTheirOwnAnswers)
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
