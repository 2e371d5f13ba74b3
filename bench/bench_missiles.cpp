// Missiles and the unit record in the sample game, started past the menu on the null device.
//
//   BM_MissileStep   one flight step of 1,000 homing arrows with their ground probes, each after
//                    its own target knight, high above the sample area
//   BM_Splash        one fire pot's splash among 100 knights, every one in its reach
//   BM_SaveUnits     the saved game of 2,000 units with their parts (knights with AI and soul,
//                    houses, workshops), written to a file
//   BM_LoadUnits     the same file read back into the game
//   BM_LoadNoUnits   the sample game's own saved game read back: the world, terrain and navigation
//                    every load pays; the units' records cost BM_LoadUnits less this

#include "BenchGame.h"
#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/UnitLife.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
class CMissileBenchGame : public CQuietBenchGame
{
public:
    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
    {
        return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                                 false, false, false, false);
    }
    CMissile* Launch(const char* pszType, const CVector3& vAt, const CVector3& vDirection, float fSplash)
    {
        CMissile* pMissile = new CMissile;
        if (!pMissile->Launch(m_pApp->m_pUnitDescriptions->GetIndexByName(pszType),
                              m_pApp->m_pThingRegistry->NewId(), vAt, vDirection, 10.0f, fSplash, 0, 0,
                              nullptr, 0.0f))
        {
            pMissile->Delete();
            return nullptr;
        }
        return pMissile;
    }
};

void BM_MissileStep(benchmark::State& state)
{
    CMissileBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("no game");
        return;
    }
    // Homing with probes and lead; no gravity, so the arrows keep their height over the hills.
    const SUnitDescription* pType = game.m_pApp->m_pUnitDescriptions->FindDescription("Arrow");
    SMissileDescription& m = *pType->m_pMissile;
    m.m_fGravity = 0.0f;
    m.m_fSpeed = 0.001f;
    m.m_fLifeTime = 1e9f;
    m.m_fCollisionAvoidanceEndDistance = 1.0f;
    std::vector<CMissile*> aMissiles;
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 100.0f + float(i % 40) * 5.0f;
        const float y = 100.0f + float(i / 40) * 5.0f;
        CEntity* pTarget = game.Spawn("Aldor_Knight", 1, x + 30.0f, y + 10.0f);
        CVector3 vAt = CEntity::OnGround(CVector3(x, y, 0.0f));
        vAt.z += 60.0f;
        CMissile* pMissile = game.Launch("Arrow", vAt, CVector3(1.0f, 0.0f, 0.0f), 0.0f);
        if (pMissile == nullptr || pTarget == nullptr)
        {
            state.SkipWithError("no arrow");
            return;
        }
        pMissile->SetTarget(pTarget);
        pMissile->SetFuse(false, false);
        aMissiles.push_back(pMissile);
    }
    for (auto _ : state)
        for (CMissile* pMissile : aMissiles)
            benchmark::DoNotOptimize(pMissile->Fly(0.001f));
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_MissileStep)->Unit(benchmark::kMicrosecond);

void BM_Splash(benchmark::State& state)
{
    CMissileBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("no game");
        return;
    }
    std::vector<CEntity*> aKnights;
    for (int i = 0; i < 100; ++i)
    {
        CEntity* pKnight =
            game.Spawn("Aldor_Knight", 1, 200.0f + float(i % 10) * 1.5f, 200.0f + float(i / 10) * 1.5f);
        if (pKnight == nullptr)
        {
            state.SkipWithError("no knights");
            return;
        }
        pKnight->m_pSoul->m_fMaxHP = pKnight->m_pSoul->m_fHP = 1e9f;
        aKnights.push_back(pKnight);
    }
    CVector3 vAt = CEntity::OnGround(CVector3(207.0f, 207.0f, 0.0f));
    vAt.z += 1.0f;
    CMissile* pPot = game.Launch("FirePot", vAt, CVector3(0.0f, 0.0f, -1.0f), 20.0f);
    if (pPot == nullptr)
    {
        state.SkipWithError("no fire pot");
        return;
    }
    pPot->SetFuse(false, false);
    for (auto _ : state)
        pPot->SplashDamage();
    benchmark::DoNotOptimize(aKnights[0]->m_pSoul->m_fHP);
}
BENCHMARK(BM_Splash)->Unit(benchmark::kMicrosecond);

// 2,000 units with their parts: knights with AI and soul, houses and workshops.
bool FillWithUnits(CMissileBenchGame& game)
{
    const char* const apTypes[] = {"Aldor_Knight", "Aldor_Knight", "Aldor_Worker", "Aldor_House",
                                   "Aldor_Workshop"};
    for (int i = 0; i < 2000; ++i)
    {
        const float x = 60.0f + float(i % 50) * 8.0f;
        const float y = 60.0f + float(i / 50) * 8.0f;
        if (game.Spawn(apTypes[i % 5], i % 3, x, y) == nullptr)
            return false;
    }
    return true;
}

void BM_SaveUnits(benchmark::State& state)
{
    CMissileBenchGame game;
    if (!game.m_bStarted || !FillWithUnits(game))
    {
        state.SkipWithError("no units");
        return;
    }
    const std::string sPath = game.m_Settings.Path() + "/units.sav";
    for (auto _ : state)
        if (!game.m_pApp->SaveLoadGame(sPath.c_str(), true))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveUnits)->Unit(benchmark::kMillisecond);

void BM_LoadUnits(benchmark::State& state)
{
    CMissileBenchGame game;
    const std::string sPath = game.m_Settings.Path() + "/units.sav";
    if (!game.m_bStarted || !FillWithUnits(game) || !game.m_pApp->SaveLoadGame(sPath.c_str(), true))
    {
        state.SkipWithError("no units");
        return;
    }
    for (auto _ : state)
        if (!game.m_pApp->SaveLoadGame(sPath.c_str(), false))
            state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadUnits)->Unit(benchmark::kMillisecond);

void BM_LoadNoUnits(benchmark::State& state)
{
    CMissileBenchGame game;
    const std::string sPath = game.m_Settings.Path() + "/no-units.sav";
    if (!game.m_bStarted || !game.m_pApp->SaveLoadGame(sPath.c_str(), true))
    {
        state.SkipWithError("no saved game");
        return;
    }
    for (auto _ : state)
        if (!game.m_pApp->SaveLoadGame(sPath.c_str(), false))
            state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadNoUnits)->Unit(benchmark::kMillisecond);
} // namespace
