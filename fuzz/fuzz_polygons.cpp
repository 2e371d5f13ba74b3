// Feeds arbitrary outlines, as a model's footprint could hold them, to the plane geometry, and the
// first of them as a building's footprint to a built vector map, in and out again.
//
// Input: a flags byte (bit 0: coordinates are signed bytes in quarter units, which makes touching
// and collinear cases common; otherwise raw little-endian floats, NaN and infinity included; bit 1:
// the footprint links its ring to every node around rather than the nearest three), a byte that
// splits the points into a subject and a cutter outline, an offset byte, then points.

#include "core/Geometry2D.h"
#include "navigation/CGraphSearch.h"
#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"
#include "navigation/VectorMapSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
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

// ---------------------------------------------------------------------------------------------
// The handicap half: the outline as a building's footprint on a small built vector map. It goes in
// with its ring and relinking and comes out again; every link keeps its twin throughout, and once
// the footprint is gone the map's links are as they were.
// ---------------------------------------------------------------------------------------------
namespace
{
// The owner of the fuzzed footprint: an entity that opens (its passages give blocked links).
constexpr int32_t FUZZ_OWNER = 5;

struct SFuzzMap
{
    CNodeStore store;
    CVectorMap map;
    CGraphSearch search{VectorMapSearch::IsGoal,
                        VectorMapSearch::GetNeighbours,
                        VectorMapSearch::GetSlot,
                        VectorMapSearch::SetSlot,
                        1000,
                        &store};
    std::map<std::pair<uint32_t, uint32_t>, std::pair<float, bool>> baseline;
    uint32_t dwNodes = 0;

    static inline SFuzzMap* s_pMap = nullptr;

    SFuzzMap()
    {
        s_pMap = this;
        g_NavigationLinks.pfnGetLandscapeMap = [] { return &s_pMap->map; };
        g_NavigationLinks.pfnGetGraphSearch = [] { return &s_pMap->search; };
        g_NavigationLinks.pfnIsPermanentObstacle = [](int32_t nId, bool& bPermanent)
        {
            bPermanent = nId != FUZZ_OWNER;
            return true;
        };
        // 4 x 4 cells over the square from -40 to 40, where the small-integer points lie, with a
        // boundary a little inside it and one ownerless obstacle.
        map.Init(&store);
        map.InitGrid({-40.0f, -40.0f}, 80.0f, 4);
        const SPoint2D aBoundary[] = {{-38, -38}, {38, -38}, {38, 38}, {-38, 38}};
        map.SetContour(aBoundary, 4);
        map.BuildContourNodes();
        map.AddRectHandicap(SRect2D{-20.0f, -25.0f, -24.0f, -15.0f}, false, false);
        map.BuildLinksForLandscape();
        baseline = Links();
        dwNodes = map.GetNodeCount();
    }

    std::map<std::pair<uint32_t, uint32_t>, std::pair<float, bool>> Links() const
    {
        std::map<std::pair<uint32_t, uint32_t>, std::pair<float, bool>> links;
        for (uint32_t dwNode = store.First(); dwNode != 0; dwNode = store.Next(dwNode))
        {
            const SVectorMapNode& node = *store.Get(dwNode);
            for (uint16_t i = 0; i < node.m_wLinks; ++i)
                links[{dwNode, node.m_pLinks[i].GetTarget()}] = {node.m_pLinks[i].m_fLength,
                                                                 node.m_pLinks[i].IsBlocked()};
        }
        return links;
    }
};

// A footprint has a few dozen points; more only slow each run down.
constexpr size_t MAX_FOOTPRINT_POINTS = 64;

void FuzzHandicap(const std::vector<SPoint2D>& aPolygon, bool bFullLinks)
{
    static SFuzzMap s_Map;
    CVectorMap& map = s_Map.map;
    if (aPolygon.empty())
        return;
    const size_t nPoints = std::min(aPolygon.size(), MAX_FOOTPRINT_POINTS);
    map.AddPolygonHandicap(aPolygon.data(), static_cast<uint32_t>(nPoints), true, bFullLinks, FUZZ_OWNER,
                           false);
    const auto links = s_Map.Links();
    for (const auto& [ends, link] : links)
    {
        Check(s_Map.store.IsLive(ends.second));
        const auto twin = links.find({ends.second, ends.first});
        Check(twin != links.end() && twin->second == link);
    }
    map.RemoveHandicapsOfOwner(FUZZ_OWNER);
    Check(map.m_HandicapPool.GetUsed() == 1);
    Check(map.GetNodeCount() == s_Map.dwNodes);
    Check(s_Map.Links() == s_Map.baseline);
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
    FuzzHandicap(aSubject, (pData[0] & 2) != 0);

    CPolygonList aPieces;
    EClipResult eResult = ClipPolygon(aSubject.data(), static_cast<int>(aSubject.size()), aCutter.data(),
                                      static_cast<int>(aCutter.size()), aPieces);
    Check(eResult == cpPIECES || aPieces.empty());
    PolygonsGapOnAxis({0, 0}, {1, 0.5f}, aSubject.data(), static_cast<int>(aSubject.size()), aCutter.data(),
                      static_cast<int>(aCutter.size()));
    return 0;
}
