// The ".vm" dump: the exact round trip of a built map, the records of shared and unlisted nodes,
// the exits' border segments, and the images a sound reader refuses.
#include "NavFileFixtures.h"
#include "navigation/NavigationFileFormat.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr SVectorMapGrid GRID_2X2 = DUMP_FIXTURE_GRID;

// Where the parts of an image start, found by walking it as the reader does.
struct SImageLayout
{
    size_t nContour = 0, nExits = 0, nRecords = 0, nHandicaps = 0;
    uint32_t dwRecords = 0;
    size_t nFirstLink = 0; // the first link of the first record that has one
    size_t nFirstRef = 0;  // the first node reference of the first handicap that has one
};

uint32_t WordAt(const std::vector<uint8_t>& image, size_t nAt)
{
    uint32_t dw;
    std::memcpy(&dw, &image[nAt], 4);
    return dw;
}

void PutWord(std::vector<uint8_t>& image, size_t nAt, uint32_t dw)
{
    std::memcpy(&image[nAt], &dw, 4);
}

SImageLayout Walk(const std::vector<uint8_t>& image)
{
    SImageLayout layout;
    size_t at = NavFile::VM_HEADER_SIZE;
    layout.nContour = at;
    at += 4 + 8 * static_cast<size_t>(WordAt(image, at));
    layout.nExits = at;
    at += 4 + NavFile::VM_EXIT_SIZE * static_cast<size_t>(WordAt(image, at));
    layout.nRecords = at;
    layout.dwRecords = WordAt(image, at);
    at += 4;
    for (uint32_t r = 0; r < layout.dwRecords; ++r)
    {
        uint16_t wLinks;
        std::memcpy(&wLinks, &image[at + 20], 2);
        if (wLinks > 0 && layout.nFirstLink == 0)
            layout.nFirstLink = at + NavFile::VM_NODE_SIZE;
        at += NavFile::VM_NODE_SIZE + NavFile::VM_LINK_SIZE * wLinks;
    }
    layout.nHandicaps = at;
    const uint32_t dwHandicaps = WordAt(image, at);
    at += 4;
    for (uint32_t h = 0; h < dwHandicaps; ++h)
    {
        const uint32_t dwPoints = WordAt(image, at + 33);
        at += 37 + 8 * static_cast<size_t>(dwPoints);
        const uint32_t dwRefs = WordAt(image, at);
        if (dwRefs > 0 && layout.nFirstRef == 0)
            layout.nFirstRef = at + 4;
        at += 4 + 4 * static_cast<size_t>(dwRefs);
    }
    EXPECT_EQ(at, image.size());
    return layout;
}

// The dump fixture (NavFileFixtures.h) on a bed of its own.
class VectorMapDump : public ::testing::Test
{
protected:
    CVectorMap& Build()
    {
        const SDumpFixture fixture = BuildDumpFixture(m_Bed);
        m_pPolygon = fixture.pPolygon;
        m_dwA = fixture.dwA;
        m_dwB = fixture.dwB;
        EXPECT_NE(m_pPolygon, nullptr);
        EXPECT_GT(m_pPolygon->m_aNodes.GetSize(), 0);
        return m_Bed.m_Landscape;
    }
    // A fresh map on a store of its own, filled from the image.
    static bool Read(CVectorMap& map, const std::vector<uint8_t>& image)
    {
        return map.ReadMapFromDump(image.data(), image.size(), GRID_2X2);
    }
    static uint32_t NodeAt(const CVectorMap& map, SPoint2D p)
    {
        const CNodeStore& store = map.GetNodeStore();
        for (uint32_t h = store.First(); h != 0; h = store.Next(h))
            if (store.Get(h)->m_vPosition == p)
                return h;
        return 0;
    }

    CNavLinksTestBed m_Bed;
    CHandicap* m_pPolygon = nullptr;
    uint32_t m_dwA = 0, m_dwB = 0;
};
} // namespace

