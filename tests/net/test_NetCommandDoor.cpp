// The command door as the network fills it: on a client every posted command goes to the host as
// its message, byte for byte, and nothing acts here (the formation settings show in the unit's
// mirror at once); the host reads the message back into the same command and runs it through the
// door after its judge; in single play a posted command runs at once.

#include "app/CApp.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/NetCommandDoor.h"
#include "net/UnitCommandMessages.h"
#include "players/CommandRunner.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CommandDoor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

class NetCommandDoor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pTarget = m_Game.Spawn("Aldor_Knight", 2, 86.0f, 50.0f);
        m_pGate = m_Game.Spawn("Aldor_Gate", 1, 70.0f, 70.0f);
        ASSERT_NE(m_pKnight, nullptr);
        ASSERT_NE(m_pTarget, nullptr);
        ASSERT_NE(m_pGate, nullptr);
        ASSERT_EQ(GetCommandDoor(), &GetNetCommandDoor());
    }

    struct SCase
    {
        std::function<void()> m_Post;
        SUnitCommand m_Command;
        CEntity* m_pTarget = nullptr;
    };

    // Every unit command a player gives, posted, and the record each must be.
    std::vector<SCase> Cases()
    {
        const uint32_t dwId = m_pKnight->m_dwId;
        const SNavPoint point(12.5f, -3.0f, 4.0f, static_cast<int32_t>(m_pGate->m_dwId), 2);
        auto Command = [dwId](int32_t nType, auto fill)
        {
            SUnitCommand c;
            c.m_nType = nType;
            c.m_dwUnit = dwId;
            fill(c);
            return c;
        };
        CEntity* p = m_pKnight;
        CEntity* pTarget = m_pTarget;
        return {
            {[p] { PostAggressive(p, 1); }, Command(202, [](SUnitCommand& c) { c.m_byMode = 1; })},
            {[p] { EXPECT_TRUE(PostBehaviour(p, 14, true)); }, Command(203,
                                                                       [](SUnitCommand& c)
                                                                       {
                                                                           c.m_byBehaviour = 14;
                                                                           c.m_byAppend = 1;
                                                                       })},
            {[p, point] { EXPECT_TRUE(PostBehaviourAtPoint(p, 27, point, 7, false, -5)); },
             Command(204,
                     [&](SUnitCommand& c)
                     {
                         c.m_byBehaviour = 27;
                         c.m_afPoint[0] = 12.5f;
                         c.m_afPoint[1] = -3.0f;
                         c.m_afPoint[2] = 4.0f;
                         c.m_nPointThing = static_cast<int32_t>(m_pGate->m_dwId);
                         c.m_nPointPart = 2;
                         c.m_nValue = 7;
                         c.m_nExtra = -5;
                     })},
            {[p, pTarget] { EXPECT_TRUE(PostBehaviourOnEntity(p, 29, pTarget, true, 3, 4)); },
             Command(206,
                     [&](SUnitCommand& c)
                     {
                         c.m_byBehaviour = 29;
                         c.m_dwTarget = pTarget->m_dwId;
                         c.m_byAppend = 1;
                         c.m_nValue = 3;
                         c.m_nExtra = 4;
                     }),
             pTarget},
            {[p, pGate = m_pGate]
             { EXPECT_TRUE(PostBehaviourOnEntity(p, tubTRACK_ENTITY, pGate, true, 0, 0)); },
             Command(206,
                     [&](SUnitCommand& c)
                     {
                         c.m_byBehaviour = tubTRACK_ENTITY;
                         c.m_dwTarget = m_pGate->m_dwId;
                         c.m_byAppend = 1;
                     }),
             m_pGate},
            {[p] { EXPECT_TRUE(PostBehaviourOnEntity(p, 16, nullptr, false, 0, 0)); },
             Command(206, [](SUnitCommand& c) { c.m_byBehaviour = 16; })},
            {[p] { PostStartUpgrade(p, 3); }, Command(209, [](SUnitCommand& c) { c.m_nValue = 3; })},
            {[p] { PostOpenGate(p, true); }, Command(212, [](SUnitCommand& c) { c.m_byMode = 1; })},
            {[p] { PostRallyPoint(p, 1.0f, 2.0f, 3.0f); }, Command(213,
                                                                   [](SUnitCommand& c)
                                                                   {
                                                                       c.m_afPoint[0] = 1.0f;
                                                                       c.m_afPoint[1] = 2.0f;
                                                                       c.m_afPoint[2] = 3.0f;
                                                                   })},
            {[p] { PostAbandon(p); }, Command(214, [](SUnitCommand&) {})},
            {[p] { PostDemolish(p); }, Command(215, [](SUnitCommand&) {})},
            {[p] { PostRefund(p); }, Command(207, [](SUnitCommand&) {})},
            {[p] { PostFormation(p, 5); }, Command(221, [](SUnitCommand& c) { c.m_nValue = 5; })},
            {[p] { PostCustomFormationPlace(p, 0.25f, -8.0f); }, Command(222,
                                                                         [](SUnitCommand& c)
                                                                         {
                                                                             c.m_afPoint[0] = 0.25f;
                                                                             c.m_afPoint[1] = -8.0f;
                                                                         })},
            {[p] { PostCustomFormationID(p, 1234); },
             Command(223, [](SUnitCommand& c) { c.m_nValue = 1234; })},
        };
    }

    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pTarget = nullptr;
    CEntity* m_pGate = nullptr;
};

