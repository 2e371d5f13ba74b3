/*
 * Checks the vector map's place, owner, exit, surface and node queries on small maps whose answers
 * can be worked out by hand. Each test makes its own maps, puts handicaps, nodes or exits into
 * them, in places straight into their lists, and then asks the query under test. On the 30 x 30
 * landscape with 3 x 3 cells a cell's index is row * 3 + column, and cell 4 covers 10 to 20 both
 * ways. Limits are probed with a value on the limit and one just past it. Random contours are held
 * against a direct geometric test.
 */
#include "VectorMapTestBed.h"

#include "units/CEntity.h"

#include <gtest/gtest.h>

#include "navigation/NavGeometry.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Sorted so that the expected lists do not depend on the order of the walk; nothing is made
// unique, so a cell reported twice fails the comparison.
std::vector<int32_t> CellsOf(const CVectorMap& map, const CHandicap& h)
{
    CDynArray<int32_t> aCells(10);
    map.CollectHandicapCells(h, aCells);
    std::vector<int32_t> aSorted(aCells.begin(), aCells.end());
    std::sort(aSorted.begin(), aSorted.end());
    return aSorted;
}

// A one-cell surface map over the square (0, 0)-(10, 10) whose bottom edge (points 0 to 1) is an
// exit at the given height.
void MakeSurface(CVectorMap& map, float fExitHeight)
{
    map.SetGrid({0.0f, 0.0f}, 10.0f, 1);
    std::vector<SPoint2D> aContour = Square(0.0f, 0.0f, 10.0f);
    map.SetContour(aContour.data(), 4);
    map.m_pExits = new SVectorMapExit[1];
    map.m_dwExits = 1;
    map.m_pExits[0].m_nFirst = 0;
    map.m_pExits[0].m_nLast = 1;
    map.m_pExits[0].m_fHeight = fExitHeight;
    // SRect2D runs upper y, left x, lower y, right x: a flat box at y = 0 from x = 0 to 10.
    map.m_pExits[0].m_rcBounds = {0.0f, 0.0f, 0.0f, 10.0f};
}
} // namespace

TEST(VectorMapCells, AHandicapIsRegisteredInTheCellsItsShapeReaches)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3); // cells of 10: index = row * 3 + column
    CHandicap h;
    struct SCase
    {
        const char* szWhat;
        void (*pfnSet)(CHandicap&);
        std::vector<int32_t> aCells;
    };
    const SCase aCases[] = {
        {"a circle inside one cell",
         [](CHandicap& c) {
             c.SetCircle({15.0f, 15.0f}, 2.0f);
         },
         {4}},
        {"a circle across the right side",
         [](CHandicap& c) {
             c.SetCircle({19.0f, 15.0f}, 2.0f);
         },
         {4, 5}},
        // Its bounds reach the cell above-right, its rim does not (1.41 from the corner at 2 x 2).
        {"a circle near a corner",
         [](CHandicap& c) {
             c.SetCircle({19.0f, 19.0f}, 1.3f);
         },
         {4, 5, 7}},
        {"a rectangle touching a corner",
         [](CHandicap& c) {
             // Spans 5 to 10 both ways, so it meets cells 1 and 3 only along its sides and cell 4
             // only at (10, 10): touching a cell counts as reaching it.
             c.SetRect({10.0f, 5.0f, 5.0f, 10.0f});
         },
         {0, 1, 3, 4}},
        // Its bounds reach the cell above-right, its hypotenuse does not.
        {"a triangle",
         [](CHandicap& c)
         {
             std::vector<SPoint2D> a = {{12.0f, 12.0f}, {20.5f, 12.0f}, {12.0f, 20.5f}};
             c.SetPolygon(a.data(), 3);
         },
         {4, 5, 7}},
        {"a polygon around a cell corner",
         [](CHandicap& c)
         {
             std::vector<SPoint2D> a = Square(5.0f, 5.0f, 10.0f);
             c.SetPolygon(a.data(), 4);
         },
         {0, 1, 3, 4}},
        // Past the map's edge the shape still blocks where it lies on the map.
        {"a rectangle past the left edge",
         [](CHandicap& c) {
             c.SetRect({15.0f, -5.0f, 12.0f, 3.0f});
         },
         {3}},
        {"a circle past the top edge",
         [](CHandicap& c) {
             c.SetCircle({25.0f, 30.5f}, 2.0f);
         },
         {8}},
        {"a polygon off the map",
         [](CHandicap& c)
         {
             std::vector<SPoint2D> a = Square(40.0f, 5.0f, 3.0f);
             c.SetPolygon(a.data(), 4);
         },
         {}},
    };
    for (const SCase& c : aCases)
    {
        // One handicap is set anew for each case, so each setter must replace the former shape and
        // kind completely. It is never added to the map; only its cells are asked for.
        c.pfnSet(h);
        EXPECT_EQ(CellsOf(map, h), c.aCells) << c.szWhat;
    }
}

