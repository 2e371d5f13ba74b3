// The local player's selection and orders in the started sample game, on a field of 1,024 of the
// player's knights seen from above: the live rectangle lasso over the whole screen, the free lasso
// of 200 points, the command input's frame with 200 units selected and eleven groups of 50, a right
// click ordering 100 of them, the cursor's command over an enemy and the interface's command masks.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CommandInputVoices.h"
#include "core/SBoundingBox.h"
#include "landscape/CLandscape.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/CommandInputTestHost.h"
#include "support/UnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int FIELD_SIDE = 32; // knights a side
constexpr float FIELD_SPACING = 3.0f;
const CVector3 FIELD_CENTRE(412.0f, 377.0f, 0.0f);

// The game with the field of knights and a camera that sees all of them; made once for the
// benchmarks of the program.
struct SSelectionScene
{
    SSelectionScene()
    {
        if (!m_Game.Started())
            return;
        CApp& app = *m_Game.m_pApp;
        const float fHalf = 0.5f * FIELD_SPACING * float(FIELD_SIDE);
        m_Game.ClearArea(FIELD_CENTRE.x, FIELD_CENTRE.y, fHalf + 10.0f);
        for (int i = 0; i < FIELD_SIDE; ++i)
            for (int j = 0; j < FIELD_SIDE; ++j)
                if (CEntity* pKnight =
                        m_Game.Spawn("Aldor_Knight", 0, FIELD_CENTRE.x - fHalf + FIELD_SPACING * float(i),
                                     FIELD_CENTRE.y - fHalf + FIELD_SPACING * float(j)))
                    m_aKnights.push_back(pKnight);
        CVector3 vTarget = FIELD_CENTRE;
        vTarget.z = app.m_pWorld->m_pLandscape->GetHeight(vTarget);
        app.m_pCamera->BindToThing(nullptr, false);
        app.m_pCamera->LookAt(vTarget + CVector3(0.0f, -30.0f, 110.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f),
                              true);
        app.m_pD3DWrapper->SetViewFromCamera(app.m_pCamera->m_vEye, app.m_pCamera->m_mBasis);
        m_pInput = GetInputManager(app.m_pWorld->m_pAIRivalManager);
        m_pInput->m_nPlayer = 0;
        m_fWidth = float(app.m_pD3DWrapper->m_nWidth);
        m_fHeight = float(app.m_pD3DWrapper->m_nHeight);
    }
    bool Ready() const { return m_pInput != nullptr && m_aKnights.size() == FIELD_SIDE * FIELD_SIDE; }
    // A lasso begun at the screen point (the press of the select button).
    void BeginLasso(const SPoint2D& point)
    {
        m_pInput->DeselectAll();
        m_Game.m_pApp->m_pCursor->ClearPickCache();
        m_pInput->OnSelectButton(point, true, false);
    }
    int OnScreen() const
    {
        int nCount = 0;
        for (CEntity* pKnight : m_aKnights)
        {
            const CVector3 v = m_Game.m_pApp->m_pD3DWrapper->ProjectToScreen(pKnight->m_vPosition);
            nCount += v.z > 0.0f && v.x >= 0.0f && v.y >= 0.0f && v.x < m_fWidth && v.y < m_fHeight ? 1 : 0;
        }
        return nCount;
    }

    CUnitTestGame m_Game;
    std::vector<CEntity*> m_aKnights;
    CAIInputManager* m_pInput = nullptr;
    float m_fWidth = 0.0f, m_fHeight = 0.0f;
};

SSelectionScene& Scene()
{
    static SSelectionScene s_Scene;
    return s_Scene;
}

// The live rectangle lasso of a frame (restore the snapshot, query the volume, test and select)
// over the whole screen.
void BM_LassoRect(benchmark::State& state)
{
    SSelectionScene& scene = Scene();
    if (!scene.Ready())
    {
        state.SkipWithError("the sample game with its field did not start");
        return;
    }
    CAIInputManager& input = *scene.m_pInput;
    scene.BeginLasso(SPoint2D{1.0f, 1.0f});
    const SPoint2D corner{scene.m_fWidth - 2.0f, scene.m_fHeight - 2.0f};
    for (auto _ : state)
    {
        input.OnSelectReleased(corner, false);
        benchmark::DoNotOptimize(input.m_Selection.GetSize());
    }
    state.counters["selected"] = double(input.m_Selection.GetSize());
    state.counters["on screen"] = double(scene.OnScreen());
    input.OnSelectButton(corner, false, false);
    input.DeselectAll();
}
BENCHMARK(BM_LassoRect);

