// The sound component heard through OpenAL Soft's loopback device: its phases, its variants, its
// life time on the application clock, the speech effects' own file and the names it refuses.

#include "app/CApp.h"
#include "audio/CSound.h"
#include "audio/CSoundManager.h"
#include "effects/CFire.h"
#include "effects/CFireSetting.h"
#include "effects/CSoundFX.h"
#include "effects/CSoundFXSetting.h"
#include "effects/CTorch.h"
#include "support/SoundTestBed.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t RATE = 22050;
constexpr float STEP = 0.02f;

SWorldClock s_Clock;
void ReadTestClock(SWorldClock& clock)
{
    clock = s_Clock;
}

class SoundFX : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* pName : {"FX/Boom.wav", "FX/Hum.wav", "FX/Hum2.wav", "FX/Fade.wav", "Speech/Hi.wav"})
            m_Bed.WriteWave(pName, MakeToneSamples(0.3f, RATE, 440.0f), RATE);
        if (!m_Bed.OpenDevice())
            GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
        m_App.m_pSoundManager = &m_Bed.Manager();
        // The effects play in the game state, where positional sounds have voices.
        m_pKeptHost = g_pAppHost;
        g_pAppHost = &m_Host;
        m_Clock.emplace(ReadTestClock);
        s_Clock = SWorldClock{};
        s_Clock.dAppFrameTime = STEP;
        m_pSound = new CSoundFXSetting;
        m_pSound->m_fLifeTime = 100.0f;
        m_Setting.m_aComponents.Add(m_pSound);
        m_Torch.m_pSetting = &m_Setting;
        m_Torch.m_pFire = &m_Fire;
        m_Torch.m_vDirection = CVector3(0, 0, 1);
    }
    void TearDown() override
    {
        m_Torch.m_pSetting = nullptr;
        if (m_App.m_pSoundManager == &m_Bed.Manager())
        {
            // The runtimes go first: their sounds belong to the bed's manager.
            while (CFireComponentRuntime* pRuntime = m_Torch.GetRuntimes(CTorch::rlSOUND))
                delete static_cast<CSoundFX*>(pRuntime);
            m_App.m_pSoundManager = nullptr;
            m_Clock.reset();
            g_pAppHost = m_pKeptHost;
        }
    }

    void Files(int nPhase, std::initializer_list<const char*> names)
    {
        for (const char* pName : names)
            m_pSound->m_aFiles[nPhase].emplace_back(pName);
    }
    CSoundFX* Start()
    {
        auto* pSound = new CSoundFX(&m_Torch);
        pSound->Start(0);
        return m_Torch.GetRuntimes(CTorch::rlSOUND) == pSound ? pSound : nullptr;
    }
    // Triggers in steps of STEP on the application clock until the component ends or the time is
    // up; the files it played, in order, and whether it ended.
    std::vector<std::string> Run(CSoundFX* pSound, float fSeconds, bool& bEnded)
    {
        std::vector<std::string> aFiles;
        bEnded = false;
        for (float t = 0.0f; t < fSeconds && !bEnded; t += STEP)
        {
            const CSound* pPlaying = pSound->GetSound();
            if (pPlaying != nullptr && (aFiles.empty() || aFiles.back() != pPlaying->GetName().GetString()))
                aFiles.emplace_back(pPlaying->GetName().GetString());
            s_Clock.dAppTime += STEP;
            m_Bed.Render(STEP);
            bEnded = !pSound->Trigger(STEP);
        }
        return aFiles;
    }

    CSoundTestBed m_Bed;
    CApp m_App;
    CFakeAppHost m_Host;
    IAppHost* m_pKeptHost = nullptr;
    std::optional<CWorldClockRelay> m_Clock;
    CFireSetting m_Setting{"test\\sound.fir"};
    CSoundFXSetting* m_pSound = nullptr; // the setting's
    CFire m_Fire;
    CTorch m_Torch;
};
} // namespace

