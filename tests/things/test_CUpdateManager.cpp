#include "AgentTestHarness.h"

#include "support/WorldLinksRelay.h"
#include "things/CScheduleRing.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
class UpdateManager : public ::testing::Test
{
protected:
    CUpdateManager& Manager() { return *m_World.m_pManager; }

    // An agent of the given row, scheduled.
    CTestAgent* Spawn(const std::string& strName, int nRow)
    {
        auto* pAgent = new CTestAgent(strName, nRow);
        pAgent->Schedule();
        return pAgent;
    }

    // The ticks (1-based) in which the agent was updated over nTicks frames of dt.
    static std::vector<int> TicksUpdated(CAgentTestWorld& world, CTestAgent* pAgent, int nTicks, double dt)
    {
        std::vector<int> aTicks;
        for (int i = 1; i <= nTicks; ++i)
        {
            int nBefore = pAgent->m_nUpdates;
            world.Tick(dt);
            EXPECT_LE(pAgent->m_nUpdates - nBefore, 1) << "tick " << i;
            if (pAgent->m_nUpdates > nBefore)
                aTicks.push_back(i);
        }
        return aTicks;
    }

    CAgentTestWorld m_World;
};

TEST_F(UpdateManager, RingsHaveOneSlotPerStepPlusOne)
{
    const int aDefault[] = {1, 5, 9, 21, 41, 161};
    for (int i = 0; i < CScheduleRing::ROW_COUNT; ++i)
        EXPECT_EQ(Manager().GetRings().GetSlotCount(i), aDefault[i]) << "row " << i;

    EXPECT_TRUE(Manager().SetStep(0.05f));
    const int aCoarse[] = {1, 3, 5, 11, 21, 81};
    for (int i = 0; i < CScheduleRing::ROW_COUNT; ++i)
        EXPECT_EQ(Manager().GetRings().GetSlotCount(i), aCoarse[i]) << "row " << i;

    EXPECT_FALSE(Manager().SetStep(0.0f));
    EXPECT_FALSE(Manager().SetStep(-1.0f));
    EXPECT_FALSE(Manager().SetStep(1e-9f));
    EXPECT_EQ(Manager().GetStep(), 0.05f);
}

// At 0.03 s a frame the window holds 6 slots and the rings move 2 slots a tick. A run entry goes
// back to its ring's last slot (offset c - 1 of a ring of c slots) and runs again in the tick
// whose window reaches it: every ceil((c - 6) / 2) + 1 ticks, or in every tick when the whole ring
// fits in the window.
TEST_F(UpdateManager, EachRowRunsAtItsOwnInterval)
{
    struct SCase
    {
        int nRow;
        int nInterval;
    };
    const SCase aCases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 9}, {4, 19}, {5, 79}};
    std::vector<CTestAgent*> apAgents;
    for (const SCase& c : aCases)
        apAgents.push_back(Spawn("row" + std::to_string(c.nRow), c.nRow));

    std::vector<std::vector<int>> aTicks(apAgents.size());
    for (int i = 1; i <= 400; ++i)
    {
        std::vector<int> aBefore;
        for (CTestAgent* pAgent : apAgents)
            aBefore.push_back(pAgent->m_nUpdates);
        m_World.Tick(0.03);
        for (size_t j = 0; j < apAgents.size(); ++j)
        {
            ASSERT_LE(apAgents[j]->m_nUpdates - aBefore[j], 1) << "updated twice in tick " << i;
            if (apAgents[j]->m_nUpdates > aBefore[j])
                aTicks[j].push_back(i);
        }
    }
    for (size_t j = 0; j < apAgents.size(); ++j)
    {
        SCOPED_TRACE(apAgents[j]->m_strName);
        ASSERT_GE(aTicks[j].size(), 3u);
        for (size_t k = 1; k < aTicks[j].size(); ++k)
            EXPECT_EQ(aTicks[j][k] - aTicks[j][k - 1], aCases[j].nInterval) << "run " << k;
    }
    // Update gets the time since the agent's own last update, not the frame time.
    EXPECT_NEAR(apAgents[4]->m_fLastGameDt, 19 * 0.03, 1e-4);
    EXPECT_NEAR(apAgents[4]->m_fLastAppDt, 19 * 0.03, 1e-4);
}

