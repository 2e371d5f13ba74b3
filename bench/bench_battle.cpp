// Fighting units on the sample map, one world tick (dt 0.05 s at AI power 0.5) of every unit per
// iteration, scans, target choice, turrets and shots included.
// BM_Battle200: two blocks of 100 knights whose front ranks stand 1.8 apart, each knight ordered to
// kill the enemy of its place in the other block.
// BM_Chasers50: 50 knights each ordered to kill one of 50 knights that run to and fro.
// The counters give the cost per unit, the attacks the turrets began per tick, the hit points the
// units lost per tick over the measured ticks and the dead at the end.

#include "app/CApp.h"
#include "core/CVector3.h"
#include "navigation/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr float TICK = 0.05f;
constexpr float SPACING = 2.5f;

struct SBattle
{
    std::unique_ptr<CUnitTestGame> pGame = std::make_unique<CUnitTestGame>();
    std::vector<CEntity*> aUnits;
    SRect2D rc{};
};

bool StartBattle(SBattle& battle)
{
    if (!battle.pGame->Started())
        return false;
    battle.pGame->m_pApp->SetAIPower(0.5f);
    battle.rc = battle.pGame->m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap().GetMapRect();
    return true;
}

CEntity* Spawn(SBattle& battle, int nPlayer, float x, float y)
{
    CEntity* pUnit = battle.pGame->Spawn("Aldor_Knight", nPlayer, x, y);
    if (pUnit == nullptr || pUnit->GetAICinematic() == nullptr)
        return nullptr;
    battle.aUnits.push_back(pUnit);
    return pUnit;
}

// Attack rounds ended since the last call, over every turret of every unit.
int CountAttacks(const std::vector<CEntity*>& aUnits, std::vector<int32_t>& aWasFiring)
{
    int nStarted = 0;
    size_t k = 0;
    for (CEntity* pUnit : aUnits)
    {
        CAICinematic* pAI = pUnit->IsRemoved() ? nullptr : pUnit->GetAICinematic();
        const int nTurrets = pAI != nullptr ? pAI->GetTurretCount() : 0;
        for (int i = 0; i < nTurrets; ++i, ++k)
        {
            if (k >= aWasFiring.size())
                aWasFiring.push_back(0);
            const int32_t bFiring = pAI->GetTurret(i)->m_bFireInProcess;
            nStarted += bFiring != 0 && aWasFiring[k] == 0 ? 1 : 0;
            aWasFiring[k] = bFiring;
        }
    }
    return nStarted;
}

void Tick(const std::vector<CEntity*>& aUnits)
{
    for (CEntity* pUnit : aUnits)
        if (!pUnit->IsRemoved())
            pUnit->Update(TICK, TICK);
}

// Hit points taken from the units since the first call, the dead counted at their full points: a
// figure of blows that land, where the attack count only says that swings began.
double CountDamage(const std::vector<CEntity*>& aUnits, std::vector<float>& aStartHP)
{
    double dDamage = 0.0;
    for (size_t i = 0; i < aUnits.size(); ++i)
    {
        const float fHP = aUnits[i]->IsRemoved() ? 0.0f : std::max(aUnits[i]->GetHP(), 0.0f);
        if (i >= aStartHP.size())
            aStartHP.push_back(fHP);
        dDamage += aStartHP[i] - fHP;
    }
    return dDamage;
}

int CountDead(const std::vector<CEntity*>& aUnits)
{
    int nDead = 0;
    for (CEntity* pUnit : aUnits)
        nDead += pUnit->IsRemoved() || pUnit->GetHP() <= 0.0f ? 1 : 0;
    return nDead;
}

