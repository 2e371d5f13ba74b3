// The order button: a right click gives each selected unit the order that fits what lies under the
// cursor, point orders go to the formation's slots with a marker under each goal, the units answer
// by voice; the choice rule the cursor shares; and a client's orders as the host judges them.

#include "OrdersTestGame.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/ClientCommandCheck.h"
#include "net/UnitCommandMessages.h"
#include "units/CAIInfo.h"
#include "units/SNavPoint.h"

#include "platform/TempFolder.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace
{
constexpr int BUILD = 0, GO = 1, ATTACK = 2, CURE = 3, PATROL = 6, REPAIR = 7, RALLY_POINT = 13;
constexpr int CONFIRMATION = 5, REFUSAL_NOPATH = 9;

std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CommandInputOrders : public OrdersTest
{
protected:
    // The unit commands the client sent since the last call, parsed.
    std::vector<SUnitCommand> TakeSent(CNetClient& client)
    {
        std::vector<SUnitCommand> a;
        for (const CNetClient::SMessage& message : client.GetOutbox())
        {
            SUnitCommand command;
            EXPECT_TRUE(ParseUnitCommand(message.m_aBytes.data(), message.m_aBytes.size(), command));
            a.push_back(command);
        }
        client.ClearOutbox();
        return a;
    }
    CVector3 Ground(float dx, float dy) { return CEntity::OnGround(CVector3(X + dx, Y + dy, 0.0f)); }
};

// Formation 0 keeps the group's layout: each knight goes to the click plus its own offset from
// the group's middle, with a marker under its goal, and the group confirms.
TEST_F(CommandInputOrders, AGroundClickSendsEachKnightToItsOwnSlotWithAMarker)
{
    const CVector3 aOffsets[] = {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}};
    std::vector<CEntity*> aKnights;
    for (const CVector3& v : aOffsets)
        aKnights.push_back(Spawn("Aldor_Knight", PLAYER, v.x - 20.0f, v.y));
    Select({aKnights[0], aKnights[1], aKnights[2]});
    ASSERT_EQ(Input().m_nFormation, 0);
    CNetClient* pClient = BecomeClient();

    const CVector3 vClick = Ground(20.0f, 10.0f);
    RightClick(vClick);
    const std::vector<SUnitCommand> aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 3u);
    CVector3 vMiddle;
    for (CEntity* pKnight : aKnights)
        vMiddle += pKnight->m_vPosition * (1.0f / 3.0f);
    for (size_t i = 0; i < aSent.size(); ++i)
    {
        SCOPED_TRACE(i);
        const SUnitCommand& c = aSent[i];
        CEntity* pKnight = nullptr;
        for (CEntity* p : aKnights)
            if (p->m_dwId == c.m_dwUnit)
                pKnight = p;
        ASSERT_NE(pKnight, nullptr);
        EXPECT_EQ(c.m_nType, 204);
        EXPECT_EQ(c.m_byBehaviour, 18);
        EXPECT_EQ(c.m_byAppend, 0);
        const CVector3 vGoal = vClick + (pKnight->m_vPosition - vMiddle);
        EXPECT_NEAR(c.m_afPoint[0], vGoal.x, 0.01f);
        EXPECT_NEAR(c.m_afPoint[1], vGoal.y, 0.01f);
        EXPECT_EQ(c.m_nPointThing, -1);
        const CVector3 vSent(c.m_afPoint[0], c.m_afPoint[1], c.m_afPoint[2]);
        EXPECT_EQ(CountFires("MarkerGo.fir", vSent, 0.5f), 1);
    }
    // The heading faces from the group to the click.
    const float fFacing = std::atan2(vClick.y - vMiddle.y, vClick.x - vMiddle.x) * 57.29578f;
    EXPECT_NEAR(static_cast<float>(aSent[0].m_nValue), fFacing, 1.0f);
    const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    EXPECT_EQ(aHeard.size(), 2u); // several confirm: two of three
    for (const auto& heard : aHeard)
        EXPECT_EQ(heard.second, CONFIRMATION);
    EXPECT_LE(Input().m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT);
    EXPECT_EQ(Input().m_pDragTarget, nullptr);
}

