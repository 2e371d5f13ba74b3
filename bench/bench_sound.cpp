// Sound: decoding a WAV file, making a sound of a cached file, and the emitter registry's update,
// whose cost per emitter must stay flat as the count grows.

#include "audio/CSound.h"
#include "audio/CSoundEmitter.h"
#include "audio/CSoundEmitterRegistry.h"
#include "audio/CSoundManager.h"
#include "audio/WaveFormat.h"
#include "core/Random.h"
#include "support/SoundTestBed.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
void WaveDecodeOneSecond(benchmark::State& state)
{
    const std::vector<int16_t> aSamples = MakeToneSamples(1.0f, 44100, 440.0f);
    const std::vector<uint8_t> file = WaveFormat::WriteWave(
        WaveFormat::MakePcmFormat(44100, 1, 16), aSamples.data(), aSamples.size() * sizeof(int16_t));
    for (auto _ : state)
    {
        WaveFormat::SWaveData wave;
        std::string sError;
        benchmark::DoNotOptimize(WaveFormat::ReadWave(file.data(), file.size(), wave, sError));
        benchmark::DoNotOptimize(wave.m_aSamples.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(WaveDecodeOneSecond);

void CreateSoundOfCachedFile(benchmark::State& state)
{
    CSoundTestBed bed;
    bed.WriteWave("FX/Tone.wav", MakeToneSamples(1.0f, 22050, 440.0f), 22050);
    if (!bed.OpenDevice())
    {
        state.SkipWithError("no loopback device");
        return;
    }
    delete bed.Manager().CreateSound("FX\\Tone.wav", true, false);
    for (auto _ : state)
    {
        CSound* pSound = bed.Manager().CreateSound("FX\\Tone.wav", true, false);
        benchmark::DoNotOptimize(pSound);
        delete pSound;
    }
}
BENCHMARK(CreateSoundOfCachedFile);

double g_dNow = 0.0;

double BenchNow()
{
    return g_dNow;
}

CVector3 BenchListener()
{
    return CVector3(0.0f, 0.0f, 0.0f);
}

class CQuietEmitter : public CSoundEmitter
{
public:
    CQuietEmitter(CSoundEmitterRegistry* pRegistry, const CVector3& vPosition)
        : CSoundEmitter(pRegistry, vPosition, 40.0f)
    {
    }
    bool Trigger(float fDt) override
    {
        m_fTotal += fDt;
        return true;
    }
    float m_fTotal = 0.0f;
};

// One frame at 50 frames a second over emitters spread on a 4 km square, a few near the listener.
void EmitterRegistryUpdate(benchmark::State& state)
{
    const int nCount = static_cast<int>(state.range(0));
    SetRandomSeed(77);
    g_dNow = 100.0;
    CSoundEmitterRegistry registry;
    registry.SetLinks({BenchNow, BenchListener});
    for (int i = 0; i < nCount; ++i)
    {
        const float x = static_cast<float>(NextRandom() % 4000) - 2000.0f;
        const float y = static_cast<float>(NextRandom() % 4000) - 2000.0f;
        new CQuietEmitter(&registry, CVector3(x, y, 0.0f));
    }
    for (auto _ : state)
    {
        g_dNow += 0.02;
        registry.Update();
    }
    state.SetItemsProcessed(state.iterations() * nCount);
}
BENCHMARK(EmitterRegistryUpdate)->Arg(1000)->Arg(4000)->Arg(16000);
} // namespace
