// The host's refresh of a unit's mirrors to its clients, what a client makes of the records it
// receives, and the unit's update: the upgrade timer, a given-up foundation, and a client's unit
// following the placement it last received.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "effects/CGrimReaper.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "net/UnitEventMessages.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUpgradeState.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class EntityMirrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pGate = m_Game.Spawn("Aldor_Gate", 1, 70.0f, 70.0f);
        ASSERT_NE(m_pKnight, nullptr);
        ASSERT_NE(m_pGate, nullptr);
    }

    // The messages the host sent of one type.
    std::vector<std::vector<uint8_t>> Sent(CNetServer* pServer, int32_t nType)
    {
        std::vector<std::vector<uint8_t>> a;
        for (const auto& message : pServer->GetOutbox())
            if (message.m_nType == nType)
                a.push_back(message.m_aBytes);
        return a;
    }

    int Resource(int nPlayer, int nKind)
    {
        CAIRivalManager* pPlayers = m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
        CAIGeneral* pGeneral = pPlayers != nullptr ? pPlayers->GetOrCreateGeneral(nPlayer, 0) : nullptr;
        return pGeneral != nullptr ? pGeneral->GetResource(nKind) : -1;
    }

    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pGate = nullptr;
};

} // namespace

TEST_F(EntityMirrors, AnUnchangedUnitSendsNothingAfterItsFirstRefresh)
{
    CNetServer* pServer = m_Game.MakeHost();
    pServer->AddToRefreshList(m_pKnight);
    m_Game.SetGameTime(10.0);
    pServer->RefreshUnits(10.0);
    const auto aFirst = Sent(pServer, MSG_UPDATE_AI);
    ASSERT_EQ(aFirst.size(), 1u);

    // The payload: the id, four zero bytes, the mirror as it stands.
    ASSERT_EQ(aFirst[0].size(), 152u);
    uint32_t dwId = 0;
    std::memcpy(&dwId, aFirst[0].data() + 8, 4);
    EXPECT_EQ(dwId, m_pKnight->m_dwId);
    EXPECT_EQ(aFirst[0][12] | aFirst[0][13] | aFirst[0][14] | aFirst[0][15], 0);
    SClientAIInfo sent;
    std::memcpy(&sent, aFirst[0].data() + 16, sizeof(sent));
    EXPECT_EQ(sent.m_byBehaviour, 16);
    EXPECT_EQ(sent.m_byAggressive, 2);
    EXPECT_EQ(sent.m_byLevel, 1);
    EXPECT_EQ(sent.m_fOpacity, 1.0f);
    EXPECT_TRUE(sent.m_dwFlags & caiHAS_AI);
    EXPECT_EQ(std::memcmp(&sent, m_pKnight->m_pClientAIInfo, sizeof(sent)), 0);

    // Not due before 1.6 s; due by 2.4 s, and then nothing is news.
    pServer->RefreshUnits(11.5);
    pServer->RefreshUnits(12.5);
    pServer->RefreshUnits(15.0);
    EXPECT_EQ(Sent(pServer, MSG_UPDATE_AI).size(), 1u);

    // A change goes out at the next due refresh.
    m_pKnight->SetFormation(6);
    pServer->RefreshUnits(20.0);
    EXPECT_EQ(Sent(pServer, MSG_UPDATE_AI).size(), 2u);
}

TEST_F(EntityMirrors, TheHostsUnitMessagesAreByteExact)
{
    CNetServer* pServer = m_Game.MakeHost();
    m_pGate->m_wResourceQuantity = 0x1234;
    m_pGate->RefreshToClients(10.0);
    const auto aQuantity = Sent(pServer, MSG_SET_RESOURCE_QUANTITY);
    ASSERT_EQ(aQuantity.size(), 1u);
    std::vector<uint8_t> aExpected(16, 0);
    std::memcpy(aExpected.data() + 8, &m_pGate->m_dwId, 4);
    aExpected[12] = 0x34;
    aExpected[13] = 0x12;
    // The header is the session's; the payload is ours.
    EXPECT_EQ(std::vector<uint8_t>(aQuantity[0].begin() + 8, aQuantity[0].end()),
              std::vector<uint8_t>(aExpected.begin() + 8, aExpected.end()));
    EXPECT_EQ(m_pGate->m_wSentResourceQuantity, 0x1234);

    // The health record: the id, hit points, maximum, dead, built, hidden, repairable, armour.
    SClientHealth health;
    health.m_fHP = 75.5f;
    health.m_fMaxHP = 600.0f;
    health.m_bBuilt = 1;
    health.m_nArmor = -3;
    const auto aSoul = BuildUpdateSoul(0x0A0B0C0D, health);
    const uint8_t aSoulExpected[28] = {0,    0,    0,    0,    0,    0,    0,    0,    0x0D, 0x0C,
                                       0x0B, 0x0A, 0x00, 0x00, 0x97, 0x42, 0x00, 0x00, 0x16, 0x44,
                                       0,    1,    0,    0,    0xFD, 0xFF, 0,    0};
    EXPECT_EQ(std::memcmp(aSoul.data(), aSoulExpected, 28), 0);
}

