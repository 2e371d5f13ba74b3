// Order entry and the order queue: replacing and appending, patrol points joining one patrol, an
// order waiting behind an exit, cancelling aboard, hold position, refused starts that change
// nothing, failing queued orders dropped, the references the queue holds, and abandoning a vehicle
// whose passengers cannot all get out.

#include "OrderTestGame.h"

#include "world/CWorld.h"

namespace
{

// Gives each test two knights of opposing owners, four units apart, and helpers that read the
// queue. The running order stays at the front of the queue while it runs, so the helpers see it as
// well as the waiting ones.
class OrderQueue : public COrderTestGame
{
protected:
    void SetUp() override
    {
        COrderTestGame::SetUp();
        m_pKnight = Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pEnemy = Spawn("Aldor_Knight", 2, 84.0f, 50.0f);
    }

    // Lists the order codes from front to back, so one comparison checks both the length and the
    // sequence of the queue.
    static std::vector<int> Codes(const CAICinematic& ai)
    {
        std::vector<int> aCodes;
        for (const SAIOrder& order : ai.m_aBehaviorPhase)
            aCodes.push_back(order.m_tub);
        return aCodes;
    }
    // Compares coordinates exactly, because a place should pass through the queue unchanged, and
    // requires the owner to be -1.
    static void ExpectPlace(const SNavPoint& point, float x, float y)
    {
        EXPECT_EQ(point.x, x);
        EXPECT_EQ(point.y, y);
        EXPECT_EQ(point.m_nOwner, -1);
    }

    CEntity* m_pKnight = nullptr;
    CEntity* m_pEnemy = nullptr;
};

} // namespace

TEST_F(OrderQueue, AReplacingOrderRunsAtOnceAndAnAppendedOneWaits)
{
    CAICinematic& ai = AI(m_pKnight);
    const SNavPoint a = Place(82.0f, 54.0f), b = Place(86.0f, 58.0f);
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, 0, false, 0));
    EXPECT_EQ(ai.m_tubBehaviour, tubPATROL_TO_POINT);
    ExpectPlace(ai.m_TargetPoint, 82.0f, 54.0f);
    // The fourth argument appends. The target must stay at the first place until that walk is
    // complete.
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &b, 0, true, 0));
    EXPECT_EQ(Codes(ai), (std::vector<int>{tubPATROL_TO_POINT, tubPATROL_TO_POINT}));
    ExpectPlace(ai.m_TargetPoint, 82.0f, 54.0f);
    // The first is done: the second runs.
    ai.CompleteBehaviour();
    EXPECT_EQ(Codes(ai), (std::vector<int>{tubPATROL_TO_POINT}));
    ExpectPlace(ai.m_TargetPoint, 86.0f, 58.0f);
    // Then the unit guards where it is.
    ai.CompleteBehaviour();
    // The closing guard is a fallback and not an order: it runs with an empty queue.
    EXPECT_TRUE(ai.m_aBehaviorPhase.IsEmpty());
    EXPECT_EQ(ai.m_tubBehaviour, tubPATROL_STAY);
    // A walk's value is the facing at its end.
    SAIOrder facing;
    // The angle travels packed in the order's value. -90 is wrapped to -90 + 360 = 270, and NaN
    // ends as -1, which no wrapped angle can equal.
    SetOrderAngle(facing, -90.0f);
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, facing.m_nValue, false, 0));
    EXPECT_EQ(ai.m_fStayDirection, 270.0f);
    SetOrderAngle(facing, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, facing.m_nValue, false, 0));
    EXPECT_EQ(ai.m_fStayDirection, -1.0f);
}

