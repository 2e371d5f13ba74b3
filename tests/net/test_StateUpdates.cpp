// State batches: the packing of placements, the checks a received batch passes before anything
// of it applies, what the host sends each client (changed records, everything again after a
// second, a backed-up client every 3 s, walking units left to the walk messages at network speed
// 1, a new client everything) and what a client does with a batch.

#include "app/CApp.h"
#include "core/CoreServices.h"
#include "core/Quaternion.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/GameSettings.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/StateUpdateMessages.h"
#include "net/WireBytes.h"
#include "platform/NetTransportFake.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "support/StateBatchRecorder.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/SServerWalkTo.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

TEST(StateBatchForm, AnglesAndPlacementsPackToTheirBytes)
{
    const struct
    {
        const char* pszWhat;
        float fRadians;
        uint8_t byExpected;
    } aAngles[] = {
        {"zero", 0.0f, 0},
        {"a quarter turn", TWO_PI / 4.0f, 64},
        {"a small negative angle wraps below a whole turn", -0.1f, 251},
        {"a whole turn less a little stays on the byte", TWO_PI - 1e-3f, 255},
        {"more than a turn wraps", TWO_PI + 1.0f, 40},
        {"a tiny negative angle does not round to 256", -1e-9f, 0},
        {"no number", NaN, 0},
    };
    for (const auto& c : aAngles)
        EXPECT_EQ(PackAngleByte(c.fRadians), c.byExpected) << c.pszWhat;
    EXPECT_FLOAT_EQ(UnpackAngleByte(64), TWO_PI / 4.0f);

    SBoundingBox box;
    box.m_vMin = CVector3(0.0f, 0.0f, -10.0f);
    box.m_vMax = CVector3(512.0f, 256.0f, 90.0f);
    CMatrix3 mTurned;
    mTurned.SetAngles(0.0f, 0.0f, TWO_PI / 4.0f);
    uint8_t abyRecord[POSITION_RECORD_SIZE] = {};
    ASSERT_TRUE(PackPositionRecord(0x123456, CVector3(256.0f, 64.0f, 40.0f), mTurned, box, abyRecord));
    const uint8_t abyExpected[POSITION_RECORD_SIZE] = {0x56, 0x34, 0x12, 0,    0,    64,
                                                       0x00, 0x80, 0x00, 0x40, 0x00, 0x80};
    EXPECT_EQ(0, std::memcmp(abyRecord, abyExpected, POSITION_RECORD_SIZE));
    SPositionRecord back;
    UnpackPositionRecord(abyRecord, box, back);
    EXPECT_EQ(back.m_dwId, 0x123456u);
    EXPECT_FLOAT_EQ(back.m_vPosition.x, 256.0f);
    EXPECT_FLOAT_EQ(back.m_vPosition.y, 64.0f);
    EXPECT_FLOAT_EQ(back.m_vPosition.z, 40.0f);
    EXPECT_NEAR(back.m_mOrientation.GetRow(0).y, 1.0f, 1e-5f) << "the quarter turn comes back";

    // Out of the box and no number hold to the box's edges; ids need 24 bits and no 0.
    ASSERT_TRUE(PackPositionRecord(7, CVector3(-5.0f, 9999.0f, NaN), CMatrix3(), box, abyRecord));
    EXPECT_EQ(GetWireU16(abyRecord + 6), 0);
    EXPECT_EQ(GetWireU16(abyRecord + 8), 65535);
    EXPECT_EQ(GetWireU16(abyRecord + 10), 0);
    EXPECT_TRUE(PackPositionRecord(0xFFFFFF, CVector3(), CMatrix3(), box, abyRecord));
    EXPECT_FALSE(PackPositionRecord(0x1000000, CVector3(), CMatrix3(), box, abyRecord));
    EXPECT_FALSE(PackPositionRecord(0, CVector3(), CMatrix3(), box, abyRecord));
}

