// Work behaviours: a harvest trip that turns to another source or stops, a second order that ends
// it, what the woodcutter's chopping and carrying look like, the iron source's low-stock event,
// repair pausing out of reach, and a lab visitor of a human player who waits unpaid until the
// player can afford the product.

#include "unitai/CAICinematic.h"

#include "render/BoneNames.h"
#include "render/CModel.h"
#include "things/CRefCounted.h"
#include "unitai/WorkTestGame.h"
#include "units/AnimationNames.h"
#include "units/CAIInfo.h"
#include "units/CMissile.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class Work : public CWorkTest
{
protected:
    // A built Farm of the player that its general knows: where loads go without a storage, and the
    // start of the general's path tests to sources.
    CEntity* Farm(int nPlayer, float x, float y)
    {
        CEntity* pFarm = Spawn("Aldor_House", nPlayer, x, y);
        EXPECT_NE(pFarm, nullptr);
        pFarm->m_dwEntityFlags |= efBUILT;
        General(nPlayer).TakeEntity(pFarm);
        return pFarm;
    }
    // A built LumberMill of the player at (40, 40), still empty.
    CEntity* BuiltMill(int nPlayer)
    {
        CEntity* pMill = Spawn("LumberMill", nPlayer, 40.0f, 40.0f);
        EXPECT_NE(pMill, nullptr);
        if (pMill != nullptr)
            pMill->m_dwEntityFlags |= efBUILT;
        return pMill;
    }
    // A worker of the player put inside the mill as its miller.
    void ManMill(CEntity* pMill, int nPlayer)
    {
        CAICinematic& miller = Worker(nPlayer, 46.0f, 40.0f);
        miller.EnterHostAtOnce(tubIN_WORKHOUSE, pMill);
        ASSERT_EQ(pMill->GetAIInfo()->GetOccupant(), miller.m_pOwner);
    }
    bool Raised(int nCode) const { return std::count(s_aEvents.begin(), s_aEvents.end(), nCode) > 0; }
};

// On the way to a source that has run dry the worker turns to the source nearest its target that
// the general knows, without delivering first; when the general knows none it stops with an empty
// queue.
TEST_F(Work, ASourceDryOnTheWayGivesAnotherNearTheTargetElseTheWorkerStops)
{
    constexpr int PLAYER = 4;
    Farm(PLAYER, 12.0f, 50.0f);
    CEntity* pDry = Spawn("Tree_Pine", -1, 30.0f, 20.0f);
    CEntity* pNear = Spawn("Tree_Pine", -1, 33.0f, 24.0f);
    CEntity* pFar = Spawn("Tree_Pine", -1, 55.0f, 55.0f);
    ASSERT_TRUE(pDry != nullptr && pNear != nullptr && pFar != nullptr);
    General(PLAYER).AddResourceSource(pFar);
    General(PLAYER).AddResourceSource(pNear);

    CAICinematic& ai = Worker(PLAYER, 20.0f, 20.0f);
    StartHarvest(ai, pDry);
    pDry->m_wResourceQuantity = 0;
    ai.StepHarvest(0.1f);
    EXPECT_EQ(ai.GetBehaviour(), tubHARVEST);
    EXPECT_EQ(ai.m_pHost, pNear);
    EXPECT_EQ(ai.m_HarvestPhase, hpHARVEST);
    EXPECT_EQ(ai.m_pCarried, nullptr) << "nothing to deliver";

    constexpr int LONELY = 5;
    Farm(LONELY, 12.0f, 50.0f);
    CAICinematic& lonely = Worker(LONELY, 20.0f, 24.0f);
    pDry->m_wResourceQuantity = 5;
    StartHarvest(lonely, pDry);
    pDry->m_wResourceQuantity = 0;
    lonely.StepHarvest(0.1f);
    EXPECT_EQ(lonely.GetBehaviour(), tubPATROL_STAY);
    EXPECT_TRUE(lonely.GetOrders().IsEmpty());
}

