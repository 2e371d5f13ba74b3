// The multiplayer mission scripts' callbacks on a host (and a client) of the started sample game:
// the settings, the start places, who has started, and a player's loss up to the game's end.

#include "SceneScriptGame.h"

#include "app/CApp.h"
#include "core/AppHost.h"
#include "core/LocalizedText.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/GameOverMessages.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/SessionNotices.h"
#include "net/WireBytes.h"
#include "platform/TextCodePage.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/MultiplayerCallbacks.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <algorithm>
#include <set>

namespace
{
const std::string ASSERT = "Assert in CMissionScriptManager::";

// Gives scripts a host or client to run against and reads back what they caused: messages in the
// server's outbox, the g_abPlayerLost flags, the message box on screen and the collected reports.
class MultiplayerCallbacks : public SceneScriptGame
{
protected:
    void TearDown() override
    {
        // An open box belongs to the interface of the shared game, so it is closed before the base
        // class tears down.
        if (Boxes().m_pMessageBox != nullptr)
            Boxes().CloseMessageBox();
        SceneScriptGame::TearDown();
        m_Game.MakeSinglePlayer();
        // The flags are global. One left set would make a later test's loss of that player look
        // like a second loss, which does nothing.
        std::fill(std::begin(g_abPlayerLost), std::end(g_abPlayerLost), uint8_t(0));
    }
    CGUIManager& Boxes() { return *m_Game.m_pApp->m_pGUIManager; }
    // A host whose slots hold players 0 to n - 1, those in aComputers filled by the host.
    CNetServer* Host(int nPlayers, std::set<int> aComputers = {})
    {
        CNetServer* pServer = m_Game.MakeHost();
        pServer->m_ServerInfo.m_dwPlayers = static_cast<uint32_t>(nPlayers);
        for (int i = 0; i < nPlayers; ++i)
        {
            SPlayerInfo& slot = pServer->m_ServerInfo.m_aSlots[i];
            slot.SetName(("Player" + std::to_string(i)).c_str());
            slot.m_nPlayerId = i;
            slot.m_bComputer = aComputers.count(i) != 0 ? 1 : 0;
            // Slot 0 is the host itself and a computer has no connection, so only the other people
            // count as connected. Host(3, {2}) leaves slot 1 as the only connected one.
            slot.m_bConnected = i > 0 && slot.m_bComputer == 0 ? 1 : 0;
        }
        return pServer;
    }
    std::string Call(const std::string& sExpression)
    {
        // The script waits after the assignment so that r can still be read from it.
        return Var(Start("main() { r = " + sExpression + "; EnableEvent(\"AnyKey\"); wait; }"), "r");
    }
    void Run(const std::string& sLines) { Start("main() { " + sLines + " EnableEvent(\"AnyKey\"); wait; }"); }
    CEntity* Unit(int nPlayer, float x)
    {
        // CreateUnit answers with the entity's id as text, which is turned back into a number to
        // look the entity up. Callers check the pointer before using it.
        const std::string sId = Call("CreateUnit(\"Aldor_Worker\", " + std::to_string(nPlayer) + ", " +
                                     std::to_string(x) + ", 500, 0, 0)");
        return static_cast<CEntity*>(
            m_Game.m_pApp->m_pThingRegistry->FindEntity(static_cast<uint32_t>(std::stoul(sId))));
    }
    static bool IsDead(const CEntity* pEntity) { return (pEntity->m_dwEntityFlags & efDEAD) != 0; }
    // A built worker of the player, in its general's lists as the area's units are.
    CEntity* OwnedWorker(int nPlayer, float x)
    {
        CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
        CEntity* pWorker = Unit(nPlayer, x);
        if (pWorker == nullptr)
            return nullptr;
        // The unit is marked as built and listed with its general, because the deathmatch script
        // goes by what each player owns.
        pWorker->m_dwEntityFlags |= efBUILT;
        CAIGeneral* pGeneral = rivals.GetOrCreateGeneral(nPlayer, 1);
        // Creating the unit may already have listed it; a second entry for the same worker is
        // avoided.
        if (!pGeneral->HoldsEntity(pWorker))
            pGeneral->GetClassEntities(pWorker->GetUnitClass()).Add(pWorker);
        return pWorker;
    }
    void Kill(CEntity* pEntity)
    {
        // A copy, so that the point passed to Damage does not change with the entity.
        const CVector3 vPoint = pEntity->m_vOrigin;
        pEntity->Damage(nullptr, 0, 1.0e9f, &vPoint, 0, 0, nullptr, nullptr, false);
        ASSERT_TRUE(IsDead(pEntity));
        // The death is passed on by hand and the waits are updated at once, so a script waiting
        // for it has reacted by the time Kill returns.
        m_Manager.OnEntityKilled(pEntity);
        m_Manager.UpdateWaits();
    }
    // Keeps the outbox's order and length, so an index in this list is also the index of the
    // message in the outbox.
    static std::vector<int32_t> Types(const CNetServer& server)
    {
        std::vector<int32_t> aTypes;
        for (const CNetServer::SMessage& message : server.GetOutbox())
            aTypes.push_back(message.m_nType);
        return aTypes;
    }
};

TEST_F(MultiplayerCallbacks, ThreePeopleTheFirstLossGoesOnAndTheSecondEndsTheGame)
{
    CNetServer* pServer = Host(3);
    CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    CEntity* pOne = Unit(1, 400.0f);
    CEntity* pTwo = Unit(2, 420.0f);
    ASSERT_TRUE(pOne != nullptr && pTwo != nullptr);
    for (int nPlayer = 0; nPlayer < 3; ++nPlayer)
        ASSERT_NE(rivals.GetOrCreateGeneral(nPlayer, 1), nullptr);
    // -1 names no player, yet it is accepted where -5 is reported. The tests run it before the
    // first loss and then empty the outbox, so that only messages of the losses are examined.
    Run("PlayerLost(-1);");
    pServer->ClearOutbox();

    Run("PlayerLost(1);");
    EXPECT_TRUE(IsDead(pOne));
    EXPECT_FALSE(IsDead(pTwo));
    // The loss goes first; the dying units' own messages follow it.
    const std::vector<int32_t> aSent = Types(*pServer);
    // Stops the test before the first element of an empty list is read.
    ASSERT_FALSE(aSent.empty());
    EXPECT_EQ(aSent[0], MSG_PLAYER_LOST);
    EXPECT_EQ(std::count(aSent.begin(), aSent.end(), MSG_PLAYER_LOST), 1);
    // The slot of the losing player lies 8 bytes into the message.
    EXPECT_EQ(GetWireI32(pServer->GetOutbox()[0].m_aBytes.data() + 8), 1) << "the slot";
    ASSERT_NE(Boxes().m_pMessageBox, nullptr);
    EXPECT_EQ(Boxes().m_pMessageBox->GetText(),
              TextFormatString("Multiplayer_PlayerLost", "@PLAYER@", u"Player1"));
    EXPECT_FALSE(pServer->m_bGameOverShown);

    // A second loss of the same player changes nothing.
    pServer->ClearOutbox();
    // Player 1 is already marked in g_abPlayerLost, so no message goes out again.
    Run("PlayerLost(1);");
    EXPECT_TRUE(pServer->GetOutbox().empty());

    // One player left: the results go to everyone, player 1 marked lost, and replace the box.
    Run("PlayerLost(2);");
    // Unlike the first loss, the one that ends the game leaves the loser's units alive.
    EXPECT_FALSE(IsDead(pTwo)) << "the game's end kills nobody";
    // Only the results are sent: the deciding loss has no MSG_PLAYER_LOST of its own.
    ASSERT_EQ(Types(*pServer), std::vector<int32_t>{MSG_GAME_OVER});
    // The results begin right behind the message header.
    const SGameOverStats stats =
        ReadGameOverStats(pServer->GetOutbox()[0].m_aBytes.data() + NET_MESSAGE_HEADER_SIZE);
    // In the results 1 stands for a player who lost; the remaining player 0 keeps 0.
    EXPECT_EQ(stats.m_aSlots[1].m_nResult, 1);
    EXPECT_EQ(stats.m_aSlots[2].m_nResult, 1);
    EXPECT_EQ(stats.m_aSlots[0].m_nResult, 0);
    EXPECT_TRUE(pServer->m_bGameOverShown);
    ASSERT_NE(Boxes().m_pMessageBox, nullptr);
    EXPECT_EQ(Boxes().m_pMessageBox->GetTitle(),
              GetLocalizedText("Multiplayer_GameOverStatistics_WindowHeader"));
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MultiplayerCallbacks, TheLastPersonsLossEndsTheGameWithComputersLeft)
{
    // Player 0 is the only person. Two computers would still be left to play, but the game goes on
    // only while a person is in it.
    CNetServer* pServer = Host(3, {1, 2});
    Run("PlayerLost(-1);");
    pServer->ClearOutbox();
    Run("PlayerLost(0);");
    EXPECT_EQ(Types(*pServer), std::vector<int32_t>{MSG_GAME_OVER});
    EXPECT_TRUE(pServer->m_bGameOverShown);
}

TEST_F(MultiplayerCallbacks, LossesOutOfRangeOrOffTheHostAreReportedAndChangeNothing)
{
    CNetServer* pServer = Host(2);
    Run("PlayerLost(-1);");
    pServer->ClearOutbox();
    // With two players the valid numbers are 0 and 1, so 2 is the first beyond the range.
    Run("PlayerLost(2); PlayerLost(99); PlayerLost(-5);");
    EXPECT_TRUE(pServer->GetOutbox().empty());
    EXPECT_EQ(std::count(std::begin(g_abPlayerLost), std::end(g_abPlayerLost), 1), 0);
    const std::string sRange = ASSERT +
                               "PlayerLostCB, exp='in_vecArguments[0].GetInt() >= 0 && "
                               "in_vecArguments[0].GetInt() < int(SERVER->GetServerInfo().m_dwPlayers)'";
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{sRange, sRange, sRange}));

    // A client neither reports nor acts.
    m_Game.MakeClient();
    // The number 1 would be valid on the host; here it is ignored because the game is a client.
    Run("PlayerLost(1);");
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(g_abPlayerLost[1], 0);
}

