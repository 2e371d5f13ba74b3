// The panel's per-frame work for the selection in the started sample game on the null device: the
// command buttons from the five masks, the open build panel's refresh, the icon columns of many
// selected units (and the frame of one), and the tooltip over a unit.

#include "hud/COverhead.h"

#include "hud/HudServices.h"
#include "players/CAIGeneral.h"
#include "players/CAIInputManager.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIWindow.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
    static CAIInputManager& Input() { return g_pWorld->m_pAIRivalManager->GetInputManager(); }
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
} // namespace
