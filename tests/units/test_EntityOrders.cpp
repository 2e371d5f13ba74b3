// A unit's order operations: on a network client each sends its command to the host byte for
// byte (and the formation settings show at once through the unit's mirror); on the host and in
// single player they act through the unit AI; demolishing, the rally point and the gate.

#include "app/CApp.h"
#include "effects/CGrimReaper.h"
#include "net/CNetClient.h"
#include "net/UnitCommandMessages.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

class EntityOrders : public ::testing::Test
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
    }

    CUnitTestGame m_Game;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pTarget = nullptr;
    CEntity* m_pGate = nullptr;
};

// The message a client sends: the header (guaranteed, the type, sender slot 255, destination 0,
// no sequence) and the command's bytes.
std::vector<uint8_t> Expected(SUnitCommand command)
{
    const SUnitCommandMessage message = BuildUnitCommand(command);
    std::vector<uint8_t> a(message.m_aBytes.begin(), message.m_aBytes.begin() + long(message.m_nSize));
    a[0] = 1;
    a[1] = static_cast<uint8_t>(command.m_nType);
    a[2] = 255;
    return a;
}

} // namespace

TEST_F(EntityOrders, OnAClientEveryOrderIsSentToTheHostByteForByte)
{
    CNetClient* pClient = m_Game.MakeClient();
    const uint32_t dwId = m_pKnight->m_dwId;
    SNavPoint point;
    point.x = 12.5f;
    point.y = -3.0f;
    point.z = 4.0f;
    point.m_nOwner = static_cast<int32_t>(m_pGate->m_dwId);
    point.m_nSurface = 2;
    struct SCase
    {
        std::function<void()> m_Order;
        SUnitCommand m_Command;
    };
    auto Command = [dwId](int32_t nType, auto fill)
    {
        SUnitCommand c;
        c.m_nType = nType;
        c.m_dwUnit = dwId;
        fill(c);
        return c;
    };
    const SCase aCases[] = {
        {[&] { m_pKnight->SetAggressive(1); }, Command(202, [](SUnitCommand& c) { c.m_byMode = 1; })},
        {[&] { EXPECT_TRUE(m_pKnight->SetNewBehavior(14, true)); }, Command(203,
                                                                            [](SUnitCommand& c)
                                                                            {
                                                                                c.m_byBehaviour = 14;
                                                                                c.m_byAppend = 1;
                                                                            })},
        {[&] { EXPECT_TRUE(m_pKnight->SetNewBehaviorAtPoint(27, point, 7, false, -5)); },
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
        {[&] { EXPECT_TRUE(m_pKnight->SetNewBehaviorOnEntity(29, m_pTarget, true, 3, 4)); },
         Command(206,
                 [&](SUnitCommand& c)
                 {
                     c.m_byBehaviour = 29;
                     c.m_dwTarget = m_pTarget->m_dwId;
                     c.m_byAppend = 1;
                     c.m_nValue = 3;
                     c.m_nExtra = 4;
                 })},
        {[&] { EXPECT_TRUE(m_pKnight->SetNewBehaviorOnEntity(16, nullptr, false, 0, 0)); },
         Command(206, [](SUnitCommand& c) { c.m_byBehaviour = 16; })},
        {[&] { m_pKnight->OpenFortressGate(true, 9); },
         Command(212, [](SUnitCommand& c) { c.m_byMode = 1; })},
        {[&] { m_pKnight->SetRallyPoint(1.0f, 2.0f, 3.0f); }, Command(213,
                                                                      [](SUnitCommand& c)
                                                                      {
                                                                          c.m_afPoint[0] = 1.0f;
                                                                          c.m_afPoint[1] = 2.0f;
                                                                          c.m_afPoint[2] = 3.0f;
                                                                      })},
        {[&] { m_pKnight->Abandon(); }, Command(214, [](SUnitCommand&) {})},
        {[&] { m_pKnight->Demolish(); }, Command(215, [](SUnitCommand&) {})},
        {[&] { m_pKnight->SetFormation(5); }, Command(221, [](SUnitCommand& c) { c.m_nValue = 5; })},
        {[&] { m_pKnight->SetCustomFormationPlace(0.25f, -8.0f); }, Command(222,
                                                                            [](SUnitCommand& c)
                                                                            {
                                                                                c.m_afPoint[0] = 0.25f;
                                                                                c.m_afPoint[1] = -8.0f;
                                                                            })},
        {[&] { m_pKnight->SetCustomFormationID(1234); },
         Command(223, [](SUnitCommand& c) { c.m_nValue = 1234; })},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_Command.m_nType);
        pClient->ClearOutbox();
        test.m_Order();
        ASSERT_EQ(pClient->GetOutbox().size(), 1u);
        const CNetClient::SMessage& sent = pClient->GetOutbox()[0];
        EXPECT_EQ(sent.m_nType, test.m_Command.m_nType);
        EXPECT_TRUE(sent.m_bGuaranteed);
        EXPECT_EQ(sent.m_aBytes, Expected(test.m_Command));
    }
    // Nothing acted here: the client's unit keeps its own state until the host's mirror says so.
    EXPECT_EQ(m_pKnight->m_pRallyPoint, nullptr);
    EXPECT_FALSE(m_pKnight->IsRemoved());

    // A client cannot judge an order; a cancel stays on the client.
    pClient->ClearOutbox();
    EXPECT_TRUE(m_pKnight->CheckOrder(99, nullptr, nullptr, 0, false));
    m_pKnight->CancelOrders();
    EXPECT_TRUE(pClient->GetOutbox().empty());
}

