#include "core/Geometry2D.h"

#include <cmath>

// Polygon tests and clean-up: point in polygon, self-crossings, redundant and coincident vertices,
// orientation, convex hull and offsets.

namespace
{
constexpr int POLYGON_GROW_BY = 16;

int Next(int i, int nCount)
{
    return i + 1 < nCount ? i + 1 : 0;
}

int Prev(int i, int nCount)
{
    return i > 0 ? i - 1 : nCount - 1;
}

// -1 below p's horizontal, +1 above, 0 on it (within the tolerance).
int SideOfLine(const SPoint2D& v, float y)
{
    float dy = v.y - y;
    if (std::fabs(dy) < GEOM_EPSILON)
        return 0;
    return dy < 0.0f ? -1 : 1;
}

// True when edge a->b, whose ends lie on opposite sides of p's horizontal, meets it right of p.
bool EdgeCrossesRayRight(const SPoint2D& p, const SPoint2D& a, const SPoint2D& b)
{
    if (p.x < a.x && p.x < b.x)
        return true;
    if (p.x > a.x && p.x > b.x)
        return false;
    float dy = b.y - a.y;
    float fSide = a.x * dy - (a.y - p.y) * (b.x - a.x) - p.x * dy;
    return (dy > 0.0f && fSide > 0.0f) || (dy < 0.0f && fSide < 0.0f);
}
} // namespace

EPointPlace PointInPolygon(const SPoint2D& p, const SPoint2D* pPoints, int nCount, const SRect2D* pBounds)
{
    if (pPoints == nullptr || nCount <= 0)
        return ppOUTSIDE;
    if (pBounds != nullptr &&
        !(p.x >= pBounds->left && p.x <= pBounds->right && p.y >= pBounds->bottom && p.y <= pBounds->top))
        return ppOUTSIDE;
    if (ArePointsNear(p, pPoints[0]))
        return ppON_VERTEX;

    // A flat polygon along p's horizontal holds the span between its ends.
    int nFirstOff = -1;
    float fMinX = pPoints[0].x, fMaxX = pPoints[0].x;
    for (int i = 0; i < nCount; ++i)
    {
        fMinX = std::fmin(fMinX, pPoints[i].x);
        fMaxX = std::fmax(fMaxX, pPoints[i].x);
        if (nFirstOff < 0 && SideOfLine(pPoints[i], p.y) != 0)
            nFirstOff = i;
    }
    if (nFirstOff < 0)
        return p.x >= fMinX && p.x <= fMaxX ? ppINSIDE : ppOUTSIDE;

    for (int i = 0; i < nCount; ++i)
        if (ArePointsNear(p, pPoints[i]))
            return ppON_VERTEX;
    for (int i = 0; i < nCount; ++i)
        if (PointSegmentDistanceSq(p, pPoints[i], pPoints[Next(i, nCount)]) < GEOM_EPSILON_SQ)
            return ppON_EDGE;

    // Walk once round from a vertex off the line. A run of vertices on the line counts as one
    // crossing when the boundary passes from one side to the other through it, right of p.
    int nCrossings = 0;
    auto at = [&](int m) -> const SPoint2D& { return pPoints[(nFirstOff + m) % nCount]; };
    int m = 0;
    while (m < nCount)
    {
        const SPoint2D& a = at(m);
        int nSideA = SideOfLine(a, p.y);
        const SPoint2D& next = at(m + 1);
        int nSideNext = SideOfLine(next, p.y);
        if (nSideNext != 0)
        {
            if (nSideNext != nSideA && EdgeCrossesRayRight(p, a, next))
                ++nCrossings;
            ++m;
            continue;
        }
        // The run starts at m + 1; it ends before the next vertex off the line, at the latest
        // before the first vertex again (m + nCount), which is off the line.
        int nLast = m + 1;
        while (nLast + 1 < m + nCount && SideOfLine(at(nLast + 1), p.y) == 0)
            ++nLast;
        const SPoint2D& runStart = at(m + 1);
        const SPoint2D& runEnd = at(nLast);
        const SPoint2D& b = at(nLast + 1);
        if (p.x >= std::fmin(runStart.x, runEnd.x) && p.x <= std::fmax(runStart.x, runEnd.x))
            return ppON_EDGE;
        if (SideOfLine(b, p.y) != nSideA && runStart.x > p.x)
            ++nCrossings;
        m = nLast + 1;
    }
    return (nCrossings & 1) != 0 ? ppINSIDE : ppOUTSIDE;
}

