// Units in play: one scheduler step of a world of 2,000 units (1,500 soldiers, 500 buildings),
// every unit's own update once, and the host's first refresh of those 2,000 units to its clients.

#include "app/CApp.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "support/UnitTestGame.h"
#include "things/CUpdateManager.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int SOLDIERS = 1500;
constexpr int BUILDINGS = 500;

// The game with its 2,000 units, made once for all the benchmarks of the program.
struct SUnitWorld
{
    std::unique_ptr<CUnitTestGame> m_pGame = std::make_unique<CUnitTestGame>();
    std::vector<CEntity*> m_apUnits;

    SUnitWorld()
    {
        if (!m_pGame->Started())
            return;
        // Soldiers in a block of 40 columns 2 apart, buildings in rows of 25 12 apart beside them.
        for (int i = 0; i < SOLDIERS; ++i)
            if (CEntity* p = m_pGame->Spawn("Aldor_Knight", i % 3, 20.0f + 2.0f * float(i % 40),
                                            20.0f + 2.0f * float(i / 40)))
                m_apUnits.push_back(p);
        const char* const apBuildings[] = {"Aldor_House", "Aldor_Workshop", "Aldor_Gate", "Barracks"};
        for (int i = 0; i < BUILDINGS; ++i)
            if (CEntity* p = m_pGame->Spawn(apBuildings[i % 4], i % 3, 110.0f + 12.0f * float(i % 25),
                                            20.0f + 12.0f * float(i / 25)))
                m_apUnits.push_back(p);
    }
};

SUnitWorld& World()
{
    static SUnitWorld s_World;
    return s_World;
}

bool Ready(benchmark::State& state)
{
    if (World().m_apUnits.size() == size_t(SOLDIERS + BUILDINGS))
        return true;
    state.SkipWithError("the units could not be made");
    return false;
}

void BM_UnitUpdate(benchmark::State& state)
{
    if (!Ready(state))
        return;
    World().m_pGame->MakeSinglePlayer();
    CUpdateManager* pScheduler = GetWorldUpdateManager();
    if (state.range(0) == 0)
    {
        // One scheduler step: the units whose period has come, their models and the thing step.
        for (auto _ : state)
            pScheduler->Tick();
    }
    else
    {
        // Every unit once, a 25 ms step: the cost of the unit code for the whole world.
        for (auto _ : state)
            for (CEntity* pUnit : World().m_apUnits)
                pUnit->Update(0.025f, 0.025f);
    }
    state.SetLabel(state.range(0) == 0 ? "scheduler step" : "every unit once");
}
BENCHMARK(BM_UnitUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a host pays when it refreshes its units for the first time: nothing of any unit sent yet,
// so every unit's AI and health records are made and raised on the event feed, which the host's
// replicator writes as messages. Later refreshes of unchanged units only compare; measuring those
// after one untimed first refresh hid this cost behind the repetitions that came after it.
void BM_HostRefresh(benchmark::State& state)
{
    if (!Ready(state))
        return;
    CNetServer* pServer = World().m_pGame->MakeHost();
    for (CEntity* pUnit : World().m_apUnits)
        pServer->AddToRefreshList(pUnit);
    double dTime = 10.0;
    size_t nMessages = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Every unit as a new host finds it: due, with no record sent.
        for (CEntity* pUnit : World().m_apUnits)
        {
            delete pUnit->m_pClientAIInfo;
            pUnit->m_pClientAIInfo = nullptr;
            delete pUnit->m_pClientHealth;
            pUnit->m_pClientHealth = nullptr;
            pUnit->m_dNextNetRefresh = 0.0;
        }
        pServer->ClearOutbox();
        dTime += 3.0;
        World().m_pGame->SetGameTime(dTime);
        state.ResumeTiming();
        pServer->RefreshUnits(dTime);
        state.PauseTiming();
        nMessages = pServer->GetOutbox().size();
        state.ResumeTiming();
    }
    pServer->ClearOutbox();
    state.SetItemsProcessed(state.iterations() * int64_t(World().m_apUnits.size()));
    state.counters["messages"] = double(nMessages);
    World().m_pGame->MakeSinglePlayer();
}
BENCHMARK(BM_HostRefresh)->Unit(benchmark::kMicrosecond);
} // namespace
