// The general proxy: the host's answers from the general and the client's from the state the host
// sent, the state's wire form and when the host sends it, and the host's handling of the refund
// (207) and common-speed (217) requests. Slots 0 to 2 of the test host hold players 0 to 2.

#include "players/CGeneralProxy.h"

#include "app/CApp.h"
#include "app/CAppState.h"
#include "core/LocalizedText.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/ClientCommandCheck.h"
#include "net/GeneralMessages.h"
#include "net/UnitCommandMessages.h"
#include "net/WireBytes.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SClientAIInfo.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int PLAYER = 1; // at slot 1
constexpr int OTHER = 2;  // at slot 2

// Fills the state with values that can be told apart and checks where they land in the 104 bytes,
// then reads the message back, then feeds it broken copies. Sender and receiver depend on the same
// offsets, so moving a field breaks the first part even if building and parsing still agree with
// each other.
TEST(GeneralState, TheWireFormHasItsOffsetsAndRefusesABadClockOrFlag)
{
    SGeneralState state;
    // Each count carries its own index in the low byte, so a count written to the wrong place
    // shows up: entry 5 is 0x01020300 + 5 = 0x01020305 and is expected at 5 * 4 = byte 20 of the
    // payload.
    for (int i = 0; i < SGeneralState::UNIT_COUNT_VALUES; ++i)
        state.aUnitCounts[i] = 0x01020300u + static_cast<uint32_t>(i);
    state.nWood = 100;
    state.nStone = -2;
    state.nIron = 7;
    state.nNation = 2;
    state.qwUnavailableClasses = 0x1122334455667788ull;
    state.qwClassesBelowLimit = 2;
    state.qwBuildableTypes = 3;
    state.SetUpgrade(5);
    state.SetUpgrade(64);
    state.dDayTime = 1234.5;
    state.bSpeedTogether = 1;
    const auto aMessage = BuildUpdateGeneral(state);
    ASSERT_EQ(aMessage.size(), 104u);
    // The payload starts after an 8-byte header, so the offsets below are payload offsets. The
    // total is 8 + 96 = 104.
    const uint8_t* p = aMessage.data() + 8;
    EXPECT_EQ(GetWireU32(p + 20), 0x01020305u);
    EXPECT_EQ(GetWireI32(p + 24), 100);
    EXPECT_EQ(GetWireI32(p + 28), -2);
    EXPECT_EQ(GetWireI32(p + 36), 2);
    // A 64-bit mask travels with its low word first: 0x1122334455667788 gives 0x55667788 at 40 and
    // 0x11223344 at 44.
    EXPECT_EQ(GetWireU32(p + 40), 0x55667788u);
    EXPECT_EQ(GetWireU32(p + 44), 0x11223344u);
    EXPECT_EQ(GetWireU32(p + 64), 1u << 5);
    EXPECT_EQ(GetWireU32(p + 72), 1u) << "upgrade 64 is bit 0 of the second word";
    double dDayTime = 0.0;
    std::memcpy(&dDayTime, p + 80, sizeof(dDayTime));
    EXPECT_EQ(dDayTime, 1234.5);
    // The flag takes one byte at 88, and the seven bytes after it must be zero, which fills the
    // payload up to 96.
    EXPECT_EQ(p[88], 1);
    for (int i = 89; i < 96; ++i)
        EXPECT_EQ(p[i], 0) << i;

    // Byte 1 of the header holds the message type. The test writes it into the copy before
    // parsing, so the copy looks like a message that has arrived.
    std::vector<uint8_t> aReceived(aMessage.begin(), aMessage.end());
    aReceived[1] = MSG_UPDATE_GENERAL;
    SGeneralState read;
    ASSERT_TRUE(ParseUpdateGeneral(aReceived.data(), aReceived.size(), read));
    EXPECT_TRUE(CGeneralProxy::IsSameState(read, state));
    // The clock is compared separately, so this check does not depend on whether IsSameState looks
    // at it.
    EXPECT_EQ(read.dDayTime, state.dDayTime);

    struct SCase
    {
        const char* pszWhat;
        size_t nAt;
        double dDayTime;
        uint8_t byFlag;
        size_t nSize;
    };
    // Each row breaks one thing and keeps the rest valid, so the refusal can only come from that
    // one thing. The places count from the start of the message: the clock is at 8 + 80 = 88 and
    // the flag at 8 + 88 = 96.
    const SCase aBad[] = {
        {"a day time that is no number", 88, std::numeric_limits<double>::quiet_NaN(), 0, 104},
        {"an infinite day time", 88, std::numeric_limits<double>::infinity(), 0, 104},
        {"a negative day time", 88, -1.0, 0, 104},
        {"a flag of 2", 96, 0.0, 2, 104},
        {"one byte short", 0, 0.0, 0, 103},
    };
    for (const SCase& c : aBad)
    {
        std::vector<uint8_t> aBadMessage = aReceived;
        std::memcpy(aBadMessage.data() + 88, &c.dDayTime, sizeof(double));
        aBadMessage[96] = c.byFlag;
        // The target starts with a known stock of 55. A parser that filled in fields before it
        // found the fault would overwrite it, and a caller would be left with half a state.
        SGeneralState untouched;
        untouched.nWood = 55;
        EXPECT_FALSE(ParseUpdateGeneral(aBadMessage.data(), c.nSize, untouched)) << c.pszWhat;
        EXPECT_EQ(untouched.nWood, 55) << c.pszWhat;
    }

    // 217: the flag byte after the header, nothing else.
    const auto aSpeed = BuildSetSpeedTogether(true);
    // The builder leaves the 8 header bytes at zero. The flag is byte 8, and three zero bytes
    // bring the message to 12.
    const uint8_t abySpeed[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(aSpeed.data(), abySpeed, 12), 0);
}

