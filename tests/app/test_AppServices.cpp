// The application's small services: player colours, network slots, the game-speed limit, the
// player's name and its fallbacks, the lobby session's answers from the application, the code-page
// text conversions, the video options lists, and in
// the running game the resolution change, the return to the menu and the start-up chooser.

#include "AppTestEnvironment.h"

#include "app/AppServices.h"
#include "app/CAppLobbySession.h"
#include "app/CGameState.h"
#include "app/VideoOptions.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/TextCodePage.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string NoUserName()
{
    return std::string();
}

std::string SomeUserName()
{
    return "ada";
}

class AppServices : public ::testing::Test, public CAppFixtureBase
{
};

class AppServicesRunning : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetBool("Graphics/Windowed", true);
    }
};
} // namespace

TEST_F(AppServices, PlayerColoursFollowTheTableAndOthersAreWhite)
{
    const uint32_t aExpected[8] = {0xFF00C800, 0xFFC80000, 0xFF3E3EC8, 0xFFDCDC00,
                                   0xFFC800C8, 0xFF00A1C8, 0xFF646464, 0xFFDC6E00};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CApp::GetPlayerColor(i), aExpected[i]) << i;
    EXPECT_EQ(CApp::GetPlayerColor(8), 0xFFFFFFFFu);
    EXPECT_EQ(CApp::GetPlayerColor(-1), 0xFFFFFFFFu);
}

TEST_F(AppServices, PlayerSlotIsTheNumberModuloHundredOutsideANetworkGame)
{
    m_pApp->m_PlayerSlots[5] = 7;
    EXPECT_EQ(m_pApp->GetPlayerSlot(105), 5);
    EXPECT_EQ(m_pApp->GetPlayerSlot(5), 5);
    EXPECT_EQ(m_pApp->GetPlayerSlot(-3), -3);
    EXPECT_EQ(m_pApp->GetPlayerSlot(42), 42);
}

TEST_F(AppServices, GameSpeedLimitStepsAtPointFourAndPointNine)
{
    const struct
    {
        float m_fPower;
        float m_fLimit;
    } aCases[] = {{0.0f, 1.0f}, {0.39f, 1.0f}, {0.4f, 1.5f}, {0.89f, 1.5f}, {0.9f, 2.0f}, {1.0f, 2.0f}};
    for (const auto& c : aCases)
    {
        m_pApp->SetAIPower(c.m_fPower);
        EXPECT_EQ(m_pApp->GetAIPowerFactor(), c.m_fLimit) << c.m_fPower;
    }
    EXPECT_EQ(m_pApp->m_Settings.GetFloat("Game/AIpower", 0.5f), 1.0f);
}

TEST_F(AppServices, PlayerNameFallsBackToPlayerAndIsWrittenToTheSettings)
{
    m_pApp->m_pfnUserName = NoUserName;
    EXPECT_EQ(m_pApp->GetPlayerName(), "Player");
    EXPECT_EQ(m_pApp->m_Settings.GetString("PlayerName", "x"), "Player");

    m_pApp->m_strPlayerName.Empty();
    m_pApp->m_pfnUserName = SomeUserName;
    m_pApp->m_Settings.SetString("PlayerName", "Bors");
    EXPECT_EQ(m_pApp->GetPlayerName(), "Bors");

    m_pApp->SetPlayerName("Gwen");
    EXPECT_EQ(m_pApp->m_Settings.GetString("PlayerName", "x"), "Gwen");
}

