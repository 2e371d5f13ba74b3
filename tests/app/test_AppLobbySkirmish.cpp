// A skirmish started from the lobby: with only computer players beside the host it is a game on
// one machine, which quick-saves, quick-loads, runs console commands and leaves for the menu as a
// single-player game does; a game that another person shares refuses the save and load keys and
// says so. Its save brings the lobby's players and the mission's losses back after a restart, so
// that its rules still end it.

#include "AppTestEnvironment.h"

#include "app/CAppLobbySession.h"
#include "app/CGameState.h"
#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/LocalizedText.h"
#include "hud/COverhead.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/Session.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CGlobalWorld.h"
#include "script/MultiplayerCallbacks.h"
#include "script/MultiplayerSession.h"
#include "support/PumpedInput.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIStaticTextWindow.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

class AppLobbySkirmish : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", false);
        m_Settings.SetString("Language", "English");
    }
    void TearDown() override
    {
        if (!m_QuickSave.empty())
        {
            std::error_code error;
            std::filesystem::remove(m_QuickSave, error);
            std::filesystem::rename(m_Kept, m_QuickSave, error);
        }
        CAppSteppedClockFixture::TearDown();
    }
    static std::string QuickSaveName()
    {
        return "Saves/" + Platform::WideToNarrow(GetLocalizedText("Savegame_Filename_Quicksave")) + "1.sav";
    }

    // The lobby's skirmish on the skirmish area with a computer player, and when asked a person
    // in the third slot, started as the lobby's Start does; true once the game runs.
    bool StartLobbySkirmish(bool bWithPerson)
    {
        if (!Start() || m_pApp->m_pLobbySession == nullptr || !m_pApp->m_pLobbySession->CreateServer(true))
            return false;
        // The build's own quick save is put aside for the test and back afterwards.
        m_QuickSave = Platform::ResolvePath(QuickSaveName());
        m_Kept = m_QuickSave.string() + ".kept";
        std::error_code error;
        std::filesystem::rename(m_QuickSave, m_Kept, error);
        CNetServer* pServer = m_pApp->m_pNetworkManager->m_pServer;
        if (pServer == nullptr || !pServer->AddPlayer("Computer 1", 1))
            return false;
        if (bWithPerson)
        {
            // A client who joined: a slot of a person, as the transport's connection makes it.
            pServer->m_ServerInfo.m_aSlots[2].SetName("Friend");
            pServer->m_ServerInfo.m_aSlots[2].m_bReady = 1;
            pServer->m_ServerInfo.m_dwPlayers = 3;
        }
        SServerInfo choices = pServer->CopyServerInfo();
        std::strncpy(choices.m_szArea, "CastelonSkirmish", sizeof(choices.m_szArea) - 1);
        choices.m_nGameType = 0;
        pServer->SetGameChoices(choices);
        pServer->StartGame();
        m_pApp->PushState(askGAME);
        if (m_pApp->m_pGlobalWorld != nullptr)
        {
            m_pApp->m_pGlobalWorld->m_strStartArea = "CastelonSkirmish";
            m_pApp->m_pGlobalWorld->m_bGlobalMission = false;
        }
        m_pApp->PopState();
        m_pApp->GetGameState()->RequestNewGame();
        m_pApp->RequestState(askGAME);
        // The area loads in the first frame; the script takes who owns what a second in.
        Frames(80);
        return m_pApp->m_pState == m_pApp->m_pGameState && m_pApp->m_pWorld != nullptr;
    }

    int LocalWood() const
    {
        CAIRivalManager* pRivals = m_pApp->m_pWorld->m_pAIRivalManager;
        const CAIGeneral* pGeneral = pRivals != nullptr ? pRivals->GetGeneral(0) : nullptr;
        return pGeneral != nullptr ? pGeneral->GetResource(1) : -1;
    }

    // Opens the console with its key, types the lines (each with Enter) and closes it again.
    void TypeConsoleLines(std::initializer_list<const char16_t*> aLines)
    {
        // The console opens in the frame after its key's messages: the lines wait for it.
        Frames(PumpedInput::PushKey(Platform::VK_OEM_3, u'`') + 1);
        int nMessages = 0;
        for (const char16_t* pszLine : aLines)
        {
            nMessages += PumpedInput::PushText(pszLine);
            nMessages += PumpedInput::PushKey(Platform::VK_RETURN);
        }
        Frames(nMessages + 1);
        Frames(PumpedInput::PushKey(Platform::VK_OEM_3, u'`') + 1);
    }

    std::filesystem::path m_QuickSave;
    std::filesystem::path m_Kept;
};

} // namespace