TEST_F(OrderQueue, TwoPatrolOrdersMakeOnePatrolFromTheTargetThroughBothPlaces)
{
    CAICinematic& ai = AI(m_pKnight);
    // Taken before any order, because the patrol begins at the target point the unit had then and
    // the orders may move it.
    const SNavPoint start = ai.m_TargetPoint;
    const SNavPoint a = Place(82.0f, 54.0f), b = Place(86.0f, 58.0f);
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_PPM, &a, 0, false, 0));
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_PPM, &b, 0, true, 0));
    // The second patrol order adds its place to the first one's list instead of queueing: one
    // entry with three points, the start, a and b.
    ASSERT_EQ(Codes(ai), (std::vector<int>{tubPATROL_PPM}));
    const CDynArray<SNavPoint>* pList = ai.m_aBehaviorPhase[0].m_pPatrolPoints;
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->GetSize(), 3);
    EXPECT_EQ((*pList)[0].x, start.x);
    EXPECT_EQ((*pList)[0].y, start.y);
    ExpectPlace((*pList)[1], 82.0f, 54.0f);
    ExpectPlace((*pList)[2], 86.0f, 58.0f);
    // The running patrol walks the same three points, from the second.
    ASSERT_EQ(ai.m_aPatrolPoints.GetSize(), 3);
    ExpectPlace(ai.m_aPatrolPoints[2], 86.0f, 58.0f);
    // Point 0 is where the unit already stands, so the walk heads for index 1 first.
    EXPECT_EQ(ai.m_nPatrolPoint, 1);
    // A finished patrol keeps running.
    ai.m_aBehaviorPhase.Clear();
    // With the queue emptied by hand there is nothing to go on to. A walk would fall back to
    // guarding here, but the patrol stays.
    ai.CompleteBehaviour();
    EXPECT_EQ(ai.m_tubBehaviour, tubPATROL_PPM);
}

TEST_F(OrderQueue, AnOrderDuringAFactoryExitWaitsUntilTheExitIsDone)
{
    CAICinematic& ai = AI(m_pKnight);
    // The exit is set up by hand, so queue entry, behaviour and passage state must all agree, as
    // they would for a unit really leaving.
    SAIOrder exit;
    exit.m_tub = tubOUT_FACTORY;
    ASSERT_GE(ai.m_aBehaviorPhase.Append(exit), 0);
    ai.m_tubBehaviour = tubOUT_FACTORY;
    ai.m_Unit.m_StateMovingInHouse = mhOUT;
    EXPECT_FALSE(ai.CanReplaceOrders());
    const SNavPoint a = Place(82.0f, 54.0f);
    // This order asks to replace, yet it is queued behind the exit because the unit is
    // mid-passage.
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, 0, false, 0));
    EXPECT_EQ(ai.m_tubBehaviour, tubOUT_FACTORY);
    EXPECT_EQ(Codes(ai), (std::vector<int>{tubOUT_FACTORY, tubPATROL_TO_POINT}));
    // At mhFIRST the exit no longer blocks, so completing it removes its entry and starts the
    // waiting walk.
    ai.m_Unit.m_StateMovingInHouse = mhFIRST;
    ai.CompleteBehaviour();
    EXPECT_EQ(ai.m_tubBehaviour, tubPATROL_TO_POINT);
    EXPECT_EQ(Codes(ai), (std::vector<int>{tubPATROL_TO_POINT}));
}

TEST_F(OrderQueue, CancelLeavesAPassengerAboardWithAPendingGuard)
{
    CAICinematic& ai = AI(m_pKnight);
    ai.m_tubBehaviour = tubPASSENGER;
    ai.CancelOrders();
    EXPECT_EQ(ai.m_tubBehaviour, tubPASSENGER);
    // Cancelling cannot end the ride, so the guard is queued instead of started, with a zero place
    // and no entity.
    ASSERT_EQ(Codes(ai), (std::vector<int>{tubPATROL_STAY}));
    ExpectPlace(ai.m_aBehaviorPhase[0].m_Target, 0.0f, 0.0f);
    EXPECT_EQ(ai.m_aBehaviorPhase[0].m_pEntity, nullptr);

    // A unit standing outside guards at once, with nothing queued.
    CAICinematic& enemy = AI(m_pEnemy);
    const SNavPoint a = Place(82.0f, 54.0f);
    ASSERT_TRUE(enemy.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, 0, false, 0));
    enemy.CancelOrders();
    EXPECT_EQ(enemy.m_tubBehaviour, tubPATROL_STAY);
    EXPECT_TRUE(enemy.m_aBehaviorPhase.IsEmpty());
}

