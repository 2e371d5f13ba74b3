#include "core/Geometry2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// ClipPolygon: the subject minus the cutter, by walking the two outlines with their crossings
// inserted (forward along the subject, backward along the cutter).

namespace
{
// Outlines are footprints of a few dozen points, crossed a few times. The crossing search costs
// subject x cutter edge tests and every walk can follow both lists, so outlines far larger or far
// more tangled than any footprint are refused rather than left to run for seconds.
constexpr int MAX_CLIP_VERTICES = 1024;
constexpr int MAX_CLIP_CROSSINGS = 4096;

// One entry of an outline with its crossings: a vertex of the subject carries only its subject
// edge, a vertex of the cutter only its cutter edge, a crossing both.
struct SClipVertex
{
    SPoint2D pt;
    int nSubjectEdge;
    int nCutterEdge;

    bool IsCrossing() const { return nSubjectEdge >= 0 && nCutterEdge >= 0; }
};

struct SCrossing
{
    SPoint2D pt;
    int nSubjectEdge;
    int nCutterEdge;
};

// The common point of subject edge a->b and cutter edge c->d; for an overlap along one line the end
// of the overlap nearer a. One point per pair, so that both outlines insert the same crossing.
bool FindCrossing(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d, SPoint2D& pt)
{
    SPoint2D x1, x2;
    int nResult = SegmentIntersection(a, b, c, d, x1, x2);
    if (nResult == 0)
        return false;
    pt = nResult == 1 || (x1 - a).LengthSq() <= (x2 - a).LengthSq() ? x1 : x2;
    return true;
}

// Builds one outline's list: each vertex followed by the crossings on the edge it starts, ordered
// by distance from it. A crossing at either edge's end belongs to the next edge, where it is a
// start: one at this edge's start only marks the vertex with the other outline's edge.
// bSubject tells which outline this is; aCrossings are indexed [edge of this outline].
void BuildOutline(const SPoint2D* pPoints, int nCount, bool bSubject, const SPoint2D* pOther, int nOther,
                  const std::vector<std::vector<SCrossing>>& aCrossings, std::vector<SClipVertex>& aList)
{
    struct SOnEdge
    {
        float fDistanceSq;
        SClipVertex vertex;
    };
    std::vector<SOnEdge> aOnEdge;
    for (int e = 0; e < nCount; ++e)
    {
        const SPoint2D& start = pPoints[e];
        const SPoint2D& end = pPoints[e + 1 < nCount ? e + 1 : 0];
        aList.push_back({start, bSubject ? e : -1, bSubject ? -1 : e});
        SClipVertex& vertex = aList.back();
        aOnEdge.clear();
        for (const SCrossing& crossing : aCrossings[e])
        {
            int nOtherEdge = bSubject ? crossing.nCutterEdge : crossing.nSubjectEdge;
            const SPoint2D& otherEnd = pOther[nOtherEdge + 1 < nOther ? nOtherEdge + 1 : 0];
            if (ArePointsNear(crossing.pt, end) || ArePointsNear(crossing.pt, otherEnd))
                continue;
            if (ArePointsNear(crossing.pt, start))
            {
                (bSubject ? vertex.nCutterEdge : vertex.nSubjectEdge) = nOtherEdge;
                continue;
            }
            // A crossing of huge coordinates may have no distance that compares; it sorts last.
            float fDistanceSq = (crossing.pt - start).LengthSq();
            if (std::isnan(fDistanceSq))
                fDistanceSq = INFINITY;
            aOnEdge.push_back({fDistanceSq, {crossing.pt, crossing.nSubjectEdge, crossing.nCutterEdge}});
        }
        // Equal distances keep the other outline's edge order.
        std::stable_sort(aOnEdge.begin(), aOnEdge.end(),
                         [](const SOnEdge& a, const SOnEdge& b) { return a.fDistanceSq < b.fDistanceSq; });
        for (const SOnEdge& onEdge : aOnEdge)
            aList.push_back(onEdge.vertex);
    }
}

// Key of a crossing in the lookup of counterparts: its subject edge, then its cutter edge.
uint64_t CrossingKey(const SClipVertex& v)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(v.nSubjectEdge)) << 32) |
           static_cast<uint32_t>(v.nCutterEdge);
}

// (key, index) of every crossing of a list, sorted by key for FindCounterpart.
std::vector<std::pair<uint64_t, int>> IndexCrossings(const std::vector<SClipVertex>& aList)
{
    std::vector<std::pair<uint64_t, int>> aIndex;
    for (size_t i = 0; i < aList.size(); ++i)
        if (aList[i].IsCrossing())
            aIndex.push_back({CrossingKey(aList[i]), static_cast<int>(i)});
    std::sort(aIndex.begin(), aIndex.end());
    return aIndex;
}

