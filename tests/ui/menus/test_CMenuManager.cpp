/*
 * Tests the manager that swaps menu screens: what it shows at start, how one screen replaces
 * another, how long pictures stay loaded, how the client program is told by its name, and which
 * video settings are accepted. The fixture puts a fake host behind g_pMenuHost; its callbacks
 * write into an SAppLog reached through s_pAppLog, so a test drives the menus and then reads what
 * they asked for. Bed, host and log last for a whole test, so the two table-driven tests on the
 * fixture set the settings and empty the log anew on each pass.
 */
#include "render/D3DWrapper.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/WindowTestBed.h"
#include "ui/menus/CLobbyScreen.h"
#include "ui/menus/CMainMenuScreen.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/COptionsScreen.h"
#include "ui/menus/CSaveLoadScreen.h"
#include "ui/menus/VideoSettings.h"

#include "support/DoorScope.h"
#include "support/FakeMenuHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WindowTests;

namespace
{
// What the menus asked of the application through the fake links.
struct SAppLog
{
    // One entry per request, in call order: comparing the whole vector also catches a request made
    // twice.
    std::vector<std::string> m_aResolutions; // "<w>x<h>@<refresh>"
    int m_nNetModeClears = 0;
    // Inverted into the fake's return value, so the default false lets a mode change succeed.
    bool m_bRefuseResolution = false;
};
// The lambdas in SetUp capture nothing, so this static is their way to the running test's log. It
// is valid from SetUp to TearDown only.
SAppLog* s_pAppLog = nullptr;

class MenuManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pAppLog = &m_AppLog;
        m_MenuHost.m_fnChangeResolution = [](int nWidth, int nHeight, int nRefresh)
        {
            // The request is logged before the answer is chosen, so a refused one shows up too.
            // Width 800, height 600 and refresh 0 become "800x600@0".
            s_pAppLog->m_aResolutions.push_back(std::to_string(nWidth) + "x" + std::to_string(nHeight) + "@" +
                                                std::to_string(nRefresh));
            return !s_pAppLog->m_bRefuseResolution;
        };
        m_MenuHost.m_fnClearNetMode = []() { ++s_pAppLog->m_nNetModeClears; };
    }
    void TearDown() override
    {
        // A failed assertion can leave a test early with the box still open; it is closed here,
        // while the bed's window manager exists.
        m_Bed.m_pManager->CloseMessageBox();
        s_pAppLog = nullptr;
    }
    CSettings& Settings() { return m_Bed.m_pApp->Settings(); }

    // Members are destroyed in reverse order, so the order here matters: the scope goes before the
    // fake host it points to, and the bed that the others work on goes last.
    CWindowTestBed m_Bed{true};
    CFakeMenuHost m_MenuHost;
    CDoorScope<IMenuHost> m_MenuHostScope{g_pMenuHost, &m_MenuHost};
    SAppLog m_AppLog;
};

