// The camera's frame work in the sample game: a free frame with every limit on and 300 of the
// player's own units under the eye, a frame of the orbit round a unit, a frame of a scripted flight,
// the collision push out of a steep slope, the floor among 2,000 own units, the search for revealed
// ground on a minimap grid, and the dispatch of a frame's input events.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/CVector3.h"
#include "landscape/CLandscape.h"
#include "players/CAIRivalManager.h"
#include "support/DoorScope.h"
#include "support/FakeControlDoors.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float DT = 0.02f;
// Open ground near the middle of the sample area.
constexpr float CENTRE_X = 412.0f, CENTRE_Y = 377.0f;

struct SCameraBench
{
    SCameraBench()
    {
        if (!m_Game.Started())
            return;
        m_pApp = m_Game.m_pApp;
        m_pCamera = m_pApp->m_pCamera;
        m_nPlayer = GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager)->GetLocalPlayer();
        CCamera& camera = *m_pCamera;
        camera.BindToThing(nullptr, false);
        camera.m_bHeightBoundaries = 1;
        camera.m_bVisibleBoundaries = 1;
        camera.m_bCollision = 1;
        camera.m_bFollowLandscapeHeight = 1;
        const float fGround = m_pApp->m_pWorld->m_pLandscape->GetHeight(CVector3(CENTRE_X, CENTRE_Y, 0.0f));
        const CVector3 vEye(CENTRE_X, CENTRE_Y, fGround + 30.0f);
        camera.LookAt(vEye, vEye + CVector3(1.0f, 0.3f, -0.6f), CVector3(0.0f, 0.0f, 1.0f), true);
    }
    // Own knights in a square round the centre, fSpacing apart. The computer players' root takes
    // them into the player's lists (where the camera's floor finds them) as a frame would.
    void Spawn(int nCount, float fSpacing = 2.0f)
    {
        const int nSide = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(nCount))));
        for (int i = 0; i < nCount; ++i)
            if (CEntity* pUnit =
                    m_Game.Spawn("Aldor_Knight", m_nPlayer,
                                 CENTRE_X + fSpacing * static_cast<float>(i % nSide - nSide / 2),
                                 CENTRE_Y + fSpacing * static_cast<float>(i / nSide - nSide / 2)))
                m_aUnits.push_back(pUnit);
        m_pApp->m_pWorld->m_pAIRivalManager->Update(0.0f);
    }
    // How many of the player's own entities the computer players' root lists, and how many of them
    // stand within the floor's reach (50) of the point.
    void CountOwn(benchmark::State& state, float fX, float fY) const
    {
        std::vector<CEntity*> aOwn;
        m_pApp->m_pWorld->m_pAIRivalManager->GetGeneralProxy().GetEntitiesOfPlayer(m_nPlayer, aOwn);
        int nNear = 0;
        for (const CEntity* pEntity : aOwn)
        {
            const float dx = pEntity->m_vPosition.x - fX, dy = pEntity->m_vPosition.y - fY;
            nNear += dx * dx + dy * dy < 2500.0f ? 1 : 0;
        }
        state.counters["own_units"] = static_cast<double>(aOwn.size());
        state.counters["within_50"] = static_cast<double>(nNear);
    }
    bool Ready(benchmark::State& state) const
    {
        if (m_pCamera == nullptr)
            state.SkipWithError("the sample game did not start");
        return m_pCamera != nullptr;
    }

    CUnitTestGame m_Game;
    CApp* m_pApp = nullptr;
    CCamera* m_pCamera = nullptr;
    int m_nPlayer = 0;
    std::vector<CEntity*> m_aUnits;
};

// A free frame: the arrows held left for a second, then right, so that the eye scrolls to and fro
// over the units, with the height, map and collision limits and the floor the units raise.
void BM_CameraFreeFrame(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    bench.Spawn(300);
    CCamera& camera = *bench.m_pCamera;
    int nFrame = 0;
    for (auto _ : state)
    {
        const bool bLeft = (nFrame++ / 50) % 2 == 0;
        camera.m_fKeyLeft = bLeft ? 1.0f : 0.0f;
        camera.m_fKeyRight = bLeft ? 0.0f : 1.0f;
        camera.Update(DT);
        benchmark::DoNotOptimize(camera.m_vEye);
    }
    bench.CountOwn(state, camera.m_vEye.x, camera.m_vEye.y);
}
BENCHMARK(BM_CameraFreeFrame);

// The orbit round one of the units, the arrows turning it.
void BM_CameraOrbitFrame(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    bench.Spawn(1);
    if (bench.m_aUnits.empty())
    {
        state.SkipWithError("no unit to follow");
        return;
    }
    CCamera& camera = *bench.m_pCamera;
    camera.BindToThing(bench.m_aUnits[0], true);
    camera.m_fKeyLeft = 1.0f;
    for (auto _ : state)
    {
        camera.Update(DT);
        benchmark::DoNotOptimize(camera.m_vEye);
    }
}
BENCHMARK(BM_CameraOrbitFrame);

// A three-point flight so slow that it never ends while measured.
void BM_CameraPathFrame(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    CCamera& camera = *bench.m_pCamera;
    for (int i = 0; i < 3; ++i)
    {
        SCameraPathPoint point;
        point.m_vPosition = camera.m_vEye + CVector3(40.0f * static_cast<float>(i + 1), 25.0f, 0.0f);
        point.m_fRate = 1e-6f;
        camera.AddTrajectoryPoint(point);
    }
    for (auto _ : state)
    {
        camera.Update(DT);
        benchmark::DoNotOptimize(camera.m_vEye);
    }
    if (!camera.IsPathInProgress())
        state.SkipWithError("the flight ended");
}
BENCHMARK(BM_CameraPathFrame);

