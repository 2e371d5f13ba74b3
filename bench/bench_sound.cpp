// Sound: decoding a WAV file, making a sound of a cached file, the emitter registry's update,
// whose cost per emitter must stay flat as the count grows, a frame of 300 positional sounds
// competing for 30 voices, and a unit's reply picked among 200 recordings.

#include "audio/CSound.h"
#include "audio/CSoundEmitter.h"
#include "audio/CSoundEmitterRegistry.h"
#include "audio/CSoundManager.h"
#include "audio/Voices.h"
#include "audio/WaveFormat.h"
#include "core/CStr.h"
#include "core/Random.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"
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

// N looping positional sounds spread within 200 m of the listener on a card of 32 voices (a budget
// of 30), every one updated by its owner and then the manager's frame: requests, arbitration,
// levels. The first frames hand out the voices; the measured ones find nothing to change.
struct SVoiceScene
{
    explicit SVoiceScene(int nCount)
    {
        bed.WriteWave("FX/Hum.wav", MakeToneSamples(1.0f, 22050, 220.0f), 22050);
        if (!bed.OpenDevice(32))
            return;
        bed.Manager().SetListener(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 0, 1));
        SetRandomSeed(91);
        for (int i = 0; i < nCount; ++i)
        {
            apSounds.emplace_back(bed.Manager().CreateSound("FX\\Hum.wav", true, false));
            CSound* pSound = apSounds.back().get();
            pSound->SetDistances(2.0f, 400.0f);
            pSound->SetLoop(0, CSound::PLAY_LOOPING);
            const float x = static_cast<float>(NextRandom() % 400) - 200.0f;
            const float y = static_cast<float>(NextRandom() % 400) - 200.0f;
            pSound->SetPosition(CVector3(x, y, 0.0f), CVector3(0, 0, 1));
            pSound->Start();
        }
        for (int i = 0; i < 5; ++i)
            Frame();
    }
    void Frame()
    {
        for (const std::unique_ptr<CSound>& pSound : apSounds)
            pSound->Update(0.02f);
        bed.Manager().Advance(0.02f);
    }
    bool IsReady() const { return bed.IsReady(); }

    CSoundTestBed bed;
    std::vector<std::unique_ptr<CSound>> apSounds;
};

void BM_VoiceArbitration(benchmark::State& state)
{
    SVoiceScene scene(static_cast<int>(state.range(0)));
    if (!scene.IsReady())
    {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state)
    {
        // The owners' requests and the manager's arbitration, without the sounds' time and levels.
        for (const std::unique_ptr<CSound>& pSound : scene.apSounds)
            pSound->Play(true);
        scene.bed.Manager().Advance(0.02f);
    }
    state.counters["voices"] = static_cast<double>(scene.bed.Manager().GetVoices().size());
}
BENCHMARK(BM_VoiceArbitration)->Arg(300);

void BM_SoundUpdate(benchmark::State& state)
{
    SVoiceScene scene(static_cast<int>(state.range(0)));
    if (!scene.IsReady())
    {
        state.SkipWithError("no loopback device");
        return;
    }
    const Platform::CAudioDevice& device = *scene.bed.Manager().GetDevice();
    const uint64_t nCalls = device.GetSourceCallCount();
    for (auto _ : state)
        scene.Frame();
    // Nothing moved and no level changed: nothing may be sent to the device.
    state.counters["device_calls"] = static_cast<double>(device.GetSourceCallCount() - nCalls);
}
BENCHMARK(BM_SoundUpdate)->Arg(300);

// A knight's reply among 200 recordings of one folder, 10 of them its own for the event.
void BM_UnitVoicePick(benchmark::State& state)
{
    CTempFolder game;
    CRunFromGameFolder run(game.Path());
    const std::string sFolder = "Data/Sounds/Speech/English/AldorsVoices/Voice1/";
    for (int i = 0; i < 200; ++i)
        game.Write(sFolder + (i < 10 ? "Aldor_Knight_singleselect" : "Aldor_Archer_other") +
                       std::to_string(i) + ".wav",
                   "RIFF");
    Platform::FlushPathCache();
    Voices::FlushRecordings();
    const std::string sPattern = "English\\AldorsVoices\\Voice1\\Aldor_Knight_singleselect*.wav";
    size_t nFound = 0;
    for (auto _ : state)
    {
        const std::vector<std::string> aFiles = Voices::FindRecordings(sPattern);
        nFound = aFiles.size();
        benchmark::DoNotOptimize(
            aFiles[static_cast<size_t>((static_cast<int64_t>(NextRandom()) * 10) >> 15)]);
    }
    state.counters["files"] = static_cast<double>(nFound);
    Voices::FlushRecordings();
}
BENCHMARK(BM_UnitVoicePick);
} // namespace
