/*
 * Exercises the hash table and the node pool beneath it: lookup by id and by name, insertion
 * order, removal, bucket growth and memory accounting. Entries are created with new and handed to
 * a table, which deletes those it still holds when it ends, while a removed entry goes back to the
 * test to delete. Static counters in the entry types and the used count of the shared node pool
 * show leaks, so tables live in inner scopes and the counts are read after these close.
 */
#include "core/CHashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace
{
// An entry found by m_nId, with m_nTag to tell entries of equal id apart. Only this constructor
// raises s_nLive, so entries are handled by pointer: a copy would lower the count at its end
// without having raised it.
struct SIdEntry
{
    static int s_nLive;
    int32_t m_nId;
    int m_nTag;
    SIdEntry(int32_t nId, int nTag) : m_nId(nId), m_nTag(nTag) { ++s_nLive; }
    ~SIdEntry() { --s_nLive; }
};
int SIdEntry::s_nLive = 0;

// Has no constructor, so the tests can fill it with braces. The table reads the key from
// m_strName.
struct SNamedEntry
{
    CStr m_strName;
    int m_nTag;
};

// A polymorphic entry, for the AddNamedObject and RemoveNamedObjectAt pair. Its counter only goes
// up, so a test has to reset it before use.
class CNamedObject
{
public:
    static int s_nDeleted;
    explicit CNamedObject(const char* pszName) : m_strName(pszName) {}
    virtual ~CNamedObject() { ++s_nDeleted; }
    CStr m_strName;
};
int CNamedObject::s_nDeleted = 0;

using CIdTable = CHashTable<SIdEntry>;
} // namespace

TEST(HashTable, IdsSharingABucketAreBothFound)
{
    // The pool is shared by all tables in the process, so only the difference from this starting
    // value means anything.
    int nNodesBefore = GetNodePool().GetUsedCount();
    {
        CIdTable table(256, 10, 10);
        ASSERT_TRUE(table.AddById(new SIdEntry(5, 1)));
        ASSERT_TRUE(table.AddById(new SIdEntry(261, 2)));
        // Confirms the premise of the test: the ids differ by 256, and with 256 buckets the low
        // eight bits of the hash pick the bucket.
        EXPECT_EQ(CIdTable::HashId(5) & 255, CIdTable::HashId(261) & 255);
        EXPECT_EQ(table.FindById(5)->m_nTag, 1);
        EXPECT_EQ(table.FindById(261)->m_nTag, 2);
        EXPECT_EQ(table.FindById(517), nullptr);
        // The general form takes the hash, a compare function and the key separately, and must
        // reach the same entry as FindById.
        EXPECT_EQ(table.Find(5, CIdTable::CompareEntryId, 5u)->m_nTag, 1);
        // Each entry costs one node.
        EXPECT_EQ(GetNodePool().GetUsedCount(), nNodesBefore + 2);

        // Removing the later one leaves the earlier reachable through the shared bucket.
        SIdEntry* pRemoved = table.RemoveAt(1);
        EXPECT_EQ(pRemoved->m_nId, 261);
        delete pRemoved;
        EXPECT_EQ(table.FindById(261), nullptr);
        EXPECT_EQ(table.FindById(5)->m_nTag, 1);
        // One entry is left, at position 0, so 1 is now just past the end. Positions out of range
        // give null and change nothing.
        EXPECT_EQ(table.RemoveAt(1), nullptr);
        EXPECT_EQ(table.RemoveAt(-1), nullptr);
    }
    // The table returned its nodes and deleted the entries it held.
    EXPECT_EQ(GetNodePool().GetUsedCount(), nNodesBefore);
    EXPECT_EQ(SIdEntry::s_nLive, 0);
}

TEST(HashTable, NewestOfEqualNamesIsFoundAndOrderIsInsertion)
{
    CHashTable<SNamedEntry> table(16, 0, 2);
    table.AddNamed(new SNamedEntry{"grass", 1});
    table.AddNamed(new SNamedEntry{"stone", 2});
    table.AddNamed(new SNamedEntry{"grass", 3});
    // A later entry hides an earlier one of the same name but does not replace it: both keep their
    // positions. Names are compared with case.
    EXPECT_EQ(table.FindNamed("grass")->m_nTag, 3);
    EXPECT_EQ(table.FindNamed("Grass"), nullptr);
    EXPECT_EQ(table.Find(HashString("stone"), CHashTable<SNamedEntry>::CompareEntryName, "stone")->m_nTag, 2);
    ASSERT_EQ(table.GetSize(), 3);
    EXPECT_EQ(table[0]->m_nTag, 1);
    EXPECT_EQ(table[2]->m_nTag, 3);

    // Removing the newest exposes the older entry of the same name; order is kept.
    delete table.RemoveNamedAt(2);
    // The remaining entries are the first grass and stone. Removing position 0 next moves stone
    // down to it, so positions held by a caller go stale after a removal.
    EXPECT_EQ(table.FindNamed("grass")->m_nTag, 1);
    delete table.RemoveNamedAt(0);
    EXPECT_EQ(table.FindNamed("grass"), nullptr);
    ASSERT_EQ(table.GetSize(), 1);
    EXPECT_EQ(table[0]->m_nTag, 2);
}

