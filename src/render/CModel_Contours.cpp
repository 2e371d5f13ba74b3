// Walkable contours of a model instance: the surfaces of a building that units stand and walk on,
// their outlines for the navigation maps, heights under a unit's feet and segment tests.

#include "render/CModel.h"

#include "core/Geometry2D.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/SegmentTriangle.h"

#include <cmath>

using GeometryFormat::SContourRecord;
using GeometryFormat::SOutlinePoint;

namespace
{

// [first, end) of a record's items: from its first up to the next record's first (the last
// record: to the end). Records of a damaged file that run backwards or past the end give nothing.
void RecordRange(const std::vector<SContourRecord>& aRecords, size_t nRecord, size_t nItems,
                 uint16_t SContourRecord::*pmFirst, size_t& nFirst, size_t& nEnd)
{
    // The member pointer chooses which first field is read, so outline points and surface vertices
    // share this code. With firsts 0, 12 and 20 over 30 items, record 1 gives [12, 20) and the
    // last record gives [20, 30).
    nFirst = aRecords[nRecord].*pmFirst;
    nEnd = nRecord + 1 < aRecords.size() ? size_t(aRecords[nRecord + 1].*pmFirst) : nItems;
    if (nEnd > nItems)
        nEnd = nItems;
    // Callers subtract the two unsigned bounds, so a first past the end must collapse to an empty
    // range instead of wrapping to a huge count.
    if (nFirst > nEnd)
        nFirst = nEnd;
}

const CModelMesh* ContourMesh(const CModelTemplate* pTemplate, int nMeshSet)
{
    return pTemplate->GetLevels(nMeshSet)[0].m_pMesh;
}

} // namespace

// Only records whose parent is -1 count as contours; any other record belongs to the record its
// parent names. Parents -1, 0, -1 make two contours, numbered 0 and 1.
int CModel::GetContourCount() const
{
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr)
        return 0;
    int nCount = 0;
    for (const SContourRecord& record : pMesh->GetContours())
        if (record.m_nParent == -1)
            ++nCount;
    return nCount;
}

// Turns a contour number into a record index: with parents -1, 0, 0, -1, contour 1 is record 3. A
// number that names no contour also gives 0, which is a real record, so callers check n against
// GetContourCount first.
int CModel::FindContourRecord(int n) const
{
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr || n < 0)
        return 0;
    const std::vector<SContourRecord>& aRecords = pMesh->GetContours();
    // The short circuit lets n count down on outer records alone; inner ones are passed over
    // without using it up.
    for (size_t r = 0; r < aRecords.size(); ++r)
        if (aRecords[r].m_nParent == -1 && n-- == 0)
            return int(r);
    return 0;
}

// Parents are record indices, not contour numbers, so n is translated before comparing. The range
// check has to come first, since FindContourRecord would answer 0 for a bad n and the inner
// contours of record 0 would be counted.
int CModel::GetInnerContourCount(int n) const
{
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr || n < 0 || n >= GetContourCount())
        return 0;
    const int nOuter = FindContourRecord(n);
    int nCount = 0;
    for (const SContourRecord& record : pMesh->GetContours())
        if (record.m_nParent == nOuter)
            ++nCount;
    return nCount;
}

// Works like FindContourRecord for the k-th record whose parent is contour n. Here too 0 stands
// for failure, so GetInnerContour checks k against the count before calling.
int CModel::FindInnerContourRecord(int n, int k) const
{
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr || n < 0 || n >= GetContourCount() || k < 0)
        return 0;
    const int nOuter = FindContourRecord(n);
    const std::vector<SContourRecord>& aRecords = pMesh->GetContours();
    for (size_t r = 0; r < aRecords.size(); ++r)
        if (aRecords[r].m_nParent == nOuter && k-- == 0)
            return int(r);
    return 0;
}

