// The effect components that act on the world: a damage area's pass over 200 units in its reach
// (the query, the target list kept in step and each unit's timers), and 32 effect sounds updated
// as the emitter registry triggers them, on OpenAL Soft's loopback device.

#include "app/CApp.h"
#include "audio/CSoundManager.h"
#include "effects/CDamageFX.h"
#include "effects/CDamageFXSetting.h"
#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CSoundFX.h"
#include "effects/CSoundFXSetting.h"
#include "effects/CTorch.h"
#include "support/SoundTestBed.h"
#include "support/UnitTestGame.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
// Times two components whose settings are built in code instead of being read from an effect file.
// Each benchmark puts one component setting into a CFireSetting, binds a torch to it and to a
// plain fire, and starts the component at index 0. The damage pass repeats under a standing clock,
// while the sounds read s_Clock through a relay and the timed loop moves it on.
constexpr int UNITS = 200;
constexpr int SOUNDS = 32;

void BM_DamageOver200Units(benchmark::State& state)
{
    auto pGame = std::make_unique<CUnitTestGame>();
    if (!pGame->Started())
    {
        state.SkipWithError("the game could not be started");
        return;
    }
    pGame->SetGameTime(10.0);
    // Fourteen units to a row, 1.5 apart, for players 1 and 2 in turn. The place farthest from the
    // torch at (60, 60) is (50, 71), about 14.9 away and well within the radius of 25.
    for (int i = 0; i < UNITS; ++i)
        pGame->Spawn("Aldor_Knight", 1 + i % 2, 50.0f + 1.5f * float(i % 14), 50.0f + 1.5f * float(i / 14));
    // The clock stands and the interval is long: every pass finds the same targets, none due.
    auto* pSetting = new CDamageFXSetting;
    pSetting->m_fRadius = pSetting->m_fRadiusMax = 25.0f;
    pSetting->m_fInterval = pSetting->m_fIntervalMax = 1000.0f;
    pSetting->m_fLifeTime = 1e9f;
    CFireSetting setting("bench\\damage.fir");
    setting.m_aComponents.Add(pSetting);
    CFire fire;
    fire.m_fStrength = 1.0f;
    fire.m_fDamage = 10.0f;
    {
        CTorch torch;
        torch.m_pSetting = &setting;
        torch.m_pFire = &fire;
        torch.m_vDirection = CVector3(0, 0, 1);
        torch.m_vPosition =
            CVector3(60.0f, 60.0f, pGame->m_pApp->m_pWorld->SurfaceHeightAt(CVector3(60, 60, 0)));
        auto* pDamage = new CDamageFX(&torch);
        pDamage->Start(0);
        // An untimed first pass fills the target list, so the loop measures passes over a settled
        // list and the count can be checked first.
        pDamage->DoDamage();
        if (pDamage->GetTargetCount() < UNITS)
        {
            state.SkipWithError("the units are not all in reach");
            return;
        }
        for (auto _ : state)
            pDamage->DoDamage();
        state.counters["targets"] = pDamage->GetTargetCount();
    }
}
BENCHMARK(BM_DamageOver200Units)->Unit(benchmark::kMicrosecond);

SWorldClock s_Clock;
void ReadBenchClock(SWorldClock& clock)
{
    clock = s_Clock;
}

void BM_32PlayingSoundsUpdated(benchmark::State& state)
{
    CSoundTestBed bed;
    bed.WriteWave("FX/Hum.wav", MakeToneSamples(1.0f, 22050, 220.0f), 22050);
    if (!bed.OpenDevice())
    {
        state.SkipWithError("no loopback device");
        return;
    }
    CApp app;
    app.m_pSoundManager = &bed.Manager();
    std::optional<CWorldClockRelay> clock;
    clock.emplace(ReadBenchClock);
    // The library may call this function several times to settle the iteration count, and the
    // clock outlives each call, so it starts afresh here.
    s_Clock = SWorldClock{};
    s_Clock.dAppFrameTime = 0.02;
    auto* pSound = new CSoundFXSetting;
    // Named without the FX folder that the wave was written to above.
    pSound->m_aFiles[CSoundFXSetting::sphSUSTAIN].emplace_back("Hum.wav");
    pSound->m_fLifeTime = 1e9f;
    CFireSetting setting("bench\\sound.fir");
    setting.m_aComponents.Add(pSound);
    CFire fire;
    {
        CTorch torch;
        torch.m_pSetting = &setting;
        torch.m_pFire = &fire;
        torch.m_vDirection = CVector3(0, 0, 1);
        std::vector<CSoundFX*> apSounds;
        for (int i = 0; i < SOUNDS; ++i)
        {
            // The one torch is moved before each start, eight places to a row and 5 apart: sound
            // 13 starts at (25, 5).
            torch.m_vPosition = CVector3(float(i % 8) * 5.0f, float(i / 8) * 5.0f, 0.0f);
            auto* pFX = new CSoundFX(&torch);
            pFX->Start(0);
            apSounds.push_back(pFX);
        }
        for (auto _ : state)
        {
            // Moved once per round, so all 32 sounds see the same time. The step must match
            // dAppFrameTime and the argument of Trigger.
            s_Clock.dAppTime += 0.02;
            for (CSoundFX* pFX : apSounds)
                benchmark::DoNotOptimize(pFX->Trigger(0.02f));
        }
        // Read before the effects are deleted, while their sounds can still be counted.
        state.counters["playing"] = bed.Manager().GetPlayingCount();
        for (CSoundFX* pFX : apSounds)
            delete pFX;
    }
    // The manager comes from the test bed, so the application lets go of it before it is
    // destroyed.
    app.m_pSoundManager = nullptr;
    clock.reset();
}
BENCHMARK(BM_32PlayingSoundsUpdated)->Unit(benchmark::kMicrosecond);
} // namespace
