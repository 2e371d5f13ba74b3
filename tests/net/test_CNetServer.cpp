// The host's outbox: every message to all clients gets its header filled, and a short or null
// buffer is refused; the unit events of id 0 send nothing; a message 100 is byte-exact; a player's
// camera goes to its own slot and points any client's camera.

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CNetServerOutbox, SendToAllFillsTheHeaderAndRefusesShortBuffers)
{
    CNetServer server;
    std::vector<uint8_t> aMessage(12, 0xAB);
    EXPECT_TRUE(server.SendToAll(MSG_ENTITY_REMOVED, aMessage.data(), 12, true));
    EXPECT_TRUE(server.SendToAll(MSG_SET_TEAM_NUMBER, aMessage.data(), 12, false));
    EXPECT_FALSE(server.SendToAll(MSG_DETACH, aMessage.data(), 7, true));
    EXPECT_FALSE(server.SendToAll(MSG_DETACH, nullptr, 12, true));
    ASSERT_EQ(server.GetOutbox().size(), 2u);
    const std::vector<uint8_t>& a = server.GetOutbox()[0].m_aBytes;
    const std::vector<uint8_t> aHeader = {1, MSG_ENTITY_REMOVED, 0, NET_DESTINATION_ALL, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 8), aHeader);
    EXPECT_EQ(a[8], 0xAB);                           // the payload stays as given
    EXPECT_EQ(server.GetOutbox()[1].m_aBytes[0], 0); // not guaranteed
    EXPECT_FALSE(server.GetOutbox()[1].m_bGuaranteed);
}

// The scripts place each player's camera in its own slot; the host's view then goes only to the
// slots no script placed, until the next game. A client made by any path points the running
// game's camera where it is told.
TEST(CNetServerOutbox, ACameraGoesToItsOwnSlotAndTheHostsViewToTheOthers)
{
    CNetServer server;
    server.m_ServerInfo.m_dwPlayers = 3;
    const CVector3 vEye(312.0f, 442.0f, 60.0f), vTarget(312.0f, 512.0f, 10.0f);
    server.SendCameraPositionTo(1, vTarget, vEye);
    server.SendCameraPositionToUnplaced(CVector3(0.0f, 0.0f, 0.0f), CVector3(1.0f, 1.0f, 1.0f));
    auto Destinations = [&server]
    {
        std::vector<int> aSlots;
        for (const CNetServer::SMessage& message : server.GetOutbox())
            if (message.m_nType == MSG_SET_CAMERA_POSITION)
                aSlots.push_back(message.m_aBytes[3]);
        return aSlots;
    };
    EXPECT_EQ(Destinations(), (std::vector<int>{1, 2}));
    ASSERT_FALSE(server.GetOutbox().empty());
    const std::vector<uint8_t> aOwn = server.GetOutbox().front().m_aBytes;

    CCamera camera;
    CCamera* pOldCamera = g_pCamera;
    g_pCamera = &camera;
    CNetClient client;
    EXPECT_TRUE(client.HandleReceived(aOwn.data(), aOwn.size()));
    g_pCamera = pOldCamera;
    EXPECT_EQ(camera.m_vEye.x, vEye.x);
    EXPECT_EQ(camera.m_vEye.y, vEye.y);
    EXPECT_EQ(camera.m_vEye.z, vEye.z);
    EXPECT_NEAR(camera.m_mBasis.GetRow(0).y, 0.81f, 0.01f) << "looking north, down on the town";

    // A new game forgets which slots were placed.
    server.StartGame();
    server.ClearOutbox();
    server.SendCameraPositionToUnplaced(vTarget, vEye);
    EXPECT_EQ(Destinations(), (std::vector<int>{1, 2}));
}

TEST(CNetServerOutbox, UnitEventsOfIdZeroSendNothing)
{
    CNetServer server;
    server.SendEntityCreated(3, 0, CVector3(), CMatrix3(), false, false, false);
    server.SendEntityRemoved(0);
    server.SendAttach(0, 5, 26, -1);
    server.SendDetach(0);
    server.SendTeamNumber(0, 2, true);
    EXPECT_TRUE(server.GetOutbox().empty());
}

