// The dirty tree of a lightmap stage: marking rectangles and shadow volumes, taking pieces nearest
// the camera, counting, and its saved section.

#include "EnvironmentFixture.h"

#include "core/CBinaryFile.h"
#include "lightmaps/CDirtyTree.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightingLinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace
{

// Supplies the ground extent through the global links and reads trees back in two ways: as the set
// of dirty lumels, which ignores how the tree is split, and as a slot count, which shows the
// split.
class DirtyTreeTest : public testing::Test
{
protected:
    // One world unit per lumel: a 64-lumel tree covers 64 × 64 units of flat ground at height 0.
    void SetUp() override
    {
        // The extent is 64 units whatever the tree's size, so one unit per lumel holds only for
        // 64-lumel trees. The tests with 96 or 256 lumels mark by rectangles alone, which are
        // given in lumels.
        g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = 64.0f; };
    }
    // The links are global, so they go back to their defaults before the next test runs.
    void TearDown() override { g_LightingLinks = SLightingLinks(); }

    // Expands the all-dirty slots into single lumels. A lumel covered by two slots appears once in
    // the set, so overlaps don't show here.
    static std::set<std::pair<int, int>> DirtyLumels(const CDirtyTree& tree)
    {
        std::set<std::pair<int, int>> lumels;
        tree.ForEachSlot(
            [&](const SIntRect& sq, bool bAll)
            {
                if (!bAll)
                    return;
                // Slots are squares or halves of them and may reach past the tree's width or
                // height, so the loops stop at the area's edge.
                for (int y = sq.y0; y < sq.y1 && y < tree.GetHeight(); ++y)
                    for (int x = sq.x0; x < sq.x1 && x < tree.GetWidth(); ++x)
                        lumels.insert({x, y});
            });
        return lumels;
    }

    static int SlotCount(const CDirtyTree& tree)
    {
        int n = 0;
        tree.ForEachSlot([&](const SIntRect&, bool) { ++n; });
        return n;
    }

    // An axis-aligned cube around (x, y, z): the rotation is the identity matrix, and e is half
    // the edge length.
    static SCasterPlacement Caster(float x, float y, float z, float e)
    {
        SCasterPlacement c = {};
        c.m_afPosition[0] = x;
        c.m_afPosition[1] = y;
        c.m_afPosition[2] = z;
        c.m_afRotation[0] = c.m_afRotation[4] = c.m_afRotation[8] = 1.0f;
        c.m_afHalfExtents[0] = c.m_afHalfExtents[1] = c.m_afHalfExtents[2] = e;
        return c;
    }

    // A section of a 64-lumel tree with the given slots and the true end marker (or a wrong one).
    std::vector<uint8_t> Section(const std::vector<int32_t>& aSlots, bool bGoodMarker = true)
    {
        // The marker is taken from a real save of an empty tree, so no test has to know its value.
        // The inner scope ends the writer before the bytes are read back.
        const std::string sPath = (m_Folder / "marker.sav").string();
        {
            CDirtyTree empty;
            empty.Init(64, 64);
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(empty.SaveLoad(file, true));
        }
        const std::vector<uint8_t> reference = ReadAllBytes(m_Folder / "marker.sav");
        // Three words of 64 come before the slots. The slots follow with each node directly before
        // its two halves: a positive word is a node, -1 an all-dirty slot and 0 an empty one.
        std::vector<int32_t> aWords = {64, 64, 64};
        aWords.insert(aWords.end(), aSlots.begin(), aSlots.end());
        std::vector<uint8_t> bytes(aWords.size() * 4);
        std::memcpy(bytes.data(), aWords.data(), bytes.size());
        bytes.insert(bytes.end(), reference.end() - 4, reference.end());
        // Flipping some bits of the last byte gives a different marker, whatever the true one is.
        if (!bGoodMarker)
            bytes.back() ^= 0x55;
        return bytes;
    }

    CEnvironmentScratch m_Folder;
};

