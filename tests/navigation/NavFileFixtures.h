#pragma once

// The maps behind the navigation files' tests, fuzz seeds and benchmarks: the ridge field marked
// into an obstacle map, and a small built vector map with one of each thing its dump holds.
#include "NavLinksTestBed.h"
#include "RidgeField.h"
#include "navigation/CObstacleMap.h"

// The grid of the dump fixture: 2 x 2 cells of 35.
constexpr SVectorMapGrid DUMP_FIXTURE_GRID{{0.0f, 0.0f}, 70.0f, 2};

// The ridge field's steep cells marked as the slope scan marks them: nodes no smaller than two
// cells while marking.
inline void MarkRidge(CObstacleMap& map, const SRidgeField& field)
{
    const float fMinNodeSize = map.GetMinNodeSize();
    map.SetMinNodeSize(SRidgeField::CELL);
    for (int y = 0; y < SRidgeField::CELLS; ++y)
        for (int x = 0; x < SRidgeField::CELLS; ++x)
            if (field.IsCellSteep(x, y))
                map.SetTerrainInRect(SRidgeField::CellRect(x, y), false);
    map.SetMinNodeSize(fMinNodeSize);
}

inline SRect2D RidgeMapRect()
{
    return {SRidgeField::SIDE, 0.0f, 0.0f, SRidgeField::SIDE};
}

// The dump fixture on the bed's landscape: a boundary with its contour nodes, a rectangle
// handicap, the links of the landscape, a polygon of owner 7 with its ring of nodes, and a blocked
// link between two nodes of their own at (20, 60) and (30, 62).
struct SDumpFixture
{
    CHandicap* pPolygon = nullptr;
    uint32_t dwA = 0, dwB = 0;
};

inline SDumpFixture BuildDumpFixture(CNavLinksTestBed& bed)
{
    SDumpFixture fixture;
    CVectorMap& map = bed.MakeGrid(DUMP_FIXTURE_GRID.fSide, DUMP_FIXTURE_GRID.dwCells);
    const SPoint2D aBoundary[] = {{2, 2}, {68, 2}, {68, 68}, {2, 68}};
    map.SetContour(aBoundary, 4);
    map.BuildContourNodes();
    map.AddRectHandicap(SRect2D{20, 10, 14, 16}, false, false);
    map.BuildLinksForLandscape();
    const SPoint2D aPolygon[] = {{40, 40}, {50, 42}, {44, 52}};
    fixture.pPolygon = map.AddPolygonHandicap(aPolygon, 3, true, false, 7, false);
    fixture.dwA = map.NewNode({20, 60}, 0);
    fixture.dwB = map.NewNode({30, 62}, 0);
    map.AddNodeToCell(0, fixture.dwA, nullptr);
    map.AddNodeToCell(0, fixture.dwB, nullptr);
    bed.m_Store.LinkPair(fixture.dwA, fixture.dwB, 10.2f, true);
    return fixture;
}