namespace
{

// The record's outline in the model's own axes for an owner standing upright: turned by the
// owner's rotation, then back by its heading.
void OutlineOfRecord(const CModelMesh& mesh, int nRecord, const CModelOwner* pOwner,
                     std::vector<SOutlinePoint>& out)
{
    out.clear();
    const std::vector<SContourRecord>& aRecords = mesh.GetContours();
    if (nRecord < 0 || size_t(nRecord) >= aRecords.size())
        return;
    size_t nFirst = 0, nEnd = 0;
    RecordRange(aRecords, size_t(nRecord), mesh.GetOutlinePoints().size(),
                &SContourRecord::m_nFirstOutlinePoint, nFirst, nEnd);
    CMatrix3 mRotation;
    CVector3 vPosition;
    if (pOwner != nullptr)
        pOwner->GetModelPlacement(mRotation, vPosition);
    // Rows 0 and 1 are where the rotation takes the model's x and y axes. The outline is flat, so
    // only their x and y parts are needed.
    const CVector3 vX = mRotation.GetRow(0);
    const CVector3 vY = mRotation.GetRow(1);
    // The heading is the ground direction of the turned x axis, used below as cosine and sine.
    const SPoint2D vHeading = HeadingOf(vX.x, vX.y);
    const float c = vHeading.x, s = vHeading.y;
    for (size_t i = nFirst; i < nEnd; ++i)
    {
        const SOutlinePoint& p = mesh.GetOutlinePoints()[i];
        const float x = p.x * vX.x + p.y * vY.x;
        const float y = p.x * vX.y + p.y * vY.y;
        // Turning back by the heading cancels a pure turn and leaves what a tilt does to the
        // outline. For a quarter turn, vX is (0, 1), vY is (-1, 0), c is 0 and s is 1: point (2,
        // 1) becomes (-1, 2) and comes back as (2, 1).
        out.push_back({c * x + s * y, c * y - s * x});
    }
}

} // namespace

void CModel::GetContour(std::vector<SOutlinePoint>& out, int n) const
{
    out.clear();
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr || n < 0 || n >= GetContourCount())
        return;
    OutlineOfRecord(*pMesh, FindContourRecord(n), m_pOwner, out);
}

void CModel::GetInnerContour(std::vector<SOutlinePoint>& out, int n, int k) const
{
    out.clear();
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    // A bad n needs no check of its own: GetInnerContourCount gives 0 for it, so no k passes.
    if (pMesh == nullptr || k < 0 || k >= GetInnerContourCount(n))
        return;
    OutlineOfRecord(*pMesh, FindInnerContourRecord(n, k), m_pOwner, out);
}

bool CModel::IntersectContours(const CVector3& vStart, const CVector3& vEnd, float* pFraction,
                               CVector3* pNormal, int* pRecord)
{
    // A fraction of 2 lies beyond the segment's end at 1, so the first hit beats it. A caller that
    // passes pFraction reads 2 after a miss.
    float fBest = 2.0f;
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    bool bHit = false;
    if (pMesh != nullptr && pMesh->GetContourRecordCount() > 0)
    {
        const SMatrix34& mRoot = GetNodeMatrix(0);
        const std::vector<SContourRecord>& aRecords = pMesh->GetContours();
        const std::vector<CVector3>& aSurface = pMesh->GetSurfaceVertices();
        for (size_t r = 0; r < aRecords.size(); ++r)
        {
            if (aRecords[r].m_nParent != -1)
                continue;
            size_t nFirst = 0, nEnd = 0;
            RecordRange(aRecords, r, aSurface.size(), &SContourRecord::m_nFirstSurfaceVertex, nFirst, nEnd);
            // Surface vertices come in plain triples without indices. A leftover of one or two is
            // dropped: a range of 7 gives triangles at 0 and 3.
            for (size_t i = nFirst; i + 3 <= nEnd; i += 3)
            {
                const CVector3 p0 = mRoot.TransformPoint(aSurface[i]);
                const CVector3 p1 = mRoot.TransformPoint(aSurface[i + 1]);
                const CVector3 p2 = mRoot.TransformPoint(aSurface[i + 2]);
                float t = 0.0f, u = 0.0f, v = 0.0f;
                // Only a strictly nearer hit replaces the best one, so of two at equal distance
                // the earlier triangle stays. Written this way the test also refuses a NaN
                // fraction.
                if (!SegmentTriangle::Intersect(vStart, vEnd, p0, p1, p2, t, u, v) || !(t < fBest))
                    continue;
                fBest = t;
                bHit = true;
                // This is a record index, the numbering GetContourHeight takes, not a contour
                // number as in GetContour. It is left unwritten on a miss.
                if (pRecord != nullptr)
                    *pRecord = int(r);
                if (pNormal != nullptr)
                    *pNormal = SegmentTriangle::NormalizedOrZero((p1 - p0).Cross(p2 - p0));
            }
        }
    }
    if (pFraction != nullptr)
        *pFraction = fBest;
    return bHit;
}