// Both ways of taking the message, and the builder that writes in place, give the layout's bytes,
// written out here field by field, for batches of every mix: empty, positions only, animations
// only (empty states among them), both. The builder is told more room than the batch takes.
TEST(StateBatchForm, TheMessageHoldsItsRecordsInTheLayoutsOrder)
{
    uint32_t nSeed = 99;
    const auto next = [&nSeed](uint32_t n)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) % n;
    };
    const auto putU32 = [](std::vector<uint8_t>& a, uint32_t dw)
    {
        for (int i = 0; i < 4; ++i)
            a.push_back(uint8_t(dw >> (8 * i)));
    };
    CStateBatchWriter writer;
    CStateBatchBuilder builder;
    for (int nCase = 0; nCase < 200; ++nCase)
    {
        const uint32_t dwEcho = next(1u << 30);
        const uint32_t nPositions = nCase % 4 == 1 ? 0 : next(40);
        const uint32_t nAnimations = nCase % 4 == 2 ? 0 : next(40);
        std::vector<uint8_t> aPositions, aAnimations;
        writer.Begin(dwEcho);
        const size_t nSpare = nCase % 3 == 0 ? 0 : next(30);
        builder.Begin(dwEcho, nPositions + nSpare, 8 * nAnimations + 60 * nAnimations + nSpare);
        for (uint32_t i = 0; i < nPositions; ++i)
        {
            uint8_t abyRecord[POSITION_RECORD_SIZE];
            for (uint8_t& b : abyRecord)
                b = uint8_t(next(256));
            writer.AddPosition(abyRecord);
            builder.AddPosition(abyRecord);
            aPositions.insert(aPositions.end(), abyRecord, abyRecord + POSITION_RECORD_SIZE);
        }
        for (uint32_t i = 0; i < nAnimations; ++i)
        {
            std::vector<uint8_t> aState(next(5) == 0 ? 0 : next(60));
            for (uint8_t& b : aState)
                b = uint8_t(next(256));
            const uint32_t dwId = next(1u << 30);
            writer.AddAnimation(dwId, aState.data(), aState.size());
            builder.AddAnimation(dwId, aState.data(), aState.size());
            putU32(aAnimations, dwId);
            putU32(aAnimations, uint32_t(aState.size()));
            aAnimations.insert(aAnimations.end(), aState.begin(), aState.end());
        }
        std::vector<uint8_t> aExpected(8, 0);
        aExpected[1] = uint8_t(MSG_STATE_UPDATE);
        putU32(aExpected, dwEcho);
        putU32(aExpected, nPositions);
        aExpected.insert(aExpected.end(), aPositions.begin(), aPositions.end());
        putU32(aExpected, nAnimations);
        aExpected.insert(aExpected.end(), aAnimations.begin(), aAnimations.end());
        ASSERT_EQ(writer.Finish(), aExpected) << "case " << nCase;
        EXPECT_EQ(writer.GetPositionCount(), nPositions);
        EXPECT_EQ(writer.GetAnimationCount(), nAnimations);
        EXPECT_EQ(builder.GetPositionCount(), nPositions);
        EXPECT_EQ(builder.GetAnimationCount(), nAnimations);
        ASSERT_EQ(builder.Finish(), aExpected) << "case " << nCase;
    }
}

TEST(StateBatchForm, OnlyBatchesWhoseCountsFitTheirBytesAreRead)
{
    CStateBatchWriter writer;
    writer.Begin(9);
    const std::vector<uint8_t> aEmpty = writer.Finish();
    EXPECT_EQ(aEmpty.size(), 20u) << "an empty batch";
    SStateBatchView view;
    ASSERT_TRUE(ParseStateBatch(aEmpty.data(), aEmpty.size(), view));
    EXPECT_EQ(view.m_dwOrderEcho, 9u);

    // One position and two animation records (3 and 0 bytes of state).
    const uint8_t abyRecord[POSITION_RECORD_SIZE] = {1};
    const uint8_t abyState[3] = {1, 2, 3};
    writer.Begin(0);
    writer.AddPosition(abyRecord);
    writer.AddAnimation(77, abyState, 3);
    writer.AddAnimation(78, abyState, 0);
    const std::vector<uint8_t> aGood = writer.Finish();
    ASSERT_EQ(aGood.size(), 20u + 12u + 8u + 3u + 8u);
    ASSERT_TRUE(ParseStateBatch(aGood.data(), aGood.size(), view));
    CAnimationRecordReader records(view);
    uint32_t dwId = 0;
    const uint8_t* pState = nullptr;
    size_t nState = 0;
    ASSERT_TRUE(records.Next(dwId, pState, nState));
    EXPECT_EQ(dwId, 77u);
    EXPECT_EQ(nState, 3u);
    EXPECT_EQ(pState[2], 3);
    ASSERT_TRUE(records.Next(dwId, pState, nState));
    EXPECT_EQ(dwId, 78u);
    EXPECT_FALSE(records.Next(dwId, pState, nState));

    const size_t nA = 16 + 12; // where A is
    const struct
    {
        const char* pszWhat;
        size_t nAt; // a word written there
        uint32_t dwValue;
        int nSizeChange; // bytes added (or cut) at the end
    } aBad[] = {
        {"P one more than fits", 12, 2, 0},
        {"P that would overflow a size", 12, 0xFFFFFFFF, 0},
        {"A one more than fits", nA, 3, 0},
        {"A that would overflow a size", nA, 0xFFFFFFFF, 0},
        {"n past the end", nA + 8, 4, 0},
        {"n that would overflow a size", nA + 8, 0xFFFFFFFF, 0},
        {"a byte left over after the records", 0, 0, 1},
        {"a byte missing", 0, 0, -1},
    };
    for (const auto& c : aBad)
    {
        std::vector<uint8_t> aMessage = aGood;
        if (c.nAt != 0)
            PutWireU32(aMessage.data() + c.nAt, c.dwValue);
        aMessage.resize(static_cast<size_t>(static_cast<int>(aMessage.size()) + c.nSizeChange));
        EXPECT_FALSE(ParseStateBatch(aMessage.data(), aMessage.size(), view)) << c.pszWhat;
    }
}