TEST(CNetServerOutbox, SetTeamNumberIsIdThenOwner)
{
    CNetServer server;
    server.SendTeamNumber(0x0A0B0C0D, -1, false);
    ASSERT_EQ(server.GetOutbox().size(), 1u);
    const std::vector<uint8_t> aExpected = {
        0,    MSG_SET_TEAM_NUMBER,
        0,    NET_DESTINATION_ALL,
        0,    0,
        0,    0, // header, not guaranteed
        0x0D, 0x0C,
        0x0B, 0x0A, // thing id
        0xFF, 0xFF,
        0xFF, 0xFF, // owner -1
    };
    EXPECT_EQ(server.GetOutbox()[0].m_aBytes, aExpected);
}

TEST(CNetServerOutbox, FireMessagesAreByteExact)
{
    CNetServer server;
    SFireCreated atPlace;
    atPlace.m_nKind = 0;
    atPlace.m_vPosition = CVector3(1.0f, 2.0f, 3.0f);
    atPlace.m_vDirection = CVector3(0.0f, 0.0f, 1.0f);
    atPlace.m_vUp = CVector3(1.0f, 0.0f, 0.0f);
    atPlace.m_nEffect = 10003;
    atPlace.m_dwTargetId = 0x0102;
    atPlace.m_bHasTargetPoint = true;
    atPlace.m_vTargetPoint = CVector3(-1.0f, 0.5f, 2.0f);
    atPlace.m_dwAuthorId = 0x0A0B;
    atPlace.m_dwFireId = 0x11223344;
    atPlace.m_fStrength = 0.5f;
    SFireCreated onBone;
    onBone.m_nKind = 1;
    onBone.m_vPosition = CVector3(9.0f, 9.0f, 9.0f); // not sent for a bone
    onBone.m_dwThingId = 77;
    onBone.m_nBone = 26;
    onBone.m_nEffect = 10000;
    onBone.m_dwFireId = 5;
    onBone.m_fStrength = 1.0f;
    server.SendFireCreated(atPlace);
    server.SendFireCreated(onBone);
    SFireCreated unnamed = atPlace;
    unnamed.m_dwFireId = 0; // a local fire: nothing goes out
    server.SendFireCreated(unnamed);
    server.SendFireStopped(0); // a stop goes out whatever the id
    server.SendFireRemoved(0);
    server.SendFireRemoved(9);
    ASSERT_EQ(server.GetOutbox().size(), 4u);

    const std::vector<uint8_t> aPlace = {
        1,    14,   0,    255,  0, 0, 0, 0,                      // header
        0,    0,    0,    0,                                     // kind 0
        0,    0,    0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, // position
        0,    0,    0,    0,    0, 0, 0, 0,    0, 0, 0x80, 0x3F, // direction
        0,    0,    0x80, 0x3F, 0, 0, 0, 0,    0, 0, 0,    0,    // up
        0x13, 0x27, 0,    0,                                     // effect 10003
        0x02, 0x01, 0,    0,                                     // target id
        1,    0,    0,    0,                                     // a target point follows
        0,    0,    0x80, 0xBF, 0, 0, 0, 0x3F, 0, 0, 0,    0x40, // target point
        0x0B, 0x0A, 0,    0,                                     // author
        0x44, 0x33, 0x22, 0x11,                                  // the fire's id
        0,    0,    0,    0x3F};                                 // strength 0.5
    EXPECT_EQ(server.GetOutbox()[0].m_aBytes, aPlace);
    std::vector<uint8_t> aBone(FIRE_CREATED_SIZE, 0);
    const std::vector<uint8_t> aBoneHeader = {1, 14, 0,  255, 0, 0, 0,  0, 1, 0,
                                              0, 0,  77, 0,   0, 0, 26, 0, 0, 0};
    std::copy(aBoneHeader.begin(), aBoneHeader.end(), aBone.begin());
    aBone[48] = 0x10; // 10000
    aBone[49] = 0x27;
    aBone[76] = 5;
    aBone[82] = 0x80; // 1.0f
    aBone[83] = 0x3F;
    EXPECT_EQ(server.GetOutbox()[1].m_aBytes, aBone);
    const std::vector<uint8_t> aStopped = {1, 15, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(server.GetOutbox()[2].m_aBytes, aStopped);
    const std::vector<uint8_t> aRemoved = {1, 16, 0, 255, 0, 0, 0, 0, 9, 0, 0, 0};
    EXPECT_EQ(server.GetOutbox()[3].m_aBytes, aRemoved);
}