// Starts a game as host, with generals for players 1 and 2. Host and client play in one process
// and share the same world and proxy: a test calls MakeHost or MakeClient to switch the role, and
// the proxy then answers from the general or from the state it was given.
class GeneralProxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pServer = m_Game.MakeHost();
        m_pGeneral = Rivals().GetOrCreateGeneral(PLAYER, 1);
        ASSERT_NE(m_pGeneral, nullptr);
        Rivals().GetOrCreateGeneral(OTHER, 1);
        // The proxy remembers what it last sent to each player. Forgetting that here makes the
        // first SendGeneralStates of a test send to both players, whatever was sent before.
        Proxy().ClearSentStates();
        // Taken here and put back in TearDown, because one test moves the clock by up to an hour.
        m_dDayTime = g_pApp->GetState()->GetDayTime();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an ASSERT in SetUp failed, so the app is touched
        // only if the game did start.
        if (m_Game.Started())
            g_pApp->GetState()->SetDayTime(m_dDayTime);
    }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CGeneralProxy& Proxy() { return Rivals().GetGeneralProxy(); }

    // The 104s sent to the slot since the outbox was last emptied.
    std::vector<std::vector<uint8_t>> UpdatesTo(int nSlot) const
    {
        // Header byte 3 is compared as the receiving slot. The messages are copied out, so the
        // result stays usable after the outbox is cleared or the role changes.
        std::vector<std::vector<uint8_t>> aFound;
        for (const auto& message : m_pServer->GetOutbox())
            if (message.m_nType == MSG_UPDATE_GENERAL && message.m_aBytes[3] == nSlot)
                aFound.push_back(message.m_aBytes);
        return aFound;
    }

    // The request as the slot's client sends it, header filled as the host hears it.
    static std::vector<uint8_t> FromClient(const uint8_t* p, size_t n, int32_t nType, int nSlot)
    {
        // The builders leave the header empty, so the type goes into byte 1 and the sending slot
        // into byte 2 before the host is given the message.
        std::vector<uint8_t> a(p, p + n);
        a[1] = static_cast<uint8_t>(nType);
        a[2] = static_cast<uint8_t>(nSlot);
        return a;
    }

    static std::vector<uint8_t> Refund(uint32_t dwBuilding, int nSlot)
    {
        // Builds the request through the ordinary unit command builder, with the building's id in
        // the unit field. It does not check that the slot owns the building, so tests can also
        // form requests the host has to refuse.
        SUnitCommand command;
        command.m_nType = MSG_RETURN_RESOURCES_FROM_BUILDING;
        command.m_dwUnit = dwBuilding;
        const SUnitCommandMessage message = BuildUnitCommand(command);
        return FromClient(message.m_aBytes.data(), message.m_nSize, command.m_nType, nSlot);
    }

    CUnitTestGame m_Game;
    CNetServer* m_pServer = nullptr;
    CAIGeneral* m_pGeneral = nullptr;
    double m_dDayTime = 0.0;
};

