#include "core/Math.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float NORMAL_EPSILON = 1e-12f;

// One query's working values, in grid space: x and y in cells, z in height units; the segment is
// o + t d for t from 0 to 1.
struct SRay
{
    float ox, oy, oz;
    float dx, dy, dz;
    float sx, sy, sz;    // signs, +1 for a zero component
    float rdx, rdy, rdz; // reciprocals; a near-zero component gets a large finite one of its sign
    float ex, ey;        // the t that moves the segment by the grid epsilon along x and y
    bool bMajorX;
    int32_t nBase;
    // The hit: t and the hit triangle's plane normal in grid space.
    float t;
    float nx, ny, nz;
};

float Reciprocal(float d, float s, float fEpsilon)
{
    return std::fabs(d) <= fEpsilon ? s / fEpsilon : 1.0f / d;
}

// Narrows [t0, t1] to where the segment is within a block's height range; false when it never is.
bool ClipHeight(const SRay& ray, const SHeightRange& range, float& t0, float& t1)
{
    const float tLow = (static_cast<float>(range.m_nMin) - g_fHeightEpsilon - ray.oz) * ray.rdz;
    const float tHigh = (static_cast<float>(range.m_nMax) + g_fHeightEpsilon - ray.oz) * ray.rdz;
    if (ray.sz < 0.0f)
    {
        t0 = std::max(t0, tHigh);
        t1 = std::min(t1, tLow);
    }
    else
    {
        t0 = std::max(t0, tLow);
        t1 = std::min(t1, tHigh);
    }
    return t0 <= t1;
}

float Height(int32_t x, int32_t y)
{
    return static_cast<float>(HeightAt(x, y));
}

// One triangle with corner P = (px, py, ph), plane normal (nx, ny, nz) and the barycentric
// coordinates of a grid point in it; a hit strictly inside the segment with every barycentric at
// least -epsilon is kept when it is not behind the cell's best hit.
template <class TBarycentric>
void TestTriangle(const SRay& ray, float px, float py, float ph, float nx, float ny, float nz,
                  TBarycentric barycentric, float& tBest, float (&aBest)[3])
{
    const float D = nx * ray.dx + ny * ray.dy + nz * ray.dz;
    if (D == 0.0f)
        return;
    const float tt = (nx * (px - ray.ox) + ny * (py - ray.oy) + nz * (ph - ray.oz)) / D;
    if (!(tt > 0.0f && tt < 1.0f) || tt > tBest)
        return;
    float l0, l1, l2;
    barycentric(ray.ox + tt * ray.dx, ray.oy + tt * ray.dy, l0, l1, l2);
    const float e = -g_fGridEpsilon;
    if (l0 < e || l1 < e || l2 < e)
        return;
    tBest = tt;
    aBest[0] = nx;
    aBest[1] = ny;
    aBest[2] = nz;
}

// The two triangles of cell (x, y); the nearer hit wins, the second triangle on a tie.
bool TestCell(SRay& ray, int32_t x, int32_t y)
{
    const float h00 = Height(x, y), h10 = Height(x + 1, y), h01 = Height(x, y + 1),
                h11 = Height(x + 1, y + 1);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float tBest = 2.0f, aBest[3] = {0.0f, 0.0f, 0.0f};
    if (((x + y) & 1) == 0)
    {
        // Diagonal (x, y) - (x + 1, y + 1): below it {00, 10, 11}, above it {00, 01, 11}.
        TestTriangle(
            ray, fx, fy, h00, h10 - h00, h11 - h10, -1.0f,
            [fx, fy](float qx, float qy, float& a, float& b, float& c)
            {
                const float u = qx - fx, v = qy - fy;
                a = 1.0f - u;
                b = u - v;
                c = v;
            },
            tBest, aBest);
        TestTriangle(
            ray, fx, fy, h00, h11 - h01, h01 - h00, -1.0f,
            [fx, fy](float qx, float qy, float& a, float& b, float& c)
            {
                const float u = qx - fx, v = qy - fy;
                a = 1.0f - v;
                b = v - u;
                c = u;
            },
            tBest, aBest);
    }
    else
    {
        // Diagonal (x + 1, y) - (x, y + 1): {00, 10, 01}, then {10, 01, 11}.
        TestTriangle(
            ray, fx, fy, h00, -(h10 - h00), -(h01 - h00), 1.0f,
            [fx, fy](float qx, float qy, float& a, float& b, float& c)
            {
                const float u = qx - fx, v = qy - fy;
                a = 1.0f - u - v;
                b = u;
                c = v;
            },
            tBest, aBest);
        TestTriangle(
            ray, fx + 1.0f, fy, h10, -(h11 - h01), -(h11 - h10), 1.0f,
            [fx, fy](float qx, float qy, float& a, float& b, float& c)
            {
                const float u = qx - fx, v = qy - fy;
                a = 1.0f - v;
                b = 1.0f - u;
                c = u + v - 1.0f;
            },
            tBest, aBest);
    }
    if (tBest > 1.0f)
        return false;
    ray.t = tBest;
    ray.nx = aBest[0];
    ray.ny = aBest[1];
    ray.nz = aBest[2];
    return true;
}