TEST_F(MultiplayerCallbacks, PlacesAreARandomOrderOfTheFirstNAndTheRestReadZero)
{
    // With -1 as the first argument the call draws the places for the number of players given
    // second; with a player's number it reads that player's place.
    Run("GetPlayerPlaceIndex(-1, 4);");
    // A set drops duplicates, so four calls that fill it with 0 to 3 prove that each place was
    // given exactly once, whatever the order.
    std::set<std::string> aPlaces;
    for (int i = 0; i < 4; ++i)
        aPlaces.insert(Call("GetPlayerPlaceIndex(" + std::to_string(i) + ")"));
    EXPECT_EQ(aPlaces, (std::set<std::string>{"0", "1", "2", "3"}));
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(Call("GetPlayerPlaceIndex(" + std::to_string(i) + ")"), "0") << i;
    EXPECT_TRUE(TakeReports().empty());

    // Outside the table of ten: reported, nothing drawn or read.
    Run("GetPlayerPlaceIndex(-1, 11); GetPlayerPlaceIndex(-1, 0);");
    // The last valid index is 9; a refused read still answers "0".
    EXPECT_EQ(Call("GetPlayerPlaceIndex(10)"), "0");
    const std::string sCount = ASSERT + "GetPlayerPlaceIndexCB, exp='in_vecArguments[1].GetInt() >= 1 && "
                                        "in_vecArguments[1].GetInt() <= MAX_PLAYERS'";
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{
                                 sCount, sCount,
                                 ASSERT + "GetPlayerPlaceIndexCB, exp='in_vecArguments[0].GetInt() >= 0 && "
                                          "in_vecArguments[0].GetInt() < MAX_PLAYERS'"}));
    std::set<std::string> aAgain;
    for (int i = 0; i < 4; ++i)
        aAgain.insert(Call("GetPlayerPlaceIndex(" + std::to_string(i) + ")"));
    EXPECT_EQ(aAgain, aPlaces) << "a refused draw keeps the places";
}

