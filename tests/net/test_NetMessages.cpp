// The request a network client sends in place of creating an entity on the ground, and the
// host's unit events.

#include "net/NetMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The type 0x01020304 has four different bytes, so any wrong byte order shows in the comparison.
// The length adds up as 8 header bytes, 4 for the type, 4 for the player and three floats of 4:
// 28.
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

TEST(UnitEventMessages, EntityCreatedAndAttachToBoneAreLittleEndianAtTheirOffsets)
{
    // Only two rows are set. The third keeps the default of the matrix, which the check at offset
    // 60 expects to have 1.0 as its z.
    CMatrix3 mOrientation;
    mOrientation.SetRow(0, CVector3(0.0f, 1.0f, 0.0f));
    mOrientation.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f));
    const auto aCreated =
        BuildEntityCreated(7, 0x11223344, CVector3(1.0f, 2.0f, 0.5f), mOrientation, true, false, true);
    // The 68 bytes are 8 of header, two integers of 4, a position of 12, nine matrix floats (36)
    // and the flags with one zero byte after them (4).
    ASSERT_EQ(aCreated.size(), 68u);
    // Copying the four bytes out avoids an unaligned read, but it takes them in this machine's
    // order, so these checks hold on a little-endian machine.
    auto readFloat = [&](size_t nOffset)
    {
        float f = 0.0f;
        std::memcpy(&f, aCreated.data() + nOffset, 4);
        return f;
    };
    EXPECT_EQ(aCreated[8], 7);
    EXPECT_EQ(aCreated[12], 0x44);
    EXPECT_EQ(aCreated[15], 0x11);
    EXPECT_EQ(readFloat(16), 1.0f);
    EXPECT_EQ(readFloat(24), 0.5f);
    EXPECT_EQ(readFloat(28), 0.0f); // the first row, x then y
    EXPECT_EQ(readFloat(32), 1.0f);
    EXPECT_EQ(readFloat(40), -1.0f); // the second row's x
    EXPECT_EQ(readFloat(60), 1.0f);  // the up row's z
    EXPECT_EQ(std::vector<uint8_t>(aCreated.begin() + 64, aCreated.end()),
              (std::vector<uint8_t>{1, 0, 1, 0}));

    const auto aAttach = BuildAttachToBone(5, 6, 26, -1);
    const std::vector<uint8_t> aExpected = {0, 0, 0, 0, 0,  0, 0, 0, 5,    0,    0,    0,
                                            6, 0, 0, 0, 26, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(aAttach.begin(), aAttach.end()), aExpected);
    const auto aRemoved = BuildIdMessage(0x01020304);
    EXPECT_EQ(std::vector<uint8_t>(aRemoved.begin(), aRemoved.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}));
}
