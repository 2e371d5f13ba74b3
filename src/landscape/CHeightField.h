#pragma once

#include "core/CRectSet.h"
#include "core/CVector3.h"
#include "core/Math.h"
#include "landscape/TerrainParameters.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class CBinaryFile;
class CLandscapeData;
class CTgaImage;

// The one height grid of the current terrain: (N + 1) x (N + 1) signed 16-bit heights in height
// units, row y after row y, N = 2^n cells a side. Null while no terrain is loaded. Height morphs,
// light spots and lightmaps write it directly through the pointers below; whoever changes heights
// brings the pyramid up to date (UpdateHeightPyramid) and, to have the change survive a saved game,
// asks GetCellPointer to record the rectangle.
extern int16_t* g_pHeights;
extern int32_t g_nHeightCells;  // N
extern int32_t g_nHeightLevels; // n
extern int32_t g_nHeightSide;   // N + 1, also the row stride in heights

// The height of vertex (x, y); the caller keeps x and y inside 0 ... N.
inline int32_t HeightAt(int32_t nX, int32_t nY)
{
    return g_pHeights[nY * g_nHeightSide + nX];
}

// The surface height in metres at grid point (gx, gy), in cells: 0 <= gx, gy <= N, with a grid
// loaded (the caller checks both). The far map edge belongs to the last cell.
//
// Every triangle is a plane base + fx sx + fy sy over its cell, with integer base and slopes. An
// even cell's diagonal runs from (0, 0) to (1, 1) and its first triangle lies below it (fy <= fx);
// an odd cell's runs from (1, 0) to (0, 1) and its first triangle is the near one (fx + fy <= 1). A
// point on the diagonal belongs to the first triangle. Slopes: first triangles take h10 - h00 along
// x, second ones h11 - h01; along y an even first or odd second triangle takes h11 - h10, the others
// h01 - h00; only the odd second triangle is not based at h00.
//
// The plane of one triangle: the cell's corners, its parity (x + y odd) and which triangle. The
// choice is made with bit masks: a select would become a branch that mispredicts on every other
// call.
struct STrianglePlane
{
    int32_t m_nBase;
    int32_t m_nSlopeX;
    int32_t m_nSlopeY;
};

inline STrianglePlane TrianglePlane(int32_t h00, int32_t h10, int32_t h01, int32_t h11, int32_t nOdd,
                                    int32_t nFirst)
{
    const int32_t mFirst = -nFirst, mFromBase = -(1 ^ nOdd ^ nFirst);
    return {h00 + ((h10 + h01 - h11 - h00) & -(nOdd & (nFirst ^ 1))),
            ((h10 - h00) & mFirst) | ((h11 - h01) & ~mFirst),
            ((h01 - h00) & mFromBase) | ((h11 - h10) & ~mFromBase)};
}

// This form states the rule one triangle at a time; builds without SSE2 use it, and the tests hold
// the vector form below to it bit for bit.
inline float SurfaceHeightAtScalar(float gx, float gy)
{
    const int32_t nLast = g_nGridCells - 1;
    const int32_t ix = FloorToIndex(gx, 0, nLast), iy = FloorToIndex(gy, 0, nLast);
    const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
    const int32_t nSide = g_nHeightSide;
    const int16_t* pCell = g_pHeights + static_cast<ptrdiff_t>(iy) * nSide + ix;
    const int32_t nOdd = (ix + iy) & 1;
    const int32_t nBelow = fy <= fx, nNear = fx + fy <= 1.0f;
    const int32_t nFirst = nBelow ^ ((nBelow ^ nNear) & -nOdd);
    const STrianglePlane plane =
        TrianglePlane(pCell[0], pCell[1], pCell[nSide], pCell[nSide + 1], nOdd, nFirst);
    const float fBase = static_cast<float>(plane.m_nBase), fSlopeX = static_cast<float>(plane.m_nSlopeX),
                fSlopeY = static_cast<float>(plane.m_nSlopeY);
    return (fBase + fx * fSlopeX + fy * fSlopeY) * g_fHeightScale;
}

// A cache for the query: each cell's two planes as floats (exact: every value is an integer below
// 2^18) beside the corner heights they were made from, 32 bytes a cell in one aligned block. The
// query takes a plane only while the stored corners equal the grid's, so a cell that some writer
// changed without telling the cache is answered from the grid, never wrongly; refreshing after a
// change (UpdateTriangleCells, which UpdateHeightPyramid calls) only brings the speed back.
struct alignas(32) STriangleCell
{
    float m_afPlanes[6]; // base, slope x, slope y of the first triangle, then of the second
    uint32_t m_nNearRow; // h00 and h10 as they lie in the grid
    uint32_t m_nFarRow;  // h01 and h11
};
static_assert(sizeof(STriangleCell) == 32);

// N x N cells, row y after row y, while a grid of at most MAX_TRIANGLE_CELLS a side is loaded;
// larger grids go without (32 bytes a cell: 32 MB at 1024).
extern STriangleCell* g_pTriangleCells;
constexpr int32_t MAX_TRIANGLE_CELLS = 1024;

