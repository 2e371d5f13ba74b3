/*
 * Caches, for each cell of the height grid, the planes of its two triangles and a copy of its
 * corner heights, so that a height query need not derive them again. The cache is a row-major
 * square array whose side is kept beside it; the two change together, and a null array goes with
 * side 0. Whoever writes heights must have the touched cells refilled, and a change of grid size
 * leads to a full rebuild.
 */
#include "landscape/CHeightField.h"

#include <algorithm>
#include <cstring>
#include <new>

STriangleCell* g_pTriangleCells = nullptr;

namespace
{
int32_t s_nTriangleCells = 0; // the side the cache was built for

void FillCell(STriangleCell& cell, int32_t nX, int32_t nY)
{
    const int32_t nSide = g_nHeightSide;
    const int16_t* p = g_pHeights + static_cast<ptrdiff_t>(nY) * nSide + nX;
    // The cell needs a vertex to its right and one below it, so nX and nY must stay below
    // g_nHeightSide - 1.
    const int32_t h00 = p[0], h10 = p[1], h01 = p[nSide], h11 = p[nSide + 1];
    const int32_t nOdd = (nX + nY) & 1;
    for (int32_t nFirst = 1; nFirst >= 0; --nFirst)
    {
        const STrianglePlane plane = TrianglePlane(h00, h10, h01, h11, nOdd, nFirst);
        // The plane for nFirst = 1 lands in floats 0 to 2, the one for nFirst = 0 in floats 3 to
        // 5.
        float* pPlane = cell.m_afPlanes + (nFirst ^ 1) * 3;
        pPlane[0] = static_cast<float>(plane.m_nBase);
        pPlane[1] = static_cast<float>(plane.m_nSlopeX);
        pPlane[2] = static_cast<float>(plane.m_nSlopeY);
    }
    std::memcpy(&cell.m_nNearRow, p, sizeof cell.m_nNearRow);
    std::memcpy(&cell.m_nFarRow, p + nSide, sizeof cell.m_nFarRow);
}

// The cells that have a corner in vertices x0 ... x1 - 1, y0 ... y1 - 1, clamped to the grid.
void FillCells(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    const int32_t N = s_nTriangleCells;
    // Vertex x is a corner of cells x - 1 and x: for x0 = 2, x1 = 3 the loop fills cells 1 and 2.
    // The exclusive end needs no shift, only the clamp, as the last vertex has no cell of its own.
    nX0 = std::max(nX0 - 1, 0);
    nY0 = std::max(nY0 - 1, 0);
    nX1 = std::min(nX1, N);
    nY1 = std::min(nY1, N);
    for (int32_t y = nY0; y < nY1; ++y)
        for (int32_t x = nX0; x < nX1; ++x)
            FillCell(g_pTriangleCells[static_cast<ptrdiff_t>(y) * N + x], x, y);
}
} // namespace

void FreeTriangleCells()
{
    delete[] g_pTriangleCells;
    g_pTriangleCells = nullptr;
    s_nTriangleCells = 0;
}

void RebuildTriangleCells()
{
    const int32_t N = g_nHeightCells;
    if (g_pHeights == nullptr || N < 1 || N > MAX_TRIANGLE_CELLS)
    {
        FreeTriangleCells();
        return;
    }
    if (g_pTriangleCells == nullptr || s_nTriangleCells != N)
    {
        FreeTriangleCells();
        g_pTriangleCells = new (std::nothrow) STriangleCell[static_cast<size_t>(N) * static_cast<size_t>(N)];
        if (g_pTriangleCells == nullptr)
            return; // the query answers from the grid alone
        // Set only once the array exists, so that a failed allocation leaves null and 0 together.
        s_nTriangleCells = N;
    }
    FillCells(0, 0, N + 1, N + 1);
}

void UpdateTriangleCells(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    // A cache of another grid's size is useless and would be read out of bounds: start again.
    if (g_pTriangleCells == nullptr || s_nTriangleCells != g_nHeightCells || g_pHeights == nullptr)
    {
        RebuildTriangleCells();
        return;
    }
    FillCells(nX0, nY0, nX1, nY1);
}

bool TriangleCellsMatchGrid()
{
    if (g_pTriangleCells == nullptr || g_pHeights == nullptr || s_nTriangleCells != g_nHeightCells)
        return false;
    const int32_t N = s_nTriangleCells;
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x)
        {
            STriangleCell expected;
            FillCell(expected, x, y);
            // Comparing bytes relies on FillCell writing every byte of a cell: a new field or
            // padding it left unset would make equal cells differ.
            if (std::memcmp(&expected, &g_pTriangleCells[static_cast<ptrdiff_t>(y) * N + x],
                            sizeof expected) != 0)
                return false;
        }
    return true;
}
