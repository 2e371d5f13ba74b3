/*
 * Maps free points onto the wall grid. Rounding to a node index comes first and everything else
 * builds on it; SnapToWallGrid then reduces the offset from that node to one of eight directions
 * and derives the piece's heading and midpoint.
 */
#include "players/WallGrid.h"

#include <cmath>

namespace
{
// Far beyond any map; keeps the conversion to int defined for any float from outside data.
constexpr float NODE_COORDINATE_LIMIT = 1.0e7f;
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

// On a unit vector the 0.5 threshold makes a direction diagonal between 30 and 60 degrees off an
// axis, and straight otherwise.
int32_t Sign(float f)
{
    return f > 0.5f ? 1 : (f < -0.5f ? -1 : 0);
}
} // namespace

int32_t WallNodeIndex(float fCoordinate)
{
    float fIndex = fCoordinate * WALL_GRID_INVERSE + 0.5f;
    // Written as a negated test so that NaN, which fails every comparison, enters the branch too
    // and becomes 0.
    if (!(fIndex > -NODE_COORDINATE_LIMIT))
        fIndex = std::isnan(fIndex) ? 0.0f : -NODE_COORDINATE_LIMIT;
    if (fIndex > NODE_COORDINATE_LIMIT)
        fIndex = NODE_COORDINATE_LIMIT;
    return static_cast<int32_t>(fIndex);
}

SPoint2D SnapToGridNode(SPoint2D pt)
{
    return {float(WallNodeIndex(pt.x)) * WALL_GRID_STEP, float(WallNodeIndex(pt.y)) * WALL_GRID_STEP};
}

bool SnapToWallGrid(SPoint2D pt, SWallGridSnap& snap)
{
    snap.m_nNodeX = WallNodeIndex(pt.x);
    snap.m_nNodeY = WallNodeIndex(pt.y);
    const SPoint2D ptNode{float(snap.m_nNodeX) * WALL_GRID_STEP, float(snap.m_nNodeY) * WALL_GRID_STEP};
    // For (20, 16) the node is (1, 1) at (15, 15) and the offset (5, 1) gives direction (1, 0), so
    // the midpoint is (22.5, 15).
    SPoint2D v = pt - ptNode;
    const float fLengthSq = v.x * v.x + v.y * v.y;
    if (fLengthSq > GEOM_ZERO_LENGTH_SQ)
    {
        const float fLength = std::sqrt(fLengthSq);
        v = {v.x / fLength, v.y / fLength};
    }
    else
        v = {0.0f, 0.0f};
    snap.m_nDirX = Sign(v.x);
    snap.m_nDirY = Sign(v.y);
    float fHeading = std::atan2(float(snap.m_nDirY), float(snap.m_nDirX)) - PI / 2.0f;
    fHeading = std::fmod(fHeading, TWO_PI);
    if (fHeading > PI)
        fHeading -= TWO_PI;
    else if (fHeading < -PI)
        fHeading += TWO_PI;
    // Leaves the heading in 0 to 2 pi: direction (1, 1) gives -pi/4, stored as 7 pi/4.
    if (fHeading < 0.0f)
        fHeading += TWO_PI;
    snap.m_mOrientation.SetRotationZ(fHeading);
    snap.m_bDiagonal = snap.m_nDirX != 0 && snap.m_nDirY != 0;
    snap.m_ptPlace = {(float(snap.m_nNodeX) + float(snap.m_nDirX) * 0.5f) * WALL_GRID_STEP,
                      (float(snap.m_nNodeY) + float(snap.m_nDirY) * 0.5f) * WALL_GRID_STEP};
    return snap.m_nDirX != 0 || snap.m_nDirY != 0;
}
