// The sound manager without a device (headless machines): sound is off, nothing is created and
// nothing breaks; its cache of WAV files, which works with or without a device; and with the
// loopback device its voice budget, the arbitration by priority, the levels, ducking and the silent
// looping sound.

#include "audio/CSound.h"
#include "audio/CSoundManager.h"
#include "audio/CWaveStream.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/AudioDevice.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeAudioHost.h"
#include "support/SoundTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

TEST(SoundManager, WithoutDeviceSoundIsOffAndNothingIsCreated)
{
    CSoundManager manager;
    EXPECT_FALSE(manager.IsSoundOn());
    EXPECT_EQ(manager.CreateSound("FX\\Sound\\Boom.wav", true, false), nullptr);
    EXPECT_EQ(manager.CreateSound("FX\\Sound\\Boom.wav", true, true), nullptr);
    manager.SuppressDoppler();
    EXPECT_FALSE(manager.IsDopplerOn());
    manager.RestoreDoppler();
    EXPECT_TRUE(manager.IsDopplerOn());
    manager.SoundOff();
    manager.Advance(0.5f);

    // A sound made directly (a saved effect reads its record into one) stays silent.
    CSound sound(&manager);
    sound.Init("FX\\Sound\\Missing.wav", true, false);
    sound.Start();
    sound.Update(0.1f);
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(manager.GetSoundCount(), 1);
    EXPECT_EQ(manager.GetPlayingCount(), 0);
}

TEST(SoundManager, LoadingAGameLetsTheDopplerEffectWorkAgain)
{
    CTempFolder folder;
    const std::string sPath = folder / "manager.bin";
    CSoundManager manager;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(manager.SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    manager.SuppressDoppler();
    CBinaryFile file;
    ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(manager.SaveLoad(file, false));
    EXPECT_TRUE(manager.IsDopplerOn());
}

TEST(SoundManager, CacheReadsEachFileOnceAndOnlyInsideTheSoundsFolder)
{
    CSoundTestBed bed;
    bed.WriteWave("FX/Sound/Tone.wav", MakeToneSamples(0.5f, 22050, 440.0f), 22050);
    bed.WriteFile("FX/Sound/Broken.wav", "RIFF....WAVEfmt ");
    bed.WriteWave("Outside.wav", MakeToneSamples(0.5f, 22050, 440.0f), 22050);
    CSoundManager& manager = bed.Manager();

    CWaveStream* pTone = manager.GetWave("FX\\Sound\\Tone.wav");
    EXPECT_TRUE(pTone->IsUsable());
    EXPECT_NEAR(pTone->GetDuration(), 0.5f, 1e-4f);
    EXPECT_EQ(manager.GetWave("fx/sound/TONE.WAV"), pTone);
    EXPECT_EQ(manager.GetCachedWaveCount(), 1);

    const char* const apRefused[] = {
        "FX\\Sound\\Missing.wav",  "FX\\Sound\\Broken.wav",
        "FX\\..\\..\\Outside.wav", "..\\Sounds\\Outside.wav",
        "\\Outside.wav",           "/Outside.wav",
        "C:Outside.wav",           "",
    };
    for (const char* pName : apRefused)
    {
        CWaveStream* pWave = manager.GetWave(pName);
        EXPECT_FALSE(pWave->IsUsable()) << pName;
        EXPECT_EQ(pWave->GetDuration(), 0.0f) << pName;
    }
    // Inside the folder the same file is fine.
    EXPECT_TRUE(manager.GetWave("Outside.wav")->IsUsable());
}

namespace
{
constexpr uint32_t VOICE_RATE = 22050;

// A loopback device with a budget of four voices (six mono sources: two stay free), the listener
// at the origin looking along +x.
class VoiceArbitration : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bed.WriteWave("FX/Long.wav", MakeToneSamples(2.0f, VOICE_RATE, 440.0f), VOICE_RATE);
        m_Bed.WriteWave("UI/Click.wav", MakeToneSamples(0.2f, VOICE_RATE, 880.0f), VOICE_RATE);
        if (!m_Bed.OpenDevice(6))
            GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
        Manager().SetListener(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 0, 1));
    }
    void TearDown() override
    {
        m_Bed.m_apUpdated.clear();
        m_apSounds.clear();
    }

    CSoundManager& Manager() { return m_Bed.Manager(); }

    // A looping two-second positional sound at distance d ahead (priority 1/d), started.
    CSound* StartAt(float d)
    {
        m_apSounds.emplace_back(Manager().CreateSound("FX\\Long.wav", true, false));
        CSound* pSound = m_apSounds.back().get();
        pSound->SetDistances(1.0f, 1000.0f);
        pSound->SetPosition(CVector3(d, 0, 0), CVector3(-1, 0, 0));
        // Looping: the priority is the distance factor alone, however long it has played.
        pSound->SetLoop(0, CSound::PLAY_LOOPING);
        pSound->Start();
        m_Bed.m_apUpdated.push_back(pSound);
        return pSound;
    }

    CSoundTestBed m_Bed;
    std::vector<std::unique_ptr<CSound>> m_apSounds;
};
} // namespace

