// A network client applying the host's messages about units: a message lands in the unit its id
// names; one of a size that is not its type's, or for an id no unit has, is dropped and changes
// nothing.

#include "app/CApp.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "net/ClientUnitEvents.h"
#include "net/UnitEventMessages.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Hands messages to ApplyUnitEvent as a client would receive them, then checks both its answer and
// the unit. Received completes what a Build function returns by writing the type into byte 1, and
// the tests spoil such messages by a byte, an id or a value. Refused messages carry values that
// differ from the unit's present state, so one that slipped through would show. The fixture spawns
// its unit before it makes the client, and the test of the client-side AI depends on that order.
class ClientUnitEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pUnit = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        ASSERT_NE(m_pUnit, nullptr);
        m_Game.MakeClient();
    }

    // The array is a copy, so the type byte can be written without touching the builder's result.
    // N follows from the builder, which gives each vector the exact size of its message type.
    template <size_t N>
    static std::vector<uint8_t> Received(std::array<uint8_t, N> aMessage, int32_t nType)
    {
        aMessage[1] = static_cast<uint8_t>(nType);
        return std::vector<uint8_t>(aMessage.begin(), aMessage.end());
    }

    CUnitTestGame m_Game;
    CEntity* m_pUnit = nullptr;
};

} // namespace

TEST_F(ClientUnitEvents, EachMessageLandsInItsUnit)
{
    SClientAIInfo info;
    // An untouched unit has formation 0, as the next test expects, so 4 can only have come from
    // the message.
    info.m_nFormation = 4;
    info.m_dwFlags = caiHAS_AI;
    const auto aAI = Received(BuildUpdateAI(m_pUnit->m_dwId, info), MSG_UPDATE_AI);
    EXPECT_TRUE(ApplyUnitEvent(aAI.data(), aAI.size()));
    EXPECT_EQ(m_pUnit->GetFormation(), 4);

    SClientHealth health;
    health.m_fHP = 12.0f;
    health.m_fMaxHP = 120.0f;
    health.m_bBuilt = 1;
    const auto aSoul = Received(BuildUpdateSoul(m_pUnit->m_dwId, health), MSG_UPDATE_SOUL);
    EXPECT_TRUE(ApplyUnitEvent(aSoul.data(), aSoul.size()));
    EXPECT_EQ(m_pUnit->GetHP(), 12.0f);

    const auto aQuantity =
        Received(BuildSetResourceQuantity(m_pUnit->m_dwId, 321), MSG_SET_RESOURCE_QUANTITY);
    EXPECT_TRUE(ApplyUnitEvent(aQuantity.data(), aQuantity.size()));
    EXPECT_EQ(m_pUnit->m_wResourceQuantity, 321);

    // The unit was spawned for player 1, so an owner of 2 shows that the team number reaches
    // m_nOwner.
    const auto aTeam = Received(BuildSetTeamNumber(m_pUnit->m_dwId, 2), MSG_SET_TEAM_NUMBER);
    EXPECT_TRUE(ApplyUnitEvent(aTeam.data(), aTeam.size()));
    EXPECT_EQ(m_pUnit->m_nOwner, 2);
}

TEST_F(ClientUnitEvents, AWrongSizeOrAnUnknownUnitIsDropped)
{
    SClientAIInfo info;
    // If any of the AI messages below were applied, the formation would read 6 at the end instead
    // of 0.
    info.m_nFormation = 6;
    std::vector<uint8_t> aAI = Received(BuildUpdateAI(m_pUnit->m_dwId, info), MSG_UPDATE_AI);
    std::vector<uint8_t> aShort(aAI.begin(), aAI.end() - 1);
    std::vector<uint8_t> aLong = aAI;
    aLong.push_back(0);
    const auto aUnknown = Received(BuildUpdateAI(0x0FFFFFF0, info), MSG_UPDATE_AI);
    const auto aNoId = Received(BuildUpdateAI(0, info), MSG_UPDATE_AI);
    const auto aQuantity = Received(BuildSetResourceQuantity(m_pUnit->m_dwId, 9), MSG_SET_RESOURCE_QUANTITY);
    std::vector<uint8_t> aQuantityLong = aQuantity;
    // The right bytes padded to 28, which is the full size of a position message. A length that
    // suits another type must not help a message of this one.
    aQuantityLong.resize(28);
    // Types of the range that carry no unit: 101, 104 (a general's state) and 106 (scenery).
    std::vector<uint8_t> aNoUnit = aQuantity;
    aNoUnit[1] = 101;

    // The list holds pointers, so the vectors above must outlive it.
    const std::vector<const std::vector<uint8_t>*> apDropped = {&aShort, &aLong,         &aUnknown,
                                                                &aNoId,  &aQuantityLong, &aNoUnit};
    for (const std::vector<uint8_t>* pMessage : apDropped)
        EXPECT_FALSE(ApplyUnitEvent(pMessage->data(), pMessage->size()));
    // There is nothing to read behind a null pointer, so the stated size must not be believed.
    EXPECT_FALSE(ApplyUnitEvent(nullptr, 152));
    // With one byte the type, which sits at index 1, is already out of reach. The refusal has to
    // come before the type is read.
    EXPECT_FALSE(ApplyUnitEvent(aAI.data(), 1));
    EXPECT_EQ(m_pUnit->GetFormation(), 0);
    EXPECT_EQ(m_pUnit->m_wResourceQuantity, 0);

    // A unit that left the world takes nothing either.
    m_pUnit->AddRef();
    // The extra reference keeps the object valid past this call, until the Release at the end.
    m_pUnit->Destroy();
    // This is the first time the undamaged AI message is sent, so only the unit's removal can be
    // the reason it is dropped.
    EXPECT_FALSE(ApplyUnitEvent(aAI.data(), aAI.size()));
    m_pUnit->Release();
}

