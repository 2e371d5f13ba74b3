// The panel's per-frame work in the started sample game on the null device: the command buttons
// from the five masks, the open build panel's refresh, the icon columns of many selected units (and
// the frame of one), the tooltip over a unit, the minimap's drawing and its once-a-second reveal,
// and the numbers rising over hit units.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "hud/CFlyingHits.h"
#include "hud/CGameOverhead.h"
#include "hud/HudServices.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int PLAYER = 0;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;

struct SPanelScene
{
    CUnitTestGame m_Game;

    SPanelScene()
    {
        if (!m_Game.Started() || g_pOverhead == nullptr)
            return;
        m_Game.MakeSinglePlayer();
        Input().m_nPlayer = PLAYER;
        Input().DeselectAll();
        g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1);
        g_pOverhead->Activate(true);
        g_pOverhead->m_pMainWindow->SetHidden(false);
    }
    bool IsReady() const { return m_Game.Started() && g_pOverhead != nullptr && g_pWorld != nullptr; }
    static CAIInputManager& Input() { return *GetInputManager(g_pWorld->m_pAIRivalManager); }

    // The area's minimap pictures loaded, as a game start leaves them; false when the area has none.
    static bool LoadMinimap()
    {
        if (g_pGlobalWorld == nullptr || g_pGlobalWorld->m_pCurrentArea == nullptr)
            return false;
        g_pOverhead->LoadAreaMaps(g_pGlobalWorld->m_pCurrentArea);
        return g_pOverhead->IsMapShown();
    }

    // n units of the types in turn for the players in turn, in a square from (X, Y) 2 m apart, each
    // held by its player's general.
    void SpawnSquare(int nUnits, const char* const* ppszTypes, int nTypes, const int* pnPlayers, int nPlayers,
                     std::vector<CEntity*>* pSpawned = nullptr)
    {
        const int nSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nUnits))));
        m_Game.ClearArea(X + static_cast<float>(nSide), Y + static_cast<float>(nSide),
                         static_cast<float>(nSide) + 5.0f);
        for (int i = 0; i < nUnits; ++i)
        {
            CEntity* pUnit = m_Game.Spawn(ppszTypes[i % nTypes], pnPlayers[i % nPlayers],
                                          X + 2.0f * static_cast<float>(i % nSide),
                                          Y + 2.0f * static_cast<float>(i / nSide));
            if (pUnit == nullptr)
                continue;
            g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(pUnit->m_nOwner, 1)->TakeEntity(pUnit);
            if (pSpawned != nullptr)
                pSpawned->push_back(pUnit);
        }
    }
};

void BM_CommandButtons(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    // Every button shown, the masks turning so that each frame changes the states.
    COverhead::SCommandMasks masks;
    masks.m_dwShown = 0xFFFFFFFFu;
    uint32_t dwTurn = 0;
    for (auto _ : state)
    {
        ++dwTurn;
        masks.m_dwEnabled = 0x5555AAAAu ^ dwTurn;
        masks.m_dwChecked = dwTurn & 0x101u;
        masks.m_dwActive = dwTurn & 0x2u;
        masks.m_dwIndeterminate = dwTurn & 0x100u;
        g_pOverhead->RefreshCommandButtons(masks);
    }
}
BENCHMARK(BM_CommandButtons);

