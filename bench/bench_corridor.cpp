// The braking corridor test and the turning test of a walking knight against 20 near obstacles in
// the open (8 knights, 6 walls, 6 plain rectangles), none of them in its way, so that every record
// is looked at: BM_CorridorTest (target: under 0.8 us) and BM_CanTurn with a 45 degree turn (target:
// under 1.5 us).

#include "core/CDynArray.h"
#include "movement/CorridorTests.h"
#include "movement/TurnTests.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr float X = 60.0f;
constexpr float Y = 60.0f;

struct SNeighbourhood
{
    std::unique_ptr<CUnitTestGame> pGame = std::make_unique<CUnitTestGame>();
    CEntity* pUnit = nullptr;
    CDynArray<SNearObstacle> aObstacles{20};
    SPoint2D aCorridor[4] = {};

    // False when the game or one of its units could not be made.
    bool Make()
    {
        if (!pGame->Started() || (pUnit = pGame->Spawn("Aldor_Knight", 1, X, Y)) == nullptr ||
            pUnit->GetAI() == nullptr)
            return false;
        for (int i = 0; i < 8; ++i)
        {
            // Round the unit's flanks and back, 3 to 6 away.
            const float fAngle = (60.0f + 30.0f * static_cast<float>(i)) * 0.017453292f;
            const float r = 3.0f + 0.4f * static_cast<float>(i);
            CEntity* pKnight =
                pGame->Spawn("Aldor_Knight", 2, X + r * std::cos(fAngle), Y + r * std::sin(fAngle));
            if (pKnight == nullptr)
                return false;
            aObstacles.Add(SNearObstacle{pKnight, {}, 0, 0, 0});
        }
        for (int i = 0; i < 6; ++i)
        {
            // Walls along both sides, 5 and more beside the way.
            const float fSide = i % 2 == 0 ? 5.0f : -5.0f;
            CEntity* pWall =
                pGame->Spawn("TestWall", -1, X - 6.0f + 6.0f * static_cast<float>(i / 2), Y + fSide);
            if (pWall == nullptr)
                return false;
            aObstacles.Add(SNearObstacle{pWall, {}, 0, 0, 0});
        }
        for (int i = 0; i < 6; ++i)
        {
            const float x = X - 4.0f + 2.5f * static_cast<float>(i);
            const float y = i % 2 == 0 ? Y + 2.0f : Y - 3.0f;
            aObstacles.Add(SNearObstacle{nullptr, SRect2D{y + 1.0f, x, y, x + 1.0f}, 0, 0, 0});
        }
        // A corridor 6 long and as wide as the unit, as the step builds it.
        const float fHalf = pUnit->GetDiameter() / 2.0f;
        aCorridor[0] = {X, Y + fHalf};
        aCorridor[1] = {X + 6.0f, Y + fHalf};
        aCorridor[2] = {X + 6.0f, Y - fHalf};
        aCorridor[3] = {X, Y - fHalf};
        return true;
    }
    ~SNeighbourhood()
    {
        for (SNearObstacle& record : aObstacles)
            record.m_pEntity = nullptr;
    }
};

void BM_CorridorTest(benchmark::State& state)
{
    SNeighbourhood near;
    if (!near.Make())
    {
        state.SkipWithError("the game or its units could not be made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            IsCorridorBlocked(near.pUnit, {X, Y}, near.aCorridor, 6.0f, near.aObstacles, nullptr, -1));
    state.counters["blocked"] =
        IsCorridorBlocked(near.pUnit, {X, Y}, near.aCorridor, 6.0f, near.aObstacles, nullptr, -1);
}
BENCHMARK(BM_CorridorTest);

void BM_CanTurn(benchmark::State& state)
{
    SNeighbourhood near;
    if (!near.Make())
    {
        state.SkipWithError("the game or its units could not be made");
        return;
    }
    // The fans are swept by a polygonal unit only.
    near.pUnit->m_bExplicitRadius = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CanTurn(near.pUnit, {X, Y}, 0.0f, 45.0f, near.aObstacles));
    state.counters["free"] = CanTurn(near.pUnit, {X, Y}, 0.0f, 45.0f, near.aObstacles);
}
BENCHMARK(BM_CanTurn);
} // namespace
