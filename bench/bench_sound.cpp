// Sound: decoding a WAV file, making a sound of a cached file, the emitter registry's update,
// whose cost per emitter must stay flat as the count grows, a frame of 300 positional sounds
// competing for 30 voices, and a unit's reply picked among 200 recordings. Music and video: a
// second of MP3 decoded, the music's frame with two tracks cross-fading and the ambience, the
// director's frame, and one picture of a 320 x 240 video decoded, converted and uploaded.

#include "audio/AudioServices.h"
#include "audio/CDJ.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSound.h"
#include "audio/CSoundEmitter.h"
#include "audio/CSoundEmitterRegistry.h"
#include "audio/CSoundManager.h"
#include "audio/Voices.h"
#include "audio/WaveFormat.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "core/Random.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"
#include "platform/MediaDecoder.h"
#include "platform/Mp3Writer.h"
#include "platform/VideoEncoder.h"
#include "platform/d3d9/D3D9.h"
#include "support/FakeAppHost.h"
#include "support/FakeAudioHost.h"
#include "support/MusicGlobals.h"
#include "support/NullDevice.h"
#include "support/SoundTestBed.h"
#include "support/TestSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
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
// A stereo note of the seconds, as the music files hold them.
std::vector<int16_t> MakeStereoNote(float fSeconds, float fFrequency)
{
    const size_t nFrames = static_cast<size_t>(fSeconds * 44100.0f);
    std::vector<int16_t> aStereo(nFrames * 2);
    for (size_t i = 0; i < nFrames; ++i)
        aStereo[2 * i] = aStereo[2 * i + 1] =
            static_cast<int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * fFrequency * i / 44100.0));
    return aStereo;
}

std::shared_ptr<const std::vector<uint8_t>> ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
}

// One second of a 128 kbit/s stereo MP3 decoded to the 16-bit stereo the streams play.
void BM_Mp3DecodeSecond(benchmark::State& state)
{
    CTempFolder folder;
    const std::string sPath = folder.Path() + "/Note.mp3";
    const std::vector<int16_t> aStereo = MakeStereoNote(3.0f, 330.0f);
    std::string sError;
    if (!Platform::WriteMp3File(sPath, aStereo.data(), aStereo.size() / 2, 44100, 128000, sError))
    {
        state.SkipWithError(sError.c_str());
        return;
    }
    Platform::CMediaDecoder decoder;
    if (!decoder.Open(ReadAll(sPath), Platform::CMediaDecoder::mkAUDIO))
    {
        state.SkipWithError(decoder.GetError().c_str());
        return;
    }
    std::vector<int16_t> aOut(44100 * 2);
    for (auto _ : state)
    {
        decoder.Seek(0);
        benchmark::DoNotOptimize(decoder.ReadAudio(aOut.data(), 44100));
    }
}
BENCHMARK(BM_Mp3DecodeSecond)->Unit(benchmark::kMicrosecond);

// The music player as the application makes it, in the game with an area of two tracks and the
// wind, on the loopback device so that every frame tops up the streams' queues.
class CMusicBench
{
public:
    CMusicBench()
    {
        m_bReady = m_Settings.Open("Software\\Tarvel\\Castelon") && m_Bed.OpenDevice();
        for (const char* pszName :
             {"Music/A.mp3", "Music/B.mp3", "Music/MenuMusic.mp3", "Music/Ambiance/Wind.mp3"})
        {
            const std::vector<int16_t> aStereo =
                MakeStereoNote(4.0f, 220.0f + 110.0f * float(m_aFiles.size()));
            std::string sError;
            m_Bed.WriteFile(pszName, "");
            m_bReady =
                m_bReady && Platform::WriteMp3File(std::string("Data/Sounds/") + pszName, aStereo.data(),
                                                   aStereo.size() / 2, 44100, 128000, sError);
            m_aFiles.push_back(pszName);
        }
        Platform::FlushPathCache();
        m_Audio.m_bComputerPlayers = true;
        m_Audio.m_bArea = true;
        m_Audio.m_aAreaTracks = {"A.mp3", "B.mp3"};
        m_Audio.m_strAmbience = "Wind.mp3";
        m_pGlobals = std::make_unique<CMusicGlobals>(m_Settings, m_Host, m_Bed.Manager(), m_Audio);
        m_Host.m_nKind = askGAME;
        m_pPlayer = std::make_unique<CDirectShowWrapper>();
        g_pDirectShow = m_pPlayer.get();
        m_pPlayer->Init();
    }
    ~CMusicBench()
    {
        m_pPlayer.reset();
        m_pGlobals.reset();
    }
    bool IsReady() const { return m_bReady; }
    CDirectShowWrapper& Player() { return *m_pPlayer; }
    // One frame of 20 ms.
    void Frame()
    {
        g_AppClock.dFrameTime = 0.02;
        g_AppClock.dTime += 0.02;
        m_pPlayer->Update();
    }

private:
    CTestSettingsFolder m_SettingsFolder;
    CSettings m_Settings;
    CSoundTestBed m_Bed;
    CFakeAppHost m_Host;
    CFakeAudioHost m_Audio;
    std::vector<std::string> m_aFiles;
    bool m_bReady = false;
    std::unique_ptr<CMusicGlobals> m_pGlobals;
    std::unique_ptr<CDirectShowWrapper> m_pPlayer;
};

