// Ladder places on a wall: the places along it in the order 0, -e, +e, ..., a wall too short for
// any, a type without a "Ladder" block, and the ladder set up with its top on the wall's top and
// its foot on the side it was asked for.

#include "app/CApp.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class EntityLadders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pWall = m_Game.Spawn("TestWalkWall", 0, 100.0f, 100.0f);
        ASSERT_NE(m_pWall, nullptr);
        m_nLadder = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_Ladder");
        ASSERT_GE(m_nLadder, 0);
    }

    // Along and across the wall from its centre.
    float Along(float x, float y) const
    {
        const CVector3 v = m_pWall->m_mOrientation.GetRow(0);
        return v.x * (x - m_pWall->m_vPosition.x) + v.y * (y - m_pWall->m_vPosition.y);
    }
    float Across(float x, float y) const
    {
        const CVector3 v = m_pWall->m_mOrientation.GetRow(1);
        return v.x * (x - m_pWall->m_vPosition.x) + v.y * (y - m_pWall->m_vPosition.y);
    }
    // A point 10 away on one side of the wall.
    CVector3 Beside(float fSide) const
    {
        return m_pWall->m_vPosition + m_pWall->m_mOrientation.GetRow(1) * (10.0f * fSide);
    }

    CUnitTestGame m_Game;
    CEntity* m_pWall = nullptr;
    int m_nLadder = -1;
};
} // namespace

TEST_F(EntityLadders, PlacesRunFromTheMiddleOutwardsEachOnce)
{
    // The wall is 12 long; a ladder 1 wide with spacing 2 steps 3: offsets 0, -3, +3.
    std::vector<SPoint2D> aPlaces = {{1.0f, 1.0f}};
    const CVector3 vPoint = Beside(1.0f);
    ASSERT_TRUE(m_pWall->GetLadderPlaces(m_nLadder, vPoint.x, vPoint.y, 2.0f, aPlaces));
    ASSERT_EQ(aPlaces.size(), 3u);
    const float afExpected[] = {0.0f, -3.0f, 3.0f};
    for (size_t i = 0; i < aPlaces.size(); ++i)
    {
        EXPECT_NEAR(Along(aPlaces[i].x, aPlaces[i].y), afExpected[i], 1e-3f) << i;
        EXPECT_GT(Across(aPlaces[i].x, aPlaces[i].y), 0.0f) << i;
    }
}

TEST_F(EntityLadders, AShortWallHasNoPlacesAndAStepThatDoesNotAdvanceIsRefused)
{
    std::vector<SPoint2D> aPlaces = {{1.0f, 1.0f}};
    const CVector3 vPoint = Beside(-1.0f);
    EXPECT_TRUE(m_pWall->GetLadderPlaces(m_nLadder, vPoint.x, vPoint.y, 20.0f, aPlaces));
    EXPECT_TRUE(aPlaces.empty());
    EXPECT_FALSE(m_pWall->GetLadderPlaces(m_nLadder, vPoint.x, vPoint.y, -1.0f, aPlaces));
    EXPECT_TRUE(aPlaces.empty());
}

TEST_F(EntityLadders, ATypeWithoutALadderBlockIsRefusedEverywhere)
{
    const int nBox = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("Box");
    CVector3 vPosition;
    CMatrix3 mOrientation;
    std::vector<SPoint2D> aPlaces;
    EXPECT_FALSE(m_pWall->GetLadderPlacement(nBox, 0.0f, 1, vPosition, mOrientation));
    EXPECT_FALSE(m_pWall->GetLadderPlaces(nBox, 0.0f, 0.0f, 2.0f, aPlaces));
    EXPECT_EQ(m_pWall->SpawnLadder(nBox, 100.0f, 100.0f, 0), nullptr);
    EXPECT_EQ(m_pWall->SpawnLadder(100000, 100.0f, 100.0f, 0), nullptr);
}

TEST_F(EntityLadders, ALadderLeansWithItsTopOnTheWallAndItsFootOnTheAskedSide)
{
    // The sample ladder's top is 5 above its model's origin, its foot 2 behind the origin.
    for (float fSide : {1.0f, -1.0f})
    {
        const CVector3 vPoint = Beside(fSide);
        CVector3 vPosition;
        CMatrix3 mOrientation;
        ASSERT_TRUE(
            m_pWall->GetLadderPlacement(m_nLadder, 2.0f, fSide > 0.0f ? 1 : 0, vPosition, mOrientation));
        const CVector3 vTop = vPosition + CVector3(0.0f, 0.0f, 5.0f) * mOrientation;
        EXPECT_NEAR(Along(vTop.x, vTop.y), 2.0f, 1e-3f);
        EXPECT_NEAR(Across(vTop.x, vTop.y), 0.0f, 1e-3f);
        // The walkable top is 4 above the wall's base.
        EXPECT_NEAR(vTop.z, m_pWall->m_fTopZ, 0.05f);

        // Its foot (2 behind the top's foot point in the model) stands on the ground on that side.
        const CVector3 vFoot = vPosition + CVector3(-2.0f, 0.0f, 0.0f) * mOrientation;
        EXPECT_GT(Across(vFoot.x, vFoot.y) * fSide, 1.0f);
        EXPECT_NEAR(vFoot.z, CEntity::OnGround(vFoot).z, 0.5f);

        CEntity* pLadder = m_pWall->SpawnLadder(m_nLadder, vPoint.x, vPoint.y, 0);
        ASSERT_NE(pLadder, nullptr);
        EXPECT_EQ(pLadder->m_nType, m_nLadder);
        EXPECT_EQ(pLadder->m_nOwner, 0);
    }
}