TEST_F(DirtyTreeTest, RectanglesMarkTheirLumelsAndMergeIntoWholeNodes)
{
    struct SCase
    {
        const char* pszWhat;
        int32_t nSize;
        std::vector<SIntRect> aRects;
        // May be more than the rectangle's own lumels. {10, 10, 11, 13} covers 3, but it crosses y
        // = 12 and so touches the 4 × 4 nodes starting at y 8 and y 12: 2 × 16 = 32.
        int32_t nDirty;
        int nSlots; // nodes and all-dirty slots left in the tree
    } const aCases[] = {
        {"the whole area", 64, {{0, 0, 64, 64}}, 64 * 64, 1},
        {"two halves merge into the root", 64, {{0, 0, 32, 64}, {32, 0, 64, 64}}, 64 * 64, 1},
        {"four quarters merge too",
         64,
         {{0, 0, 32, 32}, {32, 0, 64, 32}, {0, 32, 32, 64}, {32, 32, 64, 64}},
         4096,
         1},
        {"an aligned square", 64, {{16, 16, 32, 32}}, 256, 0},
        {"3 tall and 1 wide marks two whole 4-tall nodes", 256, {{10, 10, 11, 13}}, 32, 0},
        {"empty", 64, {{5, 5, 5, 9}}, 0, 0},
        {"outside the area", 64, {{70, 0, 90, 10}}, 0, 0},
        {"cut at the area's edge", 64, {{60, 60, 100, 100}}, 16, 0},
        {"a resolution that is no power of two", 96, {{0, 0, 96, 96}}, 96 * 96, 0},
    };
    for (const SCase& c : aCases)
    {
        CDirtyTree tree;
        tree.Init(c.nSize, c.nSize);
        for (const SIntRect& r : c.aRects)
            tree.AddRect(r);
        EXPECT_EQ(tree.CountDirty(0, 16, nullptr), c.nDirty) << c.pszWhat;
        EXPECT_EQ(tree.IsEmpty(), c.nDirty == 0) << c.pszWhat;
        // A count of 0 in the table means that the case doesn't check its slots.
        if (c.nSlots > 0)
        {
            EXPECT_EQ(SlotCount(tree), c.nSlots) << c.pszWhat;
        }
        // Nothing beyond the area is ever marked.
        tree.ForEachSlot(
            [&](const SIntRect& sq, bool bAll) {
                // A split node may reach past the area; only an all-dirty slot has to lie inside
                // it.
                EXPECT_TRUE(!bAll || sq.IsInside({0, 0, c.nSize, c.nSize})) << c.pszWhat;
            });
    }
}

TEST_F(DirtyTreeTest, CountDirtyGrowsTheTilesByTheMarginInsideTheArea)
{
    CDirtyTree tree;
    tree.Init(64, 64);
    tree.AddRect({16, 16, 48, 48}); // four 16 × 16 tiles
    int32_t nExpanded = 0;
    EXPECT_EQ(tree.CountDirty(2, 16, &nExpanded), 32 * 32);
    // Each tile grows on its own, so overlapping margins count more than once: 16 + 2 + 2 = 20 per
    // side and 4 × 400 = 1600, not the 36 × 36 = 1296 of the joined square.
    EXPECT_EQ(nExpanded, 4 * 20 * 20);
    tree.Clear();
    tree.AddRect({0, 0, 16, 16}); // at the corner only two sides grow
    EXPECT_EQ(tree.CountDirty(1, 16, &nExpanded), 256);
    EXPECT_EQ(nExpanded, 17 * 17);
}

