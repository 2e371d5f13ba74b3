// The unit AI on a network: the walk record's packing and its limits, what the host's send step
// sends and when (one walk message an update, a standing unit moved by exactly two diameters not
// sent, a deck's id and part, the general's walks to a point as WalkToPos), the dead state's
// message, the client's appliers, and a client mirror fed the host's outbox walking along the
// host's way.

#include "unitai/CAICinematic.h"

#include "app/CApp.h"
#include "core/Quaternion.h"
#include "movement/MovementFixtures.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "net/UnitEventMessages.h"
#include "net/WireBytes.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "script/CMissionScriptManager.h"
#include "support/UnitTestGame.h"
#include "unitai/SAIOrder.h"
#include "unitai/SServerWalkTo.h"
#include "units/AnimationNames.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// NaN compares false with every number, itself included, so a clamp written as comparisons can let
// it through. The tables below expect 0 for it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Gathers copies in outbox order, so index 1 is the second message of that type sent, and the
// result can still be read after ClearOutbox.
std::vector<CNetServer::SMessage> OfType(const CNetServer& server, int32_t nType)
{
    std::vector<CNetServer::SMessage> aFound;
    for (const auto& message : server.GetOutbox())
        if (message.m_nType == nType)
            aFound.push_back(message);
    return aFound;
}

// Tables drive the record's packers with values inside, at and beyond their ranges. Out-of-range
// input is expected to clamp and not to wrap, since a wrapped position would land at the opposite
// edge of the map.
TEST(ServerWalkTo, FractionsSpeedsAndOwnersKeepToTheirBytes)
{
    struct SCase
    {
        const char* pszWhat;
        float fValue, fMin, fMax;
        uint16_t wExpected;
    };
    // The fraction counts 65536 steps across the extent: 50 of 0 to 100 is half, 32768. The high
    // end would be 65536, one more than sixteen bits hold, so it stays at 65535.
    const SCase aFractions[] = {
        {"the low end", 0.0f, 0.0f, 100.0f, 0},
        {"the middle", 50.0f, 0.0f, 100.0f, 32768},
        {"the high end holds at the top", 100.0f, 0.0f, 100.0f, 65535},
        {"beyond the map", 250.0f, 0.0f, 100.0f, 65535},
        {"below the map", -5.0f, 0.0f, 100.0f, 0},
        {"an empty extent", 5.0f, 10.0f, 10.0f, 0},
        {"an inverted extent", 5.0f, 10.0f, 0.0f, 0},
        {"no number", NaN, 0.0f, 100.0f, 0},
        {"infinity", INF, 0.0f, 100.0f, 65535},
    };
    for (const SCase& c : aFractions)
        EXPECT_EQ(PackMapFraction(c.fValue, c.fMin, c.fMax), c.wExpected) << c.pszWhat;
    // Decoding divides by 65536 as well: 32768 is exactly half, and -100 plus half of 200 is 0. A
    // divisor of 65535 would miss the middle slightly.
    EXPECT_FLOAT_EQ(UnpackMapFraction(32768, -100.0f, 100.0f), 0.0f);
    EXPECT_FLOAT_EQ(UnpackMapFraction(1234, 7.0f, 7.0f), 7.0f) << "an empty extent decodes to its edge";

    // Speeds use another scale than positions: 75 maps to 65535, so 37.5 gives 32767.5, which is
    // cut to 32767. Higher speeds stay at the top and negative ones become 0.
    const struct
    {
        float fSpeed;
        uint16_t wExpected;
    } aSpeeds[] = {{0.0f, 0}, {-3.0f, 0}, {37.5f, 32767}, {75.0f, 65535}, {900.0f, 65535}, {NaN, 0}};
    for (const auto& c : aSpeeds)
    {
        SServerWalkTo walk;
        walk.SetSpeed(c.fSpeed);
        EXPECT_EQ(walk.m_wSpeed, c.wExpected) << c.fSpeed;
    }

    // The owner: 24 bits in the record, bits 24-27 in the message's byte; the landscape both marks.
    const struct
    {
        int32_t nOwner;
        uint8_t abyLow[3];
        uint8_t byHigh;
    } aOwners[] = {
        {-1, {0xFF, 0xFF, 0xFF}, 0xFF},
        {0x123456, {0x56, 0x34, 0x12}, 0x00},
        {0x0ABCDEF1, {0xF1, 0xDE, 0xBC}, 0x0A},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF}, 0x0F},
    };
    for (const auto& c : aOwners)
    {
        SServerWalkTo walk;
        uint8_t byHigh = 0;
        walk.SetOwner(c.nOwner, byHigh);
        EXPECT_EQ(std::memcmp(walk.m_abyOwner, c.abyLow, 3), 0) << c.nOwner;
        EXPECT_EQ(byHigh, c.byHigh) << c.nOwner;
        EXPECT_EQ(walk.GetOwner(byHigh), c.nOwner) << "the full id comes back";
    }

    SServerWalkTo walk;
    // The part fills the upper four bits, so 9 gives 0x90. Acting, walking and birth exit together
    // give the lower 0x0C.
    walk.SetFlags(susACTING, true, true, 9);
    EXPECT_EQ(walk.m_byFlags, 0x9C);
    EXPECT_EQ(walk.GetOwnerPart(), 9);
    EXPECT_TRUE(walk.IsWalking());
    EXPECT_TRUE(walk.IsBirthExit());
}

