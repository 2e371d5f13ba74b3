#include "core/Geometry2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// ClipPolygon: the subject minus the cutter, by walking the two outlines with their crossings
// inserted: forward along the subject where it runs outside the cutter, backward along the cutter
// where the subject runs inside it.

namespace
{
// Outlines are footprints of a few dozen points, crossed a few times. The crossing search costs
// subject x cutter edge tests and every walk can follow both lists, so outlines far larger or far
// more tangled than any footprint are refused rather than left to run for seconds.
constexpr int MAX_CLIP_VERTICES = 1024;
constexpr int MAX_CLIP_CROSSINGS = 4096;

// One entry of an outline with its crossings: a vertex of the subject carries only its subject
// edge, a vertex of the cutter only its cutter edge, a crossing both. nEnd tells the two ends of
// an overlap of one pair of edges apart (0 for a plain crossing).
struct SClipVertex
{
    SPoint2D pt;
    int nSubjectEdge;
    int nCutterEdge;
    int nEnd;

    bool IsCrossing() const { return nSubjectEdge >= 0 && nCutterEdge >= 0; }
};

struct SCrossing
{
    SPoint2D pt;
    int nSubjectEdge;
    int nCutterEdge;
    int nEnd;
};

// The common points of subject edge i (a->b) and cutter edge j (c->d), added to both edges' lists:
// a crossing, or both ends of an overlap along one line, the end nearer a first. Both ends count:
// where the subject leaves the cutter's outline is where the remainder turns.
void AddCrossings(const SPoint2D& a, const SPoint2D& b, const SPoint2D& c, const SPoint2D& d, int i, int j,
                  std::vector<SCrossing>& aOfSubjectEdge, std::vector<SCrossing>& aOfCutterEdge,
                  int& nCrossings)
{
    SPoint2D x1, x2;
    int nResult = SegmentIntersection(a, b, c, d, x1, x2);
    if (nResult == 0)
        return;
    if (nResult == 2 && (x2 - a).LengthSq() < (x1 - a).LengthSq())
        std::swap(x1, x2);
    for (int nEnd = 0; nEnd < nResult; ++nEnd)
    {
        const SPoint2D& pt = nEnd == 0 ? x1 : x2;
        if (nEnd == 1 && ArePointsNear(x1, x2))
            break;
        aOfSubjectEdge.push_back({pt, i, j, nEnd});
        aOfCutterEdge.push_back({pt, i, j, nEnd});
        ++nCrossings;
    }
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
        aList.push_back({start, bSubject ? e : -1, bSubject ? -1 : e, 0});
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
                vertex.nEnd = crossing.nEnd;
                continue;
            }
            // A crossing of huge coordinates may have no distance that compares; it sorts last.
            float fDistanceSq = (crossing.pt - start).LengthSq();
            if (std::isnan(fDistanceSq))
                fDistanceSq = INFINITY;
            aOnEdge.push_back(
                {fDistanceSq, {crossing.pt, crossing.nSubjectEdge, crossing.nCutterEdge, crossing.nEnd}});
        }
        // Equal distances keep the other outline's edge order.
        std::stable_sort(aOnEdge.begin(), aOnEdge.end(),
                         [](const SOnEdge& a, const SOnEdge& b) { return a.fDistanceSq < b.fDistanceSq; });
        for (const SOnEdge& onEdge : aOnEdge)
            aList.push_back(onEdge.vertex);
    }
}

// Key of a crossing in the lookup of counterparts: its subject edge, its cutter edge, its end.
uint64_t CrossingKey(const SClipVertex& v)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(v.nSubjectEdge)) << 32) |
           (static_cast<uint64_t>(static_cast<uint32_t>(v.nCutterEdge)) << 1) |
           static_cast<uint64_t>(v.nEnd & 1);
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

// Where the walk came from: from the last point of the piece that differs from its end.
SPoint2D IncomingDirection(const CDynArray<SPoint2D>& aPiece)
{
    const SPoint2D& end = aPiece[aPiece.GetSize() - 1];
    for (int i = aPiece.GetSize() - 2; i >= 0; --i)
        if (!(aPiece[i] == end))
            return end - aPiece[i];
    return {0.0f, 0.0f};
}

// Where a list goes from entry k, a step at a time in direction nStep (1 or -1), to the first
// point that differs.
SPoint2D NextDirection(const std::vector<SClipVertex>& aList, int k, int nStep)
{
    const int nSize = static_cast<int>(aList.size());
    const SPoint2D& from = aList[k].pt;
    for (int i = 1; i < nSize; ++i)
    {
        const SPoint2D& to = aList[((k + nStep * i) % nSize + nSize) % nSize].pt;
        if (!(to == from))
            return to - from;
    }
    return {0.0f, 0.0f};
}

// The turn from direction a to direction b in degrees, counter-clockwise positive; turning back
// the way the walk came counts as the sharpest right turn.
float LeftTurn(const SPoint2D& a, const SPoint2D& b)
{
    float fDegrees = AngleBetweenVectors(a, b);
    return fDegrees > 179.9f ? -180.0f : fDegrees;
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
            AddCrossings(pSubject[i], pSubject[i + 1 < nSubject ? i + 1 : 0], pCutter[j],
                         pCutter[j + 1 < nCutter ? j + 1 : 0], i, j, aBySubject[i], aByCutter[j], nCrossings);
            if (nCrossings > MAX_CLIP_CROSSINGS)
                return cpAPART;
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
    // Which pieces of the subject's outline (entry k to k + 1) run strictly outside the cutter:
    // those belong to the result. A piece along the cutter's outline does not.
    std::vector<bool> aOutside(aSubject.size());
    for (int k = 0; k < nSubjectSize; ++k)
        aOutside[k] = PointInPolygon((aSubject[k].pt + aSubject[(k + 1) % nSubjectSize].pt) * 0.5f, pCutter,
                                     nCutter) == ppOUTSIDE;
    // A closed walk visits each entry of the two lists at most once.
    int nWalkLimit = nSubjectSize + nCutterSize;
    std::vector<bool> aUsed(aSubject.size(), false);
    for (int nStart = 0; nStart < nSubjectSize; ++nStart)
    {
        if (aUsed[nStart] || !aOutside[nStart])
            continue;
        CDynArray<SPoint2D> aPiece(16);
        const SPoint2D first = aSubject[nStart].pt;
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
            if (!pVertex->IsCrossing())
                continue;
            // At a crossing the walk goes on along the subject where the subject runs outside the
            // cutter, else along the cutter. Where both can go on (the outlines touch there), the
            // walk takes the sharper left turn: with the remainder on its left that keeps to the
            // outline of one piece, taking in a hole that touches the subject's outline and
            // parting two pieces that meet at one point.
            int nSubjectAt = bOnSubject ? k : FindCounterpart(aSubjectIndex, *pVertex);
            int nCutterAt = bOnSubject ? FindCounterpart(aCutterIndex, *pVertex) : k;
            if (nSubjectAt < 0 || nCutterAt < 0)
            {
                aPieces.clear();
                return cpAPART;
            }
            bool bFollowSubject = aOutside[nSubjectAt] && !aUsed[nSubjectAt];
            if (bFollowSubject)
            {
                SPoint2D in = IncomingDirection(aPiece);
                SPoint2D toSubject = NextDirection(aSubject, nSubjectAt, 1);
                SPoint2D toCutter = NextDirection(aCutter, nCutterAt, -1);
                bFollowSubject = LeftTurn(in, toSubject) >= LeftTurn(in, toCutter);
            }
            k = bFollowSubject ? nSubjectAt : nCutterAt;
            bOnSubject = bFollowSubject;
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