TEST_F(MenuManagerTest, StartLoadsTheLogoSetsTheModeAndChoosesTheFirstScreen)
{
    // The first seven fields are the input of one start, the rest the expected outcome. A side of
    // -1 marks a screen that has no side to check.
    struct SCase
    {
        bool m_bSave;
        bool m_bLoad;
        bool m_bOptionsOnly;
        int m_nNetMode;
        bool m_bDisableLogo;
        bool m_bDisableVideoMode;
        bool m_bStartMP;
        bool m_bLogo;
        bool m_bModeChanged;
        const char* m_pszScreen;
        int m_nSide; // the save screen (1) or the load screen (0); the lobby as host (1) or client (0)
    };
    // The rows also fix the precedence. Save with net mode 1 still gives the save screen, and
    // StartMP gives the lobby even with save and options-only set. That last row also shows the
    // two suppressions working apart: options-only leaves the display mode alone, and the logo
    // stays unloaded.
    const SCase aCases[] = {
        {false, false, false, 0, false, false, false, true, true, "MainMenuScreen", -1},
        {false, false, false, 0, true, false, false, false, true, "MainMenuScreen", -1},
        {true, false, false, 0, false, false, false, false, true, "SaveLoadScreen", 1},
        {false, true, false, 0, false, false, false, false, true, "SaveLoadScreen", 0},
        {false, false, true, 0, false, false, false, false, false, "OptionsScreen", -1},
        {false, false, false, 0, false, true, false, true, false, "MainMenuScreen", -1},
        {false, false, false, 1, false, false, false, true, true, "LobbyScreen", 1},
        {false, false, false, 2, false, false, false, true, true, "LobbyScreen", 0},
        {true, false, false, 1, false, false, false, false, true, "SaveLoadScreen", 1},
        // The test program's name holds no "client": it hosts.
        {true, false, true, 0, false, false, true, false, false, "LobbyScreen", 1},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(std::string(c.m_pszScreen) + " save " + std::to_string(c.m_bSave) + " load " +
                     std::to_string(c.m_bLoad) + " options " + std::to_string(c.m_bOptionsOnly) + " net " +
                     std::to_string(c.m_nNetMode) + " no logo " + std::to_string(c.m_bDisableLogo) +
                     " no mode " + std::to_string(c.m_bDisableVideoMode) + " mp " +
                     std::to_string(c.m_bStartMP));
        // All three switches are written on each pass, since the settings outlive the pass and a
        // true from the row before would carry over.
        Settings().SetBool("Debug/DisableLogo", c.m_bDisableLogo);
        Settings().SetBool("Debug/DisableVideoMode", c.m_bDisableVideoMode);
        Settings().SetBool("Debug/StartMP", c.m_bStartMP);
        m_AppLog = SAppLog{};
        // A fresh manager for each row: it ends with the pass, so no screen or logo frame is left
        // for the next row.
        CMenuManager manager;
        // The chosen screen is announced on stderr, so the capture has to surround Start.
        testing::internal::CaptureStderr();
        manager.Start(c.m_bSave, c.m_bLoad, c.m_bOptionsOnly, c.m_nNetMode, "Player", "10.0.0.1");
        const std::string strTrace = testing::internal::GetCapturedStderr();

        EXPECT_EQ(manager.IsOptionsOnly(), c.m_bOptionsOnly);
        // Zero frames means that the logo was never loaded, not just that it is not playing.
        EXPECT_EQ(manager.m_LogoAnimation.GetFrameCount(), c.m_bLogo ? CMenuManager::LOGO_FRAMES : 0);
        if (c.m_bLogo)
        {
            EXPECT_EQ(manager.m_LogoAnimation.m_fFramesPerSecond, 15.0f);
            // Index 329 needs at least 330 frames, so this reads far into the animation rather
            // than its first picture.
            EXPECT_EQ(manager.m_LogoAnimation.m_vecFrames[329].m_nWidth, 256);
            EXPECT_EQ(manager.m_LogoAnimation.m_vecFrames[329].m_nHeight, 128);
        }
        // An expected change means exactly one request; otherwise the log has to be empty.
        EXPECT_EQ(m_AppLog.m_aResolutions,
                  c.m_bModeChanged ? std::vector<std::string>{"800x600@0"} : std::vector<std::string>{});
        // The trailing newline makes the whole name match, not just its beginning.
        EXPECT_NE(strTrace.find(std::string("Menu screen: ") + c.m_pszScreen + "\n"), std::string::npos)
            << strTrace;
        // An ASSERT, since the lines below dereference the screen.
        ASSERT_NE(manager.GetScreen(), nullptr);
        EXPECT_EQ(manager.GetScreen()->m_pManager, &manager);
        const std::string strScreen = c.m_pszScreen;
        if (strScreen == "MainMenuScreen")
            EXPECT_NE(dynamic_cast<CMainMenuScreen*>(manager.GetScreen()), nullptr);
        else if (strScreen == "OptionsScreen")
            EXPECT_NE(dynamic_cast<COptionsScreen*>(manager.GetScreen()), nullptr);
        else if (strScreen == "SaveLoadScreen")
        {
            // The cast proves the screen's type, and the flag then tells saving from loading,
            // which share this one class.
            const auto* pSaveLoad = dynamic_cast<CSaveLoadScreen*>(manager.GetScreen());
            ASSERT_NE(pSaveLoad, nullptr);
            EXPECT_EQ(pSaveLoad->m_bSave, c.m_nSide == 1);
        }
        else
        {
            const auto* pLobby = dynamic_cast<CLobbyScreen*>(manager.GetScreen());
            ASSERT_NE(pLobby, nullptr);
            EXPECT_EQ(pLobby->m_bHost, c.m_nSide == 1);
            // A lobby reached from the command line or StartMP is a network game, never a
            // skirmish.
            EXPECT_FALSE(pLobby->m_bSkirmish);
        }
        // Only the main menu forgets the command line's network mode.
        EXPECT_EQ(m_AppLog.m_nNetModeClears, std::string(c.m_pszScreen) == "MainMenuScreen" ? 1 : 0);
    }
}