TEST_F(Work, ASecondQueuedOrderEndsTheHarvestAfterTheDelivery)
{
    CAICinematic& ai = Worker(4, 20.0f, 20.0f);
    CEntity* pTree = Spawn("Tree_Pine", -1, 30.0f, 20.0f);
    StartHarvest(ai, pTree);
    SAIOrder walk;
    walk.m_tub = tubPATROL_TO_POINT;
    walk.m_Target = SNavPoint(30.0f, 25.0f, 0.0f);
    ASSERT_GE(ai.m_aBehaviorPhase.Append(walk), 0);
    ai.m_HarvestPhase = hpACCUMULATION;
    ai.StartHarvestTrip();
    EXPECT_EQ(ai.GetBehaviour(), tubPATROL_TO_POINT);
}

// An iron source of full quantity 100 warns at a tenth, rounded half up: 10.
TEST_F(Work, AnIronSourceRaisesItsLowEventWhenATakeCrossesATenth)
{
    SUnitDescription* pType = Description("Tree_Pine");
    const int32_t nIssue = pType->m_nResourcesIssue;
    const int32_t nQuantity = pType->m_nResourceQuantity;
    pType->m_nResourcesIssue = 3;
    pType->m_nResourceQuantity = 100;
    struct SCase
    {
        int nBefore;
        int nTake;
        bool bLow;
        bool bEmpty;
    } aCases[] = {{14, 5, true, false}, {15, 4, false, false}, {10, 4, false, false}, {3, 5, false, true}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nBefore);
        CEntity* pVein = Spawn("Tree_Pine", -1, 30.0f, 20.0f);
        ASSERT_NE(pVein, nullptr);
        pVein->m_wResourceQuantity = static_cast<uint16_t>(c.nBefore);
        CAICinematic& ai = Worker(Local(), 28.0f, 20.0f);
        StartHarvest(ai, pVein);
        ai.m_Harvest.m_nCapacity = c.nTake;
        ai.m_Harvest.m_fTime = 1.0f;
        ai.m_Harvest.m_bComeIn = 0;
        ai.m_MovingStateInHouse = mshIN_HOUSE;
        s_aEvents.clear();
        ai.StepHarvest(1.5f);
        EXPECT_EQ(pVein->m_wResourceQuantity, std::max(0, c.nBefore - c.nTake));
        EXPECT_EQ(Raised(12), c.bLow);
        EXPECT_EQ(Raised(13), c.bEmpty);
    }
    pType->m_nResourcesIssue = nIssue;
    pType->m_nResourceQuantity = nQuantity;
}

TEST_F(Work, ALoadIsMadeAtTheSourceAndCarriedToTheFarm)
{
    constexpr int PLAYER = 4;
    CEntity* pFarm = Farm(PLAYER, 12.0f, 50.0f);
    CEntity* pTree = Spawn("Tree_Pine", -1, 30.0f, 20.0f);
    CAICinematic& ai = Worker(PLAYER, 28.0f, 20.0f);
    StartHarvest(ai, pTree);
    ai.OnReachHouse();
    EXPECT_EQ(ai.m_MovingStateInHouse, mshIN_HOUSE);
    ai.StepHarvest(1.0f);
    EXPECT_EQ(ai.m_pCarried, nullptr) << "two seconds of work";
    ai.StepHarvest(1.5f);
    ASSERT_NE(ai.m_pCarried, nullptr);
    EXPECT_EQ(ai.m_pCarried->m_nType, TypeOf("Log"));
    EXPECT_EQ(ai.m_bCarriesLoad, 1);
    EXPECT_EQ(pTree->m_wResourceQuantity, 0) << "ten taken of ten";
    EXPECT_EQ(ai.m_HarvestPhase, hpACCUMULATION);
    EXPECT_EQ(ai.m_pHost, pFarm);
}