TEST(SoundManager, TheVoiceBudgetIsTheDevicesMonoSourcesLessTwoWithinFourToThirty)
{
    const std::pair<int, int> aCases[] = {{0, 4}, {3, 4}, {6, 4}, {12, 10}, {32, 30}, {100, 30}};
    for (const auto& [nSources, nBudget] : aCases)
        EXPECT_EQ(CSoundManager::VoiceBudget(nSources), nBudget) << nSources;
    for (const auto& [nSources, nBudget] : {std::pair{3, 4}, std::pair{100, 30}})
    {
        CSoundTestBed bed;
        if (!bed.OpenDevice(nSources))
            GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
        EXPECT_EQ(bed.Manager().GetDevice()->GetMonoSourceCount(), nSources);
        EXPECT_EQ(bed.Manager().GetMaxVoices(), nBudget) << nSources;
    }
}

TEST_F(VoiceArbitration, AnEqualOrHigherPriorityDisplacesTheLowestHolderWhichResumesWhereItWouldBe)
{
    CSound* pNear = StartAt(2.0f);
    StartAt(3.0f);
    StartAt(4.0f);
    CSound* pLowest = StartAt(5.0f);
    ASSERT_EQ(Manager().GetVoices().size(), 4u);
    EXPECT_EQ(Manager().GetPlayingCount(), 4);
    m_Bed.Render(0.2f);
    const float fDisplacedAt = pLowest->GetPlayPosition();

    // A newcomer below every holder gets nothing and waits.
    CSound* pFar = StartAt(10.0f);
    EXPECT_FALSE(pFar->HasSource());
    EXPECT_TRUE(pFar->IsPlaying());
    // One of the lowest holder's priority (its distance, at its start) takes that holder's voice.
    CSound* pEqual = StartAt(5.0f);
    EXPECT_TRUE(pEqual->HasSource());
    EXPECT_FALSE(pLowest->HasSource());
    EXPECT_TRUE(pLowest->IsPlaying()) << "the displaced sound waits, counting its time";
    EXPECT_EQ(Manager().GetPlayingCount(), 4);

    m_Bed.Render(0.5f);
    EXPECT_FALSE(pLowest->HasSource());
    EXPECT_NEAR(pLowest->GetPlayPosition(), fDisplacedAt + 0.5f, 0.03f);
    // A voice comes free: the displaced sound wins it back (it is nearer than the far one) and
    // starts where it would be by now.
    pNear->Stop();
    m_Bed.Render(0.04f);
    EXPECT_TRUE(pLowest->HasSource());
    EXPECT_FALSE(pFar->HasSource());
    EXPECT_NEAR(pLowest->GetPlayPosition(), fDisplacedAt + 0.54f, 0.05f);
    EXPECT_EQ(Manager().GetPlayingCount(), 4);
}

TEST_F(VoiceArbitration, InTheMenuOnlyInterfaceSoundsAndSpeechHaveVoices)
{
    CFakeAppHost menu;
    menu.m_nKind = askMENU;
    IAppHost* pKept = g_pAppHost;
    g_pAppHost = &menu;
    CSound* pEffect = StartAt(2.0f);
    m_apSounds.emplace_back(Manager().CreateSound("FX\\Long.wav", true, true));
    CSound* pSpeech = m_apSounds.back().get();
    pSpeech->Start();
    CSound* pClick = Manager().PlaySound2D("UI\\Click.wav", -1.0e20f);
    EXPECT_FALSE(pEffect->HasSource());
    EXPECT_TRUE(pSpeech->HasSource());
    ASSERT_NE(pClick, nullptr);
    EXPECT_TRUE(pClick->HasSource());
    EXPECT_EQ(Manager().GetOwnedSoundCount(), 1);
    m_Bed.Render(0.3f);
    EXPECT_FALSE(pEffect->HasSource());
    EXPECT_EQ(Manager().GetOwnedSoundCount(), 0) << "the manager let the click go when it ended";
    EXPECT_EQ(Manager().PlaySound2D("UI\\Missing.wav", 0.0f), nullptr);
    g_pAppHost = pKept;
}

