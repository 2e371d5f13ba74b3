// The application object started in this process on the off-screen driver and the null device:
// the start-up order, the first state, the loop's frame boundary work and the release order.

#include "AppTestEnvironment.h"

#include "app/CGameState.h"
#include "app/CMenuState.h"
#include "control/CInput.h"
#include "core/CConsole.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "support/PumpedInput.h"
#include "ui/menus/CCreditsScreen.h"
#include "ui/menus/CMainMenuScreen.h"
#include "ui/menus/CMenuManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Kept at namespace level because RecordTrace is a free function with no fixture to reach. The
// list outlives each test, so SetUp empties it.
std::vector<std::string> g_aTrace;
// Copies the text into a std::string, so pszWhat has to be valid only during the call. It must not
// be null.
void RecordTrace(const char* pszWhat)
{
    g_aTrace.push_back(pszWhat);
}

class AppRunTest : public CAppRunFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since m_pApp is used right after it. The hook is installed
        // here, before a test calls Start, because the first names are reported while the
        // application is starting.
        CAppRunFixture::SetUp();
        g_aTrace.clear();
        m_pApp->m_pfnTrace = RecordTrace;
    }
};
} // namespace

TEST_F(AppRunTest, ManagersAreCreatedAndReleasedInTheirFixedOrder)
{
    // The frame limit lets RunToEnd come back with 0 without a RequestClose.
    ASSERT_TRUE(Start("-frames 3"));
    // The vectors are compared whole, so a missing, additional or swapped name fails the test. A
    // manager added to the start-up has to be entered here and in the release list below if it
    // reports its name.
    const std::vector<std::string> aCreated = {"AutoLog",
                                               "CStringTable",
                                               "CWindow",
                                               "D3DWrapper",
                                               "CConsole",
                                               "CPerfCounters",
                                               "CInput",
                                               "CDirectShowWrapper",
                                               "CSoundManager",
                                               "CNetworkManager",
                                               "CCursor",
                                               "CThingRegistry",
                                               "CModelManager",
                                               "CFireSettings",
                                               "CUnitDescriptionManager",
                                               "CAIDescriptionManager",
                                               "CCamera",
                                               "CMissionScriptManager",
                                               "CFileCache",
                                               "CGameState",
                                               "CMenuState",
                                               "CVideoState",
                                               "CWorld",
                                               "CGlobalWorld",
                                               "CGUIManager",
                                               "COverhead"};
    EXPECT_EQ(g_aTrace, aCreated);
    EXPECT_EQ(RunToEnd(), 0);

    // Emptied so that only the release is recorded. The application is deleted by the test itself,
    // because the names are reported during the deletion, and the pointer is cleared so that
    // nothing later uses the freed object.
    g_aTrace.clear();
    delete m_pApp;
    m_pApp = nullptr;
    // The same 26 names as above, but not in reverse order: the three states go first, although
    // they were created after most managers, and CWindow goes before D3DWrapper, although it was
    // also created before it.
    const std::vector<std::string> aReleased = {"CGameState",
                                                "CMenuState",
                                                "CVideoState",
                                                "AutoLog",
                                                "CCamera",
                                                "CGlobalWorld",
                                                "CModelManager",
                                                "CUnitDescriptionManager",
                                                "CFireSettings",
                                                "CAIDescriptionManager",
                                                "CThingRegistry",
                                                "CStringTable",
                                                "CMissionScriptManager",
                                                "CFileCache",
                                                "CConsole",
                                                "CCursor",
                                                "CWorld",
                                                "COverhead",
                                                "CGUIManager",
                                                "CNetworkManager",
                                                "CDirectShowWrapper",
                                                "CSoundManager",
                                                "CWindow",
                                                "D3DWrapper",
                                                "CInput",
                                                "CPerfCounters"};
    EXPECT_EQ(g_aTrace, aReleased);
}

