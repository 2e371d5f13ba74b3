// The placement frames of the command input: a house's preview following the cursor past five units
// in its way, a wall line of ten nodes held mid-drag with its node markers, the formation preview of
// a right-button drag, one formation slot of every kind, and the selection's figures.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/SSelectionInfo.h"
#include "players/CAIRivalManager.h"
#include "support/CommandInputTestHost.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The middle of the ground the scene clears; the wall grid's node nearest it.
constexpr float X = 100.0f, Y = 100.0f;
constexpr float NODE_X = 105.0f, NODE_Y = 105.0f;

// The started sample game with the local player's workers and knights selected and the command
// input's pick answering with the point the benchmark sets (the cursor stands still on the screen).
struct SPlacementScene
{
    CUnitTestGame m_Game;
    std::vector<CEntity*> m_aUnits;
    std::unique_ptr<CCommandInputTestHost> m_pHost;
    static inline CVector3 s_vPick;

    SPlacementScene()
    {
        if (!m_Game.Started())
            return;
        m_Game.MakeSinglePlayer();
        m_Game.ClearArea(X, Y, 80.0f);
        m_pHost = std::make_unique<CCommandInputTestHost>();
        m_pHost->m_Cursor = [](float& fX, float& fY)
        {
            fX = 400.0f;
            fY = 300.0f;
            return true;
        };
        m_pHost->m_Pick = [](float, float, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart)
        {
            vPoint = s_vPick;
            pEntity = nullptr;
            nPart = -1;
            return true;
        };
        // The player's general, of the nation whose walls the line is built of.
        m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(0, 1);
        Input().m_nPlayer = 0;
    }
    ~SPlacementScene()
    {
        if (!m_Game.Started())
            return;
        Input().CancelPlacement();
        Input().ResetDrag();
        Input().DeselectAll();
        Input().Update();
        m_pHost.reset();
    }
    CAIInputManager& Input() { return *GetInputManager(m_Game.m_pApp->m_pWorld->m_pAIRivalManager); }
    void Select(const char* pszType, int nCount, float x0, float y0)
    {
        for (int i = 0; i < nCount; ++i)
            if (CEntity* pUnit =
                    m_Game.Spawn(pszType, 0, x0 + 2.5f * float(i % 20), y0 - 2.5f * float(i / 20)))
            {
                m_aUnits.push_back(pUnit);
                Input().Select(pUnit);
            }
    }
    static int Type(const char* pszName) { return g_GameTables.m_pUnitDescriptions->GetIndexByName(pszName); }
    static void PickAt(float x, float y) { s_vPick = CEntity::OnGround(CVector3(x, y, 0.0f)); }
};

// A house at the edge of the cleared town ground, five knights in its way.
void BM_BuildingPreviewFrame(benchmark::State& state)
{
    SPlacementScene scene;
    if (!scene.m_Game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.Select("Aldor_Worker", 3, X - 20.0f, Y - 30.0f);
    for (int i = 0; i < 5; ++i)
        scene.m_Game.Spawn("Aldor_Knight", 2, X + 60.0f + 1.5f * float(i), Y);
    scene.Input().StartBuildingPlacement(SPlacementScene::Type("Aldor_House"));
    SPlacementScene::PickAt(X + 62.0f, Y);
    scene.Input().UpdatePlacement();
    for (auto _ : state)
        scene.Input().UpdatePlacement();
}
BENCHMARK(BM_BuildingPreviewFrame);

// A wall line held from a node to the node ten steps on, its pieces and node markers kept.
void BM_WallPreviewFrame(benchmark::State& state)
{
    SPlacementScene scene;
    if (!scene.m_Game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.Select("Aldor_Worker", 3, X - 20.0f, Y - 30.0f);
    scene.Input().StartBuildingPlacement(SPlacementScene::Type("KeepWall01"));
    SPlacementScene::PickAt(NODE_X - 75.0f, NODE_Y);
    scene.Input().UpdatePlacement();
    scene.Input().UpdatePlacement();
    scene.Input().m_bPlacePressed = 1;
    SPlacementScene::PickAt(NODE_X + 75.0f, NODE_Y);
    scene.Input().UpdatePlacement();
    for (auto _ : state)
        scene.Input().UpdatePlacement();
    scene.Input().m_bPlacePressed = 0;
}
BENCHMARK(BM_WallPreviewFrame);

// The preview of a right-button drag of n knights: a ring per slot and the direction arrow.
void BM_FormationPreview(benchmark::State& state)
{
    SPlacementScene scene;
    if (!scene.m_Game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.Select("Aldor_Knight", static_cast<int>(state.range(0)), X - 25.0f, Y - 20.0f);
    scene.Input().SetFormation(1);
    scene.Input().m_vDragStart = CEntity::OnGround(CVector3(X, Y + 10.0f, 0.0f));
    scene.Input().Update();
    for (auto _ : state)
        scene.Input().Update();
    scene.Input().ResetDrag();
}
BENCHMARK(BM_FormationPreview)->Arg(200);

// One slot: the eight kinds in turn over group sizes up to 2,000, each kind's layout made once for
// its group, as a drag's preview and its orders make it. The kinds that keep the units' own places
// (0 and 7) take the units of a 40-knight selection.
void BM_FormationSlot(benchmark::State& state)
{
    SPlacementScene scene;
    if (!scene.m_Game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.Select("Aldor_Knight", 40, X - 25.0f, Y - 20.0f);
    const SPoint2D centre{X, Y - 25.0f}, anchor{X, Y + 10.0f};
    int64_t nSlots = 0;
    for (auto _ : state)
        for (int nKind = 0; nKind < CAIInputManager::FORMATION_COUNT; ++nKind)
        {
            scene.Input().m_nFormation = nKind;
            const CAIInputManager::SFormationLayout layout =
                scene.Input().MakeFormationLayout(centre, anchor);
            const bool bOwnPlaces = nKind == 0 || nKind == 7;
            for (int n = 0; n < 2000; n += 7)
                benchmark::DoNotOptimize(scene.Input().GetFormationSlot(bOwnPlaces ? n % 40 : n, layout));
            nSlots += (2000 + 6) / 7;
        }
    scene.Input().m_nFormation = 0;
    state.SetItemsProcessed(nSlots);
}
BENCHMARK(BM_FormationSlot);

// The figures of a selection of n knights.
void BM_SelectionInfo(benchmark::State& state)
{
    SPlacementScene scene;
    if (!scene.m_Game.Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    scene.Select("Aldor_Knight", static_cast<int>(state.range(0)), X - 25.0f, Y - 20.0f);
    SSelectionInfo info;
    for (auto _ : state)
    {
        scene.Input().GetSelectionInfo(info);
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_SelectionInfo)->Arg(200);
} // namespace