// What a player sees of the work: the woodcutter holds its axe, swings it at the tree (the arm and
// the axe in its hand rise over the shoulder and come down in front), and carries the log in front
// of its chest, where it shows, rather than at its feet inside the body.
TEST_F(Work, AWoodcutterSwingsItsAxeAndCarriesTheLogInFrontOfItsChest)
{
    constexpr int PLAYER = 4;
    constexpr float STEP = 0.05f;
    Farm(PLAYER, 12.0f, 50.0f);
    CEntity* pTree = Spawn("Tree_Pine", -1, 30.0f, 20.0f);
    CAICinematic& ai = Worker(PLAYER, 28.0f, 20.0f);
    CEntity* pWorker = ai.m_pOwner;
    CModel* pModel = pWorker->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    const int nHand = GetBoneId("RightHand");
    StartHarvest(ai, pTree);
    ASSERT_NE(ai.m_pTool, nullptr);
    EXPECT_EQ(ai.m_pTool->m_nType, TypeOf("Axe"));
    EXPECT_EQ(ai.m_pTool->m_pParent, pWorker);
    EXPECT_EQ(ai.m_pTool->m_nParentBone, nHand);

    ai.OnReachHouse();
    const uint32_t nWork = FindAnimationId("Work1");
    ASSERT_TRUE(pModel->IsAnimationPlaying(nWork)) << "the work clip plays at the tree";
    float fLow = 1e9f, fHigh = -1e9f, fBehind = 1e9f;
    for (int i = 0; i < 20; ++i)
    {
        pModel->Update(STEP, STEP, nullptr);
        CMatrix4 mHand;
        ASSERT_TRUE(pModel->GetAttachmentMatrixRelative(nHand, mHand));
        fLow = std::min(fLow, mHand.m[3][2]);
        fHigh = std::max(fHigh, mHand.m[3][2]);
        fBehind = std::min(fBehind, mHand.m[3][0]);
    }
    EXPECT_GT(fHigh, 1.8f) << "raised over the shoulder";
    EXPECT_LT(fLow, 1.1f) << "struck down in front";
    EXPECT_LT(fBehind, 0.1f) << "swung back";

    ai.StepHarvest(2.5f);
    ASSERT_NE(ai.m_pCarried, nullptr);
    CEntity* pLog = ai.m_pCarried;
    EXPECT_EQ(pLog->m_nType, TypeOf("Log"));
    EXPECT_EQ(pLog->m_pParent, pWorker);
    EXPECT_EQ(pLog->m_nParentBone, nHand);
    // Walking home, the work clip has ended and the arm holds the log forward, above the waist.
    for (int i = 0; i < 20; ++i)
    {
        pWorker->Update(STEP, STEP);
        pLog->Update(STEP, STEP);
    }
    EXPECT_FALSE(pModel->IsAnimationPlaying(nWork));
    EXPECT_NEAR(pModel->GetAnimationWeight(nWork), 0.0f, 1e-5f);
    const CVector3 vOffset = pLog->m_vOrigin - pWorker->m_vOrigin;
    EXPECT_GT(vOffset.Dot(pWorker->m_mOrientation.GetRow(0)), 0.4f) << "in front of the body";
    EXPECT_GT(vOffset.z, 1.0f) << "held up, not at the feet";
}