TEST_F(ClientUnitEvents, ATypeChangeTakesTheHostsIdAndRefusesAnUnknownTypeOrATakenId)
{
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", 1, 90.0f, 50.0f);
    ASSERT_NE(pOther, nullptr);
    const int nType = m_pUnit->m_nType;
    const uint32_t dwId = m_pUnit->m_dwId;
    const int nRider = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("Rider");
    // The id the unit is to take over. Two of the refused messages carry it as well, so it has to
    // stay unused until the good one arrives.
    const uint32_t dwFree = 0x00F00000;

    // Each message has one fault: a type beyond the descriptions, a negative type, a new id of 0,
    // and an id that the other knight holds.
    const std::vector<uint8_t> aRefused[] = {
        Received(BuildChangeUnitType(dwId, 100000, dwFree), MSG_CHANGE_UNIT_TYPE),
        Received(BuildChangeUnitType(dwId, -1, dwFree), MSG_CHANGE_UNIT_TYPE),
        Received(BuildChangeUnitType(dwId, nRider, 0), MSG_CHANGE_UNIT_TYPE),
        Received(BuildChangeUnitType(dwId, nRider, pOther->m_dwId), MSG_CHANGE_UNIT_TYPE),
    };
    for (const std::vector<uint8_t>& aMessage : aRefused)
    {
        EXPECT_FALSE(ApplyUnitEvent(aMessage.data(), aMessage.size()));
        // Type and id are checked after every message, because a change that got half way would
        // leave one of them altered.
        EXPECT_EQ(m_pUnit->m_nType, nType);
        EXPECT_EQ(m_pUnit->m_dwId, dwId);
    }

    const auto aChange = Received(BuildChangeUnitType(dwId, nRider, dwFree), MSG_CHANGE_UNIT_TYPE);
    ASSERT_EQ(aChange.size(), 20u);
    EXPECT_TRUE(ApplyUnitEvent(aChange.data(), aChange.size()));
    // The same object is read through the same pointer. The change happens in place, and the
    // registry must then find this very unit under the new id.
    EXPECT_EQ(m_pUnit->m_nType, nRider);
    EXPECT_EQ(m_pUnit->m_dwId, dwFree);
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->FindEntity(dwFree), m_pUnit);
}

