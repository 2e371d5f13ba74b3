// The unit AI object in the sample game, started past the menu on the null device.
//
//   BM_UnitAIInit   a knight's AI made and set up from its brain: description figures, gear tables,
//                   one turret with its weapon slots
//   BM_SaveUnitAI   the saved records of 2,000 knights' AIs written to one file
//   BM_LoadUnitAI   the same 2,000 records read back into fresh AIs

#include "BenchGame.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int UNIT_COUNT = 2000;

CEntity* Knight(float x, float y)
{
    return SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, false, false, false);
}

std::string RecordPath()
{
    return std::string(P_tmpdir) + "/castelon_bench_unitai.bin";
}

void BM_UnitAIInit(benchmark::State& state)
{
    CQuietBenchGame game;
    CEntity* pKnight = game.m_bStarted ? Knight(200.0f, 200.0f) : nullptr;
    if (pKnight == nullptr)
    {
        state.SkipWithError("no sample game");
        return;
    }
    const SUnitDescription* pType = pKnight->GetDescription();
    for (auto _ : state)
    {
        CAICinematic ai(pKnight);
        CVector3 vPosition(200.0f, 200.0f, 0.0f);
        benchmark::DoNotOptimize(ai.Init(pType, vPosition, 90.0f));
    }
}
BENCHMARK(BM_UnitAIInit);

// 2,000 AIs of one knight, each mid-order, with the knight listed for the saved references.
struct SUnitAIs
{
    CQuietBenchGame m_Game;
    CEntity* m_pKnight = nullptr;
    std::vector<std::unique_ptr<CAICinematic>> m_aAIs;

    bool Make()
    {
        m_pKnight = m_Game.m_bStarted ? Knight(200.0f, 200.0f) : nullptr;
        if (m_pKnight == nullptr)
            return false;
        for (int i = 0; i < UNIT_COUNT; ++i)
        {
            auto pAI = std::make_unique<CAICinematic>(m_pKnight);
            CVector3 vPosition(100.0f + float(i % 50), 100.0f + float(i / 50), 0.0f);
            if (!pAI->Init(m_pKnight->GetDescription(), vPosition, float(i % 360)))
                return false;
            pAI->SetNewBehavior(tubPATROL_STAY, false);
            m_aAIs.push_back(std::move(pAI));
        }
        m_Game.m_pApp->m_nLoadedVersion = 1 | 2 | 4 | 8; // read as today's saved games are
        m_Game.m_pApp->m_SaveObjects.RemoveAll();
        m_Game.m_pApp->m_SaveObjects.Add(m_pKnight);
        m_Game.m_pApp->IndexSaveObjects();
        return true;
    }
    bool SaveAll()
    {
        CBinaryFile file(RecordPath().c_str(), CBinaryFile::OPEN_WRITE);
        for (auto& pAI : m_aAIs)
            if (!pAI->SaveLoad(file, true))
                return false;
        return file.Close();
    }
    ~SUnitAIs()
    {
        for (auto& pAI : m_aAIs)
            pAI->FreeReferences();
        m_Game.m_pApp->ClearSaveObjects();
        std::remove(RecordPath().c_str());
    }
};

void BM_SaveUnitAI(benchmark::State& state)
{
    SUnitAIs units;
    if (!units.Make())
    {
        state.SkipWithError("no sample game");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(units.SaveAll());
}
BENCHMARK(BM_SaveUnitAI)->Unit(benchmark::kMillisecond);

void BM_LoadUnitAI(benchmark::State& state)
{
    SUnitAIs units;
    if (!units.Make() || !units.SaveAll())
    {
        state.SkipWithError("no sample game");
        return;
    }
    std::vector<std::unique_ptr<CAICinematic>> aLoaded;
    for (int i = 0; i < UNIT_COUNT; ++i)
        aLoaded.push_back(std::make_unique<CAICinematic>(units.m_pKnight));
    for (auto _ : state)
    {
        CBinaryFile file(RecordPath().c_str(), CBinaryFile::OPEN_READ);
        bool bRead = true;
        for (auto& pAI : aLoaded)
            bRead = pAI->SaveLoad(file, false) && bRead;
        benchmark::DoNotOptimize(bRead);
    }
    for (auto& pAI : aLoaded)
        pAI->FreeReferences();
}
BENCHMARK(BM_LoadUnitAI)->Unit(benchmark::kMillisecond);
} // namespace