// A camera that follows a unit hears of the player's order and starts recentring at once.
TEST_F(CommandInputOrders, AnOrderTellsTheCameraThatFollowsAUnit)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, -20.0f, 0.0f);
    Select({pKnight});
    ASSERT_NE(g_pCamera, nullptr);
    CCamera& camera = *g_pCamera;
    camera.BindToThing(pKnight, true);
    camera.m_afRecentreTimers[0] = camera.m_afRecentreTimers[1] = 0.0f;
    RightClick(Ground(20.0f, 10.0f));
    EXPECT_EQ(camera.m_afRecentreTimers[0], 1e10f);
    EXPECT_EQ(camera.m_afRecentreTimers[1], 1e10f);
    camera.BindToThing(nullptr, true);
}

TEST_F(CommandInputOrders, WithTheAddModifierOrdersAppendAndTheWaitingCommandStays)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    Select({pKnight});
    CNetClient* pClient = BecomeClient();
    Input().ExecuteCommand(PATROL);
    Input().m_bAddModifier = 1;
    RightClick(Ground(10.0f, 0.0f));
    std::vector<SUnitCommand> aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 1u);
    EXPECT_EQ(aSent[0].m_byBehaviour, 26);
    EXPECT_EQ(aSent[0].m_byAppend, 1);
    EXPECT_EQ(Input().m_nCommand, PATROL);
    EXPECT_EQ(CountFires("MarkerPatrol.fir", Ground(10.0f, 0.0f), 0.5f), 1);

    Input().m_bAddModifier = 0;
    RightClick(Ground(-10.0f, 0.0f));
    aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 1u);
    EXPECT_EQ(aSent[0].m_byBehaviour, 26);
    EXPECT_EQ(aSent[0].m_byAppend, 0);
    EXPECT_EQ(Input().m_nCommand, CAIInputManager::NO_COMMAND);
}

TEST_F(CommandInputOrders, AnArmedSpellOnAnEnemyIsCastOnceThenTheKnightAttacks)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", ENEMY, 8.0f, 0.0f);
    Select({pKnight});
    CNetClient* pClient = BecomeClient();
    Input().m_nSpell = 3;
    RightClick(pEnemy->m_vPosition, pEnemy);
    std::vector<SUnitCommand> aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 1u);
    EXPECT_EQ(aSent[0].m_nType, 206);
    EXPECT_EQ(aSent[0].m_byBehaviour, 21);
    EXPECT_EQ(aSent[0].m_dwTarget, pEnemy->m_dwId);
    EXPECT_EQ(aSent[0].m_nExtra, 3);
    EXPECT_EQ(Input().m_nSpell, -1);
    EXPECT_EQ(TakeHeard().at(0).second, 3); // "singleattack"

    RightClick(pEnemy->m_vPosition, pEnemy);
    aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 1u);
    EXPECT_EQ(aSent[0].m_byBehaviour, 19);
    EXPECT_EQ(aSent[0].m_nExtra, 0);
    // An attack on the ground is a point order with its own marker.
    Input().ExecuteCommand(ATTACK);
    RightClick(Ground(0.0f, 12.0f));
    aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 1u);
    EXPECT_EQ(aSent[0].m_byBehaviour, 24);
    EXPECT_EQ(CountFires("MarkerAttack.fir", Ground(0.0f, 12.0f), 0.5f), 1);
}