// A LumberMill is nobody's while it stands empty; once a worker of the player is inside, the
// player's woodcutters carry their logs there rather than to the Farm, the load is delivered with
// half again for the storage, and the wood stock rises.
TEST_F(Work, AWoodCarrierDeliversToTheMannedLumberMillAndTheStockRises)
{
    constexpr int PLAYER = 4;
    CAIGeneral& general = General(PLAYER);
    Farm(PLAYER, 12.0f, 80.0f);
    CEntity* pMill = BuiltMill(PLAYER);
    ASSERT_NE(pMill, nullptr);
    EXPECT_EQ(pMill->m_nOwner, -1) << "an empty work place belongs to nobody";

    ASSERT_NO_FATAL_FAILURE(ManMill(pMill, PLAYER));
    ASSERT_EQ(pMill->m_nOwner, PLAYER);
    Rivals().Update(0.0f);
    ASSERT_GE(general.GetClassEntities(ucLUMBERMILL).Find(pMill), 0) << "the general holds its mill";

    CEntity* pTree = Spawn("Tree_Pine", -1, 30.0f, 20.0f);
    CAICinematic& ai = Worker(PLAYER, 28.0f, 20.0f);
    StartHarvest(ai, pTree);
    ai.OnReachHouse();
    ai.StepHarvest(2.5f);
    ASSERT_NE(ai.m_pCarried, nullptr);
    ASSERT_EQ(ai.m_pHost, pMill) << "the mill, not the Farm";
    ai.StepHarvest(0.1f);
    ASSERT_EQ(ai.GetBehaviour(), tubHARVEST) << "a manned mill takes loads";

    const int nWood = general.GetResource(1);
    ai.OnReachHouse();
    EXPECT_EQ(general.GetResource(1), nWood + 15) << "10 and half again for the storage";
    EXPECT_EQ(general.GetGathered(1), 15);
    EXPECT_EQ(ai.m_pCarried, nullptr);
    EXPECT_EQ(ai.m_MovingStateInHouse, mshLEAVE);
}

// A storage's keeper runs it from inside: put at its work place it is no longer seen, so no wall
// raised beside the storage later shows it standing in the stones. A workshop's keeper works at
// the front, in sight.
TEST_F(Work, AStorageKeeperIsHiddenInsideAndAWorkshopKeeperIsSeen)
{
    constexpr int PLAYER = 4;
    const struct
    {
        const char* pszType;
        bool bSeen;
    } aCases[] = {
        {"LumberMill", false}, {"StoneQuarry", false}, {"Blacksmith", false}, {"Aldor_Workshop", true}};
    float y = 40.0f;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszType);
        CEntity* pHouse = Spawn(c.pszType, PLAYER, 40.0f, y);
        ASSERT_NE(pHouse, nullptr);
        pHouse->m_dwEntityFlags |= efBUILT;
        CAICinematic& keeper = Worker(PLAYER, 46.0f, y);
        keeper.EnterHostAtOnce(tubIN_WORKHOUSE, pHouse);
        ASSERT_EQ(pHouse->GetAIInfo()->GetOccupant(), keeper.m_pOwner);
        ASSERT_NE(keeper.m_pOwner->GetCurrentModel(), nullptr);
        EXPECT_EQ(keeper.m_pOwner->GetCurrentModel()->GetOpacity() > 0.0f, c.bSeen);
        y += 15.0f;
    }
}

// The whole walk with the sample mill: a carrier walks from the woods to the manned mill's door, hands
// its load in there although the miller is inside, and walks out again to its next tree.
TEST_F(Work, AWoodCarrierWalksIntoTheMannedMillAndOutAgain)
{
    constexpr int PLAYER = 4;
    constexpr float STEP = 0.05f;
    CAIGeneral& general = General(PLAYER);
    Farm(PLAYER, 12.0f, 80.0f);
    CEntity* pMill = BuiltMill(PLAYER);
    ASSERT_NE(pMill, nullptr);
    ASSERT_NO_FATAL_FAILURE(ManMill(pMill, PLAYER));
    Rivals().Update(0.0f);

    CEntity* pTree = Spawn("Tree_Pine", -1, 60.0f, 20.0f);
    general.GetGroup(1).Add(pTree);
    pTree->m_wResourceQuantity = 50;
    CAICinematic& ai = Worker(PLAYER, 58.0f, 20.0f);
    StartHarvest(ai, pTree);
    ai.OnReachHouse();
    ai.StepHarvest(2.5f);
    ASSERT_EQ(ai.m_pHost, pMill);
    ASSERT_EQ(ai.m_HarvestPhase, hpACCUMULATION);

    int nStep = 0;
    for (; nStep < 1200 && general.GetGathered(1) == 0; ++nStep)
        ai.m_pOwner->Update(STEP, STEP);
    ASSERT_EQ(general.GetGathered(1), 15) << "the load handed in at the mill";
    EXPECT_EQ(ai.m_pCarried, nullptr);
    for (; nStep < 2400 && ai.m_HarvestPhase == hpACCUMULATION; ++nStep)
        ai.m_pOwner->Update(STEP, STEP);
    EXPECT_EQ(ai.m_HarvestPhase, hpHARVEST) << "out of the door and back to the woods";
    EXPECT_EQ(ai.GetBehaviour(), tubHARVEST);
}

