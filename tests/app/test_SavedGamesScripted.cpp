// A game played through the console's commands as a player tries them, with a quick save and a
// quick load (F6, F9) after each: every load of the game's own save must succeed.

#include "AppTestEnvironment.h"

#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphScheduler.h"
#include "platform/FileSystem.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>

namespace
{
// The sample scene with its walker, run from a folder of the test's own (the quick saves go there,
// the data is the game's).
class AppScriptedGame : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
        m_sGameFolder = Platform::GetWorkingFolder();
        ASSERT_EQ(symlink((GetGameFolder() + "/Data").c_str(), (m_Saves / "Data").c_str()), 0);
        ASSERT_TRUE(Platform::SetWorkingFolder(m_Saves.Path()));
    }
    void TearDown() override
    {
        CAppSteppedClockFixture::TearDown();
        Platform::SetWorkingFolder(m_sGameFolder);
    }

    void Run(const char* pszLine) { m_pApp->m_pConsole->Execute(pszLine); }

    // The middle of the map, where the commands that act under the pointer put their units and
    // lights.
    void LookDownAtTheMiddle()
    {
        CVector3 vTarget(412.0f, 377.0f, 0.0f);
        vTarget.z = m_pApp->m_pWorld->m_pLandscape->GetHeight(vTarget);
        LookDownAt(vTarget);
    }

    // F6, the frames of its countdown, then F9 and the frames the loop takes to read the file back:
    // true when neither was refused (a refusal leaves its notice) and the load restarted the game.
    bool QuickSaveAndQuickLoad()
    {
        m_pApp->m_pD3DWrapper->m_strNotice.clear();
        PressKey(Platform::VK_F1 + 5);
        Frames(CApp::QUICK_SAVE_FRAMES);
        m_pApp->m_pGameState->m_bResetRequested = 0;
        PressKey(Platform::VK_F1 + 8);
        Frames(1);
        return m_pApp->m_pD3DWrapper->m_strNotice.empty() && m_pApp->m_pGameState->m_bResetRequested != 0;
    }

    double Hour() const { return std::fmod(m_pApp->GetState()->m_dDayTime / 3600.0, 24.0); }

    const MorphScheduler& Scheduler() const { return *m_pApp->m_pWorld->m_pLandscape->m_pMorphScheduler; }

    // A sequence without a lifetime (the sample's restore) plays and has handed a started frame's
    // deltas to its morph.
    bool AStartedFrameHasGivenItsDeltasAway() const
    {
        const CMorphSequence* pPlaying = Scheduler().GetPlaying();
        return pPlaying != nullptr && pPlaying->m_dLifetime < 0.0 && !pPlaying->HasHeightDeltasFrom(0);
    }

    CTempFolder m_Saves;
    std::string m_sGameFolder;
};
} // namespace

TEST_F(AppScriptedGame, EveryCommandThenAQuickSaveThatLoads)
{
    ASSERT_TRUE(Start());
    Frames(5);
    Run("Debug 1");

    // Late in the evening the test light is lit and the sample hill rises; a quick save and load
    // every second while the hill rises, stands, and its restore takes it back frame by frame, and
    // while the day passes midnight.
    Run("DayTime 23.95");
    LookDownAtTheMiddle();
    Run("TestLight");
    Run("MorphSample");
    ASSERT_TRUE(Scheduler().GetPlaying() != nullptr || Scheduler().GetQueueCount() > 0);
    bool bSavedMidRestore = false, bSavedAfterMidnight = false;
    for (int nSecond = 0; nSecond < 120; ++nSecond)
    {
        Frames(50 - CApp::QUICK_SAVE_FRAMES - 3);
        bSavedMidRestore = bSavedMidRestore || AStartedFrameHasGivenItsDeltasAway();
        bSavedAfterMidnight = bSavedAfterMidnight || Hour() < 12.0;
        ASSERT_TRUE(QuickSaveAndQuickLoad()) << "second " << nSecond << " at " << Hour() << " h";
        if (nSecond > 45 && Scheduler().GetPlaying() == nullptr && Scheduler().GetPendingCount() == 0)
            break;
    }
    EXPECT_TRUE(bSavedMidRestore);
    EXPECT_TRUE(bSavedAfterMidnight);
    EXPECT_EQ(Scheduler().GetPendingCount(), 0);

    // Every other command of the console that acts on the game, each followed by a save and a load.
    // Left out: "Quit" and "Exit" (they end the game), "RebuildLand" (it rewrites the area's
    // terrain file) and the recorder's "OpenLog" and "PlaySession" (they take over the input).
    const char* const apszCommands[] = {
        "MorphTest",
        "CreateEntity Aldor_Knight 1",
        "SceneAldorBattle",
        "SceneRiderBattle",
        "SceneProduction",
        "SceneTown",
        "SceneArmy",
        "SceneEnemyArmy",
        "Populate",
        "Harm 0",
        "Destroy",
        "Car",
        "CarMustDie",
        "TeleportToUnit Aldor",
        "TeleportToUnitID 1",
        "TeleportToTown",
        "Teleport",
        "Supertest",
        "BenchIntersection 0",
        "CheckAABBs",
        "CheckVariance",
        "AddWood 100",
        "AddStone 100",
        "AddIron 100",
        "AddAllResources 50",
        "AddExperience 10",
        "TestAllUnits",
        "TestAllStupidUnits",
        "TestAllCleverUnits 1",
        "Rainbow",
        "RainbowKill",
        "CheckLightmap",
        "TestLight",
        "TestLightClear",
        "MorphSample",
        "DayTimeSpeed 1000",
        "FOV 70",
        "StopRecording",
        "ListLog",
        "ID",
        "Commands",
    };
    for (const char* pszCommand : apszCommands)
    {
        SCOPED_TRACE(pszCommand);
        LookDownAtTheMiddle();
        Run(pszCommand);
        Frames(20);
        EXPECT_TRUE(QuickSaveAndQuickLoad());
    }
}
