// The unit AI's order queries: mass while carrying, the stance radius by aggressive mode, which
// orders name an entity, building sites, and when a new order may replace the queue.

#include "OrderTestGame.h"

using OrderQueries = COrderTestGame;

// Besides mass and stance, this covers order lookup for null, for another unit and for both a
// running and a waiting order. Orders are entered through the normal calls, so the queue has the
// shape it has in play.
TEST_F(OrderQueries, MassStanceAndTheOrdersOnAnEntity)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 84.0f, 50.0f);
    CAICinematic& ai = AI(pKnight);
    SetMass(pKnight, 80.0f);
    EXPECT_EQ(ai.GetMass(), 80.0f);
    // The field is a plain pointer that holds a counted reference, so the count is raised by hand
    // before the assignment and given back before the field is cleared.
    AddRefTo(pEnemy);
    ai.m_pCarried = pEnemy;
    // Carrying raises the answer by 70, from 80 to 150, while the knight's own mass stays as set.
    EXPECT_EQ(ai.GetMass(), 150.0f);
    ReleaseRef(ai.m_pCarried);
    ai.m_pCarried = nullptr;

    EXPECT_EQ(ai.GetStanceRadius(), 15.0f); // half the visible range of 30
    ai.m_nAggressiveMode = agHOLD_POSITION;
    EXPECT_EQ(ai.GetStanceRadius(), 5.0f);

    const SNavPoint a = Place(82.0f, 54.0f);
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, 0, false, 0));
    // The queued walk names a place and no entity. A null question must still answer false, or it
    // would match such orders.
    EXPECT_FALSE(ai.HasOrderOnEntity(nullptr));
    EXPECT_FALSE(ai.HasOrderOnEntity(nullptr, tubPATROL_TO_POINT));
    EXPECT_FALSE(ai.HasOrderOnEntity(pEnemy));
    // Appended, so the walk keeps running and the tracking order waits. Both lookups must see past
    // the running order.
    ASSERT_TRUE(ai.SetNewBehaviorOnEntity(tubTRACK_ENTITY, pEnemy, true, 0, 0));
    EXPECT_TRUE(ai.HasOrderOnEntity(pEnemy));
    EXPECT_TRUE(ai.HasOrderOnEntity(pEnemy, tubTRACK_ENTITY));
    EXPECT_FALSE(ai.HasOrderOnEntity(pEnemy, tubKILL_HIM));
    EXPECT_TRUE(ai.HasOrder(tubPATROL_TO_POINT));
    EXPECT_TRUE(ai.HasOrder(tubTRACK_ENTITY));
    EXPECT_FALSE(ai.HasOrder(tubKILL_HIM));
}

TEST_F(OrderQueries, ASiteIsBuiltFromTheGroundUnlessTheBuilderFlies)
{
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 78.0f, 46.0f);
    CEntity* pSite = Spawn("Aldor_Knight", 1, 84.0f, 50.0f);
    CAICinematic& ai = AI(pWorker);
    EXPECT_FALSE(ai.CanBuild(nullptr));
    EXPECT_FALSE(ai.CanBuild(pSite)); // built
    pSite->m_dwEntityFlags &= ~efBUILT;
    EXPECT_TRUE(ai.CanBuild(pSite));
    // Even 0.01 of height still to go refuses a builder on the ground; the flying flag set below
    // lifts that refusal.
    AI(pSite).m_fHeightToGo = 0.01f;
    EXPECT_FALSE(ai.CanBuild(pSite));
    ai.m_bFly = 1;
    EXPECT_TRUE(ai.CanBuild(pSite));
}

TEST_F(OrderQueries, AnOrderReplacesTheQueueUnlessTheUnitIsMidPassage)
{
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 78.0f, 46.0f);
    CAICinematic& ai = AI(pWorker);
    struct SCase
    {
        int m_nBehaviour;
        int m_nPassage;
        uint8_t m_bSkipCollision;
        int m_nHarvestPhase;
        int32_t m_bComeIn;
        bool m_bReplace;
    };
    // Passage state counts only together with the behaviour. A patrol is replaceable even at mhIN
    // with collision skipped, while a factory exit blocks at mhOUT but not at mhFIRST. A harvest
    // at mhIN blocks on the accumulation phase or on m_bComeIn; at mhFIRST neither matters, but
    // skipped collision blocks.
    const SCase aCases[] = {
        {tubPATROL_TO_POINT, mhIN, 1, hpHARVEST, 0, true},
        {tubOUT_BIRTHHOUSE, mhFIRST, 0, hpHARVEST, 0, false},
        {tubOUT_FACTORY, mhFIRST, 0, hpHARVEST, 0, true},
        {tubOUT_FACTORY, mhOUT, 0, hpHARVEST, 0, false},
        {tubTAKE_LADDER, mhFIRST, 1, hpHARVEST, 0, false},
        {tubIN_FACTORY, mhIN, 0, hpHARVEST, 0, true},
        {tubHARVEST, mhIN, 0, hpACCUMULATION, 0, false},
        {tubHARVEST, mhIN, 0, hpHARVEST, 0, true},
        {tubHARVEST, mhIN, 0, hpHARVEST, 1, false},
        {tubHARVEST, mhFIRST, 0, hpACCUMULATION, 1, true},
        {tubHARVEST, mhFIRST, 1, hpHARVEST, 0, false},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(::testing::Message() << test.m_nBehaviour << " " << test.m_nPassage);
        // Each row writes all five fields, so nothing carries over from the row before.
        ai.m_tubBehaviour = test.m_nBehaviour;
        ai.m_Unit.m_StateMovingInHouse = test.m_nPassage;
        ai.m_bSkipCollision = test.m_bSkipCollision;
        ai.m_HarvestPhase = test.m_nHarvestPhase;
        ai.m_Harvest.m_bComeIn = test.m_bComeIn;
        EXPECT_EQ(ai.CanReplaceOrders(), test.m_bReplace);
    }
}