TEST(VectorMapCells, TheBuildingTestSeesGroundObstaclesOnlyAndTheFreeTestReportsOwners)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    CVectorMapTestBed::AddRect(map, {14.0f, 12.0f, 12.0f, 14.0f}, 41);
    CVectorMapTestBed::AddCircle(map, {13.0f, 13.0f}, 0.5f, 42);
    CVectorMapTestBed::AddRect(map, {19.0f, 17.0f, 17.0f, 19.0f});
    CDynArray<int32_t> aOwners(10);
    EXPECT_TRUE(map.IsDiscFreeForBuilding(1.0f, {13.0f, 13.0f}, false)) << "footprints are not looked at";
    EXPECT_FALSE(map.IsDiscFree(1.0f, {13.0f, 13.0f}, aOwners));
    EXPECT_EQ(std::vector<int32_t>(aOwners.begin(), aOwners.end()), (std::vector<int32_t>{41, 42}))
        << "the walk goes on past the first block";
    // The obstacle's left side is at x = 17, so at radius 1 the disc just touches it: touching
    // already blocks.
    EXPECT_FALSE(map.IsDiscFreeForBuilding(1.0f, {16.0f, 18.0f}, false)) << "1 from the ground obstacle";
    EXPECT_TRUE(map.IsDiscFreeForBuilding(0.9f, {16.0f, 18.0f}, false));
    aOwners.RemoveAll();
    // A point on the rectangle's corner belongs to it; the circle, 1.41 away with radius 0.5, does
    // not reach.
    map.GetOwnersAtPoint({12.0f, 12.0f}, aOwners);
    EXPECT_EQ(aOwners.GetSize(), 1);
    EXPECT_FALSE(map.IsDiscFree(0.1f, {31.0f, 5.0f}, aOwners)) << "outside the map square";
}

TEST(VectorMapCells, OnlyTheCellUnderThePointIsExamined)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    // The left side is at 20.5 because a side on x = 20 would also touch cell (1, 1) and be listed
    // there. The disc of radius 2 at x = 19.5 reaches 21.5 and overlaps the rectangle, but its
    // centre's cell does not list it, so the three tests call the place free.
    CVectorMapTestBed::AddRect(map, {20.0f, 20.5f, 10.0f, 25.0f}); // in cell (2, 1) only
    CDynArray<int32_t> aOwners(10);
    EXPECT_TRUE(map.IsDiscFreeForBuilding(2.0f, {19.5f, 15.0f}, false));
    EXPECT_TRUE(map.IsDiscFree(2.0f, {19.5f, 15.0f}, aOwners));
    EXPECT_TRUE(map.IsPlaceFree(2.0f, {19.5f, 15.0f}, nullptr, false));
    EXPECT_FALSE(map.IsPlaceFree(2.0f, {21.5f, 15.0f}, nullptr, false));
}

TEST(VectorMapCells, TheContourAdmitsADiscStrictlyInsideAndClearOfItsEdges)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    std::vector<SPoint2D> aContour = Square(5.0f, 5.0f, 20.0f);
    map.SetContour(aContour.data(), 4);
    CDynArray<int32_t> aOwners(10);
    struct SCase
    {
        SPoint2D p;
        float fRadius;
        bool bFree;
        const char* szWhat;
    };
    for (SCase c : {SCase{{15.0f, 15.0f}, 1.0f, true, "inside"},
                    {{5.0f, 5.0f}, 0.0f, false, "on a vertex"},
                    {{5.0f, 12.0f}, 0.0f, false, "on an edge"},
                    {{7.0f, 12.0f}, 2.0f, false, "touching an edge"},
                    {{7.0f, 12.0f}, 1.99f, true, "just clear of it"},
                    {{2.0f, 12.0f}, 0.5f, false, "outside"}})
    {
        // The three tests have to give one answer for each case. At (7, 12) the nearest edge is x
        // = 5, 2 away, so radius 2 is refused and 1.99 admitted.
        EXPECT_EQ(map.IsDiscFreeForBuilding(c.fRadius, c.p, false), c.bFree) << c.szWhat;
        EXPECT_EQ(map.IsDiscFree(c.fRadius, c.p, aOwners), c.bFree) << c.szWhat;
        EXPECT_EQ(map.IsPlaceFree(c.fRadius, c.p, nullptr, false), c.bFree) << c.szWhat;
    }
    EXPECT_TRUE(map.IsDiscFreeForBuilding(0.5f, {2.0f, 12.0f}, true)) << "the skip flag admits it";
    EXPECT_TRUE(map.IsPlaceFree(0.5f, {2.0f, 12.0f}, nullptr, true));
    EXPECT_FALSE(map.IsDiscFreeForBuilding(0.5f, {-2.0f, 12.0f}, true)) << "but never off the map";
}