// The live free lasso of a frame with a polygon of 200 points: a circle round the middle of the
// screen at its full length, so the polygon no longer grows.
void BM_LassoFree(benchmark::State& state)
{
    SSelectionScene& scene = Scene();
    if (!scene.Ready())
    {
        state.SkipWithError("the sample game with its field did not start");
        return;
    }
    CAIInputManager& input = *scene.m_pInput;
    const SPoint2D centre{0.5f * scene.m_fWidth, 0.5f * scene.m_fHeight};
    const float fRadius = 0.3f * scene.m_fHeight;
    scene.BeginLasso(SPoint2D{centre.x + fRadius, centre.y});
    input.m_bFreeLasso = 1;
    input.m_aLassoPolygon.RemoveAll();
    for (int i = 0; i < 200; ++i)
    {
        const float fAngle = 6.2831853f * float(i) / 200.0f;
        input.m_aLassoPolygon.Add(
            SPoint2D{centre.x + fRadius * std::cos(fAngle), centre.y + fRadius * std::sin(fAngle)});
    }
    input.m_fLassoLength = 8.0f * scene.m_fWidth;
    const SPoint2D cursor = input.m_aLassoPolygon[199];
    for (auto _ : state)
    {
        input.OnSelectReleased(cursor, false);
        benchmark::DoNotOptimize(input.m_Selection.GetSize());
    }
    state.counters["selected"] = double(input.m_Selection.GetSize());
    state.counters["points"] = double(input.m_aLassoPolygon.GetSize());
    input.m_bFreeLasso = 0;
    input.OnSelectButton(cursor, false, false);
    input.DeselectAll();
}
BENCHMARK(BM_LassoFree);

// The command input's frame with 200 units selected and eleven groups of 50.
void BM_CommandInputUpdate(benchmark::State& state)
{
    SSelectionScene& scene = Scene();
    if (!scene.Ready())
    {
        state.SkipWithError("the sample game with its field did not start");
        return;
    }
    CAIInputManager& input = *scene.m_pInput;
    input.DeselectAll();
    for (int i = 0; i < 200; ++i)
        input.Select(scene.m_aKnights[i]);
    for (int g = 0; g < CAIInputManager::GROUP_COUNT; ++g)
        for (int i = 0; i < 50; ++i)
            input.AddToGroup(scene.m_aKnights[g * 50 + i], g);
    for (auto _ : state)
    {
        input.Update();
        benchmark::DoNotOptimize(input.m_nFormation);
    }
    state.counters["selected"] = double(input.m_Selection.GetSize());
    input.DeselectAll();
    for (CEntityVector& group : input.m_aGroups)
        group.RemoveAll();
}
BENCHMARK(BM_CommandInputUpdate);

// Destroys the effects within the distance of the point (the markers of an order), as the world's
// update does with an effect that ended. Only taken out of the world, they would stay in memory for
// the whole run: the heap would grow by every iteration's markers and the figure with the run's
// length.
int RemoveFiresNear(const CVector3& vPoint, float fRadius)
{
    SBoundingBox box;
    box.AddPoint(CVector3(vPoint.x - fRadius, vPoint.y - fRadius, -1.0e6f));
    box.AddPoint(CVector3(vPoint.x + fRadius, vPoint.y + fRadius, 1.0e6f));
    std::vector<CThing*> aFound;
    {
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbFIRE))
            aFound.push_back(pThing);
    }
    for (CThing* pThing : aFound)
        pThing->Destroy();
    return int(aFound.size());
}

// An enemy knight beside the field, made on first use.
CEntity* EnemyKnight(SSelectionScene& scene)
{
    static CEntity* s_pEnemy = scene.m_Game.Spawn("Aldor_Knight", 1, FIELD_CENTRE.x, FIELD_CENTRE.y - 70.0f);
    return s_pEnemy;
}

