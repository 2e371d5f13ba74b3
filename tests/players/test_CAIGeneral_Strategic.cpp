// The general's strategic second with the sample game's units: a calmed general only purges, a new
// one keeps Farms and LightTowers on order, workers handed out by the shares and the defence, gates
// shut and opened by the nearest enemy (a gate that moves clears the gather marks), the threat
// search, and a hosted game held while a script shows its loading screen.

#include "app/CApp.h"
#include "players/CAIBuilder.h"
#include "players/CAIGeneral.h"
#include "players/CAIReviewManager.h"
#include "players/CAIRivalManager.h"
#include "script/CMissionScriptManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class Strategic : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 5;
    static constexpr int ENEMY = 6;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pGeneral = Rivals().GetOrCreateGeneral(PLAYER, 1);
        ASSERT_NE(m_pGeneral, nullptr);
        ASSERT_FALSE(m_pGeneral->IsAIOff());
    }
    void TearDown() override
    {
        CMissionScriptManager& scripts = *m_Game.m_pApp->m_pMissionScriptManager;
        scripts.m_dwLoadingScreenSpriteId = CMissionScriptManager::NO_WINDOW;
        scripts.m_dwStaticPictureWindowId = CMissionScriptManager::NO_WINDOW;
        m_Game.MakeSinglePlayer();
    }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    // A unit of the type handed to its general at once.
    CEntity* Take(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr);
        Rivals().Update(0.0f);
        return pEntity;
    }
    int Orders(int nClass) { return m_pGeneral->GetBuildChief().CountOrdersOfClass(nClass); }
    // A wall tower of the player that its general holds, finished or a building site.
    CEntity* Tower(float x, float y, bool bBuilt)
    {
        CEntity* pTower = Take("KeepWallTower", PLAYER, x, y);
        EXPECT_NE(pTower, nullptr);
        EXPECT_GE(m_pGeneral->GetClassEntities(ucWALLTOWER).Find(pTower), 0);
        if (bBuilt)
            pTower->m_dwEntityFlags |= efBUILT;
        else
            pTower->m_dwEntityFlags &= ~efBUILT;
        return pTower;
    }

    CUnitTestGame m_Game;
    CAIGeneral* m_pGeneral = nullptr;
};

TEST_F(Strategic, ANewGeneralOrdersAFarmAndATowerEachSecondUpToTwoAndThree)
{
    const int aFarms[] = {1, 2, 2, 2};
    const int aTowers[] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i)
    {
        m_pGeneral->StrategicUpdate();
        EXPECT_EQ(Orders(ucFARM), aFarms[i]) << "second " << i;
        EXPECT_EQ(Orders(ucLIGHTTOWER), aTowers[i]) << "second " << i;
    }
    const SBuildOrder order = m_pGeneral->GetBuildChief().GetOrder(0);
    EXPECT_EQ(order.m_nCount, 0) << "no place: at the town";
    EXPECT_EQ(order.m_nPriority, cnNONDEFINE);
}

TEST_F(Strategic, ACalmedGeneralOnlyPurges)
{
    CEntity* pWorker = Take("Aldor_Worker", PLAYER, 600.0f, 300.0f);
    m_pGeneral->SetCalm(true);
    EXPECT_TRUE(m_pGeneral->IsAIOff());
    m_pGeneral->AddToFreeUnits(pWorker);
    pWorker->m_dwEntityFlags |= efDEAD;
    m_pGeneral->StrategicUpdate();
    EXPECT_EQ(m_pGeneral->GetFreeUnits().GetSize(), 0) << "the dead leave the lists";
    EXPECT_EQ(m_pGeneral->GetBuildChief().GetOrderCount(), 0) << "nothing is ordered";
    m_pGeneral->SetCalm(false);
    m_pGeneral->StrategicUpdate();
    EXPECT_EQ(Orders(ucFARM), 1);
}

TEST_F(Strategic, AHostedGameWaitsWhileAScriptShowsItsLoadingScreenOrAPicture)
{
    CMissionScriptManager& scripts = *m_Game.m_pApp->m_pMissionScriptManager;
    scripts.m_dwLoadingScreenSpriteId = 7;
    m_pGeneral->StrategicUpdate();
    EXPECT_EQ(Orders(ucFARM), 1) << "single play is not held";

    ASSERT_NE(m_Game.MakeHost(), nullptr);
    m_pGeneral->StrategicUpdate();
    EXPECT_EQ(Orders(ucFARM), 1) << "the loading screen holds the host";
    scripts.m_dwLoadingScreenSpriteId = CMissionScriptManager::NO_WINDOW;
    scripts.m_dwStaticPictureWindowId = 3;
    m_pGeneral->StrategicUpdate();
    EXPECT_EQ(Orders(ucFARM), 1) << "so does a picture";
    scripts.m_dwStaticPictureWindowId = CMissionScriptManager::NO_WINDOW;
    m_pGeneral->StrategicUpdate();
    EXPECT_EQ(Orders(ucFARM), 2);
}

