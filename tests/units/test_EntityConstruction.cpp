// Construction and resources: a site's first brick clears the foundations in its way and lays the
// substrate under a building, QuickBuild scales the work, the bricks heal the building and finish
// it, a builder's order lays them, a tree gives what it has left and goes to the keeper of the
// dead, and the mesh set follows the building's progress.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "effects/CGrimReaper.h"
#include "platform/TempFolder.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class EntityConstruction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pWorld = m_Game.m_pApp->m_pWorld;
        ASSERT_NE(m_pWorld->m_pAIRivalManager, nullptr);
    }

    // A hidden building site of the type for the player.
    CEntity* Site(const char* pszType, int nPlayer, float x, float y,
                  const std::vector<CEntity*>& aWorkers = {})
    {
        const int nType = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszType);
        CMatrix3 mOrientation;
        mOrientation.SetRotationZ(0.0f);
        return m_pWorld->m_pAIRivalManager->BuildBuilding(nType, x, y, mOrientation, nPlayer, true, aWorkers);
    }

    CUnitTestGame m_Game;
    CWorld* m_pWorld = nullptr;
};
} // namespace

TEST_F(EntityConstruction, ASiteIsAHiddenUnbuiltFoundation)
{
    CEntity* pSite = Site("Barracks", 0, 100.0f, 100.0f);
    ASSERT_NE(pSite, nullptr);
    EXPECT_NE(pSite->m_dwEntityFlags & efHIDDEN, 0u);
    EXPECT_EQ(pSite->m_dwEntityFlags & efBUILT, 0u);
    EXPECT_EQ(pSite->m_fBricksBuilt, 0.0f);
    // A hidden site is drawn faintly in its finished form.
    EXPECT_EQ(pSite->GetCurrentModel()->GetMeshSet(), 2);
}

TEST_F(EntityConstruction, TheFirstBrickRemovesAnEnemyFoundationButNotTheOwnWall)
{
    CEntity* pEnemy = Site("Barracks", 1, 103.0f, 100.0f);
    CEntity* pOwnWall = Site("Aldor_Wall", 0, 101.0f, 103.0f);
    CEntity* pFarEnemy = Site("Barracks", 1, 300.0f, 300.0f);
    CEntity* pBuilding = Site("Barracks", 0, 100.0f, 100.0f);
    ASSERT_TRUE(pEnemy != nullptr && pOwnWall != nullptr && pFarEnemy != nullptr && pBuilding != nullptr);
    ASSERT_GE(pOwnWall->GetUnitClass(), 32);
    ASSERT_LE(pOwnWall->GetUnitClass(), 36);

    // Held here: a deleted foundation is freed with its last reference.
    for (CEntity* pHeld : {pEnemy, pOwnWall, pFarEnemy})
        pHeld->AddRef();
    pBuilding->AddBricks(1.0f, 0, true);
    EXPECT_EQ(pBuilding->m_dwEntityFlags & efHIDDEN, 0u);
    EXPECT_TRUE(pEnemy->IsRemoved());
    EXPECT_FALSE(pOwnWall->IsRemoved());
    EXPECT_FALSE(pFarEnemy->IsRemoved());
    for (CEntity* pHeld : {pEnemy, pOwnWall, pFarEnemy})
        pHeld->Release();
    EXPECT_EQ(pBuilding->GetCurrentModel()->GetOpacity(), 1.0f);
}

// The first brick lays the substrate effect under a building, sized by its radius; a wall piece
// gets none, and later bricks lay no more.
TEST_F(EntityConstruction, TheFirstBrickLaysTheSubstrateUnderABuildingButNotUnderAWallPiece)
{
    CThingRegistry& registry = *m_Game.m_pApp->m_pThingRegistry;
    const struct
    {
        const char* pszType;
        bool bSubstrate;
    } aCases[] = {{"Aldor_BarrackKeeper", true}, {"KeepWall01", false}};
    float fY = 100.0f;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszType);
        CEntity* pSite = Site(c.pszType, 0, 100.0f, fY += 40.0f);
        ASSERT_NE(pSite, nullptr);
        const uint32_t nFirstId = registry.GetNextId();
        pSite->AddBricks(1.0f, 0, true);
        const uint32_t nAfterFirst = registry.GetNextId();
        pSite->AddBricks(1.0f, 0, true);
        EXPECT_EQ(registry.GetNextId(), nAfterFirst) << "only the first brick";
        CFire* pSubstrate = nullptr;
        for (uint32_t nId = nFirstId; nId < nAfterFirst && pSubstrate == nullptr; ++nId)
            pSubstrate = static_cast<CFire*>(registry.FindFire(nId));
        ASSERT_EQ(pSubstrate != nullptr, c.bSubstrate);
        if (pSubstrate != nullptr)
        {
            EXPECT_EQ(pSubstrate->m_fStrength,
                      m_Game.m_pApp->m_pUnitDescriptions->GetBuildingRadius(pSite->m_nType));
        }
    }
}