TEST_F(MultiplayerCallbacks, TheSettingsAreTheHostsAndAClientIsReported)
{
    CNetServer* pServer = Host(3, {2});
    // Slot 0 gets nation 2, which reads "Tesmar", and slot 1 gets 3, which has no name and reads
    // as empty. Slot 2 keeps the value it had and reads "Aldor".
    pServer->m_ServerInfo.m_aSlots[0].m_nNation = 2;
    pServer->m_ServerInfo.m_aSlots[1].m_nNation = 3;
    pServer->m_ServerInfo.m_nCondition = 2;
    pServer->m_ServerInfo.m_nDefendingPlayer = 1;
    struct SCase
    {
        const char* m_pszCall;
        const char* m_pszResult;
    };
    // The duration 2400 is not set in this test; it is what the host has from the start.
    const SCase aCases[] = {
        {"GetNumberOfPlayers()", "3"},     {"GetGameDuration()", "2400"},      {"GetVictoryCondition()", "2"},
        {"GetDefendingPlayer()", "1"},     {"GetPlayerNational(0)", "Tesmar"}, {"GetPlayerNational(1)", ""},
        {"GetPlayerNational(2)", "Aldor"},
    };
    for (const SCase& test : aCases)
        EXPECT_EQ(Call(test.m_pszCall), test.m_pszResult) << test.m_pszCall;
    EXPECT_TRUE(TakeReports().empty());

    // A defending slot outside the table defends for nobody; a duration no integer holds is 0.
    pServer->m_ServerInfo.m_nDefendingPlayer = 12;
    // 1e20 is far above the largest 32-bit integer, about 2.1e9, so it cannot be converted and has
    // to be caught first.
    pServer->m_ServerInfo.m_fDuration = 1e20f;
    EXPECT_EQ(Call("GetDefendingPlayer()"), "-1");
    EXPECT_EQ(Call("GetGameDuration()"), "0");

    m_Game.MakeClient();
    // The number of players is answered on the host only; elsewhere the call gives "0" and one
    // report.
    EXPECT_EQ(Call("GetNumberOfPlayers()"), "0");
    EXPECT_EQ(TakeReports(), std::vector<std::string>{ASSERT + "GetNumberOfPlayersCB, exp='IS_SERVER'"});
}