TEST(HashTable, StringsAndPolymorphicObjectsAsEntries)
{
    {
        CHashTable<CStr> names(256, 10, 10);
        names.AddNamed(new CStr("Upgrade1"));
        names.AddNamed(new CStr("Upgrade2"));
        // Compares addresses, which shows that the table returns the very object it was given.
        // Here the string is its own name.
        EXPECT_EQ(names.FindNamed("Upgrade2"), names[1]);
    }
    CNamedObject::s_nDeleted = 0;
    {
        CHashTable<CNamedObject> objects(256, 10, 10);
        objects.AddNamedObject(new CNamedObject("a.tga"));
        objects.AddNamedObject(new CNamedObject("b.tga"));
        CNamedObject* pB = objects.FindNamed("b.tga");
        ASSERT_NE(pB, nullptr);
        delete objects.RemoveNamedObjectAt(1);
        EXPECT_EQ(objects.FindNamed("b.tga"), nullptr);
    }
    // One object was deleted by the test after its removal, the other by the table at the end of
    // the scope.
    EXPECT_EQ(CNamedObject::s_nDeleted, 2);
}

TEST(HashTable, RandomOperationsAgreeWithAModel)
{
    // Ids repeat often and removals hit arbitrary positions; the model keeps, per id,
    // the tags in insertion order, of which Find must return the newest.
    int nNodesBefore = GetNodePool().GetUsedCount();
    {
        CIdTable table(64, 10, 7);
        std::vector<SIdEntry*> aModel;
        // A fixed seed makes each run take the same steps, so a reported step number can be
        // reproduced.
        uint32_t nRand = 12345;
        auto Next = [&nRand](uint32_t nRange)
        {
            // The low bits of such a generator repeat after short periods, so they are shifted out
            // before the range is applied. The range must not be 0.
            nRand = nRand * 1103515245u + 12345u;
            return (nRand >> 8) % nRange;
        };
        for (int nStep = 0; nStep < 4000; ++nStep)
        {
            // About two steps in three add, so the table keeps growing. An empty model forces an
            // add, which also keeps Next from being called with 0 below.
            if (Next(3) != 0 || aModel.empty())
            {
                // Ids run from -20 to 279, so negative ones are covered too. The step number
                // serves as a unique tag.
                auto* p = new SIdEntry(static_cast<int32_t>(Next(300)) - 20, nStep);
                ASSERT_TRUE(table.AddById(p));
                aModel.push_back(p);
            }
            else
            {
                int i = static_cast<int>(Next(static_cast<uint32_t>(aModel.size())));
                SIdEntry* p = table.RemoveAt(i);
                ASSERT_EQ(p, aModel[i]);
                aModel.erase(aModel.begin() + i);
                delete p;
            }
            uint32_t nId = static_cast<uint32_t>(static_cast<int32_t>(Next(300)) - 20);
            SIdEntry* pExpected = nullptr;
            // Runs to the end without stopping at a match, so the last one, the newest, is what
            // remains.
            for (SIdEntry* p : aModel)
                if (static_cast<uint32_t>(p->m_nId) == nId)
                    pExpected = p;
            ASSERT_EQ(table.FindById(nId), pExpected) << "step " << nStep;
        }
        ASSERT_EQ(table.GetSize(), static_cast<int>(aModel.size()));
        for (int i = 0; i < table.GetSize(); ++i)
            ASSERT_EQ(table[i], aModel[i]);
        EXPECT_EQ(GetNodePool().GetUsedCount(), nNodesBefore + table.GetSize());
    }
    EXPECT_EQ(GetNodePool().GetUsedCount(), nNodesBefore);
    EXPECT_EQ(SIdEntry::s_nLive, 0);
}

TEST(HashTable, BucketsGrowWithTheEntriesKeepingNewestFirstAndEveryEntryFound)
{
    int nNodesBefore = GetNodePool().GetUsedCount();
    {
        CIdTable table(256, 10, 100);
        EXPECT_EQ(table.GetBucketCount(), 256);
        // Pairs of equal ids, the later one tagged 1; plus ids that differ only in the high half.
        for (int32_t nId = 1; nId <= 3000; ++nId)
        {
            ASSERT_TRUE(table.AddById(new SIdEntry(nId, 0)));
            ASSERT_TRUE(table.AddById(new SIdEntry(nId, 1)));
        }
        // The low 16 bits of these ids are all zero. A hash that ignored the high half would put
        // all 50 in one bucket.
        for (int32_t nHigh = 1; nHigh <= 50; ++nHigh)
            ASSERT_TRUE(table.AddById(new SIdEntry(nHigh << 16, 2)));
        // There are 2 * 3000 + 50 = 6050 entries, so at least 8192 buckets, the next power of two.
        // That form is needed for picking a bucket with a mask.
        EXPECT_GE(table.GetBucketCount(), table.GetSize());
        EXPECT_EQ(table.GetBucketCount() & (table.GetBucketCount() - 1), 0);
        for (int32_t nId = 1; nId <= 3000; ++nId)
        {
            const SIdEntry* pFound = table.FindById(static_cast<uint32_t>(nId));
            ASSERT_NE(pFound, nullptr) << nId;
            // Relinking a bucket in the wrong order during growth would bring up the older entry,
            // tagged 0.
            EXPECT_EQ(pFound->m_nTag, 1) << nId;
        }
        for (int32_t nHigh = 1; nHigh <= 50; ++nHigh)
            EXPECT_EQ(table.FindById(static_cast<uint32_t>(nHigh << 16))->m_nTag, 2);
        EXPECT_EQ(table.FindById(3001), nullptr);
        EXPECT_EQ(GetNodePool().GetUsedCount(), nNodesBefore + table.GetSize());
    }
    EXPECT_EQ(GetNodePool().GetUsedCount(), nNodesBefore);
    EXPECT_EQ(SIdEntry::s_nLive, 0);
}