// A mine is worked only while a worker of a player sits at its work place: an iron miner sent to the
// empty sample mine gives up at once; at the manned one it walks in, comes out with ore, carries it
// to the Farm, and the iron stock rises.
TEST_F(Work, AnIronMinerWorksOnlyAMannedMineAndCarriesTheOreHome)
{
    constexpr int PLAYER = 4;
    constexpr float STEP = 0.05f;
    CAIGeneral& general = General(PLAYER);
    Farm(PLAYER, 30.0f, 50.0f);
    CEntity* pMine = Spawn("IronMine", -1, 60.0f, 20.0f);
    ASSERT_NE(pMine, nullptr);
    pMine->m_dwEntityFlags |= efBUILT;
    general.AddResourceSource(pMine);
    const int nFull = pMine->m_wResourceQuantity;
    ASSERT_GT(nFull, 0);

    CAICinematic& early = Worker(PLAYER, 50.0f, 20.0f);
    StartHarvest(early, pMine);
    ASSERT_EQ(early.m_Harvest.m_nResourceType, 3);
    ASSERT_EQ(early.m_Harvest.m_bComeIn, 1) << "a miner works inside";
    early.StepHarvest(0.1f);
    EXPECT_EQ(early.GetBehaviour(), tubPATROL_STAY) << "nobody mans the mine";
    EXPECT_TRUE(early.GetOrders().IsEmpty());

    CAICinematic& keeper = Worker(PLAYER, 66.0f, 20.0f);
    keeper.EnterHostAtOnce(tubIN_WORKHOUSE, pMine);
    ASSERT_EQ(pMine->GetAIInfo()->GetOccupant(), keeper.m_pOwner);
    EXPECT_EQ(pMine->m_nOwner, PLAYER) << "the mine follows its occupant";

    CAICinematic& ai = Worker(PLAYER, 50.0f, 24.0f);
    StartHarvest(ai, pMine);
    const int nIron = general.GetResource(3);
    bool bWentIn = false;
    int nStep = 0;
    for (; nStep < 4000 && general.GetGathered(3) == 0 && ai.GetBehaviour() == tubHARVEST; ++nStep)
    {
        ai.m_pOwner->Update(STEP, STEP);
        bWentIn = bWentIn || ai.m_MovingStateInHouse == mshIN_HOUSE;
    }
    EXPECT_TRUE(bWentIn) << "the miner went into the mine";
    ASSERT_EQ(ai.GetBehaviour(), tubHARVEST) << "a manned mine keeps its miners";
    ASSERT_GT(general.GetGathered(3), 0) << "the ore reached the Farm";
    EXPECT_EQ(general.GetResource(3), nIron + general.GetGathered(3));
    EXPECT_LT(pMine->m_wResourceQuantity, nFull);
    EXPECT_EQ(pMine->GetAIInfo()->GetOccupant(), keeper.m_pOwner) << "the keeper stays inside";
}