void BM_BuildPanelRefresh(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.m_Game.ClearArea(X, Y, 30.0f);
    CEntity* pWorker = scene.m_Game.Spawn("Aldor_Worker", PLAYER, X, Y);
    CAIGeneral* pGeneral = g_pWorld->m_pAIRivalManager->GetGeneral(PLAYER);
    if (pWorker == nullptr || pGeneral == nullptr)
    {
        state.SkipWithError("no worker");
        return;
    }
    pGeneral->SetAllBuildingsAvailable(true);
    SPanelScene::Input().Select(pWorker);
    g_pOverhead->Update();
    g_pOverhead->OpenBuildPanel();
    if (!g_pOverhead->IsBuildPanelOpen())
    {
        state.SkipWithError("the build panel did not open");
        return;
    }
    int nStock = 0;
    for (auto _ : state)
    {
        // The stocks change, so the cost lines and the states are worked out anew.
        ++nStock;
        pGeneral->SetResources(nStock & 255, 50, 50);
        g_pOverhead->RefreshBuildPanel();
    }
    state.counters["buttons"] = static_cast<double>(g_pOverhead->m_aBuildButtons.size());
    g_pOverhead->CloseBuildPanel();
}
BENCHMARK(BM_BuildPanelRefresh);

void BM_SelectionFrames(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    // Units of six types in a square, all selected.
    static const char* const s_apszTypes[6] = {"Aldor_Worker", "Aldor_Knight", "Aldor_CrossBow",
                                               "Aldor_Medic",  "Aldor_Worker", "Aldor_Knight"};
    const int nUnits = static_cast<int>(state.range(0));
    const int nSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nUnits))));
    scene.m_Game.ClearArea(X, Y, 2.0f * static_cast<float>(nSide) + 5.0f);
    for (int i = 0; i < nUnits; ++i)
    {
        CEntity* pUnit =
            scene.m_Game.Spawn(s_apszTypes[i % 6], PLAYER, X + 2.0f * static_cast<float>(i % nSide),
                               Y + 2.0f * static_cast<float>(i / nSide));
        if (pUnit != nullptr)
            SPanelScene::Input().Select(pUnit);
    }
    // The panel's whole frame: with one unit its own frame, with many the icon columns.
    for (auto _ : state)
        g_pOverhead->Update();
    state.counters["icons"] = static_cast<double>(g_pOverhead->m_aSelectedUnitButtons.size());
}
BENCHMARK(BM_SelectionFrames)->Arg(1)->Arg(200);

void BM_EntityTooltip(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.m_Game.ClearArea(X, Y, 10.0f);
    CEntity* pKnight = scene.m_Game.Spawn("Aldor_Knight", 2, X, Y);
    if (pKnight == nullptr)
    {
        state.SkipWithError("no knight");
        return;
    }
    for (auto _ : state)
        g_pOverhead->UpdateEntityTooltip(pKnight);
}
BENCHMARK(BM_EntityTooltip);

void BM_DrawMinimap(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady() || !SPanelScene::LoadMinimap() || g_pGUIManager == nullptr)
    {
        state.SkipWithError("the sample game or its minimap did not start");
        return;
    }
    // Units and buildings of three players, all in sight, the map open; the reveal is done once
    // before, so each frame only draws.
    static const char* const s_apszTypes[4] = {"Aldor_Knight", "Aldor_Worker", "Aldor_CrossBow",
                                               "Aldor_House"};
    static const int s_anPlayers[3] = {0, 1, 2};
    for (int nPlayer : s_anPlayers)
        g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(nPlayer, 1);
    scene.SpawnSquare(static_cast<int>(state.range(0)), s_apszTypes, 4, s_anPlayers, 3);
    g_pOverhead->m_bOpenColorMap = true;
    g_pOverhead->m_bOpenBWMap = true;
    g_pOverhead->m_dLastRevealTime = -10.0;
    g_pGUIManager->Begin2D();
    g_pOverhead->DrawMinimap();
    for (auto _ : state)
        g_pOverhead->DrawMinimap();
    g_pGUIManager->End2D();
    std::vector<CEntity*> aAll;
    g_pWorld->m_pAIRivalManager->GetGeneralProxy().GetAllEntities(aAll);
    state.counters["entities"] = static_cast<double>(aAll.size());
}
BENCHMARK(BM_DrawMinimap)->Arg(2000);

