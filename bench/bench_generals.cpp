// The generals' strategic second in the sample game, started past the menu on the null device.
//
//   BM_Generals   one strategic second of 10 generals holding 200 units each (workers with the
//                 resource chiefs, knights with the defend chief): every list purged and every
//                 chief updated
//   BM_StrategicUpdate  the same with world generals leading: free units, orders and gates
//   BM_ReviewRebuild    the review groups of 2,000 units of 4 players rebuilt
//   BM_GeneralsFullSecond  the strategic second of 10 world generals of 200 entities each with
//                 their military leaders at work: trainees for the stables, guards, and an
//                 enemy near every other town to weigh and attack
//   BM_SendUpdateGeneral  the host's per-frame general state check for 8 client slots whose
//                         state did not change (nothing sent)
//   BM_ReplicationSend  the host's send step for 2,000 walking knights whose steering point moved
//                       (a walk message each)
//   BM_ProxyClientQuery a client's sight sources of one player from a world of 10,000 things
//   BM_SkirmishStep     one 1/30 s step of the whole world (computer players, scheduler, effects)
//                       with two generals' armies of 200 knights and crossbowmen each in melee

#include "app/CApp.h"
#include "core/Random.h"
#include "navigation/CAIMap.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "players/CAIGeneral.h"
#include "players/CAIReviewManager.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "support/UnitTestGame.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// A fingerprint of where a run ended, shown as the label: a change that should only make a step
// faster must leave it as it was (the same moves, targets, hits and draws of the generator).
class CStateHash
{
public:
    void Add(uint32_t nValue)
    {
        for (int i = 0; i < 4; ++i)
        {
            m_nHash ^= (nValue >> (8 * i)) & 0xFFu;
            m_nHash *= 1099511628211ull;
        }
    }
    void Add(float f)
    {
        uint32_t nBits = 0;
        std::memcpy(&nBits, &f, sizeof(nBits));
        Add(nBits);
    }
    static uint32_t IdOf(const CEntity* pEntity) { return pEntity != nullptr ? pEntity->m_dwId : 0u; }
    // The unit's place, heading, hit points, behaviour and what it aims at and sees.
    void AddUnit(const CEntity& unit)
    {
        Add(unit.m_dwId);
        Add(uint32_t(unit.IsRemoved() ? 1 : 0));
        Add(unit.m_dwEntityFlags);
        Add(unit.m_vOrigin.x);
        Add(unit.m_vOrigin.y);
        Add(unit.m_vOrigin.z);
        Add(unit.m_pSoul != nullptr ? unit.m_pSoul->GetHP() : -1.0f);
        const CAICinematic* pAI = unit.GetAICinematic();
        if (pAI == nullptr)
            return;
        Add(pAI->m_Unit.m_fDirection);
        Add(uint32_t(pAI->m_tubBehaviour));
        for (int t = 0; t < pAI->GetTurretCount(); ++t)
            Add(IdOf(pAI->GetTurret(t)->m_pTarget));
        Add(uint32_t(pAI->m_aEnemies.GetSize()));
        for (int i = 0; i < pAI->m_aEnemies.GetSize(); ++i)
            Add(IdOf(pAI->m_aEnemies.GetAt(i)));
    }
    std::string Label() const
    {
        char acText[48];
        std::snprintf(acText, sizeof(acText), "state %016" PRIx64 " seed %08x", m_nHash, GetRandomSeed());
        return acText;
    }

private:
    uint64_t m_nHash = 14695981039346656037ull;
};

void BM_Generals(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int GENERALS = 10;
    constexpr int UNITS = 200;
    std::vector<std::unique_ptr<CAIGeneral>> apGenerals;
    int nHeld = 0;
    for (int g = 0; g < GENERALS; ++g)
    {
        apGenerals.push_back(std::make_unique<CAIGeneral>(g, 1));
        for (int i = 0; i < UNITS; ++i)
        {
            const int nCell = g * UNITS + i;
            CEntity* pUnit = game.Spawn(i % 5 < 3 ? "Aldor_Worker" : "Aldor_Knight", g,
                                        20.0f + float(nCell % 50) * 8.0f, 20.0f + float(nCell / 50) * 8.0f);
            if (pUnit == nullptr)
                continue;
            apGenerals.back()->TakeEntity(pUnit);
            ++nHeld;
        }
    }
    if (nHeld != GENERALS * UNITS)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (auto _ : state)
        for (const auto& pGeneral : apGenerals)
            pGeneral->StrategicUpdate();
    state.SetItemsProcessed(state.iterations() * GENERALS * UNITS);
    for (const auto& pGeneral : apGenerals)
        pGeneral->Clear();
}
BENCHMARK(BM_Generals)->Unit(benchmark::kMicrosecond);