TEST_F(Strategic, WorkersGoByTheSharesAndAWorkerInAHostOnlyToTheDefence)
{
    CAICommander& wood = *m_pGeneral->GetChief(cnLUMBERCHIEF);
    CAICommander& stone = *m_pGeneral->GetChief(cnSTONECHIEF);
    CAICommander& iron = *m_pGeneral->GetChief(cnIRONCHIEF);
    // Without sources the resource chiefs send their workers to wait near the town.
    m_pGeneral->SetTownPosition(SPoint2D{600.0f, 300.0f});
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(wood.AddUnit(m_Game.Spawn("Aldor_Worker", PLAYER, 600.0f + 2.0f * float(i), 320.0f)));
    ASSERT_TRUE(stone.AddUnit(m_Game.Spawn("Aldor_Worker", PLAYER, 600.0f, 330.0f)));

    // 4/1/0: wood has more than its half, stone less than its quarter.
    CEntity* pFree = m_Game.Spawn("Aldor_Worker", PLAYER, 610.0f, 340.0f);
    m_pGeneral->TakeEntity(pFree);
    EXPECT_GE(stone.GetUnits().Find(pFree), 0) << "stone first";
    EXPECT_EQ(m_pGeneral->GetUnitChief(pFree), cnSTONECHIEF);

    // 4/2/0: neither share is short; iron takes the next.
    CEntity* pNext = m_Game.Spawn("Aldor_Worker", PLAYER, 612.0f, 340.0f);
    EXPECT_TRUE(m_pGeneral->AssignToProvider(pNext));
    EXPECT_GE(iron.GetUnits().Find(pNext), 0);

    // A worker inside a host cannot take a tool: only the defence may have it, which trains
    // workers while it has a finished barracks.
    CEntity* pBarracks = m_Game.Spawn("Aldor_Barracks", PLAYER, 640.0f, 300.0f);
    ASSERT_NE(pBarracks, nullptr);
    pBarracks->m_dwEntityFlags |= efBUILT;
    m_pGeneral->GetClassEntitiesOf(pBarracks).AddUnique(pBarracks);
    CEntity* pInside = m_Game.Spawn("Aldor_Worker", PLAYER, 614.0f, 340.0f);
    ASSERT_NE(pInside->GetAI(), nullptr);
    pInside->GetAI()->m_tubBehaviour = tubWORK_IN_HOUSE;
    ASSERT_TRUE(Behaviours::IsInHost(tubWORK_IN_HOUSE));
    const int nWood = wood.GetUnitCount();
    EXPECT_TRUE(m_pGeneral->AssignToChief(pInside));
    EXPECT_GE(m_pGeneral->GetChief(cnDEFENDCHIEF)->GetUnits().Find(pInside), 0);
    EXPECT_EQ(wood.GetUnitCount(), nWood);
    pInside->GetAI()->m_tubBehaviour = pInside->GetAI()->m_tubDefaultBehaviour;
    // So does a worker carrying a ladder.
    CEntity* pCarrier = m_Game.Spawn("Aldor_Worker", PLAYER, 616.0f, 340.0f);
    ASSERT_NE(pCarrier->GetAI(), nullptr);
    pCarrier->GetAI()->MakeLadderEngeneer();
    ASSERT_NE(pCarrier->GetAI()->m_pCarried, nullptr);
    EXPECT_TRUE(m_pGeneral->AssignToChief(pCarrier));
    EXPECT_GE(m_pGeneral->GetChief(cnDEFENDCHIEF)->GetUnits().Find(pCarrier), 0);
    EXPECT_EQ(wood.GetUnitCount(), nWood);

    // Soldiers go to the defence, buildings to no chief, and a calmed general takes nothing.
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, 620.0f, 340.0f);
    EXPECT_TRUE(m_pGeneral->AssignToChief(pKnight));
    EXPECT_GE(m_pGeneral->GetChief(cnDEFENDCHIEF)->GetUnits().Find(pKnight), 0);
    m_pGeneral->SetCalm(true);
    EXPECT_FALSE(m_pGeneral->AssignToChief(pNext));
}

