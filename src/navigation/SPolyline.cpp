/*
 * Owns a heap array of points and moves it between coordinate frames. Set goes through CopyPoints,
 * which also works on arrays held outside the struct, and the pointer and count change together,
 * so a null array has count 0. The two placement functions are each other's inverse for a rotation
 * matrix, and ChangePlacement chains them.
 */
#include "navigation/SPolyline.h"

#include <cstdlib>
#include <cstring>

SPolyline::SPolyline(uint32_t n)
{
    if (n == 0)
        return;
    m_pPoints = static_cast<SPoint2D*>(std::calloc(n, sizeof(SPoint2D)));
    m_dwCount = m_pPoints != nullptr ? n : 0;
}

bool CopyPoints(SPoint2D*& pPoints, uint32_t& dwCount, const SPoint2D* pSource, uint32_t dwSourceCount)
{
    // The old array goes first, so pSource must not point into it.
    std::free(pPoints);
    pPoints = nullptr;
    dwCount = 0;
    if (pSource == nullptr || dwSourceCount == 0)
        return true;
    pPoints = static_cast<SPoint2D*>(std::malloc(sizeof(SPoint2D) * dwSourceCount));
    if (pPoints == nullptr)
        return false;
    std::memcpy(pPoints, pSource, sizeof(SPoint2D) * dwSourceCount);
    dwCount = dwSourceCount;
    return true;
}

bool SPolyline::Set(const SPoint2D* pPoints, uint32_t dwCount)
{
    return CopyPoints(m_pPoints, m_dwCount, pPoints, dwCount);
}

void SPolyline::Free()
{
    std::free(m_pPoints);
    m_pPoints = nullptr;
    m_dwCount = 0;
}

SPoint2D PlacementToLocal(SPoint2D p, SPoint2D vPos, const SMatrix2& m)
{
    float dx = p.x - vPos.x;
    float dy = p.y - vPos.y;
    return SPoint2D{m.m00 * dx + m.m01 * dy, m.m10 * dx + m.m11 * dy};
}

// Multiplies by the transpose, which undoes PlacementToLocal only when m is orthonormal. With rows
// (0, 1) and (-1, 0) and position (1, 1), point (3, 2) becomes local (1, -2) and comes back as (3,
// 2).
SPoint2D PlacementToWorld(SPoint2D l, SPoint2D vPos, const SMatrix2& m)
{
    return SPoint2D{m.m00 * l.x + m.m10 * l.y + vPos.x, m.m01 * l.x + m.m11 * l.y + vPos.y};
}

void SPolyline::ChangePlacement(SPoint2D vNewPos, const SMatrix2& mNew, SPoint2D vOldPos,
                                const SMatrix2& mOld)
{
    for (uint32_t i = 0; i < m_dwCount; ++i)
        m_pPoints[i] = PlacementToWorld(PlacementToLocal(m_pPoints[i], vOldPos, mOld), vNewPos, mNew);
}

void SPolyline::ToWorld(SPoint2D vPos, const SMatrix2& mRotation)
{
    for (uint32_t i = 0; i < m_dwCount; ++i)
        m_pPoints[i] = PlacementToWorld(m_pPoints[i], vPos, mRotation);
}