// Walks the cells x0 ... x1 by y0 ... y1 (inclusive) that the segment crosses over [t0, t1], row by
// row along the minor axis; the cell where the segment changes rows is tested in both rows.
bool WalkCells(SRay& ray, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t0, float t1)
{
    // Written for the major axis "a" and the minor axis "b"; x is major when bMajorX.
    const bool bX = ray.bMajorX;
    const float oa = bX ? ray.ox : ray.oy, ob = bX ? ray.oy : ray.ox;
    const float da = bX ? ray.dx : ray.dy, db = bX ? ray.dy : ray.dx;
    const float sa = bX ? ray.sx : ray.sy, sb = bX ? ray.sy : ray.sx;
    const float rdb = bX ? ray.rdy : ray.rdx;
    const int32_t a0 = bX ? x0 : y0, a1 = bX ? x1 : y1, b0 = bX ? y0 : x0, b1 = bX ? y1 : x1;
    const int32_t nStepA = sa < 0.0f ? -1 : 1, nStepB = sb < 0.0f ? -1 : 1;

    const int32_t bs = FloorToIndex(ob + db * t0, b0, b1), be = FloorToIndex(ob + db * t1, b0, b1);
    const int32_t al = FloorToIndex(oa + da * t1, a0, a1);
    int32_t a = FloorToIndex(oa + da * t0, a0, a1);
    for (int32_t b = bs;; b += nStepB)
    {
        int32_t ae = al;
        if (b != be)
        {
            const float fLeave = static_cast<float>(nStepB > 0 ? b + 1 : b);
            ae = FloorToIndex(oa + (fLeave - ob) * rdb * da, a0, a1);
        }
        if ((ae - a) * nStepA < 0)
            ae = a;
        for (int32_t c = a;; c += nStepA)
        {
            if (bX ? TestCell(ray, c, b) : TestCell(ray, b, c))
                return true;
            if (c == ae)
                break;
        }
        a = ae;
        if (b == be)
            break;
    }
    return false;
}

bool IntersectNode(SRay& ray, int32_t cx, int32_t cy, int32_t nLevel, float t0, float t1);

// One axis of a block's split: the part [p0, p1] goes to the near child, the far child or both,
// depending on where it crosses the centre line at tc (within the tolerance both are searched).
// Writes up to two (side, interval) pairs in search order; side 0 is near, 1 far.
int32_t SplitAxis(float tc, float fEpsilon, float p0, float p1, int32_t (&aSide)[2], float (&aFrom)[2],
                  float (&aTo)[2])
{
    if (p1 <= tc - fEpsilon)
    {
        aSide[0] = 0, aFrom[0] = p0, aTo[0] = p1;
        return 1;
    }
    if (p0 >= tc + fEpsilon)
    {
        aSide[0] = 1, aFrom[0] = p0, aTo[0] = p1;
        return 1;
    }
    if (p0 <= tc && tc <= p1)
    {
        aSide[0] = 0, aFrom[0] = p0, aTo[0] = tc;
        aSide[1] = 1, aFrom[1] = tc, aTo[1] = p1;
        return 2;
    }
    const int32_t nFirst = tc > p1 ? 0 : 1;
    aSide[0] = nFirst, aFrom[0] = p0, aTo[0] = p1;
    aSide[1] = 1 - nFirst, aFrom[1] = p0, aTo[1] = p1;
    return 2;
}