// A game frame of the music: an area track fading out under the other fading in, and the wind.
void BM_MusicFrame(benchmark::State& state)
{
    CMusicBench bench;
    if (!bench.IsReady())
    {
        state.SkipWithError("no loopback device or no MP3 encoder");
        return;
    }
    // The director starts an area track and the wind; then the other track comes in so slowly
    // that the cross-fade lasts the whole measure.
    for (int i = 0; i < 300; ++i)
        bench.Frame();
    bench.Player().PlayMusic("A.mp3", 1.0e6f);
    bench.Player().PlayMusic("B.mp3", 1.0e6f);
    bench.Frame();
    for (auto _ : state)
        bench.Frame();
    state.counters["streams"] = static_cast<double>(bench.Player().GetStreams().size());
}
BENCHMARK(BM_MusicFrame)->Unit(benchmark::kMicrosecond);

// The music director's frame in the game, nothing to change.
void BM_DJUpdate(benchmark::State& state)
{
    CMusicBench bench;
    if (!bench.IsReady() || bench.Player().GetDJ() == nullptr)
    {
        state.SkipWithError("no loopback device or no MP3 encoder");
        return;
    }
    for (int i = 0; i < 300; ++i)
        bench.Frame();
    CDJ& dj = *bench.Player().GetDJ();
    for (auto _ : state)
        dj.Update();
}
BENCHMARK(BM_DJUpdate)->Unit(benchmark::kNanosecond);

// One picture of a 320 x 240 video: decoded, converted to BGRA and copied into a texture, as the
// video state shows it.
void BM_VideoFrame(benchmark::State& state)
{
    constexpr int WIDTH = 320, HEIGHT = 240, FPS = 25;
    CTempFolder folder;
    const std::string sPath = folder.Path() + "/Card.avi";
    {
        Platform::CVideoEncoder encoder;
        if (!encoder.Open(sPath, WIDTH, HEIGHT, FPS, "MJPG", 8000, 44100))
        {
            state.SkipWithError(encoder.GetError().c_str());
            return;
        }
        std::vector<uint8_t> aPicture(size_t(WIDTH) * HEIGHT * 3);
        std::vector<int16_t> aSound(size_t(44100 / FPS) * 2);
        for (int nFrame = 0; nFrame < FPS * 2; ++nFrame)
        {
            // A title card: a blue ground shading downwards, a golden block moving across it.
            for (int y = 0; y < HEIGHT; ++y)
                for (int x = 0; x < WIDTH; ++x)
                {
                    uint8_t* p = &aPicture[(size_t(y) * WIDTH + size_t(x)) * 3];
                    const bool bBlock = x >= nFrame * 4 && x < nFrame * 4 + 80 && y >= 80 && y < 160;
                    p[0] = bBlock ? 60 : static_cast<uint8_t>(60 + y / 4);
                    p[1] = bBlock ? 190 : 40;
                    p[2] = bBlock ? 230 : 30;
                }
            encoder.WriteFrame(aPicture.data(), aSound.data(), aSound.size() / 2);
        }
        if (!encoder.Close())
        {
            state.SkipWithError(encoder.GetError().c_str());
            return;
        }
    }
    Platform::CMediaDecoder decoder;
    if (!decoder.Open(ReadAll(sPath), Platform::CMediaDecoder::mkVIDEO))
    {
        state.SkipWithError(decoder.GetError().c_str());
        return;
    }
    IDirect3D9* pD3D = nullptr;
    IDirect3DDevice9* pDevice = nullptr;
    IDirect3DTexture9* pTexture = nullptr;
    if (!Support::CreateNullDevice(640, 480, &pD3D, &pDevice) ||
        FAILED(pDevice->CreateTexture(WIDTH, HEIGHT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture)))
    {
        Support::ReleaseDevice(pD3D, pDevice);
        state.SkipWithError("no null device");
        return;
    }
    std::vector<uint8_t> aBgra;
    for (auto _ : state)
    {
        int64_t llTime = 0;
        if (!decoder.ReadPicture(aBgra, llTime))
        {
            state.PauseTiming();
            decoder.Seek(0);
            state.ResumeTiming();
            continue;
        }
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(pTexture->LockRect(0, &locked, nullptr, 0)))
        {
            const size_t nRow = size_t(decoder.GetWidth()) * 4;
            for (int y = 0; y < decoder.GetHeight(); ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                            aBgra.data() + size_t(y) * nRow, nRow);
            pTexture->UnlockRect(0);
        }
    }
    pTexture->Release();
    Support::ReleaseDevice(pD3D, pDevice);
}
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMicrosecond);
} // namespace
