#include "core/CBinaryFile.h"
#include "core/CIntRectArray.h"
#include "core/SIntRect.h"

#include "core/IntRectPrint.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace
{
using Rects = std::vector<SIntRect>;

Rects ToVector(const CIntRectArray& a)
{
    return Rects(a.begin(), a.end());
}

// Coverage counts on a small grid: the brute-force picture every rectangle operation is checked
// against.
struct SCoverage
{
    static constexpr int SIDE = 24;
    int m_aCount[SIDE][SIDE] = {};

    void Add(const SIntRect& r, int nDelta = 1)
    {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                m_aCount[y][x] += nDelta;
    }
    bool operator==(const SCoverage& other) const
    {
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x)
                if ((m_aCount[y][x] != 0) != (other.m_aCount[y][x] != 0))
                    return false;
        return true;
    }
    int GetMaxCount() const
    {
        int nMax = 0;
        for (const auto& row : m_aCount)
            for (int n : row)
                nMax = std::max(nMax, n);
        return nMax;
    }
};

SIntRect RandomRect(std::mt19937& rng, int nSide)
{
    std::uniform_int_distribution<int> coord(0, nSide);
    SIntRect r;
    do
    {
        r = {coord(rng), coord(rng), coord(rng), coord(rng)};
    } while (r.IsEmpty());
    return r;
}
} // namespace

TEST(IntRect, OverlapNeedsSharedAreaNotJustAnEdge)
{
    const SIntRect a = {0, 0, 4, 4};
    EXPECT_TRUE(a.Overlaps({3, 3, 5, 5}));
    EXPECT_FALSE(a.Overlaps({4, 0, 6, 4})); // shares the right edge
    EXPECT_FALSE(a.Overlaps({0, 4, 4, 6})); // shares the bottom edge
    EXPECT_FALSE(a.Overlaps({4, 4, 6, 6})); // shares a corner
}

TEST(IntRect, SubtractGivesLeftRightTopBottomInThatOrder)
{
    struct SCase
    {
        const char* m_pName;
        SIntRect m_A, m_B;
        Rects m_Expected;
    };
    const SCase aCases[] = {
        {"b covers a", {2, 2, 5, 5}, {0, 0, 8, 8}, {}},
        {"b equals a", {2, 2, 5, 5}, {2, 2, 5, 5}, {}},
        {"b inside a",
         {0, 0, 10, 10},
         {3, 4, 6, 7},
         {{0, 0, 3, 10}, {6, 0, 10, 10}, {3, 0, 6, 4}, {3, 7, 6, 10}}},
        {"b over the left edge",
         {0, 0, 10, 10},
         {-2, 4, 3, 6},
         {{3, 0, 10, 10}, {0, 0, 3, 4}, {0, 6, 3, 10}}},
        {"b over the top-right corner", {0, 0, 10, 10}, {7, -1, 12, 3}, {{0, 0, 7, 10}, {7, 3, 10, 10}}},
        {"b a horizontal band across a", {0, 0, 10, 10}, {-5, 4, 15, 6}, {{0, 0, 10, 4}, {0, 6, 10, 10}}},
        {"b a vertical band across a", {0, 0, 10, 10}, {4, -5, 6, 15}, {{0, 0, 4, 10}, {6, 0, 10, 10}}},
    };
    for (const SCase& c : aCases)
    {
        SIntRect aPieces[4];
        int nCount = SubtractIntRect(c.m_A, c.m_B, aPieces);
        EXPECT_EQ(Rects(aPieces, aPieces + nCount), c.m_Expected) << c.m_pName;
    }
}

TEST(IntRect, SubtractPiecesAndTheOverlapTileTheRectangleExactly)
{
    std::mt19937 rng(12);
    for (int nTrial = 0; nTrial < 500; ++nTrial)
    {
        SIntRect a = RandomRect(rng, SCoverage::SIDE), b = RandomRect(rng, SCoverage::SIDE);
        if (!a.Overlaps(b))
            continue;
        SIntRect aPieces[4];
        int nCount = SubtractIntRect(a, b, aPieces);
        SCoverage pieces, whole;
        pieces.Add(a.Intersect(b));
        for (int i = 0; i < nCount; ++i)
        {
            EXPECT_FALSE(aPieces[i].IsEmpty()) << a << " - " << b;
            pieces.Add(aPieces[i]);
        }
        whole.Add(a);
        ASSERT_TRUE(pieces == whole) << a << " - " << b;
        ASSERT_EQ(pieces.GetMaxCount(), 1) << a << " - " << b;
    }
}