// Fixes the wire layout byte by byte, then checks that parsing gives back what was built. A change
// in field order, byte order or size breaks agreement between host and client and fails here.
TEST(ReplicationMessages, EachMessageHasItsExactBytes)
{
    // Each byte of the fields gets its own value, so swapped fields or a wrong byte order show up
    // in the comparison.
    SServerWalkTo walk;
    walk.m_byFlags = 0x35;
    walk.m_abyOwner[0] = 0x11;
    walk.m_abyOwner[1] = 0x22;
    walk.m_abyOwner[2] = 0x33;
    walk.m_wSpeed = 0x4455;
    walk.m_wX = 0x6677;
    walk.m_wY = 0x8899;
    const auto a117 = BuildWalkTo(0xA1B2C3D4, walk, 0x05);
    // The unit's id starts at byte 8, low byte first. The ten-byte record follows from byte 12 to
    // 21: flags, three owner bytes, speed, x and y. Byte 22 holds the owner's high bits. The
    // builder leaves the first eight bytes zero.
    const uint8_t abyWalkTo[24] = {0,    0,    0,    0,    0,    0,    0,    0,    0xD4, 0xC3, 0xB2, 0xA1,
                                   0x35, 0x11, 0x22, 0x33, 0x55, 0x44, 0x77, 0x66, 0x99, 0x88, 0x05, 0};
    // An assert, because the comparison after it reads 24 bytes and must not run past a shorter
    // message.
    ASSERT_EQ(a117.size(), 24u);
    EXPECT_EQ(std::memcmp(a117.data(), abyWalkTo, 24), 0);

    const auto a122 = BuildWalkToPos(7, SPackedMapPos{0x0102, 0x0304});
    const uint8_t abyPos[16] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0x02, 0x01, 0x04, 0x03};
    EXPECT_EQ(std::memcmp(a122.data(), abyPos, 16), 0);
    const auto a118 = BuildSetSpecWalkAnim(7, 2);
    const uint8_t abyAnim[16] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(a118.data(), abyAnim, 16), 0);
    // Byte 12 is 1 for a death. The client's test further down shows that a 0 there is refused.
    const auto a120 = BuildSetAIDead(7);
    const uint8_t abyDead[16] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(a120.data(), abyDead, 16), 0);

    // Read back, every message of its size and no other.
    struct SCase
    {
        int32_t nType;
        size_t nSize;
    };
    const SCase aSizes[] = {
        {MSG_WALK_TO, 24}, {MSG_WALK_TO_POS, 16}, {MSG_SET_SPEC_WALK_ANIM, 16}, {MSG_SET_AI_DEAD, 16}};
    for (const SCase& c : aSizes)
    {
        // One byte longer than the message, so the parse with nSize + 1 still stays inside the
        // buffer.
        std::vector<uint8_t> aMessage(c.nSize + 1, 0);
        aMessage[1] = static_cast<uint8_t>(c.nType);
        SUnitEvent event;
        // The payload is zero, and even the dead message parses this way. Refusing its zero byte
        // is left to DispatchMessage, as the client's test shows.
        EXPECT_TRUE(ParseUnitEvent(aMessage.data(), c.nSize, event)) << c.nType;
        EXPECT_FALSE(ParseUnitEvent(aMessage.data(), c.nSize - 1, event)) << c.nType;
        EXPECT_FALSE(ParseUnitEvent(aMessage.data(), c.nSize + 1, event)) << c.nType;
    }
    std::vector<uint8_t> aRead(a117.begin(), a117.end());
    // The builder leaves the type byte at 0, so it has to be set before the message can be parsed
    // as a walk.
    aRead[1] = MSG_WALK_TO;
    SUnitEvent event;
    ASSERT_TRUE(ParseUnitEvent(aRead.data(), aRead.size(), event));
    EXPECT_EQ(event.m_dwId, 0xA1B2C3D4u);
    // Comparing the raw record covers flags, owner, speed and both coordinates at once.
    EXPECT_EQ(std::memcmp(&event.m_WalkTo, &walk, sizeof(walk)), 0);
    EXPECT_EQ(event.m_byOwnerHigh, 0x05);
}

// A host with a knight on open ground at the map's centre, its first update counted.
class HostSend : public ::testing::Test
{
protected:
    // The game becomes a host before the knight is spawned, and the outbox is emptied last, so a
    // test counts only what its own calls send.
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pServer = m_Game.MakeHost();
        const CVector3 vCentre = Map().GetMapCentre();
        m_vStart = vCentre;
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, vCentre.x, vCentre.y);
        ASSERT_NE(m_pKnight, nullptr);
        m_pAI = m_pKnight->GetAICinematic();
        ASSERT_NE(m_pAI, nullptr);
        // Differing counts let the first walk go out. These tests never call Update, so they raise
        // m_nUpdateCount by hand before expecting another walk message.
        m_pAI->m_nUpdateCount = 1;
        m_pAI->m_nLastWalkToUpdate = 0;
        m_pServer->ClearOutbox();
    }

    CAIMap& Map() { return m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap(); }

    // A walk in progress to the point: acting and walking.
    void Walk(float x, float y)
    {
        // Writes the fields directly instead of giving an order, so no path or behaviour code runs
        // and the send step alone is under test.
        m_pAI->m_tubBehaviour = tubGO_TO_POINT;
        m_pAI->m_Unit.m_bMove = 1;
        m_pAI->m_Unit.m_vTargetPoint = CVector3(x, y, m_vStart.z);
    }

    CUnitTestGame m_Game;
    CNetServer* m_pServer = nullptr;
    CEntity* m_pKnight = nullptr;
    CAICinematic* m_pAI = nullptr;
    CVector3 m_vStart;
    // Receives the owner's high byte from MakeServerWalkTo; the tests do not look at its value.
    uint8_t m_byHigh = 0;
};