// A gate without a work place: one with a work place stays shut and nobody's until its keeper is in.
TEST_F(Strategic, AnEnemyNearerThanFiftyShutsTheGateAndBeyondFiftyItOpens)
{
    CEntity* pGate = Take("TestGate", PLAYER, 600.0f, 400.0f);
    ASSERT_NE(pGate, nullptr);
    ASSERT_TRUE(pGate->IsGateOpen()) << "a taken gate is opened";
    const CVector3 vGate = pGate->m_vOrigin;
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", ENEMY, 700.0f, 400.0f);
    ASSERT_NE(pKnight, nullptr);
    // A new unit joins the groups before it has its owner; the next rebuild files it under its player.
    Rivals().GetReviewManager().Rebuild();

    struct SCase
    {
        float fDistance;
        bool bOpenBefore;
        bool bOpenAfter;
    };
    // Exactly 50 (2500 squared) leaves the gate as it is, open or shut.
    for (const SCase& c : {SCase{49.0f, true, false}, SCase{50.0f, false, false}, SCase{50.5f, false, true},
                           SCase{50.0f, true, true}, SCase{10.0f, true, false}})
    {
        if (pGate->IsGateOpen() != c.bOpenBefore)
            pGate->OpenFortressGate(c.bOpenBefore, false);
        ASSERT_EQ(pGate->IsGateOpen(), c.bOpenBefore);
        pKnight->m_vOrigin = CVector3(vGate.x + c.fDistance, vGate.y, vGate.z);
        m_pGeneral->StrategicUpdate();
        EXPECT_EQ(pGate->IsGateOpen(), c.bOpenAfter) << "enemy at " << c.fDistance;
    }

    // Gates left alone stay as they are.
    pKnight->m_vOrigin = CVector3(vGate.x + 10.0f, vGate.y, vGate.z);
    pGate->OpenFortressGate(true, false);
    m_pGeneral->SetGatesDisabled(true);
    m_pGeneral->StrategicUpdate();
    EXPECT_TRUE(pGate->IsGateOpen());
}

// A gate that moves changes which sources a worker can reach, so its owner's general forgets every
// gather mark; a gate that stays as it is, or another player's, leaves them.
TEST_F(Strategic, AGateThatShutsOrOpensClearsItsGeneralsGatherMarks)
{
    CEntity* pGate = Take("TestGate", PLAYER, 600.0f, 400.0f);
    CEntity* pOtherGate = Take("TestGate", ENEMY, 500.0f, 400.0f);
    ASSERT_NE(pGate, nullptr);
    ASSERT_NE(pOtherGate, nullptr);
    ASSERT_TRUE(pGate->IsGateOpen());
    ASSERT_TRUE(pOtherGate->IsGateOpen());
    CEntityDataVector& wood = m_pGeneral->GetGroup(1);
    wood.Add(m_Game.Spawn("Tree_Pine", -1, 640.0f, 420.0f));
    ASSERT_EQ(wood.GetSize(), 1);
    constexpr int REACHABLE = 2;

    struct SCase
    {
        CEntity* pGate;
        bool bOpen;
        int nMarkAfter;
    };
    const SCase aCases[] = {
        {pGate, false, 0},              // shuts
        {pGate, false, REACHABLE},      // already shut
        {pGate, true, 0},               // opens
        {pGate, true, REACHABLE},       // already open
        {pOtherGate, false, REACHABLE}, // another player's gate
    };
    for (const SCase& c : aCases)
    {
        wood.SetValueAt(0, REACHABLE);
        c.pGate->OpenFortressGate(c.bOpen, false);
        ASSERT_EQ(c.pGate->IsGateOpen(), c.bOpen);
        EXPECT_EQ(wood.GetValue(0), c.nMarkAfter)
            << (c.pGate == pGate ? "own" : "other") << " gate set " << (c.bOpen ? "open" : "shut");
    }
}

// A finished wall tower on an end of a fortress opening is raised into a light tower; one a unit
// or more off the end, or one still a building site, is left as it is.
TEST_F(Strategic, AWallTowerAtAFortressOpeningIsRaisedIntoALightTower)
{
    const int nRaise = m_Game.m_pApp->m_pUnitDescriptions->GetUpgradeIndex("RaiseLightTower");
    ASSERT_GE(nRaise, 0);
    m_pGeneral->SetResources(100, 100, 0);
    struct SCase
    {
        float fOffset;
        bool bBuilt;
        bool bRaised;
    };
    float x = 560.0f;
    for (const SCase& c : {SCase{0.5f, true, true}, SCase{1.0f, true, false}, SCase{0.0f, false, false}})
    {
        CEntity* pTower = Tower(x, 300.0f, c.bBuilt);
        m_pGeneral->StartOpeningTowerUpgrades(
            {SPoint2D{pTower->m_vOrigin.x + c.fOffset, pTower->m_vOrigin.y}});
        EXPECT_EQ(pTower->IsUpgradeInProgress(nRaise), c.bRaised)
            << c.fOffset << (c.bBuilt ? " built" : " site");
        x += 40.0f;
    }
    EXPECT_EQ(m_pGeneral->GetResource(1), 80) << "one start paid";
}

