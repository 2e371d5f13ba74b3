#include "core/CDynArray.h"
#include "core/CRecordArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct SCounted
{
    static int s_nLive;
    int m_nValue;
    explicit SCounted(int n) : m_nValue(n) { ++s_nLive; }
    virtual ~SCounted() { --s_nLive; }
};
int SCounted::s_nLive = 0;

struct SDerived : SCounted
{
    static int s_nDerivedDeleted;
    using SCounted::SCounted;
    ~SDerived() override { ++s_nDerivedDeleted; }
};
int SDerived::s_nDerivedDeleted = 0;

struct SRecord12
{
    uint32_t a, b, c;
};

std::vector<uint32_t> Contents(const CDynArray<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}
} // namespace

TEST(DynArray, OwningArrayGrowsByTheStepNotTheFlag)
{
    CDynArray<SCounted*> a;
    EXPECT_TRUE(a.IsOwning());
    EXPECT_EQ(a.GetGrowBy(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.Add(nullptr), i);
    EXPECT_EQ(a.GetCapacity(), 10);
    a.Add(nullptr);
    EXPECT_EQ(a.GetCapacity(), 20);

    // Text pointers may be literals: never owned.
    EXPECT_FALSE(CDynArray<const char*>().IsOwning());

    CDynArray<uint32_t> b(32);
    EXPECT_FALSE(b.IsOwning());
    for (uint32_t i = 0; i < 33; ++i)
        b.Add(i);
    EXPECT_EQ(b.GetCapacity(), 64);
    EXPECT_EQ(b.GetSize(), 33);
    EXPECT_EQ(b[32], 32u);
}

TEST(DynArray, StepZeroStillMakesRoom)
{
    // A step of 0 (a caller's slip, or one read from a damaged saved game) would
    // otherwise let Add write past the block.
    CDynArray<uint32_t> a(0);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(a.Add(i), static_cast<int>(i));
    EXPECT_EQ(a.GetCapacity(), 3);
    EXPECT_EQ(a.InsertAt(0, 9), 4);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{9, 0, 1, 2}));
}

TEST(DynArray, AddOfItsOwnElementWhileFull)
{
    // The element lives in the block that growing moves.
    CDynArray<uint32_t> a(1);
    a.Add(0xABCD1234);
    ASSERT_EQ(a.GetCapacity(), 1);
    a.Add(a[0]);
    a.InsertAt(0, a[1]);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0xABCD1234, 0xABCD1234, 0xABCD1234}));
}

TEST(DynArray, AppendReallocatesOnceToSizePlusCountPlusStep)
{
    CDynArray<uint32_t> a(10), b(4);
    for (uint32_t i = 0; i < 5; ++i)
        a.Add(i);
    for (uint32_t i = 0; i < 5; ++i)
        b.Add(100 + i);
    ASSERT_EQ(a.GetCapacity(), 10);
    // 5 + 5 is not below the capacity 10: one reallocation to 5 + 5 + 10.
    a.Append(b);
    EXPECT_EQ(a.GetCapacity(), 20);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 1, 2, 3, 4, 100, 101, 102, 103, 104}));
    // Room left: nothing moves.
    CDynArray<uint32_t> c(1);
    c.Add(7);
    a.Append(c);
    EXPECT_EQ(a.GetCapacity(), 20);
    // Appending an array to itself.
    a.Append(a);
    EXPECT_EQ(a.GetSize(), 22);
    EXPECT_EQ(a.GetCapacity(), 11 + 11 + 10);
    EXPECT_EQ(a[11], 0u);
    EXPECT_EQ(a[21], 7u);
}