TEST_F(MultiplayerCallbacks, AllStartedSkipsGoneAndComputerSlotsAndWaitsForConfirmations)
{
    CNetServer* pServer = Host(4, {2});
    for (int i = 0; i < 4; ++i)
        pServer->m_ServerInfo.m_aSlots[i].m_bStarted = 1;
    pServer->m_ServerInfo.m_aSlots[2].m_bStarted = 0; // a computer player
    pServer->m_ServerInfo.m_aSlots[3].m_bStarted = 0;
    pServer->m_ServerInfo.m_aSlots[3].m_bGone = 1;
    // Neither slot 2, a computer, nor slot 3, whose player is gone, has started, but both are
    // passed over; players 0 and 1 have.
    EXPECT_EQ(Call("AllPlayersStarted()"), "1");
    // Slot 1 is a person still in the game, so this one flag is enough to turn the answer.
    pServer->m_ServerInfo.m_aSlots[1].m_bStarted = 0;
    EXPECT_EQ(Call("AllPlayersStarted()"), "0");

    // A client answers from its copy of the settings and waits for nothing else.
    CNetClient* pClient = m_Game.MakeClient();
    pClient->m_ServerInfo.m_dwPlayers = 2;
    pClient->m_ServerInfo.m_aSlots[0].m_bStarted = 1;
    pClient->m_ServerInfo.m_aSlots[1].m_bStarted = 1;
    EXPECT_EQ(Call("AllPlayersStarted()"), "1");
}
} // namespace