// The entry of the other list holding the same crossing, -1 when it has none.
int FindCounterpart(const std::vector<std::pair<uint64_t, int>>& aIndex, const SClipVertex& crossing)
{
    uint64_t nKey = CrossingKey(crossing);
    auto it = std::lower_bound(aIndex.begin(), aIndex.end(), std::pair<uint64_t, int>(nKey, INT32_MIN));
    return it != aIndex.end() && it->first == nKey ? it->second : -1;
}
} // namespace

EClipResult ClipPolygon(const SPoint2D* pSubject, int nSubject, const SPoint2D* pCutter, int nCutter,
                        CPolygonList& aPieces)
{
    aPieces.clear();
    if (pSubject == nullptr || pCutter == nullptr || nSubject <= 0 || nCutter <= 0 ||
        nSubject > MAX_CLIP_VERTICES || nCutter > MAX_CLIP_VERTICES || !ArePointsFinite(pSubject, nSubject) ||
        !ArePointsFinite(pCutter, nCutter))
        return cpAPART;

    std::vector<std::vector<SCrossing>> aBySubject(static_cast<size_t>(nSubject));
    std::vector<std::vector<SCrossing>> aByCutter(static_cast<size_t>(nCutter));
    int nCrossings = 0;
    for (int i = 0; i < nSubject; ++i)
        for (int j = 0; j < nCutter; ++j)
        {
            SPoint2D pt;
            if (!FindCrossing(pSubject[i], pSubject[i + 1 < nSubject ? i + 1 : 0], pCutter[j],
                              pCutter[j + 1 < nCutter ? j + 1 : 0], pt))
                continue;
            if (++nCrossings > MAX_CLIP_CROSSINGS)
                return cpAPART;
            aBySubject[i].push_back({pt, i, j});
            aByCutter[j].push_back({pt, i, j});
        }
    std::vector<SClipVertex> aSubject, aCutter;
    BuildOutline(pSubject, nSubject, true, pCutter, nCutter, aBySubject, aSubject);
    BuildOutline(pCutter, nCutter, false, pSubject, nSubject, aByCutter, aCutter);

    bool bCrossed = false;
    for (const SClipVertex& v : aSubject)
        bCrossed = bCrossed || v.IsCrossing();
    if (!bCrossed)
    {
        // The outlines do not meet, so one lies wholly inside the other or they are apart, and any
        // vertex tells which. (The centres of their bounds cannot: a cutter covering the subject
        // usually has its centre inside the subject too.)
        if (PointInPolygon(pCutter[0], pSubject, nSubject) == ppINSIDE)
            return cpHOLE;
        if (PointInPolygon(pSubject[0], pCutter, nCutter) == ppINSIDE)
            return cpCOVERED;
        return cpAPART;
    }

    const std::vector<std::pair<uint64_t, int>> aSubjectIndex = IndexCrossings(aSubject);
    const std::vector<std::pair<uint64_t, int>> aCutterIndex = IndexCrossings(aCutter);
    int nSubjectSize = static_cast<int>(aSubject.size());
    int nCutterSize = static_cast<int>(aCutter.size());
    // A closed walk visits each entry of the two lists at most once.
    int nWalkLimit = nSubjectSize + nCutterSize;
    std::vector<bool> aUsed(aSubject.size(), false);
    for (int nStart = 0; nStart < nSubjectSize; ++nStart)
    {
        if (aUsed[nStart])
            continue;
        const SPoint2D& a = aSubject[nStart].pt;
        const SPoint2D& b = aSubject[(nStart + 1) % nSubjectSize].pt;
        if (PointInPolygon((a + b) * 0.5f, pCutter, nCutter) == ppINSIDE)
            continue;
        CDynArray<SPoint2D> aPiece(16);
        const SPoint2D first = a;
        aPiece.Add(first);
        bool bOnSubject = true;
        int k = nStart;
        bool bClosed = false;
        for (int nStep = 0; nStep < nWalkLimit && !bClosed; ++nStep)
        {
            const SClipVertex* pVertex;
            if (bOnSubject)
            {
                aUsed[k] = true;
                k = (k + 1) % nSubjectSize;
                pVertex = &aSubject[k];
            }
            else
            {
                k = (k + nCutterSize - 1) % nCutterSize;
                pVertex = &aCutter[k];
            }
            if (pVertex->pt == first)
            {
                bClosed = true;
                break;
            }
            aPiece.Add(pVertex->pt);
            if (pVertex->IsCrossing())
            {
                k = FindCounterpart(bOnSubject ? aCutterIndex : aSubjectIndex, *pVertex);
                if (k < 0)
                {
                    aPieces.clear();
                    return cpAPART;
                }
                bOnSubject = !bOnSubject;
            }
        }
        if (!bClosed)
        {
            aPieces.clear();
            return cpAPART;
        }
        aPieces.push_back(std::move(aPiece));
    }
    return cpPIECES;
}
