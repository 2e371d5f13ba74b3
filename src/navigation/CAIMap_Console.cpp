// The manager's console entries and debug view. The entries are registered once for the program and
// keep no manager: each acts on the map of the world loaded when it runs.
#include "navigation/CAIMap.h"

#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CVectorMap.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cinttypes>
#include <cstdio>

namespace
{
constexpr uint32_t COLOUR_TEXT = 0xFF00FF00;

// The manager of the loaded world, maps or not.
CAIMap* LoadedManager()
{
    return GetWorldAIMap(g_pWorld);
}

void Print(const char* pszText)
{
    if (g_pConsole != nullptr)
        g_pConsole->Print(pszText);
}
} // namespace

void CAIMap::DrawDebugInfo()
{
    bool bShowTimes = false;
    if (m_nMapType == amtOBSTACLE && m_pObstacleMap != nullptr)
    {
        if (m_pObstacleMap->m_bDrawDebug)
        {
            m_pObstacleMap->DrawDebug();
            bShowTimes = true;
        }
    }
    else if (m_pVectorMap != nullptr && s_fDrawVectorMap > 0.0f)
    {
        m_pVectorMap->DrawDebug(s_fDrawVectorMap);
        bShowTimes = true;
    }
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (!bShowTimes || pWrapper == nullptr)
        return;
    char szText[96];
    std::snprintf(szText, sizeof(szText), "m_i64MaxPFTicks = %" PRIu64 "; m_i64CurrPFTicks = %" PRIu64,
                  m_i64MaxPFTicks, m_i64CurrPFTicks);
    pWrapper->DrawDebugText(300, 400, COLOUR_TEXT, szText);
}

void CAIMap::OnCreateAIMap(void*, void*)
{
    CAIMap* pMap = LoadedManager();
    if (pMap == nullptr || pMap->m_fSide <= 0.0f)
    {
        Print("CreateAIMap: no area is loaded\n");
        return;
    }
    pMap->BuildObstaclesFromSlope();
    Print(pMap->m_sObstacleMapFile.empty() ? "CreateAIMap: the obstacle map was built, no file written\n"
                                           : "CreateAIMap: the obstacle map was built and written\n");
}

void CAIMap::OnSelectAIMapType(void* pValue, void*)
{
    const int32_t nValue = pValue != nullptr ? *static_cast<const int32_t*>(pValue) : 0;
    // 1 the vector map, 2 the obstacle map; the next map start takes it.
    if (nValue == 1 || nValue == 2)
        s_nRequestedMapType = nValue;
}

void CAIMap::OnDrawObstacle(void*, void*)
{
    CAIMap* pMap = LoadedManager();
    CObstacleMap* pObstacles = pMap != nullptr ? pMap->m_pObstacleMap : nullptr;
    if (pObstacles != nullptr)
        pObstacles->m_bDrawDebug = !pObstacles->m_bDrawDebug;
    Print(pObstacles != nullptr && pObstacles->m_bDrawDebug ? "DrawObstacle 1\n" : "DrawObstacle 0\n");
}

void CAIMap::OnDrawVectorMap(void* pValue, void*)
{
    // Negative values are ignored: the view keeps what it shows.
    const float fValue = pValue != nullptr ? *static_cast<const float*>(pValue) : -1.0f;
    if (fValue >= 0.0f)
        s_fDrawVectorMap = fValue;
}

void CAIMap::RegisterConsoleCommands()
{
    CConsole* pConsole = g_pConsole;
    if (pConsole == nullptr)
        return;
    // A second registration of a name is ignored by the console.
    pConsole->AddCommand("CreateAIMap", OnCreateAIMap, nullptr, false);
    pConsole->AddEntry(CONSOLE_INT, "SelectAIMapType", SConsoleValue(s_nRequestedMapType), OnSelectAIMapType,
                       false, {}, {}, nullptr, false);
    pConsole->AddCommand("DrawObstacle", OnDrawObstacle, nullptr, false);
    pConsole->AddVariable(CONSOLE_BOOL, "DrawFootprint", &CEntity::s_bDrawFootprints, false, nullptr, nullptr,
                          false);
    pConsole->AddEntry(CONSOLE_FLOAT, "DrawVectorMap", SConsoleValue(-1.0f), OnDrawVectorMap, false, {}, {},
                       nullptr, false);
}
