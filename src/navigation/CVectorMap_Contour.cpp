#include "navigation/CVectorMap.h"

#include "navigation/NavGeometry.h"

bool CVectorMap::IsInsideContour(SPoint2D p) const
{
    if (!IsInside(p))
        return false;
    if (m_Contour.m_dwCount == 0)
        return true;
    return PointInPolygon(p, m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount)) == ppINSIDE;
}

bool CVectorMap::TestContourAdmission(float fRadius, SPoint2D p) const
{
    if (!IsInside(p))
        return false;
    if (m_Contour.m_dwCount == 0)
        return true;
    if (PointInPolygon(p, m_Contour.m_pPoints, static_cast<int>(m_Contour.m_dwCount)) != ppINSIDE)
        return false;
    // A disc that touches the contour does not fit.
    return PointPolygonEdgesDistanceSq(p, m_Contour.m_pPoints, m_Contour.m_dwCount) > fRadius * fRadius;
}