TEST_F(ClientUnitEvents, APositionMovesTheUnitKeepingItsHeadingAndABadOneIsDropped)
{
    // A copy, since the unit's own matrix may be written when it is moved.
    const CMatrix3 mOrientation = m_pUnit->m_mOrientation;
    const CVector3 vThere = CEntity::OnGround(CVector3(95.0f, 60.0f, 0.0f));
    const auto aMove = Received(BuildSetEntityPosition(m_pUnit->m_dwId, vThere, 0), MSG_SET_ENTITY_POSITION);
    ASSERT_EQ(aMove.size(), 28u);
    EXPECT_TRUE(ApplyUnitEvent(aMove.data(), aMove.size()));
    // The model's base, not its origin, stands at the point.
    EXPECT_NEAR(m_pUnit->m_vPosition.x, vThere.x, 0.5f);
    EXPECT_NEAR(m_pUnit->m_vPosition.y, vThere.y, 0.5f);
    // The place actually reached, not the one asked for, is what the dropped messages must leave
    // alone.
    const CVector3 vPlaced = m_pUnit->m_vPosition;
    EXPECT_EQ(std::memcmp(&m_pUnit->m_mOrientation, &mOrientation, sizeof(CMatrix3)), 0);

    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> aShort(aMove.begin(), aMove.end() - 1);
    std::vector<uint8_t> aLong = aMove;
    aLong.push_back(0);
    // The hide flag travels with this message and the NaN one, so a message that was refused for
    // its place but still had its flags applied would be caught by the efHIDDEN check.
    const auto aUnknown =
        Received(BuildSetEntityPosition(0x0FFFFFF0, vThere, sepHIDE), MSG_SET_ENTITY_POSITION);
    const auto aNotANumber =
        Received(BuildSetEntityPosition(m_pUnit->m_dwId, CVector3(fNaN, 1.0f, 1.0f), sepHIDE),
                 MSG_SET_ENTITY_POSITION);
    const auto aInfinite =
        Received(BuildSetEntityPosition(m_pUnit->m_dwId,
                                        CVector3(1.0f, std::numeric_limits<float>::infinity(), 1.0f), 0),
                 MSG_SET_ENTITY_POSITION);
    const std::vector<const std::vector<uint8_t>*> apDropped = {&aShort, &aLong, &aUnknown, &aNotANumber,
                                                                &aInfinite};
    for (const std::vector<uint8_t>* pMessage : apDropped)
        EXPECT_FALSE(ApplyUnitEvent(pMessage->data(), pMessage->size()));
    // The infinite point has an x of 1, far from the 95 or so where the unit stands, so comparing
    // x is enough to notice it.
    EXPECT_EQ(m_pUnit->m_vPosition.x, vPlaced.x);
    EXPECT_EQ(m_pUnit->m_dwEntityFlags & efHIDDEN, 0u);

    // Flag 8 hides the unit; 2 and 4 leave a unit that is not moving at a moving count of 0.
    const int nMoving = m_pUnit->m_nMovingCount;
    const auto aHide = Received(
        BuildSetEntityPosition(m_pUnit->m_dwId, vThere, sepDROP_MOVING_REF | sepRELEASE_MOVING_REF | sepHIDE),
        MSG_SET_ENTITY_POSITION);
    EXPECT_TRUE(ApplyUnitEvent(aHide.data(), aHide.size()));
    EXPECT_NE(m_pUnit->m_dwEntityFlags & efHIDDEN, 0u);
    // Each of the two moving flags takes one off, and the count stops at zero: 3 would become 1,
    // and 0 stays 0 instead of turning into -2.
    EXPECT_EQ(m_pUnit->m_nMovingCount, std::max(0, nMoving - 2));
}

TEST_F(ClientUnitEvents, TheHostsExtraStateLandsInTheClientAIOfItsUnitOnlyAtItsExactSize)
{
    // Units made while the session plays at LAN speed 1 carry a client-side AI; the fixture's
    // unit, made before the client joined, has none and takes nothing.
    m_Game.m_pApp->m_pNetworkManager->m_pClient->m_nLanSpeed = 1;
    CEntity* pMirror = m_Game.Spawn("Aldor_Knight", 1, 90.0f, 50.0f);
    ASSERT_NE(pMirror, nullptr);
    ASSERT_NE(pMirror->GetAI(), nullptr);
    ASSERT_EQ(m_pUnit->GetAI(), nullptr);

    // The distance word is stored low byte first, so 0x34, 0x12 reads as 0x1234.
    const uint8_t abyInfo[4] = {128, 64, 0x34, 0x12}; // altitude 50, heading 90, distance word 0x1234
    auto Message = [&](uint32_t dwId)
    {
        const auto aBytes = BuildSetAddInfoForClientAI(dwId, abyInfo);
        std::vector<uint8_t> aMessage(aBytes.begin(), aBytes.end());
        aMessage[1] = static_cast<uint8_t>(MSG_SET_ADD_INFO_FOR_CLIENT_AI);
        return aMessage;
    };
    const std::vector<uint8_t> aGood = Message(pMirror->m_dwId);
    ASSERT_EQ(aGood.size(), 16u);
    std::vector<uint8_t> aLong = aGood;
    aLong.push_back(0);
    // One byte short, one byte long, an unknown id, id 0, and the fixture's unit, which exists but
    // has no AI to write to.
    const std::vector<uint8_t> aRefused[] = {std::vector<uint8_t>(aGood.begin(), aGood.end() - 1), aLong,
                                             Message(0x0FFFFFF0), Message(0), Message(m_pUnit->m_dwId)};
    for (const std::vector<uint8_t>& aMessage : aRefused)
        EXPECT_FALSE(ApplyUnitEvent(aMessage.data(), aMessage.size()));
    // The distance is still 0 here, so the 0x1234 read further down must come from the good
    // message.
    EXPECT_EQ(pMirror->GetAI()->m_AddInfoForClientAI.m_wDistToPoint, 0);

    EXPECT_TRUE(ApplyUnitEvent(aGood.data(), aGood.size()));
    const SAddInfoForClientAI& info = pMirror->GetAI()->m_AddInfoForClientAI;
    EXPECT_FLOAT_EQ(info.GetAltitude(), 50.0f);
    EXPECT_FLOAT_EQ(info.GetHeading(), 90.0f);
    EXPECT_EQ(info.m_wDistToPoint, 0x1234);
}
