#include "things/WorldPools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Records of two kinds made for these tests: one cleared with the world and moved by the
// snapshot, one that is neither.
struct STestRecord
{
    void* m_pLink;
    int32_t m_aPayload[6];
};

constinit TWorldPool<STestRecord, wpkHEIGHT_MORPHS> g_TestWorldPool;
CWorldPoolRegistration<STestRecord, wpkHEIGHT_MORPHS> s_TestWorldPoolRegistration(g_TestWorldPool);
constinit TWorldPool<STestRecord, wpkFILE_CACHE_ENTRIES> g_TestLastingPool;
CWorldPoolRegistration<STestRecord, wpkFILE_CACHE_ENTRIES> s_TestLastingPoolRegistration(g_TestLastingPool);

constexpr int N = g_aWorldPoolKinds[wpkHEIGHT_MORPHS].m_nBlockSize;
constexpr unsigned char POISON = CBlockPool<STestRecord, N>::POISON_BYTE;

class WorldPools : public ::testing::Test
{
protected:
    ~WorldPools() override
    {
        g_TestWorldPool.Clear();
        g_TestLastingPool.Clear();
    }
};

TEST_F(WorldPools, TheKindTableGivesBlockSizesAndFlags)
{
    EXPECT_EQ(N, 120);
    EXPECT_EQ(g_aWorldPoolKinds[wpkSCHEDULE_ENTRIES].m_nBlockSize, 500);
    EXPECT_EQ(g_aWorldPoolKinds[wpkSCHEDULE_ENTRIES].m_dwFlags,
              static_cast<uint32_t>(wpfSNAPSHOT | wpfCLEARED));
    EXPECT_EQ(g_aWorldPoolKinds[wpkDYNAMIC_LIGHTS].m_dwFlags, static_cast<uint32_t>(wpfSNAPSHOT));
    EXPECT_EQ(g_aWorldPoolKinds[wpkGRID_RECORDS].m_nBlockSize, 2000);
    EXPECT_EQ(g_aWorldPoolKinds[wpkGRID_RECORDS].m_dwFlags, 0u);
    ASSERT_NE(FindWorldPool(wpkSCHEDULE_ENTRIES), nullptr); // the scheduler registers its pool
    EXPECT_EQ(FindWorldPool(wpkSCHEDULE_ENTRIES)->GetKind(), wpkSCHEDULE_ENTRIES);
}

TEST_F(WorldPools, BlocksAreMadeOnDemandAndFreedWithTheWorld)
{
    std::vector<STestRecord*> apTaken;
    for (int i = 0; i < N; ++i)
        apTaken.push_back(g_TestWorldPool.Alloc());
    EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 1);
    apTaken.push_back(g_TestWorldPool.Alloc());
    EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 2);
    STestRecord* pLasting = g_TestLastingPool.Alloc();
    ASSERT_NE(pLasting, nullptr);

    ClearWorldPools();
    EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 0);
    EXPECT_EQ(g_TestLastingPool.GetBlockCount(), 1); // not a world pool kind
    ClearWorldPools();                               // a second clear frees nothing more
    EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 0);

    // The first element after the clear comes from a new block, not the free list of the old.
    STestRecord* pFresh = g_TestWorldPool.Alloc();
    ASSERT_NE(pFresh, nullptr);
    EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 1);
    g_TestLastingPool.Free(pLasting);
}

#ifndef NDEBUG
TEST_F(WorldPools, DebugBuildsPoisonWhatIsFreed)
{
    STestRecord* pRecord = g_TestWorldPool.Alloc();
    std::memset(pRecord, 0x11, sizeof(*pRecord));
    g_TestWorldPool.Free(pRecord);
    // The first word links the free list; the rest reads as poison.
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pRecord);
    for (size_t i = sizeof(void*); i < sizeof(STestRecord); ++i)
        EXPECT_EQ(pBytes[i], POISON) << i;
}
#endif

TEST_F(WorldPools, ASnapshotMovesTheWorldsPoolsAndGivesThemBack)
{
    STestRecord* pKept = g_TestWorldPool.Alloc();
    pKept->m_aPayload[0] = 42;
    STestRecord* pLasting = g_TestLastingPool.Alloc();
    {
        CWorldPoolSnapshot snapshot;
        ASSERT_TRUE(snapshot.Store());
        EXPECT_FALSE(snapshot.Store()); // already holds a world
        EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 0);
        EXPECT_EQ(g_TestLastingPool.GetBlockCount(), 1);

        // Another area uses the pools meanwhile and is cleared.
        EXPECT_NE(g_TestWorldPool.Alloc(), pKept);
        ClearWorldPools();

        snapshot.Restore();
        EXPECT_TRUE(snapshot.IsEmpty());
    }
    EXPECT_EQ(g_TestWorldPool.GetBlockCount(), 1);
    EXPECT_EQ(pKept->m_aPayload[0], 42);
    g_TestWorldPool.Free(pKept);
    EXPECT_EQ(g_TestWorldPool.Alloc(), pKept); // the restored free list
    g_TestLastingPool.Free(pLasting);
}
} // namespace