bool IsSelfIntersecting(const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr)
        return false;
    for (int a = 0; a < nCount - 2; ++a)
        for (int i = a + 2; i < nCount; ++i)
        {
            if (Next(i, nCount) == a)
                continue; // the closing edge shares vertex 0 with edge 0
            if (SegmentsIntersect(pPoints[a], pPoints[a + 1], pPoints[i], pPoints[Next(i, nCount)]))
                return true;
        }
    return false;
}

bool CutSelfIntersection(const SPoint2D* pPoints, int nCount, CDynArray<SPoint2D>& aOut)
{
    aOut.RemoveAll();
    if (pPoints == nullptr || !ArePointsFinite(pPoints, nCount) || !IsSelfIntersecting(pPoints, nCount))
        return false;
    for (int a = 0; a < nCount - 2; ++a)
        for (int k = nCount - 1; k >= a + 2; --k)
        {
            if (Next(k, nCount) == a)
                continue;
            SPoint2D x1, x2;
            int nResult =
                SegmentIntersection(pPoints[a], pPoints[a + 1], pPoints[k], pPoints[Next(k, nCount)], x1, x2);
            if (nResult == 0)
                continue;
            aOut.SetCapacity(nCount + 1);
            for (int i = 0; i <= a; ++i)
                aOut.Add(pPoints[i]);
            // Whole numbers keep the cut outline on the grid its builder works on.
            if (nResult == 1)
                aOut.Add({std::floor(x1.x + 0.5f), std::floor(x1.y + 0.5f)});
            for (int i = k + 1; i < nCount; ++i)
                aOut.Add(pPoints[i]);
            return true;
        }
    return false;
}

CDynArray<SPoint2D> RemoveRedundantVertices(const SPoint2D* pPoints, int nCount)
{
    CDynArray<SPoint2D> aOut(POLYGON_GROW_BY);
    if (pPoints == nullptr || nCount <= 0)
        return aOut;
    aOut.SetCapacity(nCount);
    for (int i = 0; i < nCount; ++i)
    {
        const SPoint2D& prev = pPoints[Prev(i, nCount)];
        const SPoint2D& v = pPoints[i];
        const SPoint2D& next = pPoints[Next(i, nCount)];
        if (ArePointsNear(v, prev))
            continue;
        SPoint2D line = next - prev;
        SPoint2D rel = v - prev;
        float c = line.Cross(rel);
        if (std::fabs(c) <= GEOM_EPSILON)
        {
            float fLengthSq = line.LengthSq();
            SPoint2D foot = fLengthSq > 0.0f ? prev + line * (rel.Dot(line) / fLengthSq) : prev;
            SPoint2D off = foot - v;
            if (off.LengthSq() <= GEOM_EPSILON_SQ || c == 0.0f)
                continue;
        }
        aOut.Add(v);
    }
    return aOut;
}

void NormalizePolygonStart(SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount < 2)
        return;
    int nStart = 0;
    for (int i = 1; i < nCount; ++i)
        if (pPoints[i].y < pPoints[nStart].y)
            nStart = i;
    const SPoint2D start = pPoints[nStart];
    const SPoint2D up = {start.x, start.y + 100.0f};
    bool bKeep = PseudoAngle(start, up, pPoints[Next(nStart, nCount)]) <=
                 PseudoAngle(start, up, pPoints[Prev(nStart, nCount)]);
    CDynArray<SPoint2D> aCopy(nCount, POLYGON_GROW_BY);
    for (int i = 0; i < nCount; ++i)
        aCopy.Add(pPoints[i]);
    if (aCopy.GetSize() != nCount)
        return; // out of memory: the polygon stays as it was
    for (int m = 0; m < nCount; ++m)
        pPoints[m] = aCopy[bKeep ? (nStart + m) % nCount : (nStart - m + nCount) % nCount];
}

void SeparateCoincidentVertices(SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr)
        return;
    for (int i = 1; i < nCount; ++i)
        for (int j = i - 1; j >= 0; --j)
        {
            if (!ArePointsNear(pPoints[i], pPoints[j]))
                continue;
            SPoint2D b = VertexBisector(pPoints[Prev(i, nCount)], pPoints[i], pPoints[Next(i, nCount)]);
            pPoints[i] = pPoints[i] + b * 0.1f;
        }
}