TEST(DynArray, InsertRemoveKeepOrder)
{
    CDynArray<uint32_t> a(2);
    EXPECT_EQ(a.InsertAt(0, 1), 1);
    EXPECT_EQ(a.InsertAt(1, 3), 2); // at the size: appends
    EXPECT_EQ(a.InsertAt(1, 2), 3);
    EXPECT_EQ(a.InsertAt(0, 0), 4);
    EXPECT_EQ(a.InsertAt(5, 9), -1);
    EXPECT_EQ(a.InsertAt(-1, 9), -1);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 1, 2, 3}));

    EXPECT_EQ(a.RemoveAt(1), 1u);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 2, 3}));

    a.Add(2);
    a.RemoveValue(2); // only the first of two
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 3, 2}));
    a.RemoveValue(42);
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{0, 3, 2}));

    int nCapacity = a.GetCapacity();
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetCapacity(), nCapacity);
}

TEST(DynArray, SetCapacityKeepsTheFirstElements)
{
    CDynArray<SRecord12> a(3);
    for (uint32_t i = 0; i < 5; ++i)
        a.Add(SRecord12{i, i * 2, i * 3});
    EXPECT_TRUE(a.SetCapacity(100));
    EXPECT_EQ(a.GetCapacity(), 100);
    EXPECT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[4].c, 12u);
    EXPECT_TRUE(a.SetCapacity(5));
    EXPECT_EQ(a[4].b, 8u);
    EXPECT_TRUE(a.SetCapacity(0));
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(DynArray, OwningArrayDeletesItsElementsAndOnlyThen)
{
    SDerived::s_nDerivedDeleted = 0;
    {
        CDynArray<SCounted*> owning;
        owning.Add(new SCounted(1));
        owning.Add(nullptr);
        owning.Add(new SDerived(2));
        CDynArray<SCounted*> plain(10);
        plain.Add(owning[0]);
        // A copy refers to the same objects without owning them.
        CDynArray<SCounted*> copy(owning);
        EXPECT_FALSE(copy.IsOwning());
        EXPECT_EQ(copy.GetSize(), 3);
        // Removing from an owning array hands the object back undeleted.
        SCounted* pRemoved = owning.RemoveAt(0);
        EXPECT_EQ(SCounted::s_nLive, 2);
        delete pRemoved;
        // A move takes the ownership along.
        CDynArray<SCounted*> moved(std::move(owning));
        EXPECT_TRUE(moved.IsOwning());
        EXPECT_EQ(moved.GetSize(), 2);
        EXPECT_EQ(owning.GetSize(), 0);
    }
    EXPECT_EQ(SCounted::s_nLive, 0);
    EXPECT_EQ(SDerived::s_nDerivedDeleted, 1); // through the virtual destructor
}

TEST(DynArray, AssignmentKeepsOwnStepAndGrowsToTheOtherSize)
{
    CDynArray<uint32_t> a(7), b(3);
    for (uint32_t i = 0; i < 10; ++i)
        b.Add(i);
    a = b;
    EXPECT_EQ(Contents(a), Contents(b));
    EXPECT_EQ(a.GetGrowBy(), 7);
    EXPECT_EQ(a.GetCapacity(), 10);
    CDynArray<uint32_t> c(5);
    c.Add(1);
    a = c; // smaller: the block stays
    EXPECT_EQ(Contents(a), (std::vector<uint32_t>{1}));
    EXPECT_EQ(a.GetCapacity(), 10);
}

TEST(DynArray, RecordArrayWithInitialCapacity)
{
    struct SRecord32
    {
        float af[8];
    };
    CRecordArray<SRecord32> a(32, 32);
    EXPECT_EQ(a.GetCapacity(), 32);
    for (int i = 0; i < 33; ++i)
        a.Add(SRecord32{{static_cast<float>(i)}});
    EXPECT_EQ(a.GetCapacity(), 64);
    EXPECT_EQ(a[32].af[0], 32.0f);
}

