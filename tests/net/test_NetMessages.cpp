// The request a network client sends in place of creating an entity on the ground.

#include "net/NetMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CreateEntityOnGroundMessage, IsTheHeaderThenTypePlayerAndPositionLittleEndian)
{
    const auto aMessage = BuildCreateEntityOnGround(0x01020304, -1, CVector3(1.0f, -2.0f, 0.5f));
    ASSERT_EQ(aMessage.size(), 28u);
    const std::vector<uint8_t> aExpected = {
        0,    0,    0,    0,    0, 0, 0, 0, // header, the network layer's to fill
        0x04, 0x03, 0x02, 0x01,             // type
        0xFF, 0xFF, 0xFF, 0xFF,             // player -1
        0x00, 0x00, 0x80, 0x3F,             // 1.0
        0x00, 0x00, 0x00, 0xC0,             // -2.0
        0x00, 0x00, 0x00, 0x3F,             // 0.5
    };
    EXPECT_EQ(std::vector<uint8_t>(aMessage.begin(), aMessage.end()), aExpected);
}
