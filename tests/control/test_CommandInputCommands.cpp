// The command buttons and keys: which commands a selection shows and allows, the aggression
// toggle with its reactions, the commands that wait for a target, the rally point key, and what a
// network client sends for each button (the host judges them).

#include "OrdersTestGame.h"

#include "net/CNetClient.h"
#include "net/UnitCommandMessages.h"
#include "units/CAIInfo.h"

namespace
{
constexpr uint32_t Bit(int nCommand)
{
    return 1u << nCommand;
}

constexpr int BUILD = 0, GO = 1, ATTACK = 2, CURE = 3, ENTER = 4, ABANDON = 5, PATROL = 6, REPAIR = 7,
              AGGRESSION = 8, HARVEST = 9, DEMOLISH = 10, STOP = 11, RALLY_POINT = 13, GATE = 31;

class CommandInputCommands : public OrdersTest
{
protected:
    void SetUp() override
    {
        OrdersTest::SetUp();
        m_pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
        m_pKnight2 = Spawn("Aldor_Knight", PLAYER, 3.0f, 0.0f);
        m_pWorker = Spawn("Aldor_Worker", PLAYER, 0.0f, 4.0f);
        m_pMedic = Spawn("Aldor_Medic", PLAYER, 3.0f, 4.0f);
        m_pEnemy = Spawn("Aldor_Knight", ENEMY, 30.0f, 0.0f);
        m_pHouse = Spawn("Aldor_House", PLAYER, -25.0f, -25.0f);
        m_pHouse2 = Spawn("Aldor_House", PLAYER, 25.0f, -25.0f);
        // A gate is its player's through the keeper at its work place.
        m_pGate = Spawn("Aldor_Gate", PLAYER, -25.0f, 30.0f);
        CEntity* pKeeper = Spawn("Aldor_Worker", PLAYER, -25.0f, 24.0f);
        ASSERT_TRUE(m_pGate != nullptr && pKeeper != nullptr && m_pGate->GetAIInfo() != nullptr);
        m_pGate->GetAIInfo()->SetOccupant(pKeeper);
        m_pGate->SetTeamNumber(PLAYER);
        m_pGate->m_dwEntityFlags |= efBUILT;
    }

