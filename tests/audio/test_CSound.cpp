// Sounds heard through OpenAL Soft's loopback device: playing once, looping, queued files, the
// source given back, distances, cones, speech panned by side, the Doppler switch and the saved
// record; the level in hundredths of a decibel and only its changes sent, the pan of interface
// sounds, the view factor, the time of a sound without a voice and the velocity from its places.

#include "audio/CSound.h"
#include "audio/CSoundManager.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "platform/AudioDevice.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeAudioHost.h"
#include "support/SoundTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace
{
constexpr uint32_t RATE = 22050;
// Well above the mixer's noise, well below a plainly audible tone.
constexpr double SILENT = 30.0;
constexpr double LOUD = 1000.0;

class SoundPlayback : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bed.WriteWave("FX/Tone440.wav", MakeToneSamples(0.3f, RATE, 440.0f), RATE);
        m_Bed.WriteWave("FX/Short440.wav", MakeToneSamples(0.25f, RATE, 440.0f), RATE);
        m_Bed.WriteWave("FX/Short880.wav", MakeToneSamples(0.25f, RATE, 880.0f), RATE);
        if (!m_Bed.OpenDevice())
            GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
        // The listener at the origin looking along +x, z up: +y is on its left.
        Manager().SetListener(CVector3(0.0f, 0.0f, 0.0f), CVector3(1.0f, 0.0f, 0.0f),
                              CVector3(0.0f, 0.0f, 1.0f));
    }

    CSoundManager& Manager() { return m_Bed.Manager(); }

    // A positional sound at the place, updated by the bed's rendering.
    std::unique_ptr<CSound> Make(const char* pName, const CVector3& vPosition, bool bFlat = false)
    {
        std::unique_ptr<CSound> pSound(Manager().CreateSound(pName, true, bFlat));
        EXPECT_NE(pSound, nullptr);
        if (pSound == nullptr)
            return pSound;
        pSound->SetDistances(1.0f, 100.0f);
        pSound->SetPosition(vPosition, CVector3(-1.0f, 0.0f, 0.0f));
        m_Bed.m_apUpdated.push_back(pSound.get());
        return pSound;
    }

    std::vector<int16_t> Render(float fSeconds) { return m_Bed.Render(fSeconds); }

    CSoundTestBed m_Bed;
};

std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(SoundPlayback, PlaysOnceAndGivesItsSourceBack)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    EXPECT_NEAR(pSound->GetLength(), 0.3f, 1e-4f);
    pSound->Start();
    EXPECT_EQ(Manager().GetPlayingCount(), 1);

    const std::vector<int16_t> aStart = Render(0.2f);
    EXPECT_GT(CSoundTestBed::Rms(aStart), LOUD);
    EXPECT_NEAR(CSoundTestBed::CrossingsPerSecond(aStart), 440.0, 15.0);
    EXPECT_TRUE(pSound->IsPlaying());
    EXPECT_NEAR(pSound->GetPlayPosition(), 0.2f, 0.03f);

    Render(0.2f);
    EXPECT_FALSE(pSound->IsPlaying());
    EXPECT_FALSE(pSound->HasSource());
    EXPECT_EQ(Manager().GetPlayingCount(), 0);
    EXPECT_LT(CSoundTestBed::Rms(Render(0.1f)), SILENT);
    EXPECT_EQ(Manager().GetSoundCount(), 1);
    m_Bed.m_apUpdated.clear();
    pSound.reset();
    EXPECT_EQ(Manager().GetSoundCount(), 0);
}

TEST_F(SoundPlayback, LoopingPlaysOnUntilStopped)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    pSound->SetLoop(0, CSound::PLAY_LOOPING);
    pSound->Start();
    Render(1.0f);
    EXPECT_TRUE(pSound->IsPlaying());
    EXPECT_GT(CSoundTestBed::Rms(Render(0.1f)), LOUD);
    EXPECT_LT(pSound->GetPlayPosition(), pSound->GetLength());

    pSound->Stop();
    EXPECT_FALSE(pSound->IsPlaying());
    EXPECT_EQ(Manager().GetPlayingCount(), 0);
    // The mixer fades a stopped source out over a few samples.
    Render(0.02f);
    EXPECT_LT(CSoundTestBed::Rms(Render(0.1f)), SILENT);
}