TEST_F(VectorMapDump, WriteReadWriteIsByteIdenticalAndKeepsShapesOwnersAndBlockedLinks)
{
    const CVectorMap& map = Build();
    const std::vector<uint8_t> image = map.WriteDump();
    ASSERT_GT(image.size(), 80u);
    EXPECT_EQ(WordAt(image, 0), 3u);

    CVectorMap read;
    ASSERT_TRUE(Read(read, image));
    EXPECT_EQ(read.WriteDump(), image);
    EXPECT_EQ(read.m_dwCol, 2u);
    EXPECT_EQ(read.m_vCellSize, (SPoint2D{35.0f, 35.0f}));
    EXPECT_EQ(read.m_nContourIndex, -1);
    EXPECT_EQ(read.m_Contour.m_dwCount, 4u);
    EXPECT_EQ(read.m_dwBorderSegments, 4u);
    EXPECT_EQ(read.GetNodeCount(), map.GetNodeCount());
    EXPECT_EQ(read.m_HandicapPool.GetUsed(), map.m_HandicapPool.GetUsed());

    // The polygon keeps its owner and its ring; the blocked pair stays blocked both ways.
    const CHandicap* pPolygon = nullptr;
    for (uint32_t s = read.m_HandicapPool.First(); s != read.m_HandicapPool.NONE;
         s = read.m_HandicapPool.Next(s))
        if (read.m_HandicapPool.GetSlot(s)->m_nOwnerId == 7)
            pPolygon = read.m_HandicapPool.GetSlot(s);
    ASSERT_NE(pPolygon, nullptr);
    EXPECT_EQ(pPolygon->m_dwPoints, 3u);
    EXPECT_EQ(pPolygon->m_aNodes.GetSize(), m_pPolygon->m_aNodes.GetSize());
    EXPECT_EQ(pPolygon->m_bRegistered, m_pPolygon->m_bRegistered);
    const uint32_t dwA = NodeAt(read, {20, 60}), dwB = NodeAt(read, {30, 62});
    ASSERT_NE(dwA, 0u);
    ASSERT_NE(dwB, 0u);
    const SVectorMapNode& a = *read.GetNodeStore().Get(dwA);
    const uint16_t i = a.FindLink(CNodeStore::ToIndex(dwB));
    ASSERT_NE(i, SVectorMapNode::NO_LINK);
    EXPECT_TRUE(a.m_pLinks[i].IsBlocked());
    EXPECT_EQ(a.m_pLinks[i].m_fLength, 10.2f);
    EXPECT_EQ(a.m_nPathSlot, -1);
    // The cells list the handicaps again.
    int nListed = 0;
    for (int32_t c = 0; c < read.GetCellCount(); ++c)
        nListed += read.GetCell(c)->m_aHandicaps.GetSize();
    EXPECT_GT(nListed, 0);
}

TEST_F(VectorMapDump, ThroughAFileTheSameMapComesBack)
{
    const CVectorMap& map = Build();
    const CTempFolder folder;
    ASSERT_TRUE(map.WriteMapToFile(folder / "Area.vm"));
    CVectorMap read;
    ASSERT_TRUE(read.ReadMapFromFile(folder / "Area.vm", GRID_2X2));
    EXPECT_EQ(read.WriteDump(), map.WriteDump());
    CVectorMap missing;
    EXPECT_FALSE(missing.ReadMapFromFile(folder / "Missing.vm", GRID_2X2));
}

TEST_F(VectorMapDump, ANodeInTwoCellsGivesTwoRecordsAndLinksNameTheFirst)
{
    CVectorMap& map = Build();
    const uint32_t dwRecords = Walk(map.WriteDump()).dwRecords;
    // Node A (cell 2) also listed by cell 3.
    ASSERT_EQ(map.GetCellIndexOfPoint({20, 60}), 2);
    map.GetCell(3)->m_Nodes.GetList(0)->Add(m_dwA);
    const std::vector<uint8_t> image = map.WriteDump();
    EXPECT_EQ(Walk(image).dwRecords, dwRecords + 1);

    CVectorMap read;
    ASSERT_TRUE(Read(read, image));
    EXPECT_EQ(read.GetNodeCount(), map.GetNodeCount() + 1);
    // B's link goes to the copy in cell 2 (the first record); the copy in cell 3 keeps A's links.
    const CDynArray<uint32_t>& cell2 = *read.GetCell(2)->m_Nodes.GetList(0);
    const CDynArray<uint32_t>& cell3 = *read.GetCell(3)->m_Nodes.GetList(0);
    ASSERT_EQ(cell3.GetSize(), 1 + map.GetCell(3)->m_Nodes.GetList(0)->GetSize() - 1);
    const uint32_t dwCopy = cell3[cell3.GetSize() - 1];
    uint32_t dwFirst = 0;
    for (int i = 0; i < cell2.GetSize(); ++i)
        if (read.GetNodeStore().Get(cell2[i])->m_vPosition == (SPoint2D{20, 60}))
            dwFirst = cell2[i];
    ASSERT_NE(dwFirst, 0u);
    ASSERT_NE(dwFirst, dwCopy);
    const SVectorMapNode& b = *read.GetNodeStore().Get(NodeAt(read, {30, 62}));
    EXPECT_NE(b.FindLink(CNodeStore::ToIndex(dwFirst)), SVectorMapNode::NO_LINK);
    EXPECT_EQ(b.FindLink(CNodeStore::ToIndex(dwCopy)), SVectorMapNode::NO_LINK);
    EXPECT_EQ(read.GetNodeStore().Get(dwCopy)->m_wLinks, read.GetNodeStore().Get(dwFirst)->m_wLinks);
}

