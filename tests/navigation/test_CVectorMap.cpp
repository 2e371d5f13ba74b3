/*
 * Checks the grid side of the vector map: how a radius picks a size class, a point its cell and a
 * rectangle its run of cells, and how nodes are found through the lists the cells keep. Cells are
 * numbered row by row from the bottom left, and -1 stands for no cell. Nodes live in a store
 * outside the map, while the cells hold only their handles, which is why clearing the grid leaves
 * the nodes alive.
 */
#include "VectorMapTestBed.h"

#include <gtest/gtest.h>

#include <vector>

// The limits are 0.7 and 1.5, and each limit belongs to the class above it: 0.69 gives class 0,
// 0.7 class 1 and 1.5 class 2. Larger radii have no further class.
TEST(VectorMap, SizeClassOfARadius)
{
    struct SCase
    {
        float fRadius;
        int nClass;
    };
    for (SCase c : {SCase{0.0f, 0},
                    {0.6f, 0},
                    {0.69f, 0},
                    {0.7f, 1},
                    {1.0f, 1},
                    {1.49f, 1},
                    {1.5f, 2},
                    {4.0f, 2},
                    {100.0f, 2}})
        EXPECT_EQ(CVectorMap::GetSizeClass(c.fRadius), c.nClass) << c.fRadius;
    EXPECT_EQ(GetSizeClassRadius(3), 0.7f) << "classes out of range walk with the smallest radius";
}

TEST(VectorMap, CellOfAPointOnATenByTenMapOfSide350)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(350.0f, 10);
    struct SCase
    {
        SPoint2D p;
        int32_t nCol, nRow;
    };
    for (SCase c : {SCase{{0.0f, 0.0f}, 0, 0},
                    {{35.0f, 0.0f}, 1, 0}, // the bias moves a grid line into the cell beyond it
                    {{34.99f, 70.0f}, 0, 2},
                    {{350.0f, 350.0f}, 9, 9}, // the far edge belongs to the last cell
                    {{350.1f, 10.0f}, -1, -1},
                    {{10.0f, -0.1f}, -1, -1}})
    {
        // The cells are 350 / 10 = 35 wide, so (34.99, 70) gives column 0 and row 2. A point
        // outside on one axis gets -1 for both column and row.
        SCellCoord cell = map.GetCellOfPoint(c.p);
        EXPECT_EQ(cell.nCol, c.nCol) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(cell.nRow, c.nRow) << c.p.x << ", " << c.p.y;
    }
    // Row times columns plus column: 2 * 10 + 3 = 23. Both coordinates are checked, as column 10
    // of row 0 would otherwise pass for cell 10.
    EXPECT_EQ(map.GetCellIndex(3, 2), 23);
    EXPECT_EQ(map.GetCellIndex(10, 0), -1);
    EXPECT_EQ(map.GetCellIndex(0, -1), -1);
}

TEST(VectorMap, CellRangeWalksRowAfterRowAndRefusesARectangleThatSticksOut)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(350.0f, 10);
    SCellRange range;
    std::vector<int32_t> aCells;
    // The rectangle is top 80, left 40, bottom 40, right 110. Divided by 35 that is columns 1 to 3
    // and rows 1 to 2, so the walk goes 11 to 13 and then jumps to 21.
    for (int32_t n = map.BeginCellRange({80.0f, 40.0f, 40.0f, 110.0f}, range); n >= 0;
         n = map.NextCellInRange(range))
        aCells.push_back(n);
    EXPECT_EQ(aCells, (std::vector<int32_t>{11, 12, 13, 21, 22, 23}));

    // A walk begun inside another leaves the outer walk where it was.
    SCellRange outer, inner;
    // The state of a walk is kept in the caller's SCellRange, not in the map. The outer walk
    // covers cells 0, 1, 10 and 11 and has given 0; the inner one has the single cell 88.
    map.BeginCellRange({40.0f, 0.0f, 0.0f, 40.0f}, outer);
    map.BeginCellRange({300.0f, 300.0f, 300.0f, 300.0f}, inner);
    EXPECT_EQ(map.NextCellInRange(outer), 1);
    EXPECT_EQ(map.NextCellInRange(inner), -1);

    for (SRect2D rc : {SRect2D{10.0f, -0.01f, 0.0f, 10.0f}, SRect2D{400.0f, 10.0f, 0.0f, 20.0f}})
        EXPECT_EQ(map.BeginCellRange(rc, range), -1);
}

TEST(VectorMap, AOneCellMapWalksItsCellForAnyRectangle)
{
    CVectorMap map;
    // A map of one cell answers 0 without looking at the rectangle, even one far outside its
    // square of side 10. Larger grids refuse such a rectangle.
    ASSERT_TRUE(map.SetGrid({5.0f, 5.0f}, 10.0f, 1));
    SCellRange range;
    EXPECT_EQ(map.BeginCellRange({1000.0f, 900.0f, 900.0f, 1000.0f}, range), 0);
    EXPECT_EQ(map.NextCellInRange(range), -1);
}