void Report(benchmark::State& state, size_t nUnits, int nAttacks, int nTicks, double dDamage, int nDead)
{
    state.counters["per_unit"] =
        benchmark::Counter(static_cast<double>(nUnits),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["attacks_per_tick"] = nTicks > 0 ? static_cast<double>(nAttacks) / nTicks : 0.0;
    state.counters["damage_per_tick"] = nTicks > 0 ? dDamage / nTicks : 0.0;
    state.counters["dead"] = nDead;
}

void BM_Battle200(benchmark::State& state)
{
    SBattle battle;
    if (!StartBattle(battle))
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    const float x0 = (battle.rc.left + battle.rc.right) / 2.0f;
    const float y0 = (battle.rc.bottom + battle.rc.top) / 2.0f - 12.0f;
    std::vector<CEntity*> aWest, aEast;
    for (int i = 0; i < 100; ++i)
    {
        const float y = y0 + SPACING * static_cast<float>(i % 10);
        const float dx = 0.9f + SPACING * static_cast<float>(i / 10);
        CEntity* pWest = Spawn(battle, 0, x0 - dx, y);
        CEntity* pEast = Spawn(battle, 1, x0 + dx, y);
        if (pWest == nullptr || pEast == nullptr)
        {
            state.SkipWithError("a knight could not be made");
            return;
        }
        aWest.push_back(pWest);
        aEast.push_back(pEast);
    }
    for (size_t i = 0; i < aWest.size(); ++i)
    {
        aWest[i]->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, aEast[i], false, 0, 0);
        aEast[i]->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, aWest[i], false, 0, 0);
    }
    // Into contact first: the measured ticks are those of the melee.
    for (int i = 0; i < 40; ++i)
        Tick(battle.aUnits);
    std::vector<int32_t> aWasFiring;
    CountAttacks(battle.aUnits, aWasFiring);
    std::vector<float> aStartHP;
    CountDamage(battle.aUnits, aStartHP);
    int nAttacks = 0;
    int nTicks = 0;
    for (auto _ : state)
    {
        Tick(battle.aUnits);
        state.PauseTiming();
        nAttacks += CountAttacks(battle.aUnits, aWasFiring);
        ++nTicks;
        state.ResumeTiming();
    }
    Report(state, battle.aUnits.size(), nAttacks, nTicks, CountDamage(battle.aUnits, aStartHP),
           CountDead(battle.aUnits));
}
BENCHMARK(BM_Battle200)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_Chasers50(benchmark::State& state)
{
    SBattle battle;
    if (!StartBattle(battle))
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    const float fWest = battle.rc.left + 40.0f;
    const float fEast = battle.rc.right - 40.0f;
    const float y0 = (battle.rc.bottom + battle.rc.top) / 2.0f - 60.0f;
    std::vector<CEntity*> aRunners;
    std::vector<CEntity*> aChasers;
    for (int i = 0; i < 50; ++i)
    {
        const float y = y0 + SPACING * static_cast<float>(i);
        CEntity* pRunner = Spawn(battle, 1, fWest + 10.0f, y);
        CEntity* pChaser = Spawn(battle, 0, fWest, y);
        if (pRunner == nullptr || pChaser == nullptr)
        {
            state.SkipWithError("a knight could not be made");
            return;
        }
        aRunners.push_back(pRunner);
        aChasers.push_back(pChaser);
    }
    auto Run = [&](CEntity& runner)
    {
        const SNavPoint place(runner.m_vOrigin.x < (fWest + fEast) / 2.0f ? fEast : fWest, runner.m_vOrigin.y,
                              0.0f);
        runner.GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, false, 0);
        runner.GetAICinematic()->m_nSpeedMode = smRUN;
        runner.GetAICinematic()->m_bCalm = 1; // the runners run; they do not turn to fight
    };
    for (size_t i = 0; i < aRunners.size(); ++i)
    {
        Run(*aRunners[i]);
        aChasers[i]->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, aRunners[i], false, 0, 0);
        aChasers[i]->GetAICinematic()->m_nSpeedMode = smRUN;
    }
    for (int i = 0; i < 20; ++i)
        Tick(battle.aUnits);
    std::vector<int32_t> aWasFiring;
    CountAttacks(battle.aUnits, aWasFiring);
    std::vector<float> aStartHP;
    CountDamage(battle.aUnits, aStartHP);
    int nAttacks = 0;
    int nTicks = 0;
    for (auto _ : state)
    {
        Tick(battle.aUnits);
        state.PauseTiming();
        for (CEntity* pRunner : aRunners)
            if (!pRunner->IsRemoved() && pRunner->GetAICinematic() != nullptr &&
                pRunner->GetAICinematic()->IsIdle())
                Run(*pRunner);
        nAttacks += CountAttacks(battle.aUnits, aWasFiring);
        ++nTicks;
        state.ResumeTiming();
    }
    Report(state, battle.aUnits.size(), nAttacks, nTicks, CountDamage(battle.aUnits, aStartHP),
           CountDead(battle.aUnits));
}
BENCHMARK(BM_Chasers50)->Unit(benchmark::kMillisecond)->Iterations(100);
} // namespace