TEST_F(VectorMapDump, ALinkToANodeInNoCellIsWrittenAsNoneAndDroppedOnReading)
{
    CVectorMap& map = Build();
    const uint32_t dwLoose = map.NewNode({25, 64}, 0);
    m_Bed.m_Store.LinkPair(m_dwA, dwLoose, 6.4f, true);
    const std::vector<uint8_t> image = map.WriteDump();
    CVectorMap read;
    ASSERT_TRUE(Read(read, image));
    EXPECT_EQ(read.GetNodeCount(), map.GetNodeCount() - 1);
    const SVectorMapNode& a = *read.GetNodeStore().Get(NodeAt(read, {20, 60}));
    EXPECT_EQ(a.m_wLinks, m_Bed.Node(m_dwA).m_wLinks - 1);
    // All 32 bits set, the blocked bit included.
    bool bNone = false;
    for (size_t at = 0; at + 4 <= image.size(); at += 1)
        bNone = bNone || WordAt(image, at) == 0xFFFFFFFFu;
    EXPECT_TRUE(bNone);
}

TEST(VectorMapDumpExits, BorderSegmentsAreTheEdgesOutsideEveryExitAndTheExitsSpareBytesAreZero)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(70.0f, 2);
    const SPoint2D aContour[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}, {5, 35}};
    map.SetContour(aContour, 5);
    map.m_pExits = new SVectorMapExit[2];
    map.m_dwExits = 2;
    map.m_pExits[0].m_nFirst = 0;
    map.m_pExits[0].m_nLast = 2; // edges (0, 1) and (1, 2)
    map.m_pExits[0].m_fHeight = 1.5f;
    map.m_pExits[0].m_rcBounds = {60, 10, 10, 60};
    const std::vector<uint8_t> image = map.WriteDump();
    const SImageLayout layout = Walk(image);
    ASSERT_EQ(WordAt(image, layout.nExits), 2u);
    for (size_t i = 0; i < 2; ++i)
        for (size_t k = 0; k < NavFile::VM_EXIT_SPARE; ++k)
            ASSERT_EQ(image[layout.nExits + 4 + i * NavFile::VM_EXIT_SIZE + 28 + k], 0) << i << " " << k;

    CVectorMap read;
    ASSERT_TRUE(read.ReadMapFromDump(image.data(), image.size(), GRID_2X2));
    ASSERT_EQ(read.m_dwExits, 2u);
    EXPECT_EQ(read.m_pExits[0].m_nLast, 2);
    EXPECT_EQ(read.m_pExits[1].m_nFirst, -1);
    EXPECT_EQ(read.m_pExits[0].m_rcBounds, (SRect2D{60, 10, 10, 60}));
    // Five edges, two in the exit: three segments, each from its far end back.
    ASSERT_EQ(read.m_dwBorderSegments, 3u);
    EXPECT_EQ(read.GetBorderSegment(0)[0], (SPoint2D{10, 60}));
    EXPECT_EQ(read.GetBorderSegment(0)[1], (SPoint2D{60, 60}));
    EXPECT_EQ(read.GetBorderSegment(2)[0], (SPoint2D{10, 10}));
    EXPECT_EQ(read.WriteDump(), image);
}