// An upgrade asked for anywhere starts at the first building that can take it, one per call; the
// general then knows it is under way elsewhere than at any other building.
TEST_F(Strategic, AnUpgradeAskedForAnywhereStartsAtOneBuildingPerCall)
{
    const int nRaise = m_Game.m_pApp->m_pUnitDescriptions->GetUpgradeIndex("RaiseLightTower");
    m_pGeneral->SetResources(100, 100, 0);
    CEntity* pFirst = Tower(560.0f, 300.0f, true);
    CEntity* pSecond = Tower(600.0f, 300.0f, true);
    EXPECT_FALSE(m_pGeneral->IsUpgradeInProgressElsewhere(nRaise, nullptr));

    m_pGeneral->StartUpgradeAnywhere(nRaise);
    EXPECT_TRUE(pFirst->IsUpgradeInProgress(nRaise));
    EXPECT_FALSE(pSecond->IsUpgradeInProgress(nRaise)) << "one start per call";
    EXPECT_FALSE(m_pGeneral->IsUpgradeInProgressElsewhere(nRaise, pFirst));
    EXPECT_TRUE(m_pGeneral->IsUpgradeInProgressElsewhere(nRaise, pSecond));

    m_pGeneral->StartUpgradeAnywhere(nRaise);
    EXPECT_TRUE(pSecond->IsUpgradeInProgress(nRaise));
    m_pGeneral->StartUpgradeAnywhere(nRaise);
    EXPECT_EQ(m_pGeneral->GetResource(1), 60) << "two starts, nothing left to start";
    m_pGeneral->StartUpgradeAnywhere(-1);
    EXPECT_EQ(m_pGeneral->GetResource(1), 60);
}

TEST_F(Strategic, TheThreatIsTheEnemyGroupNearestToTheTown)
{
    EXPECT_FALSE(m_pGeneral->FindNearestThreat(nullptr, nullptr, nullptr, nullptr)) << "no town";
    m_pGeneral->SetTownPosition(SPoint2D{600.0f, 500.0f});
    EXPECT_FALSE(m_pGeneral->FindNearestThreat(nullptr, nullptr, nullptr, nullptr)) << "nobody to look";
    Take("Aldor_Knight", PLAYER, 600.0f, 505.0f);
    CEntity* pNear = m_Game.Spawn("Aldor_Knight", ENEMY, 650.0f, 500.0f);
    m_Game.Spawn("Aldor_Knight", ENEMY, 900.0f, 900.0f);
    ASSERT_NE(pNear, nullptr);
    // A new unit joins the groups before it has its owner; the next rebuild files it under its player.
    Rivals().GetReviewManager().Rebuild();
    SPoint2D ptTarget{0.0f, 0.0f};
    float fStrength = 1.0f;
    ASSERT_TRUE(m_pGeneral->FindNearestThreat(&ptTarget, &fStrength, nullptr, nullptr));
    EXPECT_EQ(ptTarget.x, pNear->m_vOrigin.x);
    EXPECT_EQ(ptTarget.y, pNear->m_vOrigin.y);
    // The nearest group is the one knight, whose sword weighs above nothing.
    EXPECT_GT(pNear->GetCombatStrength(), 0.0f);
    EXPECT_FLOAT_EQ(fStrength, 1.0f + pNear->GetCombatStrength()) << "strengths add to what was there";
}

} // namespace

// A new general's strategic seconds order its first Farm and LightTower, and the wood chief hands
// the build chief its missing builders while the orders wait for wood: the build chief has no job
// for them yet and refuses. A refused worker is handed out again and ends with a chief or in the
// free list, never in no list at all, where it would gather on unled and the wood chief would look
// short of workers for good (so that none would ever be spared for the barracks).
TEST_F(Strategic, AWorkerTheBuildChiefRefusesIsHandedOutAgain)
{
    m_pGeneral->SetTownPosition(SPoint2D{600.0f, 300.0f});
    CEntity* pPine = m_Game.Spawn("Tree_Pine", -1, 620.0f, 330.0f);
    ASSERT_NE(pPine, nullptr);
    m_pGeneral->AddResourceSource(pPine);
    m_pGeneral->SetResources(0, 0, 0);
    std::vector<CEntity*> aWorkers;
    for (int i = 0; i < 6; ++i)
        aWorkers.push_back(Take("Aldor_Worker", PLAYER, 600.0f + 2.0f * float(i), 320.0f));
    for (int nSecond = 0; nSecond < 3; ++nSecond)
        Rivals().Update(1.0f);
    ASSERT_GT(Orders(ucFARM), 0) << "orders waiting for wood";

    for (CEntity* pWorker : aWorkers)
    {
        bool bHeld = m_pGeneral->GetFreeUnits().Find(pWorker) >= 0;
        for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
            bHeld = bHeld || m_pGeneral->GetChief(nKind)->GetUnits().Find(pWorker) >= 0;
        EXPECT_TRUE(bHeld) << "a worker in no chief's list and not free";
    }
}