// A host in a small world with one knight and one archer, and a client of it that has started.
class HostStateBatches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pArcher = m_Game.Spawn("Aldor_Knight", 1, 90.0f, 50.0f);
        ASSERT_NE(m_pKnight, nullptr);
        ASSERT_NE(m_pArcher, nullptr);
        m_Game.MakeSinglePlayer();
        auto pHostTransport = m_Network.CreateTransport();
        m_pHostTransport = pHostTransport.get();
        ASSERT_TRUE(m_Server.Host(std::move(pHostTransport), 0, "Alice"));
        m_Server.m_pfnKillPlayerUnits = [](int) {};
        m_Server.AddToStateList(m_pKnight);
        m_Server.AddToStateList(m_pArcher);
        Join();
        m_Server.StartGame();
        m_Server.m_ServerInfo.m_aSlots[0].m_bStarted = 1;
        Frames(3);
        m_Client.m_LocalPlayer.m_bStarted = 1;
        m_Client.SendPlayerInfo();
        Frames(3);
        ASSERT_TRUE(m_Server.AreAllSlotsStarted());
        ASSERT_FALSE(m_Client.m_aBatches.empty()) << "the batches began once Bob had started";
    }
    void TearDown() override
    {
        m_Server.ClearUnitLists();
        g_AppClock = m_SavedClock;
    }

    void Join()
    {
        m_Client.m_pfnIsInGameState = [] { return true; };
        ASSERT_TRUE(m_Client.Connect(m_Network.CreateTransport(), "127.0.0.1", m_Server.GetPort(), "Bob"));
        Frames(3);
    }

    // One host frame with its batch, the network, then the client, which hears the batch of the
    // same frame.
    void Frames(int nFrames, double dFrame = 0.033)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            g_AppClock.dFrameTime = dFrame;
            g_AppClock.dTime += dFrame;
            m_Server.BeginFrame();
            m_Server.SendStateUpdates(dFrame);
            m_Server.EndFrame();
            m_Network.Advance(static_cast<uint32_t>(dFrame * 1000.0));
            m_Client.Update();
        }
    }

    // The ids of the position and animation records of the last batch the client heard.
    struct SBatchIds
    {
        std::vector<uint32_t> m_aPositions, m_aAnimations;
    };
    SBatchIds LastBatch() const { return BatchAt(m_Client.m_aBatches.size() - 1); }
    SBatchIds BatchAt(size_t nIndex) const
    {
        SBatchIds ids;
        if (nIndex >= m_Client.m_aBatches.size())
            return ids;
        const std::vector<uint8_t>& aBatch = m_Client.m_aBatches[nIndex];
        SStateBatchView view;
        EXPECT_TRUE(ParseStateBatch(aBatch.data(), aBatch.size(), view));
        for (uint32_t i = 0; i < view.m_dwPositions; ++i)
        {
            SPositionRecord record;
            UnpackPositionRecord(view.m_pPositions + 12 * i, SBoundingBox{}, record);
            ids.m_aPositions.push_back(record.m_dwId);
        }
        CAnimationRecordReader records(view);
        uint32_t dwId = 0;
        const uint8_t* pState = nullptr;
        size_t nState = 0;
        while (records.Next(dwId, pState, nState))
            ids.m_aAnimations.push_back(dwId);
        return ids;
    }

    SAppClock m_SavedClock;
    CUnitTestGame m_Game;
    Platform::CFakeNetwork m_Network{7};
    CNetServer m_Server;
    CStateBatchRecorder m_Client;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pArcher = nullptr;
    Platform::INetTransport* m_pHostTransport = nullptr;
};

TEST_F(HostStateBatches, ChangedRecordsGoAtOnceTheRestOnceASecond)
{
    const std::vector<uint32_t> aBoth = {m_pKnight->m_dwId, m_pArcher->m_dwId};
    EXPECT_EQ(BatchAt(0).m_aPositions, aBoth) << "the first batch holds every unit, in joining order";
    EXPECT_EQ(BatchAt(0).m_aAnimations, aBoth);
    m_Client.m_aBatches.clear();
    Frames(1);
    ASSERT_EQ(m_Client.m_aBatches.size(), 1u);
    EXPECT_EQ(GetWireU32(m_Client.m_aBatches.back().data() + 4), m_Server.GetSlot(1).m_dwGuaranteedSequence)
        << "the batch carries the next guaranteed number";
    EXPECT_TRUE(LastBatch().m_aPositions.empty()) << "nothing moved";
    EXPECT_TRUE(LastBatch().m_aAnimations.empty());
    EXPECT_EQ(m_Client.m_aBatches.back().size(), 20u);

    m_pKnight->m_vOrigin.x += 1.0f;
    Frames(1);
    EXPECT_EQ(LastBatch().m_aPositions, std::vector<uint32_t>{m_pKnight->m_dwId});

    // A second after each was last sent, every record goes again: a lost batch is mended.
    std::vector<std::vector<uint32_t>> aPositions;
    for (int i = 0; i < 32; ++i) // 1.06 s
    {
        Frames(1);
        aPositions.push_back(LastBatch().m_aPositions);
    }
    size_t nKnight = 0, nArcher = 0;
    for (const auto& aIds : aPositions)
        for (uint32_t dwId : aIds)
            (dwId == m_pKnight->m_dwId ? nKnight : nArcher) += 1;
    EXPECT_EQ(nKnight, 1u);
    EXPECT_EQ(nArcher, 1u);
}