TEST_F(EntityConstruction, QuickBuildMultipliesTheWorkUnlessUnscaled)
{
    CEntity* pSite = Site("Barracks", 0, 100.0f, 100.0f);
    ASSERT_NE(pSite, nullptr);
    m_pWorld->m_bQuickBuild = true;
    pSite->AddBricks(0.2f, 0, false);
    EXPECT_NEAR(pSite->m_fBricksBuilt, 20.0f, 1e-4f);
    pSite->AddBricks(0.2f, 0, true);
    EXPECT_NEAR(pSite->m_fBricksBuilt, 20.2f, 1e-4f);
    m_pWorld->m_bQuickBuild = false;
}

TEST_F(EntityConstruction, BricksHealTheBuildingAndTheLastOneFinishesIt)
{
    // The house: 50 bricks, 400 hit points; a site starts at one hit point.
    CEntity* pSite = Site("Aldor_House", 0, 100.0f, 100.0f);
    ASSERT_NE(pSite, nullptr);
    ASSERT_NEAR(pSite->GetHP(), 1.0f, 1e-4f);
    pSite->AddBricks(10.0f, 0, true);
    EXPECT_NEAR(pSite->GetHP(), 81.0f, 1e-3f);
    EXPECT_EQ(pSite->m_dwEntityFlags & efBUILT, 0u);
    pSite->AddBricks(100.0f, 0, true);
    EXPECT_EQ(pSite->m_fBricksBuilt, 50.0f);
    EXPECT_NE(pSite->m_dwEntityFlags & efBUILT, 0u);
    // Work that is not a number changes nothing.
    pSite->AddBricks(std::nanf(""), 0, true);
    EXPECT_EQ(pSite->m_fBricksBuilt, 50.0f);
}

TEST_F(EntityConstruction, TheMeshSetFollowsTheBuildingProgress)
{
    CEntity* pSite = Site("Barracks", 0, 100.0f, 100.0f);
    ASSERT_NE(pSite, nullptr);
    // Bricks laid so far (of 100) and the mesh set then shown: 0.25, 0.5 and 1.0 sets.
    const struct
    {
        float fBricks;
        int nMeshSet;
    } aCases[] = {{1.0f, 0}, {25.0f, 0}, {26.0f, 1}, {50.0f, 1}, {51.0f, 2}, {100.0f, 2}};
    for (const auto& c : aCases)
    {
        pSite->AddBricks(c.fBricks - pSite->m_fBricksBuilt, 0, true);
        EXPECT_EQ(pSite->GetCurrentModel()->GetMeshSet(), c.nMeshSet) << c.fBricks << " bricks";
    }
    // A new complete building shows its last stage.
    CEntity* pBuilt = m_Game.Spawn("Barracks", 0, 200.0f, 200.0f);
    ASSERT_NE(pBuilt, nullptr);
    EXPECT_EQ(pBuilt->GetCurrentModel()->GetMeshSet(), 2);
}