// The target at +10 goes out and the one at +20 is held back, as a walk was already sent in this
// update. Since m_ServerWalkTo keeps what was sent, the next update still sees the difference and
// sends +20.
TEST_F(HostSend, TwoChangesInOneUpdateSendOneWalkAndTheNextUpdateTheLatest)
{
    Walk(m_vStart.x + 10.0f, m_vStart.y);
    m_pAI->SendStateChanges(false);
    Walk(m_vStart.x + 20.0f, m_vStart.y);
    m_pAI->SendStateChanges(false);
    ASSERT_EQ(OfType(*m_pServer, MSG_WALK_TO).size(), 1u);
    // The record holds packed coordinates, so reading them back needs the same map extent they
    // were packed with. The 0.1 tolerance covers the step of the packing.
    const SMapExtent extent = SMapExtent::FromRect(Map().GetMapRect());
    EXPECT_NEAR(m_pAI->m_ServerWalkTo.GetX(extent), m_vStart.x + 10.0f, 0.1f) << "the first change went out";

    // Stands in for a new update; without it the change to +20 would still be held back.
    ++m_pAI->m_nUpdateCount;
    m_pAI->SendStateChanges(false);
    const auto aWalks = OfType(*m_pServer, MSG_WALK_TO);
    ASSERT_EQ(aWalks.size(), 2u);
    EXPECT_NEAR(m_pAI->m_ServerWalkTo.GetX(extent), m_vStart.x + 20.0f, 0.1f);
    EXPECT_FALSE(aWalks[1].m_bGuaranteed) << "WalkTo is not guaranteed";
    EXPECT_EQ(aWalks[1].m_aBytes.size(), 24u);

    // A new update by itself is no reason to send: the record equals the last one sent, so the
    // count stays at two.
    ++m_pAI->m_nUpdateCount;
    m_pAI->SendStateChanges(false);
    EXPECT_EQ(OfType(*m_pServer, MSG_WALK_TO).size(), 2u) << "nothing changed: nothing sent";
}

// A walker held up on the spot (walking, no speed yet) that turns: the update's own send carries a
// changed walk but never the turn; the full send step (a behaviour, the path follower) carries it.
TEST_F(HostSend, AWalkersUpdateSendsItsWalkAndLeavesItsTurnToTheFullSendStep)
{
    Walk(m_vStart.x + 10.0f, m_vStart.y);
    m_pAI->m_Unit.m_fVelocity = 0.0f;
    m_pAI->m_Unit.m_fDirection = 45.0f;
    m_pAI->SendStateChanges(false);
    ASSERT_EQ(OfType(*m_pServer, MSG_WALK_TO).size(), 1u);
    ASSERT_EQ(OfType(*m_pServer, MSG_SET_ADD_INFO_FOR_CLIENT_AI).size(), 1u) << "the first turn";

    // nWalks and nInfos are running totals, since the outbox is not cleared between rows. In the
    // second row the walk moves from +10 to +20, so walks rise to 2 while the turn to 105 adds no
    // info message. The third row's full step then sends the turn and infos rise to 2.
    struct SCase
    {
        const char* pszCase;
        float fTurn;
        float fWalkX;
        bool bFull;
        size_t nWalks;
        size_t nInfos;
    } const aCases[] = {
        {"the update, turned 30 degrees", 75.0f, 10.0f, false, 1, 1},
        {"the update, turned and walking elsewhere", 105.0f, 20.0f, false, 2, 1},
        {"the full step, turned", 135.0f, 20.0f, true, 2, 2},
        {"the full step, walking elsewhere", 135.0f, 30.0f, true, 3, 2},
    };
    for (const SCase& c : aCases)
    {
        // Each row counts as its own update. Otherwise the limit of one walk message an update
        // could hide a change of target.
        ++m_pAI->m_nUpdateCount;
        Walk(m_vStart.x + c.fWalkX, m_vStart.y);
        m_pAI->m_Unit.m_fDirection = c.fTurn;
        if (c.bFull)
            m_pAI->SendStateChanges(false);
        else
            m_pAI->SendWalkChanges();
        EXPECT_EQ(OfType(*m_pServer, MSG_WALK_TO).size(), c.nWalks) << c.pszCase;
        EXPECT_EQ(OfType(*m_pServer, MSG_SET_ADD_INFO_FOR_CLIENT_AI).size(), c.nInfos) << c.pszCase;
    }
    // The last heading sent is the 135 of the third row. The 75 and 105 set before it were passed
    // over, so a late turn message carries the current heading and not a queued one.
    EXPECT_NEAR(m_pAI->m_AddInfoForClientAI.GetHeading(), 135.0f, 1.5f);
}