// An order drag held with the toggle modifier for a quarter second turns the camera instead.
TEST_F(CommandInputOrders, AToggleDragOfAQuarterSecondGivesNoOrder)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    Select({pKnight});
    CNetClient* pClient = BecomeClient();
    const struct
    {
        uint8_t bToggle;
        double dDrag;
        size_t nOrders;
    } aCases[] = {{1, 0.3, 0}, {1, 0.25, 0}, {1, 0.2, 1}, {0, 0.3, 1}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.dDrag);
        m_vPickPoint = Ground(10.0f, 0.0f);
        Input().OnOrderButton(SPoint2D{400.0f, 300.0f}, true, nullptr);
        Input().m_bToggleModifier = c.bToggle;
        Input().m_dDragTime = c.dDrag;
        EXPECT_EQ(Input().IsCameraDrag(), c.nOrders == 0);
        Input().OnOrderButton(SPoint2D{400.0f, 300.0f}, false, nullptr);
        Input().m_bToggleModifier = 0;
        EXPECT_EQ(TakeSent(*pClient).size(), c.nOrders);
        EXPECT_LE(Input().m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT);
    }
}

TEST_F(CommandInputOrders, AUnitRefusedAtEverySlotSaysNoPathAndGetsNoMarker)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    Select({pKnight});
    // Far outside the map: no slot there can be reached.
    const CVector3 vOutside(-50000.0f, -50000.0f, 0.0f);
    RightClick(vOutside);
    const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_EQ(aHeard.size(), 1u);
    EXPECT_EQ(aHeard[0].second, REFUSAL_NOPATH);
    EXPECT_EQ(CountFires("MarkerGo.fir", vOutside, 50.0f), 0);
}

// The cursor tells whether the selection gets to what lies under it: asked of the unit's path
// search at most four times a second, at once when the selection empties.
TEST_F(CommandInputOrders, TheCursorAsksThePathSearchWhetherTheSelectionGetsThere)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", ENEMY, 15.0f, 0.0f);
    Select({pKnight});
    const CVector3 vOutside(-50000.0f, -50000.0f, 0.0f);
    struct SCase
    {
        const char* pszName;
        CVector3 vPick;
        CEntity* pEntity;
        bool bPicked;
        uint8_t bReachable;
    };
    const SCase aCases[] = {
        {"ground nearby", Ground(10.0f, 5.0f), nullptr, true, 1},
        {"outside the map", vOutside, nullptr, true, 0},
        {"an enemy nearby", pEnemy->m_vPosition, pEnemy, true, 1},
        {"nothing picked", Ground(10.0f, 5.0f), nullptr, false, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        m_vPickPoint = c.vPick;
        m_pPickEntity = c.pEntity;
        m_nPickPart = -1;
        m_bPickAnswers = c.bPicked;
        Input().m_dReachTestTime = -1000000.0;
        Input().UpdateCursorReachability(400, 300);
        EXPECT_EQ(Input().m_bCursorReachable, c.bReachable);
    }
    m_bPickAnswers = true;

    // Within a quarter of a second of application time the last answer stands.
    m_vPickPoint = vOutside;
    m_pPickEntity = nullptr;
    Input().m_dReachTestTime = -1000000.0;
    Input().UpdateCursorReachability(400, 300);
    ASSERT_EQ(Input().m_bCursorReachable, 0);
    m_vPickPoint = Ground(10.0f, 5.0f);
    Input().UpdateCursorReachability(400, 300);
    EXPECT_EQ(Input().m_bCursorReachable, 0);

    // Nothing selected: reachable at once, whatever the pace.
    Input().DeselectAll();
    m_vPickPoint = vOutside;
    Input().UpdateCursorReachability(400, 300);
    EXPECT_EQ(Input().m_bCursorReachable, 1);
}

// Asking whether a place is reachable changes nothing a saved game holds.
TEST_F(CommandInputOrders, TheReachabilityTestLeavesTheSavedGameAsItWas)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    Select({pKnight});
    const CTempFolder saves;
    const std::string sBefore = saves / "before.sav", sAfter = saves / "after.sav";
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sBefore.c_str(), true));
    for (const CVector3& v :
         {Ground(24.0f, 0.0f), CVector3(-50000.0f, -50000.0f, 0.0f), Ground(-25.0f, 30.0f)})
    {
        m_vPickPoint = v;
        Input().m_dReachTestTime = -1000000.0;
        Input().UpdateCursorReachability(400, 300);
    }
    EXPECT_EQ(Input().m_bCursorReachable, 1);
    Input().m_dReachTestTime = -1000000.0;
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sAfter.c_str(), true));
    EXPECT_TRUE(ReadBytes(sBefore) == ReadBytes(sAfter));
}