TEST(VectorMap, ExitOfAnEdgeWrapsPastTheEndOfTheContour)
{
    CVectorMap map;
    std::vector<SPoint2D> aContour = {{0, 0}, {4, 0}, {6, 2}, {6, 5}, {3, 7}, {0, 5}, {-1, 2}};
    map.SetContour(aContour.data(), 7);
    int32_t nExit = -1;
    EXPECT_FALSE(map.FindExitOfEdge(6, 0, &nExit)) << "no exits";
    map.m_pExits = new SVectorMapExit[1];
    map.m_dwExits = 1;
    // From vertex 5 to vertex 1 the exit wraps round the seven points and covers the edges (5, 6),
    // (6, 0) and (0, 1). The edge (1, 2) only touches its last vertex and is outside.
    map.m_pExits[0].m_nFirst = 5;
    map.m_pExits[0].m_nLast = 1;
    EXPECT_TRUE(map.FindExitOfEdge(6, 0, &nExit));
    EXPECT_EQ(nExit, 0);
    EXPECT_TRUE(map.FindExitOfEdge(5, 6, nullptr));
    EXPECT_TRUE(map.FindExitOfEdge(0, 1, nullptr));
    EXPECT_FALSE(map.FindExitOfEdge(2, 3, nullptr));
    EXPECT_FALSE(map.FindExitOfEdge(1, 2, nullptr));
    EXPECT_FALSE(map.FindExitOfEdge(6, 7, nullptr)) << "an index past the contour";
}

TEST(VectorMap, ABorderNodeIsFoundInTheNeighbourCellThatStoresIt)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    // Stored by cell (1, 1) but, by rounding, lying in cell (0, 1), left of it.
    uint32_t border = map.NewNode({9.998f, 15.0f}, nfBORDER);
    uint32_t inner = map.NewNode({9.998f, 16.0f}, 0);
    int32_t nCell11 = map.GetCellIndex(1, 1);
    map.GetCell(nCell11)->m_Nodes.GetList(1)->Add(border);
    map.GetCell(nCell11)->m_Nodes.GetList(1)->Add(inner);
    int nClass = -1;
    EXPECT_EQ(map.FindNodeCell(border, &nClass), nCell11);
    EXPECT_EQ(nClass, 1);
    // Both nodes lie in column 0 by their x of 9.998, but only the border flag makes the search go
    // on to the neighbouring cells. A failed search also sets the class to -1, so no old value is
    // left.
    EXPECT_EQ(map.FindNodeCell(inner, &nClass), -1) << "a plain node is looked for in its own cell only";
    EXPECT_EQ(nClass, -1);
}

TEST(VectorMap, CellNodesTakeTheBorderNodesOfTheCellsRightAboveAndAboveRight)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    auto add = [&](int32_t nCol, int32_t nRow, uint32_t dwFlags)
    {
        uint32_t h = map.NewNode(map.GetCellRect(nCol, nRow).GetCentre(), dwFlags);
        map.GetCell(map.GetCellIndex(nCol, nRow))->m_Nodes.GetList(0)->Add(h);
        return h;
    };
    uint32_t own = add(1, 1, 0);
    uint32_t right = add(2, 1, nfBORDER);
    add(2, 1, 0); // not a border node: not gathered
    // A node flagged nfDUMPED is gathered from a neighbour just as one flagged nfBORDER is.
    uint32_t above = add(1, 2, nfDUMPED);
    uint32_t aboveRight = add(2, 2, nfBORDER);
    add(0, 1, nfBORDER); // left: not gathered
    uint32_t foreign = map.NewNode({15.0f, 15.0f}, 0);
    map.GetCell(map.GetCellIndex(1, 1))->m_ForeignNodes.GetList(0)->Add(foreign);

    CDynArray<uint32_t> aNodes(10);
    aNodes.Add(999); // emptied first
    map.GetCellNodes(1, 1, 0, aNodes);
    // The order is part of the check: the cell's own list, its foreign nodes, then the cells
    // right, above and above right.
    EXPECT_EQ(std::vector<uint32_t>(aNodes.begin(), aNodes.end()),
              (std::vector<uint32_t>{own, foreign, right, above, aboveRight}));
    map.GetNeighbourhoodNodes(1, 1, 0, aNodes);
    // Here flags do not matter: own 1, foreign 1, right 2, above 1, above right 1 and left 1 make
    // 7.
    EXPECT_EQ(aNodes.GetSize(), 7) << "own, foreign and every neighbour's whole list";
    map.GetCellNodes(5, 1, 0, aNodes);
    EXPECT_EQ(aNodes.GetSize(), 7) << "a cell out of range leaves the list alone";
}

TEST(VectorMap, ClearEmptiesTheGridButKeepsTheNodes)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    map.m_HandicapPool.SetShift(8);
    uint32_t h = map.NewNode({1.0f, 1.0f}, 0);
    CVectorMapTestBed::AddRect(map, {5.0f, 1.0f, 1.0f, 5.0f});
    map.Clear();
    // The inverse cell size goes back to 1, not 0, and a point lookup on the empty grid gives -1.
    EXPECT_EQ(map.m_vInvCellSize.x, 1.0f);
    EXPECT_EQ(map.m_vInvCellSize.y, 1.0f);
    EXPECT_EQ(map.GetCellCount(), 0);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 0u);
    EXPECT_EQ(map.m_HandicapPool.GetShift(), 8u);
    EXPECT_EQ(map.GetNodeCount(), 1u);
    EXPECT_TRUE(bed.m_Store.IsLive(h));
    EXPECT_EQ(map.GetCellIndexOfPoint({1.0f, 1.0f}), -1);
}