// The reported place is held fixed while the knight is put 20, 40 and 41 packing steps from it,
// with its two diameters set to exactly 40 steps. The limit is strict: 40 stays silent and 41 is
// sent.
TEST_F(HostSend, AStandingUnitIsSentOnlyOnceItStandsMoreThanTwoDiametersAway)
{
    const SMapExtent extent = SMapExtent::FromRect(Map().GetMapRect());
    // The width of one packed step along x, used below to place the knight within a chosen step.
    const float fStep = (extent.m_fMaxX - extent.m_fMinX) / 65536.0f;
    const uint16_t wReported = PackMapFraction(m_vStart.x, extent.m_fMinX, extent.m_fMaxX);
    // Takes an int, so a sum such as wReported + 40 can be passed straight in and is narrowed in
    // one place.
    auto decode = [&](int w)
    { return UnpackMapFraction(static_cast<uint16_t>(w), extent.m_fMinX, extent.m_fMaxX); };
    // A round knight whose two diameters are exactly 40 steps of the map's fraction, as decoded.
    const float fTwoDiameters = decode(wReported + 40) - decode(wReported);
    // The flag goes with the radius set on the next line. The assert below confirms that
    // GetDiameter really follows that radius.
    m_pKnight->m_bExplicitRadius = 1;
    m_pKnight->m_fRadius = fTwoDiameters / 4.0f;
    // An exact comparison is meant. Two diameters are four radii, and dividing by 4 and
    // multiplying by 2 lose nothing in binary floats. The slightest difference would blur the case
    // of exactly two diameters.
    ASSERT_EQ(2.0f * m_pKnight->GetDiameter(), fTwoDiameters);
    struct SCase
    {
        const char* pszWhat;
        int nSteps;
        bool bSent;
    };
    const SCase aCases[] = {
        {"one diameter", 20, false},
        {"exactly two diameters", 40, false},
        {"a step beyond", 41, true},
    };
    for (const SCase& c : aCases)
    {
        m_pServer->ClearOutbox();
        ++m_pAI->m_nUpdateCount;
        // Takes the knight's present state as the last one sent, so flags, owner and speed agree
        // and the changed x is the one reason left to send.
        m_pAI->m_ServerWalkTo = m_pAI->MakeServerWalkTo(m_byHigh);
        m_pAI->m_ServerWalkTo.m_wX = wReported;
        m_pAI->m_ServerWalkTo.m_wY = PackMapFraction(m_pKnight->m_vOrigin.y, extent.m_fMinY, extent.m_fMaxY);
        // The quarter step keeps the place clear of a step's edge, so it packs to the intended
        // value. In the second row the knight really stands 40.25 steps away, more than two
        // diameters, yet nothing is expected: the distance is measured between packed places.
        m_pKnight->m_vOrigin.x = decode(wReported + c.nSteps) + 0.25f * fStep;
        m_pAI->SendStateChanges(false);
        EXPECT_EQ(OfType(*m_pServer, MSG_WALK_TO).size(), c.bSent ? 1u : 0u) << c.pszWhat;
    }
}

TEST_F(HostSend, ADeckTargetCarriesTheShipsIdAndPartTheLandscapeAllOnes)
{
    // A second knight serves as the ship, because the message is checked just for the entity's id
    // and the contour number.
    CEntity* pShip = m_Game.Spawn("Aldor_Knight", -1, m_vStart.x + 30.0f, m_vStart.y);
    ASSERT_NE(pShip, nullptr);
    Walk(m_vStart.x + 10.0f, m_vStart.y + 5.0f);
    m_pAI->m_WalkOnEntity = pShip;
    m_pAI->m_nWalkOnContour = 3;
    m_pAI->SendStateChanges(false);
    auto aWalks = OfType(*m_pServer, MSG_WALK_TO);
    ASSERT_EQ(aWalks.size(), 1u);
    // Points into aWalks, so it has to be taken again once aWalks is assigned anew below.
    const uint8_t* p = aWalks[0].m_aBytes.data();
    EXPECT_EQ(GetWireU32(p + 8), m_pKnight->m_dwId);
    // Contour 3 lies in the upper four bits of the flag byte, the lower ones holding the state.
    // The next check masks with 7 and so leaves bit 3 out.
    EXPECT_EQ(p[12] >> 4, 3) << "the part";
    EXPECT_EQ(p[12] & 7, 4) << "acting and walking";
    // The id is split: its low 24 bits go into bytes 13 to 15, low byte first, and bits 24 to 27
    // into byte 22.
    EXPECT_EQ(uint32_t(p[13]) | (uint32_t(p[14]) << 8) | (uint32_t(p[15]) << 16), pShip->m_dwId & 0xFFFFFF);
    EXPECT_EQ(p[22], (pShip->m_dwId >> 24) & 0x0F);
    EXPECT_EQ(p[23], 0);

    m_pServer->ClearOutbox();
    ++m_pAI->m_nUpdateCount;
    // The target point is left as it was and just the owner changes. If the send step compared
    // points alone, the client would keep aiming at the deck.
    m_pAI->m_WalkOnEntity = nullptr;
    m_pAI->m_nWalkOnContour = -1;
    m_pAI->SendStateChanges(false);
    aWalks = OfType(*m_pServer, MSG_WALK_TO);
    ASSERT_EQ(aWalks.size(), 1u) << "the same point on another owner is another target";
    p = aWalks[0].m_aBytes.data();
    // A contour of -1 is sent as part 0, not as 15, which is what its lowest four bits would give.
    EXPECT_EQ(p[12] >> 4, 0);
    EXPECT_EQ(p[13], 0xFF);
    EXPECT_EQ(p[14], 0xFF);
    EXPECT_EQ(p[15], 0xFF);
    EXPECT_EQ(p[22], 0xFF);
}