TEST_F(HostStateBatches, HeldRemovedAndAttachedUnitsSendNoPlacement)
{
    // Before every slot has started, and while the loading screen shows, no batch goes.
    Frames(2);
    m_Client.m_aBatches.clear();
    m_Server.m_ServerInfo.m_aSlots[1].m_bStarted = 0;
    Frames(2);
    EXPECT_TRUE(m_Client.m_aBatches.empty());
    m_Server.m_ServerInfo.m_aSlots[1].m_bStarted = 1;
    m_Server.m_pfnIsLoadingScreen = [] { return true; };
    Frames(2);
    EXPECT_TRUE(m_Client.m_aBatches.empty());
    m_Server.m_pfnIsLoadingScreen = nullptr;

    // At network speed 1 a walking unit is left to the walk messages: one the clients were told
    // walks (straight to its point), and one walking a path. One that stopped with the rest of its
    // path still held stands, and is reported; so is every unit while the session's clock stands,
    // since no client walks one then.
    m_Server.m_ServerInfo.m_nNetworkSpeed = 1;
    CUnit& legs = m_pKnight->GetAI()->m_Unit;
    legs.m_aPath.Add(SPoint2D{1.0f, 1.0f});
    legs.m_aPath.Add(SPoint2D{2.0f, 2.0f});
    const struct
    {
        const char* pszCase;
        int32_t bMove;
        float fGameSpeed;
        bool bKnightReported;
        bool bPath;
        bool bToldWalking;
    } aCases[] = {
        {"walking its path", 1, 1.0f, false, true, false},
        {"stopped on its path", 0, 1.0f, true, true, false},
        {"walking, the clock stands", 1, 0.0f, true, true, false},
        {"walking straight, the clients told it walks", 1, 1.0f, false, false, true},
        {"moving, the clients not told", 1, 1.0f, true, false, false},
        {"stopped, the walk message not yet gone", 0, 1.0f, true, false, true},
    };
    for (const auto& c : aCases)
    {
        legs.m_bMove = c.bMove;
        legs.m_aPath.RemoveAll();
        if (c.bPath)
        {
            legs.m_aPath.Add(SPoint2D{1.0f, 1.0f});
            legs.m_aPath.Add(SPoint2D{2.0f, 2.0f});
        }
        m_pKnight->GetAI()->m_ServerWalkTo.SetFlags(susACTING, c.bToldWalking, false, 0);
        m_Server.m_ServerInfo.m_fGameSpeed = c.fGameSpeed;
        m_pKnight->m_vOrigin.x += 1.0f;
        m_pArcher->m_vOrigin.x += 1.0f;
        Frames(1);
        const std::vector<uint32_t> aExpected =
            c.bKnightReported ? std::vector<uint32_t>{m_pKnight->m_dwId, m_pArcher->m_dwId}
                              : std::vector<uint32_t>{m_pArcher->m_dwId};
        EXPECT_EQ(LastBatch().m_aPositions, aExpected) << c.pszCase;
    }
    legs.m_bMove = 0;
    m_Server.m_ServerInfo.m_fGameSpeed = 1.0f;
    legs.m_aPath.RemoveAll();
    m_pKnight->GetAI()->m_ServerWalkTo.SetFlags(susACTING, false, false, 0);

    m_pArcher->Destroy();
    m_pKnight->m_vOrigin.x += 1.0f;
    Frames(1);
    EXPECT_EQ(m_Server.GetStateList().size(), 1u) << "the removed unit left the list";
    EXPECT_EQ(LastBatch().m_aPositions, std::vector<uint32_t>{m_pKnight->m_dwId});
}

