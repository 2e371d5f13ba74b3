// Feeds arbitrary outlines, as a model's footprint could hold them, to the plane geometry.
//
// Input: a flags byte (bit 0: coordinates are signed bytes in quarter units, which makes touching
// and collinear cases common; otherwise raw little-endian floats, NaN and infinity included), a
// byte that splits the points into a subject and a cutter outline, an offset byte, then points.

#include "core/Geometry2D.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Enough for any footprint; the quadratic operations stay quick per input.
constexpr size_t MAX_POINTS = 512;

std::vector<SPoint2D> ReadPoints(const uint8_t* pData, size_t nSize, bool bSmallIntegers)
{
    std::vector<SPoint2D> aPoints;
    if (bSmallIntegers)
    {
        for (size_t i = 0; i + 2 <= nSize && aPoints.size() < MAX_POINTS; i += 2)
            aPoints.push_back(
                {static_cast<int8_t>(pData[i]) / 4.0f, static_cast<int8_t>(pData[i + 1]) / 4.0f});
        return aPoints;
    }
    for (size_t i = 0; i + 8 <= nSize && aPoints.size() < MAX_POINTS; i += 8)
    {
        SPoint2D p;
        std::memcpy(&p.x, pData + i, 4);
        std::memcpy(&p.y, pData + i + 4, 4);
        aPoints.push_back(p);
    }
    return aPoints;
}

// A broken promise of the geometry is a finding, as a crash is.
void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

void FuzzPolygon(const std::vector<SPoint2D>& aPolygon, float d)
{
    const SPoint2D* pPoints = aPolygon.data();
    const int nCount = static_cast<int>(aPolygon.size());
    const bool bFinite = ArePointsFinite(pPoints, nCount);

    const SRect2D bounds = BoundingRectOfPoints(pPoints, nCount);
    for (const SPoint2D& p : aPolygon)
    {
        EPointPlace ePlace = PointInPolygon(p, pPoints, nCount);
        // A vertex is on a vertex, unless every vertex lies on its horizontal (a flat polygon holds
        // the span between its ends).
        bool bFlat = bounds.top - p.y < GEOM_EPSILON && p.y - bounds.bottom < GEOM_EPSILON;
        if (bFinite && !bFlat)
            Check(ePlace == ppON_VERTEX);
    }
    if (nCount >= 2)
    {
        SegmentCrossesPolygon(pPoints[0], pPoints[nCount - 1], pPoints, nCount);
        RectPolygonRelation(BoundingRectOfPoints(pPoints, 2), pPoints, nCount);
        SPoint2D out1, out2;
        SegmentIntersection(pPoints[0], pPoints[1], pPoints[nCount - 2], pPoints[nCount - 1], out1, out2);
    }

    CDynArray<SPoint2D> aCut(16);
    if (CutSelfIntersection(pPoints, nCount, aCut))
        Check(aCut.GetSize() <= nCount + 1);

    CDynArray<SPoint2D> aClean = CleanPolygon(pPoints, nCount);
    Check(aClean.GetSize() <= nCount && (bFinite || aClean.GetSize() == 0));

    CDynArray<SPoint2D> aHull = ConvexHull(pPoints, nCount);
    Check(aHull.GetSize() <= nCount && (bFinite || aHull.GetSize() == 0));

    CDynArray<SPoint2D> aOffset(16);
    for (bool bOutward : {true, false})
        if (OffsetPolygon(bOutward, pPoints, nCount, d, aOffset))
            Check(aOffset.GetSize() <= 3 * nCount);

    std::vector<SPoint2D> aCopy = aPolygon;
    NormalizePolygonStart(aCopy.data(), nCount);
    SeparateCoincidentVertices(aCopy.data(), nCount);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 3)
        return 0;
    const bool bSmallIntegers = (pData[0] & 1) != 0;
    const float d = (static_cast<int>(pData[2]) - 128) / 16.0f;
    std::vector<SPoint2D> aPoints = ReadPoints(pData + 3, nSize - 3, bSmallIntegers);
    const size_t nSplit = aPoints.empty() ? 0 : pData[1] % (aPoints.size() + 1);
    std::vector<SPoint2D> aSubject(aPoints.begin(), aPoints.begin() + static_cast<std::ptrdiff_t>(nSplit));
    std::vector<SPoint2D> aCutter(aPoints.begin() + static_cast<std::ptrdiff_t>(nSplit), aPoints.end());

    FuzzPolygon(aSubject, d);
    FuzzPolygon(aCutter, d);

    CPolygonList aPieces;
    EClipResult eResult = ClipPolygon(aSubject.data(), static_cast<int>(aSubject.size()), aCutter.data(),
                                      static_cast<int>(aCutter.size()), aPieces);
    Check(eResult == cpPIECES || aPieces.empty());
    PolygonsGapOnAxis({0, 0}, {1, 0.5f}, aSubject.data(), static_cast<int>(aSubject.size()), aCutter.data(),
                      static_cast<int>(aCutter.size()));
    return 0;
}