CDynArray<SPoint2D> CleanPolygon(const SPoint2D* pPoints, int nCount)
{
    if (pPoints == nullptr || nCount <= 0 || !ArePointsFinite(pPoints, nCount))
        return CDynArray<SPoint2D>(POLYGON_GROW_BY);
    CDynArray<SPoint2D> aWork(nCount, POLYGON_GROW_BY);
    for (int i = 0; i < nCount; ++i)
        aWork.Add(pPoints[i]);
    if (aWork.GetSize() != nCount)
        return CDynArray<SPoint2D>(POLYGON_GROW_BY);
    NormalizePolygonStart(aWork.GetData(), nCount);
    SeparateCoincidentVertices(aWork.GetData(), nCount);
    return RemoveRedundantVertices(aWork.GetData(), nCount);
}

CDynArray<SPoint2D> ConvexHull(const SPoint2D* pPoints, int nCount)
{
    CDynArray<SPoint2D> aHull(POLYGON_GROW_BY);
    if (pPoints == nullptr || nCount <= 0 || !ArePointsFinite(pPoints, nCount))
        return aHull;
    int nStart = 0;
    for (int i = 1; i < nCount; ++i)
        if (pPoints[i].y < pPoints[nStart].y ||
            (pPoints[i].y == pPoints[nStart].y && pPoints[i].x > pPoints[nStart].x))
            nStart = i;
    const SPoint2D& start = pPoints[nStart];
    CDynArray<int> aIndexes(POLYGON_GROW_BY);
    aIndexes.Add(nStart);
    int r = nStart;
    // Every step appends a point, so a walk of more steps than points is going round in circles
    // (only damaged input gets there): the hull is refused.
    for (int nStep = 0; nStep <= nCount; ++nStep)
    {
        int s = Next(r, nCount);
        for (int k = 0; k < nCount; ++k)
        {
            if (k == nStart || k == r || k == s)
                continue;
            if (ClassifyPoint(pPoints[k], pPoints[r], pPoints[s]) == scRIGHT)
                s = k;
        }
        EPointClass eStart = ClassifyPoint(start, pPoints[r], pPoints[s]);
        if (s == nStart || eStart == scRIGHT || eStart == scDESTINATION || eStart == scBETWEEN ||
            eStart == scBEYOND)
        {
            for (int i : aIndexes)
                aHull.Add(pPoints[i]);
            return aHull;
        }
        int nSize = aIndexes.GetSize();
        if (nSize >= 2 &&
            ClassifyPoint(pPoints[aIndexes[nSize - 1]], pPoints[aIndexes[nSize - 2]], pPoints[s]) != scRIGHT)
            aIndexes.RemoveAt(nSize - 1);
        aIndexes.Add(s);
        r = s;
    }
    return aHull;
}

bool OffsetPolygon(bool bOutward, const SPoint2D* pPoints, int nCount, float d, CDynArray<SPoint2D>& aOut)
{
    aOut.RemoveAll();
    if (pPoints == nullptr || nCount < 3 || !ArePointsFinite(pPoints, nCount) || !std::isfinite(d))
        return false;
    for (int i = 0; i < nCount; ++i)
    {
        const SPoint2D& u = pPoints[i];
        const SPoint2D& v = pPoints[(i + 1) % nCount];
        const SPoint2D& w = pPoints[(i + 2) % nCount];
        SSegment2D s1 = {u.x, u.y, v.x, v.y};
        SSegment2D s2 = {v.x, v.y, w.x, w.y};
        if (bOutward)
        {
            OffsetSegmentRight(s1, d);
            OffsetSegmentRight(s2, d);
        }
        else
        {
            OffsetSegmentLeft(s1, d);
            OffsetSegmentLeft(s2, d);
        }
        SPoint2D p;
        if (!LineIntersection({s1.x1, s1.y1}, {s1.x2, s1.y2}, {s2.x1, s2.y1}, {s2.x2, s2.y2}, p))
            continue;
        if (PointInPolygon(p, pPoints, nCount) != (bOutward ? ppOUTSIDE : ppINSIDE))
            continue;
        EPointClass eW = ClassifyPoint(w, u, v);
        bool bTowardOffset = bOutward ? eW == scRIGHT : eW == scLEFT;
        SPoint2D miter = p - v;
        if (!bTowardOffset && miter.LengthSq() > 4.0f * d * d)
        {
            // A sharp corner: the miter would reach too far, so the corner is cut with a third
            // point d away from the vertex along its bisector.
            aOut.Add({s1.x2, s1.y2});
            aOut.Add(v + VertexBisector(u, v, w) * d);
            aOut.Add({s2.x1, s2.y1});
        }
        else
            aOut.Add(p);
    }
    return true;
}