// A playing animation goes when it starts, and then only when it does other than play on (the
// client plays it on itself), or a second after it last went.
TEST_F(HostStateBatches, APlayingAnimationGoesOnlyWhenItStopsPlayingOn)
{
    CModel* pModel = m_pKnight->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    const CModelTemplate* pTemplate = pModel->GetTemplate();
    uint32_t nWalk = 0;
    for (int i = 0; i < pTemplate->GetAnimationCount() && nWalk == 0; ++i)
    {
        const uint32_t nId = pTemplate->GetSlot(i).m_nId;
        if (nId < CModel::FIRST_CONTROLLER_ID || nId > CModel::LAST_CONTROLLER_ID)
            nWalk = nId;
    }
    ASSERT_NE(nWalk, 0u);
    pModel->StopAllAnimations();
    ASSERT_TRUE(pModel->PlayAnimation(nWalk, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pModel->SetAnimationWeight(nWalk, 1.0f));
    double dGame = 10.0;
    // A host frame: the game's clock and the knight's model move on, then the batch goes.
    const auto frame = [&]
    {
        dGame += 0.033;
        m_Game.SetGameTime(dGame);
        pModel->Update(0.033f, 0.033f, nullptr);
        Frames(1);
        const std::vector<uint32_t> aIds = LastBatch().m_aAnimations;
        return std::count(aIds.begin(), aIds.end(), m_pKnight->m_dwId);
    };
    EXPECT_EQ(frame(), 1) << "it started playing";
    int nSent = 0;
    for (int i = 0; i < 20; ++i) // 0.66 s
        nSent += frame();
    EXPECT_EQ(nSent, 0) << "playing on";

    ASSERT_TRUE(pModel->SetAnimationSpeed(nWalk, 1.5f));
    EXPECT_EQ(frame(), 1) << "faster";
    EXPECT_EQ(frame(), 0);
    ASSERT_TRUE(pModel->SetAnimationTime(nWalk, 0.2f));
    EXPECT_EQ(frame(), 1) << "a jump";
    nSent = 0;
    for (int i = 0; i < 32; ++i) // 1.06 s
        nSent += frame();
    EXPECT_EQ(nSent, 1) << "once a second";
    m_Game.SetGameTime(0.0);
}

TEST_F(HostStateBatches, ABackedUpClientGetsABatchEveryThreeSecondsAndANewOneEverything)
{
    // The host's transport stops sending: what the pass hands over waits.
    Platform::CFakeNetwork::SetFrozen(m_pHostTransport, true);
    std::vector<uint8_t> aChat(CHAT_MESSAGE_SIZE, 0);
    m_Server.SendToAll(MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
    m_Server.SendToAll(MSG_CHAT, aChat.data(), CHAT_MESSAGE_SIZE, true);
    const uint32_t dwBefore = m_Server.GetSlot(1).m_dwStateBatches;
    Frames(1);
    EXPECT_EQ(m_Server.GetSlot(1).m_dwStateBatches, dwBefore + 1) << "nothing waited yet";
    Frames(89); // 2.97 s of backlog
    EXPECT_EQ(m_Server.GetSlot(1).m_dwStateBatches, dwBefore + 1);
    Frames(2);
    EXPECT_EQ(m_Server.GetSlot(1).m_dwStateBatches, dwBefore + 2) << "three seconds on";
    Frames(30);
    EXPECT_EQ(m_Server.GetSlot(1).m_dwStateBatches, dwBefore + 2);
    Platform::CFakeNetwork::SetFrozen(m_pHostTransport, false);
    Frames(40);

    // Bob leaves and another takes his slot: its first batch holds every unit again, though
    // nothing moved since Bob's last.
    m_Client.Close();
    Frames(3);
    ASSERT_FALSE(m_Server.GetSlot(1).m_bConnected);
    m_Server.m_bGameStarted = false; // a join in the lobby reuses the slot
    Join();
    m_Server.m_bGameStarted = true;
    m_Server.m_ServerInfo.m_aSlots[1].m_bStarted = 1;
    ASSERT_TRUE(m_Server.GetSlot(1).m_bConnected);
    ASSERT_EQ(m_Server.GetSlot(1).m_dwStateBatches, 0u);
    m_Client.m_aBatches.clear();
    Frames(2);
    ASSERT_FALSE(m_Client.m_aBatches.empty());
    EXPECT_EQ(BatchAt(0).m_aPositions.size(), 2u);
    EXPECT_EQ(BatchAt(0).m_aAnimations.size(), 2u);
}

// The client copies the lobby's network speed from the host's settings, so that the units made at
// the start get the client-side AI the host expects to walk them; a change once the game runs
// leaves the made units as they are.
TEST(ClientNetworkSpeed, TheClientTakesTheSpeedTheGameStartedWith)
{
    CNetClient client;
    const auto Settings = [&client](int32_t nSpeed)
    {
        SServerInfo info;
        info.m_nNetworkSpeed = nSpeed;
        std::vector<uint8_t> aMessage(SERVER_INFO_MESSAGE_SIZE, 0);
        WriteServerInfo(info, aMessage.data() + NET_MESSAGE_HEADER_SIZE);
        FillNetHeader(aMessage.data(), MSG_SERVER_INFO, true, 0, 1);
        EXPECT_TRUE(client.DispatchMessage(aMessage.data(), aMessage.size()));
    };
    const struct
    {
        int32_t nSent;
        int32_t nLanSpeed;
    } aLobby[] = {{1, 1}, {0, 0}, {7, 0}, {1, 1}};
    for (const auto& c : aLobby)
    {
        Settings(c.nSent);
        EXPECT_EQ(client.m_nLanSpeed, c.nLanSpeed) << "in the lobby the host sent " << c.nSent;
    }
    std::vector<uint8_t> aStart(PLAYER_INFO_MESSAGE_SIZE, 0);
    FillNetHeader(aStart.data(), MSG_START_GAME, true, 0, 1);
    ASSERT_TRUE(client.DispatchMessage(aStart.data(), aStart.size()));
    ASSERT_TRUE(client.IsGameStarted());
    Settings(0);
    EXPECT_EQ(client.m_ServerInfo.m_nNetworkSpeed, 0) << "the settings arrived";
    EXPECT_EQ(client.m_nLanSpeed, 1) << "the running game keeps the speed it started with";
}

// A client in a world with one knight, applying batches as its ordered delivery hands them on.
class ClientStateBatches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        ASSERT_NE(m_pKnight, nullptr);
        m_pClient = m_Game.MakeClient();
        m_Box = g_pWorld->m_Bounds;
    }

    std::vector<uint8_t> Batch(CStateBatchWriter& writer)
    {
        std::vector<uint8_t> aMessage = writer.Finish();
        FillNetHeader(aMessage.data(), MSG_STATE_UPDATE, false, 0, 1);
        return aMessage;
    }

    CUnitTestGame m_Game;
    CNetClient* m_pClient = nullptr;
    CEntity* m_pKnight = nullptr;
    SBoundingBox m_Box;
};

