#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"

#include <cstdint>

// One obstacle of an obstacle map: a building's footprint polygon, with the highest ground under
// it. The outline is kept cleaned and free of self-crossings, with its bounding rectangle.
class CObstaclePolygon
{
public:
    CObstaclePolygon() = default;
    virtual ~CObstaclePolygon() = default;
    CObstaclePolygon(const CObstaclePolygon&) = delete;
    CObstaclePolygon& operator=(const CObstaclePolygon&) = delete;

    // Replaces the outline. With bClean the points are cleaned first and fewer than three left
    // fail (false, no outline); an outline that crosses itself has its loop cut off once.
    bool SetPolygon(const SPoint2D* pPoints, int nCount, bool bClean);
    // 0 inside, 1 on a vertex, 2 on an edge, 3 outside (EPointPlace).
    int Classify(SPoint2D p) const;
    // Squared distance from p to the outline, the closing edge included.
    float OutlineDistanceSq(SPoint2D p) const;

    int GetPointCount() const { return m_aPoints.GetSize(); }
    const SPoint2D* GetPoints() const { return m_aPoints.GetData(); }
    const SRect2D& GetBounds() const { return m_rcBounds; }

    int32_t m_nKind = 1;
    float m_fHeight = 0.0f; // the highest ground under the outline

private:
    SRect2D m_rcBounds{0.0f, 0.0f, 0.0f, 0.0f};
    CDynArray<SPoint2D> m_aPoints{8};
};