TEST_F(OrderQueue, HoldPositionSparesAWorkersHarvestButStopsASoldier)
{
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 78.0f, 46.0f);
    CEntity* pTree = Spawn("Tree_Pine", -1, 74.0f, 42.0f, false);
    // The harvest must really be running first, or the checks after the stance change would prove
    // nothing.
    ASSERT_TRUE(AI(pWorker).SetNewBehaviorOnEntity(tubHARVEST, pTree, false, 0, 0));
    ASSERT_EQ(AI(pWorker).m_tubBehaviour, tubHARVEST);
    EXPECT_EQ(AI(pWorker).m_Harvest.m_nResourceType, 1);
    AI(pWorker).SetAggressive(agHOLD_POSITION);
    EXPECT_EQ(AI(pWorker).m_nAggressiveMode, agHOLD_POSITION);
    EXPECT_EQ(AI(pWorker).m_tubBehaviour, tubHARVEST);
    EXPECT_EQ(AI(pWorker).m_aBehaviorPhase.GetSize(), 1);

    const SNavPoint a = Place(82.0f, 54.0f);
    ASSERT_TRUE(AI(m_pKnight).SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, 0, false, 0));
    // The same call that left the worker's harvest alone ends the soldier's walk and empties his
    // queue.
    AI(m_pKnight).SetAggressive(agHOLD_POSITION);
    EXPECT_EQ(AI(m_pKnight).m_tubBehaviour, tubPATROL_STAY);
    EXPECT_TRUE(AI(m_pKnight).m_aBehaviorPhase.IsEmpty());
}

TEST_F(OrderQueue, ARefusedStartReturnsFalseAndChangesNothing)
{
    // One gear: the check skips the place, the shot's own place test refuses it.
    CEntity* pPost = Spawn("Wolf", 1, 70.0f, 60.0f);
    CAICinematic& ai = AI(pPost);
    // A behaviour other than the default guard, so that a refused start that fell back to guarding
    // would show.
    ASSERT_TRUE(ai.SetNewBehavior(tubSIMPLE_STAY, false));
    const std::vector<int> aBefore = Codes(ai);
    const SNavPoint outside = Place(-500.0f, -500.0f);
    // The check has to accept the order, or the refusal below would come from it and the start
    // itself would go untested.
    ASSERT_TRUE(ai.CheckOrder(tubFIRE_ON_POINT, nullptr, &outside, 0, false));
    EXPECT_FALSE(ai.SetNewBehaviorAtPoint(tubFIRE_ON_POINT, &outside, 0, false, 0));
    EXPECT_EQ(ai.m_tubBehaviour, tubSIMPLE_STAY);
    EXPECT_EQ(Codes(ai), aBefore);

    // A storage harvest without a load to deliver.
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 78.0f, 46.0f);
    CEntity* pHouse = Spawn("Aldor_House", 1, 100.0f, 80.0f, false);
    // A refused start must also give back any reference it took on the target, so the count is
    // compared before and after.
    const int nRefs = pHouse->GetRefCount();
    EXPECT_FALSE(AI(pWorker).SetNewBehaviorOnEntity(tubHARVEST, pHouse, false, 0, 0));
    EXPECT_EQ(AI(pWorker).m_tubBehaviour, tubPATROL_STAY);
    EXPECT_TRUE(AI(pWorker).m_aBehaviorPhase.IsEmpty());
    EXPECT_EQ(pHouse->GetRefCount(), nRefs);
}

