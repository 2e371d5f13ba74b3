// The host's and the client's sessions over the in-memory network: joining and the slot table,
// the received queue's holds, the host's numbered send queues, the client's ordered delivery and
// ping, the lobby records, a disconnection, a peer that never speaks, a host that falls silent,
// the client's list of hosts, and a long lossy run in which every guaranteed message arrives once
// and in order.

#include "SilentPeer.h"
#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/GameSettings.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "platform/NetTransportFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Platform::CFakeNetwork;

namespace
{

// A chat line from the host whose sender field carries a tag: what the client applies, in order.
std::array<uint8_t, CHAT_MESSAGE_SIZE> TaggedChat(int32_t nTag)
{
    // The header's 8 bytes stay zero here, for FromHost or the sending host to fill. The tag sits
    // at offset 8 and a single 'x' at offset 12, and the zeros behind it end the text.
    std::array<uint8_t, CHAT_MESSAGE_SIZE> aMessage{};
    PutWireI32(aMessage.data() + 8, nTag);
    PutWireU16(aMessage.data() + 12, 'x');
    return aMessage;
}

// A whole host message as the client receives it: header with flag and sequence.
std::vector<uint8_t> FromHost(int32_t nType, std::vector<uint8_t> aBytes, bool bGuaranteed,
                              uint32_t dwSequence)
{
    // The sequence goes into bytes 4 to 7 after the header is filled, so whatever the filler left
    // there is replaced. Sender 0 is the host's slot and destination 1 the first client's.
    FillNetHeader(aBytes.data(), nType, bGuaranteed, 0, 1);
    PutWireU32(aBytes.data() + 4, dwSequence);
    return aBytes;
}

std::vector<uint8_t> ChatFromHost(int32_t nTag, uint32_t dwSequence, bool bGuaranteed = true)
{
    // The result is returned by value, and tests pass its data() straight into HandleReceived.
    // That works because the temporary vector lives until the whole call expression ends; a
    // pointer kept longer would dangle.
    const auto aChat = TaggedChat(nTag);
    return FromHost(MSG_CHAT, std::vector<uint8_t>(aChat.begin(), aChat.end()), bGuaranteed, dwSequence);
}

std::vector<uint8_t> StateBatch(uint32_t dwEcho, uint32_t dwSequence)
{
    // The echo at offset 8 tells the client how many of its orders the host has taken, which is
    // what its ping is worked out from. The batch goes out not guaranteed, so its sequence names a
    // place in the guaranteed stream and uses up no number.
    std::vector<uint8_t> aBatch(STATE_UPDATE_FIXED_SIZE, 0);
    PutWireU32(aBatch.data() + 8, dwEcho);
    return FromHost(MSG_STATE_UPDATE, aBatch, false, dwSequence);
}

// A client message as the host receives it from a slot.
std::vector<uint8_t> FromSlot(int nSlot, int32_t nType, std::vector<uint8_t> aBytes,
                              uint8_t byDestination = 0)
{
    FillNetHeader(aBytes.data(), nType, true, static_cast<uint8_t>(nSlot), byDestination);
    return aBytes;
}

// One real host and any number of real clients run over a network in memory. Time moves only when
// a test moves g_AppClock, and the state flags here are shared by every session given to Prepare,
// so a test cannot put the host in the game and leave such a client out of it.
class NetSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is a global that other tests read too, so it is saved here and put back in
        // TearDown. Without that, the times set by one test would leak into the next.
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        // Port 0 is passed in, so clients must ask GetPort for the one to connect to.
        ASSERT_TRUE(m_Server.Host(m_Network.CreateTransport(), 0, "Alice"));
        Prepare(m_Server);
        m_Server.m_pfnKillPlayerUnits = [this](int nPlayer) { m_aKilled.push_back(nPlayer); };
    }
    void TearDown() override { g_AppClock = m_SavedClock; }

    void Prepare(CNetSession& session)
    {
        // The callbacks read the fixture's members when they are called, so changing m_bInGame or
        // m_bLoading takes effect in the next update. Notices of all sessions land in one list in
        // the order they come; tests that count them must allow for the host and each client
        // adding their own.
        session.m_pfnIsInGameState = [this] { return m_bInGame; };
        session.m_pfnIsLoadingScreen = [this] { return m_bLoading; };
        session.m_pfnNotice = [this](const std::string& strText) { m_aNotices.push_back(strText); };
    }

    CNetClient& Join(const char* pszName)
    {
        // Clients are held by pointer, so the reference returned here and the one captured by the
        // listener stay valid when the vector grows with the next Join.
        m_aClients.push_back(std::make_unique<CNetClient>());
        CNetClient& client = *m_aClients.back();
        Prepare(client);
        // The listener is added before connecting, so no chat line can come before somebody
        // records it. Each entry keeps the client's address, by which ChatsOf picks out its lines.
        client.m_aChatListeners.push_back(
            [this, &client](int nTag, const std::u16string&) {
                m_aChats.push_back({&client, nTag});
            });
        EXPECT_TRUE(client.Connect(m_Network.CreateTransport(), "127.0.0.1", m_Server.GetPort(), pszName));
        // Three frames are enough for a join that is accepted. A refused client is returned all
        // the same, so a test that needs the connection must check IsConnected itself.
        Frames(3);
        return client;
    }

    // One frame of everyone: the host, each client, then the network moves.
    void Frames(int nFrames, uint32_t dwMs = 33)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            // The clock moves first, then the sessions run, and the network moves last by the same
            // span. What a session sends in its update therefore travels within that frame. With
            // the default 33 ms, 30 frames make 0.99 s.
            g_AppClock.dFrameTime = dwMs / 1000.0;
            g_AppClock.dTime += g_AppClock.dFrameTime;
            m_Server.Update();
            for (auto& pClient : m_aClients)
                pClient->Update();
            m_Network.Advance(dwMs);
        }
    }

    std::vector<int> ChatsOf(const CNetClient& client) const
    {
        std::vector<int> aTags;
        for (const auto& chat : m_aChats)
            if (chat.first == &client)
                aTags.push_back(chat.second);
        return aTags;
    }

    // Members are destroyed in reverse order, so the clients go first, then the server, and the
    // network that made their transports goes last. Keep this order when adding members.
    CFakeNetwork m_Network{42};
    CNetServer m_Server;
    std::vector<std::unique_ptr<CNetClient>> m_aClients;
    std::vector<std::pair<const CNetClient*, int>> m_aChats;
    std::vector<std::string> m_aNotices;
    std::vector<int> m_aKilled;
    bool m_bInGame = false;
    bool m_bLoading = false;
    SAppClock m_SavedClock;
};

