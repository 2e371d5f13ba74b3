/*
 * Turns raw points into a stored outline with its bounding rectangle and tells where a point lies
 * against it. SetPolygon must succeed first, as the point tests read what it leaves. After a
 * failed call there is no outline: Classify answers outside and OutlineDistanceSq gives -1.
 */
#include "navigation/CObstaclePolygon.h"

bool CObstaclePolygon::SetPolygon(const SPoint2D* pPoints, int nCount, bool bClean)
{
    // The old points go first, so pPoints must not come from this polygon's own GetPoints.
    m_aPoints.RemoveAll();
    m_rcBounds = {0.0f, 0.0f, 0.0f, 0.0f};
    if (pPoints == nullptr || nCount <= 0 || !ArePointsFinite(pPoints, nCount))
        return false;
    // pPoints may be turned to this array or to aCut, so both must live until the copy loop ends.
    CDynArray<SPoint2D> aCleaned{8};
    if (bClean)
    {
        aCleaned = CleanPolygon(pPoints, nCount);
        if (aCleaned.GetSize() < 3)
            return false;
        pPoints = aCleaned.GetData();
        nCount = aCleaned.GetSize();
    }
    CDynArray<SPoint2D> aCut{8};
    if (IsSelfIntersecting(pPoints, nCount) && CutSelfIntersection(pPoints, nCount, aCut) &&
        aCut.GetSize() > 0)
    {
        pPoints = aCut.GetData();
        nCount = aCut.GetSize();
    }
    for (int i = 0; i < nCount; ++i)
        if (m_aPoints.Add(pPoints[i]) < 0)
        {
            m_aPoints.RemoveAll();
            return false;
        }
    m_rcBounds = BoundingRectOfPoints(m_aPoints.GetData(), m_aPoints.GetSize());
    return true;
}

int CObstaclePolygon::Classify(SPoint2D p) const
{
    if (m_aPoints.GetSize() == 0)
        return ppOUTSIDE;
    return PointInPolygon(p, m_aPoints.GetData(), m_aPoints.GetSize(), &m_rcBounds);
}

float CObstaclePolygon::OutlineDistanceSq(SPoint2D p) const
{
    const int n = m_aPoints.GetSize();
    float fBest = -1.0f;
    for (int i = 0; i < n; ++i)
    {
        const float fDistSq = PointSegmentDistanceSq(p, m_aPoints[i], m_aPoints[(i + 1) % n]);
        if (fBest < 0.0f || fDistSq < fBest)
            fBest = fDistSq;
    }
    return fBest;
}
