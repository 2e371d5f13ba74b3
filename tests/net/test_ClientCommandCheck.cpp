// The host's judgement of the unit commands clients send: a table of commands from a sender slot,
// each accepted or refused for its reason, and a refused command that leaves the world as it was.

#include "app/CApp.h"
#include "effects/CGrimReaper.h"
#include "net/CNetServer.h"
#include "net/ClientCommandCheck.h"
#include "net/UnitCommandMessages.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Checks how the host judges unit commands that arrive as raw bytes from a client. The fixture
// sets up units that differ in owner, kind and state, Make and With shape a command, and Message
// turns it into the bytes a client would send. Two tests pass those bytes to CheckClientCommand
// and look only at the verdict. The other two send them through the server's HandleClientCommand,
// because they ask what a command leaves behind. In the verdict table the sender is looked up from
// a slot number on the server, so the message itself never says who sent it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class ClientCommandCheck : public ::testing::Test
{
protected:
    // Player 1 is the sender in nearly every case, so its units are the ones that accept orders.
    // Player 2 owns the foreign ones, and owner -1 stands for nobody. A fatal assertion here skips
    // the test body but not TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pServer = m_Game.MakeHost();
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pWorker = m_Game.Spawn("Aldor_Worker", 1, 84.0f, 50.0f);
        m_pEnemy = m_Game.Spawn("Aldor_Knight", 2, 90.0f, 50.0f);
        m_pNeutral = m_Game.Spawn("Aldor_Knight", -1, 94.0f, 50.0f);
        m_pAbandoned = m_Game.Spawn("Aldor_Knight", -1, 98.0f, 50.0f);
        m_pGate = m_Game.Spawn("Aldor_Gate", 1, 70.0f, 70.0f);
        m_pEnemyGate = m_Game.Spawn("Aldor_Gate", 2, 90.0f, 70.0f);
        m_pGone = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 50.0f);
        m_pDead = m_Game.Spawn("Aldor_Knight", 1, 64.0f, 50.0f);
        for (CEntity* p : {m_pKnight, m_pWorker, m_pEnemy, m_pNeutral, m_pAbandoned, m_pGate, m_pEnemyGate,
                           m_pGone, m_pDead})
            ASSERT_NE(p, nullptr);
        // This field is all that sets the abandoned knight apart from the neutral one. Both have
        // owner -1, yet player 1 may order this one and gets ccFOREIGN_UNIT for the other.
        m_pAbandoned->m_nLastOwner = 1;
        // Each town gate is its player's through the keeper at its work place.
        for (CEntity* pGate : {m_pGate, m_pEnemyGate})
        {
            const int nPlayer = pGate == m_pGate ? 1 : 2;
            // The keeper stands 6 below the gate in y, so the gate at (70, 70) gets its keeper at
            // (70, 64) and the enemy gate at (90, 70) gets one at (90, 64).
            CEntity* pKeeper =
                m_Game.Spawn("Aldor_Worker", nPlayer, pGate->m_vOrigin.x, pGate->m_vOrigin.y - 6.0f);
            ASSERT_NE(pKeeper, nullptr);
            pGate->GetAIInfo()->SetOccupant(pKeeper);
            pGate->SetTeamNumber(nPlayer);
            // The ownership cases rest on this. Were a gate not its player's, the "own gate" and
            // "foreign demolish" rows would fail for a reason that has nothing to do with the
            // check.
            ASSERT_EQ(pGate->m_nOwner, nPlayer);
        }
        // A unit that left the world but that something still holds, so its id still names it.
        m_pGone->AddRef();
        // The reference must be taken before this call, or the pointer could dangle by the time
        // the "removed" row reads its id.
        m_pGone->Destroy();
        // Only the flag is set, so the unit stays in the world with its id and owner. The refusal
        // it gets is therefore about being dead, not about being gone or foreign.
        m_pDead->m_dwEntityFlags |= efDEAD;
    }
    void TearDown() override
    {
        // The pointer is still null if SetUp stopped before spawning the unit. TearDown runs
        // before m_Game is destroyed, so the reference is given back while the game still exists.
        if (m_pGone != nullptr)
            m_pGone->Release();
    }

    // The command is taken by value, so writing the unit id into it leaves the caller's table
    // entry as it was. The result has exactly the length the builder reported, which the size test
    // relies on when it adds or cuts a byte.
    std::vector<uint8_t> Message(SUnitCommand c, uint32_t dwUnit)
    {
        c.m_dwUnit = dwUnit;
        const SUnitCommandMessage m = BuildUnitCommand(c);
        std::vector<uint8_t> a(m.m_aBytes.begin(), m.m_aBytes.begin() + static_cast<long>(m.m_nSize));
        // The type goes into byte 1 by hand. An empty result has no such byte, so it is passed on
        // as it is.
        if (!a.empty())
            a[1] = static_cast<uint8_t>(c.m_nType);
        return a;
    }

    // The fixture never deletes the units below. The one reference it takes for itself is on
    // m_pGone.
    CUnitTestGame m_Game;
    CNetServer* m_pServer = nullptr;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pWorker = nullptr;
    CEntity* m_pEnemy = nullptr;
    CEntity* m_pNeutral = nullptr;
    CEntity* m_pAbandoned = nullptr;
    CEntity* m_pGate = nullptr;
    CEntity* m_pEnemyGate = nullptr;
    CEntity* m_pGone = nullptr;
    CEntity* m_pDead = nullptr;
};

