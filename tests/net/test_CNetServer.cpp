// The host's outbox: every message to all clients gets its header filled, and a short or null
// buffer is refused; the unit events of id 0 send nothing; a message 100 is byte-exact.

#include "net/CNetServer.h"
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