TEST(IntRectArray, AddDisjointStoresOnlyWhatIsNotCoveredFromTheGivenIndexOn)
{
    CIntRectArray a;
    ASSERT_TRUE(a.AddDisjoint({0, 0, 4, 8}));
    ASSERT_TRUE(a.AddDisjoint({4, 0, 8, 8}));
    // Covered only by the two together.
    ASSERT_TRUE(a.AddDisjoint({2, 2, 6, 6}));
    EXPECT_EQ(a.GetCount(), 2);

    // Sticking out to the right: only the part beyond x = 8 is added.
    ASSERT_TRUE(a.AddDisjoint({6, 2, 10, 4}));
    EXPECT_EQ(ToVector(a), (Rects{{0, 0, 4, 8}, {4, 0, 8, 8}, {8, 2, 10, 4}}));

    // From index 1 on the first rectangle does not count: its area is added again.
    CIntRectArray b;
    b.AddDisjoint({0, 0, 4, 4});
    b.AddDisjoint({0, 0, 2, 2}, 1);
    EXPECT_EQ(ToVector(b), (Rects{{0, 0, 4, 4}, {0, 0, 2, 2}}));
}

TEST(IntRectArray, RandomAddDisjointAndSubtractMatchACoverageGrid)
{
    std::mt19937 rng(5);
    for (int nRun = 0; nRun < 40; ++nRun)
    {
        CIntRectArray a(4);
        SCoverage expected;
        for (int nStep = 0; nStep < 30; ++nStep)
        {
            SIntRect r = RandomRect(rng, SCoverage::SIDE);
            bool bAdd = rng() % 3 != 0;
            ASSERT_TRUE(bAdd ? a.AddDisjoint(r) : a.SubtractRect(r));
            // The grid keeps 1 for covered cells.
            SCoverage next;
            for (int y = 0; y < SCoverage::SIDE; ++y)
                for (int x = 0; x < SCoverage::SIDE; ++x)
                {
                    bool bInside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    next.m_aCount[y][x] = bAdd ? (expected.m_aCount[y][x] != 0 || bInside)
                                               : (expected.m_aCount[y][x] != 0 && !bInside);
                }
            expected = next;
            SCoverage actual;
            for (const SIntRect& q : a)
            {
                ASSERT_FALSE(q.IsEmpty());
                actual.Add(q);
            }
            ASSERT_TRUE(actual == expected) << "run " << nRun << " step " << nStep;
            ASSERT_LE(actual.GetMaxCount(), 1) << "run " << nRun << " step " << nStep;
        }
    }
}

TEST(IntRectArray, SubtractRemovesCoveredRectanglesAndAppendsExtraPieces)
{
    CIntRectArray a;
    a.Add({0, 0, 2, 2});
    a.Add({10, 0, 20, 10});
    a.Add({4, 4, 6, 6});
    ASSERT_TRUE(a.SubtractRect({-1, -1, 14, 7}));
    // The first and the last go; the middle one keeps its right piece in place and gains its
    // bottom piece at the end.
    EXPECT_EQ(ToVector(a), (Rects{{14, 0, 20, 10}, {10, 7, 14, 10}}));
}