TEST_F(VectorMapDump, DamagedImagesAreRefusedAndLeaveTheMapAsItWas)
{
    const std::vector<uint8_t> good = Build().WriteDump();
    const SImageLayout layout = Walk(good);
    ASSERT_NE(layout.nFirstLink, 0u);
    ASSERT_NE(layout.nFirstRef, 0u);
    auto with = [&good](size_t nAt, uint32_t dw)
    {
        std::vector<uint8_t> image = good;
        PutWord(image, nAt, dw);
        return image;
    };
    auto withFloat = [&with](size_t nAt, float f)
    {
        uint32_t dw;
        std::memcpy(&dw, &f, 4);
        return with(nAt, dw);
    };
    std::vector<uint8_t> spare = good;
    spare.push_back(0);
    const size_t nRecord = layout.nRecords + 4;
    const size_t nHandicap = layout.nHandicaps + 4;
    struct SCase
    {
        const char* pszName;
        std::vector<uint8_t> image;
    } aCases[] = {
        {"version 2", with(0, 2)},
        {"version 4", with(0, 4)},
        {"empty", {}},
        {"another origin", withFloat(4, 1.0f)},
        {"another cell count", with(28, 3)},
        {"a rotation that is no number", withFloat(40, NAN)},
        {"contour count past the end", with(layout.nContour, 0x10000000u)},
        {"exit count past the end", with(layout.nExits, 1000)},
        {"record count past the end", with(layout.nRecords, 0x7FFFFFFFu)},
        {"node x that is no number", withFloat(nRecord + 4, INFINITY)},
        {"cell index out of range", with(nRecord + 12, 4)},
        {"size class 3", with(nRecord + 16, 3)},
        {"link to a record out of range", with(layout.nFirstLink, layout.dwRecords)},
        {"blocked link out of range", with(layout.nFirstLink, 0x80000000u | layout.dwRecords)},
        {"link of a node to itself", with(layout.nFirstLink, 0)},
        {"handicap count past the end", with(layout.nHandicaps, 0x01000000u)},
        {"radius -2", withFloat(nHandicap, -2.0f)},
        {"handicap point count past the end", with(nHandicap + 33, 0x20000000u)},
        {"node reference out of range", with(layout.nFirstRef, layout.dwRecords)},
        {"a byte to spare", spare},
    };
    for (const SCase& c : aCases)
    {
        // A map already read from the good image stays as it is.
        CVectorMap map;
        ASSERT_TRUE(Read(map, good));
        EXPECT_FALSE(Read(map, c.image)) << c.pszName;
        EXPECT_EQ(map.WriteDump(), good) << c.pszName;
    }
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n)
    {
        CVectorMap map;
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        ASSERT_FALSE(Read(map, cut)) << n;
        EXPECT_EQ(map.GetCellCount(), 0);
    }
    // The landscape's grid is not the file's.
    CVectorMap map;
    EXPECT_FALSE(map.ReadMapFromDump(good.data(), good.size(), SVectorMapGrid{{0.0f, 0.0f}, 70.0f, 1}));
    EXPECT_FALSE(map.ReadMapFromDump(good.data(), good.size(), SVectorMapGrid{{0.0f, 0.0f}, 71.0f, 2}));
}

TEST(VectorMapDumpGrid, TheLandscapeGridIsAsManyWholeCellsAsFit)
{
    SVectorMapGrid grid;
    ASSERT_TRUE(CVectorMap::GetGridByCellSize(35.0f, 128.0f, {0.0f, 0.0f}, grid));
    EXPECT_EQ(grid.dwCells, 3u);
    EXPECT_EQ(grid.fSide, 128.0f);
    EXPECT_FALSE(CVectorMap::GetGridByCellSize(35.0f, 20.0f, {0.0f, 0.0f}, grid));
    EXPECT_FALSE(CVectorMap::GetGridByCellSize(0.0f, 128.0f, {0.0f, 0.0f}, grid));
}

// The landscape map's progress lines (about sixty a map) go to the debug output only when asked.
TEST(VectorMapProgress, TheLandscapeMapTracesItsBuildAndDumpOnlyWhenAsked)
{
    for (const bool bOn : {false, true})
    {
        CVectorMap::s_bTraceProgress = bOn;
        ::testing::internal::CaptureStderr();
        {
            CNavLinksTestBed bed;
            BuildDumpFixture(bed);
            EXPECT_FALSE(bed.m_Landscape.WriteDump().empty());
        }
        const std::string sTraced = ::testing::internal::GetCapturedStderr();
        CVectorMap::s_bTraceProgress = false;
        if (!bOn)
        {
            EXPECT_EQ(sTraced, "");
            continue;
        }
        for (const char* pszLine : {"BuildLinksForLandscape...\n", "BuildLinksForCell...\n", "MapDump...\n",
                                    "Save handicaps...; \n"})
        {
            EXPECT_NE(sTraced.find(pszLine), std::string::npos) << pszLine << " in:\n" << sTraced;
        }
    }
}