TEST_F(VoiceArbitration, TheLoadingScreenSilencesAndScriptedSpeechDucksEffects)
{
    CFakeAudioHost audio;
    const CDoorScope scope(g_pAudioHost, &audio);
    struct SCase
    {
        bool bPositional, bSpeech;
        float fLevel;
    };
    Manager().SetLevels(80.0f, 60.0f);
    for (const SCase& c : {SCase{true, false, 60.0f}, SCase{false, false, 60.0f}, SCase{true, true, 80.0f}})
    {
        audio.m_bLoadingScreen = false;
        EXPECT_FLOAT_EQ(Manager().GetLevel(c.bPositional, c.bSpeech), c.fLevel);
        audio.m_bLoadingScreen = true;
        EXPECT_FLOAT_EQ(Manager().GetLevel(c.bPositional, c.bSpeech), 0.0f);
    }
    audio.m_bLoadingScreen = false;

    // Down to a third within about a third of a second, back within about a second.
    Manager().SetSpeechPlaying(true);
    float fTime = 0.0f;
    while (Manager().GetDuckFactor() > 0.33f && fTime < 5.0f)
    {
        Manager().Advance(0.01f);
        fTime += 0.01f;
    }
    EXPECT_NEAR(fTime, 0.335f, 0.02f);
    EXPECT_FLOAT_EQ(Manager().GetLevel(true, false), 0.33f * 60.0f);
    EXPECT_FLOAT_EQ(Manager().GetLevel(false, false), 60.0f) << "interface sounds are not ducked";
    EXPECT_FLOAT_EQ(Manager().GetLevel(true, true), 80.0f) << "nor is speech";
    Manager().SetSpeechPlaying(false);
    fTime = 0.0f;
    while (Manager().GetDuckFactor() < 1.0f && fTime < 5.0f)
    {
        Manager().Advance(0.01f);
        fTime += 0.01f;
    }
    EXPECT_NEAR(fTime, 1.005f, 0.02f);

    // A ducked effect is heard at a third of its level: 50 log10(level) decibels below, a third to
    // the power 2.5 in amplitude.
    CSound* pEffect = StartAt(1.0f);
    const double dFull = CSoundTestBed::Rms(m_Bed.Render(0.2f));
    Manager().SetSpeechPlaying(true);
    m_Bed.Render(0.4f);
    const double dDucked = CSoundTestBed::Rms(m_Bed.Render(0.2f));
    EXPECT_TRUE(pEffect->HasSource());
    EXPECT_NEAR(dDucked / dFull, std::pow(0.33, 2.5), 0.01);
}

TEST_F(VoiceArbitration, TheSilentSoundTakesAVoiceOnlyWhenOneIsFree)
{
    m_Bed.WriteWave("SpecialSilence.wav", MakeToneSamples(0.5f, VOICE_RATE, 100.0f), VOICE_RATE);
    Manager().SetSilenceWanted(true);
    m_Bed.Render(0.04f);
    const CSound* pSilence = Manager().GetSilence();
    ASSERT_NE(pSilence, nullptr);
    EXPECT_TRUE(pSilence->IsMuted());
    EXPECT_TRUE(pSilence->IsLooping());
    EXPECT_TRUE(pSilence->HasSource());
    EXPECT_LT(CSoundTestBed::Rms(m_Bed.Render(0.1f)), 30.0);
    for (float d : {2.0f, 3.0f, 4.0f, 5.0f})
        StartAt(d);
    m_Bed.Render(0.04f);
    EXPECT_FALSE(pSilence->HasSource());
    EXPECT_TRUE(pSilence->IsPlaying());
}

TEST(SoundManager, SoundSwitchedOffInTheOptionsOpensNoDevice)
{
    CTestSettingsFolder folder;
    CSettings settings;
    ASSERT_TRUE(settings.Open("Software\\Tarvel\\Castelon"));
    CSettings* pKept = g_pSettings;
    g_pSettings = &settings;
    settings.SetBool("Options/Audio/Sound", false);
    CSoundManager manager;
    manager.LoadSettings();
    EXPECT_FALSE(manager.IsSoundOn());
    EXPECT_EQ(manager.GetLevel(true, false), 0.0f);
    EXPECT_EQ(manager.GetLevel(false, false), 0.0f);
    EXPECT_EQ(manager.GetLevel(true, true), 0.0f);
    EXPECT_EQ(manager.PlaySound2D("UI\\ButtonPressed.wav", 100.0f), nullptr);
    g_pSettings = pKept;
}
