// The ".vm" dump: the exact round trip of a built map, the records of shared and unlisted nodes,
// the exits' border segments, and the images a sound reader refuses.
#include "GraphShape.h"
#include "NavFileFixtures.h"
#include "VmImage.h"
#include "navigation/NavigationFileFormat.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Two by two cells of 35 on a side of 70. The reader takes the grid from its caller and refuses an
// image made for another one, so the maps written here must be built on this grid.
constexpr SVectorMapGrid GRID_2X2 = DUMP_FIXTURE_GRID;

// The offsets in the layout are used to patch single fields. If the walk does not end exactly at
// the last byte, they point at the wrong places, so that is checked here for every caller.
SVmImageLayout Walk(const std::vector<uint8_t>& image)
{
    SVmImageLayout layout = WalkVmImage(image);
    EXPECT_EQ(layout.nEnd, image.size());
    return layout;
}

// The dump fixture (NavFileFixtures.h) on a bed of its own.
class VectorMapDump : public ::testing::Test
{
protected:
    // Must be called before m_pPolygon, m_dwA and m_dwB are used. The checks are EXPECT because
    // ASSERT needs a function that returns void. The polygon has to have ring nodes, as the ring
    // cases have nothing to damage otherwise.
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
        // The reading map is not the bed's, so handles from the bed mean nothing in it; nodes are
        // found again by position with NodeAt.
        return map.ReadMapFromDump(image.data(), image.size(), GRID_2X2);
    }
    // Goes through the whole store and compares positions exactly, which works because the dump
    // keeps the floats bit for bit. Handle 0 means that no node is there.
    static uint32_t NodeAt(const CVectorMap& map, SPoint2D p)
    {
        const CNodeStore& store = map.GetNodeStore();
        for (uint32_t h = store.First(); h != 0; h = store.Next(h))
            if (store.Get(h)->m_vPosition == p)
                return h;
        return 0;
    }

    // Owns the landscape and the store. The polygon pointer and the two handles below refer to it
    // and are valid only as long as it lives.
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
    EXPECT_EQ(VmWordAt(image, 0), 3u);

    CVectorMap read;
    ASSERT_TRUE(Read(read, image));
    // Writing the map just read is the strictest check of all: a field lost or reordered on the
    // way in changes the bytes. The checks after it look at values a reader could get wrong in the
    // same way twice.
    EXPECT_EQ(read.WriteDump(), image);
    EXPECT_EQ(read.m_dwCol, 2u);
    EXPECT_EQ(read.m_vCellSize, (SPoint2D{35.0f, 35.0f}));
    EXPECT_EQ(read.m_nContourIndex, -1);
    EXPECT_EQ(read.m_Contour.m_dwCount, 4u);
    // Four contour points and no exit, so each of the four edges is a border segment.
    EXPECT_EQ(read.m_dwBorderSegments, 4u);
    EXPECT_EQ(read.GetNodeCount(), map.GetNodeCount());
    EXPECT_EQ(read.m_HandicapPool.GetUsed(), map.m_HandicapPool.GetUsed());

    // The polygon keeps its owner and its ring; the blocked pair stays blocked both ways.
    const CHandicap* pPolygon = nullptr;
    // The slot numbers need not be the same in the new pool, so the polygon is looked up by its
    // owner, 7.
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
    // Links name their target by store index, not by handle, hence the conversion.
    const uint16_t i = a.FindLink(CNodeStore::ToIndex(dwB));
    ASSERT_NE(i, SVectorMapNode::NO_LINK);
    EXPECT_TRUE(a.m_pLinks[i].IsBlocked());
    // The length comes from the file and is not worked out again: the distance from (20, 60) to
    // (30, 62) is about 10.198, not 10.2.
    EXPECT_EQ(a.m_pLinks[i].m_fLength, 10.2f);
    EXPECT_EQ(a.m_nPathSlot, -1);
    // The cells list the handicaps again.
    int nListed = 0;
    for (int32_t c = 0; c < read.GetCellCount(); ++c)
        nListed += read.GetCell(c)->m_aHandicaps.GetSize();
    EXPECT_GT(nListed, 0);
    // The graph is in shape, and stays so as the owners' handicaps go with their rings.
    EXPECT_EQ(FindGraphFault(read), "");
    // The bed is pointed at the map read while the owners are removed, and back at its own
    // afterwards. read is destroyed at the end of this test, before the bed, which would be left
    // with a dangling pointer.
    m_Bed.m_pLandscape = &read;
    CNavLinksTestBed::RemoveEveryOwner(read);
    m_Bed.m_pLandscape = &m_Bed.m_Landscape;
    EXPECT_EQ(FindGraphFault(read), "");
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