TEST_F(HostSend, AWalkToThePointTheGeneralOrderedGoesAsWalkToPos)
{
    // The knight belongs to player 1, and this gives that player a general. The assert makes sure
    // the unit finds it before the choice of message is tested.
    m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(1, 1);
    ASSERT_NE(m_pAI->GetGeneral(), nullptr);
    const float fGoalX = m_vStart.x + 15.0f;
    const CVector3 vGoal(fGoalX, m_vStart.y, GetGroundHeight(SPoint2D{fGoalX, m_vStart.y}));
    Walk(vGoal.x, vGoal.y);
    // The steering target and the action point are now the same place, which is what selects
    // WalkToPos.
    m_pAI->m_ActionPoint = SNavPoint(vGoal.x, vGoal.y, vGoal.z);
    m_pAI->SendStateChanges(false);
    const auto aPos = OfType(*m_pServer, MSG_WALK_TO_POS);
    ASSERT_EQ(aPos.size(), 1u);
    // Unlike WalkTo, which goes out unguaranteed, this message must arrive. It also replaces the
    // plain walk instead of joining it.
    EXPECT_TRUE(aPos[0].m_bGuaranteed);
    EXPECT_TRUE(OfType(*m_pServer, MSG_WALK_TO).empty());

    // Steering to a path point far from the action point: a plain walk.
    m_pServer->ClearOutbox();
    ++m_pAI->m_nUpdateCount;
    // The action point stays at (+15, 0) while the unit now steers to (+5, +5), about 11.2 units
    // away, so the walk is no longer the one to the ordered point.
    Walk(m_vStart.x + 5.0f, m_vStart.y + 5.0f);
    m_pAI->SendStateChanges(false);
    EXPECT_EQ(OfType(*m_pServer, MSG_WALK_TO).size(), 1u);
    EXPECT_TRUE(OfType(*m_pServer, MSG_WALK_TO_POS).empty());
}

// Both halves check the kept record as well as the outbox. Were an unsent change recorded as sent,
// the next comparison would find no difference and the clients would miss it.
TEST_F(HostSend, SendingStopsOffAHostAndWhileAScriptShowsItsPicture)
{
    Walk(m_vStart.x + 10.0f, m_vStart.y);
    CMissionScriptManager& scripts = *m_Game.m_pApp->m_pMissionScriptManager;
    // The number does not matter as long as it differs from NO_WINDOW, which means that no picture
    // is shown. It is put back right after the call.
    scripts.m_dwLoadingScreenSpriteId = 5;
    m_pAI->SendStateChanges(false);
    scripts.m_dwLoadingScreenSpriteId = CMissionScriptManager::NO_WINDOW;
    EXPECT_TRUE(m_pServer->GetOutbox().empty()) << "a loading screen holds the messages";
    EXPECT_EQ(m_pAI->m_ServerWalkTo.GetUnitState(), susIDLE) << "and what was not sent is not kept";

    // From here the test reads the unit's own record and no longer touches m_pServer, which
    // belonged to the hosted game.
    m_Game.MakeSinglePlayer();
    m_pAI->SendStateChanges(false);
    EXPECT_EQ(m_pAI->m_ServerWalkTo.GetUnitState(), susIDLE)
        << "a game alone sends nothing and keeps nothing";
}

TEST_F(HostSend, DeathIsSentOnceAndTheCarriedAnimationSetToo)
{
    // The argument travels in byte 12 of the message, which the check below reads back.
    m_pAI->SendChangeAnim(1);
    const auto aAnims = OfType(*m_pServer, MSG_SET_SPEC_WALK_ANIM);
    ASSERT_EQ(aAnims.size(), 1u);
    EXPECT_EQ(aAnims[0].m_aBytes[12], 1);
    EXPECT_TRUE(aAnims[0].m_bGuaranteed);

    // The message goes out from SetAIDead itself, with no SendStateChanges call. It is guaranteed
    // to name the knight by its id at byte 8.
    m_pAI->SetAIDead();
    const auto aDead = OfType(*m_pServer, MSG_SET_AI_DEAD);
    ASSERT_EQ(aDead.size(), 1u);
    EXPECT_EQ(GetWireU32(aDead[0].m_aBytes.data() + 8), m_pKnight->m_dwId);
    EXPECT_EQ(aDead[0].m_aBytes[12], 1);
    EXPECT_TRUE(m_pAI->IsDead());
}