// The eye half a probe radius into the steepest slope of the area: the probes hit and push it out,
// again and again.
void BM_ResolveCollisionWedge(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    const CLandscape& land = *bench.m_pApp->m_pWorld->m_pLandscape;
    const float fSide = land.GetMapSize();
    CVector3 vSteepest(CENTRE_X, CENTRE_Y, 0.0f);
    float fSteepest = -1.0f;
    for (float y = 20.0f; y < fSide - 20.0f; y += 8.0f)
        for (float x = 20.0f; x < fSide - 20.0f; x += 8.0f)
        {
            const float fSlope = std::fabs(land.GetHeight(CVector3(x + 2.0f, y, 0.0f)) -
                                           land.GetHeight(CVector3(x - 2.0f, y, 0.0f))) +
                                 std::fabs(land.GetHeight(CVector3(x, y + 2.0f, 0.0f)) -
                                           land.GetHeight(CVector3(x, y - 2.0f, 0.0f)));
            if (fSlope > fSteepest)
            {
                fSteepest = fSlope;
                vSteepest = CVector3(x, y, 0.0f);
            }
        }
    CCamera& camera = *bench.m_pCamera;
    vSteepest.z = land.GetHeight(vSteepest) + camera.m_fProbeRadius * 0.5f;
    int nCasts = 0;
    for (auto _ : state)
    {
        CVector3 vEye = vSteepest;
        benchmark::DoNotOptimize(camera.ResolveCollision(vEye, 0, false));
        nCasts = camera.GetCollisionCasts();
        benchmark::DoNotOptimize(vEye);
    }
    state.counters["casts"] = nCasts;
    state.counters["slope"] = fSteepest;
}
BENCHMARK(BM_ResolveCollisionWedge);

// The floor under the eye among 2,000 of the player's own units, 8 apart: most of them farther
// than 50.
void BM_GetFloorHeight(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    bench.Spawn(2000, 8.0f);
    CCamera& camera = *bench.m_pCamera;
    constexpr float X = CENTRE_X + 3.0f, Y = CENTRE_Y - 2.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(camera.GetFloorHeight(X, Y));
    bench.CountOwn(state, X, Y);
}
BENCHMARK(BM_GetFloorHeight);

// The nearest revealed ground on a 1024 x 1024 map with a minimap mask that shows only the pixels
// from a column on: the point is the argument's number of pixels short of it.
int g_nRevealedFrom = 0;
void BM_LimitToVisibleArea(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    CFakeCameraMinimap minimap;
    const CDoorScope<ICameraMinimap> scope(g_pCameraMinimap, &minimap);
    minimap.m_fnWorldToMinimap = [](float fX, float fY, float& fMapX, float& fMapY)
    {
        fMapX = fX * 0.25f;
        fMapY = fY * 0.25f;
        return true;
    };
    minimap.m_fnMinimapToWorld = [](float fMapX, float fMapY, float& fX, float& fY)
    {
        fX = fMapX * 4.0f;
        fY = fMapY * 4.0f;
        return true;
    };
    minimap.m_fnIsRevealed = [](int32_t nX, int32_t) { return nX >= g_nRevealedFrom; };
    // The mask the game hands over, one bit a pixel, with the same columns revealed.
    static uint8_t s_abyMask[256 * 256 / 8];
    g_nRevealedFrom = 250;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (x >= g_nRevealedFrom)
                s_abyMask[(y * 256 + x) / 8] |= static_cast<uint8_t>(1u << (x % 8));
    minimap.m_fnGetRevealMask = []() -> const uint8_t* { return s_abyMask; };
    const int nPixelsAway = static_cast<int>(state.range(0));
    const float fX = static_cast<float>(g_nRevealedFrom - nPixelsAway) * 4.0f, fY = 512.0f;
    CCamera& camera = *bench.m_pCamera;
    float fOutX = 0.0f, fOutY = 0.0f;
    for (auto _ : state)
    {
        fOutX = fX;
        fOutY = fY;
        camera.LimitToVisibleArea(fOutX, fOutY, true);
        benchmark::DoNotOptimize(fOutX);
    }
    if (std::fabs(fOutX - static_cast<float>(g_nRevealedFrom) * 4.0f) > 1.0f)
        state.SkipWithError("the revealed ground was not found");
}
BENCHMARK(BM_LimitToVisibleArea)->Arg(10)->Arg(201);

// A frame's queued events of play (arrows, camera keys, the wheel, mouse motion, the camera-control
// button pressed and let go) dispatched to the free camera: the argument counts them.
void BM_DispatchActions(benchmark::State& state)
{
    SCameraBench bench;
    if (!bench.Ready(state))
        return;
    static const int32_t s_aActions[] = {102, 104, 1, 146, 3, 2, 148, 101, 151, 103, 105, 147, 149, 152};
    const size_t nEvents = static_cast<size_t>(state.range(0));
    std::vector<SInputEvent> aEvents;
    for (size_t i = 0; i < nEvents; ++i)
        aEvents.push_back({s_aActions[i % std::size(s_aActions)], (i / std::size(s_aActions)) % 2 == 0, 3.0f,
                           0, 0, uint32_t(i)});
    CInput& input = *bench.m_pApp->m_pInput;
    for (auto _ : state)
    {
        for (const SInputEvent& event : aEvents)
            input.m_Events.push_back(event);
        input.DispatchActions();
        benchmark::DoNotOptimize(input.m_Events.size());
    }
    input.ResetState();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(nEvents));
}
BENCHMARK(BM_DispatchActions)->Arg(20)->Arg(1000);

} // namespace