TEST_F(NetSessionTest, JoiningFillsSlotsAndTheLobbyRecordsTravel)
{
    CNetClient& bob = Join("Bob");
    ASSERT_TRUE(bob.IsConnected());
    const SPlayerInfo slot = m_Server.GetSlot(1);
    EXPECT_STREQ("Bob", slot.m_szName) << "the client's PlayerInfo follows its connection";
    EXPECT_TRUE(slot.m_bConnected);
    // The host itself takes slot 0 and is counted, so one client makes two players and Bob is
    // found in slot 1.
    EXPECT_EQ(2u, m_Server.GetServerInfo().m_dwPlayers);
    Frames(3);
    ASSERT_EQ(2u, bob.GetServerInfo().m_dwPlayers) << "every lobby change sends the settings";
    EXPECT_STREQ("Alice", bob.GetServerInfo().m_aSlots[0].m_szName);
    EXPECT_TRUE(m_Server.AreAllConfirmed());
}

TEST_F(NetSessionTest, TenthClientJoinsAfterStartAndQueriesAreRefused)
{
    // Nine clients and the host fill all ten slots, so the client joined after this loop is the
    // eleventh player and is turned away without changing the count.
    for (int i = 0; i < 9; ++i)
        Join("C");
    EXPECT_EQ(10u, m_Server.GetServerInfo().m_dwPlayers);
    uint32_t dwSession = 0;
    std::string strName;
    EXPECT_FALSE(m_Server.OnHostQuery(dwSession, strName)) << "a full table is not offered";
    CNetClient& eleventh = Join("Late");
    EXPECT_FALSE(eleventh.IsConnected());
    EXPECT_EQ(10u, m_Server.GetServerInfo().m_dwPlayers);

    // A second host on its own network has free slots, so its refusals after StartGame can only
    // come from the running game and not from a full table.
    CNetServer other;
    CFakeNetwork network(7);
    ASSERT_TRUE(other.Host(network.CreateTransport(), 0, "Host"));
    EXPECT_TRUE(other.OnHostQuery(dwSession, strName));
    EXPECT_EQ("Host", strName);
    other.StartGame();
    EXPECT_FALSE(other.OnHostQuery(dwSession, strName));
    EXPECT_FALSE(other.OnPeerConnecting(0)) << "no joining a game that runs";
}

TEST_F(NetSessionTest, StartGameNumbersSlotsAndReachesOnlyConnectedOnes)
{
    CNetClient& gone = Join("Gone");
    CNetClient& second = Join("Two");
    CNetClient& third = Join("Three");
    // Closing alone is not enough: the frames let the host hear of it and mark slot 1 as gone
    // before StartGame hands out the player numbers.
    gone.Close();
    Frames(3);
    int nStarts = 0;
    for (CNetClient* pClient : {&second, &third})
        pClient->m_aStartGameListeners.push_back([&nStarts] { ++nStarts; });
    m_Server.StartGame();
    // Player numbers run on over the slots still connected. Slot 1 has left and gets -1, so slots
    // 2 and 3 become players 1 and 2; from here on a slot and a player number may differ.
    const int anExpected[] = {0, -1, 1, 2};
    for (int nSlot = 0; nSlot < 4; ++nSlot)
        EXPECT_EQ(anExpected[nSlot], m_Server.GetSlot(nSlot).m_nPlayerId) << nSlot;
    Frames(5);
    EXPECT_EQ(2, nStarts) << "the gone slot gets no StartGame";
    EXPECT_EQ(1, second.m_LocalPlayer.m_nPlayerId);
    EXPECT_EQ(2, third.m_LocalPlayer.m_nPlayerId);
    EXPECT_TRUE(second.IsGameStarted());
}

TEST_F(NetSessionTest, AReusedSlotStartsAtSequenceZero)
{
    CNetClient& first = Join("First");
    Frames(5);
    // The first client must have used up some sequence numbers, or a counter that was never set
    // back would go unnoticed further down.
    EXPECT_GT(m_Server.GetSlot(1).m_dwGuaranteedSequence, 0u);
    first.Close();
    Frames(3);
    EXPECT_TRUE(m_Server.GetSlot(1).m_bGone);
    CNetClient& again = Join("Again");
    Frames(5);
    EXPECT_EQ(2u, m_Server.GetServerInfo().m_dwPlayers) << "the gone slot is taken again";
    EXPECT_STREQ("Again", m_Server.GetSlot(1).m_szName);
    // A new client expects its first guaranteed message to be number 0. If the slot went on from
    // the old count, the client would hold each message as too early and apply none.
    EXPECT_EQ(again.GetExpectedSequence(), m_Server.GetSlot(1).m_dwGuaranteedSequence)
        << "the new client applied every message from 0 on";
}

TEST_F(NetSessionTest, PlayerInfoChoicesAreCheckedOnTheHost)
{
    Join("Bob");
    struct SCase
    {
        const char* m_pszName;
        bool m_bStarted; // the game runs when it arrives
        int32_t m_nNation, m_nColor;
        uint8_t m_bReady, m_bStartedFlag;
        int32_t m_nWantNation, m_nWantColor;
        uint8_t m_bWantReady, m_bWantStarted;
    };
    // The rows run in order on the same slot, and each builds on what the one before left. Nation
    // 3 and colour 8 are out of range, so 2 and 5 from the first row must still stand, and they
    // stand again after the -1 row.
    const SCase aCases[] = {
        {"choices in range", false, 2, 5, 1, 1, 2, 5, 1, 0},
        {"out of range kept", false, 3, 8, 1, 0, 2, 5, 1, 0},
        {"negative kept", false, -1, -1, 0, 0, 2, 5, 0, 0},
        {"ready only in the lobby", true, 1, 0, 1, 0, 1, 0, 0, 0},
        {"started after the start", true, 1, 0, 0, 1, 1, 0, 0, 1},
        {"started cannot go back", true, 1, 0, 0, 0, 1, 0, 0, 1},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszName);
        // The game starts once, at the first row that wants it, and cannot be stopped again. Rows
        // for the lobby must therefore stay above the rows for the running game.
        if (test.m_bStarted && !m_Server.IsGameStarted())
            m_Server.StartGame();
        std::vector<uint8_t> aMessage(PLAYER_INFO_MESSAGE_SIZE, 0);
        SPlayerInfo info;
        std::memset(info.m_szName, 'N', sizeof(info.m_szName)); // no terminating zero
        info.m_nNation = test.m_nNation;
        info.m_nColor = test.m_nColor;
        info.m_bReady = test.m_bReady;
        info.m_bStarted = test.m_bStartedFlag;
        WritePlayerInfo(info, aMessage.data() + 8);
        aMessage[8 + 31] = 'N'; // the writer ends names; a hostile client does not
        ASSERT_TRUE(m_Server.HandleReceived(FromSlot(1, MSG_PLAYER_INFO, aMessage).data(), aMessage.size()));
        const SPlayerInfo slot = m_Server.GetSlot(1);
        // The name field holds 32 bytes. All of them arrive as 'N', so 31 letters left in the slot
        // show that the host put the ending zero into the last byte itself.
        EXPECT_EQ(std::string(31, 'N'), slot.m_szName);
        EXPECT_EQ(test.m_nWantNation, slot.m_nNation);
        EXPECT_EQ(test.m_nWantColor, slot.m_nColor);
        EXPECT_EQ(test.m_bWantReady, slot.m_bReady);
        EXPECT_EQ(test.m_bWantStarted, slot.m_bStarted);
    }
}