// The strategic second of 10 computer generals of the world holding 200 units each and a gate
// apiece, with an enemy knight near every other gate: lists purged, free units handed out, the
// Farm and tower orders counted and the gates judged by the review groups' nearest enemy.
void BM_StrategicUpdate(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || game.m_pApp->m_pWorld->m_pAIRivalManager == nullptr)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CAIRivalManager& rivals = *game.m_pApp->m_pWorld->m_pAIRivalManager;
    constexpr int GENERALS = 10;
    constexpr int UNITS = 200;
    constexpr int FIRST_PLAYER = 10;
    int nMade = 0;
    for (int g = 0; g < GENERALS; ++g)
    {
        const float fX = 220.0f + float(g % 5) * 150.0f;
        const float fY = 150.0f + float(g / 5) * 400.0f;
        for (int i = 0; i < UNITS - 1; ++i)
            nMade += game.Spawn(i % 5 < 3 ? "Aldor_Worker" : "Aldor_Knight", FIRST_PLAYER + g,
                                fX + float(i % 14) * 4.0f, fY + float(i / 14) * 4.0f) != nullptr;
        nMade += game.Spawn("Aldor_Gate", FIRST_PLAYER + g, fX + 30.0f, fY - 30.0f) != nullptr;
        if (g % 2 == 0)
            game.Spawn("Aldor_Knight", FIRST_PLAYER + GENERALS + g, fX + 30.0f, fY - 60.0f);
    }
    rivals.Update(0.0f);
    std::vector<CAIGeneral*> apGenerals;
    for (int g = 0; g < GENERALS; ++g)
        if (CAIGeneral* pGeneral = rivals.GetGeneral(FIRST_PLAYER + g))
            apGenerals.push_back(pGeneral);
    if (nMade != GENERALS * UNITS || int(apGenerals.size()) != GENERALS)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (auto _ : state)
        for (CAIGeneral* pGeneral : apGenerals)
            pGeneral->StrategicUpdate();
    state.SetItemsProcessed(state.iterations() * GENERALS * UNITS);
}
BENCHMARK(BM_StrategicUpdate)->Unit(benchmark::kMicrosecond);

