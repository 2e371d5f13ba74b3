#pragma once

#include <cstdint>

// How far the coarse surface strays from the heights, in height units: the measure behind the
// error map and the local variances. Both take their numbers from here, so that a local variance
// computed after a change equals what a full build stores.

// The largest |height - plane| over every grid vertex inside the triangle (edges included), the
// plane through its three corner heights. Corners must lie inside the grid.
float TriangleError(int32_t nAX, int32_t nAY, int32_t nBX, int32_t nBY, int32_t nCX, int32_t nCY);

// The level at which vertex (x, y) splits: 1 + the smaller count of trailing zero bits of x and y
// (0 counting as more than any); bCentre tells a square centre (equal counts) from an edge midpoint.
int32_t SplitLevelOf(int32_t nX, int32_t nY, bool& bCentre);

// The error of the square of level l whose centre is (x, y), split by its diagonal: from lower left to
// upper right when its column plus row is even, the other one when odd.
float SquareError(int32_t nX, int32_t nY, int32_t nLevel);
// The error of the edge midpoint (x, y) of level l: the triangles on both sides of its edge that lie
// inside the map. bHorizontal for an edge along x.
float MidpointError(int32_t nX, int32_t nY, int32_t nLevel, bool bHorizontal);

// The error of any vertex but the four map corners, by what it splits.
float SplitVertexError(int32_t nX, int32_t nY);

// One byte per error, rounded up so that the decoded error is never below the true one.
uint8_t EncodeError(float fError);
float DecodeError(int32_t nCode);
