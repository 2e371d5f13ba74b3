// A unit's type change in place: a wall piece that becomes a gate turns a quarter, the bricks keep
// their share, riders stay aboard, the host gives a new id and tells the clients, and a type that
// cannot be made changes nothing.

#include "app/CApp.h"
#include "net/CNetServer.h"
#include "net/UnitEventMessages.h"
#include "net/WireBytes.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class EntityTypeChange : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Game.Started()); }

    int TypeOf(const char* pszName) const
    {
        return m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszName);
    }

    CUnitTestGame m_Game;
};
} // namespace

TEST_F(EntityTypeChange, AWallPieceBecomingAGateTurnsAQuarterAndAGateDoesNot)
{
    CEntity* pWall = m_Game.Spawn("Aldor_Wall", 0, 100.0f, 100.0f);
    ASSERT_NE(pWall, nullptr);
    ASSERT_GE(pWall->GetUnitClass(), 32);
    ASSERT_LE(pWall->GetUnitClass(), 35);
    const CVector3 vForward = pWall->m_mOrientation.GetRow(0);
    const float fBaseZ = pWall->m_vOrigin.z + pWall->GetCurrentModel()->GetBaseOffset();

    ASSERT_TRUE(pWall->ChangeUnitType(TypeOf("Aldor_Gate"), 0, 0));
    EXPECT_EQ(pWall->m_nType, TypeOf("Aldor_Gate"));
    ASSERT_NE(pWall->GetCurrentModel(), nullptr);
    // The new forward axis is the old one turned by pi/2 about the vertical.
    const CVector3 vTurned = pWall->m_mOrientation.GetRow(0);
    EXPECT_NEAR(vTurned.x, -vForward.y, 1e-5f);
    EXPECT_NEAR(vTurned.y, vForward.x, 1e-5f);
    // The model's base stays where it was.
    EXPECT_NEAR(pWall->m_vOrigin.z + pWall->GetCurrentModel()->GetBaseOffset(), fBaseZ, 1e-3f);

    const CVector3 vGateForward = pWall->m_mOrientation.GetRow(0);
    ASSERT_TRUE(pWall->ChangeUnitType(TypeOf("Aldor_WallTower"), 0, 0));
    EXPECT_NEAR(pWall->m_mOrientation.GetRow(0).x, vGateForward.x, 1e-5f);
    EXPECT_NEAR(pWall->m_mOrientation.GetRow(0).y, vGateForward.y, 1e-5f);
    // The same type again is done at once.
    EXPECT_TRUE(pWall->ChangeUnitType(TypeOf("Aldor_WallTower"), 0, 0));
}

TEST_F(EntityTypeChange, TheBricksKeepTheirShareAndAFinishedBuildingStaysFinished)
{
    // Barracks need 100 bricks, the house 50, a box none.
    const struct
    {
        const char* pszFrom;
        float fBricks;
        const char* pszTo;
        float fExpected;
    } aCases[] = {
        {"Barracks", 40.0f, "Aldor_House", 20.0f},
        {"Aldor_House", 40.0f, "Barracks", 80.0f},
        {"Barracks", 100.0f, "Aldor_House", 50.0f},
        {"Box", 0.0f, "Aldor_House", 50.0f},
    };
    float x = 100.0f;
    for (const auto& c : aCases)
    {
        CEntity* pUnit = m_Game.Spawn(c.pszFrom, 0, x, 100.0f);
        x += 30.0f;
        ASSERT_NE(pUnit, nullptr);
        pUnit->m_fBricksBuilt = c.fBricks;
        ASSERT_TRUE(pUnit->ChangeUnitType(TypeOf(c.pszTo), 0, 0));
        EXPECT_NEAR(pUnit->m_fBricksBuilt, c.fExpected, 1e-4f) << c.pszFrom << " to " << c.pszTo;
    }
}

