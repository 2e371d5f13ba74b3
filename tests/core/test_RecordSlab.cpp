#include "core/CRecordSlab.h"
#include "platform/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(RecordSlab, RecordsLieInOrderAreReusedAndTheBlocksGoWithTheLast)
{
    if (!Platform::LARGE_BLOCKS_MAPPED)
        GTEST_SKIP() << "under the address checker every record is a heap block";
    CRecordSlab slab(340, 8);
    EXPECT_EQ(slab.GetRecordSize(), 344u);
    // More than one block's worth: the records of a block follow one another, and a new block
    // starts when the old one is full.
    const size_t nPerBlock = (Platform::LARGE_BLOCK_SIZE - 64) / 344;
    std::vector<uint8_t*> apRecords;
    for (size_t i = 0; i < nPerBlock + 10; ++i)
    {
        auto* p = static_cast<uint8_t*>(slab.Alloc());
        ASSERT_NE(p, nullptr);
        std::memset(p, int(i & 0xFF), 344);
        apRecords.push_back(p);
    }
    for (size_t i = 1; i < nPerBlock; ++i)
        ASSERT_EQ(apRecords[i], apRecords[i - 1] + 344);
    EXPECT_EQ(slab.GetBlockCount(), 2);
    EXPECT_EQ(slab.GetLiveCount(), int64_t(nPerBlock + 10));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(apRecords[0]) % 64, 0u);

    // A freed record comes back first; nothing else is touched.
    ASSERT_TRUE(slab.Free(apRecords[5]));
    EXPECT_EQ(slab.Alloc(), apRecords[5]);
    EXPECT_EQ(apRecords[6][0], 6);

    // Pointers the slab never gave are refused and left alone.
    int nOnStack = 0;
    std::vector<uint8_t> aHeap(64);
    EXPECT_FALSE(slab.Free(&nOnStack));
    EXPECT_FALSE(slab.Free(aHeap.data()));
    EXPECT_FALSE(slab.Free(nullptr));
    EXPECT_TRUE(slab.Contains(apRecords.back()));

    for (uint8_t* p : apRecords)
        ASSERT_TRUE(slab.Free(p));
    EXPECT_EQ(slab.GetLiveCount(), 0);
    EXPECT_EQ(slab.GetBlockCount(), 0);
    EXPECT_FALSE(slab.Contains(apRecords[0]));
    // And it starts again from nothing.
    void* pAgain = slab.Alloc();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(slab.GetBlockCount(), 1);
    EXPECT_TRUE(slab.Free(pAgain));
}

TEST(RecordSlab, NewTakesRecordsOfItsSizeAndLeavesTheRestToTheHeapAndDeleteGivesEachBack)
{
    CRecordSlab slab(340, 8);
    void* pRecord = slab.New(slab.GetRecordSize());
    void* pLarger = slab.New(slab.GetRecordSize() + 8); // a derived class's larger object
    ASSERT_NE(pRecord, nullptr);
    ASSERT_NE(pLarger, nullptr);
    EXPECT_EQ(slab.Contains(pRecord), Platform::LARGE_BLOCKS_MAPPED);
    EXPECT_FALSE(slab.Contains(pLarger));
    std::memset(pRecord, 1, slab.GetRecordSize());
    std::memset(pLarger, 2, slab.GetRecordSize() + 8);
    EXPECT_EQ(slab.GetLiveCount(), Platform::LARGE_BLOCKS_MAPPED ? 1 : 0);
    slab.Delete(pLarger);
    slab.Delete(pRecord);
    EXPECT_EQ(slab.GetLiveCount(), 0);
    EXPECT_EQ(slab.GetBlockCount(), 0);
}

TEST(LargeBlock, BigBlocksStartOnAHugePageSmallOnesComeFromTheHeapAndBothHoldTheirBytes)
{
    for (size_t nBytes :
         {size_t(24), size_t(100000), Platform::LARGE_BLOCK_SIZE, 3 * Platform::LARGE_BLOCK_SIZE + 5})
    {
        auto* p = static_cast<uint8_t*>(Platform::AllocateLargeBlock(nBytes));
        ASSERT_NE(p, nullptr) << nBytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        if (Platform::LARGE_BLOCKS_MAPPED && nBytes >= Platform::LARGE_BLOCK_SIZE)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % Platform::LARGE_BLOCK_SIZE, 0u) << nBytes;
        }
        p[0] = 1;
        p[nBytes - 1] = 2;
        EXPECT_EQ(p[0] + p[nBytes - 1], 3);
        Platform::FreeLargeBlock(p, nBytes);
    }
    EXPECT_EQ(Platform::AllocateLargeBlock(0), nullptr);
    Platform::FreeLargeBlock(nullptr, 100);
}