// Pushed out of reach the worker stops mending and keeps its order; back within reach it goes on.
TEST_F(Work, RepairPausesOutOfReachAndResumesWithin)
{
    CEntity* pFarm = Spawn("Aldor_House", Local(), 40.0f, 20.0f);
    ASSERT_NE(pFarm, nullptr);
    pFarm->m_dwEntityFlags |= efBUILT;
    pFarm->Damage(nullptr, 0, 100.0f, nullptr, -1, 0, nullptr, nullptr, true);
    // A building is mended once ten seconds have passed since its last hit.
    pFarm->m_pSoul->m_dLastDamageTime -= 20.0;
    const float fDamaged = pFarm->GetHP();
    ASSERT_LT(fDamaged, pFarm->GetMaxHP());
    CAICinematic& ai = Worker(Local(), 34.0f, 20.0f);
    Order(ai, tubREPAIR, pFarm);
    const float fReach = ai.GetAIDescription()->m_fRepairDistance;
    ai.m_Unit.m_bMove = 0;
    ai.m_fActionDistance = fReach - 0.5f;
    ai.StepRepairOrBuild(0.5f);
    ASSERT_EQ(ai.m_nWorkPhase, 1);

    ai.m_fActionDistance = fReach + 1.0f;
    ai.StepRepairOrBuild(0.5f);
    EXPECT_EQ(ai.m_nWorkPhase, 0);
    EXPECT_EQ(pFarm->GetHP(), fDamaged);
    EXPECT_EQ(ai.GetBehaviour(), tubREPAIR);

    ai.m_fActionDistance = fReach - 0.5f;
    ai.StepRepairOrBuild(0.5f);
    ai.StepRepairOrBuild(0.5f);
    EXPECT_GT(pFarm->GetHP(), fDamaged);
    EXPECT_EQ(ai.GetBehaviour(), tubREPAIR);
}

// A human player's visitor waits with its clock stopped while the player cannot pay for the charge;
// once paid for it leaves with the charge and the stock is charged once.
TEST_F(Work, AHumanWorkerWaitsAtTheLabUnpaid)
{
    ASSERT_TRUE(Rivals().IsHumanPlayer(Local()));
    CAIGeneral& general = General(Local());
    general.SetResources(general.GetResource(1), general.GetResource(2), 0);
    CEntity* pLab = Spawn("Aldor_ExplosiveLab", Local(), 40.0f, 40.0f);
    ASSERT_NE(pLab, nullptr);
    pLab->m_dwEntityFlags |= efBUILT;
    CAIInfo* pLinks = pLab->GetAIInfo();
    ASSERT_NE(pLinks, nullptr);
    ASSERT_TRUE(pLinks->HasExplosiveReady());
    CAICinematic& ai = Worker(Local(), 30.0f, 30.0f);
    Order(ai, tubTAKE_EXPLOSION, pLab);
    ai.OnReachHouse();
    ASSERT_EQ(ai.m_MovingStateInHouse, mshWAIT);
    EXPECT_EQ(ai.m_fCountdown, 5.0f);
    EXPECT_EQ(pLinks->GetVisitor(), ai.GetOwner());

    ai.StepLab(1.0f);
    EXPECT_EQ(ai.m_fCountdown, 5.0f) << "no iron: the clock stands";
    general.SetResources(general.GetResource(1), general.GetResource(2), 12);
    for (int i = 0; i < 5; ++i)
        ai.StepLab(1.0f);
    ASSERT_NE(ai.m_pCarried, nullptr);
    EXPECT_TRUE(ai.m_pCarried->HasAnyClassBit(cbMISSILE));
    EXPECT_EQ(general.GetResource(3), 2) << "ten iron paid once";
    EXPECT_EQ(ai.m_MovingStateInHouse, mshLEAVE);

    // The visit ends at the door: the lab forgets its visitor.
    ai.StartHarvestTrip();
    EXPECT_EQ(pLinks->GetVisitor(), nullptr);
}
} // namespace
