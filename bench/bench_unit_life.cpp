// A unit's life in the sample game, started past the menu on the null device: knights of two
// players stand on the sample area.
//
//   BM_EntityDamage     one hit on a knight from an enemy: the armour from where it came, the
//                       difficulty, the AI's reaction, the soul's damage with the attacker's record
//                       (the interface's rising number left out: the interface draws it)
//   BM_KillExperience   the killing blow on a knight that 16 enemies have hurt, among 500 units whose
//                       experience is put back before each kill:
//                       the death and the experience shared by damage, with the allies near each
//                       attacker found through the grid

#include "BenchGame.h"
#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/EntitySpawn.h"
#include "units/IUnitBrain.h"
#include "units/UnitLife.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
class CLifeBenchGame : public CQuietBenchGame
{
public:
    CEntity* Knight(int nPlayer, float x, float y)
    {
        return SpawnEntityByName("Aldor_Knight", nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(),
                                 false, false, false, false, false);
    }
};

void BM_EntityDamage(benchmark::State& state)
{
    CLifeBenchGame game;
    CEntity* pVictim = game.m_bStarted ? game.Knight(0, 200.0f, 200.0f) : nullptr;
    CEntity* pAttacker = game.m_bStarted ? game.Knight(1, 203.0f, 201.0f) : nullptr;
    if (pVictim == nullptr || pAttacker == nullptr)
    {
        state.SkipWithError("no knights");
        return;
    }
    // Hits that never kill: the soul is topped up far above what the run takes off.
    pVictim->m_pSoul->m_fMaxHP = 1e9f;
    pVictim->m_pSoul->m_fHP = 1e9f;
    const CVector3 vFrom = pAttacker->m_vOrigin;
    for (auto _ : state)
    {
        pVictim->Damage(pAttacker, 0, 10.0f, &vFrom, -1, 0, nullptr, nullptr, true);
        benchmark::DoNotOptimize(pVictim->m_pSoul->m_fHP);
    }
}
BENCHMARK(BM_EntityDamage);

void BM_KillExperience(benchmark::State& state)
{
    CLifeBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("start-up refused");
        return;
    }
    // 500 units on a square of 100: 16 attackers of player 1 around the victims' place, each among
    // allies of its own and enemies of player 0.
    constexpr int UNITS = 500, ATTACKERS = 16;
    std::vector<CEntity*> aUnits, aAttackers;
    for (int i = 0; i < UNITS; ++i)
    {
        const float x = 150.0f + float(i % 22) * 4.5f, y = 150.0f + float(i / 22) * 4.5f;
        CEntity* pUnit = game.Knight(i % 3 == 0 ? 0 : 1, x, y);
        if (pUnit == nullptr)
            continue;
        aUnits.push_back(pUnit);
        if (i % 3 != 0 && int(aAttackers.size()) < ATTACKERS && i > 200)
            aAttackers.push_back(pUnit);
    }
    if (int(aAttackers.size()) < ATTACKERS)
    {
        state.SkipWithError("no attackers");
        return;
    }
    // Every kill starts from the same world: the experience and level that the last one gave the
    // attackers and their allies are taken back, with the health a rise heals (a capped soldier
    // gains nothing more, and a rise shows a ring, so without this the figure would depend on how
    // many kills came before). The destroyed victims stay parked until a scheduler tick, which the
    // benchmark never runs; nothing of a kill walks them.
    std::vector<std::pair<int, int>> aStart;
    for (CEntity* pUnit : aUnits)
        aStart.emplace_back(pUnit->GetExperience(), pUnit->GetLevel());
    std::vector<float> aHP;
    for (CEntity* pUnit : aUnits)
        aHP.push_back(pUnit->m_pSoul->m_fHP);
    const CVector3 vPlace = aAttackers[0]->m_vOrigin + CVector3(1.0f, 1.0f, 0.0f);
    int64_t nCredited = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < aUnits.size(); ++i)
        {
            aUnits[i]->m_pBrain->SetExperienceAndLevel(aStart[i].first, aStart[i].second);
            aUnits[i]->m_pSoul->m_fHP = aHP[i];
        }
        CEntity* pVictim = game.Knight(0, vPlace.x, vPlace.y);
        for (CEntity* pAttacker : aAttackers)
            pVictim->m_pSoul->Damage(pAttacker, 1.0f, false);
        pVictim->AddRef();
        state.ResumeTiming();
        pVictim->m_pSoul->Damage(aAttackers[0], 1000.0f, true);
        state.PauseTiming();
        nCredited += aAttackers[0]->GetExperience() - aStart[0].first;
        pVictim->Destroy();
        pVictim->Release();
        state.ResumeTiming();
    }
    // The experience one kill gives the killer: the same every iteration when nothing carries over.
    state.counters["killer_experience"] =
        double(nCredited) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_KillExperience)->Unit(benchmark::kMicrosecond);
} // namespace