TEST_F(GeneralProxy, AClientBeforeAnyStateAnswersNeutrally)
{
    m_Game.MakeClient();
    // A proxy of its own, since the world's proxy may already have been given a state.
    CGeneralProxy fresh;
    // Starting at -1 shows that the call really writes its results: untouched values would add up
    // to -3, not 0.
    int nWood = -1, nStone = -1, nIron = -1;
    fresh.GetResources(PLAYER, nWood, nStone, nIron);
    EXPECT_EQ(nWood + nStone + nIron, 0);
    EXPECT_EQ(fresh.GetNation(PLAYER), 0);
    // The neutral answers differ for the two questions: without a state each class counts as
    // available, but none as below its limit.
    for (int nClass = 0; nClass < SGeneralState::CLASS_BITS; ++nClass)
    {
        EXPECT_TRUE(fresh.IsBuildingAvailable(PLAYER, nClass)) << nClass;
        EXPECT_FALSE(fresh.IsBelowLimit(PLAYER, nClass)) << nClass;
    }
    EXPECT_FALSE(fresh.HasUpgrade(PLAYER, 64));
    EXPECT_EQ(fresh.GetPlayerCount(), 0);
}

TEST_F(GeneralProxy, TheHostSendsAChangedStateToItsSlotAndADayTimeOnlyAfterAnHour)
{
    m_pGeneral->SetResources(10, 20, 30);
    m_pServer->ClearOutbox();
    m_pServer->SendGeneralStates(Proxy());
    ASSERT_EQ(UpdatesTo(1).size(), 1u);
    EXPECT_EQ(UpdatesTo(2).size(), 1u) << "every occupied slot with a general";
    EXPECT_EQ(m_pServer->GetOutbox().size(), 2u) << "not the host's own slot 0";
    EXPECT_TRUE(m_pServer->GetOutbox()[0].m_bGuaranteed);

    // The cases are measured from the first send, not from one another. The unsent case at 3,599 s
    // must not renew the remembered time, or the next case would see only one second pass and send
    // nothing. The limit itself counts: exactly 3,600 s is enough.
    const double dStart = g_pApp->GetState()->GetDayTime();
    struct SCase
    {
        const char* pszWhat;
        double dLater;
        bool bSent;
    };
    const SCase aCases[] = {
        {"nothing changed", 0.0, false},
        {"3,599 s later", 3599.0, false},
        {"3,600 s later", 3600.0, true},
    };
    for (const SCase& c : aCases)
    {
        m_pServer->ClearOutbox();
        g_pApp->GetState()->SetDayTime(dStart + c.dLater);
        m_pServer->SendGeneralStates(Proxy());
        EXPECT_EQ(UpdatesTo(1).size(), c.bSent ? 1u : 0u) << c.pszWhat;
    }

    // The clock stays where the last case left it, and that case has just sent the states, so the
    // changed stock is the only reason left to send. Player 2's state is unchanged, so slot 2 gets
    // nothing.
    m_pServer->ClearOutbox();
    m_pGeneral->SetResources(11, 20, 30);
    m_pServer->SendGeneralStates(Proxy());
    EXPECT_EQ(UpdatesTo(1).size(), 1u) << "a stock changed";
    EXPECT_TRUE(UpdatesTo(2).empty());
}