// The exit's height must lie strictly between base - h and base + h. With base 1 and the exit at
// 3, h = 2.01 reaches up to 3.01 and takes it in, while h = 2 ends at exactly 3. Besides that, the
// outline has to touch the exit's edge and no other part of the contour.
TEST(VectorMapCells, AnExitTakesPartOnlyStrictlyInsideTheHeightBand)
{
    CVectorMap surface;
    MakeSurface(surface, 3.0f);
    SNavEntityOutline outline;
    outline.bExplicitRadius = true;
    outline.fRadius = 1.0f;
    outline.fBase = 1.0f;
    struct SCase
    {
        float fHeight;
        SPoint2D p;
        bool bInExit;
        const char* szWhat;
    };
    for (SCase c : {SCase{2.01f, {5.0f, 0.5f}, true, "touching the exit edge only"},
                    {2.0f, {5.0f, 0.5f}, false, "the exit at exactly base + h"},
                    {2.01f, {0.5f, 0.5f}, false, "touching the contour beside the exit too"},
                    {2.01f, {5.0f, 5.0f}, false, "away from the exit"}})
    {
        outline.fHeight = c.fHeight;
        EXPECT_EQ(surface.IsOutlineInExit(outline, c.p), c.bInExit) << c.szWhat;
    }
    outline.fBase = 5.0f;
    outline.fHeight = 2.0f;
    EXPECT_FALSE(surface.IsOutlineInExit(outline, {5.0f, 0.5f})) << "the exit at exactly base - h";
    outline.fHeight = 2.01f;
    EXPECT_TRUE(surface.IsOutlineInExit(outline, {5.0f, 0.5f}));

    // The same questions with footprint polygons and with a polygon given by its caller.
    outline.bExplicitRadius = false;
    std::vector<SPoint2D> aAcross = {{4.0f, -1.0f}, {6.0f, -1.0f}, {6.0f, 1.0f}, {4.0f, 1.0f}};
    for (SPoint2D v : aAcross)
        outline.aPoints.Add(v);
    outline.aPolygonStarts.Add(0);
    outline.aPolygonCounts.Add(4);
    EXPECT_TRUE(surface.IsOutlineInExit(outline, {0.0f, 0.0f}));
    EXPECT_TRUE(surface.IsPolygonInExit(outline, {1.0f, 4.0f, -1.0f, 6.0f}, aAcross.data(), 4));
    // Stretched to x = -1, it holds the contour point (0, 0) and so meets the left edge too, which
    // is no exit.
    std::vector<SPoint2D> aCorner = {{-1.0f, -1.0f}, {6.0f, -1.0f}, {6.0f, 1.0f}, {-1.0f, 1.0f}};
    EXPECT_FALSE(surface.IsPolygonInExit(outline, {1.0f, -1.0f, -1.0f, 6.0f}, aCorner.data(), 4))
        << "over the contour point before the exit";
    EXPECT_FALSE(surface.IsEntityInExit(nullptr, {5.0f, 0.5f}));

    // An entity's outline comes through the navigation links; without that link it stands in no exit.
    CVectorMapTestBed bed;
    CEntity entity;
    EXPECT_FALSE(surface.IsEntityInExit(&entity, {5.0f, 0.5f}));
    // Any entity gets this outline: a disc of radius 1 with a band from 1 to 5 around base 3,
    // which takes in the exit at 3.
    g_NavigationLinks.pfnGetEntityOutline = [](const CEntity*, SNavEntityOutline& out)
    {
        out.bExplicitRadius = true;
        out.fRadius = 1.0f;
        out.fBase = 3.0f;
        out.fHeight = 2.0f;
        return true;
    };
    EXPECT_TRUE(surface.IsEntityInExit(&entity, {5.0f, 0.5f}));
    EXPECT_FALSE(surface.IsEntityInExit(&entity, {0.5f, 0.5f}));
    EXPECT_TRUE(surface.IsPolygonInExit(&entity, {1.0f, 4.0f, -1.0f, 6.0f}, aAcross.data(), 4));
}