// Gives a command whose defaults pass the value checks, so a table row needs to spoil just one
// field to show one refusal. Mode 1 suits both commands that read it here: aggressive refuses 0
// and 3, and the gate flag refuses 2.
SUnitCommand Make(int32_t nType)
{
    SUnitCommand c;
    c.m_nType = nType;
    c.m_byBehaviour = tubSIMPLE_STAY;
    c.m_byMode = 1;
    return c;
}

// Returns a changed copy, which lets a table row spell out its one difference in place. A plain
// function pointer is enough because the lambdas capture nothing; NaN is a namespace constant and
// needs no capture.
SUnitCommand With(SUnitCommand c, void (*pfnChange)(SUnitCommand&))
{
    pfnChange(c);
    return c;
}

} // namespace

TEST_F(ClientCommandCheck, JudgesEachCommandBeforeAnythingActs)
{
    struct SCase
    {
        const char* m_pszName;
        int m_nSlot;
        SUnitCommand m_Command;
        CEntity* m_pUnit; // null: an id no unit has
        EClientCommandVerdict m_Expected;
    };
    // Despite the name, the behaviour it carries is tubSIMPLE_STAY from Make. What counts for the
    // table is that it is an order a player may give.
    const SUnitCommand goTo = Make(MSG_SET_NEW_BEHAVIOR1);
    // Several rows pin down which reason wins. Behaviour 62 is outside the accepted values and
    // gives ccBAD_VALUE, while tubGO_TO_POINT is a known code and gives ccORDER_REFUSED. Upgrade
    // 128 is refused for its value, but the default upgrade gets as far as ccUPGRADE_UNAVAILABLE.
    // Rows share units: the gate is demolished in one row and used again further down, which works
    // only because the check judges without acting.
    const SCase aCases[] = {
        // The sender's own units, every command.
        {"own aggressive", 1, Make(MSG_SET_AGGRESSIVE), m_pKnight, ccACCEPTED},
        {"own order", 1, goTo, m_pKnight, ccACCEPTED},
        {"own order at a place", 1, Make(MSG_SET_NEW_BEHAVIOR2), m_pKnight, ccACCEPTED},
        {"own order without target", 1, Make(MSG_SET_NEW_BEHAVIOR4), m_pKnight, ccACCEPTED},
        {"own gate", 1, Make(MSG_OPEN_FORTRESS_GATE), m_pGate, ccACCEPTED},
        {"own rally point", 1, Make(MSG_SET_RALLY_POINT), m_pGate, ccACCEPTED},
        {"own abandon", 1, Make(MSG_ABANDON), m_pKnight, ccACCEPTED},
        {"own demolish", 1, Make(MSG_DEMOLISH), m_pGate, ccACCEPTED},
        {"own formation", 1, Make(MSG_SET_FORMATION), m_pWorker, ccACCEPTED},
        {"own formation place", 1, Make(MSG_SET_CUSTOM_FORMATION_PLACE), m_pWorker, ccACCEPTED},
        {"own formation id", 1, Make(MSG_SET_CUSTOM_FORMATION_ID), m_pWorker, ccACCEPTED},
        {"own refund", 1, Make(MSG_RETURN_RESOURCES_FROM_BUILDING), m_pGate, ccACCEPTED},
        {"abandoned, last owner's", 1, goTo, m_pAbandoned, ccACCEPTED},
        // Whose unit.
        {"foreign", 1, goTo, m_pEnemy, ccFOREIGN_UNIT},
        {"neutral", 1, goTo, m_pNeutral, ccFOREIGN_UNIT},
        {"foreign demolish", 1, Make(MSG_DEMOLISH), m_pEnemyGate, ccFOREIGN_UNIT},
        {"foreign refund", 1, Make(MSG_RETURN_RESOURCES_FROM_BUILDING), m_pEnemyGate, ccFOREIGN_UNIT},
        {"removed", 1, goTo, m_pGone, ccREMOVED_UNIT},
        {"unknown", 1, goTo, nullptr, ccUNKNOWN_UNIT},
        {"slot without a player", 7, goTo, m_pKnight, ccNO_PLAYER},
        {"slot out of range", 40, goTo, m_pKnight, ccNO_PLAYER},
        // Values.
        // A code the AI uses inside its behaviours is no order a player gives.
        {"internal behaviour", 1, With(goTo, [](SUnitCommand& c) { c.m_byBehaviour = tubGO_TO_POINT; }),
         m_pKnight, ccORDER_REFUSED},
        {"behaviour 62", 1, With(goTo, [](SUnitCommand& c) { c.m_byBehaviour = 62; }), m_pKnight,
         ccBAD_VALUE},
        {"behaviour 255", 1, With(goTo, [](SUnitCommand& c) { c.m_byBehaviour = 255; }), m_pKnight,
         ccBAD_VALUE},
        {"append 2", 1, With(goTo, [](SUnitCommand& c) { c.m_byAppend = 2; }), m_pKnight, ccBAD_VALUE},
        {"aggressive 0", 1, With(Make(MSG_SET_AGGRESSIVE), [](SUnitCommand& c) { c.m_byMode = 0; }),
         m_pKnight, ccBAD_VALUE},
        {"aggressive 3", 1, With(Make(MSG_SET_AGGRESSIVE), [](SUnitCommand& c) { c.m_byMode = 3; }),
         m_pKnight, ccBAD_VALUE},
        {"gate flag 2", 1, With(Make(MSG_OPEN_FORTRESS_GATE), [](SUnitCommand& c) { c.m_byMode = 2; }),
         m_pGate, ccBAD_VALUE},
        {"formation 8", 1, With(Make(MSG_SET_FORMATION), [](SUnitCommand& c) { c.m_nValue = 8; }), m_pWorker,
         ccBAD_VALUE},
        {"formation -1", 1, With(Make(MSG_SET_FORMATION), [](SUnitCommand& c) { c.m_nValue = -1; }),
         m_pWorker, ccBAD_VALUE},
        {"formation id -2", 1,
         With(Make(MSG_SET_CUSTOM_FORMATION_ID), [](SUnitCommand& c) { c.m_nValue = -2; }), m_pWorker,
         ccBAD_VALUE},
        {"NaN place", 1, With(Make(MSG_SET_NEW_BEHAVIOR2), [](SUnitCommand& c) { c.m_afPoint[1] = NaN; }),
         m_pKnight, ccBAD_VALUE},
        {"infinite rally point", 1,
         With(Make(MSG_SET_RALLY_POINT),
              [](SUnitCommand& c) { c.m_afPoint[2] = std::numeric_limits<float>::infinity(); }),
         m_pGate, ccBAD_VALUE},
        {"NaN formation place", 1,
         With(Make(MSG_SET_CUSTOM_FORMATION_PLACE), [](SUnitCommand& c) { c.m_afPoint[0] = NaN; }), m_pWorker,
         ccBAD_VALUE},
        {"upgrade 128", 1, With(Make(MSG_START_UPGRADE), [](SUnitCommand& c) { c.m_nValue = 128; }),
         m_pKnight, ccBAD_VALUE},
        // Targets.
        {"unknown target", 1,
         With(Make(MSG_SET_NEW_BEHAVIOR4), [](SUnitCommand& c) { c.m_dwTarget = 0xFFFFFF; }), m_pKnight,
         ccBAD_TARGET},
        {"unknown place thing", 1,
         With(Make(MSG_SET_NEW_BEHAVIOR2), [](SUnitCommand& c) { c.m_nPointThing = 0xFFFFFF; }), m_pKnight,
         ccBAD_TARGET},
        // What the unit's AI will not take, and what cannot be done.
        {"order to a unit without AI", 1, goTo, m_pGate, ccORDER_REFUSED},
        {"order to a dead unit", 1, goTo, m_pDead, ccORDER_REFUSED},
        {"upgrade", 1, Make(MSG_START_UPGRADE), m_pKnight, ccUPGRADE_UNAVAILABLE},
        {"refund of no building", 1, Make(MSG_RETURN_RESOURCES_FROM_BUILDING), m_pKnight, ccNOT_A_BUILDING},
    };
    for (const SCase& test : aCases)
    {
        // The expectation below does not stop the loop, so a failure needs the row's name to be
        // told from the others.
        SCOPED_TRACE(test.m_pszName);
        // A null unit is replaced by 0x0FFFFFF0, an id that the test takes to be nobody's.
        const std::vector<uint8_t> aMessage =
            Message(test.m_Command, test.m_pUnit != nullptr ? test.m_pUnit->m_dwId : 0x0FFFFFF0u);
        SClientCommandContext context;
        // The slot goes through the server's own table. Slots 7 and 40 both have to end in
        // ccNO_PLAYER, although the knight they name is a perfectly good unit of player 1.
        context.m_nSenderPlayer = m_pServer->GetSlotPlayer(test.m_nSlot);
        context.m_pRegistry = m_Game.m_pApp->m_pThingRegistry;
        SUnitCommand read;
        EXPECT_EQ(CheckClientCommand(context, aMessage.data(), aMessage.size(), read, nullptr, nullptr),
                  test.m_Expected);
    }
}

