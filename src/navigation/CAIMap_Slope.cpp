// The steep ground: the slope scan of the height field into the obstacle map, and the ".ai" file it
// is kept in.
#include "navigation/CAIMap.h"

#include "core/Math.h"
#include "landscape/CHeightField.h"
#include "landscape/TerrainParameters.h"
#include "navigation/CObstacleMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr float DEGREES_PER_RADIAN = 57.29578f;

// Height of a height-field vertex in metres; 0 without a height field.
float VertexHeight(int32_t nX, int32_t nY)
{
    if (g_pHeights == nullptr || nX < 0 || nY < 0 || nX > g_nHeightCells || nY > g_nHeightCells)
        return 0.0f;
    return static_cast<float>(HeightAt(nX, nY)) * g_fHeightScale;
}

// The cells the slope scan covers on a side: the grid the queries know, within the heights held.
int32_t ScanCells()
{
    return g_pHeights != nullptr ? std::min(g_nGridCells, g_nHeightCells) : 0;
}
} // namespace

void CAIMap::SetSlopeScanWindow()
{
    const int32_t nCells = std::clamp(ScanCells(), 0, 0xFFFF);
    m_nSlopeStep = 1;
    m_fSlopeCellSize = g_fGridScale;
    m_wScanX0 = m_wScanY0 = 0;
    m_wScanX1 = m_wScanY1 = static_cast<uint16_t>(nCells);
    m_wBlocksX = static_cast<uint16_t>(nCells);
    m_wBlocksY = static_cast<uint16_t>((nCells + m_nSlopeStep - 1) / m_nSlopeStep);
}

bool CAIMap::IsSlopeBlockPassable(int32_t nBlockX, int32_t nBlockY) const
{
    if (m_nSlopeStep <= 0)
        return true;
    if (!(m_fSlopeCellSize > 0.0f))
        return true; // no grid: no slope
    for (int32_t j = 0; j < m_nSlopeStep; ++j)
        for (int32_t i = 0; i < m_nSlopeStep; ++i)
        {
            const int32_t nX = nBlockX * m_nSlopeStep + i + m_wScanX0;
            const int32_t nY = nBlockY * m_nSlopeStep + j + m_wScanY0;
            const float afCorners[4] = {VertexHeight(nX, nY), VertexHeight(nX + 1, nY),
                                        VertexHeight(nX, nY + 1), VertexHeight(nX + 1, nY + 1)};
            const float fLow = *std::min_element(afCorners, afCorners + 4);
            const float fHigh = *std::max_element(afCorners, afCorners + 4);
            // The largest difference between two corners, as a rise over one cell.
            const float fAngle = std::atan2((fHigh - fLow) / m_fSlopeCellSize, 1.0f) * DEGREES_PER_RADIAN;
            if (fAngle > MAX_SLOPE_DEGREES)
                return false;
        }
    return true;
}

void CAIMap::MarkSlopeInRect(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    const float fBlock = static_cast<float>(m_nSlopeStep) * m_fSlopeCellSize;
    for (int32_t by = nY0; by < nY1; ++by)
        for (int32_t bx = nX0; bx < nX1; ++bx)
            if (!IsSlopeBlockPassable(bx, by))
            {
                const float fLeft = static_cast<float>(bx) * fBlock,
                            fBottom = static_cast<float>(by) * fBlock;
                m_pObstacleMap->SetTerrainInRect(SRect2D{fBottom + fBlock, fLeft, fBottom, fLeft + fBlock},
                                                 false);
            }
}

void CAIMap::BuildObstaclesFromSlope()
{
    // Without an obstacle map (the vector kind in force) one is made for the map square, written,
    // and deleted again.
    const bool bTemporary = m_pObstacleMap == nullptr;
    if (bTemporary)
    {
        if (!(m_fSide > 0.0f))
            return;
        m_pObstacleMap = new CObstacleMap(SRect2D{m_fSide, 0.0f, 0.0f, m_fSide});
    }
    if (m_pObstacleMap->CreateRoot())
    {
        SetSlopeScanWindow();
        // One steep cell blocks the square of two cells that holds it, no less.
        m_fMinNodeSize = m_fSlopeCellSize;
        m_pObstacleMap->SetMinNodeSize(m_fMinNodeSize);
        MarkSlopeInRect(0, 0, m_wBlocksX, m_wBlocksY);
        m_fMinNodeSize = 1.0f;
        m_pObstacleMap->SetMinNodeSize(m_fMinNodeSize);
        if (!m_sBase.empty())
        {
            const std::vector<uint8_t> image = m_pObstacleMap->WriteImage();
            WriteMapFile(".ai", image.data(), image.size());
        }
    }
    if (bTemporary)
    {
        delete m_pObstacleMap;
        m_pObstacleMap = nullptr;
    }
}

void CAIMap::RebuildObstaclesInRect(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1)
{
    SetSlopeScanWindow();
    if (m_nMapType != amtOBSTACLE || m_pObstacleMap == nullptr)
        return;
    const int32_t nCells = m_wBlocksX;
    nX0 = std::clamp(nX0, 0, nCells);
    nY0 = std::clamp(nY0, 0, nCells);
    nX1 = std::clamp(nX1, 0, nCells);
    nY1 = std::clamp(nY1, 0, nCells);
    if (nX0 >= nX1 || nY0 >= nY1)
        return;
    const float c = m_fSlopeCellSize;
    m_pObstacleMap->SetMinNodeSize(c);
    m_pObstacleMap->SetTerrainInRect(SRect2D{static_cast<float>(nY1) * c, static_cast<float>(nX0) * c,
                                             static_cast<float>(nY0) * c, static_cast<float>(nX1) * c},
                                     true);
    MarkSlopeInRect(nX0, nY0, nX1, nY1);
    m_pObstacleMap->SetMinNodeSize(m_fMinNodeSize);
}