TEST_F(GeneralProxy, UpgradeSixtyFourIsBitZeroOfTheSecondWord)
{
    // Upgrades fill two 64-bit words: number n below 64 is bit n of the first, and from 64 on it
    // is bit n - 64 of the second. So 64 gives 1 in qwUpgrades1 and leaves qwUpgrades0 at zero.
    m_pGeneral->AddUpgrade(64);
    SGeneralState state;
    ASSERT_TRUE(Proxy().BuildState(PLAYER, state));
    EXPECT_EQ(state.qwUpgrades1, 1u);
    EXPECT_EQ(state.qwUpgrades0, 0u);
    EXPECT_TRUE(Proxy().HasUpgrade(PLAYER, 64));
    EXPECT_FALSE(Proxy().BuildState(77, state)) << "no general, no state";
}

// The host's outbox, fed to a client: the proxy there reports the host's stocks and nation.
TEST_F(GeneralProxy, AClientFedTheHostsOutboxReportsTheHostsStocks)
{
    m_pGeneral->SetResources(123, 45, 6);
    m_pGeneral->AddUpgrade(64);
    m_pServer->ClearOutbox();
    m_pServer->SendGeneralStates(Proxy());
    // Collected while still the host, since the next step switches the game to the client role.
    const auto aUpdates = UpdatesTo(1);
    ASSERT_EQ(aUpdates.size(), 1u);

    CNetClient* pClient = m_Game.MakeClient();
    ASSERT_TRUE(pClient->DispatchMessage(aUpdates[0].data(), aUpdates[0].size()));
    int nWood = 0, nStone = 0, nIron = 0;
    Proxy().GetResources(PLAYER, nWood, nStone, nIron);
    EXPECT_EQ(nWood, 123);
    EXPECT_EQ(nStone, 45);
    EXPECT_EQ(nIron, 6);
    EXPECT_EQ(Proxy().GetNation(PLAYER), 1);
    EXPECT_EQ(pClient->m_nNation, 1) << "the client learns its nation";
    EXPECT_TRUE(Proxy().HasUpgrade(PLAYER, 64));

    // Asking for the common speed sends 217 and changes nothing until the host answers.
    Proxy().SetSpeedTogether(PLAYER, true);
    // The flag still reads false because a client's proxy answers from the last state it received.
    // The request only goes into the client's outbox, and the answer can change once a new state
    // arrives.
    EXPECT_FALSE(Proxy().GetSpeedTogether(PLAYER));
    ASSERT_EQ(pClient->GetOutbox().size(), 1u);
    EXPECT_EQ(pClient->GetOutbox()[0].m_nType, MSG_SET_SPEED_TOGETHER);
    EXPECT_EQ(pClient->GetOutbox()[0].m_aBytes.size(), 12u);

    // A broken state changes nothing.
    std::vector<uint8_t> aBroken = aUpdates[0];
    // One byte short, 103 instead of 104. The client must refuse it and keep the state it had,
    // which the stock of 123 shows.
    aBroken.pop_back();
    EXPECT_FALSE(pClient->DispatchMessage(aBroken.data(), aBroken.size()));
    Proxy().GetResources(PLAYER, nWood, nStone, nIron);
    EXPECT_EQ(nWood, 123);
    // Leaves an empty state behind, so the values received here do not stay in the world's proxy.
    Proxy().SetState(SGeneralState{});
}