TEST_F(AppLobbySkirmish, AGameOfComputerPlayersSavesLoadsAndRunsTheConsoleOnOneMachine)
{
    ASSERT_TRUE(StartLobbySkirmish(false));
    ASSERT_NE(m_pApp->m_pNetworkManager->m_pServer, nullptr) << "the lobby's session runs the game";
    EXPECT_FALSE(m_pApp->IsNetworkGame());
    EXPECT_TRUE(m_pApp->IsSinglePlayerGame());

    // The console runs a command: it does not go out as chat.
    const int nWood = LocalWood();
    ASSERT_GE(nWood, 0);
    TypeConsoleLines({u"Debug 1", u"AddAllResources 500"});
    EXPECT_EQ(m_pApp->m_pConsole->GetState(), CConsole::STATE_CLOSED);
    const int nRaised = LocalWood();
    EXPECT_GE(nRaised, nWood + 500);

    // F6 writes the quick save; F9 reads it back.
    PressKey(Platform::VK_F1 + 5);
    Frames(CApp::QUICK_SAVE_FRAMES);
    ASSERT_TRUE(Platform::FileExists(QuickSaveName()));
    TypeConsoleLines({u"AddAllResources 700"});
    EXPECT_GE(LocalWood(), nRaised + 700);
    PressKey(Platform::VK_F1 + 8);
    Frames(2);
    EXPECT_EQ(LocalWood(), nRaised) << "the loaded game's stock";
    EXPECT_NE(m_pApp->m_pNetworkManager->m_pServer, nullptr);

    // Escape leaves for the main menu without the network question, and the game goes on behind
    // it; its rules still know the lobby's players.
    PressKey(Platform::VK_ESCAPE);
    Frames(3);
    EXPECT_EQ(m_pApp->m_pGUIManager->m_pMessageBox, nullptr);
    EXPECT_EQ(m_pApp->m_pState, m_pApp->m_pMenuState);
    EXPECT_TRUE(m_pApp->IsSinglePlayerGame()) << "the menu offers to resume and save";
    m_pApp->RequestState(askGAME);
    Frames(3);
    ASSERT_EQ(m_pApp->m_pState, m_pApp->m_pGameState);
    SMultiplayerSettings settings;
    ASSERT_NE(g_pMultiplayerSession, nullptr);
    ASSERT_TRUE(g_pMultiplayerSession->GetSettings(settings));
    EXPECT_TRUE(settings.m_bServer);
    EXPECT_EQ(settings.m_dwPlayers, 3u) << "the host, the lobby's computer and the area's third town";
    EXPECT_TRUE(settings.m_aSlots[1].m_bComputer);
}

// The skirmish's script opens the whole map in its first lines, before its first wait: the area's
// minimap pictures, loaded as the game starts, must not hide it again.
TEST_F(AppLobbySkirmish, TheScriptsOpeningRevealOfTheWholeMapSurvivesTheAreasStart)
{
    ASSERT_TRUE(StartLobbySkirmish(false));
    const COverhead* pOverhead = m_pApp->m_pOverhead;
    ASSERT_NE(pOverhead, nullptr);
    for (const CVector3& vPoint : {CVector3(20.0f, 20.0f, 0.0f), CVector3(1000.0f, 1000.0f, 0.0f),
                                   CVector3(712.0f, 512.0f, 0.0f), CVector3(512.0f, 900.0f, 0.0f)})
        EXPECT_TRUE(pOverhead->IsRevealedBW(vPoint)) << vPoint.x << ", " << vPoint.y;
}

TEST_F(AppLobbySkirmish, AGameWithAnotherPersonRefusesTheSaveKeysAndSaysSo)
{
    ASSERT_TRUE(StartLobbySkirmish(true));
    EXPECT_TRUE(m_pApp->IsNetworkGame());
    EXPECT_FALSE(m_pApp->IsSinglePlayerGame());
    ASSERT_NE(m_pApp->m_pOverhead, nullptr);
    CGUIStaticTextWindow* pNotice = m_pApp->m_pOverhead->m_pQuickSaveText;
    ASSERT_NE(pNotice, nullptr);

    for (uint32_t nKey : {Platform::VK_F1 + 5, Platform::VK_F1 + 8})
    {
        pNotice->SetHidden(true);
        PressKey(nKey);
        Frames(CApp::QUICK_SAVE_FRAMES);
        EXPECT_FALSE(Platform::FileExists(QuickSaveName())) << nKey;
        EXPECT_FALSE(pNotice->IsHidden()) << nKey;
        EXPECT_EQ(pNotice->GetText(), GetLocalizedText("SaveRefused_NetworkGame")) << nKey;
    }
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());

    // Escape asks before it disconnects anybody.
    PressKey(Platform::VK_ESCAPE);
    Frames(2);
    ASSERT_NE(m_pApp->m_pGUIManager->m_pMessageBox, nullptr);
    EXPECT_EQ(m_pApp->m_pGUIManager->m_pMessageBox->GetText(), GetLocalizedText("Multiplayer_QuitServer"));
    EXPECT_EQ(m_pApp->m_pState, m_pApp->m_pGameState);
}