TEST(HashTable, RemovalSwappingTheLastEntryUnlinksOnlyThatEntry)
{
    // The tag is ten times the id plus the position, giving 100, 111, 122 and 113, so it tells
    // which of the two 11s is found.
    CIdTable table(4, 4, 4);
    for (int32_t nId : {10, 11, 12, 11})
        table.AddById(new SIdEntry(nId, nId * 10 + table.GetSize()));
    // Position 1 holds the older 11; the newer one (position 3) takes its place.
    SIdEntry* pRemoved = table.RemoveByIdSwappingLast(1);
    ASSERT_NE(pRemoved, nullptr);
    EXPECT_EQ(pRemoved->m_nTag, 111);
    delete pRemoved;
    ASSERT_EQ(table.GetSize(), 3);
    // The last entry fills the gap instead of the rest moving down, so this removal does not keep
    // insertion order. The moved entry must also be found at its new position.
    EXPECT_EQ(table[1]->m_nTag, 113);
    EXPECT_EQ(table.FindById(11)->m_nTag, 113);
    // The last position itself, and positions out of range.
    delete table.RemoveByIdSwappingLast(2);
    EXPECT_EQ(table.FindById(12), nullptr);
    EXPECT_EQ(table.RemoveByIdSwappingLast(2), nullptr);
    EXPECT_EQ(table.RemoveByIdSwappingLast(-1), nullptr);
    // The entries that were not removed are still linked after the failed calls.
    EXPECT_EQ(table.FindById(10)->m_nTag, 100);
    EXPECT_EQ(table.FindById(11)->m_nTag, 113);
}

TEST(NodePool, BlocksAlignedReusedLastInFirstOutAndCounted)
{
    int nPoolsBefore = 0;
    for (CAlignedBlockPool* p = CAlignedBlockPool::GetFirstPool(); p != nullptr; p = p->GetNextPool())
        ++nPoolsBefore;
    {
        // Blocks of 4 nodes, aligned to 256 bytes. A new pool goes to the front of the list of
        // pools and already owns one block.
        CNodePool pool(4, 256);
        EXPECT_EQ(CAlignedBlockPool::GetFirstPool(), &pool);
        EXPECT_EQ(pool.GetBlockCount(), 1);
        std::vector<SHashNode*> aNodes;
        // The fifth node does not fit in the first block and opens a second, so nodes 0 and 4 each
        // start a block.
        for (int i = 0; i < 5; ++i)
            aNodes.push_back(pool.Alloc());
        EXPECT_EQ(pool.GetBlockCount(), 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aNodes[0]) % 256, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aNodes[4]) % 256, 0u);
        EXPECT_EQ(aNodes[1], aNodes[0] + 1);
        EXPECT_EQ(pool.GetUsedCount(), 5);

        pool.Free(aNodes[1]);
        pool.Free(aNodes[3]);
        // Node 3 was freed last and comes back first. No new block is needed.
        EXPECT_EQ(pool.Alloc(), aNodes[3]);
        EXPECT_EQ(pool.Alloc(), aNodes[1]);
        EXPECT_EQ(pool.GetUsedCount(), 5);

        SBlockPoolStats stats;
        pool.GetStats(stats);
        EXPECT_EQ(stats.m_nItemSize, static_cast<int>(sizeof(SHashNode)));
        // Reserved memory counts both blocks in full, 8 nodes, while only 5 are in use.
        EXPECT_EQ(stats.m_nReserved, 2 * 4 * static_cast<int64_t>(sizeof(SHashNode)));
        EXPECT_EQ(stats.m_nInUse, 5 * static_cast<int64_t>(sizeof(SHashNode)));
    }
    int nPoolsAfter = 0;
    for (CAlignedBlockPool* p = CAlignedBlockPool::GetFirstPool(); p != nullptr; p = p->GetNextPool())
        ++nPoolsAfter;
    // The pool has to leave the list when it is destroyed, or the walk would follow a dangling
    // pointer.
    EXPECT_EQ(nPoolsAfter, nPoolsBefore);
}