TEST_F(VectorMapDump, ANodeInTwoCellsGivesTwoRecordsAndTheCopysLinksHaveNoTwinsSoItIsRefused)
{
    CVectorMap& map = Build();
    const uint32_t dwRecords = Walk(map.WriteDump()).dwRecords;
    // Node A (cell 2) also listed by cell 3: the copy is the last record of cell 3's class 0.
    ASSERT_EQ(map.GetCellIndexOfPoint({20, 60}), 2);
    // The node at (20, 60) lies in column 0, row 1, which is cell 2. Adding its handle to cell 3
    // as well makes the writer meet it twice.
    map.GetCell(3)->m_Nodes.GetList(0)->Add(m_dwA);
    const std::vector<uint8_t> image = map.WriteDump();
    const SVmImageLayout layout = Walk(image);
    ASSERT_EQ(layout.dwRecords, dwRecords + 1);
    // Finds a record by its position, at offset 4 of the record, and its cell, at offset 12. The
    // cell is needed because both records of the shared node have the same position.
    auto recordAt = [&](SPoint2D p, uint32_t dwCell)
    {
        for (uint32_t r = 0; r < layout.dwRecords; ++r)
        {
            SPoint2D q;
            std::memcpy(&q, &image[layout.aRecordAt[r] + 4], 8);
            if (q == p && VmWordAt(image, layout.aRecordAt[r] + 12) == dwCell)
                return r;
        }
        return NavFile::VM_NO_RECORD;
    };
    // The link count is the last two bytes of a record's fixed part and the links of 8 bytes
    // follow it. The mask takes the blocked bit off the target, leaving the record number.
    auto links = [&](uint32_t r)
    {
        std::vector<uint32_t> targets;
        uint16_t wLinks;
        std::memcpy(&wLinks, &image[layout.aRecordAt[r] + NavFile::VM_NODE_SIZE - 2], 2);
        for (uint16_t i = 0; i < wLinks; ++i)
            targets.push_back(VmWordAt(image, layout.aRecordAt[r] + NavFile::VM_NODE_SIZE + 8 * i) &
                              SVectorMapLink::INDEX_MASK);
        return targets;
    };
    const uint32_t dwFirst = recordAt({20, 60}, 2), dwCopy = recordAt({20, 60}, 3),
                   dwB = recordAt({30, 62}, 2);
    ASSERT_NE(dwCopy, NavFile::VM_NO_RECORD);
    ASSERT_NE(dwB, NavFile::VM_NO_RECORD);
    // B's link names the first record; the copy keeps A's links, B's among them.
    EXPECT_EQ(links(dwCopy), links(dwFirst));
    const std::vector<uint32_t> fromB = links(dwB);
    // A link has room for one record number, so B can name only one of the two. The copy's link to
    // B then has no link coming back.
    EXPECT_EQ(std::count(fromB.begin(), fromB.end(), dwFirst), 1);
    EXPECT_EQ(std::count(fromB.begin(), fromB.end(), dwCopy), 0);

    // Read, the copy would be a node of its own whose links no one returns.
    CVectorMap read;
    // Each link needs its twin in the node it names, as removing a node relies on it. The refused
    // read leaves the map without cells.
    EXPECT_FALSE(Read(read, image));
    EXPECT_EQ(read.GetCellCount(), 0);
}

