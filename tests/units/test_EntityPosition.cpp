// Putting a unit somewhere: its AI places it (a walker on the ground whatever the height given, a
// flyer at its altitude) and takes the heading of the orientation; an entity without an AI stands
// where it is put.

#include "render/CModel.h"
#include "things/CThingGrid.h"
#include "things/GridQueries.h"
#include "unitai/AnimPlaceTestGame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class EntityPosition : public CAnimPlaceTestGame
{
protected:
    static CMatrix3 Heading(float fDegrees)
    {
        const float a = fDegrees * 3.14159265f / 180.0f;
        CMatrix3 m;
        m.SetRow(0, CVector3(std::cos(a), std::sin(a), 0.0f));
        m.SetRow(1, CVector3(-std::sin(a), std::cos(a), 0.0f));
        m.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
        return m;
    }
    static float BaseOffset(const CEntity* pEntity)
    {
        const CModel* pModel = pEntity->GetCurrentModel();
        return pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    }
    // Whether a query of the grid of the key around (x, y) finds the entity.
    static bool InGridAt(int32_t nKey, const CEntity* pEntity, float x, float y)
    {
        return IsInGridAt(nKey, pEntity, x, y, 1.0f);
    }
};

TEST_F(EntityPosition, TheUnitsAIPlacesItAndTakesTheHeading)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    CEntity* pBalloon = Spawn("TestBalloon", 30.0f, 20.0f);
    CEntity* pWall = m_World.Spawn("TestWall", -1, 40.0f, 40.0f, 0.0f);
    ASSERT_TRUE(pKnight != nullptr && pBalloon != nullptr && pWall != nullptr);
    ASSERT_EQ(pWall->GetBrain(), nullptr);

    const CVector3 vHigh(25.0f, 26.0f, 55.0f);
    const CMatrix3 mNorth = Heading(90.0f);
    pKnight->SetPosition(&vHigh, &mNorth, false);
    EXPECT_FLOAT_EQ(pKnight->m_vOrigin.x, 25.0f);
    EXPECT_FLOAT_EQ(pKnight->m_vOrigin.y, 26.0f);
    EXPECT_NEAR(pKnight->m_vOrigin.z, -BaseOffset(pKnight), 1e-4f) << "on the ground, not at 55";
    EXPECT_FLOAT_EQ(AI(pKnight).m_vPosition.z, 0.0f);
    EXPECT_NEAR(AI(pKnight).m_Unit.m_fDirection, 90.0f, 1e-3f);
    EXPECT_NEAR(AI(pKnight).m_fStayDirection, 90.0f, 1e-3f);

    // Without an orientation the heading stays.
    const CVector3 vThere(28.0f, 26.0f, -9.0f);
    pKnight->SetPosition(&vThere, nullptr, false);
    EXPECT_NEAR(AI(pKnight).m_Unit.m_fDirection, 90.0f, 1e-3f);
    EXPECT_NEAR(pKnight->m_vOrigin.z, -BaseOffset(pKnight), 1e-4f);

    pBalloon->SetPosition(&vHigh, nullptr, false);
    EXPECT_FLOAT_EQ(pBalloon->m_vOrigin.z, AI(pBalloon).m_Values.m_fAltitude)
        << "at its altitude over the ground";

    pWall->SetPosition(&vHigh, nullptr, false);
    EXPECT_FLOAT_EQ(pWall->m_vOrigin.z, 55.0f);
}

TEST_F(EntityPosition, EveryGridFindsAPlacedUnitAtItsNewPlaceOnly)
{
    // The player's and the mobile units' grids take the main grid's filing of the placement: a
    // filing of the place the unit left would keep it there in them.
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    ASSERT_NE(pKnight->m_dwPlayerGridFlags & tfREGISTERED, 0u);
    ASSERT_NE(pKnight->m_dwMobileGridFlags & tfREGISTERED, 0u);
    struct SCase
    {
        float x, y;
    };
    const SCase aCases[] = {{44.0f, 30.0f}, {44.5f, 30.2f}, {12.0f, 42.0f}, {20.0f, 20.0f}};
    for (const SCase& c : aCases)
    {
        const float fOldX = pKnight->m_vOrigin.x, fOldY = pKnight->m_vOrigin.y;
        const bool bLeft = std::fabs(c.x - fOldX) > 4.0f || std::fabs(c.y - fOldY) > 4.0f;
        pKnight->ApplyPlacement(CEntity::OnGround(CVector3(c.x, c.y, 0.0f)), pKnight->m_mOrientation);
        for (const int32_t nKey : {GRID_KEY_MAIN, pKnight->m_nPlayerGridKey, GRID_KEY_MOBILE})
        {
            EXPECT_TRUE(InGridAt(nKey, pKnight, c.x, c.y)) << "grid " << nKey << " at " << c.x << ", " << c.y;
            if (bLeft)
            {
                EXPECT_FALSE(InGridAt(nKey, pKnight, fOldX, fOldY)) << "grid " << nKey << " at " << c.x;
            }
        }
    }
}

} // namespace