TEST(IntRectArray, SplitIntoTilesGivesNearlyEqualPiecesColumnsFirst)
{
    struct SCase
    {
        SIntRect m_Rect;
        int m_nTileWidth, m_nTileHeight;
        Rects m_Expected;
    };
    const SCase aCases[] = {
        {{0, 0, 34, 5}, 16, 16, {{0, 0, 12, 5}, {12, 0, 24, 5}, {24, 0, 34, 5}}},
        {{0, 0, 33, 5}, 16, 16, {{0, 0, 11, 5}, {11, 0, 22, 5}, {22, 0, 33, 5}}},
        {{5, 7, 21, 9}, 16, 16, {{5, 7, 21, 9}}},
        {{0, 0, 17, 1}, 16, 16, {{0, 0, 9, 1}, {9, 0, 17, 1}}},
        {{0, 0, 4, 6}, 2, 4, {{0, 0, 2, 3}, {0, 3, 2, 6}, {2, 0, 4, 3}, {2, 3, 4, 6}}},
        {{3, 3, 3, 9}, 16, 16, {}},
        {{0, 0, 4, 4}, 0, 16, {}},
    };
    for (const SCase& c : aCases)
    {
        CIntRectArray a;
        ASSERT_TRUE(SplitIntoTiles(c.m_Rect, c.m_nTileWidth, c.m_nTileHeight, a));
        EXPECT_EQ(ToVector(a), c.m_Expected)
            << c.m_Rect << " in " << c.m_nTileWidth << "x" << c.m_nTileHeight;
    }
}

class IntRectArrayFile : public ::testing::Test
{
protected:
    using Bytes = std::vector<uint8_t>;

    void WriteBytes(const Bytes& bytes)
    {
        std::ofstream out(m_sPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes ReadBytes()
    {
        std::ifstream in(m_sPath, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void PutInt(Bytes& bytes, int32_t n)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    }

    CTempFolder m_Temp;
    std::string m_sPath = m_Temp / "rects.bin";
};

TEST_F(IntRectArrayFile, SavedFormIsTheCountThenFourIntsPerRectangle)
{
    CIntRectArray a;
    a.Add({1, 2, 3, 4});
    a.Add({-5, 6, 70000, 8});
    {
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(a.SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    Bytes expected;
    for (int32_t n : {2, 1, 2, 3, 4, -5, 6, 70000, 8})
        PutInt(expected, n);
    EXPECT_EQ(ReadBytes(), expected);

    CIntRectArray b(5);
    b.Add({9, 9, 10, 10});
    CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(b.SaveLoad(file, false));
    EXPECT_EQ(ToVector(b), ToVector(a));
    EXPECT_EQ(b.GetCapacity(), 2);
}

TEST_F(IntRectArrayFile, BadStreamsFailAndLeaveTheArrayAsItWas)
{
    const SIntRect bounds = {0, 0, 64, 64};
    struct SCase
    {
        const char* m_pName;
        std::vector<int32_t> m_aInts;
        bool m_bBounded;
    };
    const SCase aCases[] = {
        {"empty stream", {}, false},
        {"negative count", {-1}, false},
        {"count beyond the bytes left", {3, 0, 0, 1, 1, 0, 0, 1, 1}, false},
        {"huge count", {0x7FFFFFFF, 0, 0, 1, 1}, false},
        {"rectangle past the bounds", {1, 0, 0, 65, 1}, true},
        {"rectangle left of the bounds", {1, -1, 0, 1, 1}, true},
        {"inside-out rectangle", {1, 5, 5, 4, 6}, true},
    };
    for (const SCase& c : aCases)
    {
        Bytes bytes;
        for (int32_t n : c.m_aInts)
            PutInt(bytes, n);
        WriteBytes(bytes);
        CIntRectArray a;
        a.Add({1, 1, 2, 2});
        CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
        bool bLoaded = c.m_bBounded ? a.SaveLoad(file, false, bounds) : a.SaveLoad(file, false);
        EXPECT_FALSE(bLoaded) << c.m_pName;
        EXPECT_EQ(ToVector(a), (Rects{{1, 1, 2, 2}})) << c.m_pName;
    }

    // The bounded form takes rectangles on the bounds' edges and empty ones.
    Bytes good;
    for (int32_t n : {2, 0, 0, 64, 64, 3, 3, 3, 3})
        PutInt(good, n);
    WriteBytes(good);
    CIntRectArray a;
    CBinaryFile file(m_sPath.c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(a.SaveLoad(file, false, bounds));
    EXPECT_EQ(ToVector(a), (Rects{{0, 0, 64, 64}, {3, 3, 3, 3}}));
}