TEST_F(MultiplayerCallbacks, TheSampleDeathmatchTakesOutWhoLostAllAndEndsWithOneLeft)
{
    // The host owns nothing and only watches; a computer player and a client each have a worker.
    CNetServer* pServer = Host(3, {1});
    // Player 0 gets a general too, but no worker, so that it is in the game and yet owns nothing.
    CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    for (int nPlayer = 0; nPlayer < 3; ++nPlayer)
        ASSERT_NE(rivals.GetOrCreateGeneral(nPlayer, 1), nullptr);
    CEntity* pComputers = OwnedWorker(1, 400.0f);
    CEntity* pClients = OwnedWorker(2, 420.0f);
    ASSERT_TRUE(pComputers != nullptr && pClients != nullptr);
    CStateClock* pClock = g_pAppHost->GetStateOfKind(askGAME);
    ASSERT_NE(pClock, nullptr);
    // The clock belongs to the running game and not to the fixture, so its time is kept here and
    // put back at the end.
    const double dOldTime = pClock->m_dGameTime;
    pClock->m_dGameTime = 100.0;
    const int nId =
        m_Manager.StartScript("Data\\Areas\\CastelonSkirmish\\CastelonSkirmish_Multiplayer_Deathmatch.dsc");
    ASSERT_GT(nId, 0);
    // Who owns what is taken a second into the game.
    pClock->m_dGameTime = 101.0;
    m_Manager.UpdateWaits();
    pServer->ClearOutbox();
    Kill(pComputers);
    // One bit for each player who owned something: 2 for player 1 and 4 for player 2 make 6.
    EXPECT_EQ(Var(nId, "owners"), "6") << "players 1 and 2";
    std::vector<int32_t> aSent = Types(*pServer);
    EXPECT_EQ(std::count(aSent.begin(), aSent.end(), MSG_PLAYER_LOST), 1);
    EXPECT_EQ(g_abPlayerLost[1], 1);
    EXPECT_EQ(g_abPlayerLost[0], 0) << "owning nothing from the start is not a loss";
    EXPECT_FALSE(pServer->m_bGameOverShown);

    pServer->ClearOutbox();
    // With player 2 beaten, only the host is left, and the script ends the game although the host
    // never owned a unit.
    Kill(pClients);
    aSent = Types(*pServer);
    EXPECT_EQ(std::count(aSent.begin(), aSent.end(), MSG_GAME_OVER), 1);
    EXPECT_TRUE(pServer->m_bGameOverShown);
    EXPECT_TRUE(TakeReports().empty());
    pClock->m_dGameTime = dOldTime;
}

