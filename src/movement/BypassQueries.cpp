#include "movement/BypassQueries.h"

#include "movement/Proximity.h"
#include "movement/UnitQueryBuffers.h"

#include <cstdint>

namespace
{
// A corner of the rectangle.
enum ECorner
{
    crLEFT_TOP,
    crRIGHT_TOP,
    crLEFT_BOTTOM,
    crRIGHT_BOTTOM,
};

// How far p lies out beyond one side of the rectangle.
enum EClearance
{
    clRIGHT,  // p.x - right
    clLEFT,   // left - p.x
    clBOTTOM, // bottom - p.y
    clTOP,    // p.y - top
};

// One way past the rectangle from one region around it: the clearance that decides and the corner
// taken when it is passed, else the fallback corner (-1: no way past).
struct SPassWay
{
    EClearance m_Clearance;
    ECorner m_Pass;
    int m_nFallback;
};

// A region around the rectangle: for a corner region the corner that must be clear first (-1 for a
// side region), then the way of the right pass and the way of the left pass.
struct SPassRegion
{
    int m_nNearCorner;
    SPassWay m_Right;
    SPassWay m_Left;
};

// Regions by column (0 left of the rectangle, 1 across it, 2 right of it) and row (0 below, 1
// across, 2 above); the centre cell is never used.
constexpr SPassRegion PASS_REGIONS[3][3] = {
    // left column: (L, B), (L, C), (L, T)
    {{crLEFT_BOTTOM, {clBOTTOM, crRIGHT_BOTTOM, crLEFT_BOTTOM}, {clLEFT, crLEFT_TOP, crLEFT_BOTTOM}},
     {-1, {clLEFT, crLEFT_BOTTOM, -1}, {clLEFT, crLEFT_TOP, -1}},
     {crLEFT_TOP, {clLEFT, crLEFT_BOTTOM, crLEFT_TOP}, {clTOP, crRIGHT_TOP, crLEFT_TOP}}},
    // middle column: (M, B), (M, C), (M, T)
    {{-1, {clBOTTOM, crRIGHT_BOTTOM, -1}, {clBOTTOM, crLEFT_BOTTOM, -1}},
     {-1, {clLEFT, crLEFT_TOP, -1}, {clLEFT, crLEFT_TOP, -1}},
     {-1, {clTOP, crLEFT_TOP, -1}, {clTOP, crRIGHT_TOP, -1}}},
    // right column: (R, B), (R, C), (R, T)
    {{crRIGHT_BOTTOM, {clRIGHT, crRIGHT_TOP, crRIGHT_BOTTOM}, {clBOTTOM, crLEFT_BOTTOM, crRIGHT_BOTTOM}},
     {-1, {clRIGHT, crRIGHT_TOP, -1}, {clRIGHT, crRIGHT_BOTTOM, -1}},
     {crRIGHT_TOP, {clTOP, crLEFT_TOP, crRIGHT_TOP}, {clRIGHT, crRIGHT_BOTTOM, crRIGHT_TOP}}},
};

SPoint2D CornerOf(const SRect2D& rc, int nCorner)
{
    switch (nCorner)
    {
    case crLEFT_TOP:
        return {rc.left, rc.top};
    case crRIGHT_TOP:
        return {rc.right, rc.top};
    case crLEFT_BOTTOM:
        return {rc.left, rc.bottom};
    default:
        return {rc.right, rc.bottom};
    }
}

float ClearanceOf(const SPoint2D& p, const SRect2D& rc, EClearance clearance)
{
    switch (clearance)
    {
    case clRIGHT:
        return p.x - rc.right;
    case clLEFT:
        return rc.left - p.x;
    case clBOTTOM:
        return rc.bottom - p.y;
    default:
        return p.y - rc.top;
    }
}

bool GetPassCorner(const SPoint2D& p, float r, const SRect2D& rc, bool bRight, SPoint2D& vOut)
{
    const int nColumn = p.x < rc.left ? 0 : (p.x > rc.right ? 2 : 1);
    const int nRow = p.y < rc.bottom ? 0 : (p.y > rc.top ? 2 : 1);
    if (nColumn == 1 && nRow == 1)
        return false;
    const SPassRegion& region = PASS_REGIONS[nColumn][nRow];
    const SPassWay& way = bRight ? region.m_Right : region.m_Left;
    const float fClear = ClearanceOf(p, rc, way.m_Clearance) - r;
    if (region.m_nNearCorner < 0)
    {
        // Beside a side: the disc must keep clear of that side.
        if (!(fClear >= 0.0f))
            return false;
        vOut = CornerOf(rc, way.m_Pass);
        return true;
    }
    // Off a corner: clear of the corner first, then the further test picks the corner to steer to.
    if (!((p - CornerOf(rc, region.m_nNearCorner)).LengthSq() >= r * r))
        return false;
    vOut = CornerOf(rc, fClear >= GEOM_EPSILON ? way.m_Pass : way.m_nFallback);
    return true;
}
} // namespace