TEST(VectorMapCells, TheMapUnderANodeIsTheHighestSurfaceWithinTheBand)
{
    CVectorMapTestBed bed;
    CVectorMap& ground = bed.MakeLandscape(30.0f, 3);
    bed.m_fGround = 2.0f;
    uint32_t node = ground.NewNode({15.0f, 15.0f}, 0);
    // The band is 1.5 both ways, limits included, around the height in the second argument; 3.6 is
    // 1.6 above the ground at 2 and finds no map.
    EXPECT_EQ(ground.FindMapUnder(node, 3.5f), &ground) << "the ground 1.5 below";
    EXPECT_EQ(ground.FindMapUnder(node, 0.5f), &ground) << "the ground 1.5 above";
    EXPECT_EQ(ground.FindMapUnder(node, 3.6f), nullptr) << "the ground 1.6 below";

    // A wall walk over the node, on the bed's ground (its owner reports no surface height).
    CVectorMap walk;
    walk.Init(&bed.m_Store);
    walk.SetGrid({12.0f, 12.0f}, 6.0f, 1);
    bed.m_Surfaces[77] = {&walk};
    // The handicap leads from the node's cell to the surface: its owner, 77, is the key to the
    // maps in m_Surfaces. With no height reported for it, the walk lies at 2 like the ground, and
    // the two tie.
    CVectorMapTestBed::AddRect(ground, {18.0f, 12.0f, 12.0f, 18.0f}, 77);
    EXPECT_EQ(ground.FindMapUnder(node, 3.0f), &walk) << "the later surface wins a tie";
    bed.m_Surfaces[77].clear();
    EXPECT_EQ(ground.FindMapUnder(node, 3.0f), &ground) << "a removed building has no surface";
    EXPECT_EQ(walk.FindMapUnder(node, 3.0f), nullptr) << "only the landscape map answers";
}

TEST(VectorMapCells, RemovingAForeignNodeCutsItsLinks)
{
    CVectorMapTestBed bed;
    CVectorMap& ground = bed.MakeLandscape(30.0f, 3);
    uint32_t outer = ground.NewNode({15.0f, 15.0f}, 0);
    uint32_t local = ground.NewNode({16.0f, 15.0f}, 0);
    bed.m_Store.LinkPair(outer, local, 1.0f, false);
    ground.GetCell(4)->m_ForeignNodes.GetList(1)->Add(outer);
    EXPECT_EQ(ground.FindForeignNodeMap(outer), &ground);
    EXPECT_TRUE(ground.RemoveForeignNode(outer));
    EXPECT_FALSE(ground.GetCell(4)->m_ForeignNodes.Find(outer));
    // Both ends must drop the link, since each node keeps its own list and a one-sided cut would
    // leave a link without its twin.
    EXPECT_EQ(bed.m_Store.Get(local)->m_wLinks, 0);
    EXPECT_EQ(bed.m_Store.Get(outer)->m_wLinks, 0);
    EXPECT_FALSE(ground.RemoveForeignNode(outer)) << "no longer listed";
}

TEST(VectorMapCells, MarkingAnEntitysNodesFindsItsHandicapAlsoAtTheMapsEdge)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    CHandicap* pWall = CVectorMapTestBed::AddRect(map, {25.0f, 26.0f, 21.0f, 32.0f}, 9);
    bed.m_Footprints[9] = pWall->m_rcBounds;
    uint32_t a = map.NewNode({25.0f, 20.0f}, 0);
    uint32_t b = map.NewNode({25.0f, 26.0f}, 0);
    pWall->m_aNodes.Add(a);
    pWall->m_aNodes.Add(b);
    EXPECT_TRUE(map.MarkEntityNodes(9, 1));
    EXPECT_EQ(bed.m_Store.GetNodeMark(a), 1);
    EXPECT_EQ(bed.m_Store.GetNodeMark(b), 1);
    // Mark 0 clears. The return value tells that the handicap was found, so it is true here as
    // well.
    EXPECT_TRUE(map.MarkEntityNodes(9, 0));
    EXPECT_EQ(bed.m_Store.GetNodeMark(a), 0);
    EXPECT_FALSE(map.MarkEntityNodes(-1, 1));
    EXPECT_FALSE(map.MarkEntityNodes(10, 1)) << "no such entity";
}