// The cursor's pick of a frame holds the unit under it; a game saved in that frame writes the same
// bytes after its load, where nothing holds that pick.
TEST_F(CommandInputOrders, AGameSavedWhileTheCursorHoldsAPickSavesTheSameBytesAfterItsLoad)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    ASSERT_NE(g_pCamera, nullptr);
    ASSERT_NE(g_pD3DWrapper, nullptr);
    ASSERT_NE(g_pCursor, nullptr);
    const CVector3 vTarget = pKnight->m_vPosition + CVector3(0.0f, 0.0f, 1.0f);
    g_pCamera->LookAt(CVector3(X, Y - 20.0f, 15.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f), false);
    g_pD3DWrapper->SetViewFromCamera(g_pCamera->m_vEye, g_pCamera->m_mBasis);
    const CVector3 vScreen = g_pD3DWrapper->ProjectToScreen(vTarget);
    CThing* pPicked = nullptr;
    ASSERT_TRUE(g_pCursor->PickAtScreenPoint(static_cast<int32_t>(vScreen.x), static_cast<int32_t>(vScreen.y),
                                             nullptr, nullptr, &pPicked, true, true, nullptr));
    ASSERT_EQ(pPicked, pKnight);

    const CTempFolder saves;
    const std::string sFirst = saves / "first.sav", sSecond = saves / "second.sav";
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sFirst.c_str(), true));
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sFirst.c_str(), false));
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(sSecond.c_str(), true));
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));
    g_pCursor->ClearPickCache();
    // The loaded game's units are new objects.
    m_aSpawned.clear();
}