// The message a client sends: the header (guaranteed, the type, sender slot 255, destination 0,
// no sequence) and the command's bytes.
std::vector<uint8_t> Expected(const SUnitCommand& command)
{
    const SUnitCommandMessage message = BuildUnitCommand(command);
    std::vector<uint8_t> a(message.m_aBytes.begin(), message.m_aBytes.begin() + long(message.m_nSize));
    a[0] = 1;
    a[1] = static_cast<uint8_t>(command.m_nType);
    a[2] = 255;
    return a;
}

bool operator==(const SUnitCommand& a, const SUnitCommand& b)
{
    return a.m_nType == b.m_nType && a.m_dwUnit == b.m_dwUnit && a.m_byBehaviour == b.m_byBehaviour &&
           a.m_byAppend == b.m_byAppend && a.m_byMode == b.m_byMode && a.m_afPoint[0] == b.m_afPoint[0] &&
           a.m_afPoint[1] == b.m_afPoint[1] && a.m_afPoint[2] == b.m_afPoint[2] &&
           a.m_nPointThing == b.m_nPointThing && a.m_nPointPart == b.m_nPointPart &&
           a.m_dwTarget == b.m_dwTarget && a.m_nValue == b.m_nValue && a.m_nExtra == b.m_nExtra;
}

// The host's door as a test sees it: each command that reaches it, with its units, and none run.
class CRecordingDoor : public CCommandRunner
{
public:
    bool PostUnitCommand(const SUnitCommand& command, CEntity* pUnit, CEntity* pTarget) override
    {
        m_aCommands.push_back(command);
        m_apUnits.push_back(pUnit);
        m_apTargets.push_back(pTarget);
        return true;
    }
    std::vector<SUnitCommand> m_aCommands;
    std::vector<CEntity*> m_apUnits;
    std::vector<CEntity*> m_apTargets;
};

} // namespace

TEST_F(NetCommandDoor, OnAClientEveryPostedCommandGoesToTheHostByteForByte)
{
    CNetClient* pClient = m_Game.MakeClient();
    EXPECT_FALSE(CommandDoor().RunsHere());
    for (const SCase& test : Cases())
    {
        SCOPED_TRACE(test.m_Command.m_nType);
        pClient->ClearOutbox();
        test.m_Post();
        ASSERT_EQ(pClient->GetOutbox().size(), 1u);
        const CNetClient::SMessage& sent = pClient->GetOutbox()[0];
        EXPECT_EQ(sent.m_nType, test.m_Command.m_nType);
        EXPECT_TRUE(sent.m_bGuaranteed);
        EXPECT_EQ(sent.m_aBytes, Expected(test.m_Command));
    }
    // Nothing acted here: the client's unit keeps its own state until the host's mirror says so.
    EXPECT_EQ(m_pKnight->m_pRallyPoint, nullptr);
    EXPECT_FALSE(m_pKnight->IsRemoved());
    EXPECT_FALSE(m_pKnight->IsUpgrading());
}

TEST_F(NetCommandDoor, AClientSeesItsFormationAtOnce)
{
    m_Game.MakeClient();
    PostFormation(m_pKnight, 3);
    PostCustomFormationPlace(m_pKnight, 1.5f, 2.5f);
    PostCustomFormationID(m_pKnight, 77);
    EXPECT_EQ(m_pKnight->GetFormation(), 3);
    float fX = 0.0f, fY = 0.0f;
    m_pKnight->GetCustomFormationPlace(fX, fY);
    EXPECT_EQ(fX, 1.5f);
    EXPECT_EQ(fY, 2.5f);
    EXPECT_EQ(m_pKnight->GetCustomFormationID(), 77);
}