TEST_F(GeneralProxy, ARefundIsTheSendersOwnBuildingsAndComesOnce)
{
    CEntity* pWorkshop = m_Game.Spawn("Aldor_Workshop", PLAYER, 60.0f, 60.0f);
    ASSERT_NE(pWorkshop, nullptr);
    // A type without an AI is made without owner: give it to the player.
    pWorkshop->m_nOwner = PLAYER;
    const SRequirements& cost = pWorkshop->GetDescription()->m_Requirements;
    // If the workshop cost no wood, the stock comparisons below would hold even without a refund.
    ASSERT_GT(cost.m_nWood, 0);
    // A hidden placement gives the whole cost back, whatever the draws.
    pWorkshop->m_dwEntityFlags |= efHIDDEN;
    // With empty stocks, whatever the general holds afterwards is exactly what was refunded.
    m_pGeneral->SetResources(0, 0, 0);

    // The building belongs to player 1 but the request comes from slot 2. The check must come
    // before any change: neither the stock nor the dead flag may move.
    const auto aForeign = Refund(pWorkshop->m_dwId, 2);
    EXPECT_FALSE(m_pServer->HandleMessage(2, aForeign.data(), aForeign.size()))
        << "another player's building";
    EXPECT_EQ(m_pGeneral->GetResource(1), 0);
    EXPECT_EQ((pWorkshop->m_dwEntityFlags & efDEAD), 0u) << "a refused refund changes nothing";

    const auto aOwn = Refund(pWorkshop->m_dwId, 1);
    EXPECT_EQ(m_pServer->HandleClientCommand(1, aOwn.data(), aOwn.size()), ccACCEPTED);
    EXPECT_EQ(m_pGeneral->GetResource(1), cost.m_nWood);
    EXPECT_NE((pWorkshop->m_dwEntityFlags & efDEAD), 0u) << "dying from that step on";
    // The same bytes again. The building is still found by its id but already carries efDEAD, and
    // that has its own answer code, so a repeated request cannot pay twice.
    EXPECT_EQ(m_pServer->HandleClientCommand(1, aOwn.data(), aOwn.size()), ccALREADY_REFUNDED);
    EXPECT_EQ(m_pGeneral->GetResource(1), cost.m_nWood) << "the second request refunds nothing";

    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, 70.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    // The knight belongs to the sender, so ownership is not what stops this request: only
    // buildings can be refunded.
    const auto aUnit = Refund(pKnight->m_dwId, 1);
    EXPECT_EQ(m_pServer->HandleClientCommand(1, aUnit.data(), aUnit.size()), ccNOT_A_BUILDING);
    // The whole dispatcher takes the same way.
    EXPECT_FALSE(m_pServer->HandleMessage(1, aUnit.data(), aUnit.size()));
}

TEST_F(GeneralProxy, TheCommonSpeedFlagTakesOnlyAWholeRequestFromASlotWithAGeneral)
{
    const auto aOn = BuildSetSpeedTogether(true);
    struct SCase
    {
        const char* pszWhat;
        int nSlot;
        size_t nSize;
        uint8_t byFlag;
        bool bTaken;
    };
    // The accepted case comes last, so the flag is still set when the proxy is asked after the
    // loop.
    const SCase aCases[] = {
        {"a flag of 2", 1, 12, 2, false},
        {"a byte longer", 1, 13, 1, false},
        {"a slot without a player", 5, 12, 1, false},
        {"the slot's own general", 1, 12, 1, true},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aMessage = FromClient(aOn.data(), aOn.size(), MSG_SET_SPEED_TOGETHER, c.nSlot);
        // Resizing to 13 appends a zero byte, which makes the request too long although its flag
        // is valid. Byte 8 is the first byte after the header.
        aMessage.resize(c.nSize, 0);
        aMessage[8] = c.byFlag;
        // Reset before each case, so a refused request must leave the flag false and an earlier
        // case cannot hide a wrong answer.
        m_pGeneral->SetSpeedTogether(false);
        EXPECT_EQ(m_pServer->HandleMessage(c.nSlot, aMessage.data(), aMessage.size()), c.bTaken) << c.pszWhat;
        EXPECT_EQ(m_pGeneral->GetSpeedTogether(), c.bTaken) << c.pszWhat;
    }
    EXPECT_TRUE(Proxy().GetSpeedTogether(PLAYER));
}