// The saved forms: byte layout, round trips and damaged sections.
class DynArrayFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/castelon-dynarray-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_Folder = szTemplate;
        m_strPath = (m_Folder / "a.bin").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::vector<uint8_t> ReadBytes() const
    {
        std::vector<uint8_t> aBytes(std::filesystem::file_size(m_strPath));
        FILE* pFile = std::fopen(m_strPath.c_str(), "rb");
        EXPECT_EQ(std::fread(aBytes.data(), 1, aBytes.size(), pFile), aBytes.size());
        std::fclose(pFile);
        return aBytes;
    }

    static uint32_t Word(const std::vector<uint8_t>& a, size_t i)
    {
        return a[i] | (a[i + 1] << 8) | (a[i + 2] << 16) | (static_cast<uint32_t>(a[i + 3]) << 24);
    }

    std::filesystem::path m_Folder;
    std::string m_strPath;
};

TEST_F(DynArrayFile, SectionFormIsByteExactAndRoundTrips)
{
    CDynArray<uint32_t> a(10);
    for (uint32_t i = 0; i < 12; ++i)
        a.Add(i * 0x01010101u);
    a.RemoveAt(11); // an element past the size is still in the block
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(a.SaveLoad(file, true));
    }
    std::vector<uint8_t> aBytes = ReadBytes();
    ASSERT_EQ(aBytes.size(), 4u + 16u + 20u * 4u + 4u);
    EXPECT_EQ(Word(aBytes, 0), 0x97900C71u); // "SaveLoad"
    EXPECT_EQ(Word(aBytes, 4), 20u);         // capacity
    EXPECT_EQ(Word(aBytes, 8), 10u);         // step
    EXPECT_EQ(Word(aBytes, 12), 11u);        // size
    EXPECT_NE(Word(aBytes, 16), 0u);         // presence
    EXPECT_EQ(Word(aBytes, 20 + 4 * 11), 11u * 0x01010101u);
    EXPECT_EQ(Word(aBytes, 20 + 4 * 19), 0u); // never-used capacity is zero, not heap garbage
    EXPECT_EQ(Word(aBytes, 100), 0x97900C71u);

    CDynArray<uint32_t> b(3);
    b.Add(99);
    CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(b.SaveLoad(file, false));
    EXPECT_EQ(Contents(b), Contents(a));
    EXPECT_EQ(b.GetCapacity(), 20);
    EXPECT_EQ(b.GetGrowBy(), 10);
}

TEST_F(DynArrayFile, EmptySectionHasNoData)
{
    CDynArray<uint32_t> a(16);
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(a.SaveLoad(file, true));
    }
    std::vector<uint8_t> aBytes = ReadBytes();
    ASSERT_EQ(aBytes.size(), 24u);
    EXPECT_EQ(Word(aBytes, 4), 0u);
    EXPECT_EQ(Word(aBytes, 8), 16u);
    EXPECT_EQ(Word(aBytes, 12), 0u);
    EXPECT_EQ(Word(aBytes, 16), 0u);

    CDynArray<uint32_t> b(3);
    b.Add(5);
    CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(b.SaveLoad(file, false));
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.Add(1), 0);
}