// Takes pieces until the tree is empty and checks that they cover each lumel exactly once. Of the
// order, only the first piece, the last one and the second against the last are fixed.
TEST_F(DirtyTreeTest, PiecesOfAnAllDirtyTreeAre16SquaresWalkingOutFromTheCamera)
{
    CDirtyTree tree;
    tree.Init(64, 64);
    tree.AddRect({0, 0, 64, 64});
    // The camera over lumel (50, 10).
    std::set<std::pair<int, int>> covered;
    std::vector<SIntRect> aPieces;
    SIntRect piece;
    while (tree.TakePiece(piece, 16, 50.0f, 10.0f))
    {
        ASSERT_EQ(piece.GetWidth(), 16);
        ASSERT_EQ(piece.GetHeight(), 16);
        for (int y = piece.y0; y < piece.y1; ++y)
            for (int x = piece.x0; x < piece.x1; ++x)
                EXPECT_TRUE(covered.insert({x, y}).second) << "lumel given twice";
        aPieces.push_back(piece);
        // 64 × 64 lumels hold 16 pieces of 16 × 16. Stopping at a seventeenth also ends the loop
        // if the tree never runs empty.
        ASSERT_LE(aPieces.size(), 16u);
    }
    EXPECT_EQ(aPieces.size(), 16u);
    EXPECT_EQ(covered.size(), 64u * 64u);
    EXPECT_TRUE(tree.IsEmpty());
    // The first piece holds the camera, its neighbours follow before the far corner.
    EXPECT_EQ(aPieces[0], (SIntRect{48, 0, 64, 16}));
    // Steps along x plus steps along y from the piece's centre to the camera: 6 + 2 = 8 for the
    // first piece and 42 + 46 = 88 for the last.
    const auto distance = [](const SIntRect& r)
    { return std::abs((r.x0 + r.x1) / 2 - 50) + std::abs((r.y0 + r.y1) / 2 - 10); };
    EXPECT_LT(distance(aPieces[1]), distance(aPieces.back()));
    EXPECT_EQ(aPieces.back(), (SIntRect{0, 48, 16, 64}));
}

TEST_F(DirtyTreeTest, SmallDirtyAreasComeOutWholeAndAnEmptyTreeGivesNothing)
{
    CDirtyTree tree;
    tree.Init(64, 64);
    SIntRect piece;
    EXPECT_FALSE(tree.TakePiece(piece, 16, 0.0f, 0.0f));
    tree.AddRect({5, 5, 6, 6}); // a 4 × 4 node
    tree.AddRect({40, 40, 41, 41});
    // The limit of 16 is only an upper bound: a dirty 4 × 4 node comes out at its own size. From
    // (60, 60) the node at 40 is nearer than the one at 4, although it was added later.
    ASSERT_TRUE(tree.TakePiece(piece, 16, 60.0f, 60.0f));
    EXPECT_EQ(piece, (SIntRect{40, 40, 44, 44}));
    ASSERT_TRUE(tree.TakePiece(piece, 16, 60.0f, 60.0f));
    EXPECT_EQ(piece, (SIntRect{4, 4, 8, 8}));
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_FALSE(tree.TakePiece(piece, 16, 60.0f, 60.0f));
}