// Takes the first triangle of the record that covers (x, y), in stored order, not the highest one.
// The outputs get their defaults before anything else, so each early return leaves them set.
float CModel::GetContourHeight(int nRecord, float x, float y, CVector3* pNormal, bool* pOnSurface)
{
    if (pNormal != nullptr)
        *pNormal = CVector3(0.0f, 0.0f, 1.0f);
    if (pOnSurface != nullptr)
        *pOnSurface = false;
    CMatrix3 mRotation;
    CVector3 vPosition;
    if (m_pOwner != nullptr)
        m_pOwner->GetModelPlacement(mRotation, vPosition);
    const float fDefault = vPosition.z + m_fBaseOffset;
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr || nRecord < 0 || nRecord >= pMesh->GetContourRecordCount())
        return fDefault;
    const SMatrix34& mRoot = GetNodeMatrix(0);
    const std::vector<CVector3>& aSurface = pMesh->GetSurfaceVertices();
    size_t nFirst = 0, nEnd = 0;
    RecordRange(pMesh->GetContours(), size_t(nRecord), aSurface.size(),
                &SContourRecord::m_nFirstSurfaceVertex, nFirst, nEnd);
    for (size_t i = nFirst; i + 3 <= nEnd; i += 3)
    {
        const CVector3 p0 = mRoot.TransformPoint(aSurface[i]);
        const CVector3 p1 = mRoot.TransformPoint(aSurface[i + 1]);
        const CVector3 p2 = mRoot.TransformPoint(aSurface[i + 2]);
        // Barycentric coordinates of (x, y) in the triangle's vertical projection.
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, bx = p2.x - p0.x, by = p2.y - p0.y;
        // Twice the signed area of the triangle seen from above. Zero means it stands upright or
        // has collapsed, so it has no single height at a point and would divide by zero.
        const float fDet = ax * by - ay * bx;
        if (fDet == 0.0f)
            continue;
        const float px = x - p0.x, py = y - p0.y;
        // For corners (0, 0), (4, 0), (0, 2) and the point (1, 1), fDet is 8, u is 0.25 and v is
        // 0.5. With corner heights 10, 14 and 12 the result is 10 + 1 + 1 = 12.
        const float u = (px * by - py * bx) / fDet;
        const float v = (ax * py - ay * px) / fDet;
        // The small tolerance keeps a point on the seam of two triangles from falling between them
        // through rounding.
        if (u < -0.01f || v < -0.01f || u + v > 1.01f)
            continue;
        if (pNormal != nullptr)
            *pNormal = SegmentTriangle::NormalizedOrZero((p1 - p0).Cross(p2 - p0));
        if (pOnSurface != nullptr)
            *pOnSurface = true;
        return p0.z + u * (p1.z - p0.z) + v * (p2.z - p0.z);
    }
    return fDefault;
}

// Collects the runs of neighbouring marked points as pairs of first and last point, both counted
// from the contour's own first point. The outline is closed, so a run may pass its end: with 6
// points and 0, 1 and 5 marked, the single pair is (5, 1).
void CModel::GetContourExits(std::vector<std::pair<int, int>>& out, int n) const
{
    out.clear();
    const CModelMesh* pMesh = ContourMesh(m_pTemplate, m_nMeshSet);
    if (pMesh == nullptr || n < 0 || n >= GetContourCount())
        return;
    size_t nFirst = 0, nEnd = 0;
    RecordRange(pMesh->GetContours(), size_t(FindContourRecord(n)), pMesh->GetOutlinePoints().size(),
                &SContourRecord::m_nFirstOutlinePoint, nFirst, nEnd);
    const int m = int(nEnd - nFirst);
    if (m == 0)
        return;
    std::vector<bool> abMarked(size_t(m), false);
    // Marks are numbered over the whole mesh's outline points; those of other contours are left
    // out and the rest shifted to start at 0.
    for (uint16_t nPoint : pMesh->GetMarkedPoints())
        if (nPoint >= nFirst && nPoint < nEnd)
            abMarked[nPoint - nFirst] = true;
    // The walk starts on an unmarked point, so a run that crosses the end of the outline is met
    // whole and not as two pieces.
    int p0 = 0;
    while (p0 < m && abMarked[size_t(p0)])
        ++p0;
    if (p0 == m)
        return; // every point marked
    int p = p0;
    for (;;)
    {
        while (!abMarked[size_t(p)])
        {
            p = (p + 1) % m;
            if (p == p0)
                return;
        }
        const int nStart = p;
        while (abMarked[size_t(p)])
            p = (p + 1) % m; // ends: p0 is unmarked
        // p now stands one past the run, so its last point is the one before, which for p = 0 is m
        // - 1.
        out.emplace_back(nStart, p == 0 ? m - 1 : p - 1);
        if (p == p0)
            return;
    }
}

int CModel::GetContourExitCount(int n) const
{
    std::vector<std::pair<int, int>> aRuns;
    GetContourExits(aRuns, n);
    return int(aRuns.size());
}

// The runs are rebuilt on each call, so a loop over all of them is cheaper through
// GetContourExits. out keeps its old value when k is out of range.
bool CModel::GetContourExit(int n, int k, std::pair<int, int>& out) const
{
    std::vector<std::pair<int, int>> aRuns;
    GetContourExits(aRuns, n);
    if (k < 0 || size_t(k) >= aRuns.size())
        return false;
    out = aRuns[size_t(k)];
    return true;
}