// A sound's loop changed while it has a source: turned off, the sound ends with its round; turned
// on after the source ran out unseen, the sound still ends and gives its source back.
TEST_F(SoundPlayback, LoopChangedWhilePlayingEndsAsTheSourceDoes)
{
    std::unique_ptr<CSound> pLoop = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    std::unique_ptr<CSound> pOnce = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pLoop, nullptr);
    ASSERT_NE(pOnce, nullptr);
    pLoop->SetLoop(0, CSound::PLAY_LOOPING);
    pLoop->Start();
    Render(0.5f);
    EXPECT_TRUE(pLoop->IsPlaying());
    pLoop->SetLoop(0, 0);
    Render(0.4f);
    EXPECT_FALSE(pLoop->IsPlaying());
    EXPECT_FALSE(pLoop->HasSource());
    EXPECT_EQ(Manager().GetPlayingCount(), 0);

    pOnce->Start();
    // Mixed past its end with no frame in between: the source has stopped, the sound not yet seen it.
    std::vector<int16_t> aFrames(CSoundTestBed::MIX_RATE); // half a second of stereo frames
    ASSERT_TRUE(Manager().GetDevice()->Render(aFrames.data(), aFrames.size() / 2));
    ASSERT_TRUE(pOnce->HasSource());
    pOnce->SetLoop(0, CSound::PLAY_LOOPING);
    Render(0.04f);
    EXPECT_FALSE(pOnce->HasSource());
    EXPECT_EQ(Manager().GetPlayingCount(), 0);
}

TEST_F(SoundPlayback, QueuedFilePlaysAfterTheFirstOnTheSameSound)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Short440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    pSound->QueueFile("FX\\Short880.wav");
    pSound->Start();
    EXPECT_NEAR(CSoundTestBed::CrossingsPerSecond(Render(0.2f)), 440.0, 20.0);
    Render(0.1f);
    // The second file: the play position runs on past the first file's length.
    EXPECT_TRUE(pSound->IsPlaying());
    EXPECT_GT(pSound->GetPlayPosition(), pSound->GetLength());
    EXPECT_NEAR(CSoundTestBed::CrossingsPerSecond(Render(0.1f)), 880.0, 30.0);
    Render(0.2f);
    EXPECT_FALSE(pSound->IsPlaying());
    EXPECT_EQ(Manager().GetPlayingCount(), 0);
}

TEST_F(SoundPlayback, StartOffsetSkipsTheBeginning)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    pSound->SetPlayPosition(0.2);
    pSound->Start();
    Render(0.14f);
    EXPECT_FALSE(pSound->IsPlaying());
}

TEST_F(SoundPlayback, LevelFollowsDistanceAndTheCone)
{
    struct SCase
    {
        const char* pName;
        CVector3 vPosition;
        CVector3 vDirection;
        float fMin, fMax, fInside, fOutside;
        int nOutsideVolume;
        bool bHeard;
    };
    const SCase aCases[] = {
        {"near, no cone", {3, 0, 0}, {-1, 0, 0}, 1, 100, 360, 360, 0, true},
        {"beyond the maximum distance", {150, 0, 0}, {-1, 0, 0}, 1, 100, 360, 360, 0, false},
        {"facing the listener", {3, 0, 0}, {-1, 0, 0}, 1, 100, 30, 60, -10000, true},
        {"facing away, silent outside", {3, 0, 0}, {1, 0, 0}, 1, 100, 30, 60, -10000, false},
    };
    Manager().SetCones(true);
    for (const SCase& c : aCases)
    {
        std::unique_ptr<CSound> pSound(Manager().CreateSound("FX\\Tone440.wav", true, false));
        ASSERT_NE(pSound, nullptr);
        pSound->SetDistances(c.fMin, c.fMax);
        pSound->SetCone(c.fInside, c.fOutside, c.nOutsideVolume);
        pSound->SetPosition(c.vPosition, c.vDirection);
        pSound->Start();
        const double dRms = CSoundTestBed::Rms(Render(0.1f));
        pSound.reset();
        // The mixer fades a stopped source out over a few samples.
        Render(0.02f);
        if (c.bHeard)
            EXPECT_GT(dRms, LOUD) << c.pName;
        else
            EXPECT_LT(dRms, SILENT) << c.pName;
    }
}