TEST_F(DirtyTreeTest, VolumesMarkOnlyTheNodesWhoseTerrainBoxReachesInside)
{
    // The column 20 < x < 30, 20 < y < 30 from height -100 to 100 (flat ground at 0 lies inside).
    const CDirtyTree::SPlane aColumn[] = {{{-1, 0, 0}, -20}, {{1, 0, 0}, 30},  {{0, -1, 0}, -20},
                                          {{0, 1, 0}, 30},   {{0, 0, 1}, 100}, {{0, 0, -1}, 100}};
    CDirtyTree tree;
    tree.Init(64, 64);
    // A plane keeps the points whose product with the normal is below its distance: {-1, 0, 0}
    // with -20 means -x < -20, so x > 20. The normals point out of the volume.
    tree.AddVolume(6, aColumn);
    const auto lumels = DirtyLumels(tree);
    EXPECT_TRUE(lumels.count({25, 25}));
    // Lumel (20, 29) lies against two sides of the column, so marking must reach its edges and not
    // just its middle.
    EXPECT_TRUE(lumels.count({20, 29}));
    EXPECT_FALSE(lumels.count({10, 25}));
    EXPECT_FALSE(lumels.count({40, 40}));
    // Coarse but bounded: a lumel of margin and 4-lumel nodes at most.
    for (const auto& [x, y] : lumels)
    {
        // With a lumel of margin the column begins at 19, and the 4-lumel node holding that begins
        // at 16. It ends at 31, inside the node from 28 to 32, so 36 leaves one more node of room.
        EXPECT_GE(x, 16);
        EXPECT_LT(x, 36);
    }
    // The same column entirely above the ground touches nothing.
    CDirtyTree above;
    above.Init(64, 64);
    // The slab 5 < z < 10 has no limit in x or y, so height alone keeps the ground at 0 out of it.
    const CDirtyTree::SPlane aHigh[] = {{{0, 0, -1}, -5}, {{0, 0, 1}, 10}};
    above.AddVolume(2, aHigh);
    EXPECT_TRUE(above.IsEmpty());
}

TEST_F(DirtyTreeTest, CasterShadowsFollowTheLightAndReportTouchedBoxes)
{
    const SCasterPlacement caster = Caster(32.0f, 32.0f, 3.0f, 1.0f);
    const float afDown[3] = {0.0f, 0.0f, -1.0f};
    // A unit vector: 0.36 + 0.64 = 1.
    const float afSlanted[3] = {-0.6f, 0.0f, -0.8f}; // travelling toward -x
    const float afUnder[2][3] = {{30.0f, 30.0f, -1.0f}, {34.0f, 34.0f, 1.0f}};
    const float afAway[2][3] = {{50.0f, 50.0f, -1.0f}, {60.0f, 60.0f, 1.0f}};

    CDirtyTree down;
    down.Init(64, 64);
    bool bTouch = false;
    down.AddCasterShadow(caster, afDown, 40.0f, afUnder[0], afUnder[1], &bTouch);
    EXPECT_TRUE(bTouch);
    down.AddCasterShadow(caster, afDown, 40.0f, afAway[0], afAway[1], &bTouch);
    // The flag was true from the call before, so this also shows that a call writes false when the
    // box isn't touched.
    EXPECT_FALSE(bTouch);
    auto lumels = DirtyLumels(down);
    EXPECT_TRUE(lumels.count({32, 32}));
    // The cube's shadow covers 31 to 33. A lumel of margin makes that 30 to 34, and whole 4-lumel
    // nodes 28 to 36, so 26 and 38 stay clear.
    EXPECT_FALSE(lumels.count({26, 32}));
    EXPECT_FALSE(lumels.count({38, 32}));

    // A low sun: the shadow falls 4 units (3 / 0.8 × 0.6 + the box) toward -x, none toward +x.
    CDirtyTree slanted;
    slanted.Init(64, 64);
    // The box and the flag may be null when only the marking is wanted.
    slanted.AddCasterShadow(caster, afSlanted, 40.0f, nullptr, nullptr, nullptr);
    lumels = DirtyLumels(slanted);
    // On the ground the shadow runs from 31 - 4 / 0.8 × 0.6 = 28 to 33 - 2 / 0.8 × 0.6 = 31.5, so
    // lumel 29 lies within it.
    EXPECT_TRUE(lumels.count({29, 32}));
    EXPECT_TRUE(lumels.count({32, 32}));
    EXPECT_FALSE(lumels.count({38, 32}));
    EXPECT_FALSE(lumels.count({32, 40}));
}