TEST_F(CommandInputOrders, ARightClickWhilePlacingCancelsAndReopensTheBuildPanel)
{
    CEntity* pWorker = Spawn("Aldor_Worker", PLAYER, 0.0f, 0.0f);
    Select({pWorker});
    Input().StartBuildingPlacement(m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_House"));
    CEntity* pPreview = Input().m_pBuildingPreview;
    ASSERT_NE(pPreview, nullptr);
    pPreview->AddRef();
    EXPECT_EQ(Input().GetCommandButtonState() & 1u, 1u);
    RightClick(Ground(10.0f, 0.0f));
    EXPECT_EQ(Input().m_pBuildingPreview, nullptr);
    EXPECT_TRUE(pPreview->IsRemoved());
    pPreview->Release();
    EXPECT_EQ(m_nBuildPanelOpened, 1);
    EXPECT_TRUE(TakeHeard().empty()) << "no order was given";
    EXPECT_LE(Input().m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT);
}

// The command a click would give, in its order of precedence: a waiting command, an armed spell's
// attack, the first target command that holds, else go for a mover or the rally point for a
// building.
TEST_F(CommandInputOrders, TheCursorCommandFollowsItsPrecedence)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pFriend = Spawn("Aldor_Knight", PLAYER, 4.0f, 0.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", PLAYER, 0.0f, 4.0f);
    CEntity* pMedic = Spawn("Aldor_Medic", PLAYER, 4.0f, 4.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", ENEMY, 20.0f, 0.0f);
    CEntity* pHouse = Spawn("Aldor_House", PLAYER, -25.0f, -25.0f);
    CEntity* pSite = Spawn("Aldor_House", PLAYER, 25.0f, -25.0f);
    CEntity* pDying = Spawn("Aldor_Knight", ENEMY, 20.0f, 10.0f);
    pSite->m_dwEntityFlags &= ~efBUILT;
    pHouse->m_dwEntityFlags |= efBUILT;
    pDying->m_dwEntityFlags |= efDEAD;
    pFriend->SetSoulHP(pFriend->GetMaxHP() * 0.5f);
    const struct
    {
        const char* pszName;
        CEntity* pUnit;
        CEntity* pTarget;
        int nWaiting;
        int nSpell;
        bool bIgnoreWaiting;
        int nCommand;
    } aCases[] = {
        {"knight on the ground", pKnight, nullptr, 32, -1, false, GO},
        {"knight on an enemy", pKnight, pEnemy, 32, -1, false, ATTACK},
        {"knight on a friend", pKnight, pFriend, 32, -1, false, GO},
        {"knight on a dying enemy", pKnight, pDying, 32, -1, false, GO},
        {"spell on a friend", pKnight, pFriend, 32, 2, false, ATTACK},
        {"worker on an enemy", pWorker, pEnemy, 32, -1, false, ATTACK},
        {"worker on a site", pWorker, pSite, 32, -1, false, BUILD},
        {"medic on a wounded friend", pMedic, pFriend, 32, -1, false, CURE},
        {"house", pHouse, nullptr, 32, -1, false, RALLY_POINT},
        {"a waiting command", pKnight, pEnemy, PATROL, -1, false, PATROL},
        {"past a waiting command", pKnight, pEnemy, PATROL, -1, true, ATTACK},
        {"an enemy unit", pEnemy, pKnight, 32, -1, false, GO},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        Input().m_nCommand = c.nWaiting;
        Input().m_nSpell = c.nSpell;
        EXPECT_EQ(Input().GetCursorCommand(c.pUnit, c.pTarget, nullptr, c.bIgnoreWaiting), c.nCommand);
    }
    Input().m_nCommand = CAIInputManager::NO_COMMAND;
    Input().m_nSpell = -1;
    // A null unit is the first selected one; nothing selected, nothing to do.
    EXPECT_EQ(Input().GetCursorCommand(nullptr, pEnemy, nullptr, false), CAIInputManager::NO_COMMAND);
    Select({pWorker, pKnight});
    EXPECT_EQ(Input().GetCursorCommand(nullptr, pSite, nullptr, false), BUILD);
}

TEST_F(CommandInputOrders, WhatAUnitCanDoOnATarget)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", PLAYER, 0.0f, 4.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", ENEMY, 20.0f, 0.0f);
    CEntity* pHouse = Spawn("Aldor_House", PLAYER, -25.0f, -25.0f);
    CEntity* pEnemyHouse = Spawn("Aldor_House", ENEMY, 25.0f, 25.0f);
    for (CEntity* p : {pHouse, pEnemyHouse})
    {
        p->m_dwEntityFlags |= efBUILT;
        p->SetSoulHP(p->GetMaxHP() * 0.5f);
    }
    const struct
    {
        const char* pszName;
        CEntity* pUnit;
        CEntity* pTarget;
        int nCommand;
        bool bCan;
    } aCases[] = {
        {"attack an enemy", pKnight, pEnemy, ATTACK, true},
        {"attack a friend", pKnight, pWorker, ATTACK, false},
        {"an enemy's unit is not ours", pEnemy, pKnight, ATTACK, false},
        {"build a finished house", pWorker, pHouse, BUILD, false},
        {"a knight builds nothing", pKnight, pHouse, BUILD, false},
        {"repair our damaged house", pWorker, pHouse, REPAIR, pHouse->CanBeRepaired()},
        {"repair the enemy's", pWorker, pEnemyHouse, REPAIR, false},
        {"a knight repairs nothing", pKnight, pHouse, REPAIR, false},
        {"no target", pKnight, nullptr, ATTACK, false},
        {"a command beyond the table", pKnight, pEnemy, 31, false},
        {"an unused command", pKnight, pEnemy, 12, false},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Input().CanDoCommandOn(c.pUnit, c.pTarget, c.nCommand), c.bCan);
    }
}