// The animations the unit AI drives stay out of the state batches only at the low network speed,
// where every machine's own brain drives them.
TEST_F(HostSend, AtTheLowSpeedTheAIsOwnAnimationsStayOutOfTheState)
{
    CModel* pModel = m_pKnight->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    const uint32_t nIdle = FindAnimationId("Idle");
    ASSERT_TRUE(pModel->HasAnimation(nIdle));
    // Clears whatever the model was playing, so the idle started next is the animation looked for
    // in the packed state.
    pModel->StopAllAnimations();
    ASSERT_TRUE(pModel->PlayAnimation(nIdle, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pModel->SetAnimationWeight(nIdle, 1.0f));
    const struct
    {
        const char* pszCase;
        int32_t nSpeed;
        bool bHosted;
        bool bLeftOut;
    } aCases[] = {
        {"hosted, speed 0", 0, true, false},
        {"hosted, speed 1", 1, true, true},
        {"alone", 1, false, false},
    };
    for (const auto& c : aCases)
    {
        // Each row starts from a game without a network, so the host and speed of the row before
        // cannot carry over into the "alone" row.
        m_Game.MakeSinglePlayer();
        m_pServer = nullptr;
        if (c.bHosted)
        {
            m_pServer = m_Game.MakeHost();
            m_pServer->m_ServerInfo.m_nNetworkSpeed = c.nSpeed;
        }
        EXPECT_EQ(m_pKnight->IsAIAnimation(nIdle), c.bLeftOut) << c.pszCase;
        // Animation id 0 must not count as one of the unit AI's in any row, even at the low speed.
        EXPECT_FALSE(m_pKnight->IsAIAnimation(0)) << c.pszCase;
        // The playing idle's entry: 14 bytes.
        const int nSize = pModel->GetAnimationStateSize();
        std::vector<uint8_t> aState(static_cast<size_t>(nSize));
        pModel->PackAnimationState(aState.data());
        bool bIdleEntry = false;
        // Looks for the idle's slot number followed by 0x3, starting after the first byte. Testing
        // i + 1 against the size keeps the pair inside the buffer, and a state of one byte or none
        // runs no pass.
        for (size_t i = 1; i + 1 < aState.size(); ++i)
            bIdleEntry |=
                aState[i] == uint8_t(pModel->GetTemplate()->FindSlot(nIdle)) && aState[i + 1] == 0x3;
        EXPECT_EQ(bIdleEntry, !c.bLeftOut) << c.pszCase;
    }
}

// A client's mirror of a knight: the appliers start its walks and stop it.
class ClientMirror : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        CNetClient* pClient = m_Game.MakeClient();
        // Set before the knight is spawned, because the speed decides whether a client's unit gets
        // an AI at all.
        pClient->m_nLanSpeed = 1;
        m_pClient = pClient;
        const CVector3 vCentre = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap().GetMapCentre();
        m_vStart = vCentre;
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, vCentre.x, vCentre.y);
        ASSERT_NE(m_pKnight, nullptr);
        m_pAI = m_pKnight->GetAI();
        ASSERT_NE(m_pAI, nullptr) << "a client at LAN speed 1 mirrors units with an AI";
        // Walk records are packed against this extent, the same map rectangle the client decodes
        // with. Another one would shift the targets.
        m_Extent = SMapExtent::FromRect(m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap().GetMapRect());
    }

    // Turns a built message into one as it arrives: the builders leave the type in byte 1 empty,
    // so it is filled in here. The message must be at least two bytes long.
    std::vector<uint8_t> Received(const uint8_t* p, size_t n, int32_t nType)
    {
        std::vector<uint8_t> a(p, p + n);
        a[1] = static_cast<uint8_t>(nType);
        return a;
    }

    // The owner is always the landscape. Its high byte is dropped here, so callers have to pass
    // 0xFF to BuildWalkTo themselves, or the owner would not decode to -1.
    SServerWalkTo WalkRecord(int nState, bool bWalking, float x, float y, float fSpeed)
    {
        SServerWalkTo walk;
        uint8_t byHigh = 0;
        walk.SetFlags(nState, bWalking, false, 0);
        walk.SetOwner(-1, byHigh);
        walk.SetPosition(x, y, m_Extent);
        walk.SetSpeed(fSpeed);
        return walk;
    }

    CUnitTestGame m_Game;
    CNetClient* m_pClient = nullptr;
    CEntity* m_pKnight = nullptr;
    CAICinematic* m_pAI = nullptr;
    CVector3 m_vStart;
    SMapExtent m_Extent;
};

// Three kinds of report are applied in turn: a walk, a stop, and an idle place near or far. No
// update runs, so the knight stays put and the behaviour shows what each message did.
TEST_F(ClientMirror, WalksStartStopAndStandingWithinTwoDiametersStays)
{
    const float x = m_vStart.x + 12.0f;
    const auto aWalk = BuildWalkTo(m_pKnight->m_dwId, WalkRecord(susACTING, true, x, m_vStart.y, 4.0f), 0xFF);
    const auto aMessage = Received(aWalk.data(), aWalk.size(), MSG_WALK_TO);
    ASSERT_TRUE(m_pClient->DispatchMessage(aMessage.data(), aMessage.size()));
    EXPECT_EQ(m_pAI->GetBehaviour(), tubGO_TO_POINT);
    EXPECT_NEAR(m_pAI->m_ActionPoint.x, x, 0.1f);
    // Bytes of 0xFF in the record and 0xFF as the high byte decode to -1, so the point lies on the
    // landscape and not on a deck.
    EXPECT_EQ(m_pAI->m_ActionPoint.m_nOwner, -1);

    // Acting without walking: stopped, back to its default behaviour.
    const auto aStop =
        BuildWalkTo(m_pKnight->m_dwId, WalkRecord(susACTING, false, x, m_vStart.y, 0.0f), 0xFF);
    const auto aStopMessage = Received(aStop.data(), aStop.size(), MSG_WALK_TO);
    ASSERT_TRUE(m_pClient->DispatchMessage(aStopMessage.data(), aStopMessage.size()));
    EXPECT_NE(m_pAI->GetBehaviour(), tubGO_TO_POINT);

    // Idle, reported one diameter away: it stays; three diameters: it walks there.
    const float fDiameter = m_pKnight->GetDiameter();
    // One and three diameters lie on either side of the limit of two, so a small difference
    // between host and client does not set a standing unit walking.
    const struct
    {
        float fAway;
        bool bWalks;
    } aCases[] = {{1.0f, false}, {3.0f, true}};
    for (const auto& c : aCases)
    {
        // Puts the mirror back at rest, so a walk left from an earlier message is not taken for an
        // answer to this one.
        m_pAI->CancelOrders();
        m_pAI->SetBehaviour(m_pAI->m_tubDefaultBehaviour);
        const auto aIdle =
            BuildWalkTo(m_pKnight->m_dwId,
                        WalkRecord(susIDLE, false, m_pKnight->m_vOrigin.x + c.fAway * fDiameter,
                                   m_pKnight->m_vOrigin.y, 0.0f),
                        0xFF);
        const auto aIdleMessage = Received(aIdle.data(), aIdle.size(), MSG_WALK_TO);
        ASSERT_TRUE(m_pClient->DispatchMessage(aIdleMessage.data(), aIdleMessage.size()));
        EXPECT_EQ(m_pAI->GetBehaviour() == tubGO_TO_POINT, c.bWalks) << c.fAway;
    }
}