TEST_F(VectorMapDump, ALinkToANodeInNoCellIsWrittenAsNoneAndDroppedOnReading)
{
    CVectorMap& map = Build();
    const uint32_t dwLoose = map.NewNode({25, 64}, 0);
    // The new node is in the store and linked both ways, but no cell lists it, so it gets no
    // record and A's link has no record number to name.
    m_Bed.m_Store.LinkPair(m_dwA, dwLoose, 6.4f, true);
    const std::vector<uint8_t> image = map.WriteDump();
    CVectorMap read;
    ASSERT_TRUE(Read(read, image));
    EXPECT_EQ(read.GetNodeCount(), map.GetNodeCount() - 1);
    const SVectorMapNode& a = *read.GetNodeStore().Get(NodeAt(read, {20, 60}));
    // One link fewer than in the map written: the link to no record is left out, while the image
    // as a whole is still accepted.
    EXPECT_EQ(a.m_wLinks, m_Bed.Node(m_dwA).m_wLinks - 1);
    // All 32 bits set, the blocked bit included.
    bool bNone = false;
    // The search moves byte by byte because the records have odd sizes and a link may start at any
    // offset.
    for (size_t at = 0; at + 4 <= image.size(); at += 1)
        bNone = bNone || VmWordAt(image, at) == 0xFFFFFFFFu;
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
    // Only the first exit is filled in. The second keeps its initial values and must come back
    // with -1 as its first vertex.
    map.m_pExits[0].m_nFirst = 0;
    map.m_pExits[0].m_nLast = 2; // edges (0, 1) and (1, 2)
    map.m_pExits[0].m_fHeight = 1.5f;
    map.m_pExits[0].m_rcBounds = {60, 10, 10, 60};
    const std::vector<uint8_t> image = map.WriteDump();
    const SVmImageLayout layout = Walk(image);
    ASSERT_EQ(VmWordAt(image, layout.nExits), 2u);
    // After the count word the exit records follow one another, and the spare bytes start 28 bytes
    // into each. They must be written as zero, or the same map could give different images.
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
    // The edges left are (2, 3), (3, 4) and (4, 0). Segment 0 runs from point 3, (10, 60), to
    // point 2, (60, 60), and segment 2 starts at point 0.
    EXPECT_EQ(read.GetBorderSegment(0)[0], (SPoint2D{10, 60}));
    EXPECT_EQ(read.GetBorderSegment(0)[1], (SPoint2D{60, 60}));
    EXPECT_EQ(read.GetBorderSegment(2)[0], (SPoint2D{10, 10}));
    EXPECT_EQ(read.WriteDump(), image);
}