// A client's right click sends one 204 per unit; the host applies it to the client's own knight and
// refuses the same order naming the host's knight.
TEST_F(CommandInputOrders, TheHostJudgesAClientsRightClick)
{
    constexpr int CLIENT = 1;
    CEntity* pMine = Spawn("Aldor_Knight", CLIENT, 0.0f, 0.0f);
    CEntity* pMine2 = Spawn("Aldor_Knight", CLIENT, 4.0f, 0.0f);
    CEntity* pHosts = Spawn("Aldor_Knight", PLAYER, 0.0f, 10.0f);
    CNetClient* pClient = BecomeClient();
    Input().m_nPlayer = CLIENT;
    Select({pMine, pMine2, pHosts}); // the host's knight is selected but not commanded
    RightClick(Ground(20.0f, 0.0f));
    std::vector<std::vector<uint8_t>> aMessages;
    for (const CNetClient::SMessage& message : pClient->GetOutbox())
    {
        EXPECT_EQ(message.m_nType, 204);
        aMessages.push_back(message.m_aBytes);
    }
    ASSERT_EQ(aMessages.size(), 2u);

    CNetServer* pServer = m_Game.MakeHost();
    for (const std::vector<uint8_t>& a : aMessages)
        EXPECT_EQ(pServer->HandleClientCommand(CLIENT, a.data(), a.size()), ccACCEPTED);
    EXPECT_EQ(pMine->GetBehaviour(), 18);
    EXPECT_EQ(pMine2->GetBehaviour(), 18);

    SUnitCommand forged;
    ASSERT_TRUE(ParseUnitCommand(aMessages[0].data(), aMessages[0].size(), forged));
    forged.m_dwUnit = pHosts->m_dwId;
    const SUnitCommandMessage built = BuildUnitCommand(forged);
    std::vector<uint8_t> aForged(built.m_aBytes.begin(), built.m_aBytes.begin() + long(built.m_nSize));
    aForged[1] = 204;
    EXPECT_EQ(pServer->HandleClientCommand(CLIENT, aForged.data(), aForged.size()), ccFOREIGN_UNIT);
}
} // namespace

namespace
{
// A click on a walkable part (a wall walk) orders a point on that part, at the height of the click;
// a worker's build order on a site is followed by the work in the finished building.
TEST_F(CommandInputOrders, AWallWalkIsAPlaceAndABuildOrderGoesOnToTheWork)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", PLAYER, 0.0f, 6.0f);
    CEntity* pWall = Spawn("TestWalkWall", PLAYER, 20.0f, 0.0f);
    CEntity* pSite = Spawn("Aldor_Workshop", PLAYER, -25.0f, -25.0f);
    pSite->m_dwEntityFlags &= ~efBUILT;
    ASSERT_TRUE(pSite->IsWorkPlacePresent());
    CNetClient* pClient = BecomeClient();

    Select({pKnight});
    const CVector3 vOnWall(X + 20.0f, Y + 0.5f, pWall->m_vPosition.z + 3.0f);
    RightClick(vOnWall, pWall, 0);
    std::vector<SUnitCommand> aSent = TakeSent(*pClient);
    ASSERT_EQ(aSent.size(), 1u);
    EXPECT_EQ(aSent[0].m_nType, 204);
    EXPECT_EQ(aSent[0].m_byBehaviour, 18);
    EXPECT_EQ(static_cast<uint32_t>(aSent[0].m_nPointThing), pWall->m_dwId);
    EXPECT_EQ(aSent[0].m_nPointPart, 0);
    EXPECT_FLOAT_EQ(aSent[0].m_afPoint[2], vOnWall.z);

    Select({pWorker});
    RightClick(pSite->m_vPosition, pSite);
    aSent = TakeSent(*pClient);
    ASSERT_FALSE(aSent.empty());
    EXPECT_EQ(aSent[0].m_nType, 206);
    EXPECT_EQ(aSent[0].m_byBehaviour, 29);
    EXPECT_EQ(aSent[0].m_dwTarget, pSite->m_dwId);
    EXPECT_EQ(aSent[0].m_byAppend, 0);
    ASSERT_EQ(aSent.size(), 2u);
    EXPECT_EQ(aSent[1].m_byBehaviour, 34);
    EXPECT_EQ(aSent[1].m_dwTarget, pSite->m_dwId);
    EXPECT_EQ(aSent[1].m_byAppend, 1);
}
} // namespace
