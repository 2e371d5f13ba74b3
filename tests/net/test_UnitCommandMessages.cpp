// The unit commands a client sends to the host: byte-exact forms, and a reader that takes a
// command only at its own size.

#include "net/UnitCommandMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A command with every field set to a value that shows where it lands.
SUnitCommand Full(int32_t nType)
{
    SUnitCommand c;
    c.m_nType = nType;
    c.m_dwUnit = 0x04030201;
    c.m_byBehaviour = 0x2A;
    c.m_byAppend = 1;
    c.m_byMode = 2;
    c.m_afPoint[0] = 1.0f;
    c.m_afPoint[1] = -2.0f;
    c.m_afPoint[2] = 0.5f;
    c.m_nPointThing = 0x0000BEEF;
    c.m_nPointPart = 3;
    c.m_dwTarget = 0x11223344;
    c.m_nValue = -1;
    c.m_nExtra = 0x00000107;
    return c;
}

std::vector<uint8_t> Bytes(const SUnitCommandMessage& m)
{
    return std::vector<uint8_t>(m.m_aBytes.begin(), m.m_aBytes.begin() + static_cast<long>(m.m_nSize));
}

constexpr uint8_t ID[] = {0x01, 0x02, 0x03, 0x04};
constexpr uint8_t ONE[] = {0x00, 0x00, 0x80, 0x3F};
constexpr uint8_t MINUS_TWO[] = {0x00, 0x00, 0x00, 0xC0};
constexpr uint8_t HALF[] = {0x00, 0x00, 0x00, 0x3F};
constexpr uint8_t MINUS_ONE[] = {0xFF, 0xFF, 0xFF, 0xFF};

struct SExpectedField
{
    size_t m_nAt;
    std::vector<uint8_t> m_aBytes;
};

struct SFormCase
{
    int32_t m_nType;
    size_t m_nSize;
    const char* m_pszName;
    std::vector<SExpectedField> m_aFields; // every other byte is zero
};

std::vector<uint8_t> V(const uint8_t (&a)[4])
{
    return std::vector<uint8_t>(a, a + 4);
}

} // namespace

TEST(UnitCommandMessages, EveryCommandIsByteExact)
{
    const SFormCase aCases[] = {
        {202, 16, "SetAggressive", {{8, V(ID)}, {12, {2}}}},
        {203, 20, "SetNewBehavior1", {{12, V(ID)}, {16, {0x2A, 1}}}},
        {204,
         52,
         "SetNewBehavior2",
         {{12, V(ID)},
          {16, {0x2A}},
          {20, V(ONE)},
          {24, V(MINUS_TWO)},
          {28, V(HALF)},
          {32, {0xEF, 0xBE, 0, 0}},
          {36, {3, 0, 0, 0}},
          {40, V(MINUS_ONE)},
          {44, {1}},
          {48, {0x07, 0x01, 0, 0}}}},
        {206,
         36,
         "SetNewBehavior4",
         {{12, V(ID)},
          {16, {0x2A}},
          {20, {0x44, 0x33, 0x22, 0x11}},
          {24, {1}},
          {28, V(MINUS_ONE)},
          {32, {0x07, 0x01, 0, 0}}}},
        {207, 12, "ReturnResourcesFromBuilding", {{8, V(ID)}}},
        {209, 16, "StartUpgrade", {{8, V(ID)}, {12, V(MINUS_ONE)}}},
        {212, 16, "OpenFortressGate", {{8, V(ID)}, {12, {2}}}},
        {213, 24, "SetRallyPoint", {{8, V(ID)}, {12, V(ONE)}, {16, V(MINUS_TWO)}, {20, V(HALF)}}},
        {214, 12, "Abandon", {{8, V(ID)}}},
        {215, 12, "Demolish", {{8, V(ID)}}},
        {221, 16, "SetFormation", {{8, V(ID)}, {12, V(MINUS_ONE)}}},
        {222, 20, "SetCustomFormationPlace", {{8, V(ID)}, {12, V(ONE)}, {16, V(MINUS_TWO)}}},
        {223, 16, "SetCustomFormationID", {{8, V(ID)}, {12, V(MINUS_ONE)}}},
    };
    for (const SFormCase& form : aCases)
    {
        SCOPED_TRACE(form.m_pszName);
        EXPECT_EQ(GetUnitCommandSize(form.m_nType), form.m_nSize);
        EXPECT_STREQ(GetUnitCommandName(form.m_nType), form.m_pszName);
        std::vector<uint8_t> aExpected(form.m_nSize, 0);
        for (const SExpectedField& field : form.m_aFields)
            std::memcpy(aExpected.data() + field.m_nAt, field.m_aBytes.data(), field.m_aBytes.size());
        const SUnitCommandMessage message = BuildUnitCommand(Full(form.m_nType));
        EXPECT_EQ(Bytes(message), aExpected);

        // Read back (with the type in the header, as the network layer writes it), the command
        // keeps every field its form carries.
        std::vector<uint8_t> aReceived = aExpected;
        aReceived[1] = static_cast<uint8_t>(form.m_nType);
        SUnitCommand read;
        ASSERT_TRUE(ParseUnitCommand(aReceived.data(), aReceived.size(), read));
        EXPECT_EQ(Bytes(BuildUnitCommand(read)), aExpected);
    }
}

TEST(UnitCommandMessages, ReaderTakesOnlyTheExactSizeOfAKnownCommand)
{
    SUnitCommandMessage message = BuildUnitCommand(Full(MSG_SET_NEW_BEHAVIOR2));
    message.m_aBytes[1] = MSG_SET_NEW_BEHAVIOR2;
    SUnitCommand read;
    read.m_dwUnit = 77;
    for (size_t nSize : {size_t(0), size_t(1), size_t(8), size_t(51)})
    {
        EXPECT_FALSE(ParseUnitCommand(message.m_aBytes.data(), nSize, read)) << nSize;
        EXPECT_EQ(read.m_dwUnit, 77u);
    }
    std::vector<uint8_t> aLonger(message.m_aBytes.begin(), message.m_aBytes.end());
    aLonger.push_back(0);
    EXPECT_FALSE(ParseUnitCommand(aLonger.data(), aLonger.size(), read));
    EXPECT_FALSE(ParseUnitCommand(nullptr, 52, read));
    EXPECT_TRUE(ParseUnitCommand(message.m_aBytes.data(), 52, read));

    // Types that carry no unit command: the gaps of the range and the other client messages.
    for (int nType : {200, 201, 205, 208, 210, 211, 216, 220, 224, 0, 255})
    {
        EXPECT_EQ(GetUnitCommandSize(nType), 0u) << nType;
        std::vector<uint8_t> aBytes(52, 0);
        aBytes[1] = static_cast<uint8_t>(nType);
        EXPECT_FALSE(ParseUnitCommand(aBytes.data(), aBytes.size(), read)) << nType;
        EXPECT_EQ(BuildUnitCommand(SUnitCommand{nType}).m_nSize, 0u);
    }
}