TEST_F(GeneralProxy, TheBuildPanelListsTheNationsBuildingsAndTheBuildableAmongThem)
{
    std::vector<int> aTypes;
    Proxy().GetBuildingTypes(PLAYER, aTypes);
    ASSERT_FALSE(aTypes.empty());
    const CUnitDescriptionManager& types = *m_Game.m_pApp->m_pUnitDescriptions;
    for (int nType : aTypes)
        EXPECT_EQ(types.GetDescription(nType)->m_nNational, 1) << nType;
    EXPECT_TRUE(std::is_sorted(aTypes.begin(), aTypes.end()));

    m_pGeneral->SetResources(0, 0, 0);
    // With free building on, the stocks might not matter, so it is switched off for the poor and
    // rich lists and then put back. The state and the host's list below are both made after that,
    // under the same setting and the same stocks, so they can be compared.
    const bool bFree = m_Game.m_pApp->m_pWorld->m_bFreeBuild;
    m_Game.m_pApp->m_pWorld->m_bFreeBuild = false;
    std::vector<int> aPoor;
    Proxy().GetBuildableTypes(PLAYER, aPoor);
    m_pGeneral->SetResources(100000, 100000, 100000);
    std::vector<int> aRich;
    Proxy().GetBuildableTypes(PLAYER, aRich);
    m_Game.m_pApp->m_pWorld->m_bFreeBuild = bFree;
    EXPECT_LT(aPoor.size(), aRich.size()) << "stocks open the panel";
    SGeneralState state;
    ASSERT_TRUE(Proxy().BuildState(PLAYER, state));
    // The client's list from the state's bits is the host's list.
    m_Game.MakeClient();
    Proxy().SetState(state);
    // Back to host only to get the list straight from the general. The state given to the proxy
    // before must survive the switch, because the client's list is read from it next.
    m_Game.MakeHost();
    std::vector<int> aHost;
    Proxy().GetBuildableTypes(PLAYER, aHost);
    m_Game.MakeClient();
    std::vector<int> aClient;
    Proxy().GetBuildableTypes(PLAYER, aClient);
    EXPECT_EQ(aClient, aHost);
    Proxy().SetState(SGeneralState{});
}