// The review groups rebuilt for 2,000 units of 4 players: each player's units in five armies of
// 100 in loose blocks across the map.
void BM_ReviewRebuild(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int PLAYERS = 4;
    constexpr int ARMIES = 5;
    constexpr int ARMY = 100;
    CAIReviewManager review;
    for (int p = 0; p < PLAYERS; ++p)
        for (int a = 0; a < ARMIES; ++a)
            for (int i = 0; i < ARMY; ++i)
            {
                const float fX = 220.0f + float(a) * 150.0f + float(i % 10) * 3.0f;
                const float fY = 100.0f + float(p) * 220.0f + float(i / 10) * 3.0f;
                review.AddEntity(game.Spawn("Aldor_Knight", 20 + p, fX, fY));
            }
    if (review.GetWatchedCount() != PLAYERS * ARMIES * ARMY)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (auto _ : state)
        review.Rebuild();
    state.SetItemsProcessed(state.iterations() * review.GetWatchedCount());
    state.counters["groups"] = double(review.GetGroupCount());
    review.Clear();
}
BENCHMARK(BM_ReviewRebuild)->Unit(benchmark::kMicrosecond);
// The strategic second of 10 computer generals of the world with 200 entities each: workers,
// knights and riders round a town with finished stables, and an enemy band near every other town.
// Every second the leaders purge, weigh the nearest threat against both armies, send guards and
// attackers, choose the class of each new trainee and start the riders' upgrades.
void BM_GeneralsFullSecond(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || game.m_pApp->m_pWorld->m_pAIRivalManager == nullptr)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CAIRivalManager& rivals = *game.m_pApp->m_pWorld->m_pAIRivalManager;
    constexpr int GENERALS = 10;
    constexpr int ENTITIES = 200;
    constexpr int FIRST_PLAYER = 10;
    const char* const apKinds[] = {"Aldor_Worker", "Aldor_Worker", "Aldor_Knight", "Rider", "Aldor_Worker"};
    int nMade = 0;
    std::vector<CEntity*> aMade;
    for (int g = 0; g < GENERALS; ++g)
    {
        const float fX = 220.0f + float(g % 5) * 150.0f;
        const float fY = 150.0f + float(g / 5) * 400.0f;
        for (int i = 0; i < ENTITIES - 1; ++i)
            if (CEntity* pEntity = game.Spawn(apKinds[i % 5], FIRST_PLAYER + g, fX + float(i % 14) * 4.0f,
                                              fY + float(i / 14) * 4.0f))
            {
                aMade.push_back(pEntity);
                ++nMade;
            }
        if (CEntity* pStables = game.Spawn("Aldor_Stables", FIRST_PLAYER + g, fX + 30.0f, fY - 30.0f))
        {
            pStables->m_dwEntityFlags |= efBUILT;
            aMade.push_back(pStables);
            ++nMade;
        }
        if (g % 2 == 0)
            for (int i = 0; i < 5; ++i)
                if (CEntity* pEnemy = game.Spawn("Aldor_Knight", FIRST_PLAYER + GENERALS + g,
                                                 fX + 3.0f * float(i), fY - 70.0f))
                    aMade.push_back(pEnemy);
    }
    rivals.Update(0.0f);
    std::vector<CAIGeneral*> apGenerals;
    for (int g = 0; g < GENERALS; ++g)
        if (CAIGeneral* pGeneral = rivals.GetGeneral(FIRST_PLAYER + g))
            apGenerals.push_back(pGeneral);
    if (nMade != GENERALS * ENTITIES || int(apGenerals.size()) != GENERALS)
    {
        state.SkipWithError("the entities were not made");
        return;
    }
    rivals.GetReviewManager().Rebuild();
    for (auto _ : state)
        for (CAIGeneral* pGeneral : apGenerals)
            pGeneral->StrategicUpdate();
    state.SetItemsProcessed(state.iterations() * GENERALS * ENTITIES);
    int nWarriors = 0;
    for (CAIGeneral* pGeneral : apGenerals)
        nWarriors += pGeneral->GetDefendChief().GetProtector().GetWarriors().GetSize() +
                     pGeneral->GetDefendChief().GetAttacker().GetWarriors().GetSize();
    state.counters["warriors"] = double(nWarriors);
    CStateHash hash;
    for (CAIGeneral* pGeneral : apGenerals)
    {
        const CAIMilitaryLeader* apLeaders[] = {&pGeneral->GetDefendChief().GetProtector(),
                                                &pGeneral->GetDefendChief().GetAttacker()};
        for (const CAIMilitaryLeader* pLeader : apLeaders)
        {
            hash.Add(uint32_t(pLeader->GetWarriors().GetSize()));
            for (int i = 0; i < pLeader->GetWarriors().GetSize(); ++i)
                hash.Add(CStateHash::IdOf(pLeader->GetWarriors().GetAt(i)));
        }
    }
    for (CEntity* pEntity : aMade)
        hash.AddUnit(*pEntity);
    state.SetLabel(hash.Label());
}
BENCHMARK(BM_GeneralsFullSecond)->Unit(benchmark::kMicrosecond);