TEST_F(AppRunTest, MenuIsTheFirstStateAndTheGameIsParkedMeanwhile)
{
    ASSERT_TRUE(Start("-frames 5"));
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
    EXPECT_NE(m_pApp->m_pMenuManager, nullptr);
    // While the menu is the current state the application's own pointers to the strategic map and
    // the camera are null, so code that can run in the menu must not assume them.
    EXPECT_EQ(m_pApp->m_pGlobalWorld, nullptr);
    EXPECT_EQ(m_pApp->m_pCamera, nullptr);
    EXPECT_EQ(RunToEnd(), 0);
    EXPECT_EQ(m_pApp->m_nFramesCompleted, 5);
    // Each state counts only its own frames: the 5 completed frames are 5 for the menu and 0 for
    // the game.
    EXPECT_EQ(m_pApp->m_pMenuState->m_nFrameCount, 5);
    EXPECT_EQ(m_pApp->m_pGameState->m_nFrameCount, 0);
    // The end of the loop hands the strategic map and the camera back to the application.
    EXPECT_NE(m_pApp->m_pGlobalWorld, nullptr);
    // Both are back before the application is deleted; the release order test, which also runs
    // only the menu, finds CCamera and CGlobalWorld among the released names.
    EXPECT_NE(m_pApp->m_pCamera, nullptr);
}

TEST_F(AppRunTest, SkipMenuStartsANewGame)
{
    // Set before Start, which already chooses the first state from it.
    m_Settings.SetBool("Debug/SkipMenu", true);
    ASSERT_TRUE(Start("-frames 4"));
    EXPECT_EQ(m_pApp->GetStateKind(), askGAME);
    EXPECT_NE(m_pApp->m_pGlobalWorld, nullptr);
    EXPECT_EQ(m_pApp->GetGameState()->m_bNewGame, 0);
    EXPECT_TRUE(m_pApp->GetGameState()->IsSinglePlayerGame());
    EXPECT_EQ(RunToEnd(), 0);
    EXPECT_EQ(m_pApp->m_pGameState->m_nFrameCount, 4);
    EXPECT_EQ(m_pApp->m_pMenuState->m_nFrameCount, 0);
}

TEST_F(AppRunTest, StateSwitchWaitsForTheLostDevice)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    const double dTime = m_pApp->m_dTime;
    // With 2, the passes below go: one that updates but cannot draw, two that change nothing, one
    // that draws the kept frame, and one that switches the state.
    m_pApp->m_pD3DWrapper->m_pDevice->SimulateDeviceLoss(2);
    ASSERT_TRUE(m_pApp->RunOnePass()); // updated, not drawn
    EXPECT_TRUE(m_pApp->GetState()->IsUpdated());
    const double dUpdatedTime = m_pApp->m_dTime;
    EXPECT_GT(dUpdatedTime, dTime);

    // The request arrives while an updated frame still waits to be drawn, so it has to stay
    // pending until that frame is out.
    m_pApp->RequestState(askGAME);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(m_pApp->RunOnePass());
        EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
        // Compared exactly: a waiting pass must not advance the time, or the kept frame would be
        // updated twice before it is drawn.
        EXPECT_EQ(m_pApp->m_dTime, dUpdatedTime);
    }
    ASSERT_TRUE(m_pApp->RunOnePass()); // the kept frame is drawn
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
    // Drawing clears the updated mark, but the switch belongs to the following pass, so the menu
    // is still current here.
    EXPECT_FALSE(m_pApp->GetState()->IsUpdated());
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_EQ(m_pApp->GetStateKind(), askGAME);
    // Started without -frames, so the run has to be asked to close before RunToEnd.
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}

TEST_F(AppRunTest, AreaChangeFromTheMenuVisitsTheGameStateTemporarily)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    CMenuManager* pMenu = m_pApp->m_pMenuManager;
    // The request only stores the path; the load happens in the next pass. The first request wins,
    // and a second one does not replace it.
    m_pApp->RequestLoadGlobalWorld("Data\\Areas\\Valley\\Valley.are");
    m_pApp->RequestLoadGlobalWorld("Data\\Areas\\Other\\Other.are"); // dropped: one is pending
    EXPECT_EQ(m_pApp->m_strPendingAreaFile, "Data\\Areas\\Valley\\Valley.are");
    // The whole round trip from menu to game and back fits in this one pass. A cleared
    // m_bStatePushed shows that no return to the menu is left outstanding.
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_TRUE(m_pApp->m_strPendingAreaFile.IsEmpty());
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
    EXPECT_FALSE(m_pApp->m_bStatePushed);
    // The menu was suspended and resumed, not rebuilt; the game is parked again.
    EXPECT_EQ(m_pApp->m_pMenuManager, pMenu);
    EXPECT_EQ(m_pApp->m_pGlobalWorld, nullptr);
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}