bool FindPolygonTangent(const SPoint2D* pPoints, int nCount, const SPoint2D& c, float r, const SPoint2D& u,
                        int nSide, SPoint2D& vOut, bool& bBlocked)
{
    if (pPoints == nullptr || nCount <= 0)
        return false;
    // A caller that did not clear the flags for this polygon gets them cleared: never read past them.
    if (GetByteFlagCapacity() < nCount)
        ClearByteFlags(nCount);
    uint8_t* pFlags = GetByteFlags();
    const SPoint2D vLeft = c + SPoint2D{-u.y, u.x} * r;
    const SPoint2D vRight = c + SPoint2D{u.y, -u.x} * r;
    for (int i = 0; i < nCount; ++i)
    {
        if (pFlags[i] != 0)
            continue;
        const SPoint2D& A = pPoints[i];
        const SPoint2D& B = pPoints[(i + 1) % nCount];
        // Wholly outside the band on one side: on the side being passed it stays behind for good.
        if (u.Cross(A - vLeft) > -GEOM_EPSILON && u.Cross(B - vLeft) > -GEOM_EPSILON)
        {
            if (nSide == 0)
                pFlags[i] = 1;
            continue;
        }
        if (u.Cross(A - vRight) < GEOM_EPSILON && u.Cross(B - vRight) < GEOM_EPSILON)
        {
            if (nSide == 1)
                pFlags[i] = 1;
            continue;
        }
        const float fAheadA = (A - c).Dot(u), fAheadB = (B - c).Dot(u);
        if (!(fAheadA >= GEOM_EPSILON || fAheadB >= GEOM_EPSILON))
            continue;
        const SPoint2D e = B - A;
        const bool bAgainst = u.Cross(e) <= -GEOM_EPSILON;
        const bool bRightOf = e.Cross(vRight - A) >= GEOM_EPSILON;
        const bool bLeftOf = e.Cross(vLeft - A) >= GEOM_EPSILON;
        // The edge cuts the unit's cross line between its left and right points.
        if ((fAheadA < 0.0f) != (fAheadB < 0.0f) && bRightOf != bLeftOf)
        {
            bBlocked = true;
            return false;
        }
        bBlocked = false;
        if (bAgainst == bRightOf && bRightOf == bLeftOf)
            continue;
        if (nSide == 1)
            vOut = bRightOf ? B : A;
        else
            vOut = bLeftOf ? A : B;
        return true;
    }
    return false;
}

bool FindBypassDirection(const SPoint2D* pPoints, int nCount, const SPoint2D& c, const SPoint2D& goal,
                         float r, float fScale, int nSide, SPoint2D& vOut)
{
    ClearByteFlags(nCount > 0 ? nCount : 0);
    const SPoint2D vGoal = (goal - c) * fScale;
    SPoint2D vEnd;
    bool bBlocked = false;
    if (!FindPolygonTangent(pPoints, nCount, c, r, vGoal, nSide, vEnd, bBlocked))
    {
        if (bBlocked)
            return false;
        vOut = vGoal;
        return true;
    }
    for (int nStep = 1;; ++nStep)
    {
        SPoint2D w;
        if (!GetTangentDirection(vEnd - c, r, nSide, w))
            return false;
        vOut = w;
        const float fTurn = vGoal.Cross(w);
        if (nSide == 1 ? !(fTurn > 0.0f) : fTurn > 0.0f)
            return false;
        bBlocked = false;
        const bool bMet = FindPolygonTangent(pPoints, nCount, c, r, w, nSide, vEnd, bBlocked);
        if (bBlocked || nStep >= BYPASS_MAX_STEPS)
            return false;
        if (!bMet)
            return true;
    }
}

void GetTangentPointOrMirror(SPoint2D& vOut, const SPoint2D& P, const SPoint2D& goal, const SPoint2D& v,
                             float fRadius, float k, int nSide)
{
    SPoint2D w;
    if (GetTangentDirection(v, fRadius, nSide, w))
        vOut = P + w * k;
    else
        vOut = P - (goal - P);
}

void GetBypassPoint(SPoint2D& vOut, const SPoint2D* pPoints, int nCount, const SPoint2D& P,
                    const SPoint2D& goal, float r, float k, float fScale, int nSide)
{
    SPoint2D w;
    if (FindBypassDirection(pPoints, nCount, P, goal, r, fScale, nSide, w))
        vOut = P + w * k;
    else
        vOut = P - (goal - P);
}

bool GetRightPassCorner(const SPoint2D& p, float r, const SRect2D& rc, SPoint2D& vOut)
{
    return GetPassCorner(p, r, rc, true, vOut);
}

bool GetLeftPassCorner(const SPoint2D& p, float r, const SRect2D& rc, SPoint2D& vOut)
{
    return GetPassCorner(p, r, rc, false, vOut);
}