TEST_F(NetCommandDoor, AClientsCommandReachesTheHostsDoorAsTheSameCommand)
{
    // What the client sent, as the transport hands it to the host.
    CNetClient* pClient = m_Game.MakeClient();
    const std::vector<SCase> aCases = Cases();
    std::vector<std::vector<uint8_t>> aSent;
    for (const SCase& test : aCases)
    {
        pClient->ClearOutbox();
        test.m_Post();
        ASSERT_EQ(pClient->GetOutbox().size(), 1u);
        aSent.push_back(pClient->GetOutbox()[0].m_aBytes);
    }
    // The knight and its target belong to the players at slots 1 and 2.
    CNetServer* pServer = m_Game.MakeHost();
    CRecordingDoor door;
    SetCommandDoor(&door);
    std::vector<int32_t> aPassed;
    for (size_t i = 0; i < aCases.size(); ++i)
    {
        SCOPED_TRACE(aCases[i].m_Command.m_nType);
        const size_t nBefore = door.m_aCommands.size();
        pServer->HandleMessage(1, aSent[i].data(), aSent[i].size());
        // The judge turns some down here (the knight has no upgrade or gate, and no building is
        // refunded or pulled down); what passes must reach the door unchanged.
        if (door.m_aCommands.size() == nBefore)
            continue;
        aPassed.push_back(aCases[i].m_Command.m_nType);
        ASSERT_EQ(door.m_aCommands.size(), nBefore + 1);
        EXPECT_TRUE(door.m_aCommands.back() == aCases[i].m_Command);
        EXPECT_EQ(door.m_apUnits.back(), m_pKnight);
        EXPECT_EQ(door.m_apTargets.back(), aCases[i].m_pTarget);
    }
    // The orders the knight's AI takes now, with and without a target, and the settings pass.
    const std::vector<int32_t> aExpected = {202, 206, 206, 212, 213, 214, 215, 221, 222, 223};
    EXPECT_EQ(aPassed, aExpected);
    // A client at another slot names a unit that is not its player's: the judge keeps it from the
    // door.
    const size_t nBefore = door.m_aCommands.size();
    pServer->HandleMessage(2, aSent[1].data(), aSent[1].size());
    EXPECT_EQ(door.m_aCommands.size(), nBefore);
    SetCommandDoor(&GetNetCommandDoor());
}

TEST_F(NetCommandDoor, InSinglePlayAPostedCommandRunsAtOnce)
{
    m_Game.MakeSinglePlayer();
    ASSERT_TRUE(CommandDoor().RunsHere());
    ASSERT_NE(m_pKnight->GetAICinematic(), nullptr);
    EXPECT_TRUE(PostBehaviour(m_pKnight, tubSIMPLE_STAY, false));
    EXPECT_EQ(m_pKnight->GetBehaviour(), tubSIMPLE_STAY);
    // The AI's refusal comes back to the poster.
    EXPECT_FALSE(PostBehaviour(m_pKnight, tubGO_TO_POINT, false));
    EXPECT_TRUE(PostBehaviourOnEntity(m_pKnight, tubTRACK_ENTITY, m_pGate, true, 0, 0));
    EXPECT_TRUE(m_pKnight->GetAICinematic()->HasOrderOnEntity(m_pGate, tubTRACK_ENTITY));
    PostAggressive(m_pKnight, 1);
    EXPECT_EQ(m_pKnight->GetAggressive(), 1);
    PostFormation(m_pKnight, 4);
    EXPECT_EQ(m_pKnight->GetFormation(), 4);
    PostRallyPoint(m_pGate, 1.0f, 2.0f, 3.0f);
    ASSERT_NE(m_pGate->m_pRallyPoint, nullptr);
    EXPECT_EQ(m_pGate->m_pRallyPoint[2], 3.0f);
    // With no door put in at all, the command still runs here.
    SetCommandDoor(nullptr);
    PostFormation(m_pKnight, 2);
    EXPECT_EQ(m_pKnight->GetFormation(), 2);
    SetCommandDoor(&GetNetCommandDoor());
}
