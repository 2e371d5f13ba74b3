// The voices in the running game: a knight of the sample data replies with one of its three
// recordings, the narrator speaks with the local player's general and not without one.

#include "AppTestEnvironment.h"

#include "audio/Voices.h"
#include "control/CAIInputManager.h"
#include "core/CStr.h"
#include "effects/CFire.h"
#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Runs the game past the menu in English and flushes the recordings on both sides of the test, so
// that what one test loaded does not carry over to the next. Both settings are written before the
// test calls Start().
class AppVoices : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Language", "English");
        Voices::FlushRecordings();
    }
    void TearDown() override
    {
        Voices::FlushRecordings();
        CAppSteppedClockFixture::TearDown();
    }
};
} // namespace

TEST_F(AppVoices, AKnightRepliesWithItsRecordingsAndTheNarratorNeedsAGeneral)
{
    ASSERT_TRUE(Start());
    CWorld& world = *m_pApp->m_pWorld;
    // The height is looked up at the same x and y, so the knight stands on the terrain.
    const CVector3 vPlace(90.0f, 300.0f, world.m_pLandscape->GetHeight(CVector3(90.0f, 300.0f, 0.0f)));
    CEntity* pKnight =
        SpawnEntityByName("Aldor_Knight", 1, vPlace, CMatrix3(), false, false, false, false, false);
    ASSERT_NE(pKnight, nullptr);

    const std::string sVoices = "..\\Speech\\English\\AldorsVoices\\Voice1\\Aldor_Knight_singleselect";
    // The set drops repeats, so 30 picks must reach all three recordings and nothing else. If each
    // is equally likely, the chance of missing one is about 1 in 64,000.
    std::set<std::string> said;
    for (int i = 0; i < 30; ++i)
    {
        const CFire* pReply = PlayUnitVoice(pKnight, veSINGLESELECT, nullptr);
        ASSERT_NE(pReply, nullptr);
        said.insert(std::string(pReply->m_strName.GetView()));
    }
    EXPECT_EQ(said, (std::set<std::string>{sVoices + "1.wav", sVoices + "2.wav", sVoices + "3.wav"}));
    CStr strRemembered;
    ASSERT_NE(PlayUnitVoice(pKnight, veCONFIRMATION, &strRemembered), nullptr);
    // rfind from position 0 tests only the beginning: the remembered name starts at the language
    // folder, without "..\Speech\", and the recording's number stays open.
    EXPECT_EQ(std::string(strRemembered.GetView())
                  .rfind("English\\AldorsVoices\\Voice1\\Aldor_Knight_confirmation", 0),
              0u);
    EXPECT_EQ(PlayUnitVoice(pKnight, veVICTORY, nullptr), nullptr) << "no recording for it";

    CAIRivalManager* pRivals = world.m_pAIRivalManager;
    ASSERT_NE(pRivals, nullptr);
    const int nLocal = GetInputManager(pRivals)->GetLocalPlayer();
    // Checked only if the start made no general for the local player.
    if (pRivals->GetGeneral(nLocal) == nullptr)
        EXPECT_EQ(PlayNarratorMessage(vPlace, veENEMYSIGHTED), nullptr);
    ASSERT_NE(pRivals->GetOrCreateGeneral(nLocal, 1), nullptr);
    // A general that was already there may have another nation; setting it gives both cases the
    // same folder, AldorsVoices.
    pRivals->GetGeneral(nLocal)->SetNation(1);
    const CFire* pNews = PlayNarratorMessage(vPlace, veENEMYSIGHTED);
    ASSERT_NE(pNews, nullptr);
    EXPECT_STREQ(pNews->m_strName.GetString(),
                 "..\\Speech\\English\\AldorsVoices\\Narrator\\enemysighted.wav");
}