TEST_F(ClientCommandCheck, AMessageOfAnotherSizeIsNoCommand)
{
    std::vector<uint8_t> aMessage = Message(Make(MSG_SET_NEW_BEHAVIOR1), m_pKnight->m_dwId);
    SClientCommandContext context;
    context.m_nSenderPlayer = 1;
    context.m_pRegistry = m_Game.m_pApp->m_pThingRegistry;
    SUnitCommand read;
    // The buffer stays whole and only the stated size changes, so the refusal can come from
    // nothing but the size.
    for (size_t nSize : {size_t(0), size_t(2), size_t(19)})
        EXPECT_EQ(CheckClientCommand(context, aMessage.data(), nSize, read, nullptr, nullptr), ccBAD_FORM);
    aMessage.push_back(0);
    EXPECT_EQ(CheckClientCommand(context, aMessage.data(), aMessage.size(), read, nullptr, nullptr),
              ccBAD_FORM);
    // Back to the right length, so that the type byte changed next is the only thing wrong.
    aMessage.pop_back();
    aMessage[1] = 205; // an id that carries no command
    EXPECT_EQ(CheckClientCommand(context, aMessage.data(), aMessage.size(), read, nullptr, nullptr),
              ccBAD_FORM);
}

TEST_F(ClientCommandCheck, ABuildingIsRefundedOnce)
{
    // The same bytes are sent twice. The second verdict depends on what the first command did, so
    // this has to go through HandleClientCommand, which acts on what it accepts.
    const std::vector<uint8_t> aRefund = Message(Make(MSG_RETURN_RESOURCES_FROM_BUILDING), m_pGate->m_dwId);
    EXPECT_EQ(m_pServer->HandleClientCommand(1, aRefund.data(), aRefund.size()), ccACCEPTED);
    EXPECT_EQ(m_pServer->HandleClientCommand(1, aRefund.data(), aRefund.size()), ccALREADY_REFUNDED);
}