TEST_F(DirtyTreeTest, TheSavedSectionGivesTheSameTreeBack)
{
    CDirtyTree tree;
    tree.Init(96, 96);
    tree.AddRect({3, 7, 41, 30});
    tree.AddRect({90, 90, 96, 96});
    const std::string sPath = (m_Folder / "tree.sav").string();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(tree.SaveLoad(file, true));
    }
    CDirtyTree loaded;
    loaded.Init(96, 96);
    // Lumel (0, 0) is in neither saved rectangle, so a load that added to the old marks would fail
    // the comparison below.
    loaded.AddRect({0, 0, 8, 8}); // replaced by the load
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    EXPECT_EQ(DirtyLumels(loaded), DirtyLumels(tree));
    // Equal lumels can be held by different splits, so the slot count is compared as well.
    EXPECT_EQ(SlotCount(loaded), SlotCount(tree));

    // An empty tree saves and loads as empty.
    CDirtyTree empty;
    empty.Init(96, 96);
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(empty.SaveLoad(file, true));
    }
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    // The target still holds the marks of the first load, so being empty afterwards proves that
    // they were dropped.
    ASSERT_TRUE(loaded.SaveLoad(file, false));
    EXPECT_TRUE(loaded.IsEmpty());
}

TEST_F(DirtyTreeTest, DamagedSectionsAreRefusedAndLeaveTheTreeEmpty)
{
    const std::string sPath = (m_Folder / "tree.sav").string();
    // Twelve levels of nodes split a 64 square down to single lumels: a thirteenth cannot exist.
    std::vector<int32_t> aTooDeep(13, 7);
    // Nested nodes need one more end slot than there are nodes, here 14 for 13. The list is
    // therefore complete, and only its depth can make the load fail.
    aTooDeep.insert(aTooDeep.end(), 14, 0);
    std::vector<int32_t> aDeepest(12, 7);
    aDeepest.insert(aDeepest.end(), 13, -1);
    // In the two cases with missing halves, the marker's bytes stand where the next slot belongs.
    struct SCase
    {
        const char* pszWhat;
        std::vector<uint8_t> bytes;
        bool bGood;
    } const aCases[] = {
        {"all dirty", Section({-1}), true},
        {"single lumels at the deepest level", Section(aDeepest), true},
        {"nodes below single lumels", Section(aTooDeep), false},
        {"a node without its halves", Section({5}), false},
        {"a node with one half", Section({5, -1}), false},
        {"a wrong marker", Section({-1}, false), false},
        {"sizes only", {64, 0, 0, 0, 64, 0, 0, 0}, false},
        {"nothing", {}, false},
    };
    for (const SCase& c : aCases)
    {
        WriteAllBytes(m_Folder / "tree.sav", c.bytes);
        CDirtyTree tree;
        tree.Init(64, 64);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_EQ(tree.SaveLoad(file, false), c.bGood) << c.pszWhat;
        if (!c.bGood)
        {
            // Slots read before the damage was found must not stay behind as half a tree.
            EXPECT_TRUE(tree.IsEmpty()) << c.pszWhat;
        }
    }
}

// Both sections are well formed and must load, but the tree has to fold a node with two equal
// halves into one slot, as marking by rectangles does.
TEST_F(DirtyTreeTest, ALoadedTreeKeepsTheInvariant)
{
    // A node of two all-dirty halves, and a node of two empty halves, as a damaged save may hold.
    const std::string sPath = (m_Folder / "tree.sav").string();
    for (const std::vector<int32_t>& aSlots :
         {std::vector<int32_t>{3, -1, -1}, std::vector<int32_t>{3, 0, 0}})
    {
        WriteAllBytes(m_Folder / "tree.sav", Section(aSlots));
        CDirtyTree tree;
        tree.Init(64, 64);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(tree.SaveLoad(file, false));
        // Two all-dirty halves become one all-dirty root, and two empty halves an empty tree, so
        // more than one slot means that the node was kept.
        EXPECT_LE(SlotCount(tree), 1);
        // The first half's word tells the two cases apart: 0 is the section that must load as
        // empty.
        EXPECT_EQ(tree.IsEmpty(), aSlots[1] == 0);
    }
}

} // namespace