// The Escape key reaches the current menu screen: Back on the credits returns to the main menu.
TEST_F(AppRunTest, EscapeInTheMenuStepsBackThroughTheCurrentScreen)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    CMenuManager* pMenu = m_pApp->m_pMenuManager;
    ASSERT_NE(pMenu, nullptr);
    ASSERT_NE(m_pApp->m_pInput, nullptr);
    EXPECT_EQ(m_pApp->m_pInput->GetMode(), CInput::imMENU);
    pMenu->ShowCredits();
    // The cast gives null both for a different screen and for no screen at all, so one check
    // covers both.
    ASSERT_NE(dynamic_cast<CCreditsScreen*>(pMenu->GetScreen()), nullptr);
    // Typed on the keyboard: the pump's passes take its messages, the next frame its items.
    const int nMessages = PumpedInput::PushKey(Platform::VK_ESCAPE);
    ASSERT_GT(nMessages, 0);
    // One pass for each message pushed. Stopping short would leave a message queued, and the pass
    // after the loop could not be relied on to run the frame that acts on the key.
    for (int i = 0; i < nMessages; ++i)
        ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_NE(dynamic_cast<CCreditsScreen*>(pMenu->GetScreen()), nullptr) << "the key acts in the frame";
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_NE(dynamic_cast<CMainMenuScreen*>(pMenu->GetScreen()), nullptr);
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_EQ(m_pApp->GetStateKind(), askMENU);
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}

TEST_F(AppRunTest, ConsoleQuitEndsTheRunWithZero)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    // No RequestClose here: the command alone has to end the loop.
    m_pApp->m_pConsole->Execute("Quit");
    EXPECT_EQ(RunToEnd(), 0);
}

TEST_F(AppRunTest, MinimizedProgramWaitsForMessagesAndRunsNoFrames)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    const int nFrames = m_pApp->m_nFramesCompleted;
    // Called directly rather than posted, so the program is inactive at once, without a pass.
    m_pApp->WindowProc(Platform::WM_SIZE, Platform::SIZE_MINIMIZED, 0);
    EXPECT_FALSE(m_pApp->m_bActive);
    // The pass waits for the next message (here the restore) and runs no frame for it.
    ASSERT_TRUE(Platform::CWindow::PostMessage(Platform::WM_SIZE, Platform::SIZE_RESTORED, 0));
    // The restore must already be queued at this point, because an inactive pass waits for a
    // message and would otherwise not return.
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_TRUE(m_pApp->m_bActive);
    EXPECT_EQ(m_pApp->m_nFramesCompleted, nFrames);
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_EQ(m_pApp->m_nFramesCompleted, nFrames + 1);
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}

TEST_F(AppRunTest, QuickLoadIsQueuedOutsideNetworkPlayOnly)
{
    m_Settings.SetBool("Debug/SkipMenu", true);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());

    m_pApp->m_bQuickLoadRequested = true;
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_FALSE(m_pApp->m_bQuickLoadRequested);
    // Copied, because the next pass empties the pending name.
    const std::string sFile = m_pApp->m_strPendingSaveFile.GetString();
    // rfind with position 0 can match only at the start, so 0 means the name begins with the
    // folder.
    EXPECT_EQ(sFile.rfind("Saves\\", 0), 0u) << sFile;
    // The last five characters are compared. A name shorter than five would make the subtraction
    // wrap round and substr throw.
    EXPECT_EQ(sFile.substr(sFile.size() - 5), "1.sav") << sFile;
    EXPECT_EQ(m_pApp->m_bPendingIsSave, 0);
    // The next pass carries the queued load out (here it fails: no such saved game) and empties it.
    ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());

    m_pApp->m_pNetworkManager->m_pServer = new CNetServer;
    m_pApp->m_pNetworkManager->m_pServer->m_ServerInfo.m_dwPlayers = 2; // a client's slot beside the host's
    // Checked first, since without a network game the refusal below would not be tested.
    ASSERT_TRUE(m_pApp->IsNetworkGame());
    m_pApp->m_bQuickLoadRequested = true;
    ASSERT_TRUE(m_pApp->RunOnePass());
    // The refused request is used up as well, so it cannot fire later when the network game is
    // over.
    EXPECT_FALSE(m_pApp->m_bQuickLoadRequested);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}