TEST_F(SoundPlayback, FlatSoundIsFullLevelAndPannedBySide)
{
    // Far beyond any distance, on the listener's left.
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(0.0f, 5000.0f, 0.0f), true);
    ASSERT_NE(pSound, nullptr);
    pSound->Start();
    const std::vector<int16_t> aFrames = Render(0.1f);
    EXPECT_GT(CSoundTestBed::Rms(aFrames, 0), LOUD);
    EXPECT_GT(CSoundTestBed::Rms(aFrames, 0), 2.0 * CSoundTestBed::Rms(aFrames, 1));
}

TEST_F(SoundPlayback, MutedSoundRunsItsTimeSilently)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    pSound->SetMuted(true);
    pSound->Start();
    EXPECT_LT(CSoundTestBed::Rms(Render(0.1f)), SILENT);
    EXPECT_TRUE(pSound->IsPlaying());
    pSound->SetMuted(false);
    EXPECT_GT(CSoundTestBed::Rms(Render(0.1f)), LOUD);
}

TEST_F(SoundPlayback, DopplerRaisesAnApproachingSoundUnlessSuppressed)
{
    m_Bed.WriteWave("FX/Long440.wav", MakeToneSamples(2.0f, RATE, 440.0f), RATE);
    // Coming straight at the listener at 100 m/s: the pitch rises by 343.3 / 243.3.
    auto Listen = [&]()
    {
        std::unique_ptr<CSound> pSound = Make("FX\\Long440.wav", CVector3(80.0f, 0.0f, 0.0f));
        pSound->SetDistances(1.0f, 1000.0f);
        pSound->Start();
        std::vector<int16_t> aAll;
        for (int i = 1; i <= 25; ++i)
        {
            pSound->SetPosition(CVector3(80.0f - 2.0f * static_cast<float>(i), 0.0f, 0.0f),
                                CVector3(-1, 0, 0));
            const std::vector<int16_t> aSlice = Render(0.02f);
            if (i > 5)
                aAll.insert(aAll.end(), aSlice.begin(), aSlice.end());
        }
        m_Bed.m_apUpdated.clear();
        return CSoundTestBed::CrossingsPerSecond(aAll);
    };
    EXPECT_NEAR(Listen(), 440.0 * 343.3 / 243.3, 25.0);
    Manager().SuppressDoppler();
    EXPECT_NEAR(Listen(), 440.0, 15.0);
    Manager().RestoreDoppler();
    EXPECT_NEAR(Listen(), 440.0 * 343.3 / 243.3, 25.0);
}

TEST_F(SoundPlayback, SoundOffStopsEverySoundAndCreatesNoMore)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    pSound->SetLoop(0, CSound::PLAY_LOOPING);
    pSound->Start();
    Render(0.1f);
    Manager().SoundOff();
    EXPECT_FALSE(Manager().IsSoundOn());
    EXPECT_FALSE(pSound->IsPlaying());
    EXPECT_FALSE(pSound->HasSource());
    EXPECT_EQ(Manager().GetPlayingCount(), 0);
    EXPECT_EQ(Manager().CreateSound("FX\\Tone440.wav", true, false), nullptr);
    pSound->Update(0.1f);
    pSound->Start();
    EXPECT_FALSE(pSound->HasSource());
}