TEST_F(ClientStateBatches, PlacementsAndAnimationsReachTheirUnits)
{
    CMatrix3 mTurned;
    mTurned.SetAngles(0.0f, 0.0f, TWO_PI / 4.0f);
    uint8_t abyKnight[POSITION_RECORD_SIZE] = {};
    uint8_t abyNobody[POSITION_RECORD_SIZE] = {};
    ASSERT_TRUE(
        PackPositionRecord(m_pKnight->m_dwId, CVector3(120.0f, 60.0f, 5.0f), mTurned, m_Box, abyKnight));
    ASSERT_TRUE(PackPositionRecord(0xABCDE, CVector3(1.0f, 1.0f, 1.0f), mTurned, m_Box, abyNobody));
    CModel* pModel = m_pKnight->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    std::vector<uint8_t> aState(static_cast<size_t>(pModel->GetAnimationStateSize()));
    pModel->PackAnimationState(aState.data());

    CStateBatchWriter writer;
    writer.Begin(0);
    writer.AddPosition(abyNobody);
    writer.AddPosition(abyKnight);
    writer.AddAnimation(0xABCDE, aState.data(), aState.size()); // nobody's: skipped by its size
    writer.AddAnimation(m_pKnight->m_dwId, aState.data(), aState.size());
    const std::vector<uint8_t> aGood = Batch(writer);
    ASSERT_TRUE(m_pClient->DispatchMessage(aGood.data(), aGood.size()));
    EXPECT_NEAR(m_pKnight->m_vReceivedPos.x, 120.0f, 0.01f);
    EXPECT_NEAR(m_pKnight->m_vReceivedPos.y, 60.0f, 0.01f);
    const SQuaternion q = QuaternionFromMatrix(mTurned);
    EXPECT_NEAR(std::fabs(m_pKnight->m_qReceivedRot[2]), std::fabs(q.z), 0.01f);
    EXPECT_EQ(m_pClient->GetDroppedBatchCount(), 0u);

    // A state its unit's model would leave bytes of unread drops the whole batch, placements too.
    std::vector<uint8_t> aLonger = aState;
    aLonger.push_back(0);
    uint8_t abyMoved[POSITION_RECORD_SIZE] = {};
    ASSERT_TRUE(
        PackPositionRecord(m_pKnight->m_dwId, CVector3(200.0f, 60.0f, 5.0f), mTurned, m_Box, abyMoved));
    writer.Begin(0);
    writer.AddPosition(abyMoved);
    writer.AddAnimation(m_pKnight->m_dwId, aLonger.data(), aLonger.size());
    const std::vector<uint8_t> aBad = Batch(writer);
    EXPECT_FALSE(m_pClient->DispatchMessage(aBad.data(), aBad.size()));
    EXPECT_NEAR(m_pKnight->m_vReceivedPos.x, 120.0f, 0.01f) << "nothing of the batch applied";
    EXPECT_EQ(m_pClient->GetDroppedBatchCount(), 1u);

    // Counts that do not fit are dropped and counted too.
    std::vector<uint8_t> aCut = aGood;
    aCut.pop_back();
    EXPECT_FALSE(m_pClient->DispatchMessage(aCut.data(), aCut.size()));
    EXPECT_EQ(m_pClient->GetDroppedBatchCount(), 2u);
}