void BM_SendUpdateGeneral(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int SLOTS = 8;
    CNetServer* pServer = game.MakeHost();
    CAIRivalManager& rivals = *game.m_pApp->m_pWorld->m_pAIRivalManager;
    for (int nSlot = 1; nSlot <= SLOTS; ++nSlot)
    {
        pServer->SetSlotPlayer(nSlot, nSlot);
        CAIGeneral* pGeneral = rivals.GetOrCreateGeneral(nSlot, 1);
        pGeneral->SetResources(500, 300, 100);
        for (int i = 0; i < 20; ++i)
            if (CEntity* pUnit = game.Spawn(i % 2 == 0 ? "Aldor_Worker" : "Aldor_Knight", nSlot,
                                            100.0f + float(i) * 4.0f, 60.0f + float(nSlot) * 20.0f))
                pGeneral->TakeEntity(pUnit);
    }
    CGeneralProxy& proxy = rivals.GetGeneralProxy();
    pServer->ClearOutbox(); // the units' own creation messages
    pServer->SendGeneralStates(proxy);
    if (pServer->GetOutbox().size() != SLOTS)
    {
        state.SkipWithError("the first states were not sent");
        return;
    }
    pServer->ClearOutbox();
    for (auto _ : state)
        pServer->SendGeneralStates(proxy);
    if (!pServer->GetOutbox().empty())
        state.SkipWithError("an unchanged state was sent");
    state.SetItemsProcessed(state.iterations() * SLOTS);
    game.MakeSinglePlayer();
}
BENCHMARK(BM_SendUpdateGeneral)->Unit(benchmark::kMicrosecond);

void BM_ReplicationSend(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int UNITS = 2000;
    CNetServer* pServer = game.MakeHost();
    std::vector<CAICinematic*> apAI;
    for (int i = 0; i < UNITS; ++i)
        if (CEntity* pUnit = game.Spawn("Aldor_Knight", 1 + i % 2, 100.0f + float(i % 50) * 6.0f,
                                        100.0f + float(i / 50) * 6.0f))
            if (pUnit->GetAICinematic() != nullptr)
                apAI.push_back(pUnit->GetAICinematic());
    if (int(apAI.size()) != UNITS)
    {
        state.SkipWithError("the units were not made");
        return;
    }
    for (CAICinematic* pAI : apAI)
    {
        pAI->m_tubBehaviour = tubGO_TO_POINT;
        pAI->m_Unit.m_bMove = 1;
    }
    float fOffset = 0.0f;
    for (auto _ : state)
    {
        // Every knight steers to a new point: each update sends a walk.
        fOffset = fOffset > 10.0f ? 0.0f : fOffset + 1.0f;
        for (CAICinematic* pAI : apAI)
        {
            ++pAI->m_nUpdateCount;
            pAI->m_Unit.m_vTargetPoint = pAI->GetPosition() + CVector3(5.0f + fOffset, 0.0f, 0.0f);
            pAI->SendStateChanges(false);
        }
        pServer->ClearOutbox();
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
    game.MakeSinglePlayer();
}
BENCHMARK(BM_ReplicationSend)->Unit(benchmark::kMicrosecond);

void BM_ProxyClientQuery(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started())
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int THINGS = 10000;
    CNetClient* pClient = game.MakeClient();
    pClient->m_nLanSpeed = 1;
    int nMade = 0;
    for (int i = 0; i < THINGS; ++i)
        nMade += game.Spawn(i % 3 == 0 ? "Aldor_Knight" : "Aldor_Worker", i % 4,
                            40.0f + float(i % 100) * 4.0f, 40.0f + float(i / 100) * 4.0f) != nullptr;
    if (nMade != THINGS)
    {
        state.SkipWithError("the things were not made");
        return;
    }
    CGeneralProxy& proxy = game.m_pApp->m_pWorld->m_pAIRivalManager->GetGeneralProxy();
    std::vector<SPositionSnapshot> aSnapshots;
    std::vector<SPositionSnapshot> aAmmunition;
    for (auto _ : state)
    {
        aSnapshots.clear();
        proxy.GetVisionSources(1, aSnapshots, aAmmunition, -1);
        benchmark::DoNotOptimize(aSnapshots.data());
    }
    state.counters["sources"] = double(aSnapshots.size());
    state.SetItemsProcessed(state.iterations() * THINGS);
    game.MakeSinglePlayer();
}
BENCHMARK(BM_ProxyClientQuery)->Unit(benchmark::kMicrosecond);
// The clock of the skirmish: every step moves the game by one frame of 1/30 s.
constexpr double SKIRMISH_STEP = 1.0 / 30.0;
double s_dSkirmishTime = 0.0;

void ReadSkirmishClock(SWorldClock& clock)
{
    clock = SWorldClock{};
    clock.dGameTime = s_dSkirmishTime;
    clock.dAppTime = s_dSkirmishTime;
    clock.dAppFrameTime = SKIRMISH_STEP;
    clock.dGameFrameTime = SKIRMISH_STEP;
}