// The lobby's skirmish saved, the program ended and started again, and the save loaded from the
// menu: no session runs, and the mission's rules still read the lobby's players from the save and
// end the game when the person's camp is gone. A file of the form before (without the settings at
// its end) still loads, as a game without them.
TEST_F(AppLobbySkirmish, ASaveReadBackAfterARestartKeepsTheLobbysPlayersAndEnds)
{
    ASSERT_TRUE(StartLobbySkirmish(false));
    // The area's third town was taken out before the save.
    g_abPlayerLost[2] = 1;
    const std::string strSave = "Saves\\LobbyRestart.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(strSave.c_str(), true));
    End();
    g_abPlayerLost[2] = 0;

    NewApp();
    ASSERT_TRUE(Start());
    Frames(5);
    ASSERT_EQ(m_pApp->GetStateKind(), askMENU);
    ASSERT_EQ(m_pApp->m_pNetworkManager->m_pServer, nullptr);
    m_pApp->RequestSaveLoadGame(strSave.c_str(), false);
    Frames(2);
    ASSERT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    m_pApp->RequestState(askGAME);
    Frames(3);
    ASSERT_EQ(m_pApp->m_pState, m_pApp->m_pGameState);
    SMultiplayerSettings settings;
    ASSERT_NE(g_pMultiplayerSession, nullptr);
    ASSERT_TRUE(g_pMultiplayerSession->GetSettings(settings)) << "the lobby's settings came back";
    EXPECT_TRUE(settings.m_bServer);
    EXPECT_EQ(settings.m_dwPlayers, 3u);
    EXPECT_FALSE(settings.m_aSlots[0].m_bComputer);
    EXPECT_TRUE(settings.m_aSlots[1].m_bComputer);
    EXPECT_EQ(g_abPlayerLost[2], 1) << "the mission's losses came back";

    // The person's camp burns down: the mission takes the person out, and with no person left the
    // game ends with its table of results.
    CAIGeneral* pCamp = m_pApp->m_pWorld->m_pAIRivalManager->GetGeneral(0);
    ASSERT_NE(pCamp, nullptr);
    for (int nClass = 0; nClass < ucNONE; ++nClass)
    {
        CEntityVector entities;
        pCamp->GetEntitiesOfClass(nClass, entities);
        for (int i = 0; i < entities.GetSize(); ++i)
            if (!entities.GetAt(i)->IsRemoved())
                entities.GetAt(i)->Damage(nullptr, 0, 100.0f * entities.GetAt(i)->GetMaxHP(), nullptr, -1, 0,
                                          nullptr, nullptr, true);
    }
    Frames(100);
    EXPECT_EQ(g_abPlayerLost[0], 1);
    ASSERT_NE(m_pApp->m_pGUIManager->m_pMessageBox, nullptr) << "the table of results";
    EXPECT_FALSE(g_pMultiplayerSession->GetSettings(settings)) << "the ended game let its settings go";

    // The same file without the block at its end, as written before: it loads, without settings.
    std::ifstream in(Platform::ResolvePath(strSave), std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    constexpr size_t BLOCK_WITH_SETTINGS = 4 + 4 + SERVER_INFO_SIZE + MULTIPLAYER_PLAYERS * 5 + 4;
    ASSERT_GT(strBytes.size(), BLOCK_WITH_SETTINGS);
    const std::string strOlder = "Saves\\LobbyOlder.sav";
    {
        std::ofstream out(Platform::ResolvePath(strOlder), std::ios::binary | std::ios::trunc);
        out.write(strBytes.data(), std::streamsize(strBytes.size() - BLOCK_WITH_SETTINGS));
    }
    ASSERT_TRUE(m_pApp->SaveLoadGame(strOlder.c_str(), false));
    EXPECT_FALSE(g_pMultiplayerSession->GetSettings(settings));
    EXPECT_EQ(g_abPlayerLost[2], 0);
    Platform::DeleteFile(strSave);
    Platform::DeleteFile(strOlder);
}
