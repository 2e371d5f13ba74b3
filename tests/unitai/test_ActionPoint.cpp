// The action point by behaviour: a walk's ordered point with direct distances, the first enemy with
// footprint gaps, a newborn's door point at its house, and nothing for a behaviour that names none.

#include "unitai/CAICinematic.h"

#include "core/CMatrix3.h"
#include "movement/MovementFixtures.h"
#include "things/CRefCounted.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace MovementFixtures;

class ActionPoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_pWorker = m_World.Spawn("Aldor_Worker", 0, 20.0f, 20.0f);
        ASSERT_NE(m_pWorker, nullptr);
        m_pAI = m_pWorker->GetAICinematic();
        ASSERT_NE(m_pAI, nullptr);
    }
    CMovementWorld m_World;
    CEntity* m_pWorker = nullptr;
    CAICinematic* m_pAI = nullptr;
};

TEST_F(ActionPoint, AWalkGoesToItsPointAndAnAttackToTheFirstEnemysFootprint)
{
    m_pAI->m_tubBehaviour = tubGO_TO_POINT;
    m_pAI->m_TargetPoint = SNavPoint(23.0f, 24.0f, 0.0f);
    m_pAI->UpdateActionPoint(0.1f);
    EXPECT_EQ(m_pAI->m_ActionPoint.x, 23.0f);
    EXPECT_NEAR(m_pAI->m_fActionDistance, 5.0f, 0.001f);

    CEntity* pEnemy = m_World.Spawn("Aldor_Knight", 1, 30.0f, 20.0f);
    ASSERT_NE(pEnemy, nullptr);
    m_pAI->m_aEnemies.Add(pEnemy);
    m_pAI->m_tubBehaviour = tubAPPROACH_TO_TARGET;
    m_pAI->UpdateActionPoint(0.1f);
    EXPECT_NEAR(m_pAI->m_ActionPoint.x, 30.0f, 0.001f);
    // The gap between the two shapes, less than the centre distance.
    EXPECT_GT(m_pAI->m_fActionDistance, 0.0f);
    EXPECT_LT(m_pAI->m_fActionDistance, 10.0f);

    // A behaviour that names no point: the target point, both distances 0.
    m_pAI->m_tubBehaviour = tubSIMPLE_STAY;
    m_pAI->UpdateActionPoint(0.1f);
    EXPECT_EQ(m_pAI->m_ActionPoint.x, 23.0f);
    EXPECT_EQ(m_pAI->m_fActionDistance, 0.0f);
    EXPECT_EQ(m_pAI->m_fActionDistance3D, 0.0f);
}

TEST_F(ActionPoint, ANewbornLeavesByItsHousesDoorPoint)
{
    CEntity* pHouse = m_World.Spawn("Aldor_House", 0, 40.0f, 40.0f);
    ASSERT_NE(pHouse, nullptr);
    AddRefTo(pHouse);
    m_pAI->m_pHost = pHouse;
    m_pAI->m_tubBehaviour = tubOUT_BIRTHHOUSE;
    m_pAI->m_Unit.m_StateMovingInHouse = mhLAST;
    m_pAI->UpdateActionPoint(0.1f);
    // No "OutHome_Dir": the "OutHome" point, one diameter out along its direction.
    CVector3 vDoor;
    CMatrix3 mDoor;
    ASSERT_TRUE(pHouse->GetBonePosition('z', vDoor, mDoor));
    const CVector3 vExpected = vDoor + mDoor.GetRow(0) * m_pAI->m_Unit.GetEntitySize();
    EXPECT_NEAR(m_pAI->m_ActionPoint.x, vExpected.x, 0.001f);
    EXPECT_NEAR(m_pAI->m_ActionPoint.y, vExpected.y, 0.001f);
    EXPECT_GT(m_pAI->m_fActionDistance, 0.0f);
    ReleaseRef(m_pAI->m_pHost);
    m_pAI->m_pHost = nullptr;
}
} // namespace