// Two computer players' armies met in the middle of the map: 200 units a side in blocks of 20 by
// 10 (one crossbowman in three), the front ranks 3 apart, every unit set on the enemy of its
// place. The generals hold their units; the measured steps come after the lines closed.
void BM_SkirmishStep(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || game.m_pApp->m_pWorld->m_pAIRivalManager == nullptr)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    CWorld& world = *game.m_pApp->m_pWorld;
    CAIRivalManager& rivals = *world.m_pAIRivalManager;
    constexpr int PER_SIDE = 200;
    constexpr float SPACING = 2.5f;
    const SRect2D rc = rivals.GetAIMap().GetMapRect();
    const float x0 = (rc.left + rc.right) / 2.0f;
    const float y0 = (rc.bottom + rc.top) / 2.0f - 25.0f;
    game.ClearArea(x0, y0 + 12.0f, 45.0f);
    std::vector<CEntity*> aWest;
    std::vector<CEntity*> aEast;
    for (int i = 0; i < PER_SIDE; ++i)
    {
        const char* pszType = i % 3 == 2 ? "Aldor_CrossBow" : "Aldor_Knight";
        const float y = y0 + SPACING * float(i % 20);
        const float dx = 1.5f + SPACING * float(i / 20);
        CEntity* pWest = game.Spawn(pszType, 1, x0 - dx, y);
        CEntity* pEast = game.Spawn(pszType, 2, x0 + dx, y);
        if (pWest == nullptr || pEast == nullptr || pWest->GetAICinematic() == nullptr ||
            pEast->GetAICinematic() == nullptr)
        {
            state.SkipWithError("a unit could not be made");
            return;
        }
        aWest.push_back(pWest);
        aEast.push_back(pEast);
    }
    rivals.GetOrCreateGeneral(1, 1);
    rivals.GetOrCreateGeneral(2, 1);
    rivals.Update(0.0f); // hands the new units to their generals
    for (size_t i = 0; i < aWest.size(); ++i)
    {
        aWest[i]->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, aEast[i], false, 0, 0);
        aEast[i]->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, aWest[i], false, 0, 0);
    }
    std::optional<CWorldClockRelay> clock;
    clock.emplace(ReadSkirmishClock);
    s_dSkirmishTime = 0.0;
    const auto step = [&]
    {
        s_dSkirmishTime += SKIRMISH_STEP;
        world.Update();
    };
    // Into contact first: the measured steps are those of the melee.
    for (int i = 0; i < 60; ++i)
        step();
    int nShots = 0;
    const auto countFiring = [&]
    {
        int n = 0;
        for (const std::vector<CEntity*>* pSide : {&aWest, &aEast})
            for (CEntity* pUnit : *pSide)
                if (!pUnit->IsRemoved() && pUnit->GetAICinematic() != nullptr)
                    for (int t = 0; t < pUnit->GetAICinematic()->GetTurretCount(); ++t)
                        n += pUnit->GetAICinematic()->GetTurret(t)->m_bFireInProcess != 0 ? 1 : 0;
        return n;
    };
    for (auto _ : state)
    {
        step();
        state.PauseTiming();
        nShots += countFiring();
        state.ResumeTiming();
    }
    clock.reset();
    int nAlive = 0;
    for (const std::vector<CEntity*>* pSide : {&aWest, &aEast})
        for (CEntity* pUnit : *pSide)
            nAlive += !pUnit->IsRemoved() && (pUnit->m_dwEntityFlags & efDEAD) == 0 ? 1 : 0;
    state.counters["alive"] = double(nAlive);
    CStateHash hash;
    for (const std::vector<CEntity*>* pSide : {&aWest, &aEast})
        for (CEntity* pUnit : *pSide)
            hash.AddUnit(*pUnit);
    state.SetLabel(hash.Label());
    state.counters["firing_per_step"] =
        state.iterations() > 0 ? double(nShots) / double(state.iterations()) : 0.0;
    state.SetItemsProcessed(state.iterations() * 2 * PER_SIDE);
}
BENCHMARK(BM_SkirmishStep)->Unit(benchmark::kMillisecond)->Iterations(300);
} // namespace
