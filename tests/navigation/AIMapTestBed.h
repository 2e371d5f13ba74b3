#pragma once

// The navigation manager without a world: its map and engine answer the navigation links, as the
// application makes them answer, over a height field the test lays down.

#include "navigation/CAIMap.h"
#include "navigation/NavigationLinks.h"
#include "support/TestHeightField.h"

#include <gtest/gtest.h>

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