TEST_F(DynArrayFile, DamagedSectionsAreRefusedAndChangeNothing)
{
    const uint32_t cnMarker = SectionMarker("SaveLoad");
    struct SCase
    {
        const char* pszWhat;
        std::vector<uint32_t> aWords;
    };
    const SCase aCases[] = {
        {"wrong first marker", {SectionMarker("SaveLoaD"), 2, 10, 1, 1, 7, 8, cnMarker}},
        {"size above capacity", {cnMarker, 2, 10, 3, 1, 7, 8, cnMarker}},
        {"negative size", {cnMarker, 2, 10, 0xFFFFFFFF, 1, 7, 8, cnMarker}},
        {"negative capacity", {cnMarker, 0xFFFFFFFE, 10, 0, 1, cnMarker}},
        {"capacity beyond the stream", {cnMarker, 0x7FFFFFF0, 10, 1, 1, 7, 8, cnMarker}},
        {"capacity one past the stream", {cnMarker, 4, 10, 1, 1, 7, 8, cnMarker}},
        {"capacity without a block", {cnMarker, 2, 10, 1, 0, cnMarker}},
        {"wrong end marker", {cnMarker, 2, 10, 1, 1, 7, 8, cnMarker + 1}},
        {"truncated header", {cnMarker, 2, 10}},
        {"truncated data", {cnMarker, 2, 10, 1, 1, 7}},
        {"missing end marker", {cnMarker, 2, 10, 1, 1, 7, 8}},
        // The next Add would ask for the capacity plus the step: gigabytes from a few bytes.
        {"grow step of a billion", {cnMarker, 0, 0x3FFFFFFF, 0, 0, cnMarker}},
        {"grow step past the largest taken", {cnMarker, 2, 65537, 1, 1, 7, 8, cnMarker}},
    };
    for (const SCase& c : aCases)
    {
        {
            CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
            for (uint32_t n : c.aWords)
                ASSERT_TRUE(file.WriteInt(static_cast<int32_t>(n)));
        }
        CDynArray<uint32_t> a(4);
        a.Add(11);
        a.Add(12);
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(a.SaveLoad(file, false)) << c.pszWhat;
        EXPECT_EQ(Contents(a), (std::vector<uint32_t>{11, 12})) << c.pszWhat;
        EXPECT_EQ(a.GetCapacity(), 4) << c.pszWhat;
    }
    // The largest step taken.
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        for (uint32_t n : {cnMarker, 1u, 65536u, 1u, 1u, 7u, cnMarker})
            ASSERT_TRUE(file.WriteInt(static_cast<int32_t>(n)));
    }
    CDynArray<uint32_t> a(4);
    CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(a.SaveLoad(file, false));
    EXPECT_EQ(a.GetGrowBy(), 65536);
    EXPECT_EQ(Contents(a), std::vector<uint32_t>{7});
}

TEST_F(DynArrayFile, HugeCountsAreRefusedBeforeAnyAllocation)
{
    // 2^31 records of 4 KB would be 8 TB: beyond what the sanitizer's allocator accepts,
    // so the sanitizer pass fails loudly if the count reaches the heap before the check.
    struct SPage
    {
        uint8_t a[4096];
    };
    const uint32_t cnMarker = SectionMarker("SaveLoad");
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        for (uint32_t n : {cnMarker, 0x7FFFFFF0u, 10u, 1u, 1u, 0u, 0u, cnMarker})
            ASSERT_TRUE(file.WriteInt(static_cast<int32_t>(n)));
    }
    CDynArray<SPage> a(1);
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(a.SaveLoad(file, false));
    }
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(file.WriteInt(0x7FFFFFFF));
        ASSERT_TRUE(file.WriteInt(0));
    }
    CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
    EXPECT_FALSE(a.Load(file));
    EXPECT_EQ(a.GetSize(), 0);
}

TEST_F(DynArrayFile, ShortFormRoundTripAndDamagedCounts)
{
    CDynArray<uint32_t> a(8);
    for (uint32_t i = 0; i < 5; ++i)
        a.Add(i + 40);
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(a.Save(file));
    }
    EXPECT_EQ(ReadBytes().size(), 4u + 5u * 4u);
    {
        CDynArray<uint32_t> b(8);
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(b.Load(file));
        EXPECT_EQ(Contents(b), Contents(a));
        EXPECT_EQ(b.GetCapacity(), 5);
    }
    for (int32_t nCount : {-1, 6, 0x7FFFFFFF})
    {
        {
            CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(file.WriteInt(nCount));
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(file.WriteInt(i));
        }
        CDynArray<uint32_t> b(8);
        b.Add(3);
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(b.Load(file)) << nCount;
        EXPECT_EQ(Contents(b), (std::vector<uint32_t>{3})) << nCount;
    }
}