TEST_F(EntityOrders, AClientSeesItsFormationAtOnce)
{
    m_Game.MakeClient();
    m_pKnight->SetFormation(3);
    m_pKnight->SetCustomFormationPlace(1.5f, 2.5f);
    m_pKnight->SetCustomFormationID(77);
    EXPECT_EQ(m_pKnight->GetFormation(), 3);
    float fX = 0.0f, fY = 0.0f;
    m_pKnight->GetCustomFormationPlace(fX, fY);
    EXPECT_EQ(fX, 1.5f);
    EXPECT_EQ(fY, 2.5f);
    EXPECT_EQ(m_pKnight->GetCustomFormationID(), 77);
}

TEST_F(EntityOrders, OnTheHostOrdersGoToTheUnitAI)
{
    ASSERT_NE(m_pKnight->GetAICinematic(), nullptr);
    // A walk the AI enters by itself is no order; standing still is.
    EXPECT_FALSE(m_pKnight->SetNewBehavior(tubGO_TO_POINT, false));
    EXPECT_TRUE(m_pKnight->SetNewBehavior(tubSIMPLE_STAY, false));
    EXPECT_EQ(m_pKnight->GetBehaviour(), tubSIMPLE_STAY);
    EXPECT_TRUE(m_pKnight->SetNewBehaviorOnEntity(tubTRACK_ENTITY, m_pGate, true, 0, 0));
    EXPECT_TRUE(m_pKnight->GetAICinematic()->HasOrderOnEntity(m_pGate, tubTRACK_ENTITY));
    m_pKnight->CancelOrders();
    EXPECT_FALSE(m_pKnight->GetAICinematic()->HasOrderOnEntity(m_pGate, -1));
    m_pKnight->SetAggressive(1);
    EXPECT_EQ(m_pKnight->GetAggressive(), 1);
    m_pKnight->SetFormation(4);
    EXPECT_EQ(m_pKnight->GetFormation(), 4);
    EXPECT_FALSE(m_pKnight->SetNewBehavior(62, false)); // beyond the last code
    // A unit without an AI takes no order.
    EXPECT_FALSE(m_pGate->SetNewBehavior(tubGO_TO_POINT, false));
    EXPECT_FALSE(m_pGate->CheckOrder(tubGO_TO_POINT, nullptr, nullptr, 0, false));
    m_pGate->SetFormation(4);
    EXPECT_EQ(m_pGate->GetFormation(), 0);
}