TEST_F(EntityTypeChange, RidersStayAboardAndAttachedThingsWithoutAMindGo)
{
    CEntity* pTower = m_Game.Spawn("Aldor_WallTower", 0, 100.0f, 100.0f);
    CEntity* pGunner = m_Game.Spawn("Aldor_Knight", 0, 100.0f, 100.0f);
    CEntity* pBox = m_Game.Spawn("Box", 0, 100.0f, 100.0f);
    ASSERT_TRUE(pTower != nullptr && pGunner != nullptr && pBox != nullptr);
    ASSERT_TRUE(pGunner->HasAI());
    pGunner->AttachToBone(pTower, 0, true);
    pBox->AttachToBone(pTower, 0, true);
    ASSERT_EQ(pGunner->m_pParent, pTower);

    pBox->AddRef(); // a destroyed thing is freed with its last reference
    ASSERT_TRUE(pTower->ChangeUnitType(TypeOf("Aldor_Gate"), 0, 0));
    EXPECT_EQ(pGunner->m_pParent, pTower);
    EXPECT_FALSE(pGunner->IsRemoved());
    EXPECT_TRUE(pBox->IsRemoved());
    pBox->Release();
}

TEST_F(EntityTypeChange, TheHostGivesANewIdAndSendsItToTheClients)
{
    CEntity* pWall = m_Game.Spawn("Aldor_Wall", 0, 100.0f, 100.0f);
    ASSERT_NE(pWall, nullptr);
    const uint32_t dwOldId = pWall->m_dwId;
    CNetServer* pServer = m_Game.MakeHost();
    ASSERT_NE(pServer, nullptr);
    const int nGate = TypeOf("Aldor_Gate");
    ASSERT_TRUE(pWall->ChangeUnitType(nGate, 0, 0));

    EXPECT_NE(pWall->m_dwId, dwOldId);
    const CThingRegistry* pRegistry = m_Game.m_pApp->m_pThingRegistry;
    EXPECT_EQ(pRegistry->FindEntity(pWall->m_dwId), pWall);
    EXPECT_EQ(pRegistry->FindEntity(dwOldId), nullptr);
    int nSent = 0;
    for (const auto& message : pServer->GetOutbox())
    {
        if (message.m_nType != MSG_CHANGE_UNIT_TYPE)
            continue;
        ++nSent;
        ASSERT_EQ(message.m_aBytes.size(), 20u);
        EXPECT_EQ(GetWireU32(message.m_aBytes.data() + 8), dwOldId);
        EXPECT_EQ(GetWireI32(message.m_aBytes.data() + 12), nGate);
        EXPECT_EQ(GetWireU32(message.m_aBytes.data() + 16), pWall->m_dwId);
    }
    EXPECT_EQ(nSent, 1);
}

TEST_F(EntityTypeChange, ATypeThatCannotBeMadeChangesNothing)
{
    CEntity* pWall = m_Game.Spawn("Aldor_Wall", 0, 100.0f, 100.0f);
    ASSERT_NE(pWall, nullptr);
    const int nType = pWall->m_nType;
    const uint32_t dwId = pWall->m_dwId;
    // An index past the table, and a type without a model.
    for (int nBad : {100000, -1, TypeOf("Marker")})
    {
        EXPECT_FALSE(pWall->ChangeUnitType(nBad, 0, 0)) << nBad;
        EXPECT_EQ(pWall->m_nType, nType);
        EXPECT_EQ(pWall->m_dwId, dwId);
        EXPECT_NE(pWall->GetCurrentModel(), nullptr);
        EXPECT_FALSE(pWall->IsRemoved());
    }
}

// The finished upgrades belong to the old type and go with it, their list's storage too (the
// leak checker of the sanitizer build sees a list left behind).
TEST_F(EntityTypeChange, AnUpgradedUnitLeavesItsUpgradesWithItsOldType)
{
    CEntity* pWall = m_Game.Spawn("Aldor_Wall", 0, 100.0f, 100.0f);
    ASSERT_NE(pWall, nullptr);
    pWall->m_pUpgradeState = new CUpgradeState;
    for (int i = 0; i < 20; ++i)
        pWall->m_pUpgradeState->AddFinished(i);
    ASSERT_TRUE(pWall->ChangeUnitType(TypeOf("Aldor_WallTower"), 0, 0));
    EXPECT_EQ(pWall->m_pUpgradeState, nullptr);
}
