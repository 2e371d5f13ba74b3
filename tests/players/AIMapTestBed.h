#pragma once

// The navigation manager without a world: its map and engine answer the navigation links, as the
// application makes them answer, over a height field the test lays down.

#include "landscape/CHeightField.h"
#include "landscape/TerrainParameters.h"
#include "navigation/NavigationLinks.h"
#include "players/CAIMap.h"

#include <gtest/gtest.h>

#include <cmath>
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
        for (size_t i = 0; i < aMetres.size(); ++i)
            m_aHeights[i] = static_cast<int16_t>(std::lround(aMetres[i] / HEIGHT_SCALE));
        g_pHeights = m_aHeights.data();
        g_nHeightCells = g_nGridCells = nCells;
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

    std::vector<int16_t> m_aHeights;

private:
    int16_t* m_pOldHeights;
    int32_t m_nOldCells, m_nOldSide, m_nOldGridCells;
    float m_fOldGridScale, m_fOldInvGridScale, m_fOldHeightScale;
};

class AIMapTestBed : public ::testing::Test
{
protected:
    AIMapTestBed()
    {
        m_SavedLinks = g_NavigationLinks;
        s_pMap = &m_Map;
        g_NavigationLinks = SNavigationLinks{};
        g_NavigationLinks.pfnGetLandscapeMap = [] { return s_pMap->GetVectorMap(); };
        g_NavigationLinks.pfnGetGraphSearch = [] { return &s_pMap->GetSearch(); };
        m_nOldRequest = CAIMap::s_nRequestedMapType;
    }
    ~AIMapTestBed() override
    {
        m_Map.Clear();
        g_NavigationLinks = m_SavedLinks;
        s_pMap = nullptr;
        CAIMap::s_nRequestedMapType = m_nOldRequest;
    }

    // The map of the kind (Init takes the console's request the same way).
    void UseKind(int32_t nKind)
    {
        CAIMap::s_nRequestedMapType = nKind + 1;
        m_Map.Init();
    }

    CAIMap m_Map;
    SNavigationLinks m_SavedLinks;
    int32_t m_nOldRequest = 1;
    static inline CAIMap* s_pMap = nullptr;
};