TEST_F(EntityOrders, DemolishPullsDownOnlyABuilding)
{
    m_pKnight->Demolish();
    EXPECT_FALSE(m_pKnight->IsRemoved());
    EXPECT_EQ(m_pKnight->m_dwEntityFlags & efDEAD, 0u);
    m_pGate->AddRef(); // held here, so that it can be looked at after it went
    m_pGate->Demolish();
    // A demolished building goes to the keeper of the dead, which takes it away in its time.
    EXPECT_TRUE(g_pApp->m_pWorld->m_pGrimReaper->Holds(m_pGate));
    m_pGate->Release();
}

TEST_F(EntityOrders, TheRallyPointIsTheStoredOneElseTheBoneElseThePosition)
{
    CVector3 vPoint;
    bool bStored = true;
    // No stored point and no rally-point bone: the unit's own position, not stored.
    EXPECT_FALSE(m_pKnight->GetRallyPoint(vPoint, bStored));
    EXPECT_FALSE(bStored);
    EXPECT_EQ(vPoint.x, m_pKnight->m_vOrigin.x);
    EXPECT_EQ(vPoint.y, m_pKnight->m_vOrigin.y);
    EXPECT_EQ(vPoint.z, m_pKnight->m_vOrigin.z);
    EXPECT_FALSE(m_pKnight->HasRallyPoint());

    // A building with the bone (the tower's block has one): three ahead of the bone along its first
    // axis.
    CEntity* pTower = m_Game.Spawn("Aldor_WallTower", 1, 70.0f, 90.0f);
    ASSERT_NE(pTower, nullptr);
    CVector3 vBone;
    CMatrix3 mBone;
    ASSERT_TRUE(pTower->GetBonePosition(CEntity::BONE_RALLY_POINT, vBone, mBone));
    EXPECT_TRUE(pTower->HasRallyPoint());
    EXPECT_FALSE(pTower->GetRallyPoint(vPoint, bStored));
    const CVector3 vAhead = vBone + mBone.GetRow(0) * 3.0f;
    EXPECT_FLOAT_EQ(vPoint.x, vAhead.x);
    EXPECT_FLOAT_EQ(vPoint.y, vAhead.y);
    EXPECT_FLOAT_EQ(vPoint.z, vAhead.z);

    pTower->m_dNextNetRefresh = 55.0;
    pTower->SetRallyPoint(5.0f, 6.0f, 7.0f);
    EXPECT_TRUE(pTower->GetRallyPoint(vPoint, bStored));
    EXPECT_TRUE(bStored);
    EXPECT_EQ(vPoint.x, 5.0f);
    EXPECT_EQ(vPoint.z, 7.0f);
    // The clients hear of it at the next refresh.
    EXPECT_EQ(pTower->m_dNextNetRefresh, 0.0);
    // A dead building has no rally point to show.
    pTower->m_dwEntityFlags |= efDEAD;
    EXPECT_FALSE(pTower->HasRallyPoint());
}

TEST_F(EntityOrders, TheGateOpensOnlyWhenAliveWithLinks)
{
    ASSERT_TRUE(m_pGate->IsGate());
    CAIInfo* pLinks = m_pGate->GetAIInfo();
    ASSERT_NE(pLinks, nullptr);
    // The town gate is worked from its work place: without its keeper it stays as it is.
    m_pGate->OpenFortressGate(true, 0);
    EXPECT_FALSE(pLinks->GetGateState());
    CEntity* pKeeper = m_Game.Spawn("Aldor_Worker", 1, 72.0f, 70.0f);
    ASSERT_NE(pKeeper, nullptr);
    pLinks->SetOccupant(pKeeper);
    m_pGate->OpenFortressGate(true, 0);
    EXPECT_TRUE(pLinks->GetGateState());
    m_pGate->OpenFortressGate(false, 0);
    EXPECT_FALSE(pLinks->GetGateState());
    m_pGate->m_dwEntityFlags |= efDEAD;
    m_pGate->OpenFortressGate(true, 0);
    EXPECT_FALSE(pLinks->GetGateState());
    // A soldier is no gate.
    m_pKnight->OpenFortressGate(true, 0);
    EXPECT_EQ(m_pKnight->m_pAIInfo, nullptr);
}
