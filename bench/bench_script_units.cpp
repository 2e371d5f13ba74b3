// The unit callbacks that mission scripts call in loops: reading id lists, thinning groups, testing
// a group against a circle, finding a player's units of a type near a point, ordering a group to
// walk, and one callback call against a builtin from the same script loop.

#include "app/CApp.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "script/UnitCallbackSupport.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct SUnitScene
{
    CUnitTestGame m_Game;
    CMissionScriptManager m_Manager;
    SScriptData m_Data;
    std::vector<CEntity*> m_aUnits;

    SUnitScene()
    {
        m_Data.m_pManager = &m_Manager;
        m_Data.m_pScript = std::make_unique<CScript>();
        if (!m_Game.Started())
            return;
        m_Game.MakeSinglePlayer();
        m_Game.ClearArea(300.0f, 300.0f, 150.0f);
        m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(0, 1);
    }
    // n knights of player 0 in rows of 50 from (200, 200), 2 apart, in the general's records; a
    // tenth of them dead.
    void Fill(int n)
    {
        CAIGeneral* pGeneral = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetGeneral(0);
        for (int i = 0; i < n; ++i)
        {
            CEntity* pUnit =
                m_Game.Spawn("Aldor_Knight", 0, 200.0f + 2.0f * float(i % 50), 200.0f + 2.0f * float(i / 50));
            if (pUnit == nullptr)
                continue;
            pGeneral->TakeEntity(pUnit);
            if (i % 10 == 9)
                pUnit->m_dwEntityFlags |= efDEAD;
            m_aUnits.push_back(pUnit);
        }
    }
    // The ids joined by commas, every fifth one repeated.
    std::string IdList() const
    {
        std::string strList;
        for (size_t i = 0; i < m_aUnits.size(); ++i)
        {
            strList += (i > 0 ? "," : "") + std::to_string(m_aUnits[i]->m_dwId);
            if (i % 5 == 4)
                strList += "," + std::to_string(m_aUnits[i - 2]->m_dwId);
        }
        return strList;
    }
    std::string Call(const char* pszName, std::vector<std::string>& args)
    {
        for (const ScriptCallbacks::SBuiltCallback& callback : ScriptCallbacks::GetUnitCallbacks())
            if (std::strcmp(callback.m_pszName, pszName) == 0)
                return callback.m_pfnFunction(*m_Data.m_pScript, &m_Data, args);
        return std::string();
    }
};

void BM_ParseEntityIdList(benchmark::State& state)
{
    SUnitScene scene;
    scene.Fill(static_cast<int>(state.range(0)));
    const std::string strList = scene.IdList();
    CEntityVector vecOut;
    for (auto _ : state)
    {
        ParseEntityIdList(strList, vecOut, nullptr);
        benchmark::DoNotOptimize(vecOut.GetSize());
    }
}
BENCHMARK(BM_ParseEntityIdList)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ClearDeadUnits(benchmark::State& state)
{
    SUnitScene scene;
    scene.Fill(static_cast<int>(state.range(0)));
    const std::string strList = scene.IdList();
    for (auto _ : state)
    {
        std::vector<std::string> args{strList};
        benchmark::DoNotOptimize(scene.Call("ClearDeadUnits", args));
    }
}
BENCHMARK(BM_ClearDeadUnits)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_IsUnitsNearPoint(benchmark::State& state)
{
    SUnitScene scene;
    scene.Fill(static_cast<int>(state.range(0)));
    const std::string strList = scene.IdList();
    for (auto _ : state)
    {
        // All-mode over a circle that holds them all: every unit is tested.
        std::vector<std::string> args{strList, "250", "220", "500", "1"};
        benchmark::DoNotOptimize(scene.Call("IsUnitsNearPoint", args));
    }
}
BENCHMARK(BM_IsUnitsNearPoint)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_GetUnitsOfTypeNearPoint(benchmark::State& state)
{
    SUnitScene scene;
    scene.Fill(2000);
    for (auto _ : state)
    {
        std::vector<std::string> args{"0", "Aldor_Knight", "250", "220", "20"};
        benchmark::DoNotOptimize(scene.Call("GetUnitsOfTypeNearPoint", args));
    }
}
BENCHMARK(BM_GetUnitsOfTypeNearPoint)->Unit(benchmark::kMicrosecond);

void BM_GoTo(benchmark::State& state)
{
    SUnitScene scene;
    scene.Fill(static_cast<int>(state.range(0)));
    const std::string strList = scene.IdList();
    for (auto _ : state)
    {
        std::vector<std::string> args{strList, "320", "300"};
        benchmark::DoNotOptimize(scene.Call("GoTo", args));
    }
}
BENCHMARK(BM_GoTo)->Arg(100)->Unit(benchmark::kMicrosecond);

// The same script loop around one callback and around a builtin; each run goes round the loop once
// and stops at the wait.
void RunLoop(benchmark::State& state, const char* pszCall)
{
    SUnitScene scene;
    scene.Fill(1);
    if (scene.m_aUnits.empty())
        return;
    CScript& script = *scene.m_Data.m_pScript;
    scene.m_Manager.RegisterCallbacks(&scene.m_Data);
    script.CompileSource("Loop.dsc", std::string("main() { again: for (i = 0; i < 10000; i++) r = ") +
                                         pszCall + "; wait; goto again; }");
    script.SetVariable("id", std::to_string(scene.m_aUnits[0]->m_dwId).c_str());
    for (auto _ : state)
    {
        bool bOutOfBudget = false;
        script.Run(10000000, bOutOfBudget);
        benchmark::DoNotOptimize(script.GetVariable("r"));
    }
}

void BM_CallbackCall(benchmark::State& state)
{
    RunLoop(state, "IsEntityAlive(id)");
}
BENCHMARK(BM_CallbackCall)->Unit(benchmark::kMillisecond);

void BM_BuiltinCall(benchmark::State& state)
{
    RunLoop(state, "floor(id)");
}
BENCHMARK(BM_BuiltinCall)->Unit(benchmark::kMillisecond);
} // namespace