// The plain form of a client's apply, kept here to hold the client's against: every unit looked
// up for each record, the orientation's matrix made and turned into its rotation for each
// placement, each animation state checked and then applied, and a unit whose model is not the one
// checked reads its state checked.
bool PlainApplyStateBatch(const uint8_t* pMessage, size_t nSize)
{
    SStateBatchView view;
    if (!ParseStateBatch(pMessage, nSize, view))
        return false;
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    auto Find = [pRegistry](uint32_t dwId) -> CEntity*
    {
        CThing* pThing = dwId != 0 ? pRegistry->FindEntity(dwId) : nullptr;
        return pThing != nullptr && !pThing->IsRemoved() ? static_cast<CEntity*>(pThing) : nullptr;
    };
    std::vector<CModel*> apChecked;
    CAnimationRecordReader checks(view);
    uint32_t dwId = 0;
    const uint8_t* pState = nullptr;
    size_t nState = 0;
    while (checks.Next(dwId, pState, nState))
    {
        const CEntity* pUnit = Find(dwId);
        CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
        if (pModel != nullptr && !pModel->CheckAnimationState(pState, nState))
            return false;
        apChecked.push_back(pModel);
    }
    for (uint32_t i = 0; i < view.m_dwPositions; ++i)
    {
        SPositionRecord record;
        UnpackPositionRecord(view.m_pPositions + size_t(i) * POSITION_RECORD_SIZE, g_pWorld->m_Bounds,
                             record);
        if (CEntity* pUnit = Find(record.m_dwId))
        {
            const SQuaternion q = QuaternionFromMatrix(record.m_mOrientation);
            const float qRotation[4] = {q.x, q.y, q.z, q.w};
            pUnit->SetReceivedPlacement(record.m_vPosition, qRotation);
        }
    }
    CAnimationRecordReader records(view);
    for (size_t nRecord = 0; records.Next(dwId, pState, nState); ++nRecord)
    {
        const CEntity* pUnit = Find(dwId);
        CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
        if (pModel == apChecked[nRecord])
        {
            if (pModel != nullptr)
                pModel->ApplyCheckedAnimationState(pState, nState);
        }
        else if (pModel != nullptr)
            pModel->UnpackAnimationState(pState, nState);
    }
    return true;
}