TEST_F(NetSessionTest, HostRefusesWhatClientsMayNotSend)
{
    Join("Bob");
    // The record is all zeros, so its name is empty. Had the host taken any of these PlayerInfo
    // messages for slot 1, the check of Bob's name at the end would fail.
    const std::vector<uint8_t> aPlayerInfo(PLAYER_INFO_MESSAGE_SIZE, 0);
    struct SCase
    {
        const char* m_pszName;
        std::vector<uint8_t> m_aMessage;
    };
    const std::vector<SCase> aCases = {
        {"to another slot", FromSlot(1, MSG_PLAYER_INFO, aPlayerInfo, 2)},
        {"to everyone", FromSlot(1, MSG_PLAYER_INFO, aPlayerInfo, 255)},
        {"a size not its own",
         FromSlot(1, MSG_PLAYER_INFO, std::vector<uint8_t>(PLAYER_INFO_MESSAGE_SIZE + 1))},
        {"a host's message", FromSlot(1, MSG_SERVER_INFO, std::vector<uint8_t>(SERVER_INFO_MESSAGE_SIZE))},
        {"an entity anywhere", FromSlot(1, MSG_CREATE_ENTITY_ON_GROUND, std::vector<uint8_t>(28))},
        {"from the host's own slot", FromSlot(0, MSG_PLAYER_INFO, aPlayerInfo)},
    };
    // HandleReceived is called directly, with no frame in between, so its result belongs to this
    // one message and false means it was refused.
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszName);
        EXPECT_FALSE(m_Server.HandleReceived(test.m_aMessage.data(), test.m_aMessage.size()));
    }
    EXPECT_STREQ("Bob", m_Server.GetSlot(1).m_szName);
}

TEST_F(NetSessionTest, EveryByteHeardIsCountedRefusedOnesToo)
{
    CNetClient& bob = Join("Bob");
    Frames(3);
    const uint64_t qwBefore = bob.GetReceivedBytes();
    EXPECT_GE(qwBefore, SERVER_INFO_MESSAGE_SIZE) << "the settings came with the join";
    // The plain line carries the number the client expects next, so it is accepted. The copy with
    // one byte more has the wrong size for a chat and is refused, which adds one to the refused
    // count while both lengths are added to the bytes received.
    const std::vector<uint8_t> aChat = ChatFromHost(0, bob.GetExpectedSequence());
    std::vector<uint8_t> aTooLong = aChat;
    aTooLong.push_back(0);
    const uint32_t dwRefused = bob.GetRefusedCount();
    // The messages enter through OnReceive, where the transport hands them over, because the byte
    // count under test includes those that are refused. No frame runs, so no other traffic can
    // change the sum.
    bob.OnReceive(0, aChat.data(), aChat.size());
    bob.OnReceive(0, aTooLong.data(), aTooLong.size());
    EXPECT_EQ(dwRefused + 1, bob.GetRefusedCount());
    EXPECT_EQ(qwBefore + 2 * CHAT_MESSAGE_SIZE + 1, bob.GetReceivedBytes());
}

TEST_F(NetSessionTest, GuaranteedMessagesApplyInOrderEachConfirmed)
{
    CNetClient& bob = Join("Bob");
    Frames(5);
    const uint32_t dwBase = bob.GetExpectedSequence();
    const size_t nChatsBefore = ChatsOf(bob).size();
    // 0, 2, 3, 1 relative to what the client expects, then 2 again.
    for (uint32_t dwOffset : {0u, 2u, 3u, 1u, 2u})
        bob.HandleReceived(ChatFromHost(static_cast<int32_t>(dwOffset), dwBase + dwOffset).data(),
                           CHAT_MESSAGE_SIZE);
    // Message 0 applies at once; 2 and 3 come early and are held. Message 1 closes the gap and
    // releases both, and the second 2 is behind by then and is dropped. Four applied messages move
    // the expected number on by 4 and leave nothing held.
    const std::vector<int> aAll = ChatsOf(bob);
    const std::vector<int> aApplied(aAll.begin() + static_cast<std::ptrdiff_t>(nChatsBefore), aAll.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), aApplied);
    EXPECT_EQ(dwBase + 4, bob.GetExpectedSequence());
    EXPECT_EQ(0u, bob.GetEarlyCount());
}

TEST_F(NetSessionTest, NonGuaranteedWaitForTheGuaranteedBeforeThem)
{
    CNetClient& bob = Join("Bob");
    Frames(5);
    // A message that is not guaranteed carries the number of the guaranteed one that would come
    // next. One above what the client expects means an earlier guaranteed message is still
    // missing, so it is refused; an equal or lower number may be applied.
    const uint32_t dwExpected = bob.GetExpectedSequence();
    EXPECT_FALSE(bob.HandleReceived(ChatFromHost(9, dwExpected + 1, false).data(), CHAT_MESSAGE_SIZE));
    EXPECT_TRUE(bob.HandleReceived(ChatFromHost(8, dwExpected, false).data(), CHAT_MESSAGE_SIZE));
    EXPECT_TRUE(bob.HandleReceived(ChatFromHost(7, dwExpected - 1, false).data(), CHAT_MESSAGE_SIZE));
}

TEST_F(NetSessionTest, PingComesFromTheEchoedOrderAndSurvivesEchoesBeyondIt)
{
    CNetClient& bob = Join("Bob");
    Frames(5);
    std::vector<uint8_t> aOrder(20, 0);
    // Three orders go out at 1.0, 1.2 and 1.5 s and count as numbers 1, 2 and 3. The PlayerInfo
    // sent while joining takes no number in this count.
    for (double dTime : {1.0, 1.2, 1.5})
    {
        g_AppClock.dTime = dTime;
        ASSERT_TRUE(bob.Send(203, aOrder.data(), 20, true));
    }
    g_AppClock.dTime = 2.0;
    const uint32_t dwExpected = bob.GetExpectedSequence();
    // Echo 2 answers the order sent at 1.2 s, and the clock stands at 2.0 s, so the ping is 0.8 s.
    bob.HandleReceived(StateBatch(2, dwExpected).data(), STATE_UPDATE_FIXED_SIZE);
    EXPECT_NEAR(0.8, bob.GetPing(), 1e-5);
    // An echo far past the last order sent empties the queue and stops there.
    bob.HandleReceived(StateBatch(1000, dwExpected).data(), STATE_UPDATE_FIXED_SIZE);
    // The third order, sent at 1.5 s, would have given 0.5 s. The ping stays at 0.8 because an
    // echo beyond the last order matches none of them, though it clears those waiting.
    EXPECT_NEAR(0.8, bob.GetPing(), 1e-5);
    g_AppClock.dTime = 3.0;
    bob.Send(203, aOrder.data(), 20, true);
    g_AppClock.dTime = 3.5;
    // The order sent at 3.0 s is number 4, even though the echo before it said 1000. Its echo at
    // 3.5 s gives 0.5 s.
    bob.HandleReceived(StateBatch(4, dwExpected).data(), STATE_UPDATE_FIXED_SIZE);
    EXPECT_NEAR(0.5, bob.GetPing(), 1e-5) << "the next order is numbered on from the last sent";
}