    CEntity* m_pKnight = nullptr;
    CEntity* m_pKnight2 = nullptr;
    CEntity* m_pWorker = nullptr;
    CEntity* m_pMedic = nullptr;
    CEntity* m_pEnemy = nullptr;
    CEntity* m_pHouse = nullptr;
    CEntity* m_pHouse2 = nullptr;
    CEntity* m_pGate = nullptr;
};

TEST_F(CommandInputCommands, TheButtonsShownAreThoseEverySelectedUnitHasAndAttackWhenAnyHasIt)
{
    const struct
    {
        const char* pszName;
        std::vector<CEntity*> aSelection;
        uint32_t dwShown;
        uint32_t dwHidden;
    } aCases[] = {
        {"worker and knight",
         {m_pWorker, m_pKnight},
         Bit(GO) | Bit(PATROL) | Bit(STOP) | Bit(ATTACK) | Bit(ENTER) | Bit(AGGRESSION),
         Bit(BUILD) | Bit(REPAIR) | Bit(HARVEST) | Bit(CURE) | Bit(DEMOLISH)},
        {"worker and medic",
         {m_pWorker, m_pMedic},
         Bit(ATTACK) | Bit(GO) | Bit(STOP),
         Bit(BUILD) | Bit(CURE)},
        {"worker", {m_pWorker}, Bit(BUILD) | Bit(REPAIR) | Bit(HARVEST) | Bit(ATTACK) | Bit(GO), Bit(CURE)},
        {"medic", {m_pMedic}, Bit(CURE) | Bit(STOP) | Bit(GO), Bit(ATTACK) | Bit(BUILD)},
        {"house", {m_pHouse}, Bit(DEMOLISH), Bit(GO) | Bit(ATTACK) | Bit(STOP)},
        {"house and knight", {m_pHouse, m_pKnight}, Bit(ATTACK), Bit(DEMOLISH) | Bit(GO)},
        {"an enemy takes no part", {m_pEnemy}, 0, ~0u},
        {"nothing", {}, 0, ~0u},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        Input().DeselectAll();
        for (CEntity* pEntity : c.aSelection)
            Input().m_Selection.Add(pEntity); // the masks read the list, whatever the marks
        const uint32_t dwShown = Input().CommonSelectionState();
        EXPECT_EQ(dwShown & c.dwShown, c.dwShown) << std::hex << dwShown;
        EXPECT_EQ(dwShown & c.dwHidden, 0u) << std::hex << dwShown;
        // Nobody is aboard anything: abandon is never available here.
        EXPECT_EQ(Input().GetAvailableCommands() & Bit(ABANDON), 0u);
        Input().m_Selection.RemoveAll();
    }
}

TEST_F(CommandInputCommands, AggressionTogglesHoldPositionWithItsReaction)
{
    Select({m_pKnight, m_pKnight2});
    ASSERT_TRUE(Input().IsSelectionAggressive());
    EXPECT_EQ(Input().GetCommandButtonState() & Bit(AGGRESSION), Bit(AGGRESSION));

    Input().ExecuteCommand(AGGRESSION);
    EXPECT_EQ(m_pKnight->GetAggressive(), 1);
    EXPECT_EQ(m_pKnight2->GetAggressive(), 1);
    std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_FALSE(aHeard.empty());
    for (const auto& heard : aHeard)
        EXPECT_EQ(heard.second, 18); // "holdposition_on"
    EXPECT_EQ(Input().GetCommandButtonState() & Bit(AGGRESSION), 0u);

    // One not aggressive is enough to make them all aggressive again.
    m_pKnight->SetAggressive(2);
    EXPECT_EQ(Input().GetMixedAggressiveState(), Bit(AGGRESSION));
    Input().ExecuteCommand(AGGRESSION);
    EXPECT_EQ(m_pKnight->GetAggressive(), 2);
    EXPECT_EQ(m_pKnight2->GetAggressive(), 2);
    aHeard = TakeHeard();
    ASSERT_FALSE(aHeard.empty());
    for (const auto& heard : aHeard)
        EXPECT_EQ(heard.second, 19); // "holdposition_off"
    EXPECT_EQ(Input().GetMixedAggressiveState(), 0u);
}

TEST_F(CommandInputCommands, ATargetCommandWaitsAndAnUnavailableOneDoesNothing)
{
    Select({m_pKnight});
    Input().m_nSpell = 2;
    Input().ExecuteCommand(CURE); // a knight cannot cure
    EXPECT_EQ(Input().m_nCommand, CAIInputManager::NO_COMMAND);
    EXPECT_EQ(Input().m_nSpell, 2);
    Input().ExecuteCommand(PATROL);
    EXPECT_EQ(Input().m_nCommand, PATROL);
    EXPECT_EQ(Input().m_nSpell, -1);
    EXPECT_EQ(Input().GetCommandButtonState() & Bit(PATROL), Bit(PATROL));
    Input().ExecuteCommand(STOP);
    EXPECT_EQ(Input().m_nCommand, CAIInputManager::NO_COMMAND);
    Input().ExecuteCommand(-1);
    Input().ExecuteCommand(32);
    EXPECT_EQ(Input().m_nCommand, CAIInputManager::NO_COMMAND);
}

TEST_F(CommandInputCommands, TheRallyPointKeyWaitsOnlyForOneBuilding)
{
    ASSERT_TRUE(m_pHouse->HasRallyPoint());
    Select({m_pHouse, m_pHouse2});
    Input().ExecuteCommand(RALLY_POINT);
    EXPECT_EQ(Input().m_nCommand, CAIInputManager::NO_COMMAND);
    Select({m_pHouse});
    Input().ExecuteCommand(RALLY_POINT);
    EXPECT_EQ(Input().m_nCommand, RALLY_POINT);
    // Either button ends it; without a marker no point is set.
    Input().OnOrderButton(SPoint2D{1.0f, 1.0f}, true, nullptr);
    EXPECT_EQ(Input().m_nCommand, CAIInputManager::NO_COMMAND);
}

// On a client the buttons only send: the aggression (202), stop (203, appended with the add
// modifier), an upgrade (209), the gate (212), a rally point (213), abandon (214) and demolish
// (215), one message per unit that takes it.
TEST_F(CommandInputCommands, AClientSendsEachButtonToTheHost)
{
    CNetClient* pClient = BecomeClient();
    const struct
    {
        const char* pszName;
        std::vector<CEntity*> aSelection;
        std::function<void()> act;
        std::vector<int32_t> aTypes;
    } aCases[] = {
        {"aggression", {m_pKnight, m_pKnight2}, [&] { Input().ExecuteCommand(AGGRESSION); }, {202, 202}},
        {"stop",
         {m_pKnight},
         [&]
         {
             Input().m_bAddModifier = 1;
             Input().ExecuteCommand(STOP);
             Input().m_bAddModifier = 0;
         },
         {203}},
        {"upgrade", {m_pKnight}, [&] { Input().StartUpgrade("Drill"); }, {209}},
        {"unknown upgrade", {m_pKnight}, [&] { Input().StartUpgrade("NoSuchUpgrade"); }, {}},
        {"upgrade of two", {m_pKnight, m_pKnight2}, [&] { Input().StartUpgrade("Drill"); }, {}},
        {"gate", {m_pGate}, [&] { Input().ExecuteCommand(GATE); }, {212}},
        {"rally point", {m_pHouse}, [&] { RightClick(CVector3(X + 5.0f, Y + 5.0f, 0.0f)); }, {213}},
        {"abandon", {m_pGate}, [&] { Input().ExecuteCommand(ABANDON); }, {214}},
        // An enemy's unit in the selection takes no part: demolishing stays available.
        {"demolish", {m_pHouse, m_pEnemy}, [&] { Input().ExecuteCommand(DEMOLISH); }, {215}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        Input().DeselectAll();
        for (CEntity* pEntity : c.aSelection)
            Input().Select(pEntity);
        pClient->ClearOutbox();
        c.act();
        std::vector<int32_t> aTypes;
        for (const CNetClient::SMessage& message : pClient->GetOutbox())
        {
            aTypes.push_back(message.m_nType);
            SUnitCommand command;
            ASSERT_TRUE(ParseUnitCommand(message.m_aBytes.data(), message.m_aBytes.size(), command));
            if (command.m_nType == 203)
            {
                EXPECT_EQ(command.m_byBehaviour, 17);
                EXPECT_EQ(command.m_byAppend, 1);
                EXPECT_EQ(command.m_dwUnit, m_pKnight->m_dwId);
            }
            if (command.m_nType == 215)
                EXPECT_EQ(command.m_dwUnit, m_pHouse->m_dwId);
        }
        EXPECT_EQ(aTypes, c.aTypes);
    }
    // Demolishing took the house out of the selection and kept the other unit.
    ASSERT_EQ(Input().m_Selection.GetSize(), 1);
    EXPECT_EQ(Input().m_Selection.GetAt(0), m_pEnemy);
    EXPECT_EQ(m_pHouse->m_nSelectionGroup, 0);
}
} // namespace