// Builds the cache for the whole grid (frees it without a grid, for a larger one or when memory is
// short), refreshes the cells around a changed vertex rectangle (x1, y1 exclusive), frees it.
void RebuildTriangleCells();
void UpdateTriangleCells(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1);
void FreeTriangleCells();
// True when the cache exists and every cell holds the grid's corners and their planes.
bool TriangleCellsMatchGrid();

#if defined(__SSE2__)
// The hottest query in the program (units, scenery, cameras and missiles stand on it), so it is
// inline and vectorised: the four planes a cell can hold (even first, even second, odd first, odd
// second) are evaluated side by side from the cell's four corners, and the lane of the point's
// triangle is taken. Each lane performs exactly the scalar form's float operations on the same
// integer values, so the results are the same bits. g holds (gx, gy) in its two low lanes.
// Clamping before truncating gives the same cell as truncating before clamping, for
// the non-negative coordinates the callers pass.
//
// A cell the cache holds is answered with its one plane; otherwise the time goes into the chain
// from the corner loads to the result: keep it short. The corners become floats without a
// conversion: 0x4B00 above the 16-bit height with its sign bit flipped is the float 2^23 + 2^15 + h,
// exact for every int16, so the differences (the slopes, the odd second base) come out exact and only the
// base needs the offset taken away. Every sum stays below 2^24, where floats hold integers exactly. Always
// inlined: left to itself the compiler calls it once it holds both paths, and the call with its spills costs
// more than the whole query.
[[gnu::always_inline]] inline float SurfaceHeightAtCells(__m128 g)
{
    const __m128i vCell = _mm_cvttps_epi32(_mm_min_ps(g, _mm_set1_ps(static_cast<float>(g_nGridCells - 1))));
    const __m128 vFraction = _mm_sub_ps(g, _mm_cvtepi32_ps(vCell));
    const int32_t ix = _mm_cvtsi128_si32(vCell), iy = _mm_cvtsi128_si32(_mm_shuffle_epi32(vCell, 1));
    const float fx = _mm_cvtss_f32(vFraction), fy = _mm_cvtss_f32(_mm_shuffle_ps(vFraction, vFraction, 1));
    const int32_t nOdd = (ix + iy) & 1;
    const int32_t nBelow = fy <= fx, nNear = fx + fy <= 1.0f;
    const int32_t nFirst = nBelow ^ ((nBelow ^ nNear) & -nOdd);
    const int32_t nSide = g_nHeightSide;
    const int16_t* pCell = g_pHeights + static_cast<ptrdiff_t>(iy) * nSide + ix;
    uint32_t nNearRow, nFarRow; // (h00, h10) and (h01, h11)
    std::memcpy(&nNearRow, pCell, sizeof nNearRow);
    std::memcpy(&nFarRow, pCell + nSide, sizeof nFarRow);
    if (g_pTriangleCells != nullptr)
    {
        const STriangleCell& cell = g_pTriangleCells[static_cast<ptrdiff_t>(iy) * g_nHeightCells + ix];
        if (((cell.m_nNearRow ^ nNearRow) | (cell.m_nFarRow ^ nFarRow)) == 0)
        {
            // Scalar intrinsics: the compiler may not fuse these into a multiply-add, which would
            // round once where the rule rounds twice.
            const float* pPlane = cell.m_afPlanes + (nFirst ^ 1) * 3;
            const __m128 vHeight =
                _mm_add_ss(_mm_add_ss(_mm_load_ss(pPlane), _mm_mul_ss(vFraction, _mm_load_ss(pPlane + 1))),
                           _mm_mul_ss(_mm_shuffle_ps(vFraction, vFraction, 1), _mm_load_ss(pPlane + 2)));
            return _mm_cvtss_f32(_mm_mul_ss(vHeight, _mm_set_ss(g_fHeightScale)));
        }
    }
    const __m128i vRows = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(nNearRow)),
                                             _mm_cvtsi32_si128(static_cast<int32_t>(nFarRow)));
    // h00, h10, h01, h11, each plus 2^23 + 2^15
    const __m128 h = _mm_castsi128_ps(_mm_unpacklo_epi16(
        _mm_xor_si128(vRows, _mm_set1_epi16(static_cast<int16_t>(0x8000))), _mm_set1_epi16(0x4B00)));
    // h10 - h00, h11 - h01, h11 - h10, h01 - h00: the slopes of all four planes
    const __m128 vSlopes = _mm_sub_ps(_mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 3, 3, 1)),
                                      _mm_shuffle_ps(h, h, _MM_SHUFFLE(0, 1, 2, 0)));
    // Lane 1 h10 - (h10 - h00) = h00, lane 2 h01 - (h11 - h10): the odd second plane's base.
    const __m128 vOddBase = _mm_sub_ps(h, _mm_shuffle_ps(vSlopes, vSlopes, _MM_SHUFFLE(2, 2, 0, 0)));
    // Lanes: even second, even first, odd second, odd first, so that the lane is 2 odd + first.
    const __m128 vBase =
        _mm_sub_ps(_mm_shuffle_ps(h, vOddBase, _MM_SHUFFLE(1, 2, 0, 0)), _mm_set1_ps(8388608.0f + 32768.0f));
    // fx (h10 - h00), fx (h11 - h01), fy (h11 - h10), fy (h01 - h00)
    const __m128 vTerms = _mm_mul_ps(vSlopes, _mm_shuffle_ps(vFraction, vFraction, _MM_SHUFFLE(1, 1, 0, 0)));
    const __m128 vPlane =
        _mm_add_ps(_mm_add_ps(vBase, _mm_shuffle_ps(vTerms, vTerms, _MM_SHUFFLE(0, 1, 0, 1))),
                   _mm_shuffle_ps(vTerms, vTerms, _MM_SHUFFLE(3, 2, 2, 3)));
    alignas(16) float afHeights[4];
    _mm_store_ps(afHeights, _mm_mul_ps(vPlane, _mm_set1_ps(g_fHeightScale)));
    return afHeights[nOdd * 2 + nFirst];
}
#endif