TEST_F(EntityConstruction, AWorkerOrderedToBuildLaysItsBuildSpeedUntilTheSiteIsBuilt)
{
    // The worker stands within its tool's reach of the site: bricks are laid only from there.
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", 0, 104.0f, 100.0f);
    CEntity* pStranger = m_Game.Spawn("Aldor_Worker", 1, 112.0f, 100.0f);
    ASSERT_TRUE(pWorker != nullptr && pStranger != nullptr && pWorker->GetAICinematic() != nullptr);
    CEntity* pSite = Site("Aldor_House", 0, 100.0f, 100.0f, {pWorker, pStranger});
    ASSERT_NE(pSite, nullptr);
    EXPECT_EQ(pWorker->GetAICinematic()->GetBehaviour(), tubBUILD);
    EXPECT_NE(pStranger->GetAICinematic()->GetBehaviour(), tubBUILD);

    // The first step takes up the tool; then the sample worker lays 5 bricks a second and the house
    // needs 50.
    pWorker->GetAICinematic()->StepBehaviour(0.1f);
    EXPECT_EQ(pSite->m_fBricksBuilt, 0.0f);
    pWorker->GetAICinematic()->StepBehaviour(2.0f);
    EXPECT_NEAR(pSite->m_fBricksBuilt, 10.0f, 1e-4f);
    for (int i = 0; i < 8; ++i)
        pWorker->GetAICinematic()->StepBehaviour(1.0f);
    EXPECT_NE(pSite->m_dwEntityFlags & efBUILT, 0u);
    // The next step finds nothing left to build and ends the order.
    pWorker->GetAICinematic()->StepBehaviour(0.1f);
    EXPECT_EQ(pWorker->GetAICinematic()->GetBehaviour(), tubPATROL_STAY);
}

TEST_F(EntityConstruction, ATreeGivesWhatItHasLeftAndGoesToTheKeeperOfTheDead)
{
    CEntity* pTree = m_Game.Spawn("Tree_Pine", -1, 150.0f, 150.0f);
    ASSERT_NE(pTree, nullptr);
    ASSERT_EQ(pTree->m_wResourceQuantity, 10);
    const int nKept = m_pWorld->m_pGrimReaper->GetCount();
    EXPECT_EQ(pTree->TakeResource(4), 4);
    EXPECT_EQ(pTree->m_wResourceQuantity, 6);
    EXPECT_EQ(m_pWorld->m_pGrimReaper->GetCount(), nKept);
    EXPECT_EQ(pTree->TakeResource(25), 6);
    EXPECT_EQ(pTree->m_wResourceQuantity, 0);
    EXPECT_EQ(m_pWorld->m_pGrimReaper->GetCount(), nKept + 1);
    EXPECT_TRUE(m_pWorld->m_pGrimReaper->Holds(pTree));
}

TEST_F(EntityConstruction, AnEndlessResourceOrANegativeAskGivesNothing)
{
    CEntity* pTree = m_Game.Spawn("Tree_Pine", -1, 150.0f, 150.0f);
    ASSERT_NE(pTree, nullptr);
    EXPECT_EQ(pTree->TakeResource(-5), 0);
    pTree->m_dwEntityFlags |= efENDLESS_RESOURCE;
    EXPECT_EQ(pTree->TakeResource(25), 0);
    EXPECT_EQ(pTree->m_wResourceQuantity, 10);
}

TEST_F(EntityConstruction, TheSavedStateComesBackAndBricksThatAreNoProgressAreRefused)
{
    CEntity* pSite = Site("Barracks", 0, 100.0f, 100.0f);
    CEntity* pTree = m_Game.Spawn("Tree_Pine", -1, 150.0f, 150.0f);
    ASSERT_TRUE(pSite != nullptr && pTree != nullptr);
    CTempFolder folder;
    const std::string sPath = folder / "construction.bin";
    const float afBricks[] = {30.0f, std::nanf(""), -1.0f, INFINITY};
    for (float fBricks : afBricks)
    {
        pSite->m_wResourceQuantity = 7;
        pSite->m_fBricksBuilt = fBricks;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(pSite->SaveLoadConstruction(file, true));
        }
        pTree->m_fBricksBuilt = 5.0f;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        const bool bLoaded = pTree->SaveLoadConstruction(file, false);
        EXPECT_EQ(bLoaded, fBricks == 30.0f) << fBricks;
        EXPECT_EQ(pTree->m_wResourceQuantity, 7);
        EXPECT_EQ(pTree->m_fBricksBuilt, bLoaded ? 30.0f : 5.0f);
    }
    // A stream that ends early fails.
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        const uint16_t wQuantity = 3;
        ASSERT_TRUE(file.Write(&wQuantity, sizeof(wQuantity)));
    }
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    EXPECT_FALSE(pTree->SaveLoadConstruction(file, false));
}