// What a batch leaves in a unit, as bits: the received placement and its time, and each animation
// slot's every field with the model's slot marks and the state it would send.
std::vector<uint8_t> AppliedBits(const CEntity& unit)
{
    std::vector<uint8_t> aBits;
    auto Add = [&aBits](const void* p, size_t n)
    { aBits.insert(aBits.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    Add(&unit.m_vReceivedPos, sizeof(unit.m_vReceivedPos));
    Add(unit.m_qReceivedRot, sizeof(unit.m_qReceivedRot));
    Add(&unit.m_dReceiveTime, sizeof(unit.m_dReceiveTime));
    Add(&unit.m_dPrevReceiveTime, sizeof(unit.m_dPrevReceiveTime));
    const CModel* pModel = unit.GetCurrentModel();
    if (pModel == nullptr)
        return aBits;
    // The slot record's fields end with the queued transition; what follows is padding.
    constexpr size_t SLOT_FIELDS =
        offsetof(CModelAnimationPrivateData, m_Transition) + sizeof(SQueuedTransition);
    for (int i = 0; i < pModel->GetTemplate()->GetAnimationCount(); ++i)
        Add(&pModel->GetSlotStates()[i], SLOT_FIELDS);
    const uint64_t aqwMarks[2] = {pModel->GetLiveSlots(), pModel->GetUnstoppedSlots()};
    Add(aqwMarks, sizeof(aqwMarks));
    std::vector<uint8_t> aState(static_cast<size_t>(pModel->GetAnimationStateSize()));
    pModel->PackAnimationState(aState.data());
    Add(aState.data(), aState.size());
    return aBits;
}

// Seeded random batches applied by the client to one set of knights and by the plain form above
// to a twin set, record for record: placements with angle bytes from a few shared orientations
// and from all of them (so that remembered rotations are met again and pushed out), unknown ids,
// units named twice, animation states of a knight whose animations play, fade and stop at random,
// and now and then a state no model reads to its end, which refuses the batch whole. The twins must
// end every batch with the same bits.
TEST_F(ClientStateBatches, BatchesLeaveTheUnitsAsThePlainApplyDoes)
{
    constexpr int UNITS = 6;
    std::vector<CEntity*> apClient, apPlain;
    for (int i = 0; i < UNITS; ++i)
    {
        apClient.push_back(m_Game.Spawn("Aldor_Knight", 1, 60.0f + 6.0f * float(i), 70.0f));
        apPlain.push_back(m_Game.Spawn("Aldor_Knight", 1, 60.0f + 6.0f * float(i), 90.0f));
        ASSERT_NE(apClient.back(), nullptr);
        ASSERT_NE(apPlain.back(), nullptr);
        // Twins but for the places they were made at.
        const float qNone[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (CEntity* pUnit : {apClient.back(), apPlain.back(), apClient.back(), apPlain.back()})
            pUnit->SetReceivedPlacement(CVector3(), qNone);
        ASSERT_EQ(AppliedBits(*apClient.back()), AppliedBits(*apPlain.back())) << "twins from the start";
    }
    CEntity* pSource = m_Game.Spawn("Aldor_Knight", 2, 120.0f, 120.0f);
    ASSERT_NE(pSource, nullptr);
    CModel* pSourceModel = pSource->GetCurrentModel();
    ASSERT_NE(pSourceModel, nullptr);
    const CModelTemplate* pTemplate = pSourceModel->GetTemplate();

    std::mt19937 random(76);
    auto Below = [&random](int n) { return static_cast<int>(random() % uint32_t(n)); };
    auto Unit = [&random]() -> float { return float(random() % 10001u) / 10000.0f; };
    const uint8_t aabyShared[3][3] = {{0, 0, 64}, {0, 0, 192}, {3, 250, 17}};
    int nRefused = 0;
    for (int nBatch = 0; nBatch < 300; ++nBatch)
    {
        for (int nChange = Below(4); nChange > 0; --nChange)
        {
            const uint32_t nId = pTemplate->GetSlot(Below(pTemplate->GetAnimationCount())).m_nId;
            switch (Below(4))
            {
            case 0:
                pSourceModel->PlayAnimation(nId, Unit(), 0.5f + Unit(),
                                            Below(2) ? CModel::pfLOOP : CModel::pfONCE);
                break;
            case 1:
                pSourceModel->SetAnimationWeight(nId, Unit());
                break;
            case 2:
                pSourceModel->SetAnimationTime(nId, 2.0f * Unit());
                break;
            default:
                pSourceModel->StopAnimation(nId, CModel::smNOW);
                break;
            }
        }
        // The same records for both sets, each naming its own twin.
        CStateBatchWriter client, plain;
        client.Begin(0);
        plain.Begin(0);
        for (int nRecord = Below(12); nRecord > 0; --nRecord)
        {
            const int nUnit = Below(UNITS + 1); // UNITS: nobody here
            uint8_t abyAngles[3];
            if (Below(2) != 0)
                std::memcpy(abyAngles, aabyShared[Below(3)], 3);
            else
                for (uint8_t& byAngle : abyAngles)
                    byAngle = static_cast<uint8_t>(random());
            const CVector3 vAt(m_Box.m_vMin.x + (m_Box.m_vMax.x - m_Box.m_vMin.x) * Unit(),
                               m_Box.m_vMin.y + (m_Box.m_vMax.y - m_Box.m_vMin.y) * Unit(), 10.0f * Unit());
            uint8_t abyRecord[POSITION_RECORD_SIZE];
            ASSERT_TRUE(PackPositionRecord(nUnit < UNITS ? apClient[nUnit]->m_dwId : 0xABCDE, vAt, abyAngles,
                                           m_Box, abyRecord));
            client.AddPosition(abyRecord);
            ASSERT_TRUE(PackPositionRecord(nUnit < UNITS ? apPlain[nUnit]->m_dwId : 0xABCDE, vAt, abyAngles,
                                           m_Box, abyRecord));
            plain.AddPosition(abyRecord);
        }
        std::vector<uint8_t> aState(static_cast<size_t>(pSourceModel->GetAnimationStateSize()));
        pSourceModel->PackAnimationState(aState.data());
        for (int nRecord = Below(8); nRecord > 0; --nRecord)
        {
            const int nUnit = Below(UNITS + 1);
            std::vector<uint8_t> aSent = aState;
            if (Below(40) == 0)
                aSent.push_back(0); // a byte the model leaves unread
            client.AddAnimation(nUnit < UNITS ? apClient[nUnit]->m_dwId : 0xABCDE, aSent.data(),
                                aSent.size());
            plain.AddAnimation(nUnit < UNITS ? apPlain[nUnit]->m_dwId : 0xABCDE, aSent.data(), aSent.size());
        }
        const std::vector<uint8_t> aClient = Batch(client);
        const std::vector<uint8_t> aPlain = Batch(plain);
        const bool bPlain = PlainApplyStateBatch(aPlain.data(), aPlain.size());
        ASSERT_EQ(m_pClient->DispatchMessage(aClient.data(), aClient.size()), bPlain) << "batch " << nBatch;
        nRefused += bPlain ? 0 : 1;
        for (int i = 0; i < UNITS; ++i)
            ASSERT_EQ(AppliedBits(*apClient[i]), AppliedBits(*apPlain[i]))
                << "batch " << nBatch << ", unit " << i;
        m_Game.SetGameTime(0.1 * (nBatch + 1));
    }
    EXPECT_GT(nRefused, 0) << "some batches were refused";
    EXPECT_LT(nRefused, 100) << "most batches applied";
}
} // namespace