TEST_F(VectorMapDump, DamagedImagesAreRefusedAndLeaveTheMapAsItWas)
{
    const std::vector<uint8_t> good = Build().WriteDump();
    const SVmImageLayout layout = Walk(good);
    // An offset of 0 would mean that nothing was found, and the patch would then hit the version
    // word: the image would be refused, but for the wrong reason.
    ASSERT_NE(layout.nFirstLink, 0u);
    ASSERT_NE(layout.nFirstRef, 0u);
    auto with = [&good](size_t nAt, uint32_t dw)
    {
        std::vector<uint8_t> image = good;
        VmPutWord(image, nAt, dw);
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
    // The first record's first link written twice, its link count one more.
    std::vector<uint8_t> twiceOneWay = good;
    {
        // The link count is the two bytes just before the first link. It has to go up with the
        // inserted link, or the reader would lose its place and refuse the image for that instead
        // of for the doubled link.
        const size_t nCount = layout.nFirstLink - 2;
        uint16_t wLinks;
        std::memcpy(&wLinks, &good[nCount], 2);
        ++wLinks;
        std::memcpy(&twiceOneWay[nCount], &wLinks, 2);
        twiceOneWay.insert(twiceOneWay.begin() + static_cast<ptrdiff_t>(layout.nFirstLink),
                           good.begin() + static_cast<ptrdiff_t>(layout.nFirstLink),
                           good.begin() + static_cast<ptrdiff_t>(layout.nFirstLink + NavFile::VM_LINK_SIZE));
    }
    // A ring of two nodes or more.
    size_t nLongRing = 0;
    // The case below writes the ring's first reference over its second, so a ring of one node will
    // not do. 0 serves as "not found yet" and also ends the loops.
    for (size_t h = 0; h < layout.aRefs.size() && nLongRing == 0; ++h)
        if (layout.aRefs[h] >= 2)
            nLongRing = layout.aRefsAt[h];
    ASSERT_NE(nLongRing, 0u);
    // A ring node inside a cell (not on a side), and another cell.
    size_t nRingCell = 0;
    for (size_t h = 0; h < layout.aRefs.size() && nRingCell == 0; ++h)
        for (uint32_t i = 0; i < layout.aRefs[h] && nRingCell == 0; ++i)
        {
            const uint32_t dwRef = VmWordAt(good, layout.aRefsAt[h] + 4 * i);
            // The record's first word is 0 only for a node without flags, and offset 12 is its
            // cell number, the field the case changes.
            if (dwRef != NavFile::VM_NO_RECORD && VmWordAt(good, layout.aRecordAt[dwRef]) == 0)
                nRingCell = layout.aRecordAt[dwRef] + 12;
        }
    ASSERT_NE(nRingCell, 0u);
    // An empty image is refused in any case, so a helper that found nothing to change would let
    // its case pass without testing it.
    ASSERT_FALSE(WithOneWayLink(good).empty());
    ASSERT_FALSE(WithSharedRingNode(good).empty());
    // Skips the count word in front of the first record; the same goes for the handicaps.
    const size_t nRecord = layout.nRecords + 4;
    const size_t nHandicap = layout.nHandicaps + 4;
    // Many values are the first one past the limit: cell 4 of cells 0 to 3, class 3 of 0 to 2, a
    // link to record dwRecords. A blocked link has its top bit set, so the index must be checked
    // without it. The huge counts test the size sums: 0x20000000 points of 8 bytes are 2^32 bytes,
    // which is 0 in 32 bits. Link 0 in the first record names that record itself. The moved ring
    // node goes from cell 2 to 0, for example, still a valid cell number, so only the ring rule
    // can refuse it.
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
        // The graph's shape: removals free a node by unlinking its twins, and a ring by freeing
        // its nodes.
        {"a link whose twin is gone", WithOneWayLink(good)},
        {"a link whose twin has another blocked flag",
         with(layout.nFirstLink, VmWordAt(good, layout.nFirstLink) ^ SVectorMapLink::BLOCKED)},
        {"a link twice with its twin once", twiceOneWay},
        {"a node in two handicaps' rings", WithSharedRingNode(good)},
        {"a node twice in one ring", with(nLongRing + 4, VmWordAt(good, nLongRing))},
        {"a ring node listed by a cell the removal does not look in",
         with(nRingCell, (VmWordAt(good, nRingCell) + 2) % 4)},
    };
    for (const SCase& c : aCases)
    {
        // A map already read from the good image stays as it is.
        CVectorMap map;
        ASSERT_TRUE(Read(map, good));
        // The bad image goes into a map that is already filled, so a reader that changed the map
        // before it had checked everything would be caught by the comparison after it.
        EXPECT_FALSE(Read(map, c.image)) << c.pszName;
        EXPECT_EQ(map.WriteDump(), good) << c.pszName;
    }
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n)
    {
        // A new map for each length, so that its cell count of 0 shows that nothing of the cut
        // image was kept.
        CVectorMap map;
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        ASSERT_FALSE(Read(map, cut)) << n;
        EXPECT_EQ(map.GetCellCount(), 0);
    }
    // The landscape's grid is not the file's.
    CVectorMap map;
    // The image itself is good here. A different number of cells, or a side of 71 instead of 70,
    // is enough to refuse it.
    EXPECT_FALSE(map.ReadMapFromDump(good.data(), good.size(), SVectorMapGrid{{0.0f, 0.0f}, 70.0f, 1}));
    EXPECT_FALSE(map.ReadMapFromDump(good.data(), good.size(), SVectorMapGrid{{0.0f, 0.0f}, 71.0f, 2}));
}

TEST(VectorMapDumpGrid, TheLandscapeGridIsAsManyWholeCellsAsFit)
{
    SVectorMapGrid grid;
    // 128 / 35 is about 3.66, so three cells fit, while the side stays the full 128. A side of 20
    // has no room for one cell, and a cell size of 0 gives no grid either.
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
        // The switch is static and shared by all maps. It is set before the bed is built, so that
        // the build is covered, and cleared again below so that later tests stay quiet.
        CVectorMap::s_bTraceProgress = bOn;
        ::testing::internal::CaptureStderr();
        {
            // The bed lives in a block of its own, so it is built, dumped and destroyed while the
            // capture is still running.
            CNavLinksTestBed bed;
            BuildDumpFixture(bed);
            EXPECT_FALSE(bed.m_Landscape.WriteDump().empty());
        }
        const std::string sTraced = ::testing::internal::GetCapturedStderr();
        CVectorMap::s_bTraceProgress = false;
        if (!bOn)
        {
            // With the switch off, nothing at all may reach the error stream, not just none of the
            // lines looked for below.
            EXPECT_EQ(sTraced, "");
            continue;
        }
        for (const char* pszLine : {"BuildLinksForLandscape...\n", "BuildLinksForCell...\n", "MapDump...\n",
                                    "Save handicaps...; \n"})
        {
            // The whole output goes into the message, as the name of a missing line alone would
            // not show what was traced in its place.
            EXPECT_NE(sTraced.find(pszLine), std::string::npos) << pszLine << " in:\n" << sTraced;
        }
    }
}