// The lobby's name is the command line's -name until the player types one; the connect address
// counts only with a network mode and is given once; the speed limit follows the computer players'
// power except while hosting at network speed 1.
TEST_F(AppServices, TheLobbySessionAnswersFromTheCommandLineAndTheSettings)
{
    CAppLobbySession& lobby = *m_pApp->m_pLobbySession;
    m_pApp->m_Settings.SetString("PlayerName", "Bors");
    m_pApp->m_strNetName = "Tristan";
    EXPECT_EQ(lobby.GetPlayerName(), "Tristan");
    lobby.SetPlayerName("Gwen");
    EXPECT_EQ(lobby.GetPlayerName(), "Gwen");
    EXPECT_EQ(m_pApp->m_Settings.GetString("PlayerName", "x"), "Gwen");

    m_pApp->m_strConnectAddress = "10.0.0.7";
    m_pApp->m_nNetMode = 0;
    EXPECT_EQ(lobby.GetConnectAddress(), "");
    m_pApp->m_nNetMode = 2;
    EXPECT_EQ(lobby.GetConnectAddress(), "10.0.0.7");
    lobby.ClearConnectAddress();
    EXPECT_EQ(lobby.GetConnectAddress(), "");
    m_pApp->m_nNetMode = 0;

    m_pApp->SetAIPower(1.0f);
    EXPECT_FLOAT_EQ(lobby.GetMaxGameSpeed(), 2.0f) << "no session";
    m_pApp->m_pNetworkManager = new CNetworkManager;
    m_pApp->m_pNetworkManager->m_pServer = new CNetServer;
    SServerInfo choices = m_pApp->m_pNetworkManager->m_pServer->CopyServerInfo();
    choices.m_nNetworkSpeed = 1;
    m_pApp->m_pNetworkManager->m_pServer->SetGameChoices(choices);
    EXPECT_FLOAT_EQ(lobby.GetMaxGameSpeed(), 1.0f);
    EXPECT_TRUE(lobby.HasServer()) << "the manager the application holds now";
}

TEST_F(AppServices, AnExistingEmptyPlayerNameStaysEmpty)
{
    m_pApp->m_pfnUserName = SomeUserName;
    m_pApp->m_Settings.SetString("PlayerName", "");
    EXPECT_EQ(m_pApp->GetPlayerName(), "");
}

TEST_F(AppServices, NarrowAndWideTextRoundTripEveryCodePageByte)
{
    std::string sAll;
    for (int i = 1; i < 256; ++i)
        sAll += static_cast<char>(i);
    sAll += '\0';
    const std::u16string strWide = Platform::NarrowToWide(sAll);
    EXPECT_EQ(strWide.size(), 256u);
    EXPECT_EQ(Platform::WideToNarrow(strWide), sAll);
}

TEST_F(AppServices, RefreshListOffersOnlyRatesAboveFiftyNineOfTheChosenSize)
{
    const std::vector<SDisplayModeEntry> aModes = {
        {800, 600, 59}, {800, 600, 60}, {800, 600, 75}, {1024, 768, 85}, {800, 600, 56}};
    std::vector<SRefreshEntry> aList = BuildRefreshList(0, aModes, 75, "Default");
    ASSERT_EQ(aList.size(), 3u);
    EXPECT_EQ(aList[0].m_sText, "Default");
    EXPECT_EQ(aList[0].m_nRate, 0);
    EXPECT_FALSE(aList[0].m_bSelected);
    EXPECT_EQ(aList[1].m_sText, "60");
    EXPECT_EQ(aList[2].m_nRate, 75);
    EXPECT_TRUE(aList[2].m_bSelected);

    // No mode of the size: only the default entry, selected.
    aList = BuildRefreshList(3, aModes, 75, "Default");
    ASSERT_EQ(aList.size(), 1u);
    EXPECT_TRUE(aList[0].m_bSelected);
    EXPECT_EQ(FindVideoResolution(1280, 1024), 2);
    EXPECT_EQ(FindVideoResolution(640, 480), -1);
}