TEST_F(UpdateManager, RowZeroRunsEveryTickAndTheRingsMoveWhileTheGameIsPaused)
{
    CTestAgent* pAgent = Spawn("zero", prEVERY_TICK);
    CTestAgent* pSlow = Spawn("slow", prSECOND);
    int nCurrent = Manager().GetRings().GetCurrent(prSECOND);
    m_World.m_Clock.dGameSpeed = 0.0; // no game time passes; the application clock goes on
    for (int i = 0; i < 5; ++i)
        m_World.Tick(0.03);
    EXPECT_EQ(pAgent->m_nUpdates, 5);
    EXPECT_EQ(pAgent->m_fLastGameDt, 0.0f);
    EXPECT_EQ(Manager().GetRings().GetCurrent(prSECOND), (nCurrent + 5) % 41);
    EXPECT_EQ(pSlow->m_nUpdates, 0);
    // The window is one slot and the ring moves one slot a tick: from offset 40 the slow agent
    // comes round 40 ticks after it was made.
    std::vector<int> aTicks = TicksUpdated(m_World, pSlow, 40, 0.03);
    EXPECT_EQ(aTicks, std::vector<int>({36}));
}

TEST_F(UpdateManager, AWindowLargerThanTheRingRunsEveryAgentOnce)
{
    std::vector<CTestAgent*> apAgents;
    for (int nRow = 0; nRow < prCOUNT; ++nRow)
        for (int i = 0; i < 7; ++i)
            apAgents.push_back(Spawn("a", nRow));
    m_World.m_Clock.dGameSpeed = 50.0; // window of 5 s of slots: wider than every ring
    m_World.Tick(0.1);
    for (CTestAgent* pAgent : apAgents)
        EXPECT_EQ(pAgent->m_nUpdates, 1);
    EXPECT_EQ(Manager().GetUpdatedCount(), static_cast<int>(apAgents.size()));
    m_World.Tick(0.1);
    for (CTestAgent* pAgent : apAgents)
        EXPECT_EQ(pAgent->m_nUpdates, 2);
}

TEST_F(UpdateManager, AnAgentCreatedDuringATickIsUpdatedInThatTick)
{
    CTestAgent* pChild = nullptr;
    CTestAgent* pMaker = Spawn("maker", prHALF);
    pMaker->m_fnOnUpdate = [&](CTestAgent*)
    {
        if (pChild == nullptr)
            pChild = Spawn("child", prEVERY_TICK); // row 0 was walked before row 3
    };
    while (pMaker->m_nUpdates == 0)
        m_World.Tick(0.03);
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->m_nUpdates, 1);
    EXPECT_EQ(EventsStartingWith("update"), std::vector<std::string>({"update maker", "update child"}));
}

TEST_F(UpdateManager, TheCameraThingRunsFirstAndOnce)
{
    static CTestThing* s_pBound = nullptr;
    CTestAgent* pOther = Spawn("other", prEVERY_TICK);
    auto* pThing = new CTestThing("bound", prEVERY_TICK);
    pThing->Schedule();
    s_pBound = pThing;
    struct SCamera : CWorldLinksRelay
    {
        CThing* GetCameraThing() override { return s_pBound; }
        void UpdateCamera() override { TestEventLog().push_back("camera"); }
    } camera;
    TestEventLog().clear();
    m_World.Tick(0.03);
    m_World.Tick(0.03);
    EXPECT_EQ(TestEventLog(), std::vector<std::string>({"update bound", "camera", "update other",
                                                        "update bound", "camera", "update other"}));
    EXPECT_EQ(pOther->m_nUpdates, 2);
    s_pBound = nullptr;
}

