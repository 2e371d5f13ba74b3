// The town of a computer player in the sample game, started past the menu on the null device: a
// town of 60 Farms round (600, 600) on ground cleared of the sample scenery.
//
//   BM_CheckBuildingPlace  one building place test of a keeper barrack among the town's buildings
//   BM_PlanWall            one checked wall plan of 150 units across a town with 300 units about,
//                          some standing in its way
//   BM_PlanFortress        the fortress plan round the 60 buildings (hull, outline, every side
//                          planned and checked)
//   BM_PlaceBuilding       the build chief's place search for a keeper barrack from a Farm in the
//                          town's middle, with the town walled round, and its site made (then
//                          deleted)

#include "app/CApp.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CFortressPlan.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int PLAYER = 1;
constexpr float TOWN_X = 600.0f;
constexpr float TOWN_Y = 600.0f;

CAIRivalManager& Rivals(CUnitTestGame& game)
{
    return *game.m_pApp->m_pWorld->m_pAIRivalManager;
}

// 60 Farms on a 10 × 6 grid 14 apart; their positions.
std::vector<SPoint2D> BuildTown(CUnitTestGame& game)
{
    game.ClearArea(TOWN_X, TOWN_Y, 160.0f);
    Rivals(game).GetOrCreateGeneral(PLAYER, 1);
    const int nFarm = game.m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_Farm");
    std::vector<SPoint2D> aPositions;
    for (int i = 0; i < 60; ++i)
    {
        const SPoint2D pt{TOWN_X - 63.0f + float(i % 10) * 14.0f, TOWN_Y - 35.0f + float(i / 10) * 14.0f};
        if (Rivals(game).BuildBuilding(nFarm, pt.x, pt.y, CMatrix3(), PLAYER, false) != nullptr)
            aPositions.push_back(pt);
    }
    return aPositions;
}

void BM_CheckBuildingPlace(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || BuildTown(game).size() != 60)
    {
        state.SkipWithError("the town was not made");
        return;
    }
    const int nBarrack = game.m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_BarrackKeeper");
    CDynArray<CEntity*> aBlockers(10);
    for (auto _ : state)
    {
        aBlockers.RemoveAll();
        bool bMapFree = false;
        benchmark::DoNotOptimize(
            Rivals(game).CheckBuildingPlace(nBarrack, {TOWN_X + 3.0f, TOWN_Y + 2.0f}, &aBlockers, &bMapFree));
    }
}
BENCHMARK(BM_CheckBuildingPlace)->Unit(benchmark::kMicrosecond);

void BM_PlanWall(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || BuildTown(game).size() != 60)
    {
        state.SkipWithError("the town was not made");
        return;
    }
    // 300 units about the line; every tenth a rock standing on it.
    for (int i = 0; i < 300; ++i)
    {
        const float x = TOWN_X - 75.0f + float(i % 30) * 5.0f;
        const float y = i % 10 == 0 ? TOWN_Y + 60.0f : TOWN_Y + 45.0f + float(i % 7) * 5.0f;
        game.Spawn(i % 10 == 0 ? "TestRock" : "Aldor_Worker", i % 10 == 0 ? -1 : PLAYER, x, y);
    }
    std::vector<SWallPlacement> aPlacements;
    std::vector<SWallElementInfo> aElements;
    CDynArray<CEntity*> aBlockers(10);
    for (auto _ : state)
    {
        aElements.clear();
        aBlockers.RemoveAll();
        Rivals(game).PlanWall({TOWN_X - 75.0f, TOWN_Y + 60.0f}, {TOWN_X + 75.0f, TOWN_Y + 60.0f}, PLAYER,
                              &aPlacements, &aBlockers, &aElements, true);
    }
    state.counters["placements"] = double(aPlacements.size());
    state.counters["blockers"] = double(aBlockers.GetSize());
}
BENCHMARK(BM_PlanWall)->Unit(benchmark::kMicrosecond);

void BM_PlanFortress(benchmark::State& state)
{
    CUnitTestGame game;
    const std::vector<SPoint2D> aPositions = game.Started() ? BuildTown(game) : std::vector<SPoint2D>{};
    if (aPositions.size() != 60)
    {
        state.SkipWithError("the town was not made");
        return;
    }
    size_t nElements = 0;
    for (auto _ : state)
    {
        CFortressPlan plan;
        plan.PlanAround(Rivals(game), aPositions, PLAYER);
        nElements = 0;
        for (int i = 0; i < plan.GetSideCount(); ++i)
            nElements += plan.GetSide(i).aElements.size();
    }
    state.counters["elements"] = double(nElements);
}
BENCHMARK(BM_PlanFortress)->Unit(benchmark::kMicrosecond);

void BM_PlaceBuilding(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || BuildTown(game).size() != 60)
    {
        state.SkipWithError("the town was not made");
        return;
    }
    // A wall round the town, 15 beyond its outer Farms.
    const SPoint2D aCorners[4] = {{TOWN_X - 90.0f, TOWN_Y - 60.0f},
                                  {TOWN_X + 90.0f, TOWN_Y - 60.0f},
                                  {TOWN_X + 90.0f, TOWN_Y + 60.0f},
                                  {TOWN_X - 90.0f, TOWN_Y + 60.0f}};
    CEntityVector vecPieces;
    for (int i = 0; i < 4; ++i)
        Rivals(game).BuildWall(aCorners[i], aCorners[(i + 1) % 4], PLAYER, ucWALLLIGHT, vecPieces);
    CAIBuilder& chief = Rivals(game).GetGeneral(PLAYER)->GetBuildChief();
    // The search starts on a Farm in the middle of the town and rings out to free ground.
    const SPoint2D ptStart{TOWN_X - 7.0f, TOWN_Y - 7.0f};
    SPoint2D ptSite{0.0f, 0.0f};
    for (auto _ : state)
    {
        CEntity* pSite = chief.PlaceBuilding(ucBARRACK_KEEPER, ptStart, -1.0f);
        if (pSite == nullptr)
        {
            state.SkipWithError("no place for the barrack");
            break;
        }
        ptSite = {pSite->m_vPosition.x, pSite->m_vPosition.y};
        pSite->Delete();
    }
    state.counters["wall_pieces"] = double(vecPieces.GetSize());
    state.counters["ring"] =
        double(std::max(std::fabs(ptSite.x - TOWN_X), std::fabs(ptSite.y - TOWN_Y)) / 6.0f);
}
BENCHMARK(BM_PlaceBuilding)->Unit(benchmark::kMicrosecond);
} // namespace
