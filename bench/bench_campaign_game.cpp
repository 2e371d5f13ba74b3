// The campaign's costs inside the started sample game: the areas' frame with arrivals waiting, a
// player's loss on a host with 2,000 units in the world, one frame of a script's loading screen and
// a journey from one area to the next up to its first frame.

#include "app/CApp.h"
#include "net/CNetServer.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "script/MultiplayerCallbacks.h"
#include "script/ScriptCallbackSupport.h"
#include "script/ScriptScreens.h"
#include "script/ScriptServices.h"
#include "support/UnitTestGame.h"
#include "ui/MessageBoxFlags.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
void Drop(void*, const std::string&) {}

ScriptExternalFn FindCallback(std::span<const ScriptCallbacks::SBuiltCallback> aCallbacks,
                              const char* pszName)
{
    for (const ScriptCallbacks::SBuiltCallback& callback : aCallbacks)
        if (std::strcmp(callback.m_pszName, pszName) == 0)
            return callback.m_pfnFunction;
    return nullptr;
}

// Two areas of a strategic map of their own, 100 arrivals waiting in each (due long after the
// clock), updated as the map updates them each frame: the current one and the other in turn.
void BM_AreaUpdate(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    game.SetGameTime(100.0);
    const int32_t nWolf = g_GameTables.m_pUnitDescriptions->GetIndexByName("Wolf");
    CGlobalWorld* pOldMap = g_pGlobalWorld;
    {
        CGlobalWorld map;
        for (int i = 0; i < 2; ++i)
        {
            CArea* pArea = map.AddArea(new CArea);
            pArea->m_strName = "Area" + std::to_string(i);
            for (int j = 0; j < 100; ++j)
            {
                CArea::SDueArrival arrival;
                arrival.m_nUnitType = nWolf;
                arrival.m_afPosition[0] = static_cast<float>(j);
                arrival.m_afOrientation[0] = arrival.m_afOrientation[4] = arrival.m_afOrientation[8] = 1.0f;
                arrival.m_dDueTime = 1e9 + j;
                pArea->m_aDueArrivals.push_back(arrival);
            }
        }
        map.m_pCurrentArea = map.GetArea(0);
        g_pGlobalWorld = &map;
        for (auto _ : state)
            map.Update();
        if (map.GetArea(0)->m_aDueArrivals.size() + map.GetArea(1)->m_aDueArrivals.size() != 200)
            state.SkipWithError("an arrival came early");
    }
    g_pGlobalWorld = pOldMap;
}
BENCHMARK(BM_AreaUpdate)->Unit(benchmark::kMicrosecond);

// A host of three people and 2,000 knights in the world: 200 of player 1, 1,800 of player 2.
// Player 1 loses: the message to the others, the box, and every one of its units killed. Between
// the runs the dead are cleared away and player 1's knights are made again. Whatever the loss costs
// the allocator after such a clearing (it merges the freed blocks at its next larger request) is
// part of the figure: a game pays it there too.
void BM_PlayerLost(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CNetServer* pServer = game.MakeHost();
    pServer->m_ServerInfo.m_dwPlayers = 3;
    for (int i = 0; i < 3; ++i)
    {
        SPlayerInfo& slot = pServer->m_ServerInfo.m_aSlots[i];
        slot.SetName(("Player" + std::to_string(i)).c_str());
        slot.m_nPlayerId = i;
        slot.m_bComputer = 0;
        slot.m_bConnected = i > 0 ? 1 : 0;
    }
    game.ClearArea(300.0f, 300.0f, 150.0f);
    for (int nPlayer = 0; nPlayer < 3; ++nPlayer)
        game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(nPlayer, 1);
    // Player 1 in a square of rows of 15 from (200, 200), player 2 in rows of 50 from (200, 240);
    // 2 apart.
    auto fill = [&game](int nPlayer, float fY, int nCount, int nPerRow)
    {
        for (int i = 0; i < nCount; ++i)
            game.Spawn("Aldor_Knight", nPlayer, 200.0f + 2.0f * float(i % nPerRow),
                       fY + 2.0f * float(i / nPerRow));
    };
    fill(2, 240.0f, 1800, 50);
    const ScriptExternalFn pfnPlayerLost =
        FindCallback(ScriptCallbacks::GetMultiplayerCallbacks(), "PlayerLost");
    CScript script;
    std::vector<std::string> args = {"1"};
    // The first box of a game reads its pictures, which a game's panel already holds for its own
    // frames; this world has no panel, so one box opens and closes before the timing.
    if (g_pScriptScreens != nullptr)
    {
        g_pScriptScreens->ShowMessageBox(std::u16string(), u"-", mbfOK, false);
        g_pScriptScreens->CloseMessageBox();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        game.ClearArea(214.0f, 213.0f, 16.0f);
        fill(1, 200.0f, 200, 15);
        std::fill(std::begin(g_abPlayerLost), std::end(g_abPlayerLost), uint8_t(0));
        pServer->ClearOutbox();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pfnPlayerLost(script, nullptr, args));
    }
    if (pServer->GetOutbox().empty() || g_abPlayerLost[1] == 0 || pServer->m_bGameOverShown)
        state.SkipWithError("the loss was not sent, or it ended the game");
    std::fill(std::begin(g_abPlayerLost), std::end(g_abPlayerLost), uint8_t(0));
    game.MakeSinglePlayer();
}
BENCHMARK(BM_PlayerLost)->Unit(benchmark::kMicrosecond)->Iterations(5);

// A script's loading screen (its picture, text and progress bar) drawn as one frame of its own,
// as each LoadingScreenProgress call draws it.
void BM_LoadingScreenFrame(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    game.MakeSinglePlayer();
    CTempFolder folder;
    folder.Write(
        "Data/Scripts/Loading.dsc",
        "main() { LoadingScreenStart(); LoadingScreenProgress(40); EnableEvent(\"AnyKey\"); wait; }");
    CMissionScriptManager manager;
    manager.SetReportSink(Drop, nullptr);
    const std::string strGameFolder = Platform::GetWorkingFolder();
    Platform::SetWorkingFolder(folder.Path());
    Platform::FlushPathCache();
    manager.StartScript("Data\\Scripts\\Loading.dsc");
    Platform::SetWorkingFolder(strGameFolder);
    Platform::FlushPathCache();
    if (manager.GetScriptCount() != 1 || g_pScriptScreens == nullptr)
        state.SkipWithError("the loading screen did not start");
    else
        for (auto _ : state)
            g_pScriptScreens->DrawLoadingFrame();
    manager.StopAllScripts();
}
BENCHMARK(BM_LoadingScreenFrame)->Unit(benchmark::kMicrosecond);

// The journey between the sample campaign's two areas as a script asks for it: the old world
// cleared, the next area read and made, and its first frame.
void BM_AreaTravel(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || game.m_pApp->m_pGlobalWorld == nullptr)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CApp& app = *game.m_pApp;
    const char* const apszAreas[2] = {"Stonereach", "Ashvale"};
    int nNext = 0;
    for (auto _ : state)
    {
        app.RequestLoadGlobalWorld(apszAreas[nNext]);
        // The journey is made at the end of a pass; the next pass draws the area's first frame.
        app.RunOnePass();
        app.RunOnePass();
        const CArea* pArea = app.m_pGlobalWorld->m_pCurrentArea;
        if (pArea == nullptr || pArea->GetName() != apszAreas[nNext])
        {
            state.SkipWithError("the journey did not arrive");
            break;
        }
        nNext = 1 - nNext;
    }
}
BENCHMARK(BM_AreaTravel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
} // namespace
