// A unit's order operations: they act through the unit AI; demolishing, the rally point and the
// gate. (A network client's orders go to its host through the command door: tests/net.)

#include "app/CApp.h"
#include "effects/CGrimReaper.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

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

} // namespace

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