TEST_F(NetSessionTest, ReconnectingForgetsTheOldConnectionsOrdering)
{
    CNetClient& bob = Join("Bob");
    Frames(5);
    const uint32_t dwExpected = bob.GetExpectedSequence();
    // Number 3 past the expected one leaves a gap, so the line is held as early. This gives the
    // reconnection something to forget.
    bob.HandleReceived(ChatFromHost(1, dwExpected + 3).data(), CHAT_MESSAGE_SIZE);
    ASSERT_EQ(1u, bob.GetEarlyCount());
    ASSERT_TRUE(bob.Connect(m_Network.CreateTransport(), "127.0.0.1", m_Server.GetPort(), "Bob"));
    // These are read before any frame runs, so nothing of the new connection has arrived yet and
    // the zeros come from Connect itself. A held message of the old connection could otherwise be
    // applied when the new numbering reached it.
    EXPECT_EQ(0u, bob.GetExpectedSequence());
    EXPECT_EQ(0u, bob.GetEarlyCount());
    bob.Close();
    EXPECT_EQ(0u, bob.GetEarlyCount());
}

TEST_F(NetSessionTest, MessagesBehindStartGameWaitForTheGameState)
{
    CNetClient& bob = Join("Bob");
    Frames(3);
    m_Server.StartGame();
    const auto aChat = TaggedChat(77);
    // The chat is queued in the same frame as StartGame and so gets a later number. The client
    // takes StartGame but holds what follows until it is in the game state, since such messages
    // may need the loaded game.
    m_Server.SendToAll(MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
    Frames(3);
    EXPECT_TRUE(bob.IsGameStarted());
    EXPECT_TRUE(ChatsOf(bob).empty()) << "the chat came behind StartGame";
    m_bInGame = true;
    Frames(1);
    EXPECT_EQ(std::vector<int>{77}, ChatsOf(bob));
}

TEST_F(NetSessionTest, LoadingHoldPassesOnlyConfirmations)
{
    Join("Bob");
    Frames(3);
    m_Server.StartGame();
    m_bInGame = true;
    Frames(3);
    // Bob has started (his camera was placed); the host still loads.
    std::vector<uint8_t> aInfo(PLAYER_INFO_MESSAGE_SIZE, 0);
    SPlayerInfo info;
    info.m_bStarted = 1;
    WritePlayerInfo(info, aInfo.data() + 8);
    m_Server.HandleReceived(FromSlot(1, MSG_PLAYER_INFO, aInfo).data(), aInfo.size());
    // The host has no camera in this test, so its own started flag is set by hand. Without it
    // AreAllSlotsStarted would stay false.
    m_Server.m_ServerInfo.m_aSlots[0].m_bStarted = 1;
    ASSERT_TRUE(m_Server.AreAllSlotsStarted());
    m_bLoading = true;
    // The settings are guaranteed, so sending them leaves something for Bob to confirm. The check
    // after the frame makes sure it is still pending, as otherwise the test would prove nothing
    // about confirmations passing the hold.
    m_Server.SendServerInfo();
    Frames(1);
    ASSERT_GT(m_Server.GetPendingGuaranteedCount(), 0u);
    // An order arrives too; it must wait while the confirmations pass.
    std::vector<uint8_t> aOrder(20, 0);
    m_aClients[0]->Send(203, aOrder.data(), 20, true);
    Frames(5);
    EXPECT_EQ(0u, m_Server.GetPendingGuaranteedCount());
    // The confirmations got past the loading hold while Bob's order still waits in the queue. If
    // they were held too, the host would go on repeating messages that had long arrived. Once
    // loading ends, a single frame empties the queue.
    EXPECT_GE(m_Server.GetReceiveQueueLength(), 1u);
    m_bLoading = false;
    Frames(1);
    EXPECT_EQ(0u, m_Server.GetReceiveQueueLength());
}

TEST_F(NetSessionTest, RepeatsComeAboutOnceASecondOneAFrame)
{
    CNetClient& bob = Join("Bob");
    Frames(5);
    // Bob stops confirming: his transport hears nothing more.
    m_Network.SetConditions({1.0f, 0, 0});
    for (int i = 0; i < 3; ++i)
    {
        const auto aChat = TaggedChat(i);
        m_Server.SendToAll(MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
    }
    uint32_t dwRepeats = 0;
    uint32_t dwMostInAFrame = 0;
    for (int nFrame = 0; nFrame < 100; ++nFrame) // 3.3 s
    {
        Frames(1);
        // The count covers one pass of the host, so it has to be read after each single frame;
        // running several frames at once would lose the passes in between.
        const uint32_t dwNow = m_Server.GetPassCounts(1).m_dwRepeats;
        dwRepeats += dwNow;
        dwMostInAFrame = std::max(dwMostInAFrame, dwNow);
    }
    EXPECT_EQ(1u, dwMostInAFrame);
    // Three messages, each again about every second, one a frame: nine within 3.3 s.
    EXPECT_GE(dwRepeats, 8u);
    // The bounds leave one repeat to either side of nine, because the frames of 33 ms do not fall
    // exactly on the seconds.
    EXPECT_LE(dwRepeats, 10u);
    EXPECT_EQ(3u, m_Server.GetPendingGuaranteedCount());

    // A Confirmation of a number not pending changes nothing; one that is removes it.
    std::vector<uint8_t> aConfirm(CONFIRMATION_SIZE, 0);
    // Number 999 lies far beyond anything sent here, so it matches no pending message and all
    // three must remain.
    PutWireU32(aConfirm.data() + 8, 999);
    m_Server.HandleReceived(FromSlot(1, MSG_CONFIRMATION, aConfirm).data(), CONFIRMATION_SIZE);
    EXPECT_EQ(3u, m_Server.GetPendingGuaranteedCount());
    (void)bob;
}

TEST_F(NetSessionTest, TrafficCountsLeaveStateBatchesApart)
{
    Join("Bob");
    // Forty frames of 33 ms make 1.32 s, so each of these calls crosses the end of a counting
    // second and leaves the join's messages behind.
    Frames(40); // a second passes: the join's traffic is last second's
    Frames(40);
    std::vector<uint8_t> aBatch(STATE_UPDATE_FIXED_SIZE, 0);
    FillNetHeader(aBatch.data(), MSG_STATE_UPDATE, false, 0, 1);
    const CNetServer::STraffic before = m_Server.GetTrafficThisSecond();
    // No frame runs between the two readings, so the only difference can come from this one batch:
    // the state count rises by 1, and the other two stay as they were.
    m_Server.Send(1, aBatch.data(), aBatch.size(), false);
    const CNetServer::STraffic after = m_Server.GetTrafficThisSecond();
    EXPECT_EQ(before.m_dwOtherMessages, after.m_dwOtherMessages);
    EXPECT_EQ(before.m_dwGuaranteedMessages, after.m_dwGuaranteedMessages);
    EXPECT_EQ(before.m_dwStateMessages + 1, after.m_dwStateMessages);
}

TEST_F(NetSessionTest, ADisconnectionNoticesOnceSendsOneMessageAndKillsTheUnits)
{
    CNetClient& bob = Join("Bob");
    CNetClient& carol = Join("Carol");
    m_Server.StartGame();
    m_bInGame = true;
    Frames(5);
    // Earlier notices are cleared, so only those caused by Bob's leaving are counted. All sessions
    // write into the same list, which is why two entries are right: one from the host and one from
    // Carol.
    m_aNotices.clear();
    bob.Close();
    Frames(10);
    ASSERT_EQ(1u, m_aKilled.size());
    // Bob's slot and his player number are both 1 here, since nobody left before the start.
    EXPECT_EQ(1, m_aKilled[0]);
    size_t nHostNotices = 0;
    for (const std::string& strNotice : m_aNotices)
        nHostNotices += strNotice == "Multiplayer_PlayerDisconnected: Bob" ? 1 : 0;
    EXPECT_EQ(2u, nHostNotices) << "the host's own and Carol's, one each";
    EXPECT_TRUE(m_Server.GetSlot(1).m_bGone);
    // Two more seconds pass to show that the units are not killed again and that nothing sent to
    // the others stays unconfirmed.
    Frames(60);
    EXPECT_EQ(1u, m_aKilled.size());
    EXPECT_TRUE(m_Server.AreAllConfirmed());
    (void)carol;
}

TEST_F(NetSessionTest, PendingMessagesOfALeaverAreDropped)
{
    CNetClient& bob = Join("Bob");
    Frames(3);
    // All traffic is lost from here on, so the chat can never be confirmed and stays pending. When
    // the count falls to 0 after Close, only Bob's leaving can have caused it.
    m_Network.SetConditions({1.0f, 0, 0});
    const auto aChat = TaggedChat(1);
    m_Server.SendToAll(MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
    Frames(2);
    ASSERT_EQ(1u, m_Server.GetPendingGuaranteedCount());
    bob.Close();
    Frames(3);
    EXPECT_EQ(0u, m_Server.GetPendingGuaranteedCount());
}

TEST_F(NetSessionTest, ChatTextIsEndedAndCleanedOnReceipt)
{
    CNetClient& bob = Join("Bob");
    Frames(3);
    std::u16string strHeard;
    bob.m_aChatListeners.push_back([&strHeard](int, const std::u16string& str) { strHeard = str; });
    std::vector<uint8_t> aChat(CHAT_MESSAGE_SIZE, 0);
    for (size_t i = 0; i < CHAT_TEXT_UNITS; ++i)
        PutWireU16(aChat.data() + 12 + 2 * i, i == 3 ? 1 : 'a'); // a colour code, no terminator
    bob.HandleReceived(FromHost(MSG_CHAT, aChat, true, bob.GetExpectedSequence()).data(), CHAT_MESSAGE_SIZE);
    // The text fills its whole field. One unit goes to the ending zero and one, the code at index
    // 3, is taken out, so 126 letters remain of 128 units.
    EXPECT_EQ(std::u16string(126, u'a'), strHeard);
}

TEST_F(NetSessionTest, ASecondGameOverIsIgnored)
{
    CNetClient& bob = Join("Bob");
    m_Server.StartGame();
    m_bInGame = true;
    Frames(5);
    const std::vector<uint8_t> aOver(GAME_OVER_SIZE, 0);
    m_aNotices.clear();
    EXPECT_TRUE(bob.HandleReceived(FromHost(MSG_GAME_OVER, aOver, true, bob.GetExpectedSequence()).data(),
                                   GAME_OVER_SIZE));
    EXPECT_FALSE(bob.HandleReceived(FromHost(MSG_GAME_OVER, aOver, true, bob.GetExpectedSequence()).data(),
                                    GAME_OVER_SIZE))
        << "the next message in order, and still ignored";
    // Both messages are handed straight to Bob and the host sends none, so the single notice comes
    // from the first one he took.
    EXPECT_EQ(1u, m_aNotices.size());
}

TEST_F(NetSessionTest, APeerThatNeverSpeaksHoldsNeitherTheStartNorItsSlot)
{
    struct SCase
    {
        const char* m_pszWhat;
        double m_dLobbySeconds; // before the host starts; below 0 never
    };
    const SCase aCases[] = {
        {"the host starts two seconds on", 2.0},
        {"the lobby waits", -1.0},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        // Each row gets its own network, host and client, because the row before leaves a started
        // game or a dropped slot behind. The fixture's own server takes no part.
        CFakeNetwork network(3);
        CNetServer server;
        Prepare(server);
        server.m_pfnKillPlayerUnits = [](int) {};
        ASSERT_TRUE(server.Host(network.CreateTransport(), 0, "Alice"));
        CNetClient bob;
        Prepare(bob);
        CSilentPeer silent;
        auto pSilent = network.CreateTransport();
        // The silent peer connects before Bob and so takes slot 1, which puts Bob in slot 2. The
        // numbering below must then skip a slot that lies in front of a real player.
        ASSERT_TRUE(pSilent->Connect("127.0.0.1", server.GetPort(), &silent));
        ASSERT_TRUE(bob.Connect(network.CreateTransport(), "127.0.0.1", server.GetPort(), "Bob"));
        // This hides the fixture's Frames, which would drive m_Server and the joined clients
        // instead of the pair made here. The steps are 100 ms.
        const auto Frames = [&](double dSeconds)
        {
            for (double t = 0.0; t < dSeconds; t += 0.1)
            {
                g_AppClock.dFrameTime = 0.1;
                g_AppClock.dTime += 0.1;
                server.Update();
                bob.Update();
                network.Advance(100);
            }
        };
        Frames(0.5);
        ASSERT_TRUE(silent.m_bConnected);
        ASSERT_STREQ("Bob", server.GetSlot(2).m_szName);
        m_aNotices.clear();
        if (test.m_dLobbySeconds >= 0.0)
        {
            Frames(test.m_dLobbySeconds);
            EXPECT_FALSE(server.GetSlot(1).m_bGone) << "a slow client has its time";
            server.StartGame();
            m_bInGame = true;
            Frames(0.5);
            EXPECT_EQ(-1, server.GetSlot(1).m_nPlayerId);
            EXPECT_EQ(1, server.GetSlot(2).m_nPlayerId);
            // Two teams remain, the host's and Bob's; the silent peer's slot counts for none.
            EXPECT_EQ(2, server.GetNumberOfTeams());
            bob.m_LocalPlayer.m_bStarted = 1;
            bob.SendPlayerInfo();
            server.m_ServerInfo.m_aSlots[0].m_bStarted = 1;
            Frames(0.5);
            EXPECT_TRUE(server.AreAllSlotsStarted()) << "the mission waits for Bob alone";
            // The flag belongs to the fixture, so it must go back to false or the next row's lobby
            // would run as if in the game.
            m_bInGame = false;
        }
        else
        {
            // Nobody starts the game in this row, so the host must drop the peer by its own time
            // limit. The extra second makes sure that limit has passed.
            Frames(CNetServer::SILENT_PEER_SECONDS + 1.0);
        }
        EXPECT_TRUE(server.GetSlot(1).m_bGone);
        EXPECT_FALSE(silent.m_bConnected) << "its place is given up";
        EXPECT_TRUE(bob.IsConnected());
        EXPECT_TRUE(m_aNotices.empty()) << "nobody who played left";
    }
}

TEST_F(NetSessionTest, TheHostListIsCappedAndForgetsHostsThatStopAnswering)
{
    CNetClient client;
    size_t nLastHeard = 0;
    int nCalls = 0;
    client.m_aHostListListeners.push_back(
        [&](const std::vector<CNetClient::SHost>& aHosts)
        {
            nLastHeard = aHosts.size();
            ++nCalls;
        });
    // The answers share one address and differ only in the port, so hosts are told apart by the
    // port as well. They are handed in directly; no search or transport is needed.
    const auto Answer = [&client](uint16_t wPort)
    {
        Platform::SNetHostAnswer answer;
        answer.m_strAddress = "10.0.0.9";
        answer.m_wPort = wPort;
        client.OnHostAnswer(answer);
    };
    for (uint16_t wPort = 1; wPort <= 1000; ++wPort)
        Answer(wPort);
    client.Update();
    EXPECT_EQ(CNetClient::MAX_HOSTS, client.GetHosts().size());
    EXPECT_EQ(CNetClient::MAX_HOSTS, nLastHeard);
    // A thousand answers before one update lead to a single call: listeners hear of the list from
    // Update and not for each answer.
    EXPECT_EQ(1, nCalls);

    // Port 7 keeps answering; the others fall silent.
    for (int nSecond = 0; nSecond < 6; ++nSecond)
    {
        // This client is not among the fixture's, so clock and update are moved by hand. After six
        // seconds the hosts that stayed silent are gone, while port 7, heard every second, is
        // kept.
        g_AppClock.dTime += 1.0;
        Answer(7);
        client.Update();
    }
    ASSERT_EQ(1u, client.GetHosts().size());
    EXPECT_EQ(7, client.GetHosts()[0].m_Answer.m_wPort);
    EXPECT_EQ(1u, nLastHeard);
    Answer(2000);
    client.Update();
    EXPECT_EQ(2u, nLastHeard) << "room again for a new host";
}

TEST_F(NetSessionTest, ASilentHostIsAwaitedThenTheGameEnds)
{
    struct SCase
    {
        const char* m_pszWhat;
        bool m_bKill;  // else frozen for the time, then thawed
        int m_nFrames; // of 100 ms, silent
        std::vector<std::string> m_aNotices;
        bool m_bConnected;
    };
    // The rows set bounds on the waiting times. 2.5 s of silence raises no notice, 6 s raises the
    // waiting notice but keeps the connection, and about 11 s with a dead host ends the session.
    const SCase aCases[] = {
        {"a short stall", false, 25, {}, true},
        {"a long stall", false, 60, {"Waiting for the host...", "The host answers again."}, true},
        {"the host is killed",
         true,
         105,
         {"Waiting for the host...", "Multiplayer_ClientSessionTerminated"},
         false},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        CFakeNetwork network(5);
        CNetServer server;
        Prepare(server);
        server.m_pfnKillPlayerUnits = [](int) {};
        auto pHostTransport = network.CreateTransport();
        // The transport is moved into the server on the next line, so its plain pointer is taken
        // first. The server owns it; use the pointer only while the server lives.
        Platform::INetTransport* pHost = pHostTransport.get();
        ASSERT_TRUE(server.Host(std::move(pHostTransport), 0, "Alice"));
        CNetClient bob;
        Prepare(bob);
        ASSERT_TRUE(bob.Connect(network.CreateTransport(), "127.0.0.1", server.GetPort(), "Bob"));
        const auto Frames = [&](int nFrames)
        {
            for (int i = 0; i < nFrames; ++i)
            {
                g_AppClock.dFrameTime = 0.1;
                g_AppClock.dTime += 0.1;
                // The host's session goes on updating even when its transport is frozen or killed,
                // so what Bob misses is only the traffic.
                server.Update();
                bob.Update();
                network.Advance(100);
            }
        };
        Frames(5);
        server.StartGame();
        m_bInGame = true;
        Frames(5);
        ASSERT_TRUE(bob.IsGameStarted());
        m_aNotices.clear();
        if (test.m_bKill)
            CFakeNetwork::Kill(pHost);
        else
            CFakeNetwork::SetFrozen(pHost, true);
        Frames(test.m_nFrames);
        // A frozen transport is let go again, and the five frames after it give Bob time to hear
        // the host and report that it answers. A killed one stays silent.
        if (!test.m_bKill)
            CFakeNetwork::SetFrozen(pHost, false);
        Frames(5);
        // The whole list is compared, so order counts and an extra notice fails the row as well,
        // whichever of the two sessions it came from.
        EXPECT_EQ(test.m_aNotices, m_aNotices);
        EXPECT_EQ(test.m_bConnected, bob.IsConnected());
        m_bInGame = false;
    }
}

TEST_F(NetSessionTest, FiveLossyMinutesDeliverEveryGuaranteedMessageOnceInOrder)
{
    CNetClient& bob = Join("Bob");
    CNetClient& carol = Join("Carol");
    Frames(10);
    m_Network.SetConditions({0.1f, 200, 120});
    int nTag = 0;
    // These are 9000 frames of 33 ms, 297 s in all. Every third frame sends a line, which gives
    // the 3000 tags checked at the end.
    for (int nFrame = 0; nFrame < 5 * 60 * 30; ++nFrame)
    {
        if (nFrame % 3 == 0)
        {
            const auto aChat = TaggedChat(nTag++);
            m_Server.SendToAll(MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
        }
        Frames(1);
    }
    // With the losses switched off, 200 frames (6.6 s) give the last repeats time to arrive and be
    // confirmed. Comparing before that would find lines missing that were only late.
    m_Network.SetConditions({0.0f, 20, 0});
    Frames(200);
    std::vector<int> aExpected;
    for (int i = 0; i < nTag; ++i)
        aExpected.push_back(i);
    // Comparing the whole list with 0, 1, 2 and so on catches a lost, a doubled and a swapped line
    // at once.
    EXPECT_EQ(aExpected, ChatsOf(bob));
    EXPECT_EQ(aExpected, ChatsOf(carol));
    EXPECT_TRUE(m_Server.AreAllConfirmed());
    // This makes sure the network really lost messages; without losses the run would pass without
    // testing the repeats.
    EXPECT_GT(m_Network.GetLostCount(), 300u);
    EXPECT_EQ(3000u, aExpected.size());
}

} // namespace

namespace
{

class NetAllianceTest : public NetSessionTest
{
protected:
    void SetUp() override
    {
        NetSessionTest::SetUp();
        // The join order fixes the slots: the client at index 0 of m_aClients sits in slot 1, and
        // so on, because the host holds slot 0.
        for (const char* pszName : {"One", "Two", "Three"})
            Join(pszName);
        Frames(3);
        m_Server.m_aChatListeners.push_back(
            [this](int nSlot, const std::u16string& str) {
                m_aHostHeard.push_back({nSlot, str});
            });
    }

    std::vector<int> ListOf(int nSlot) const
    {
        const SPlayerInfo slot = m_Server.GetSlot(nSlot);
        // Only the first m_nAllianceCount entries are in use, so the copy stops there. The list is
        // read from the host's own table, which decides.
        return std::vector<int>(slot.m_anAlliances, slot.m_anAlliances + slot.m_nAllianceCount);
    }

    std::vector<std::pair<int, std::u16string>> m_aHostHeard;
};

TEST_F(NetAllianceTest, ProposeFormDissolve)
{
    struct SStep
    {
        int m_nFrom, m_nTo;
        std::vector<int> m_aListOne, m_aListTwo;
        const char16_t* m_pszLine; // what the asker's line says (texts read as their keys here)
    };
    // Each slot keeps its own list, and an alliance stands only while both name each other. One
    // names Two, which is a proposal; Two names One, which forms it. When One asks again its entry
    // is taken out and the alliance ends, yet Two's list still holds 1.
    const SStep aSteps[] = {
        {1, 2, {2}, {}, u"AllianceProposed"},
        {2, 1, {2}, {1}, u"AllianceFormed"},
        {1, 2, {}, {1}, u"AllianceDissolved"},
    };
    // The lines are read at the third client, which is party to none of it, so the test also shows
    // that onlookers are told.
    CNetClient& three = *m_aClients[2];
    std::vector<std::u16string> aLines;
    three.m_aChatListeners.push_back([&aLines](int, const std::u16string& str) { aLines.push_back(str); });
    for (const SStep& step : aSteps)
    {
        SCOPED_TRACE(step.m_nFrom * 10 + step.m_nTo);
        m_aClients[step.m_nFrom - 1]->SendChangeAlliance(step.m_nTo);
        Frames(4);
        EXPECT_EQ(step.m_aListOne, ListOf(1));
        EXPECT_EQ(step.m_aListTwo, ListOf(2));
        ASSERT_FALSE(aLines.empty());
        EXPECT_EQ(step.m_pszLine, aLines.back());
        EXPECT_EQ(step.m_aListOne.size(),
                  static_cast<size_t>(three.GetServerInfo().m_aSlots[1].m_nAllianceCount))
            << "the settings reach every client";
    }
}

TEST_F(NetAllianceTest, TargetsOutsideTheSlotsOrOneselfAreIgnored)
{
    // 10 is past the last slot, 4 is a slot nobody holds, 1 is the asker itself. The lowest int is
    // written as a subtraction because 2147483648 does not fit an int as a literal.
    for (int nTarget : {10, 4, -1, -2147483647 - 1, 1})
    {
        SCOPED_TRACE(nTarget);
        m_aClients[0]->SendChangeAlliance(nTarget);
        // For the asker's own slot the chat request uses 10 instead, so that row tests only the
        // alliance with oneself.
        m_aClients[0]->SendChangeChat(nTarget == 1 ? 10 : nTarget);
        Frames(3);
        EXPECT_TRUE(ListOf(1).empty());
        for (uint8_t byOff : m_Server.GetSlot(1).m_abChatOff)
            EXPECT_EQ(0, byOff);
    }
}

TEST_F(NetAllianceTest, QuietChangeSendsSettingsButNoLine)
{
    const size_t nBefore = m_aChats.size();
    const uint32_t dwSequence = m_Server.GetSlot(1).m_dwGuaranteedSequence;
    ASSERT_TRUE(m_Server.ChangeAlliance(1, 2, true));
    Frames(4);
    EXPECT_EQ(nBefore, m_aChats.size());
    // A spoken line would have taken a second guaranteed number, so a step of exactly 1 shows that
    // only the settings went out.
    EXPECT_EQ(dwSequence + 1, m_Server.GetSlot(1).m_dwGuaranteedSequence) << "one ServerInfo, nothing else";
}

TEST_F(NetAllianceTest, ChatOffKeepsLinesFromThatSlot)
{
    // Slot 3 switches chat off for slot 2, and the effect is on what slot 3 sends: its line no
    // longer reaches slot 2.
    m_aClients[2]->SendChangeChat(2);
    Frames(4);
    m_aChats.clear();
    m_aClients[2]->SendChat(u"from three");
    m_aClients[0]->SendChat(u"from one");
    Frames(4);
    std::vector<std::pair<int, int>> aHeard; // (hearer's slot, sender slot)
    for (const auto& chat : m_aChats)
        for (int i = 0; i < 3; ++i)
            if (chat.first == m_aClients[static_cast<size_t>(i)].get())
                aHeard.push_back({i + 1, chat.second});
    // The order in which different clients hear the lines is not under test, so both lists are
    // sorted before comparing. Senders hear their own lines too, hence {1, 1} and {3, 3}; the only
    // pair missing is {2, 3}.
    std::sort(aHeard.begin(), aHeard.end());
    const std::vector<std::pair<int, int>> aExpected = {{1, 1}, {1, 3}, {2, 1}, {3, 1}, {3, 3}};
    EXPECT_EQ(aExpected, aHeard) << "slot 2 hears nothing of slot 3";
    std::vector<std::pair<int, std::u16string>> aHostHeard = m_aHostHeard;
    std::sort(aHostHeard.begin(), aHostHeard.end());
    const std::vector<std::pair<int, std::u16string>> aHostExpected = {{1, u"from one"}, {3, u"from three"}};
    EXPECT_EQ(aHostExpected, aHostHeard) << "the host hears every line";
}

TEST_F(NetAllianceTest, LongLinesArriveCutTo127Units)
{
    m_aClients[0]->SendChat(std::u16string(200, u'z'));
    Frames(4);
    // Exactly one line must arrive: the 200 units are cut at 127, and the rest is not sent on as a
    // second line.
    ASSERT_EQ(1u, m_aHostHeard.size());
    EXPECT_EQ(std::u16string(127, u'z'), m_aHostHeard[0].second);
}

} // namespace

namespace
{

class NetFlowControlTest : public NetSessionTest
{
protected:
    void SetUp() override
    {
        NetSessionTest::SetUp();
        Join("Bob");
        Join("Carol");
        m_Server.StartGame();
        m_bInGame = true;
        Frames(5);
        // Nothing may be pending when a test begins, because the limits are counted in unconfirmed
        // messages and the tests queue exact numbers.
        ASSERT_TRUE(m_Server.AreAllConfirmed());
    }

    // Queues guaranteed messages to Bob alone; nothing is sent until a frame runs.
    void QueueForBob(int nCount)
    {
        for (int i = 0; i < nCount; ++i)
        {
            const auto aChat = TaggedChat(i);
            m_Server.SendToSlot(1, MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
        }
        m_dwQueuedUpTo += static_cast<uint32_t>(nCount);
    }

    // Bob confirms his oldest unconfirmed messages until nLeft remain.
    void ConfirmUntil(uint32_t nLeft)
    {
        // The oldest number is confirmed first, one at a time. With 301 queued, ConfirmUntil(300)
        // confirms a single message. Both counters must first be set to the slot's current
        // sequence, or the numbers would not match what the host has pending.
        for (; m_dwQueuedUpTo - m_dwConfirmedUpTo > nLeft; ++m_dwConfirmedUpTo)
            m_Server.HandleConfirmation(1, m_dwConfirmedUpTo);
    }

    void Run(double dSeconds)
    {
        // Sums of 0.1 can end a hair below the wanted time, and the small margin keeps that from
        // adding a step. For 4.9 s there must be 49 steps, since a 50th would reach the
        // five-second limit.
        for (double t = 0.0; t < dSeconds - 1e-9; t += 0.1)
        {
            g_AppClock.dTime += 0.1;
            // FlowControl is called by itself, with no session update and no network, so clients
            // confirm nothing on their own and the pending count changes only through the helpers
            // above.
            m_Server.FlowControl(0.1);
        }
    }

    uint32_t m_dwConfirmedUpTo = 0; // Bob's sequence numbers below this are confirmed
    uint32_t m_dwQueuedUpTo = 0;    // and below this queued
};

TEST_F(NetFlowControlTest, OverloadMustLastFiveSecondsOnEnd)
{
    m_dwConfirmedUpTo = m_dwQueuedUpTo = m_Server.GetSlot(1).m_dwGuaranteedSequence;
    // 301 is the first count over the limit; the 300 left by ConfirmUntil is within it. A single
    // step of 0.1 s at 300 is enough to set the time back, so the second 4.9 s do not add to the
    // first.
    QueueForBob(301);
    Run(4.9);
    EXPECT_FALSE(m_Server.IsWaitingFor(1));
    ConfirmUntil(300);
    Run(0.1);
    QueueForBob(1);
    Run(4.9);
    EXPECT_FALSE(m_Server.IsWaitingFor(1)) << "the overload time started again from 0";
    Run(0.3);
    EXPECT_TRUE(m_Server.IsWaitingFor(1));
    // Carol has nothing queued, and the overload is judged for each slot by itself.
    EXPECT_FALSE(m_Server.IsWaitingFor(2));
}

TEST_F(NetFlowControlTest, WaitNoticesGoToOthersAndResumedOnce)
{
    m_dwConfirmedUpTo = m_dwQueuedUpTo = m_Server.GetSlot(1).m_dwGuaranteedSequence;
    QueueForBob(301);
    m_aNotices.clear();
    Run(5.2);
    ASSERT_TRUE(m_Server.IsWaitingFor(1));
    // Notices to clients are guaranteed messages, so each slot's sequence counts those it was
    // sent. Over 6.5 s Carol's must rise by at least 2, with a notice every 3 s, while Bob's
    // stands still.
    const uint32_t dwBob = m_Server.GetSlot(1).m_dwGuaranteedSequence;
    const uint32_t dwCarol = m_Server.GetSlot(2).m_dwGuaranteedSequence;
    Run(6.5); // notices at the start and every 3 s after
    EXPECT_EQ(dwBob, m_Server.GetSlot(1).m_dwGuaranteedSequence) << "the waited-for client is told nothing";
    EXPECT_GE(m_Server.GetSlot(2).m_dwGuaranteedSequence - dwCarol, 2u);
    ASSERT_FALSE(m_aNotices.empty());
    EXPECT_EQ("Server waits for Bob (301, 0).", m_aNotices.front());

    // Waiting begins above 300 unconfirmed but ends only at 10 or fewer: 11 still holds the game
    // and 10 lets it go on. The wide gap keeps the game from stopping and resuming over and over
    // around one limit.
    ConfirmUntil(11);
    Run(1.0);
    EXPECT_TRUE(m_Server.IsWaitingFor(1)) << "11 unconfirmed still hold the game";
    m_aNotices.clear();
    ConfirmUntil(10);
    Run(2.0);
    EXPECT_FALSE(m_Server.IsWaitingFor(1));
    // Two seconds run after the release and the list holds one entry, so the resumption is
    // reported once and no waiting notice follows it.
    EXPECT_EQ(std::vector<std::string>{"Server resumed."}, m_aNotices);
}

TEST(NetConnectionCheck, EveryDifferenceIsNamedInOrder)
{
    SConnectionCheck local;
    local.m_nUnitTableLength = 1000;
    local.m_nEffectTableLength = -1;
    SServerInfo received;
    received.m_nUnitTableLength = 1000;
    received.m_nEffectTableLength = -1;
    // A length of -1 on both sides counts as equal, so two machines lacking the same table may
    // play together.
    EXPECT_TRUE(CompareConnectionCheck(received, local).empty()) << "both without the effect table agree";
    received.m_dwVersion = 1;
    received.m_nUnitTableLength = 999;
    received.m_nEffectTableLength = 5;
    received.m_bFreeBuild = 1;
    // All four differences are set at once, so the result shows that the comparison goes on after
    // the first one and keeps a fixed order: version, units, effects, free build.
    const std::vector<std::string> aExpected = {"Incompatible version!", "Not equal UnitDescription.",
                                                "Not equal Fires.", "Not equal FreeBuild."};
    EXPECT_EQ(aExpected, CompareConnectionCheck(received, local));
}

} // namespace