TEST_F(SoundPlayback, SavedSoundResumesWhereItWas)
{
    CTempFolder folder;
    m_Bed.WriteWave("FX/Long880.wav", MakeToneSamples(1.0f, RATE, 880.0f), RATE);
    std::unique_ptr<CSound> pSound = Make("FX\\Long880.wav", CVector3(3.0f, 1.0f, 0.0f));
    ASSERT_NE(pSound, nullptr);
    pSound->SetLoop(7, CSound::PLAY_LOOPING);
    pSound->Start();
    Render(0.3f);
    pSound->SetPosition(CVector3(3.0f, 2.0f, 0.0f), CVector3(-1.0f, 0.0f, 0.0f));
    const float fSavedAt = pSound->GetPlayPosition();
    const std::string sFirst = folder / "first.bin", sSecond = folder / "second.bin";
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sFirst.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(pSound->SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    const CSound::SParams params = pSound->GetParams();
    m_Bed.m_apUpdated.clear();
    pSound.reset();
    // The 3D record keeps the saved axes: the world's y negated.
    EXPECT_FLOAT_EQ(params.m_vPosition.y, -2.0f);
    EXPECT_FLOAT_EQ(params.m_vConeOrientation.x, -1.0f);

    CSound loaded(&Manager());
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sFirst.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    EXPECT_TRUE(loaded.IsPlaying());
    EXPECT_TRUE(loaded.IsLooping());
    EXPECT_FALSE(loaded.HasSource()) << "it waits for the next arbitration";
    EXPECT_FLOAT_EQ(loaded.GetPlayPosition(), fSavedAt);
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sSecond.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(loaded.SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadAll(sFirst), ReadAll(sSecond));
    // The next frame's arbitration gives it its voice; it goes on from where it stood.
    m_Bed.m_apUpdated.push_back(&loaded);
    Render(0.02f);
    EXPECT_TRUE(loaded.HasSource());
    EXPECT_NEAR(CSoundTestBed::CrossingsPerSecond(Render(0.1f)), 880.0, 30.0);
    EXPECT_NEAR(loaded.GetPlayPosition(), fSavedAt + 0.12f, 0.05f);
    m_Bed.m_apUpdated.clear();

    // Untrusted records: cut ones, more than five position samples, a play position that is no
    // number or lies beyond any session's length, a name longer than any file's. Each fails and starts
    // nothing.
    const std::string sBytes = ReadAll(sFirst);
    const size_t nName = std::string("FX\\Long880.wav").size();
    const size_t nCountAt = 40 + nName;
    const size_t nElapsedAt = nCountAt - 2 - 8;
    ASSERT_EQ(sBytes[nCountAt], 2) << "two places were given";
    std::string sSix = sBytes;
    sSix[nCountAt] = 6;
    sSix.insert(nCountAt + 4, std::string(4 * 24, '\0'));
    std::string sNan = sBytes;
    const double dNan = std::nan("");
    sNan.replace(nElapsedAt, 8, reinterpret_cast<const char*>(&dNan), 8);
    std::string sFar = sBytes;
    const double dFar = 1.0e300;
    sFar.replace(nElapsedAt, 8, reinterpret_cast<const char*>(&dFar), 8);
    std::string sLong = sBytes;
    const uint32_t nLongName = 300;
    sLong.replace(nCountAt - 18 - nName, 4 + nName,
                  std::string(reinterpret_cast<const char*>(&nLongName), 4) + std::string(nLongName, 'a'));
    const std::pair<const char*, std::string> aBroken[] = {
        {"cut in the header", sBytes.substr(0, 3)},
        {"cut in the name", sBytes.substr(0, 20)},
        {"cut before the end marker", sBytes.substr(0, sBytes.size() - 1)},
        {"six samples", sSix},
        {"no number", sNan},
        {"beyond a float's range", sFar},
        {"long name", sLong},
    };
    for (const auto& [pCase, sRecord] : aBroken)
    {
        std::ofstream(folder / "broken.bin", std::ios::binary)
            .write(sRecord.data(), static_cast<std::streamsize>(sRecord.size()));
        CSound broken(&Manager());
        CBinaryFile file;
        ASSERT_TRUE(file.Open((folder / "broken.bin").c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(broken.SaveLoad(file, false)) << pCase;
        EXPECT_FALSE(broken.IsPlaying()) << pCase;
        EXPECT_TRUE(Manager().GetRequests().empty()) << pCase;
    }
}

// A record claiming a non-positional sound (the manager's own kind) read into a sound its reader
// holds: the manager must not take it over and delete it when it ends.
TEST_F(SoundPlayback, ALoadedSoundStaysItsReaders)
{
    CTempFolder folder;
    const std::string sPath = folder / "flat.bin";
    {
        CSound flat(&Manager());
        flat.Init("FX\\Short440.wav", false, false);
        ASSERT_EQ(Manager().GetOwnedSoundCount(), 1);
        flat.Start();
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(flat.SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(Manager().GetOwnedSoundCount(), 0);
    auto pLoaded = std::make_unique<CSound>(&Manager());
    CBinaryFile file;
    ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(pLoaded->SaveLoad(file, false));
    EXPECT_FALSE(pLoaded->IsPositional());
    EXPECT_EQ(Manager().GetOwnedSoundCount(), 0);
    m_Bed.m_apUpdated.push_back(pLoaded.get());
    Render(0.5f);
    EXPECT_FALSE(pLoaded->IsPlaying());
    EXPECT_EQ(Manager().GetSoundCount(), 1) << "still alive: its reader deletes it";
    m_Bed.m_apUpdated.clear();
    pLoaded.reset();
    EXPECT_EQ(Manager().GetSoundCount(), 0);
}

TEST(SoundSaveLoad, WithSoundOffALoadedSoundDoesNotPlay)
{
    CSoundTestBed bed;
    bed.WriteWave("FX/Tone.wav", MakeToneSamples(0.5f, RATE, 440.0f), RATE);
    if (!bed.OpenDevice())
        GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
    CTempFolder folder;
    const std::string sPath = folder / "sound.bin";
    {
        std::unique_ptr<CSound> pSound(bed.Manager().CreateSound("FX\\Tone.wav", true, false));
        pSound->Start();
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(pSound->SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    bed.Manager().SoundOff();
    CSound loaded(&bed.Manager());
    CBinaryFile file;
    ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(loaded.SaveLoad(file, false));
    EXPECT_FALSE(loaded.IsPlaying());
    EXPECT_STREQ(loaded.GetName().GetString(), "FX\\Tone.wav");
}

namespace
{
// A screen of 800 x 600 seen from the origin along +x: y to the left, z up; a point at depth x
// lands at (400 - 400 y / x, 300 - 300 z / x), behind the camera with a negative depth.
// With s_bTurned the camera looks the other way: every point is behind it.
bool s_bTurned = false;
bool Project(const CVector3& v, CVector3& vScreen, float& fWidth, float& fHeight)
{
    fWidth = 800.0f;
    fHeight = 600.0f;
    float fDepth = std::fabs(v.x) > 1e-6f ? v.x : 1e-6f;
    if (s_bTurned)
        fDepth = -std::fabs(fDepth);
    vScreen = CVector3(400.0f - 400.0f * v.y / std::fabs(fDepth), 300.0f - 300.0f * v.z / std::fabs(fDepth),
                       fDepth);
    return true;
}

class SoundSettings : public SoundPlayback
{
protected:
    void SetUp() override
    {
        SoundPlayback::SetUp();
        m_Audio.m_pfnProject = Project;
    }
    void TearDown() override
    {
        s_bTurned = false;
        m_Bed.m_apUpdated.clear();
    }

    CFakeAudioHost m_Audio;
    CDoorScope<IAudioHost> m_AudioDoor{g_pAudioHost, &m_Audio};
};
} // namespace

TEST(SoundVolume, LevelsBecomeHundredthsOfADecibel)
{
    const std::pair<float, int32_t> aCases[] = {{100.0f, 0},     {50.0f, -1505},  {25.0f, -3010},
                                                {1.0f, -10000},  {0.01f, -10000}, {0.0f, -10000},
                                                {-5.0f, -10000}, {150.0f, 0}};
    for (const auto& [fLevel, nVolume] : aCases)
        EXPECT_EQ(CSound::LevelToVolume(fLevel), nVolume) << fLevel;
}

TEST_F(SoundSettings, AChangeOfLessThanATenthOfAPercentIsNotSent)
{
    std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", CVector3(3.0f, 0.0f, 0.0f));
    pSound->SetLoop(0, CSound::PLAY_LOOPING);
    pSound->Start();
    Render(0.1f);
    const Platform::CAudioDevice& device = *Manager().GetDevice();
    const uint64_t nCalls = device.GetSourceCallCount();
    Render(0.1f);
    EXPECT_EQ(device.GetSourceCallCount(), nCalls) << "nothing changed, nothing sent";
    EXPECT_FLOAT_EQ(pSound->GetVolume(), 100.0f);
    Manager().SetLevels(90.0f, 99.95f);
    Render(0.02f);
    EXPECT_EQ(device.GetSourceCallCount(), nCalls);
    EXPECT_FLOAT_EQ(pSound->GetVolume(), 100.0f);
    Manager().SetLevels(90.0f, 99.8f);
    Render(0.02f);
    EXPECT_EQ(device.GetSourceCallCount(), nCalls + 1);
    EXPECT_FLOAT_EQ(pSound->GetVolume(), 99.8f);
}

TEST_F(SoundSettings, InterfaceSoundsPanByScreenXAndSpeechBySide)
{
    m_Bed.WriteWave("UI/Click.wav", MakeToneSamples(0.5f, RATE, 440.0f), RATE);
    struct SCase
    {
        const char* pName;
        int nKind;
        float fScreenX;
        int32_t nPan;
    };
    const SCase aCases[] = {
        {"no place", askGAME, -1.0e20f, 0},    {"left edge", askGAME, 0.0f, -1500},
        {"right edge", askGAME, 800.0f, 1500}, {"centre", askGAME, 400.0f, 0},
        {"menu", askMENU, 800.0f, 0},
    };
    CFakeAppHost host;
    IAppHost* pKept = g_pAppHost;
    g_pAppHost = &host;
    for (const SCase& c : aCases)
    {
        host.m_nKind = c.nKind;
        CSound* pClick = Manager().PlaySound2D("UI\\Click.wav", c.fScreenX);
        ASSERT_NE(pClick, nullptr) << c.pName;
        EXPECT_EQ(pClick->GetPan(), c.nPan) << c.pName;
    }
    g_pAppHost = pKept;

    // Speech straight ahead is centred, on the listener's left or right fully there; the loopback
    // device hears the left one in the left channel.
    const std::pair<CVector3, int32_t> aSides[] = {{CVector3(10, 0, 0), 0},
                                                   {CVector3(0, 10, 0), -10000},
                                                   {CVector3(0, -10, 0), 10000},
                                                   {CVector3(10, 10, 0), -7071}};
    for (const auto& [vPlace, nPan] : aSides)
    {
        std::unique_ptr<CSound> pSpeech = Make("FX\\Tone440.wav", vPlace, true);
        EXPECT_NEAR(pSpeech->GetPan(), nPan, 1) << vPlace.x << "," << vPlace.y;
        m_Bed.m_apUpdated.clear();
    }
    // The clicks play out first.
    Render(0.6f);
    EXPECT_EQ(Manager().GetOwnedSoundCount(), 0);
    std::unique_ptr<CSound> pLeft = Make("FX\\Tone440.wav", CVector3(0, 10, 0), true);
    pLeft->Start();
    const std::vector<int16_t> aFrames = Render(0.1f);
    EXPECT_GT(CSoundTestBed::Rms(aFrames, 0), LOUD);
    EXPECT_GT(CSoundTestBed::Rms(aFrames, 0), 4.0 * CSoundTestBed::Rms(aFrames, 1));
}

TEST_F(SoundSettings, BehindTheCameraOrFarOffScreenAnEffectPlaysAtThirtyPercent)
{
    struct SCase
    {
        const char* pName;
        CVector3 vPlace;
        float fMaxDistance;
        float fLevel;
    };
    const SCase aCases[] = {
        {"on screen", {10, 0, 0}, 100, 100},
        {"behind the camera", {-10, 0, 0}, 100, 30},
        {"0.7 screen widths right of the edge", {10, -24, 0}, 100, 30},
        {"0.35 widths beyond the edge", {10, -17, 0}, 100, 65},
        {"beyond any edge counts as 0.7", {10, -40, 0}, 100, 30},
        {"at 90 % of the distance", {90, 0, 0}, 100, 50},
    };
    for (const SCase& c : aCases)
    {
        std::unique_ptr<CSound> pSound = Make("FX\\Tone440.wav", c.vPlace);
        pSound->SetDistances(1.0f, c.fMaxDistance);
        pSound->Start();
        EXPECT_NEAR(pSound->GetVolume(), c.fLevel, 0.1f) << c.pName;
        m_Bed.m_apUpdated.clear();
    }
    // Heard: the same sound with the camera turned away is at 30 % of the level (0.3 to the power
    // 2.5 in amplitude).
    std::unique_ptr<CSound> pFront = Make("FX\\Tone440.wav", CVector3(3, 0, 0));
    pFront->SetLoop(0, CSound::PLAY_LOOPING);
    pFront->Start();
    const double dFront = CSoundTestBed::Rms(Render(0.1f));
    s_bTurned = true;
    Render(0.04f);
    const double dBehind = CSoundTestBed::Rms(Render(0.1f));
    EXPECT_NEAR(dBehind / dFront, std::pow(0.3, 2.5), 0.01);
}

TEST_F(SoundSettings, WithoutAVoiceASoundEndsOnTimeAndALoopingOneWraps)
{
    // In the menu positional effects get no voice: the sounds only count their time.
    CFakeAppHost menu;
    menu.m_nKind = askMENU;
    IAppHost* pKept = g_pAppHost;
    g_pAppHost = &menu;
    std::unique_ptr<CSound> pOnce = Make("FX\\Tone440.wav", CVector3(3, 0, 0));
    std::unique_ptr<CSound> pLoop = Make("FX\\Tone440.wav", CVector3(3, 0, 0));
    m_Bed.m_apUpdated.clear();
    pLoop->SetLoop(0, CSound::PLAY_LOOPING);
    pOnce->Start();
    pLoop->Start();
    for (CSound* pSound : {pOnce.get(), pLoop.get()})
        pSound->Update(0.2f);
    EXPECT_TRUE(pOnce->IsPlaying());
    EXPECT_FALSE(pOnce->HasSource());
    EXPECT_NEAR(pOnce->GetPlayPosition(), 0.2f, 1e-5f);
    pOnce->Update(0.11f);
    EXPECT_FALSE(pOnce->IsPlaying()) << "0.31 s of a 0.3 s sound";
    pLoop->Update(0.2f);
    EXPECT_NEAR(pLoop->GetPlayPosition(), 0.1f, 1e-4f);
    pLoop->Update(100.05f);
    EXPECT_NEAR(pLoop->GetPlayPosition(), 0.25f, 1e-3f) << "whole rounds after a long wait";
    EXPECT_TRUE(pLoop->IsPlaying());
    g_pAppHost = pKept;
}

TEST(SoundVelocity, TheLastFiveSamplesGiveTheVelocityInTheSavedAxes)
{
    CSoundManager manager;
    manager.RestoreDoppler();
    CSound sound(&manager);
    sound.Init("FX\\Missing.wav", true, false);
    // 10 m/s along +y for four steps of 0.1 s, then a jump.
    for (int i = 0; i < 5; ++i)
    {
        sound.SetPosition(CVector3(0, static_cast<float>(i), 0), CVector3(0, 0, 1));
        manager.Advance(0.1f);
    }
    EXPECT_NEAR(sound.GetVelocity().y, 10.0f, 1e-3f);
    EXPECT_NEAR(sound.GetParams().m_vVelocity.y, -10.0f, 1e-3f);
    EXPECT_NEAR(sound.GetParams().m_vPosition.y, -4.0f, 1e-6f);
    // The sixth place drops the first: (12 - 1) / 0.4 s.
    sound.SetPosition(CVector3(0, 12, 0), CVector3(0, 0, 1));
    EXPECT_NEAR(sound.GetVelocity().y, 27.5f, 1e-3f);
    manager.SuppressDoppler();
    EXPECT_EQ(sound.GetVelocity().y, 0.0f);
    // Two places at the same moment give no velocity.
    manager.RestoreDoppler();
    CSound still(&manager);
    still.Init("FX\\Missing.wav", true, false);
    still.SetPosition(CVector3(0, 0, 0), CVector3(0, 0, 1));
    still.SetPosition(CVector3(5, 0, 0), CVector3(0, 0, 1));
    EXPECT_EQ(still.GetVelocity().x, 0.0f);
}