TEST_F(GeneralProxy, VisionSourcesComeFromTheGeneralOnTheHostAndFromTheWorldOnAClient)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, 90.0f, 90.0f);
    CEntity* pForeign = m_Game.Spawn("Aldor_Knight", OTHER, 95.0f, 90.0f);
    ASSERT_TRUE(pKnight != nullptr && pForeign != nullptr);
    // The general reports what it has been handed, so the knight is given to it explicitly.
    m_pGeneral->TakeEntity(pKnight);
    std::vector<SPositionSnapshot> aHost;
    std::vector<SPositionSnapshot> aAmmunition;
    Proxy().GetVisionSources(PLAYER, aHost, aAmmunition, -1);
    // Matches by exact position, which is enough because the three knights stand at different x
    // values: 90, 95 and 100.
    const auto sees = [](const std::vector<SPositionSnapshot>& a, const CEntity* p)
    {
        for (const SPositionSnapshot& s : a)
            if (s.m_fX == p->m_vOrigin.x && s.m_fY == p->m_vOrigin.y)
                return true;
        return false;
    };
    EXPECT_TRUE(sees(aHost, pKnight));
    EXPECT_FALSE(sees(aHost, pForeign));

    // A client's world query: its own units with a sight range, not another player's.
    CNetClient* pClient = m_Game.MakeClient();
    pClient->m_nLanSpeed = 1;
    // Spawned as the client and never handed to a general, so only a search of the world can find
    // it.
    CEntity* pMirror = m_Game.Spawn("Aldor_Knight", PLAYER, 100.0f, 90.0f);
    ASSERT_NE(pMirror, nullptr);
    std::vector<SPositionSnapshot> aClient;
    Proxy().GetVisionSources(PLAYER, aClient, aAmmunition, -1);
    EXPECT_TRUE(sees(aClient, pMirror));
    EXPECT_FALSE(sees(aClient, pForeign));
    EXPECT_TRUE(aAmmunition.empty());
}
// The counts and worker lists: the host asks the general, a client runs a world query over what
// the host mirrored; another player's and dying units never come.
TEST_F(GeneralProxy, CountsByTypeAndWorkerListsAreTheGeneralsOnTheHostAndTheMirrorsOnAClient)
{
    const CUnitDescriptionManager& types = *m_Game.m_pApp->m_pUnitDescriptions;
    const int nKnightType = types.GetIndexByName("Aldor_Knight");
    const int nWorkerType = types.GetIndexByName("Aldor_Worker");
    ASSERT_GE(nKnightType, 0);
    ASSERT_GE(nWorkerType, 0);
    CEntity* apKnights[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        apKnights[i] = m_Game.Spawn("Aldor_Knight", PLAYER, 60.0f + 5.0f * float(i), 120.0f);
        ASSERT_NE(apKnights[i], nullptr);
        m_pGeneral->TakeEntity(apKnights[i]);
    }
    // Three knights are handed over but this one is unfinished, so the host's count is 2.
    apKnights[2]->m_dwEntityFlags &= ~efBUILT; // not usable before it is finished
    CEntity* pForeign = m_Game.Spawn("Aldor_Knight", OTHER, 60.0f, 130.0f);
    ASSERT_NE(pForeign, nullptr);
    Rivals().GetGeneral(OTHER)->TakeEntity(pForeign);

    // Workers: idle, harvesting wood, carrying stone home, idle but dying.
    struct SWorker
    {
        int nBehaviour; // -1 the default
        int bCarries;
        int nKind;
        bool bDying;
    };
    // The order matters, because the checks below pick workers by index. The third one is only
    // walking, but its load of stone makes it count as gathering stone.
    const SWorker aWorkers[] = {{-1, 0, rtNONE, false},
                                {tubHARVEST, 0, rtWOOD, false},
                                {tubGO_TO_POINT, 1, rtSTONE, false},
                                {-1, 0, rtNONE, true}};
    std::vector<CEntity*> apWorkers;
    for (const SWorker& w : aWorkers)
    {
        CEntity* pWorker =
            m_Game.Spawn("Aldor_Worker", PLAYER, 60.0f + 5.0f * float(apWorkers.size()), 140.0f);
        ASSERT_TRUE(pWorker != nullptr && pWorker->GetAICinematic() != nullptr);
        m_pGeneral->TakeEntity(pWorker);
        CAICinematic& ai = *pWorker->GetAICinematic();
        if (w.nBehaviour >= 0)
            ai.m_tubBehaviour = w.nBehaviour;
        ai.m_bCarriesLoad = w.bCarries;
        ai.m_Harvest.m_nResourceType = w.nKind;
        apWorkers.push_back(pWorker);
    }
    // Marked dead after the general took it, so it is still among the general's units and has to
    // be filtered out of the idle list.
    apWorkers[3]->m_dwEntityFlags |= efDEAD;
    // Run once as host and once as client. Only the knight count differs between the two; the
    // worker lists must be the same.
    const auto check = [&](const char* pszWhere, int nKnights)
    {
        EXPECT_EQ(Proxy().GetUnitsCountByType(nKnightType, PLAYER), nKnights) << pszWhere;
        EXPECT_EQ(Proxy().GetUnitsCountByType(nKnightType, 77), 0) << pszWhere << ": no general";
        // -1 and GetCount() lie just outside the table on either side, and both must give 0
        // instead of reading past it.
        EXPECT_EQ(Proxy().GetUnitsCountByType(-1, PLAYER), 0) << pszWhere;
        EXPECT_EQ(Proxy().GetUnitsCountByType(types.GetCount(), PLAYER), 0) << pszWhere;
        std::vector<CEntity*> aIdle;
        Proxy().GetIdleWorkers(PLAYER, aIdle);
        EXPECT_EQ(aIdle, std::vector<CEntity*>{apWorkers[0]}) << pszWhere;
        struct SKind
        {
            int nKind;
            CEntity* pExpected;
        };
        // The idle worker and the dying one both have the kind rtNONE, yet asking for rtNONE must
        // list nobody.
        const SKind aKinds[] = {
            {rtWOOD, apWorkers[1]}, {rtSTONE, apWorkers[2]}, {rtIRON, nullptr}, {rtNONE, nullptr}};
        for (const SKind& k : aKinds)
        {
            std::vector<CEntity*> aGathering;
            Proxy().GetWorkersGathering(PLAYER, k.nKind, aGathering);
            EXPECT_EQ(aGathering,
                      k.pExpected != nullptr ? std::vector<CEntity*>{k.pExpected} : std::vector<CEntity*>{})
                << pszWhere << " kind " << k.nKind;
        }
        std::vector<CEntity*> aOther;
        Proxy().GetIdleWorkers(OTHER, aOther);
        EXPECT_TRUE(aOther.empty()) << pszWhere;
    };
    check("host", 2);

    // The client learns the workers' state from the mirrors the host fills; it keeps no count by
    // type.
    std::vector<SClientAIInfo> aMirrors;
    // The mirrors are filled while the game is still the host, from the live AI, and are given to
    // the units only after the switch to client. This stands in for the messages that would carry
    // them.
    for (CEntity* pWorker : apWorkers)
    {
        SClientAIInfo info;
        pWorker->FillAIMirror(info);
        aMirrors.push_back(info);
    }
    m_Game.MakeClient();
    for (size_t i = 0; i < apWorkers.size(); ++i)
        apWorkers[i]->SetClientAIInfo(aMirrors[i]);
    check("client", 0);
}

