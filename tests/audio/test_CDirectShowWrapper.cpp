// The music player: cross-fades and their removal, the volume rules (levels, loading screen, focus,
// video state), loops, the pause around a video, the saved section and its checks, and what the
// loopback device hears.

#include "MusicTestBed.h"
#include "audio/CMediaPlayback.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "platform/MediaDecoder.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
constexpr int64_t SECOND = Platform::CMediaDecoder::UNITS_PER_SECOND;

// The director chooses nothing outside the game and the menu: these tests play what they choose.
class MediaStreams : public MusicTestBed
{
protected:
    void SetUp() override
    {
        MusicTestBed::SetUp();
        m_Host.m_nKind = askNONE;
    }

    // The section's layout: start marker, flag, middle marker, count, then the records.
    static constexpr size_t FLAG_AT = 4;
    static constexpr size_t COUNT_AT = 9;
    static constexpr size_t FIRST_RECORD_AT = 13;

    // The player's section, saved alone.
    std::vector<uint8_t> Save()
    {
        {
            CBinaryFile file;
            EXPECT_TRUE(file.Open(SavePath().c_str(), CBinaryFile::OPEN_WRITE));
            EXPECT_TRUE(m_pPlayer->SaveLoad(file, true));
            EXPECT_TRUE(file.Close());
        }
        std::ifstream in(SavePath(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Load(const std::vector<uint8_t>& aBytes)
    {
        {
            std::ofstream out(SavePath(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(aBytes.data()),
                      static_cast<std::streamsize>(aBytes.size()));
        }
        CBinaryFile file;
        return file.Open(SavePath().c_str(), CBinaryFile::OPEN_READ) && m_pPlayer->SaveLoad(file, false);
    }
    std::string SavePath() const { return m_SettingsFolder.Path() + "/music.sav"; }
};

TEST_F(MediaStreams, CrossFadesFollowTheSmallerFadeAndRemoveATrackAtZero)
{
    CDirectShowWrapper& player = Start();
    ASSERT_TRUE(player.IsMusicOn());
    player.PlayMusic("A.mp3", 5.0f);
    SMediaStream* pA = Find("Music\\A.mp3");
    ASSERT_NE(pA, nullptr);
    EXPECT_TRUE(pA->m_bRunning);
    EXPECT_EQ(pA->m_fVolumeFactor, 100.0f);
    Frames(2.0);
    EXPECT_NEAR(Find("Music\\A.mp3")->m_fFade, 0.4f, 0.02f);

    // A second track within the first's fade-in: A fades out from now while still fading in, and
    // its fade is the smaller of the two.
    const double t = g_AppClock.dTime;
    player.PlayMusic("B.mp3", 5.0f);
    pA = Find("Music\\A.mp3");
    EXPECT_EQ(pA->m_dFadeOutStart, t);
    EXPECT_EQ(pA->m_dFadeOutEnd, t + 5.0);
    Frames(1.0);
    EXPECT_NEAR(Find("Music\\A.mp3")->m_fFade, 0.6f, 0.02f) << "min(fade-in 0.6, fade-out 0.8)";
    EXPECT_NEAR(Find("Music\\B.mp3")->m_fFade, 0.2f, 0.02f);

    // A third call leaves A's fade-out as it was and starts B's.
    player.PlayMusic("A.mp3", 5.0f);
    ASSERT_EQ(player.GetStreams().size(), 3u);
    EXPECT_EQ(player.GetStreams()[0].m_dFadeOutStart, t);
    EXPECT_NEAR(player.GetStreams()[1].m_dFadeOutStart, t + 1.0, 1e-9);
    for (size_t i = 0; i < player.GetStreams().size(); ++i)
        EXPECT_EQ(player.GetStreams()[i].m_nIndex, static_cast<int32_t>(i));

    // Exactly at the end of its fade-out the first is gone and the rest renumbered.
    g_AppClock.dTime = t + 5.0 - 0.05;
    Frame(0.05);
    ASSERT_EQ(player.GetStreams().size(), 2u);
    EXPECT_EQ(player.GetStreams()[0].m_nIndex, 0);
    EXPECT_EQ(player.GetStreams()[0].GetName(), "Music\\B.mp3");
}

TEST_F(MediaStreams, VolumeFollowsLevelsLoadingScreenFocusAndVideoState)
{
    // The director plays the area's one track and its ambience in the game.
    m_Audio.m_aAreaTracks = {"A.mp3"};
    m_Host.m_nKind = askGAME;
    CDirectShowWrapper& player = Start();
    Frames(5.1);
    ASSERT_EQ(Names(), (std::vector<std::string>{"Music\\A.mp3", "Music\\Ambiance\\Wind.mp3"}));
    const auto Volumes = [&]
    {
        return std::make_pair(Find("Music\\A.mp3")->m_nLastVolume,
                              Find("Music\\Ambiance\\Wind.mp3")->m_nLastVolume);
    };
    // Music at 50 %: 10000 log10(sqrt(0.5)); ambience at the effects level (100) x 0.5.
    EXPECT_EQ(Volumes(), std::make_pair(-1505, -1505));

    struct SCase
    {
        const char* pszWhat;
        bool bLoading, bForeground;
        int32_t nMusic, nAmbience;
    } const aCases[] = {
        {"the scripts' loading screen silences the ambience only", true, true, -1505, -10000},
        {"another window in front silences both", false, false, -10000, -10000},
        {"back to normal", false, true, -1505, -1505},
    };
    for (const SCase& c : aCases)
    {
        m_Audio.m_bLoadingScreen = c.bLoading;
        m_Audio.m_bForeground = c.bForeground;
        Frame();
        EXPECT_EQ(Volumes(), std::make_pair(c.nMusic, c.nAmbience)) << c.pszWhat;
    }
    // The video state: the music is silent (the ambience is only played in the game).
    m_Host.m_nKind = askVIDEO;
    Frame();
    EXPECT_EQ(Find("Music\\A.mp3")->m_nLastVolume, -10000);
    EXPECT_EQ(player.FindAmbience(), nullptr);
    m_Host.m_nKind = askGAME;
    Frame();

    // The console's MusicVolume reaches the streams at once; a level of 0 is silence.
    player.ApplyMusicLevel(100.0f);
    EXPECT_EQ(player.GetStreams()[0].m_nLastVolume, 0);
    player.ApplyMusicLevel(0.0f);
    EXPECT_EQ(player.GetStreams()[0].m_nLastVolume, -10000);
}

TEST_F(MediaStreams, SoundSwitchedOffLeavesMusicOffWithoutStreams)
{
    m_Settings.SetBool("Options/Audio/Sound", false);
    CDirectShowWrapper& player = Start();
    EXPECT_FALSE(player.IsMusicOn());
    EXPECT_EQ(player.GetMusicLevel(), 0.0f);
    EXPECT_EQ(player.GetAmbienceLevel(), 0.0f);
    m_Host.m_nKind = askGAME;
    Frames(1.0);
    EXPECT_TRUE(player.GetStreams().empty());

    // Switched on again from the options: the menu's music starts at the next frame.
    m_Settings.SetBool("Options/Audio/Sound", true);
    player.LoadSettings();
    EXPECT_TRUE(player.IsMusicOn());
    m_Host.m_nKind = askMENU;
    Frame();
    EXPECT_NE(Find("Music\\MenuMusic.mp3"), nullptr);
    player.MusicOff();
    EXPECT_TRUE(player.GetStreams().empty());
}

TEST_F(MediaStreams, AStreamAtItsEndLoopsFromTheStart)
{
    CDirectShowWrapper& player = Start();
    player.PlayMusic("A.mp3", 0.0f);
    const int64_t llDuration = Find("Music\\A.mp3")->GetPlayback()->GetDuration();
    ASSERT_GT(llDuration, SECOND);
    Frames(1.0);
    EXPECT_NEAR(static_cast<double>(Find("Music\\A.mp3")->m_llPosition), 1.0 * SECOND, 0.06 * SECOND);
    // Past its end: the end is reported (without a window, to the next frame) and it starts again.
    Frames(1.5);
    SMediaStream* pA = Find("Music\\A.mp3");
    ASSERT_NE(pA, nullptr);
    EXPECT_TRUE(pA->m_bRunning);
    EXPECT_LT(pA->m_llPosition, SECOND);
}

TEST_F(MediaStreams, AVideoThatCannotOpenEndsAtOnceAndMusicResumesInPlace)
{
    CDirectShowWrapper& player = Start();
    player.PlayMusic("A.mp3", 0.0f);
    Frames(1.2);
    const int64_t llBefore = Find("Music\\A.mp3")->m_llPosition;

    m_Bed.WriteFile("../Video/English/Broken.avi", "RIFF....AVI LIST");
    EXPECT_FALSE(player.PlayVideo("English\\Broken.avi"));
    EXPECT_FALSE(player.PlayVideo("English\\Missing.avi"));
    EXPECT_FALSE(player.PlayVideo("..\\..\\Outside.avi"));
    m_Host.m_nKind = askVIDEO;
    player.PauseForVideo();
    EXPECT_EQ(m_Audio.m_nVideoEnds, 3) << "each video that does not run ends the video state";
    EXPECT_EQ(Find("Music\\A.mp3")->m_llResumePosition, llBefore);
    Frames(0.5);
    m_Host.m_nKind = askNONE;
    player.ResumeAfterVideo();
    EXPECT_EQ(Names(), std::vector<std::string>{"Music\\A.mp3"});
    SMediaStream* pA = Find("Music\\A.mp3");
    EXPECT_EQ(pA->m_llResumePosition, -1);
    EXPECT_EQ(pA->GetPlayback()->GetPosition(), llBefore) << "the music stood still during the video";
}

TEST_F(MediaStreams, SaveLoadSaveGivesTheSameBytesAndMusicGoesOn)
{
    CDirectShowWrapper& player = Start();
    m_Host.m_nKind = askGAME;
    Frames(1.0);
    // A cross-fade under way and the ambience.
    player.PlayMusic("B.mp3", 5.0f);
    Frames(1.0);
    ASSERT_EQ(player.GetStreams().size(), 3u);
    const std::vector<uint8_t> aFirst = Save();
    ASSERT_TRUE(Load(aFirst));
    EXPECT_EQ(Save(), aFirst);
    // Heard after the load: every restored track keeps its volume.
    for (const SMediaStream& stream : player.GetStreams())
    {
        EXPECT_TRUE(stream.m_bRunning) << stream.GetName();
        EXPECT_GT(stream.m_nLastVolume, -10000) << stream.GetName();
    }
    // A game saved late in another session: its fades start again now rather than waiting.
    std::vector<uint8_t> aLater = aFirst;
    g_AppClock.dTime -= 50.0;
    ASSERT_TRUE(Load(aLater));
    Frame();
    for (const SMediaStream& stream : player.GetStreams())
        EXPECT_GT(stream.m_fFade, 0.0f) << stream.GetName();
    // With music off a load keeps no stream.
    player.MusicOff();
    ASSERT_TRUE(Load(aFirst));
    EXPECT_TRUE(player.GetStreams().empty());
}

TEST_F(MediaStreams, ABadSavedSectionIsRefusedAndTheStreamsStay)
{
    CDirectShowWrapper& player = Start();
    player.PlayMusic("A.mp3", 5.0f);
    Frame();
    const std::vector<uint8_t> aGood = Save();
    const size_t nRecord = FIRST_RECORD_AT;
    int32_t nStored = 0;
    std::memcpy(&nStored, &aGood[COUNT_AT], 4);
    ASSERT_EQ(nStored, 1);
    ASSERT_EQ(std::memcmp(&aGood[nRecord + SMediaStream::OFFSET_NAME], "Music\\A.mp3", 12), 0);

    const auto Patched = [&](size_t nOffset, const void* pBytes, size_t nSize)
    {
        std::vector<uint8_t> aBad = aGood;
        std::memcpy(&aBad[nRecord + nOffset], pBytes, nSize);
        return aBad;
    };
    const int32_t nTooMany = CDirectShowWrapper::MAX_SAVED_STREAMS + 1;
    const int64_t llNegative = -1;
    const double dNaN = std::nan("");
    const float fHuge = 1000.0f;
    std::vector<uint8_t> aOpenName = aGood;
    std::memset(&aOpenName[nRecord + SMediaStream::OFFSET_NAME], 'a', SMediaStream::NAME_BYTES);
    struct SCase
    {
        const char* pszWhat;
        std::vector<uint8_t> aBytes;
    } const aCases[] = {
        {"too many streams",
         [&]
         {
             auto a = aGood;
             std::memcpy(&a[COUNT_AT], &nTooMany, 4);
             return a;
         }()},
        {"a name without its end", aOpenName},
        {"a name outside Music", Patched(SMediaStream::OFFSET_NAME, "Video\\x.mp3", 12)},
        {"a way out", Patched(SMediaStream::OFFSET_NAME, "Music\\..\\..\\x", 14)},
        {"a drive", Patched(SMediaStream::OFFSET_NAME, "Music\\C:x.mp3", 14)},
        {"a position before the start", Patched(SMediaStream::OFFSET_POSITION, &llNegative, 8)},
        {"a fade time that is no number", Patched(SMediaStream::OFFSET_FADE_IN_END, &dNaN, 8)},
        {"a volume factor past 100", Patched(SMediaStream::OFFSET_VOLUME_FACTOR, &fHuge, 4)},
        {"cut short", std::vector<uint8_t>(aGood.begin(), aGood.end() - 10)},
    };
    ASSERT_EQ(aGood[FLAG_AT], 0);
    for (const SCase& c : aCases)
    {
        // The flag comes before every fault: a refused section must not leave it behind either.
        std::vector<uint8_t> aBytes = c.aBytes;
        aBytes[FLAG_AT] = 1;
        EXPECT_FALSE(Load(aBytes)) << c.pszWhat;
        EXPECT_EQ(Names(), std::vector<std::string>{"Music\\A.mp3"}) << c.pszWhat;
        EXPECT_EQ(Save(), aGood) << c.pszWhat;
    }
    EXPECT_TRUE(Load(aGood));
}

// A whole game's load parks the running music first: when a later section refuses the file, what
// is given back is the section as it was, its flag included.
TEST_F(MediaStreams, AParkedSectionComesBackWholeAfterARefusedGame)
{
    CDirectShowWrapper& player = Start();
    player.PlayMusic("A.mp3", 5.0f);
    Frame();
    const std::vector<uint8_t> aRunning = Save();
    ASSERT_EQ(aRunning[FLAG_AT], 0);
    std::vector<uint8_t> aFlagged = aRunning;
    aFlagged[FLAG_AT] = 1;

    CDirectShowWrapper::SParked parked;
    player.TakeSavedState(parked);
    ASSERT_TRUE(Load(aFlagged));
    EXPECT_EQ(Save()[FLAG_AT], 1) << "an accepted section takes the saved flag";
    player.GiveSavedState(parked);
    EXPECT_EQ(Save(), aRunning);
}

TEST_F(MediaStreams, TheDirectorsSavedLevelsAreChecked)
{
    CDirectShowWrapper& player = Start();
    const std::vector<uint8_t> aGood = Save();
    ASSERT_TRUE(player.GetStreams().empty());
    // No records: the director's start marker, then its level and track.
    const size_t nLevel = FIRST_RECORD_AT + 4;
    int32_t nSaved = 0;
    std::memcpy(&nSaved, &aGood[nLevel], 4);
    ASSERT_EQ(nSaved, CDJ::NO_LEVEL);
    for (int32_t nLevelValue : {-1, 0, 1, 1000, 2, -2, 999})
    {
        std::vector<uint8_t> aBytes = aGood;
        std::memcpy(&aBytes[nLevel], &nLevelValue, 4);
        const bool bValid = nLevelValue >= -1 && (nLevelValue <= 1 || nLevelValue == 1000);
        EXPECT_EQ(Load(aBytes), bValid) << nLevelValue;
    }
    std::vector<uint8_t> aBadTrack = aGood;
    const int32_t nTrack = -2;
    std::memcpy(&aBadTrack[nLevel + 4], &nTrack, 4);
    EXPECT_FALSE(Load(aBadTrack));

    // The wait until the next change follows the levels (track, the menu's name, two levels of
    // 21 bytes): a game read back changes its music when the saved one would have.
    const size_t nTimer = nLevel + 8 + 4 + player.GetDJ()->GetMenuMusic().size() + 2 * 21;
    double dSaved = 0.0;
    std::memcpy(&dSaved, &aGood[nTimer], 8);
    ASSERT_EQ(dSaved, player.GetDJ()->GetTimer());
    player.GetDJ()->SetTimer(1.0);
    ASSERT_TRUE(Load(aGood));
    EXPECT_EQ(player.GetDJ()->GetTimer(), dSaved);
    for (double dTimer : {std::nan(""), 1000.0})
    {
        std::vector<uint8_t> aBytes = aGood;
        std::memcpy(&aBytes[nTimer], &dTimer, 8);
        EXPECT_FALSE(Load(aBytes)) << dTimer;
    }
}

// What the loopback device hears: the track's own note at the music level, and silence when the
// window loses the focus.
TEST_F(MediaStreams, TheLoopbackDeviceHearsTheTrackAtItsLevel)
{
    if (!m_Bed.OpenDevice())
        GTEST_SKIP() << "OpenAL Soft without the loopback extension";
    g_pAppHost = &m_Host;
    CDirectShowWrapper& player = Start();
    player.ApplyMusicLevel(100.0f);
    player.PlayMusic("B.mp3", 0.1f);
    ASSERT_TRUE(Find("Music\\B.mp3")->GetPlayback()->HasSource());
    const auto Listen = [&](float fSeconds)
    {
        std::vector<int16_t> aHeard;
        for (int i = 0; i < static_cast<int>(fSeconds / 0.02f); ++i)
        {
            Frame(0.02);
            const std::vector<int16_t> aSlice = m_Bed.Render(0.02f);
            aHeard.insert(aHeard.end(), aSlice.begin(), aSlice.end());
        }
        return aHeard;
    };
    Listen(0.2f);
    const std::vector<int16_t> aFull = Listen(0.6f);
    EXPECT_NEAR(CSoundTestBed::CrossingsPerSecond(aFull), 495.0, 15.0);
    const double dFull = CSoundTestBed::Rms(aFull);
    EXPECT_GT(dFull, 4000.0);

    player.ApplyMusicLevel(25.0f);
    Listen(0.3f);
    // 25 % is 5000 log10(0.25) = -3010 hundredths of a decibel: 10^(-3010 / 2000) of the amplitude.
    EXPECT_NEAR(CSoundTestBed::Rms(Listen(0.4f)) / dFull, 0.0313, 0.004);

    m_Audio.m_bForeground = false;
    Listen(0.3f);
    EXPECT_LT(CSoundTestBed::Rms(Listen(0.3f)), 50.0);
}

TEST_F(MediaStreams, TheMusicDrawsNothingFromTheGamesGenerator)
{
    SetRandomSeed(12345u);
    CDirectShowWrapper& player = Start();
    m_Host.m_nKind = askGAME;
    Frames(1.0);
    player.GetDJ()->SetTimer(0.01);
    Frames(1.0);
    ASSERT_EQ(player.GetStreams().size(), 3u) << "the first track, the next one and the wind";
    EXPECT_EQ(GetRandomSeed(), 12345u);
}
} // namespace
