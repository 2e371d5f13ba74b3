#pragma once

// The wall grid: wall towers stand on the nodes (15 i, 15 j) of a square grid, a wall section joins
// a node to one of its eight neighbours, straight or diagonal, and a section that cannot stand
// whole may be built as eight eighths. Plain arithmetic, shared by the wall planner, the fortress
// plan, gates and the player's placement.

#include "core/CMatrix3.h"
#include "core/Geometry2D.h"

#include <cstdint>

constexpr float WALL_GRID_STEP = 15.0f;
// The single-precision reciprocal the node index is taken with; kept as written so that every
// caller rounds a coordinate the same way.
constexpr float WALL_GRID_INVERSE = 0.06666667f;
constexpr int WALL_EIGHTHS = 8;

// The node index of a coordinate: the nearest node, halves upward, truncated toward zero (the map's
// coordinates are not negative). Clamped so that a coordinate from outside data stays an int.
int32_t WallNodeIndex(float fCoordinate);
// The nearest node's position (node index × 15 on both axes).
SPoint2D SnapToGridNode(SPoint2D pt);

// The wall piece between a point's nearest node and the neighbour in the point's direction from
// that node: the piece's midpoint, its orientation (rows (cos a, sin a, 0), (-sin a, cos a, 0),
// (0, 0, 1) with a the direction's heading less a quarter turn), whether it is diagonal, the node
// and the direction (each component -1, 0 or 1). False when the point is the node itself (no
// direction); the outputs then describe a piece of no length at the node.
struct SWallGridSnap
{
    SPoint2D m_ptPlace{0.0f, 0.0f};
    CMatrix3 m_mOrientation;
    bool m_bDiagonal = false;
    int32_t m_nNodeX = 0;
    int32_t m_nNodeY = 0;
    int32_t m_nDirX = 0;
    int32_t m_nDirY = 0;
};
bool SnapToWallGrid(SPoint2D pt, SWallGridSnap& snap);
