/*
 * Swaps a small height field into the terrain's global pointer, sizes and scales on construction
 * and puts the former values back on destruction. Objects must therefore go in the reverse order
 * of their making, as nested scopes do.
 */
#pragma once

#include "landscape/CHeightField.h"
#include "landscape/TerrainParameters.h"

#include <cmath>
#include <cstdint>
#include <vector>

// A height field in the terrain's globals for the test's lifetime: N x N cells of the side, the
// heights in metres (N + 1 a row), stored in units of 1/20 m.
class CTestHeightField
{
public:
    static constexpr float HEIGHT_SCALE = 0.05f;

    CTestHeightField(int nCells, float fCellSide, const std::vector<float>& aMetres)
        : m_aHeights(aMetres.size()), m_pOldHeights(g_pHeights), m_nOldCells(g_nHeightCells),
          m_nOldSide(g_nHeightSide), m_nOldGridCells(g_nGridCells), m_fOldGridScale(g_fGridScale),
          m_fOldInvGridScale(g_fInvGridScale), m_fOldHeightScale(g_fHeightScale)
    {
        // Rounds to the nearest step: 1.23 m is 24.6 steps, stored as 25 and read back as 1.25 m.
        // Heights must stay within about 1638 m of zero to fit 16 bits.
        for (size_t i = 0; i < aMetres.size(); ++i)
            m_aHeights[i] = static_cast<int16_t>(std::lround(aMetres[i] / HEIGHT_SCALE));
        g_pHeights = m_aHeights.data();
        g_nHeightCells = g_nGridCells = nCells;
        // Four cells need five heights a row, so aMetres should hold 25 values.
        g_nHeightSide = nCells + 1;
        g_fGridScale = fCellSide;
        g_fInvGridScale = 1.0f / fCellSide;
        g_fHeightScale = HEIGHT_SCALE;
    }
    ~CTestHeightField()
    {
        g_pHeights = m_pOldHeights;
        g_nHeightCells = m_nOldCells;
        g_nHeightSide = m_nOldSide;
        g_nGridCells = m_nOldGridCells;
        g_fGridScale = m_fOldGridScale;
        g_fInvGridScale = m_fOldInvGridScale;
        g_fHeightScale = m_fOldHeightScale;
    }
    CTestHeightField(const CTestHeightField&) = delete;
    CTestHeightField& operator=(const CTestHeightField&) = delete;

    // g_pHeights points into this vector: values may be changed in place, but resizing could leave
    // the pointer stale.
    std::vector<int16_t> m_aHeights;

private:
    int16_t* m_pOldHeights;
    int32_t m_nOldCells, m_nOldSide, m_nOldGridCells;
    float m_fOldGridScale, m_fOldInvGridScale, m_fOldHeightScale;
};