TEST(VectorMapCells, TheHandicapOfANodeIsLookedForInItsCellThenAround)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    CHandicap* pNear = CVectorMapTestBed::AddCircle(map, {15.0f, 15.0f}, 1.0f);
    CHandicap* pFar = CVectorMapTestBed::AddCircle(map, {25.0f, 25.0f}, 1.0f);
    uint32_t ring = map.NewNode({16.5f, 15.0f}, 0);
    uint32_t stray = map.NewNode({19.0f, 19.0f}, 0); // in cell (1, 1); its handicap in (2, 2)
    // The lookup starts from the cell that lists the node, so both nodes have to be listed first.
    for (uint32_t h : {ring, stray})
        map.AddNodeToCell(0, h, nullptr);
    // A filler ahead of ring, so that the reported index has to be 1 and a constant 0 would fail.
    pNear->m_aNodes.Add(7);
    pNear->m_aNodes.Add(ring);
    pFar->m_aNodes.Add(stray);
    int32_t nIndex = -1;
    EXPECT_EQ(map.FindHandicapOfNode(ring, &nIndex), pNear);
    EXPECT_EQ(nIndex, 1);
    EXPECT_EQ(map.FindHandicapOfNode(stray, &nIndex), pFar);
    EXPECT_EQ(nIndex, 0);
    EXPECT_EQ(map.FindHandicapOfNode(map.NewNode({5.0f, 5.0f}, 0), nullptr), nullptr) << "in no cell list";
}

TEST(VectorMapCells, ContourAdmissionAgreesWithTheDirectTestOverRandomContours)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int nContour = 0; nContour < 20; ++nContour)
    {
        CVectorMapTestBed bed;
        CVectorMap& map = bed.MakeLandscape(350.0f, 10);
        std::vector<SPoint2D> aContour;
        int n = 3 + static_cast<int>(unit(rng) * 40.0f);
        for (int k = 0; k < n; ++k)
        {
            // The angle grows with k, as the random part stays below 0.8 of a step, so the outline
            // never crosses itself.
            float fAngle = 6.2831853f * (static_cast<float>(k) + unit(rng) * 0.8f) / static_cast<float>(n);
            // Radii from 60 to 170 about (175, 175) keep the contour within 5 to 345, inside the
            // map.
            float fRadius = 60.0f + unit(rng) * 110.0f;
            aContour.push_back({175.0f + fRadius * std::cos(fAngle), 175.0f + fRadius * std::sin(fAngle)});
        }
        map.SetContour(aContour.data(), static_cast<uint32_t>(aContour.size()));
        for (int i = 0; i < 500; ++i)
        {
            SPoint2D p = {unit(rng) * 350.0f, unit(rng) * 350.0f};
            float r = unit(rng) * 40.0f;
            // Both conditions are strict, matching the rule that touching an edge refuses the
            // place, and they look at the whole contour without using the grid.
            bool bExpected =
                PointInPolygon(p, aContour.data(), n) == ppINSIDE &&
                PointPolygonEdgesDistanceSq(p, aContour.data(), static_cast<uint32_t>(n)) > r * r;
            ASSERT_EQ(map.IsPlaceFree(r, p, nullptr, false), bExpected) << p.x << ", " << p.y << " r " << r;
        }
    }
}

TEST(VectorMapCells, ANewContourReplacesWhatThePlaceTestKnewOfTheOldOne)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(350.0f, 10);
    std::vector<SPoint2D> aWide = Square(10.0f, 10.0f, 330.0f), aSmall = Square(100.0f, 100.0f, 50.0f);
    map.SetContour(aWide.data(), 4);
    EXPECT_TRUE(map.IsPlaceFree(1.0f, {50.0f, 50.0f}, nullptr, false));
    // (50, 50) is inside the wide square, 10 to 340, and outside the small one, 100 to 150; an
    // answer kept from the first contour would still say free.
    map.SetContour(aSmall.data(), 4);
    EXPECT_FALSE(map.IsPlaceFree(1.0f, {50.0f, 50.0f}, nullptr, false));
    // A new grid, with cells of 70 in place of 35, must keep the contour: (125, 125) is 25 from
    // each of its edges and (50, 50) stays outside.
    map.SetGrid({0.0f, 0.0f}, 350.0f, 5);
    EXPECT_TRUE(map.IsPlaceFree(1.0f, {125.0f, 125.0f}, nullptr, false));
    EXPECT_FALSE(map.IsPlaceFree(1.0f, {50.0f, 50.0f}, nullptr, false));
}
