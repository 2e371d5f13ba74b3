// A saved game loaded in each state the application can be in when a load comes: the game, the
// menu with the game parked behind it (reached by Escape or by the load key), the main menu with no
// game behind it, a scripted camera flight under way, and a game that lacks a part a load needs;
// and the saves folder a test process writes to.
// A load either runs, with what it needs put in place for the while, or is refused with a word;
// it never reaches a parked part through a null pointer.

#include "AppTestEnvironment.h"

#include "control/CCamera.h"
#include "platform/FileSystem.h"
#include "platform/VirtualKeys.h"
#include "script/CGlobalWorld.h"
#include "things/CAgent.h"
#include "things/CThing.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CSaveLoadScreen.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace
{
constexpr const char* SAVE_FILE = "Saves\\States.sav";

// The sample scene with the walking unit the camera follows, saved once it has walked a little and
// left to walk on for a second, so that a load shows in where the unit stands.
class SavedGameStates : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
    }

    void StartAndSave()
    {
        ASSERT_TRUE(Start());
        Frames(5);
        ASSERT_NE(BoundUnit(), nullptr);
        ASSERT_TRUE(m_pApp->SaveLoadGame(SAVE_FILE, true));
        m_vSaved = BoundUnit()->m_vOrigin;
        // The walker steps 0.15 forward at each of its walk's eight keys a second: a second on, it
        // stands well clear of the save.
        Frames(50);
        ASSERT_GT(BoundUnit()->m_vOrigin.x, m_vSaved.x + 0.75f);
    }

    CEntity* BoundUnit() const
    {
        CThing* pThing = m_pApp->m_pCamera != nullptr ? m_pApp->m_pCamera->GetBoundThing() : nullptr;
        return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
    }

    // Back in the game, the unit stands where the save left it (one step on at most).
    void ExpectTheSavedGameRuns()
    {
        if (m_pApp->GetStateKind() != askGAME)
        {
            m_pApp->RequestState(askGAME);
            Frames(2);
        }
        ASSERT_EQ(m_pApp->GetStateKind(), askGAME);
        ASSERT_NE(BoundUnit(), nullptr);
        EXPECT_NEAR(BoundUnit()->m_vOrigin.x, m_vSaved.x, 0.2f);
    }

    CVector3 m_vSaved;
};

class SavedGameStatesByState;

struct SStateCase
{
    const char* m_pszName;
    // Brings the application into the state; the load is queued there afterwards.
    std::function<void(SavedGameStatesByState&, CApp&)> m_pfnEnter;
    int m_nStateKind; // the state the load runs in
};

class SavedGameStatesByState : public SavedGameStates, public ::testing::WithParamInterface<SStateCase>
{
public:
    void Press(uint32_t nKey) { PressKey(nKey); }
};

const SStateCase STATE_CASES[] = {
    // Escape's way: the menu comes up over the parked game.
    {"MenuOverTheGame", [](SavedGameStatesByState&, CApp& app) { app.ExitToMainMenu(); }, askMENU},
    // The load key's way: the menu comes up with its load screen open.
    {"LoadScreenOverTheGame", [](SavedGameStatesByState& test, CApp&) { test.Press(Platform::VK_F1 + 7); },
     askMENU},
    // A mission script's camera flight under way in the game.
    {"ScriptedFlight",
     [](SavedGameStatesByState&, CApp& app)
     {
         SCameraPathPoint point;
         point.m_vPosition = app.m_pCamera->m_vEye + CVector3(40.0f, 0.0f, 10.0f);
         point.m_fRate = 0.1f;
         app.m_pCamera->AddTrajectoryPoint(point);
         point.m_vPosition += CVector3(0.0f, 40.0f, 0.0f);
         app.m_pCamera->AddTrajectoryPoint(point);
     },
     askGAME},
};

// The load is queued in the state and runs at the end of the next frame, as every load from the
// keys, the menus and the scripts does.
TEST_P(SavedGameStatesByState, AQueuedLoadRunsInTheState)
{
    StartAndSave();
    GetParam().m_pfnEnter(*this, *m_pApp);
    Frames(5);
    ASSERT_EQ(m_pApp->GetStateKind(), GetParam().m_nStateKind);
    if (GetParam().m_nStateKind == askGAME)
    {
        ASSERT_TRUE(m_pApp->m_pCamera->IsPathInProgress());
    }

    m_pApp->RequestSaveLoadGame(SAVE_FILE, false);
    Frames(2);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    EXPECT_EQ(m_pApp->GetStateKind(), GetParam().m_nStateKind);
    ExpectTheSavedGameRuns();
    // The saved camera had no flight.
    EXPECT_FALSE(m_pApp->m_pCamera->IsPathInProgress());
}

INSTANTIATE_TEST_SUITE_P(States, SavedGameStatesByState, ::testing::ValuesIn(STATE_CASES),
                         [](const ::testing::TestParamInfo<SStateCase>& info)
                         { return info.param.m_pszName; });

// The main menu of a program that has played no game yet: the load runs with the game state
// standing in, and the game it loaded is the one the menu goes on to.
TEST_F(SavedGameStates, ALoadFromTheMainMenuWithNoGameBehindRuns)
{
    StartAndSave();
    End();
    NewApp();
    m_pApp->m_pfnStartSeed = [] { return START_SEED; };
    m_Settings.SetBool("Debug/SkipMenu", false);
    ASSERT_TRUE(Start());
    Frames(5);
    ASSERT_EQ(m_pApp->GetStateKind(), askMENU);

    m_pApp->RequestSaveLoadGame(SAVE_FILE, false);
    Frames(2);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
    ExpectTheSavedGameRuns();
}

// The game's saves in a test process are the process's own: a save written here never lands in
// the build's "Saves", where a suite run at the same time would find it as its newest save.
TEST_F(SavedGameStates, ATestProcessSavesOutsideTheBuildsSavesFolder)
{
    ASSERT_TRUE(Start());
    Frames(5);
    ASSERT_TRUE(m_pApp->SaveLoadGame("Saves\\Apart.sav", true));
    const std::filesystem::path written = Platform::GetAbsolutePath("Saves\\Apart.sav");
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetGameFolder()) / "Saves" / "Apart.sav"));
    EXPECT_STREQ(m_pApp->GetLatestSaveName().GetString(), "Saves\\Apart.sav");
    Platform::DeleteFile("Saves\\Apart.sav");
}

// A part the load reaches is missing (here the strategic map): the load and the save are refused
// with a word, and the running game goes on as it was.
TEST_F(SavedGameStates, WithoutAPartItNeedsALoadIsRefusedAndTheGameGoesOn)
{
    StartAndSave();
    const CVector3 vBefore = BoundUnit()->m_vOrigin;
    CGlobalWorld* pGlobalWorld = m_pApp->m_pGlobalWorld;
    m_pApp->m_pGlobalWorld = nullptr;
    EXPECT_FALSE(m_pApp->SaveLoadGame(SAVE_FILE, false));
    EXPECT_FALSE(m_pApp->SaveLoadGame("Saves\\Refused.sav", true));
    m_pApp->m_pGlobalWorld = pGlobalWorld;
    EXPECT_FALSE(Platform::FileExists("Saves\\Refused.sav"));
    ASSERT_NE(BoundUnit(), nullptr);
    EXPECT_EQ(BoundUnit()->m_vOrigin.x, vBefore.x);
    Frames(5);
    ASSERT_NE(BoundUnit(), nullptr);
    EXPECT_GT(BoundUnit()->m_vOrigin.x, vBefore.x);
}
} // namespace