inline float SurfaceHeightAt(float gx, float gy)
{
#if defined(__SSE2__)
    return SurfaceHeightAtCells(_mm_unpacklo_ps(_mm_set_ss(gx), _mm_set_ss(gy)));
#else
    return SurfaceHeightAtScalar(gx, gy);
#endif
}

// The address of vertex (x, y)'s height and the row stride in bytes. No bounds check.
void GetHeightFieldPointer(int32_t nX, int32_t nY, int16_t*& pHeight, int32_t& nStride);

// Sides of a stored grid: n from 1 to 15 (2 to 32,768 cells).
constexpr int32_t MIN_HEIGHT_LEVELS = 1;
constexpr int32_t MAX_HEIGHT_LEVELS = 15;

// log2 of N when N is a power of two with MIN_HEIGHT_LEVELS <= n <= MAX_HEIGHT_LEVELS, else -1.
int32_t GridLevelsOf(int32_t nCells);

class CHeightField
{
public:
    CHeightField();
    ~CHeightField();
    CHeightField(const CHeightField&) = delete;
    CHeightField& operator=(const CHeightField&) = delete;

    // Frees the grid and forgets the changed rectangles; the sizes go to 0.
    void Free();

    // A new grid of 2^n cells from a grey picture: vertex (x, y) takes the grey g of column x, row y
    // as g x 20 - 2550. With bSquare the picture covers N x N vertices and the last row and column
    // repeat their neighbours; otherwise it covers all N + 1. False (and no grid) when the picture
    // is too small for that or the grid cannot be allocated.
    bool CreateFromPicture(int32_t nLevels, const CTgaImage& picture, bool bSquare);

    // The heights section of a landscape file: marker, N, side, n (2 bytes each), the heights, marker.
    // The file's own N is nCells; anything that disagrees with it, or more heights than the file
    // holds, refuses the section. 8-bit files hold one byte b a height, meaning 20 x b - 2550.
    bool Read(CBinaryFile& file, bool bEightBit, int32_t nCells);
    bool Write(CBinaryFile& file) const;

    // The unit normal at vertex (x, y), each triangle around it weighted by its angle there.
    CVector3& GetVertexNormal(CVector3& vOut, int32_t nX, int32_t nY) const;

    // Hands the grid to a parked landscape and takes it back, without copying.
    void MoveToSnapshot(CLandscapeData& data);
    void MoveFromSnapshot(CLandscapeData& data);

    // Changed rectangles (x1, y1 exclusive, in vertices).
    // The address and row stride in bytes of vertex (x0, y0); with bRecord the rectangle first joins
    // the changed set, which is what a saved game keeps of the terrain. No bounds check: callers
    // clamp their rectangles to the grid.
    void GetCellPointer(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1, int16_t*& pHeight,
                        int32_t& nStride, bool bRecord);
    bool HasChanges() const;
    // The saved-game part of the terrain: the changed rectangles, then their heights. Loading checks
    // every rectangle against the grid, then brings the pyramid and the error map (local variances of
    // nVarianceLevels levels) up to date for each.
    bool SaveLoad(CBinaryFile& file, bool bSave, int32_t nVarianceLevels);
    // Hands the bounding rectangle of all changes to the navigation map's obstacle rebuild; false when
    // nothing changed, else the rebuild's answer.
    bool RebuildNavigation(bool (*pfnRebuildObstacles)(void* pMap, int32_t nX0, int32_t nY0, int32_t nX1,
                                                       int32_t nY1),
                           void* pMap) const;

private:
    void ClearChanges();
    void MoveChangesTo(CLandscapeData& data);
    void MoveChangesFrom(CLandscapeData& data);

    // Allocates a zeroed grid for n; false when n is out of range or memory is short.
    bool Allocate(int32_t nLevels);

    uint8_t m_bAlive; // set from construction to destruction: the grid is usable
    // Every rectangle whose heights were changed with recording asked for since the grid was made,
    // as disjoint pieces; origin (0, 0), extent 2^(n + 1).
    CRectSet m_Changes;
};

extern CHeightField g_HeightField;