// While the host reports a unit's placement (it leaves out only units walking a path), the
// client's mirror follows it, standing or walking; once the reports stop, a walking mirror goes by
// itself and a standing one stays where it is.
TEST_F(ClientMirror, AReportedUnitFollowsTheHostsPlacementAndAnUnreportedWalkerGoesByItself)
{
    // The age that still counts differs by state: a report one second old holds a standing unit
    // but no longer a walking one, and after three seconds the standing one is free too.
    const struct
    {
        const char* pszCase;
        bool bWalking;
        double dAge; // game seconds since the last report
        bool bFollows;
    } aCases[] = {
        {"standing, reported now", false, 0.0, true},
        {"standing, the host's repeat a second ago", false, 1.0, true},
        {"standing, no report for 3 s", false, 3.0, false},
        {"walking, reported now", true, 0.0, true},
        {"walking, last reported a second ago", true, 1.0, false},
    };
    constexpr double NOW = 500.0;
    constexpr float AWAY = 6.0f;
    for (size_t i = 0; i < std::size(aCases); ++i)
    {
        const auto& c = aCases[i];
        // Each row has a knight of its own, 8 units further along y than the last, so one row's
        // movement does not disturb the next.
        CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, m_vStart.x, m_vStart.y + 8.0f * float(i + 1));
        ASSERT_NE(pKnight, nullptr);
        ASSERT_NE(pKnight->GetAI(), nullptr);
        const CVector3 vStart = pKnight->m_vOrigin;
        if (c.bWalking)
        {
            // Away from the reported place, across the x the test watches.
            const auto aWalk = BuildWalkTo(
                pKnight->m_dwId, WalkRecord(susACTING, true, vStart.x, vStart.y + 40.0f, 4.0f), 0xFF);
            const auto aMessage = Received(aWalk.data(), aWalk.size(), MSG_WALK_TO);
            ASSERT_TRUE(m_pClient->DispatchMessage(aMessage.data(), aMessage.size()));
            ASSERT_EQ(pKnight->GetAI()->GetBehaviour(), tubGO_TO_POINT) << c.pszCase;
        }
        // The reports repeat the knight's present orientation, so just the place differs from
        // where it stands.
        const SQuaternion q = QuaternionFromMatrix(pKnight->m_mOrientation);
        const float qRotation[4] = {q.x, q.y, q.z, q.w};
        // The clock is set back while the reports come in, which gives them the wanted age once it
        // returns to NOW. For an age of 3 they arrive at 497.
        m_Game.SetGameTime(NOW - c.dAge);
        pKnight->SetReceivedPlacement(CVector3(vStart.x + AWAY, vStart.y, vStart.z), qRotation);
        pKnight->SetReceivedPlacement(CVector3(vStart.x + AWAY, vStart.y, vStart.z), qRotation);
        m_Game.SetGameTime(NOW);
        // Fifteen frames make about half a second. The loop leaves the game clock at NOW, so the
        // report does not age further while the knight moves.
        for (int nFrame = 0; nFrame < 15; ++nFrame)
            pKnight->Update(0.033f, 0.033f);
        const float fGone = pKnight->m_vOrigin.x - vStart.x;
        if (c.bFollows)
        {
            // Following must cover more than 4.8 of the 6 units, while a unit left to itself may
            // drift less than 0.5. The wide gap keeps a half-followed report from passing either
            // way.
            EXPECT_GT(fGone, AWAY * 0.8f) << c.pszCase;
        }
        else
        {
            EXPECT_LT(std::fabs(fGone), 0.5f) << c.pszCase;
        }
        pKnight->Destroy();
    }
    m_Game.SetGameTime(0.0);
}

// Each refused message must return false from DispatchMessage and leave the mirror as it was. A
// good message at the end shows that the client was listening.
TEST_F(ClientMirror, UnknownIdsWrongSizesZeroDeathBytesAndBadSetsAreIgnored)
{
    const auto aDead = BuildSetAIDead(m_pKnight->m_dwId);
    auto aZero = Received(aDead.data(), aDead.size(), MSG_SET_AI_DEAD);
    aZero[12] = 0;
    EXPECT_FALSE(m_pClient->DispatchMessage(aZero.data(), aZero.size()));
    EXPECT_FALSE(m_pAI->IsDead()) << "120 with byte 0 is ignored";

    // Set 3 builds without complaint, so refusing it falls to the client.
    const auto aSet = BuildSetSpecWalkAnim(m_pKnight->m_dwId, 3);
    const auto aBadSet = Received(aSet.data(), aSet.size(), MSG_SET_SPEC_WALK_ANIM);
    EXPECT_FALSE(m_pClient->DispatchMessage(aBadSet.data(), aBadSet.size()));

    // The offset of 1000 gives an id that no unit here has, while the rest of the message is a
    // valid walk.
    const auto aWalk =
        BuildWalkTo(m_pKnight->m_dwId + 1000, WalkRecord(susACTING, true, 10.0f, 10.0f, 4.0f), 0xFF);
    const auto aStranger = Received(aWalk.data(), aWalk.size(), MSG_WALK_TO);
    EXPECT_FALSE(m_pClient->DispatchMessage(aStranger.data(), aStranger.size()));
    auto aShort = Received(aWalk.data(), aWalk.size() - 1, MSG_WALK_TO);
    EXPECT_FALSE(m_pClient->DispatchMessage(aShort.data(), aShort.size()));
    // As long as a walk message, but of a type the client does not know, so the size cannot be the
    // reason for refusing it.
    std::vector<uint8_t> aUnknown(24, 0);
    aUnknown[1] = 250;
    EXPECT_FALSE(m_pClient->DispatchMessage(aUnknown.data(), aUnknown.size()));
    EXPECT_NE(m_pAI->GetBehaviour(), tubGO_TO_POINT);

    // The same bytes as the refused message, with byte 12 left at 1. Since this one is accepted,
    // the refusal above came from the zero byte and not from the id.
    auto aReal = Received(aDead.data(), aDead.size(), MSG_SET_AI_DEAD);
    EXPECT_TRUE(m_pClient->DispatchMessage(aReal.data(), aReal.size()));
    EXPECT_TRUE(m_pAI->IsDead());
}

