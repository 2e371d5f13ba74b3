#pragma once

#include "core/CVector3.h"

#include <cstdint>
#include <memory>

// The terrain's vertex normals under a world rectangle, taken once so that the lightmap
// computation can blend them at every sample without walking the triangles around each vertex
// again. A snapshot: heights changed afterwards are not seen.
class CLandscapeRect
{
public:
    // The vertices covering the world rectangle from a (minimum corner) to b (maximum corner):
    // both corners kept inside the map, the minimum floored and the maximum ceiled to whole
    // vertices.
    CLandscapeRect(const CVector3& a, const CVector3& b);
    CLandscapeRect(const CLandscapeRect&) = delete;
    CLandscapeRect& operator=(const CLandscapeRect&) = delete;

    // The bilinear blend of the four vertex normals around world point (x, y), normalised, or the
    // zero vector when they cancel out. Points off the rectangle take its nearest edge.
    CVector3 GetBlendedNormal(float fX, float fY) const;
    const CVector3& GetVertexNormal(int32_t i, int32_t j) const
    {
        return m_pNormals[static_cast<size_t>(j) * static_cast<size_t>(m_nCountX) + static_cast<size_t>(i)];
    }

    float m_fCellsPerMetre; // in force when the rectangle was made
    float m_fX0, m_fY0, m_fX1, m_fY1;
    int32_t m_nCountX, m_nCountY;           // vertices along x and y
    std::unique_ptr<CVector3[]> m_pNormals; // row by row
};