TEST_F(UpdateManager, AThingInViewRunsEveryTickAndAtItsPeriodOutOfView)
{
    // The visibility collection runs right after the camera's step; the camera link stands in
    // for it here.
    static CUpdateManager* s_pManager = nullptr;
    static CTestAgent* s_pVisible = nullptr;
    s_pManager = &Manager();
    CTestAgent* pAgent = Spawn("seen", prFOUR_SECONDS);
    s_pVisible = pAgent;
    struct SCamera : CWorldLinksRelay
    {
        void UpdateCamera() override
        {
            if (s_pVisible != nullptr)
                s_pManager->MoveToRowZero(s_pVisible);
        }
    } camera;
    std::vector<int> aInView = TicksUpdated(m_World, pAgent, 10, 0.03);
    EXPECT_EQ(aInView, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    s_pVisible = nullptr;
    std::vector<int> aOutOfView = TicksUpdated(m_World, pAgent, 200, 0.03);
    ASSERT_GE(aOutOfView.size(), 2u);
    // The last run in view put the entry back in its own row.
    EXPECT_EQ(aOutOfView[0], 79);
    EXPECT_EQ(aOutOfView[1] - aOutOfView[0], 79);
}

TEST_F(UpdateManager, ChangingTheStepMovesEveryAgentToRowZeroOnce)
{
    CTestAgent* pAgent = Spawn("slow", prFOUR_SECONDS);
    m_World.Tick(0.03);
    EXPECT_EQ(pAgent->m_nUpdates, 0);
    ASSERT_TRUE(Manager().SetStep(0.025f));
    EXPECT_EQ(Manager().GetRowEntryCount(0), 1);
    m_World.Tick(0.03);
    EXPECT_EQ(pAgent->m_nUpdates, 1);
    EXPECT_EQ(Manager().GetRowEntryCount(prFOUR_SECONDS), 1);
}

TEST_F(UpdateManager, AnAgentDestroyingItselfStaysValidUntilItsUpdateReturns)
{
    CTestAgent* pAgent = Spawn("self", prEVERY_TICK);
    CTestAgent* pChild = new CTestAgent("child", prEVERY_TICK);
    pChild->Schedule();
    pChild->AttachToParent(pAgent);
    bool bRemovedInside = true;
    pAgent->m_fnOnUpdate = [&](CTestAgent* pSelf)
    {
        pSelf->Delete();
        bRemovedInside = pSelf->m_bRemoved;
        pSelf->m_nPeriod = prEVERY_TICK; // still a live object
    };
    m_World.Tick(0.03);
    EXPECT_FALSE(bRemovedInside);
    // Destroyed right after Update: the child first, and the rest of the tree did not run.
    EXPECT_EQ(TestEventLog(), std::vector<std::string>({"update self", "remove child", "delete child",
                                                        "remove self", "delete self"}));
    EXPECT_EQ(Manager().GetAgentCount(), 0);
    EXPECT_EQ(Manager().GetParkedCount(), 0);
}

TEST_F(UpdateManager, AStillReferencedAgentIsParkedUntilTheOthersLetGo)
{
    CTestAgent* pAgent = Spawn("held", prEVERY_TICK);
    pAgent->AddRef(); // another holder
    pAgent->Delete();
    EXPECT_TRUE(pAgent->m_bRemoved);
    EXPECT_EQ(Manager().GetParkedCount(), 1);
    EXPECT_EQ(Manager().GetAgentCount(), 0);
    m_World.Tick(0.03);
    EXPECT_EQ(pAgent->m_nUpdates, 0); // parked agents are not run
    EXPECT_TRUE(EventsStartingWith("delete").empty());

    pAgent->Release(); // only the parked reference is left
    EXPECT_TRUE(EventsStartingWith("delete").empty());
    m_World.Tick(0.03);
    EXPECT_EQ(EventsStartingWith("delete"), std::vector<std::string>({"delete held"}));
    EXPECT_EQ(Manager().GetParkedCount(), 0);
}

TEST_F(UpdateManager, AnUnreferencedAgentIsDeletedAtOnce)
{
    CTestAgent* pAgent = Spawn("free", prSECOND);
    pAgent->Delete();
    EXPECT_EQ(TestEventLog(), std::vector<std::string>({"remove free", "delete free"}));
    EXPECT_EQ(Manager().GetParkedCount(), 0);
}

TEST_F(UpdateManager, DestroyingAParentDeletesItsChildrenFirst)
{
    CTestAgent* pParent = Spawn("parent", prSECOND);
    for (const char* pszName : {"a", "b"})
    {
        auto* pChild = new CTestAgent(pszName, prSECOND);
        pChild->Schedule();
        pChild->AttachToParent(pParent);
    }
    EXPECT_EQ(Manager().GetRings().CountAll(), 1); // the tree shares the root's entry
    pParent->Delete();
    EXPECT_EQ(TestEventLog(), std::vector<std::string>({"remove a", "delete a", "remove b", "delete b",
                                                        "remove parent", "delete parent"}));
    EXPECT_EQ(Manager().GetRings().CountAll(), 0);
    EXPECT_EQ(Manager().GetAgentCount(), 0);
}

TEST_F(UpdateManager, AnAttachedTreeRunsAtTheShortestPeriodOfItsLastRun)
{
    CTestAgent* pRoot = Spawn("root", prFOUR_SECONDS);
    CTestAgent* pChild = new CTestAgent("child", prFOUR_SECONDS);
    pChild->Schedule();
    pChild->AttachToParent(pRoot);
    EXPECT_EQ(pChild->m_pScheduleEntry, nullptr);
    EXPECT_EQ(pRoot->m_dwClassBits, static_cast<uint32_t>(cbAGENT));

    // Let the tree run once, then ask for every tick from the child.
    while (pRoot->m_nUpdates == 0)
        m_World.Tick(0.03);
    EXPECT_EQ(pChild->m_nUpdates, 1);
    pChild->m_nPeriod = prEVERY_TICK;
    while (pRoot->m_nUpdates == 1)
        m_World.Tick(0.03);
    // That run saw the child ask for row 0: from now on the whole tree runs every tick.
    std::vector<int> aTicks = TicksUpdated(m_World, pRoot, 5, 0.03);
    EXPECT_EQ(aTicks, std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(pChild->m_nUpdates, pRoot->m_nUpdates);

    // Detached, the child gets an entry of its own again.
    pChild->DetachFromParent();
    ASSERT_NE(pChild->m_pScheduleEntry, nullptr);
    EXPECT_EQ(Manager().GetRings().CountAll(), 2);
    EXPECT_TRUE(pRoot->m_aChildren.GetSize() == 0);
}

TEST_F(UpdateManager, AgentsAttachedDuringARunAreUpdatedInThatRun)
{
    CTestAgent* pRoot = Spawn("root", prEVERY_TICK);
    CTestAgent* pLate = new CTestAgent("late", prFOUR_SECONDS);
    pLate->Schedule();
    pRoot->m_fnOnUpdate = [&](CTestAgent*)
    {
        if (pLate->m_pParent == nullptr)
            pLate->AttachToParent(pRoot);
    };
    m_World.Tick(0.03);
    EXPECT_EQ(EventsStartingWith("update"), std::vector<std::string>({"update root", "update late"}));
    m_World.Tick(0.03);
    EXPECT_EQ(pLate->m_nUpdates, 2);
}

TEST_F(UpdateManager, KindCountersFollowTheClassBits)
{
    struct SCase
    {
        uint32_t dwBits;
        int (CUpdateManager::*pfnGet)() const;
    };
    const SCase aCases[] = {
        {cbENTITY, &CUpdateManager::GetEntityCount},
        {cbENTITY | cbMISSILE, &CUpdateManager::GetMissileCount},
        {cbFIRE, &CUpdateManager::GetFireCount},
        {cbENTITY_SHADOW, &CUpdateManager::GetShadowCount},
        {cbBITMAP_MORPH, &CUpdateManager::GetBitmapMorphCount},
        {cbBITMAP_MORPH | cbCOLOR_MORPH, &CUpdateManager::GetColorMorphCount},
        {cbBITMAP_MORPH | cbLIGHT_MORPH, &CUpdateManager::GetLightMorphCount},
        {cbGRID_TEST, &CUpdateManager::GetGridTestCount},
    };
    for (const SCase& c : aCases)
    {
        auto* pAgent = new CTestAgent("k", prSECOND);
        pAgent->m_dwClassBits |= c.dwBits;
        pAgent->Schedule();
        EXPECT_EQ((Manager().*c.pfnGet)(), 1) << std::hex << c.dwBits;
        pAgent->Delete();
        EXPECT_EQ((Manager().*c.pfnGet)(), 0) << std::hex << c.dwBits;
    }
    auto* pMissile = new CTestAgent("m", prSECOND);
    pMissile->m_dwClassBits |= cbENTITY | cbMISSILE;
    pMissile->Schedule();
    EXPECT_EQ(Manager().GetEntityCount(), 1);
    EXPECT_EQ(Manager().GetAgentCount(), 1);
    Manager().ReleaseAll();
    EXPECT_EQ(Manager().GetEntityCount(), 0);
    EXPECT_EQ(Manager().GetAgentCount(), 0);
}

TEST_F(UpdateManager, ReleaseAllFreesEveryAgentAndItsTree)
{
    static int s_nHolderCalls = 0;
    struct SHolders : CWorldLinksRelay
    {
        void ReleaseWorldHolders() override { ++s_nHolderCalls; }
    } holders;
    CTestAgent* pRoot = Spawn("root", prSECOND);
    auto* pChild = new CTestAgent("child", prSECOND);
    pChild->Schedule();
    pChild->AttachToParent(pRoot);
    CTestAgent* pParked = Spawn("parked", prSECOND);
    pParked->AddRef();
    pParked->Delete();
    pParked->Release(); // only the scheduler holds it now, parked
    Manager().ReleaseAll();
    EXPECT_EQ(s_nHolderCalls, 1);
    std::vector<std::string> aDeleted = EventsStartingWith("delete");
    std::sort(aDeleted.begin(), aDeleted.end());
    EXPECT_EQ(aDeleted, std::vector<std::string>({"delete child", "delete parked", "delete root"}));
    EXPECT_EQ(Manager().GetRings().CountAll(), 0);
    EXPECT_EQ(Manager().GetParkedCount(), 0);
}

TEST_F(UpdateManager, BalancingSpreadsARowWithoutDelayingAnyone)
{
    // Two hundred agents made in one tick all land in the ring's last slot; left alone they would
    // all run in tick 19. Balancing moves them to earlier slots only.
    std::vector<CTestAgent*> apAgents;
    for (int i = 0; i < 200; ++i)
        apAgents.push_back(Spawn("a", prSECOND));
    TestEventLog().reserve(1000);
    std::vector<int> aFirstRun(apAgents.size(), 0);
    for (int nTick = 1; nTick <= 19; ++nTick)
    {
        m_World.Tick(0.03);
        for (size_t i = 0; i < apAgents.size(); ++i)
            if (aFirstRun[i] == 0 && apAgents[i]->m_nUpdates > 0)
                aFirstRun[i] = nTick;
    }
    int nEarly = 0;
    for (size_t i = 0; i < apAgents.size(); ++i)
    {
        EXPECT_GE(apAgents[i]->m_nUpdates, 1);
        if (aFirstRun[i] < 19)
            ++nEarly;
    }
    EXPECT_GT(nEarly, 100);
    EXPECT_LT(Manager()
                  .GetRings()
                  .GetSlot(prSECOND, (Manager().GetRings().GetCurrent(prSECOND) + 40) % 41)
                  .GetSize(),
              200);
}

TEST(ScheduleRing, TheWalkedSlotShowsWhatNextGivesLaterInTheSameSlot)
{
    // One slot of row 0 with 300 entries (past the size at which a full slot doubles), walked by
    // a window of one slot: k places from the walked slot's end stands the entry Next returns k
    // calls later; past the slot's start, nothing of this walk.
    CScheduleRing ring;
    ASSERT_TRUE(ring.Build(0.025f));
    std::vector<SScheduleEntry> aEntries(300);
    for (SScheduleEntry& entry : aEntries)
        ring.Insert(&entry, 0);
    EXPECT_EQ(ring.GetWalkedSlot(), nullptr); // no walk yet
    ring.BeginIteration(1);
    std::vector<const SScheduleEntry*> aPeeked;
    std::vector<const SScheduleEntry*> aGiven;
    while (true)
    {
        const CDynArray<SScheduleEntry*>* pSlot = ring.GetWalkedSlot();
        aPeeked.push_back(pSlot != nullptr && pSlot->GetSize() > 3 ? (*pSlot)[pSlot->GetSize() - 4]
                                                                   : nullptr);
        const SScheduleEntry* pEntry = ring.Next();
        if (pEntry == nullptr)
            break;
        aGiven.push_back(pEntry);
    }
    EXPECT_EQ(ring.GetWalkedSlot(), nullptr) << "the walk has ended";
    ASSERT_EQ(aGiven.size(), aEntries.size());
    for (size_t i = 0; i + 3 < aGiven.size(); ++i)
        EXPECT_EQ(aPeeked[i], aGiven[i + 3]) << i;
    for (size_t i = aGiven.size() - 3; i < aPeeked.size(); ++i)
        EXPECT_EQ(aPeeked[i], nullptr) << i;
}
} // namespace

// Relaid entries are new records in the order given; every ring keeps its slots and their order,
// so the updates that follow come as they would have.
TEST_F(UpdateManager, RelaidEntriesKeepEveryRowSlotAndPlaceInIt)
{
    std::vector<CTestThing*> apThings;
    for (int i = 0; i < 120; ++i)
    {
        auto* pThing = new CTestThing("t" + std::to_string(i), i % CScheduleRing::ROW_COUNT);
        pThing->Schedule();
        apThings.push_back(pThing);
    }
    for (int i = 0; i < 7; ++i)
        m_World.Tick(0.03);
    auto rings = [this]
    {
        std::vector<std::vector<const CAgent*>> aSlots;
        const CScheduleRing& ring = Manager().GetRings();
        for (int nRow = 0; nRow < CScheduleRing::ROW_COUNT; ++nRow)
            for (int nSlot = 0; nSlot < ring.GetSlotCount(nRow); ++nSlot)
            {
                std::vector<const CAgent*>& aAgents = aSlots.emplace_back();
                for (const SScheduleEntry* pEntry : ring.GetSlot(nRow, nSlot))
                    aAgents.push_back(pEntry->m_pAgent);
            }
        return aSlots;
    };
    const auto before = rings();
    std::set<const SScheduleEntry*> old;
    for (CTestThing* pThing : apThings)
        old.insert(pThing->m_pScheduleEntry);

    // Backwards, and a thing without an entry of its own among them.
    CDynArray<CThing*> aOrder(128, 16);
    for (auto it = apThings.rbegin(); it != apThings.rend(); ++it)
        aOrder.Add(*it);
    CTestThing unscheduled("none");
    aOrder.Add(&unscheduled);
    ASSERT_TRUE(Manager().RelayEntries(aOrder));
    EXPECT_EQ(rings(), before);
    for (CTestThing* pThing : apThings)
    {
        // A record of its own, taken while the old ones were still held (in a pool with no free
        // records, the next ones in memory).
        const SScheduleEntry* pEntry = pThing->m_pScheduleEntry;
        EXPECT_FALSE(old.count(pEntry));
        EXPECT_EQ(pEntry->m_pAgent, pThing);
        EXPECT_EQ(Manager().GetRings().GetSlot(pEntry->m_nRow, pEntry->m_nSlot)[pEntry->m_nIndex], pEntry);
    }
    EXPECT_EQ(unscheduled.m_pScheduleEntry, nullptr);

    // Every thing still runs at its period.
    for (int i = 0; i < 200; ++i)
        m_World.Tick(0.03);
    for (CTestThing* pThing : apThings)
        EXPECT_GT(pThing->m_nUpdates, 1) << pThing->m_strName;
}