// A lobby game of two people on an area of three towns: the third, which no slot took, plays as a
// computer player. When the client leaves, the host has not won while that town stands; the game
// ends when it falls, and its results list all three.
TEST_F(MultiplayerCallbacks, ALeavingClientEndsNothingWhileTheAreasComputerPlayerHoldsOut)
{
    // Only two slots are taken, while the workers below belong to three players; the third is the
    // one the server has to adopt.
    CNetServer* pServer = Host(2);
    pServer->m_bGameStarted = true;
    CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    CEntity* pHosts = OwnedWorker(0, 380.0f);
    CEntity* pClients = OwnedWorker(1, 400.0f);
    CEntity* pComputers = OwnedWorker(2, 420.0f);
    ASSERT_TRUE(pHosts != nullptr && pClients != nullptr && pComputers != nullptr);
    // Only the three players of the game have generals.
    for (int i = 0; i < rivals.GetGeneralCount(); ++i)
        ASSERT_LT(rivals.GetGeneralAt(i)->GetPlayer(), 3);

    pServer->ClearOutbox();
    // Player 2 has a general but no slot, so the count goes from 2 to 3 and slot 2 is filled in as
    // a computer. This has to happen before the script starts, which reads the number of players.
    pServer->AdoptComputerPlayers();
    ASSERT_EQ(pServer->m_ServerInfo.m_dwPlayers, 3u);
    const SPlayerInfo& adopted = pServer->m_ServerInfo.m_aSlots[2];
    EXPECT_EQ(adopted.m_nPlayerId, 2);
    EXPECT_EQ(adopted.m_bComputer, 1);
    EXPECT_EQ(adopted.m_bGone, 0);
    const std::u16string strComputer = GetLocalizedText("Menu_Multiplayer_AIPlayerName2");
    // The slot holds its name in the narrow code page, so the localized text is converted before
    // the two are compared.
    EXPECT_EQ(SlotName(adopted), Platform::WideToNarrow(strComputer));
    EXPECT_EQ(Types(*pServer), std::vector<int32_t>{MSG_SERVER_INFO}) << "the clients learn of it";
    pServer->ClearOutbox();
    pServer->AdoptComputerPlayers();
    EXPECT_EQ(pServer->m_ServerInfo.m_dwPlayers, 3u) << "once";
    EXPECT_TRUE(pServer->GetOutbox().empty());

    CStateClock* pClock = g_pAppHost->GetStateOfKind(askGAME);
    ASSERT_NE(pClock, nullptr);
    const double dOldTime = pClock->m_dGameTime;
    pClock->m_dGameTime = 200.0;
    const int nId =
        m_Manager.StartScript("Data\\Areas\\CastelonSkirmish\\CastelonSkirmish_Multiplayer_Deathmatch.dsc");
    ASSERT_GT(nId, 0);
    pClock->m_dGameTime = 201.0;
    m_Manager.UpdateWaits();
    EXPECT_EQ(Var(nId, "players"), "3");
    // All three own a worker: 1 + 2 + 4 = 7.
    EXPECT_EQ(Var(nId, "owners"), "7");

    // The client leaves: its slot is gone and its units die.
    pServer->m_ServerInfo.m_aSlots[1].m_bGone = 1;
    pServer->m_ServerInfo.m_aSlots[1].m_bConnected = 0;
    pServer->ClearOutbox();
    Kill(pClients);
    EXPECT_EQ(g_abPlayerLost[1], 1);
    // Two players remain, the host and the adopted computer, so the loss of player 1 decides
    // nothing yet.
    EXPECT_FALSE(pServer->m_bGameOverShown) << "the computer player still holds its town";
    std::vector<int32_t> aSent = Types(*pServer);
    EXPECT_EQ(std::count(aSent.begin(), aSent.end(), MSG_GAME_OVER), 0);

    pServer->ClearOutbox();
    Kill(pComputers);
    aSent = Types(*pServer);
    // Other messages, such as those of the dying worker, may come before the results, so they are
    // searched for and not expected first.
    const auto itOver = std::find(aSent.begin(), aSent.end(), MSG_GAME_OVER);
    ASSERT_NE(itOver, aSent.end());
    EXPECT_TRUE(pServer->m_bGameOverShown);
    const SGameOverStats stats =
        ReadGameOverStats(pServer->GetOutbox()[static_cast<size_t>(itOver - aSent.begin())].m_aBytes.data() +
                          NET_MESSAGE_HEADER_SIZE);
    EXPECT_EQ(stats.m_aSlots[0].m_nResult, 0);
    // The player who left and the beaten computer are both listed as losers, and the host is not.
    EXPECT_EQ(stats.m_aSlots[1].m_nResult, 1);
    EXPECT_EQ(stats.m_aSlots[2].m_nResult, 1);
    ASSERT_NE(Boxes().m_pMessageBox, nullptr);
    // The table shown on the host must name all three, including the player who left and the
    // computer that never joined through the lobby.
    const std::u16string strTable = Boxes().m_pMessageBox->GetText();
    for (const std::u16string& strName :
         {std::u16string(u"Player0"), std::u16string(u"Player1"), strComputer})
        EXPECT_NE(strTable.find(strName), std::u16string::npos);
    EXPECT_TRUE(TakeReports().empty());
    pClock->m_dGameTime = dOldTime;
}