TEST_F(OrderQueue, AQueuedOrderThatCanNoLongerStartIsDroppedForTheNext)
{
    CAICinematic& ai = AI(m_pKnight);
    const SNavPoint a = Place(82.0f, 54.0f), b = Place(86.0f, 58.0f);
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &a, 0, false, 0));
    ASSERT_TRUE(ai.SetNewBehaviorOnEntity(tubKILL_HIM, m_pEnemy, true, 0, 0));
    ASSERT_TRUE(ai.SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &b, 0, true, 0));
    // The enemy dies only after the kill order was accepted, so the order goes stale while it
    // waits.
    m_pEnemy->m_dwEntityFlags |= efDEAD;
    // One call takes three entries down to one: the finished walk goes, the kill order fails to
    // start and is dropped, and the second walk runs.
    ai.CompleteBehaviour();
    EXPECT_EQ(ai.m_tubBehaviour, tubPATROL_TO_POINT);
    EXPECT_EQ(Codes(ai), (std::vector<int>{tubPATROL_TO_POINT}));
    ExpectPlace(ai.m_TargetPoint, 86.0f, 58.0f);
}

TEST_F(OrderQueue, TheQueueAndTheHostHoldTheTargetUntilTheyLetGo)
{
    CAICinematic& ai = AI(m_pKnight);
    const int nRefs = m_pEnemy->GetRefCount();
    ASSERT_TRUE(ai.SetNewBehaviorOnEntity(tubKILL_HIM, m_pEnemy, false, 0, 0));
    EXPECT_EQ(ai.m_pHost, m_pEnemy);
    // One reference belongs to the queue entry and one to m_pHost.
    EXPECT_EQ(m_pEnemy->GetRefCount(), nRefs + 2);
    EXPECT_TRUE(ai.HasOrderOnEntity(m_pEnemy, tubKILL_HIM));
    ASSERT_TRUE(ai.SetNewBehaviorOnEntity(tubTRACK_ENTITY, m_pEnemy, true, 5, 0));
    // A waiting order adds only its own reference; the host is taken when an order starts.
    // Cancelling must then return all three.
    EXPECT_EQ(m_pEnemy->GetRefCount(), nRefs + 3);
    ai.CancelOrders();
    EXPECT_EQ(ai.m_pHost, nullptr);
    EXPECT_EQ(m_pEnemy->GetRefCount(), nRefs);
    EXPECT_FALSE(ai.HasOrderOnEntity(m_pEnemy));
}

TEST_F(OrderQueue, AbandonAsksEachPassengerOnceEvenWhenAnExitIsRefused)
{
    CEntity* pRam = Spawn("Aldor_Ram", 1, 76.0f, 56.0f);
    CEntity* pLeaves = Spawn("Aldor_Knight", 1, 60.0f, 30.0f);
    CEntity* pStays = Spawn("Aldor_Knight", 1, 64.0f, 30.0f);
    // Both knights are put aboard by hand, by list entry and behaviour only, which leaves their
    // hosts unset.
    for (CEntity* pPassenger : {pLeaves, pStays})
    {
        AI(pRam).m_aPassengers.Add(pPassenger);
        AI(pPassenger).m_tubBehaviour = tubPASSENGER;
    }
    // Only the first knight's host is the ram: the second one's exit is refused.
    SetHost(AI(pLeaves), pRam);
    // The passenger list shrinks when an exit succeeds and keeps its entry when one is refused. A
    // loop that ran until the list was empty would never end here, and one that stepped by index
    // over the shrinking list could skip a passenger.
    AI(pRam).Abandon();
    EXPECT_EQ(AI(pLeaves).m_tubBehaviour, tubOUT_PASSENGER);
    EXPECT_EQ(AI(pStays).m_tubBehaviour, tubPASSENGER);
    ASSERT_EQ(AI(pRam).m_aPassengers.GetSize(), 1);
    EXPECT_EQ(AI(pRam).m_aPassengers.GetAt(0), pStays);
}