void BM_MinimapRefresh(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady() || !SPanelScene::LoadMinimap() || g_pGUIManager == nullptr)
    {
        state.SkipWithError("the sample game or its minimap did not start");
        return;
    }
    // 200 of the local player's units, each a circle of sight; every frame is a reveal frame: the
    // colour picture fogged again (65,536 pixels), the circles revealed on both pictures, then drawn.
    static const char* const s_apszTypes[2] = {"Aldor_Knight", "Aldor_Worker"};
    static const int s_anPlayers[1] = {PLAYER};
    scene.SpawnSquare(200, s_apszTypes, 2, s_anPlayers, 1);
    g_pGUIManager->Begin2D();
    for (auto _ : state)
    {
        g_pOverhead->m_dLastRevealTime = -10.0;
        g_pOverhead->DrawMinimap();
    }
    g_pGUIManager->End2D();
}
BENCHMARK(BM_MinimapRefresh);

void BM_FlyingHits(benchmark::State& state)
{
    SPanelScene scene;
    CGameOverhead* pPart = scene.IsReady() ? g_pOverhead->m_pGameOverhead : nullptr;
    CFlyingHits* pHits = pPart != nullptr ? pPart->GetFlyingHits() : nullptr;
    if (pHits == nullptr || g_pGUIManager == nullptr || g_pD3DWrapper == nullptr)
    {
        state.SkipWithError("the sample game or its hit numbers did not start");
        return;
    }
    // Numbers over 100 knights in sight of the camera, of every age; each frame they rise and are
    // drawn, and those that ended are made anew outside the measure.
    static const char* const s_apszTypes[1] = {"Aldor_Knight"};
    static const int s_anPlayers[2] = {PLAYER, 2};
    std::vector<CEntity*> aUnits;
    scene.SpawnSquare(100, s_apszTypes, 1, s_anPlayers, 2, &aUnits);
    if (aUnits.empty())
    {
        state.SkipWithError("no knights");
        return;
    }
    D3DWrapper& wrapper = *g_pD3DWrapper;
    if (g_pCamera != nullptr)
    {
        // Above the knights, looking down on them from the south.
        g_pCamera->LookAt(CVector3(X + 10.0f, Y - 20.0f, 45.0f), CVector3(X + 10.0f, Y + 10.0f, 0.0f),
                          CVector3(0.0f, 0.0f, 1.0f), false);
        wrapper.SetViewFromCamera(g_pCamera->m_vEye, g_pCamera->m_mBasis);
    }
    const int nHits = static_cast<int>(state.range(0));
    int nMade = 0;
    const auto Refill = [&]
    {
        while (pHits->GetCount() < nHits)
        {
            CEntity* pUnit = aUnits[static_cast<size_t>(nMade % static_cast<int>(aUnits.size()))];
            pHits->AddHit(nMade % 97, nMade % 5 == 0 ? 3 : 0, pUnit, 0xFFFF4040u, false);
            ++nMade;
        }
    };
    Refill();
    g_pGUIManager->Begin2D();
    for (auto _ : state)
    {
        pHits->Update(0.01f);
        pHits->Draw(*g_pGUIManager, wrapper, 1.0f);
        if (pHits->GetCount() < nHits)
        {
            state.PauseTiming();
            Refill();
            state.ResumeTiming();
        }
    }
    g_pGUIManager->End2D();
    // How many of them the camera sees, so that a figure that skipped the drawing shows.
    int nDrawn = 0;
    for (int i = 0; i < pHits->GetCount(); ++i)
    {
        CFlyingHits::SPlacement placement;
        nDrawn += pHits->Place(i, wrapper.m_vCameraPos, 1.0f, wrapper.ProjectToScreen(pHits->GetOrigin(i)),
                               placement)
                      ? 1
                      : 0;
    }
    state.counters["drawn"] = static_cast<double>(nDrawn);
    pHits->FreeReferences();
}
BENCHMARK(BM_FlyingHits)->Arg(500);
} // namespace