// The host walks a knight across the open square and records its outbox and its places; a
// client's mirror of it, fed those messages update by update, walks the same way.
TEST(ReplicationLoopback, AClientMirrorWalksAlongTheHostsWayWithinOneUnit)
{
    MovementFixtures::CMovementWorld world;
    ASSERT_TRUE(world.Started());
    CUnitTestGame& game = world.m_Game;
    constexpr float DT = 0.05f;
    // 600 updates of 0.05 make 30 seconds of game time for a way of 30 units, from x 20 to x 50.
    constexpr int STEPS = 600;

    CEntity* pHostKnight = world.Spawn("Aldor_Knight", 1, 20.0f, 26.0f);
    ASSERT_NE(pHostKnight, nullptr);
    const CVector3 vStart = pHostKnight->m_vOrigin;
    // Across the open square. Ordered before the game is hosted: a hosted game at game speed 0
    // takes no orders.
    const SNavPoint goal(50.0f, 26.0f, vStart.z);
    ASSERT_TRUE(pHostKnight->GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &goal, 0, false, 0));
    CNetServer* pServer = game.MakeHost();
    // The first index is the update and the second the message within it, so the mirror can be fed
    // each message at the step in which the host sent it.
    std::vector<std::vector<std::vector<uint8_t>>> aSent(STEPS);
    std::vector<CVector3> aHostPlaces(STEPS);
    const uint32_t dwHostId = pHostKnight->m_dwId;
    // Drops what was queued before the first recorded update, so slot 0 holds that update's
    // messages alone.
    pServer->ClearOutbox();
    for (int i = 0; i < STEPS; ++i)
    {
        pHostKnight->Update(DT, DT);
        // The outbox is emptied after each update; otherwise earlier messages would be recorded
        // again in later steps.
        for (const auto& message : pServer->GetOutbox())
            aSent[i].push_back(message.m_aBytes);
        pServer->ClearOutbox();
        aHostPlaces[i] = pHostKnight->m_vOrigin;
    }
    const CVector3 vEnd = aHostPlaces.back();
    // Guards against an empty success: if the host's knight stood still, an idle mirror at the
    // same start would keep within one unit too.
    ASSERT_GT(std::hypot(vEnd.x - vStart.x, vEnd.y - vStart.y), 10.0f) << "the host's knight walked";
    // The mirror starts on the same spot, so the host's knight has to be gone before it could
    // stand in the way.
    pHostKnight->Destroy();

    CNetClient* pClient = game.MakeClient();
    pClient->m_nLanSpeed = 1;
    CEntity* pMirror = world.Spawn("Aldor_Knight", 1, vStart.x, vStart.y);
    ASSERT_NE(pMirror, nullptr);
    ASSERT_NE(pMirror->GetAI(), nullptr);
    size_t nWalks = 0;
    float fWorst = 0.0f;
    for (int i = 0; i < STEPS; ++i)
    {
        // Taken by value because the id is rewritten below, while the recording stays as it was
        // sent. These bytes come from the outbox and already carry their type in byte 1.
        for (std::vector<uint8_t> aMessage : aSent[i])
        {
            // The mirror has its own id in this one world.
            if (aMessage.size() >= 12 && GetWireU32(aMessage.data() + 8) == dwHostId)
                PutWireU32(aMessage.data() + 8, pMirror->m_dwId);
            // Counts only walks the client accepted, so a message that was sent but refused does
            // not help the check at the end.
            if (pClient->DispatchMessage(aMessage.data(), aMessage.size()) &&
                (aMessage[1] == MSG_WALK_TO || aMessage[1] == MSG_WALK_TO_POS))
                ++nWalks;
        }
        // The game clock runs: the placement the mirror was made with grows old, and a walker
        // the host does not report goes by itself.
        game.SetGameTime(double(i + 1) * DT);
        pMirror->Update(DT, DT);
        const CVector3& vHost = aHostPlaces[i];
        const CVector3& vMirror = pMirror->m_vOrigin;
        // Compares both knights after the same number of updates, in the plane, and keeps the
        // largest gap. Lagging behind therefore counts as much as leaving the way, even if the
        // mirror catches up later.
        fWorst = std::max(fWorst, std::hypot(vHost.x - vMirror.x, vHost.y - vMirror.y));
    }
    game.SetGameTime(0.0);
    // Without an accepted walk message, closeness would say nothing about replication.
    EXPECT_GT(nWalks, 0u);
    EXPECT_LE(fWorst, 1.0f) << "the mirror kept within a unit of the host's knight; walks " << nWalks
                            << " mirror at " << pMirror->m_vOrigin.x << "," << pMirror->m_vOrigin.y
                            << " host at " << aHostPlaces.back().x << "," << aHostPlaces.back().y
                            << " behaviour " << pMirror->GetAI()->GetBehaviour() << " vel "
                            << pMirror->GetAI()->m_Unit.m_fVelocity << " limit "
                            << pMirror->GetAI()->m_Unit.m_fVelocityLimit;
}
} // namespace