TEST_F(EntityMirrors, FullOpacityChangesGoOutAtTheNextUpdate)
{
    CNetServer* pServer = m_Game.MakeHost();
    pServer->AddToRefreshList(m_pKnight);
    pServer->RefreshUnits(10.0);
    ASSERT_EQ(Sent(pServer, MSG_UPDATE_AI).size(), 1u);
    // Half opacity waits for the unit's own time; none at all goes at once.
    m_pKnight->SetAlpha(0.5f);
    pServer->RefreshUnits(10.1);
    EXPECT_EQ(Sent(pServer, MSG_UPDATE_AI).size(), 1u);
    m_pKnight->SetAlpha(0.0f);
    pServer->RefreshUnits(10.2);
    ASSERT_EQ(Sent(pServer, MSG_UPDATE_AI).size(), 2u);
    EXPECT_EQ(m_pKnight->m_pClientAIInfo->m_fOpacity, 0.0f);
}

TEST_F(EntityMirrors, ADeadUnitDropsItsUpgrade)
{
    m_pGate->m_pUpgradeState = new CUpgradeState;
    m_pGate->m_pUpgradeState->m_nUpgradeInProgress = 3;
    m_pGate->m_pUpgradeState->m_fRemainingTime = 100.0f;
    m_pGate->Update(0.1f, 0.1f);
    EXPECT_EQ(m_pGate->GetUpgradeInProgress(), 3);
    EXPECT_FLOAT_EQ(m_pGate->GetUpgradeTimeLeft(), 99.9f);
    m_pGate->m_dwEntityFlags |= efDEAD;
    m_pGate->Update(0.1f, 0.1f);
    EXPECT_EQ(m_pGate->GetUpgradeInProgress(), -1);
}

TEST_F(EntityMirrors, AFoundationWithoutBuildersIsGivenUpAndRefunded)
{
    // Refunds go to human players: player 1 plays at this machine for this test.
    CAIInputManager& input = *GetInputManager(g_pApp->m_pWorld->m_pAIRivalManager);
    const int nLocal = input.GetLocalPlayer();
    input.SetLocalPlayer(1);
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", 1, 66.0f, 66.0f);
    CEntity* pHouse = m_Game.Spawn("Aldor_House", 1, 40.0f, 80.0f);
    ASSERT_NE(pWorker, nullptr);
    ASSERT_NE(pHouse, nullptr);
    pHouse->Hide();
    CAIInfo* pLinks = pHouse->GetAIInfo();
    ASSERT_NE(pLinks, nullptr);
    ASSERT_TRUE(pWorker->SetNewBehaviorOnEntity(tubBUILD, pHouse, false, 0, 0));
    pLinks->AddOrderedUnit(pWorker);

    // While its builder is on the way, the foundation waits.
    pHouse->Update(0.1f, 0.1f);
    EXPECT_FALSE(pHouse->IsRemoved());
    ASSERT_EQ(pLinks->GetOrderedUnits().GetSize(), 1);

    // The builder turns to something else: the foundation dies (the keeper of the dead takes it
    // away in its time) and its wood comes back whole.
    const int nWood = Resource(1, 1);
    ASSERT_TRUE(pWorker->SetNewBehavior(tubSIMPLE_STAY, false));
    pHouse->AddRef(); // held here, so that it can be looked at after it went
    pHouse->Update(0.1f, 0.1f);
    EXPECT_TRUE(pHouse->IsRemoved() || g_pApp->m_pWorld->m_pGrimReaper->Holds(pHouse));
    EXPECT_TRUE(pHouse->m_dwEntityFlags & efDEAD);
    EXPECT_EQ(Resource(1, 1), nWood + 50);
    pHouse->Release();

    // A hidden soldier is no foundation: nobody needs to build it.
    m_pKnight->Hide();
    m_pKnight->Update(0.1f, 0.1f);
    EXPECT_FALSE(m_pKnight->IsRemoved());
    input.SetLocalPlayer(nLocal);
}