// The four children of the block of level L (L > base) with centre (cx, cy), in the order the
// segment reaches them.
bool IntersectChildren(SRay& ray, int32_t cx, int32_t cy, int32_t nLevel, float t0, float t1)
{
    const int32_t q = 1 << (nLevel - 2);
    const int32_t nStepX = ray.sx < 0.0f ? -1 : 1, nStepY = ray.sy < 0.0f ? -1 : 1;
    const float tx = (static_cast<float>(cx) - ray.ox) * ray.rdx;
    const float ty = (static_cast<float>(cy) - ray.oy) * ray.rdy;
    int32_t aSideX[2], aSideY[2];
    float aFromX[2], aToX[2], aFromY[2], aToY[2];
    const int32_t nX = SplitAxis(tx, ray.ex, t0, t1, aSideX, aFromX, aToX);
    for (int32_t i = 0; i < nX; ++i)
    {
        const int32_t nY = SplitAxis(ty, ray.ey, aFromX[i], aToX[i], aSideY, aFromY, aToY);
        const int32_t ccx = cx + (aSideX[i] == 0 ? -nStepX : nStepX) * q;
        for (int32_t j = 0; j < nY; ++j)
        {
            const int32_t ccy = cy + (aSideY[j] == 0 ? -nStepY : nStepY) * q;
            if (IntersectNode(ray, ccx, ccy, nLevel - 1, aFromY[j], aToY[j]))
                return true;
        }
    }
    return false;
}

bool IntersectNode(SRay& ray, int32_t cx, int32_t cy, int32_t nLevel, float t0, float t1)
{
    if (!ClipHeight(ray, g_HeightPyramid.Entry(nLevel, cx >> nLevel, cy >> nLevel), t0, t1))
        return false;
    if (nLevel == ray.nBase)
    {
        const int32_t h = 1 << (nLevel - 1);
        return WalkCells(ray, cx - h, cy - h, cx + h - 1, cy + h - 1, t0, t1);
    }
    return IntersectChildren(ray, cx, cy, nLevel, t0, t1);
}

// The whole of [t0, t1] lies on one side of the centre line crossed at tc, beyond the tolerance.
bool IsOneSide(float tc, float fEpsilon, float t0, float t1)
{
    return t1 <= tc - fEpsilon || t0 >= tc + fEpsilon;
}

// Descends from the block of level nLevel with centre (cx, cy) while the whole of [t0, t1] falls in
// one child, down to the base at most. The blocks passed over need no height test: a child's height
// range lies within its parent's, so the test of the block reached narrows [t0, t1] as much as all
// of theirs together, and finds it empty whenever one of them would.
int32_t DescendWhileOneChild(const SRay& ray, int32_t& cx, int32_t& cy, int32_t nLevel, float t0, float t1)
{
    while (nLevel > ray.nBase)
    {
        const float tx = (static_cast<float>(cx) - ray.ox) * ray.rdx;
        const float ty = (static_cast<float>(cy) - ray.oy) * ray.rdy;
        if (!IsOneSide(tx, ray.ex, t0, t1) || !IsOneSide(ty, ray.ey, t0, t1))
            break;
        const int32_t q = 1 << (nLevel - 2);
        cx += (t1 <= tx - ray.ex) == (ray.sx < 0.0f) ? q : -q;
        cy += (t1 <= ty - ray.ey) == (ray.sy < 0.0f) ? q : -q;
        --nLevel;
    }
    return nLevel;
}