TEST_F(MenuManagerTest, SwitchesReplaceTheScreenAndUpdateReachesIt)
{
    CMenuManager manager;
    EXPECT_EQ(manager.GetScreen(), nullptr);
    // With no screen yet, Update has to cope with a null one.
    manager.Update();
    // Counted before the first screen exists, so the check after six switches can ask for exactly
    // one more child.
    const size_t nChildren = m_Bed.Root().GetChildren().size();
    testing::internal::CaptureStderr();
    manager.ShowMainMenu();
    manager.ShowCredits();
    manager.ShowMultiplayer();
    manager.ShowOptions();
    manager.ShowSaveLoad(true);
    // The two arguments arrive as host and skirmish, as the checks on the lobby show.
    manager.ShowLobby(true, true);
    const std::string strTrace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strTrace,
              "Menu screen: MainMenuScreen\nMenu screen: CreditsScreen\nMenu screen: MultiplayerScreen\n"
              "Menu screen: OptionsScreen\nMenu screen: SaveLoadScreen\nMenu screen: LobbyScreen\n");
    // One screen at a time hangs under the interface root.
    EXPECT_EQ(m_Bed.Root().GetChildren().size(), nChildren + 1);
    const auto* pLobby = dynamic_cast<CLobbyScreen*>(manager.GetScreen());
    ASSERT_NE(pLobby, nullptr);
    EXPECT_TRUE(pLobby->m_bHost);
    EXPECT_TRUE(pLobby->m_bSkirmish);
    // The newest root is the last child. The cast gives both sides of the comparison the same
    // pointer type.
    EXPECT_EQ(m_Bed.Root().GetChildren().back(), static_cast<CGUIWindow*>(manager.GetScreen()->m_pRoot));
    // The same call as at the top, this time with a screen to pass it on to.
    manager.Update();
}

TEST_F(MenuManagerTest, PicturesStayLoadedAcrossSwitchesUntilTheMenusEnd)
{
    D3DWrapper& wrapper = *m_Bed.m_pWrapper;
    // Taken before the manager exists, as the level that the cache must return to once it is gone.
    const int32_t nCachedBefore = wrapper.m_TextureCache.GetSize();
    {
        // The inner block ends the manager's life before the last two checks, which look at what
        // its destruction released.
        CMenuManager manager;
        testing::internal::CaptureStderr();
        manager.ShowMainMenu();
        manager.ShowCredits();
        // The main menu's own picture outlived its screen, so the way back finds it loaded.
        EXPECT_NE(wrapper.m_TextureCache.FindNamed("overhead\\mainmenu\\mmbackground.tga"), nullptr);
        // By now both screens have been shown once, so the second round through them must leave
        // the cache at this size.
        const int32_t nCached = wrapper.m_TextureCache.GetSize();
        manager.ShowMainMenu();
        manager.ShowCredits();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(wrapper.m_TextureCache.GetSize(), nCached);
        // Held textures are what keeps the pictures loaded; the count falls to zero when the
        // manager ends.
        EXPECT_GT(wrapper.GetHeldTextureCount(), 0);
    }
    EXPECT_EQ(wrapper.GetHeldTextureCount(), 0);
    EXPECT_EQ(wrapper.m_TextureCache.GetSize(), nCachedBefore);
}

