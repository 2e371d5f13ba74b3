/*
 * Turns a world rectangle into a grid of whole vertices, copies their normals from the height
 * field once, and answers later normal lookups from that copy alone. The constructor fixes origin,
 * counts and scale, and the blend measures its points against these, so the grid globals matter
 * only during construction.
 */
#include "landscape/CLandscapeRect.h"

#include "core/Math.h"
#include "landscape/CHeightField.h"

#include <cmath>

namespace
{
float ClampToMap(float f, float fCells)
{
    // NaN lands on 0 too.
    return f > fCells ? fCells : (f >= 0.0f ? f : 0.0f);
}
} // namespace

CLandscapeRect::CLandscapeRect(const CVector3& a, const CVector3& b) : m_fCellsPerMetre(g_fInvGridScale)
{
    const float fCells = static_cast<float>(g_nGridCells);
    // The minimum corner is kept inside as well: a corner off the map would read normals past the grid.
    m_fX0 = std::floor(ClampToMap(a.x * m_fCellsPerMetre, fCells));
    m_fY0 = std::floor(ClampToMap(a.y * m_fCellsPerMetre, fCells));
    m_fX1 = std::ceil(ClampToMap(b.x * m_fCellsPerMetre, fCells));
    m_fY1 = std::ceil(ClampToMap(b.y * m_fCellsPerMetre, fCells));
    // Corners given in reverse, say 7.5 and 3.2 cells, become 7 and 4; raising the maximum to 7
    // leaves one vertex instead of a negative count.
    if (m_fX1 < m_fX0)
        m_fX1 = m_fX0;
    if (m_fY1 < m_fY0)
        m_fY1 = m_fY0;
    // Both ends count: 2.3 to 4.1 cells gives 2 and 5, so 4 vertices.
    m_nCountX = static_cast<int32_t>(m_fX1 - m_fX0) + 1;
    m_nCountY = static_cast<int32_t>(m_fY1 - m_fY0) + 1;
    m_pNormals =
        std::make_unique<CVector3[]>(static_cast<size_t>(m_nCountX) * static_cast<size_t>(m_nCountY));
    const int32_t nX0 = static_cast<int32_t>(m_fX0), nY0 = static_cast<int32_t>(m_fY0);
    // Filled with x fastest, the order GetVertexNormal indexes by.
    CVector3* pNormal = m_pNormals.get();
    for (int32_t j = 0; j < m_nCountY; ++j)
        for (int32_t i = 0; i < m_nCountX; ++i)
            g_HeightField.GetVertexNormal(*pNormal++, nX0 + i, nY0 + j);
}

CVector3 CLandscapeRect::GetBlendedNormal(float fX, float fY) const
{
    const float gx = fX * m_fCellsPerMetre - m_fX0, gy = fY * m_fCellsPerMetre - m_fY0;
    // An index on the last vertex moves back one, so the far edge is the last cell at fraction 1.
    const int32_t nLastX = m_nCountX > 1 ? m_nCountX - 2 : 0, nLastY = m_nCountY > 1 ? m_nCountY - 2 : 0;
    const int32_t ix = FloorToIndex(gx, 0, nLastX), iy = FloorToIndex(gy, 0, nLastY);
    float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
    // Off the rectangle the fraction leaves 0 to 1; clamping it stops the blend from
    // extrapolating.
    fx = fx < 0.0f ? 0.0f : (fx > 1.0f ? 1.0f : fx);
    fy = fy < 0.0f ? 0.0f : (fy > 1.0f ? 1.0f : fy);
    // With a single vertex along an axis, both neighbours are that vertex.
    const int32_t ix1 = ix + 1 < m_nCountX ? ix + 1 : ix, iy1 = iy + 1 < m_nCountY ? iy + 1 : iy;
    const CVector3 v = GetVertexNormal(ix, iy) * ((1.0f - fx) * (1.0f - fy)) +
                       GetVertexNormal(ix1, iy) * (fx * (1.0f - fy)) +
                       GetVertexNormal(ix, iy1) * ((1.0f - fx) * fy) + GetVertexNormal(ix1, iy1) * (fx * fy);
    // Opposing normals can cancel; dividing by a length near zero would blow up.
    const float fLength2 = v.LengthSquared();
    return fLength2 > 1e-12f ? v * (1.0f / std::sqrt(fLength2)) : CVector3(0.0f, 0.0f, 0.0f);
}