TEST_F(AppServicesRunning, ResolutionChangeResizesTheGameAndAFailedOneChangesNothing)
{
    ASSERT_TRUE(Start());
    Frames(3);
    D3DWrapper& wrapper = *m_pApp->m_pD3DWrapper;
    ASSERT_TRUE(m_pApp->ChangeResolution(1024, 768, 0));
    EXPECT_EQ(wrapper.m_nWidth, 1024u);
    EXPECT_EQ(wrapper.m_nHeight, 768u);
    int nWindowWidth = 0, nWindowHeight = 0;
    m_pApp->m_pWindow->GetClientSize(nWindowWidth, nWindowHeight);

    // A reset that cannot happen (a default-pool buffer still alive) leaves the mode and the window.
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    ASSERT_EQ(wrapper.m_pDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &pBuffer),
              D3D_OK);
    EXPECT_FALSE(m_pApp->ChangeResolution(1280, 1024, 0));
    pBuffer->Release();
    EXPECT_EQ(wrapper.m_nWidth, 1024u);
    EXPECT_EQ(wrapper.m_nHeight, 768u);
    int nWidthAfter = -1, nHeightAfter = -1;
    m_pApp->m_pWindow->GetClientSize(nWidthAfter, nHeightAfter);
    EXPECT_EQ(nWidthAfter, nWindowWidth);
    EXPECT_EQ(nHeightAfter, nWindowHeight);
    EXPECT_FALSE(m_pApp->ChangeResolution(0, 768, 0));
    EXPECT_FALSE(m_pApp->ChangeResolution(800, 600, -1));
    // The game goes on at the new size.
    Frames(3);
    EXPECT_EQ(wrapper.m_nWidth, 1024u);
}

// The rate asked for is the one set, whatever the settings hold (full screen: a window always takes
// the default rate).
TEST_F(AppServicesRunning, ResolutionChangeTakesTheRefreshRateAskedFor)
{
    ASSERT_TRUE(Start());
    Frames(3);
    D3DWrapper& wrapper = *m_pApp->m_pD3DWrapper;
    m_pApp->m_Settings.SetInt("Graphics/Refresh", 75);
    wrapper.m_PresentParams.Windowed = false;
    ASSERT_TRUE(m_pApp->ChangeResolution(800, 600, 60));
    EXPECT_EQ(wrapper.m_nRefreshRate, 60u);
    EXPECT_EQ(wrapper.m_PresentParams.FullScreen_RefreshRateInHz, 60u);
    ASSERT_TRUE(m_pApp->ChangeResolution(1024, 768, 0));
    EXPECT_EQ(wrapper.m_nRefreshRate, 0u);
}

TEST_F(AppServicesRunning, LeavingForTheMenuEndsTheNetworkSessionAndTheSinglePlayerFlag)
{
    ASSERT_TRUE(Start());
    Frames(3);
    CNetworkManager& network = *m_pApp->m_pNetworkManager;
    network.m_pServer = new CNetServer;
    network.m_pClient = new CNetClient;
    m_pApp->GetGameState()->m_bSinglePlayer = true;

    // Any answer but "yes" stays in the game.
    ExitConfirmCallback(2, 1);
    Frames(2);
    EXPECT_EQ(m_pApp->GetState(), m_pApp->GetGameState());
    EXPECT_NE(network.m_pServer, nullptr);

    // The host ends its server; the client session is a client's to end.
    ExitConfirmCallback(1, 1);
    EXPECT_EQ(network.m_pServer, nullptr);
    EXPECT_NE(network.m_pClient, nullptr);
    EXPECT_FALSE(m_pApp->GetGameState()->m_bSinglePlayer);
    Frames(2);
    EXPECT_EQ(m_pApp->GetState(), m_pApp->m_pMenuState);
    m_pApp->ExitToMainMenu();
    EXPECT_EQ(network.m_pClient, nullptr);
}

TEST_F(AppServicesRunning, StartUpChooserNeverWaitsWithoutADisplay)
{
    m_Settings.SetInt("Debug/VideoOptionsMode", 2);
    ASSERT_TRUE(Start());
    Frames(2);
    // The chooser's mode keeps the display mode as the settings give it.
    EXPECT_TRUE(m_pApp->m_Settings.GetBool("Debug/DisableVideoMode", false));
    EXPECT_EQ(m_pApp->m_pD3DWrapper->m_nWidth, 800u);
}