TEST(MenuManager, ClientExecutableIsTheFileNameNotTheFolder)
{
    struct SCase
    {
        const char* m_pszPath;
        bool m_bClient;
    };
    // The rows cover both kinds of slash, a name without a folder, mixed case and an empty path.
    // "/home/CLIENT/castelon" is the telling one: the word stands in the folder, so the answer is
    // false.
    const SCase aCases[] = {
        {"/opt/castelon/castelon", false}, {"/opt/castelon/castelon-client", true},
        {"/home/CLIENT/castelon", false},  {"C:\\Games\\Castelon\\Client.exe", true},
        {"castelonClient", true},          {"", false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CMenuManager::IsClientExecutable(c.m_pszPath), c.m_bClient) << c.m_pszPath;
}

TEST_F(MenuManagerTest, VideoSettingsApplyOnlyWhatTheDisplayOffers)
{
    struct SCase
    {
        bool m_bWindowed;
        int m_nResolution;
        int m_nRefresh;
        bool m_bDisableVideoMode;
        // Three outcomes share this field: null is a refusal, an empty string is success without a
        // mode request, and other text is the one request expected.
        const char* m_pszMode; // null: refused with the box
    };
    // A window of the null adapter offers every size within 1024 x 768, at the default rate only;
    // full screen its modes, at the default rate or 60.
    const SCase aCases[] = {
        {true, 0, 0, false, "800x600@0"},
        {true, 7, 0, false, "800x600@0"},
        {true, -1, 0, false, "800x600@0"},
        {true, 1, 0, false, "1024x768@0"},
        {true, 2, 0, false, nullptr},
        {true, 3, 0, false, nullptr},
        {true, 0, 1, false, nullptr},
        {true, 0, -1, false, nullptr},
        {true, 0, -2147483647, false, nullptr},
        {false, 0, 1, false, "800x600@60"},
        {false, 1, 0, false, "1024x768@0"},
        {false, 0, 2, false, nullptr},
        {true, 0, 0, true, ""},
    };
    D3DWrapper& wrapper = *m_Bed.m_pWrapper;
    // The loop overwrites this flag in the bed's wrapper, so it is kept for putting back at the
    // end.
    const bool bWindowed = wrapper.m_PresentParams.Windowed;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(std::to_string(c.m_bWindowed) + " " + std::to_string(c.m_nResolution) + " " +
                     std::to_string(c.m_nRefresh));
        wrapper.m_PresentParams.Windowed = c.m_bWindowed;
        Settings().SetInt("Options/Video/Resolution", c.m_nResolution);
        Settings().SetInt("Options/Video/Refresh", c.m_nRefresh);
        Settings().SetBool("Debug/DisableVideoMode", c.m_bDisableVideoMode);
        m_AppLog = SAppLog{};
        const bool bApplied = ApplyVideoSettings();
        // Success covers the disabled video mode as well: the last row returns true though nothing
        // was requested.
        EXPECT_EQ(bApplied, c.m_pszMode != nullptr);
        // Read after the call, because a refusal is what opens the box.
        const CGUIMessageBox* pBox = m_Bed.m_pManager->m_pMessageBox;
        if (c.m_pszMode == nullptr)
        {
            // A refusal must come before the host is asked, so the log stays empty.
            EXPECT_TRUE(m_AppLog.m_aResolutions.empty());
            ASSERT_NE(pBox, nullptr);
            EXPECT_EQ(pBox->GetText(), u"Menu_IncorrectVideoSettings");
            EXPECT_EQ(pBox->GetTitle(), u"");
            EXPECT_EQ(pBox->GetFlags(), static_cast<uint32_t>(mbfOK));
            // Closed here so that the next accepted row can expect no box.
            m_Bed.m_pManager->CloseMessageBox();
        }
        else
        {
            EXPECT_EQ(pBox, nullptr);
            // Looks at the first character to tell "" from a mode: "" expects an empty log,
            // "800x600@0" a log with that one entry.
            EXPECT_EQ(m_AppLog.m_aResolutions, *c.m_pszMode == '\0' ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{c.m_pszMode});
        }
    }
    wrapper.m_PresentParams.Windowed = bWindowed;
}

} // namespace