// Narrows [t0, t1] to the map's extent along one axis (with the grid epsilon around it).
void ClipAxis(float o, float r, float s, float& t0, float& t1)
{
    const float ta = (-g_fGridEpsilon - o) * r;
    const float tb = (static_cast<float>(g_nGridCells) + g_fGridEpsilon - o) * r;
    if (s < 0.0f)
    {
        t0 = std::max(t0, tb);
        t1 = std::min(t1, ta);
    }
    else
    {
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

bool CLandscape::IntersectRay(const CVector3& a, const CVector3& b, float& t, CVector3* pNormal) const
{
    // Without a terrain there is nothing to hit and nothing may be read.
    if (g_pHeights == nullptr || !g_HeightPyramid.IsBuilt() || g_HeightPyramid.GetBase() < 1 ||
        !IsFinite(a) || !IsFinite(b))
        return false;
    SRay ray;
    ray.ox = a.x * g_fInvGridScale;
    ray.oy = a.y * g_fInvGridScale;
    ray.oz = a.z * g_fInvHeightScale;
    ray.dx = (b.x - a.x) * g_fInvGridScale;
    ray.dy = (b.y - a.y) * g_fInvGridScale;
    ray.dz = (b.z - a.z) * g_fInvHeightScale;
    ray.sx = ray.dx < 0.0f ? -1.0f : 1.0f;
    ray.sy = ray.dy < 0.0f ? -1.0f : 1.0f;
    ray.sz = ray.dz < 0.0f ? -1.0f : 1.0f;
    ray.rdx = Reciprocal(ray.dx, ray.sx, g_fGridEpsilon);
    ray.rdy = Reciprocal(ray.dy, ray.sy, g_fGridEpsilon);
    ray.rdz = Reciprocal(ray.dz, ray.sz, g_fHeightEpsilon);
    ray.ex = std::fabs(ray.rdx) * g_fGridEpsilon;
    ray.ey = std::fabs(ray.rdy) * g_fGridEpsilon;
    ray.bMajorX = std::fabs(ray.dx) > std::fabs(ray.dy);
    ray.nBase = g_HeightPyramid.GetBase();
    // Ends far out in float range can still overflow here; such a segment would defeat every clip
    // and walk the whole map.
    if (!std::isfinite(ray.ox) || !std::isfinite(ray.oy) || !std::isfinite(ray.oz) ||
        !std::isfinite(ray.dx) || !std::isfinite(ray.dy) || !std::isfinite(ray.dz))
        return false;
    ray.t = 0.0f;
    ray.nx = ray.ny = ray.nz = 0.0f;

    float t0 = 0.0f, t1 = 1.0f;
    ClipAxis(ray.ox, ray.rdx, ray.sx, t0, t1);
    ClipAxis(ray.oy, ray.rdy, ray.sy, t0, t1);
    const int32_t nTop = g_HeightPyramid.GetTop();
    if (!(t0 <= t1) || !ClipHeight(ray, g_HeightPyramid.Entry(nTop, 0, 0), t0, t1))
        return false;
    const int32_t N = g_nGridCells;
    int32_t cx = N / 2, cy = N / 2;
    const int32_t nStart = DescendWhileOneChild(ray, cx, cy, nTop, t0, t1);
    bool bHit = false;
    if (nStart == nTop)
        bHit = ray.nBase == nTop ? WalkCells(ray, 0, 0, N - 1, N - 1, t0, t1)
                                 : IntersectChildren(ray, cx, cy, nTop, t0, t1);
    else
        bHit = IntersectNode(ray, cx, cy, nStart, t0, t1);
    if (!bHit)
        return false;
    t = ray.t;
    if (pNormal != nullptr)
    {
        float nx = ray.nx, ny = ray.ny, nz = ray.nz;
        if (nz < 0.0f)
        {
            nx = -nx;
            ny = -ny;
            nz = -nz;
        }
        const float k = g_fHeightScale * g_fGridScale;
        const CVector3 n(nx * k, ny * k, nz * g_fGridScale * g_fGridScale);
        const float fLength2 = n.LengthSquared();
        *pNormal = fLength2 > NORMAL_EPSILON ? n * (1.0f / std::sqrt(fLength2)) : CVector3(0.0f, 0.0f, 0.0f);
    }
    return true;
}