TEST_F(EntityMirrors, AClientsUnitStaysWithinTheSlackOfTheReceivedPlacement)
{
    // A client's soldier (without an AI object of its own, standing in its idle clip).
    m_Game.MakeClient();
    CEntity* pUnit = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_NE(pUnit, nullptr);
    ASSERT_EQ(pUnit->GetAI(), nullptr);
    m_Game.SetGameTime(5.0);
    const CVector3 vStart = pUnit->m_vOrigin;
    const float q[4] = {0.0f, 0.0f, 0.005f, 1.0f};
    pUnit->SetReceivedPlacement(vStart + CVector3(0.09f, -0.09f, 0.05f), q);
    pUnit->Update(0.05f, 0.05f);
    EXPECT_EQ(pUnit->m_vOrigin.x, vStart.x);
    EXPECT_EQ(pUnit->m_vOrigin.y, vStart.y);
    EXPECT_EQ(pUnit->m_mOrientation.m00, 1.0f);

    // Beyond it, the unit moves part of the way towards the received place: a fifth of the share
    // of the receipt interval that the step is.
    m_Game.SetGameTime(6.0);
    pUnit->SetReceivedPlacement(vStart + CVector3(1.0f, 0.0f, 0.0f), q);
    pUnit->Update(0.05f, 0.05f);
    EXPECT_NEAR(pUnit->m_vOrigin.x, vStart.x + 0.01f, 1e-4f);
}

TEST_F(EntityMirrors, AClientStoresWhatItReceives)
{
    m_Game.MakeClient();
    SClientAIInfo info;
    info.m_nFormation = 2;
    info.m_fOpacity = 0.4f;
    info.m_dwFlags = caiHAS_AI | caiCAN_MOVE;
    m_pKnight->SetClientAIInfo(info);
    EXPECT_EQ(m_pKnight->GetFormation(), 2);
    EXPECT_TRUE(m_pKnight->CanMove());
    EXPECT_FLOAT_EQ(m_pKnight->GetCurrentModel()->GetOpacity(), 0.4f);

    SClientHealth health;
    health.m_fHP = 30.0f;
    health.m_fMaxHP = 120.0f;
    health.m_bHidden = 1;
    m_pKnight->SetClientHealth(health);
    EXPECT_EQ(m_pKnight->GetHP(), 30.0f);
    EXPECT_TRUE(m_pKnight->m_dwEntityFlags & efHIDDEN);
    EXPECT_FALSE(m_pKnight->m_dwEntityFlags & efBUILT);
    health.m_bHidden = 0;
    health.m_bBuilt = 1;
    m_pKnight->SetClientHealth(health);
    EXPECT_FALSE(m_pKnight->m_dwEntityFlags & efHIDDEN);
    EXPECT_FLOAT_EQ(m_pKnight->GetCurrentModel()->GetOpacity(), 1.0f);
}

// The clients learn the owner the host decided, not the one asked for: a gate nobody keeps stays
// nobody's whoever it is given to.
TEST_F(EntityMirrors, TheClientsAreToldTheOwnerTheHostDecided)
{
    CNetServer* pServer = m_Game.MakeHost();
    pServer->ClearOutbox();
    struct SCase
    {
        CEntity* m_pEntity;
        int32_t m_nAsked, m_nDecided;
    };
    const SCase aCases[] = {{m_pKnight, 2, 2}, {m_pGate, 2, -1}};
    for (const SCase& test : aCases)
    {
        pServer->ClearOutbox();
        test.m_pEntity->SetTeamNumber(test.m_nAsked);
        EXPECT_EQ(test.m_pEntity->m_nOwner, test.m_nDecided);
        // The unit's own message (its attached parts follow with theirs).
        std::vector<int32_t> aOwners;
        for (const auto& aMessage : Sent(pServer, MSG_SET_TEAM_NUMBER))
        {
            uint32_t dwId = 0;
            int32_t nOwner = 0;
            std::memcpy(&dwId, aMessage.data() + 8, 4);
            std::memcpy(&nOwner, aMessage.data() + 12, 4);
            if (dwId == test.m_pEntity->m_dwId)
                aOwners.push_back(nOwner);
        }
        EXPECT_EQ(aOwners, std::vector<int32_t>{test.m_nDecided}) << "asked for " << test.m_nAsked;
    }
    m_Game.MakeSinglePlayer();
}