// An attack alone plays once and ends; the torch's stop does not cut it short.
TEST_F(SoundFX, AnAttackAlonePlaysOnceAndItsReleaseDoesNothing)
{
    Files(CSoundFXSetting::sphATTACK, {"Boom.wav"});
    CSoundFX* pSound = Start();
    ASSERT_NE(pSound, nullptr);
    ASSERT_NE(pSound->GetSound(), nullptr);
    EXPECT_FALSE(pSound->GetSound()->IsSpeech());
    EXPECT_EQ(pSound->GetSound()->GetMaxDistance(), 150.0f) << "effect sounds reach half as far again";
    pSound->Release();
    EXPECT_EQ(pSound->GetPhase(), CSoundFXSetting::sphATTACK);
    bool bEnded = false;
    EXPECT_EQ(Run(pSound, 2.0f, bEnded), (std::vector<std::string>{"FX\\Boom.wav"}));
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(m_Torch.GetRuntimes(CTorch::rlSOUND), nullptr);
}

// Attack, then the looping sustain from two frames before the attack's end; with no release file
// the release stops the sound at once and the component ends at its next trigger.
TEST_F(SoundFX, TheSustainLoopsAndAReleaseWithoutAFileStopsAtOnce)
{
    Files(CSoundFXSetting::sphATTACK, {"Boom.wav"});
    Files(CSoundFXSetting::sphSUSTAIN, {"Hum.wav"});
    CSoundFX* pSound = Start();
    ASSERT_NE(pSound, nullptr);
    bool bEnded = false;
    EXPECT_EQ(Run(pSound, 1.5f, bEnded), (std::vector<std::string>{"FX\\Boom.wav", "FX\\Hum.wav"}));
    EXPECT_FALSE(bEnded);
    ASSERT_EQ(pSound->GetPhase(), CSoundFXSetting::sphSUSTAIN);
    EXPECT_TRUE(pSound->GetSound()->IsLooping());
    pSound->Release();
    EXPECT_EQ(pSound->GetPhase(), CSoundFXSetting::sphDONE);
    EXPECT_EQ(pSound->GetSound(), nullptr);
    EXPECT_FALSE(pSound->Trigger(STEP));
}

// One variant serves every phase; a variant that lacks an entry skips that phase. The life time
// runs on the application clock: the game clock does not end the sustain.
TEST_F(SoundFX, OneVariantForEveryPhaseAndTheLifeTimeOnTheApplicationClock)
{
    Files(CSoundFXSetting::sphSUSTAIN, {"Hum.wav", "Hum2.wav"});
    Files(CSoundFXSetting::sphRELEASE, {"Fade.wav"});
    m_pSound->m_fLifeTime = 1.0f;
    for (int nRun = 0; nRun < 8; ++nRun)
    {
        s_Clock = SWorldClock{};
        s_Clock.dAppFrameTime = STEP;
        CSoundFX* pSound = Start();
        ASSERT_NE(pSound, nullptr);
        const int nVariant = pSound->GetVariant();
        ASSERT_TRUE(nVariant == 0 || nVariant == 1);
        s_Clock.dGameTime = 1000.0;
        bool bEnded = false;
        const std::vector<std::string> aFiles = Run(pSound, 3.0f, bEnded);
        EXPECT_TRUE(bEnded);
        if (nVariant == 0)
            EXPECT_EQ(aFiles, (std::vector<std::string>{"FX\\Hum.wav", "FX\\Fade.wav"}));
        else
            EXPECT_EQ(aFiles, (std::vector<std::string>{"FX\\Hum2.wav"}));
        EXPECT_GE(s_Clock.dAppTime, 1.0) << "the sustain lasted the life time";
    }
}

// A fire with a speech name plays that file of the speech folder, flat; a file that would leave the effects'
// folder is not played, and a component with nothing to play ends at once.
TEST_F(SoundFX, ASpeechIsFlatAndNamesOutsideTheFolderAreRefused)
{
    m_Fire.m_strName = "..\\Speech\\Hi.wav";
    CSoundFX* pSpeech = Start();
    ASSERT_NE(pSpeech, nullptr);
    ASSERT_NE(pSpeech->GetSound(), nullptr);
    EXPECT_STREQ(pSpeech->GetSound()->GetName().GetString(), "Speech\\Hi.wav");
    EXPECT_TRUE(pSpeech->GetSound()->IsSpeech());
    delete pSpeech;

    m_Fire.m_strName = "";
    Files(CSoundFXSetting::sphATTACK,
          {"..\\..\\Secret.wav", "\\Boom.wav", "C:Boom.wav", "Sound\\..\\Boom.wav"});
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(m_pSound->GetFile(CSoundFXSetting::sphATTACK, i), "");
    EXPECT_EQ(Start(), nullptr);
    EXPECT_EQ(m_Torch.GetRuntimes(CTorch::rlSOUND), nullptr);
}
