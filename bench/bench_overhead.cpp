// The in-game panel in the started sample game on the null device: its frame update with the
// stocks changing, the health bars over many selected knights, building and reloading the layout,
// the interface manager's frame of the built panel, and the game speed the frame loop asks.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "hud/HudServices.h"
#include "platform/d3d9/D3D9.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int PLAYER = 0;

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
};

void BM_OverheadUpdate(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    CAIGeneral* pGeneral = g_pWorld->m_pAIRivalManager->GetGeneral(PLAYER);
    int nStock = 0;
    for (auto _ : state)
    {
        // The stocks change every frame, so the resource texts are written every frame.
        ++nStock;
        pGeneral->SetResources(nStock, nStock + 1, nStock + 2);
        g_pOverhead->Update();
    }
}
BENCHMARK(BM_OverheadUpdate);

void BM_HealthBars(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    // The knights stand in a square in front of the camera, all selected.
    const int nKnights = static_cast<int>(state.range(0));
    const int nSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nKnights))));
    scene.m_Game.ClearArea(100.0f, 100.0f, 1.5f * static_cast<float>(nSide) + 5.0f);
    for (int i = 0; i < nKnights; ++i)
        if (CEntity* pKnight =
                scene.m_Game.Spawn("Aldor_Knight", PLAYER, 100.0f + 3.0f * static_cast<float>(i % nSide),
                                   100.0f + 3.0f * static_cast<float>(i / nSide)))
            SPanelScene::Input().Select(pKnight);
    IDirect3DDevice9* pDevice = g_pD3DWrapper->m_pDevice;
    for (auto _ : state)
    {
        pDevice->BeginScene();
        g_pOverhead->Render();
        pDevice->EndScene();
    }
    state.counters["selected"] = static_cast<double>(SPanelScene::Input().m_Selection.GetSize());
}
BENCHMARK(BM_HealthBars)->Arg(100)->Arg(2000);

void BM_BuildLayout(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    // The "1024" block: the wrapper's screen in that class while it is built.
    D3DWrapper& wrapper = *g_pD3DWrapper;
    const uint32_t nWidth = wrapper.m_nWidth, nHeight = wrapper.m_nHeight;
    wrapper.m_nWidth = 1024;
    wrapper.m_nHeight = 768;
    // Released and built as a rebuild does it, with the pictures kept loaded.
    for (auto _ : state)
        g_pOverhead->RebuildLayout();
    wrapper.m_nWidth = nWidth;
    wrapper.m_nHeight = nHeight;
    g_pOverhead->RebuildLayout();
}
BENCHMARK(BM_BuildLayout)->Unit(benchmark::kMillisecond);

void BM_ReloadOverhead(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    for (auto _ : state)
        g_pOverhead->ReloadOverhead();
}
BENCHMARK(BM_ReloadOverhead)->Unit(benchmark::kMillisecond);

void BM_PanelFrame(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    CGUIManager& manager = *g_pGUIManager;
    IDirect3DDevice9* pDevice = g_pD3DWrapper->m_pDevice;
    for (auto _ : state)
    {
        manager.Update();
        pDevice->BeginScene();
        manager.Render();
        pDevice->EndScene();
    }
}
BENCHMARK(BM_PanelFrame);

void BM_GetGameSpeed(benchmark::State& state)
{
    SPanelScene scene;
    if (!scene.IsReady())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g_pOverhead->GetGameSpeed());
}
BENCHMARK(BM_GetGameSpeed);
} // namespace