TEST_F(GeneralProxy, TheCostLinesTakeTheLowTextOnlyWhereTheStockFallsShortAndAskedTo)
{
    m_pGeneral->SetResources(50, 20, 0);
    struct SCase
    {
        int anCost[3];
        bool bCompare;
        bool abLow[3];
    };
    // A line turns low only when the cost is above the stock. With 50 wood, a cost of 50 is
    // covered and 51 is not. The last row costs more than every stock, so only the missing
    // comparison keeps its lines OK.
    const SCase aCases[] = {
        {{50, 20, 0}, true, {false, false, false}},   // exactly covered
        {{51, 20, 1}, true, {true, false, true}},     // one short of wood, iron missing
        {{10, 21, 0}, true, {false, true, false}},    // stone short
        {{99, 99, 99}, false, {false, false, false}}, // no comparison: every line OK
    };
    const char* const apszOK[3] = {"BuildResources_WoodOK", "BuildResources_StoneOK",
                                   "BuildResources_IronOK"};
    const char* const apszLow[3] = {"BuildResources_WoodLow", "BuildResources_StoneLow",
                                    "BuildResources_IronLow"};
    for (const SCase& c : aCases)
    {
        std::u16string strExpected = u"before:";
        for (int i = 0; i < 3; ++i)
            strExpected += TextFormatInt(c.abLow[i] ? apszLow[i] : apszOK[i], "@COST@", c.anCost[i]);
        // The text starts with a prefix to show that the lines are appended in the order wood,
        // stone, iron and that what was there stays.
        std::u16string strText = u"before:";
        Proxy().GetResourcesText(strText, PLAYER, c.anCost[0], c.anCost[1], c.anCost[2], c.bCompare);
        EXPECT_TRUE(strText == strExpected) << c.anCost[0] << " " << c.anCost[1] << " " << c.anCost[2];
    }
    // The sample texts show the cost, and the two texts of a resource differ.
    std::u16string strText;
    // The loop compares the proxy with the same text function, so it would not notice a text that
    // lacks the cost or a wood text that is the same for OK and low. These checks cover that.
    Proxy().GetResourcesText(strText, PLAYER, 51, 0, 0, true);
    EXPECT_NE(strText.find(u"51"), std::u16string::npos);
    EXPECT_EQ(strText.find(u"@COST@"), std::u16string::npos);
    EXPECT_FALSE(GetLocalizedText("BuildResources_WoodOK") == GetLocalizedText("BuildResources_WoodLow"));
}
} // namespace