// A right click on the ground beside the field with the first 100 knights selected, in formation
// 0: each unit's command, the slots, the unit AI's check and order, and a marker under each goal.
// The markers of an iteration are taken away outside the timing; the voices are left out.
void BM_MouseOrder(benchmark::State& state)
{
    SSelectionScene& scene = Scene();
    if (!scene.Ready())
    {
        state.SkipWithError("the sample game with its field did not start");
        return;
    }
    CAIInputManager& input = *scene.m_pInput;
    const int nUnits = int(state.range(0));
    input.DeselectAll();
    for (int i = 0; i < nUnits; ++i)
        input.Select(scene.m_aKnights[i]);
    static CVector3 s_vGoal;
    s_vGoal = FIELD_CENTRE + CVector3(0.0f, 80.0f, 0.0f);
    s_vGoal.z = scene.m_Game.m_pApp->m_pWorld->m_pLandscape->GetHeight(s_vGoal);
    const SCommandInputVoices oldVoices = g_CommandInputVoices;
    CCommandInputTestHost host;
    host.m_Pick = [](float, float, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart)
    {
        vPoint = s_vGoal;
        pEntity = nullptr;
        nPart = -1;
        return true;
    };
    host.SetNoCursor();
    g_CommandInputVoices.pfnUnitVoice = nullptr;
    int nMarkers = 0;
    for (auto _ : state)
    {
        input.OnOrderButton(SPoint2D{400.0f, 300.0f}, true, nullptr);
        input.OnOrderButton(SPoint2D{400.0f, 300.0f}, false, nullptr);
        state.PauseTiming();
        nMarkers = RemoveFiresNear(s_vGoal, 60.0f);
        state.ResumeTiming();
    }
    state.counters["markers"] = double(nMarkers);
    g_CommandInputVoices = oldVoices;
    for (int i = 0; i < nUnits; ++i)
        scene.m_aKnights[i]->CancelOrders();
    input.DeselectAll();
}
BENCHMARK(BM_MouseOrder)->Arg(100)->Unit(benchmark::kMicrosecond);

// The cursor's question over an enemy with 50 knights selected: which command a click would give.
void BM_CursorCommand(benchmark::State& state)
{
    SSelectionScene& scene = Scene();
    CEntity* pEnemy = scene.Ready() ? EnemyKnight(scene) : nullptr;
    if (pEnemy == nullptr)
    {
        state.SkipWithError("the sample game with its field did not start");
        return;
    }
    CAIInputManager& input = *scene.m_pInput;
    input.DeselectAll();
    for (int i = 0; i < 50; ++i)
        input.Select(scene.m_aKnights[i]);
    int nResource = 0;
    int nCommand = CAIInputManager::NO_COMMAND;
    for (auto _ : state)
    {
        nCommand = input.GetCursorCommand(nullptr, pEnemy, &nResource, false);
        benchmark::DoNotOptimize(nCommand);
    }
    state.counters["command"] = double(nCommand);
    input.DeselectAll();
}
BENCHMARK(BM_CursorCommand);

// The interface's five questions of a frame about 200 selected knights: the buttons shown, those
// available, their states, the mixed aggression and the common behaviour.
void BM_CommandMasks(benchmark::State& state)
{
    SSelectionScene& scene = Scene();
    if (!scene.Ready())
    {
        state.SkipWithError("the sample game with its field did not start");
        return;
    }
    CAIInputManager& input = *scene.m_pInput;
    input.DeselectAll();
    for (int i = 0; i < 200; ++i)
        input.Select(scene.m_aKnights[i]);
    uint32_t dwShown = 0;
    for (auto _ : state)
    {
        dwShown = input.CommonSelectionState();
        benchmark::DoNotOptimize(dwShown);
        benchmark::DoNotOptimize(input.GetAvailableCommands());
        benchmark::DoNotOptimize(input.GetCommandButtonState());
        benchmark::DoNotOptimize(input.GetMixedAggressiveState());
        benchmark::DoNotOptimize(input.GetCommonBehaviourCommand());
    }
    state.counters["shown"] = double(dwShown);
    input.DeselectAll();
}
BENCHMARK(BM_CommandMasks);
} // namespace