TEST_F(ClientCommandCheck, ARefusedCommandChangesNothing)
{
    // The state the commands could touch, of every unit in the test.
    auto State = [this]
    {
        std::string s;
        // Each unit named by a refused command below is in this list, so a change to any of them
        // would show.
        for (CEntity* p : {m_pKnight, m_pWorker, m_pEnemy, m_pNeutral, m_pGate, m_pEnemyGate})
        {
            float fX = 0.0f, fY = 0.0f;
            p->GetCustomFormationPlace(fX, fY);
            // Text makes the comparison sturdy. The separators keep neighbouring numbers from
            // running together, and a NaN that had been stored would print as such and differ from
            // the earlier number. The rally point counts only as present or absent.
            s += std::to_string(p->GetBehaviour()) + "," + std::to_string(p->GetAggressive()) + "," +
                 std::to_string(p->GetFormation()) + "," + std::to_string(fX) + "," + std::to_string(fY) +
                 "," + std::to_string(p->GetCustomFormationID()) + "," +
                 std::to_string(p->m_pRallyPoint != nullptr) + "," + std::to_string(p->IsRemoved()) + "," +
                 std::to_string(p->m_nOwner) + "," + std::to_string(p->IsGateOpen()) + ";";
        }
        return s;
    };
    const std::string sBefore = State();
    SUnitCommand enemyGoTo = Make(MSG_SET_NEW_BEHAVIOR1);
    SUnitCommand badFormation = Make(MSG_SET_FORMATION);
    badFormation.m_nValue = 9;
    SUnitCommand nanPlace = Make(MSG_SET_CUSTOM_FORMATION_PLACE);
    nanPlace.m_afPoint[0] = NaN;
    // All of these are sent from slot 1. Six name units that are not player 1's, two carry a bad
    // value for its own worker, and the last asks for an upgrade that its knight cannot have.
    const std::vector<std::vector<uint8_t>> aRefused = {
        Message(enemyGoTo, m_pEnemy->m_dwId),
        Message(Make(MSG_SET_AGGRESSIVE), m_pNeutral->m_dwId),
        Message(Make(MSG_DEMOLISH), m_pEnemyGate->m_dwId),
        Message(Make(MSG_OPEN_FORTRESS_GATE), m_pEnemyGate->m_dwId),
        Message(Make(MSG_SET_RALLY_POINT), m_pEnemyGate->m_dwId),
        Message(Make(MSG_ABANDON), m_pEnemy->m_dwId),
        Message(badFormation, m_pWorker->m_dwId),
        Message(nanPlace, m_pWorker->m_dwId),
        Message(Make(MSG_START_UPGRADE), m_pKnight->m_dwId),
    };
    // Any refusal will do here, since the table test already pins down the reasons.
    for (const std::vector<uint8_t>& aMessage : aRefused)
        EXPECT_NE(m_pServer->HandleClientCommand(1, aMessage.data(), aMessage.size()), ccACCEPTED);
    EXPECT_EQ(State(), sBefore);

    // The same commands from the owner act.
    const std::vector<uint8_t> aDemolish = Message(Make(MSG_DEMOLISH), m_pEnemyGate->m_dwId);
    // Slot 1 was refused this very demolition above. Sent from slot 2 it is accepted, so the
    // sender made the difference and not the message.
    EXPECT_EQ(m_pServer->HandleClientCommand(2, aDemolish.data(), aDemolish.size()), ccACCEPTED);
    EXPECT_TRUE(g_pApp->m_pWorld->m_pGrimReaper->Holds(m_pEnemyGate));
}
