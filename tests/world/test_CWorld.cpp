/*
 * Takes a world through failed and successful loads, ticks, rendering, clears and snapshots, and
 * checks the outcome from outside. Tests set fields of the bed's host as input, run ticks or
 * frames, then read the host's counters. The work done also lands in one shared event log, so
 * order is checked by comparing positions in it. The log grows until a test clears it, so the
 * ordering tests do that right before the step they measure.
 */
#include "WorldTestBed.h"

#include "core/ConsoleTestHost.h"
#include "core/Random.h"
#include "sky/CSky.h"
#include "support/TestSettings.h"
#include "things/WorldPools.h"
#include "world/CWorldSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
std::vector<std::string> Events(const std::string& strPrefix)
{
    return EventsStartingWith(strPrefix);
}

// Position of the first event equal to strEvent; the log's size when there is none.
size_t IndexOf(const std::string& strEvent)
{
    // A missing event gets the size, which no present event can have, so it fails as the smaller
    // side of a strict comparison. The last event of a chain needs its own check against the size.
    const std::vector<std::string>& aLog = TestEventLog();
    return static_cast<size_t>(std::find(aLog.begin(), aLog.end(), strEvent) - aLog.begin());
}

// Blocks held by the pools of the world's grids and scheduler.
int WorldPoolBlocks()
{
    int nBlocks = 0;
    // A pool that is not found counts as no blocks, so the sum is 0 both when the pools are gone
    // and when they are empty.
    for (EWorldPoolKind eKind : std::initializer_list<EWorldPoolKind>{
             wpkGRID_NODE_REFS, wpkGRID_TREE_NODES, wpkGRID_ENTRIES, wpkSCHEDULE_ENTRIES, wpkGRID_LIST_NODES})
        if (CWorldPoolRegistrationBase* pPool = FindWorldPool(eKind))
            nBlocks += pPool->GetBlockCount();
    return nBlocks;
}

class World : public testing::Test
{
protected:
    CWorldTestBed m_Bed;
};
} // namespace

TEST_F(World, AnUnloadedWorldDoesNothing)
{
    // The host offers an area, a camera and templates, so a world that ran a frame or a clear
    // while unloaded would leave a trace.
    m_Bed.m_Host.m_bHasArea = true;
    m_Bed.m_Host.m_bHasCamera = true;
    m_Bed.m_World.m_bDrawAreaMarkers = true;
    m_Bed.m_Host.m_nLoadedTemplates = 2;
    m_Bed.Frame();
    m_Bed.m_World.Clear(false);
    EXPECT_TRUE(TestEventLog().empty());
    EXPECT_EQ(m_Bed.m_Host.m_nTemplateHolds, 0);
    // True asks for a missing grid to be created, which must not happen before an area is loaded.
    EXPECT_EQ(m_Bed.m_World.GetThingGrid(GRID_KEY_MOBILE, true), nullptr);
}

TEST_F(World, ATerrainThatCannotBeLoadedLeavesTheWorldUnloaded)
{
    m_Bed.m_World.m_pLandscape->m_strHeightMapFile = (GetTestDataFolder() + "/Areas/Nowhere-HM.tga").c_str();
    m_Bed.m_World.LoadScenery();
    // A failed load must leave nothing half built: no grid, update manager, sound registry or AI
    // root, and no player grid on request.
    EXPECT_FALSE(m_Bed.m_World.IsLoaded());
    EXPECT_EQ(m_Bed.m_World.m_pThingGrid, nullptr);
    EXPECT_EQ(m_Bed.m_World.m_pUpdateManager, nullptr);
    EXPECT_EQ(m_Bed.m_World.GetThingGrid(3, true), nullptr);
    EXPECT_EQ(m_Bed.m_Host.m_nSoundRegistries, 0);
    EXPECT_EQ(m_Bed.m_Host.m_nAIRoots, 0);
}

TEST_F(World, LoadingTheSampleAreaBuildsTheAreasParts)
{
    m_Bed.m_Host.m_bHasCamera = true;
    m_Bed.m_Host.m_vCamera = CVector3(240.0f, 784.0f, 2.0f); // under the hill in the north-west
    m_Bed.m_Host.m_bHasArea = true;
    m_Bed.m_Host.m_bNetworkHost = true;
    // Seeded so that the test can draw the wind's numbers again below. This holds only while the
    // load draws nothing before the wind.
    SetRandomSeed(1234);
    m_Bed.LoadSampleArea();
    ASSERT_TRUE(m_Bed.m_World.IsLoaded());

    const CLandscape& landscape = *m_Bed.m_World.m_pLandscape;
    EXPECT_EQ(landscape.GetMapSize(), 1024.0f);
    EXPECT_EQ(m_Bed.Grid().GetDepth(), 6); // 1024 / 16 = 64 cells a side
    const SBoundingBox& bounds = m_Bed.m_World.m_Bounds;
    EXPECT_EQ(bounds.m_vMax.x, 1024.0f);
    float fLowest = 0.0f, fHighest = 0.0f;
    landscape.GetHeightRange(CVector3(0, 0, 0), CVector3(1024, 1024, 0), true, fLowest, fHighest);
    EXPECT_LT(fLowest, fHighest - 30.0f); // hills and a valley
    // The bounds reach 10 below the lowest ground and 100 above the highest: ground from 5 to 60
    // would give z from -5 to 160.
    EXPECT_NEAR(bounds.m_vMin.z, fLowest - 10.0f, 0.01f);
    EXPECT_NEAR(bounds.m_vMax.z, fHighest + 100.0f, 0.01f);
    // The camera started at z 2, inside the hill, and the load lifted it to 1 above the ground at
    // its x and y.
    EXPECT_NEAR(m_Bed.m_Host.m_vCamera.z, landscape.GetHeight(CVector3(240, 784, 0)) + 1.0f, 0.001f);
    EXPECT_TRUE(m_Bed.m_Host.m_bVisited);
    EXPECT_EQ(Events("alliances").size(), 1u);
    EXPECT_EQ(m_Bed.m_Host.m_nSoundRegistries, 1);
    EXPECT_EQ(m_Bed.m_Host.m_nAIRoots, 1);
    EXPECT_NE(m_Bed.m_World.GetThingGrid(GRID_KEY_MOBILE, true), nullptr);
    // With false the call only looks up, so key 4 gives null until the call with true has made the
    // grid; later lookups return that same grid.
    EXPECT_EQ(m_Bed.m_World.GetThingGrid(4, false), nullptr);
    CThingGrid* pPlayerGrid = m_Bed.m_World.GetThingGrid(4, true);
    EXPECT_NE(pPlayerGrid, nullptr);
    EXPECT_EQ(m_Bed.m_World.GetThingGrid(4, false), pPlayerGrid);

    // The wind takes two random numbers, the first for y.
    SetRandomSeed(1234);
    // Declarators are initialised from left to right, so fA takes the first number. Swapping the
    // two would swap x and y in the expected wind.
    const float fA = static_cast<float>(NextRandom()) / 32768.0f,
                fB = static_cast<float>(NextRandom()) / 32768.0f;
    EXPECT_EQ(m_Bed.m_World.m_vWind, CVector3(5.0f * fB, 5.0f * fA, 0.0f));
    // There is no wind underground, so the reload must reset the vector and not keep the one drawn
    // before.
    m_Bed.m_World.m_pSky->m_bUnderground = true;
    m_Bed.m_World.LoadScenery();
    EXPECT_EQ(m_Bed.m_World.m_vWind, CVector3());
    EXPECT_EQ(m_Bed.m_Host.m_nSoundRegistries, 1) << "the reload replaced the area's parts";
}

TEST_F(World, UpdatesInItsFixedOrder)
{
    m_Bed.LoadSampleArea();
    // The camera looks along the diagonal between the axes: the box at 200, 200 lies ahead, the
    // one at 1000, 20 far to the side.
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    // The bound thing is out of view: only the camera binding makes it visible for its update.
    CBoxThing* pBound = m_Bed.AddBox("bound", CVector3(1000.0f, 20.0f, 30.0f), CVector3(1, 1, 1));
    m_Bed.AddBox("other", CVector3(200.0f, 200.0f, 30.0f), CVector3(1, 1, 1));
    // Runs inside the box's own update, so it logs the visibility at that moment and not the one
    // after the tick.
    pBound->m_fnOnUpdate = [](CBoxThing* pThing)
    { TestEventLog().push_back(pThing->IsVisible() ? "bound visible" : "bound hidden"); };
    m_Bed.BindCamera(pBound);
    TestEventLog().clear();
    m_Bed.Update();

    EXPECT_LT(IndexOf("ai"), IndexOf("update bound"));
    EXPECT_EQ(IndexOf("update bound") + 1, IndexOf("bound visible"));
    EXPECT_LT(IndexOf("bound visible"), IndexOf("camera"));
    EXPECT_LT(IndexOf("camera"), IndexOf("update other"));
    EXPECT_LT(IndexOf("update other"), IndexOf("sounds"));
    // Being last also proves that the event exists, and through the comparisons above, that the
    // earlier ones do too.
    EXPECT_EQ(IndexOf("sounds"), TestEventLog().size() - 1);
    EXPECT_FALSE(pBound->IsVisible()) << "the collection found it out of view";
}

TEST_F(World, ThingsComingIntoViewRunInTheOrderTheirScheduleEntriesStood)
{
    // Boxes of every period (two sharing each row, so slots hold several) wait out of view until
    // their entries lie scattered over the rings; one box runs every tick wherever it is. Then the
    // camera turns to them all at once: the newcomers go to the every-tick row in the order their
    // entries stood (row, place in the ring, place in the slot), and the row is walked from its
    // end, so they run in the reverse of that order.
    m_Bed.LoadSampleArea();
    // Turned 180 degrees from the view used later, so the boxes start behind the camera.
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 225.0f, -5.0f, 1000.0f);
    std::vector<CBoxThing*> aBoxes;
    const int aPeriods[] = {prTENTH, prFOUR_SECONDS, 0, prTENTH, 2, 3, prFOUR_SECONDS, 4, 2, 3, 4};
    for (int i = 0; i < static_cast<int>(std::size(aPeriods)); ++i)
    {
        // The period first: the box is filed in its row as it is added.
        CBoxThing* pBox = new CBoxThing("box" + std::to_string(i));
        pBox->m_nPeriod = aPeriods[i];
        pBox->AddToWorld(CVector3(200.0f + 7.0f * static_cast<float>(i), 200.0f, 30.0f), CMatrix3(),
                         CVector3(1, 1, 1), false);
        aBoxes.push_back(pBox);
    }
    // Seven ticks of growing length, 0.03 to 0.09 and 0.42 together, move the rings on unevenly so
    // that the entries scatter.
    for (int i = 0; i < 7; ++i)
        m_Bed.Update(0.03 + 0.01 * i);

    // Where an entry stood before the camera turned, in the order of comparison, with the event
    // its box will log.
    struct SKey
    {
        int m_nRow, m_nOffset, m_nIndex;
        std::string m_strName;
    };
    std::vector<SKey> aMoved;
    const CScheduleRing& rings = m_Bed.m_World.m_pUpdateManager->GetRings();
    for (CBoxThing* pBox : aBoxes)
    {
        // Read before the camera turns, because the entries then move to row 0, the every-tick
        // row, and their old places are lost. Box 2 is in row 0 already and gets no key.
        const SScheduleEntry* pEntry = pBox->m_pScheduleEntry;
        ASSERT_NE(pEntry, nullptr);
        ASSERT_TRUE(pEntry->IsInRing());
        ASSERT_FALSE(pBox->IsVisible());
        if (pEntry->m_nRow != 0)
            aMoved.push_back(
                {pEntry->m_nRow, rings.GetOffset(pEntry), pEntry->m_nIndex, "update " + pBox->m_strName});
    }
    ASSERT_EQ(aMoved.size(), aBoxes.size() - 1);
    // Row counts first, then offset, then index. Keys (1, 5, 0), (1, 5, 1) and (3, 0, 0) sort in
    // that order, and their boxes are expected to run from the last to the first.
    std::sort(aMoved.begin(), aMoved.end(),
              [](const SKey& a, const SKey& b) {
                  return std::tie(a.m_nRow, a.m_nOffset, a.m_nIndex) <
                         std::tie(b.m_nRow, b.m_nOffset, b.m_nIndex);
              });
    std::vector<std::string> aExpected;
    for (auto it = aMoved.rbegin(); it != aMoved.rend(); ++it)
        aExpected.push_back(it->m_strName);

    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    TestEventLog().clear();
    m_Bed.Update();
    std::vector<std::string> aRan = Events("update box");
    for (CBoxThing* pBox : aBoxes)
        EXPECT_TRUE(pBox->IsVisible()) << pBox->m_strName;
    ASSERT_EQ(aRan.size(), aBoxes.size()) << "every box runs in the tick it comes into view";
    // Box 2 was in the every-tick row before the newcomers and has no key, so it is taken out
    // before the lists are compared.
    aRan.erase(std::remove(aRan.begin(), aRan.end(), "update box2"), aRan.end());
    EXPECT_EQ(aRan, aExpected);
}

TEST_F(World, RendersInItsFixedOrder)
{
    m_Bed.LoadSampleArea();
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    m_Bed.m_Host.m_bHasArea = true;
    m_Bed.m_Host.m_afTownPlace[0] = m_Bed.m_Host.m_afTownPlace[1] = 300.0f;
    m_Bed.m_World.m_bDrawAreaMarkers = true;
    CBoxThing* pGround = m_Bed.AddBox("ground", CVector3(200.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
    pGround->SetInSortHeap(true, false, 1.0f);
    m_Bed.AddBox("plain", CVector3(220.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
    // The update collects what is in view, so it must come before the render; clearing afterwards
    // leaves only render events.
    m_Bed.Update();
    TestEventLog().clear();
    m_Bed.m_World.Render();

    EXPECT_LT(IndexOf("render ground"), IndexOf("render plain"));
    EXPECT_LT(IndexOf("render plain"), IndexOf("shadows"));
    EXPECT_LT(IndexOf("shadows"), IndexOf("debug lines"));
    // Shows that the last event was logged at all, and with the comparisons above, that the other
    // three were too.
    EXPECT_LT(IndexOf("debug lines"), TestEventLog().size());
    EXPECT_GT(m_Bed.m_Host.m_nCircles, 0);
    EXPECT_EQ(m_Bed.m_Host.m_nDebugBrackets, 1);
}

TEST_F(World, AreaMarkersNeedACurrentAreaAndABoundaryOfTwoPoints)
{
    m_Bed.LoadSampleArea();
    m_Bed.m_World.m_bDrawAreaMarkers = true;
    m_Bed.m_Host.m_aBoundary = {CVector3(20.0f, 20.0f, 0.0f)};
    m_Bed.Frame();
    EXPECT_EQ(m_Bed.m_Host.m_nLines, 0) << "no current area";
    m_Bed.m_Host.m_bHasArea = true;
    m_Bed.Frame();
    EXPECT_EQ(m_Bed.m_Host.m_nLines, 0) << "a boundary of one point";
    m_Bed.m_Host.m_aBoundary.push_back(CVector3(500.0f, 20.0f, 0.0f));
    m_Bed.Frame();
    // Two points give 2 * (4 + 1) = 10 lines. The first point is joined to the last, which closes
    // the boundary; left open, it would have only 6.
    EXPECT_EQ(m_Bed.m_Host.m_nLines, 2 * 5) << "per point: four lines to the one before it and a post";
    EXPECT_EQ(m_Bed.m_Host.m_nCircles, 2 * 2);
    m_Bed.m_Host.m_afStartPlace[0] = m_Bed.m_Host.m_afStartPlace[1] = 512.0f;
    // The counter adds up over frames, so it is reset to count just the next one: 10 lines for the
    // boundary and 11 more for the start place.
    m_Bed.m_Host.m_nLines = 0;
    m_Bed.Frame();
    EXPECT_EQ(m_Bed.m_Host.m_nLines, 10 + 1 + 4 + 4 + 2);
}

TEST_F(World, ClearingTwiceClearsOnceAndKeepsTheTemplatesForTheNextArea)
{
    m_Bed.m_Host.m_nLoadedTemplates = 3;
    m_Bed.LoadSampleArea();
    m_Bed.m_World.Clear(false);
    EXPECT_FALSE(m_Bed.m_World.IsLoaded());
    EXPECT_EQ(m_Bed.m_Host.m_nTemplateHolds, 3);
    EXPECT_EQ(Events("camera reset").size(), 1u);
    // The second clear finds the world unloaded and does nothing: no second camera reset, and the
    // holds stay at 3 and do not become 6.
    m_Bed.m_World.Clear(false);
    EXPECT_EQ(Events("camera reset").size(), 1u);
    EXPECT_EQ(m_Bed.m_Host.m_nTemplateHolds, 3);

    // The next area holds what it loaded; the game state's reset then lets the old ones go.
    m_Bed.LoadSampleArea();
    m_Bed.m_World.Clear(false);
    EXPECT_EQ(m_Bed.m_Host.m_nTemplateHolds, 3);
    m_Bed.m_World.ReleaseModels();
    EXPECT_EQ(m_Bed.m_Host.m_nTemplateHolds, 0);
    m_Bed.LoadSampleArea();
    // Unlike the calls with false above, this one keeps no templates for a next area.
    m_Bed.m_World.Clear(true);
    EXPECT_EQ(m_Bed.m_Host.m_nTemplateHolds, 0);
}

// Loads and clears in every order: each clear must leave no thing, record or part of the area
// behind (the sanitizer build checks for leaks and dangling references).
TEST_F(World, TwentyLoadAndClearCyclesLeaveNothingBehind)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    int nCreated = 0;
    for (int nCycle = 0; nCycle < 20; ++nCycle)
    {
        m_Bed.LoadSampleArea();
        ASSERT_TRUE(m_Bed.m_World.IsLoaded());
        CThingGrid* pPlayerGrid = m_Bed.m_World.GetThingGrid(nCycle % 3, true);
        CThingGrid* pMobileGrid = m_Bed.m_World.GetThingGrid(GRID_KEY_MOBILE, true);
        CBoxThing* pParent = nullptr;
        for (int i = 0; i < 300; ++i)
        {
            // Three rows of 100 boxes, 3 apart in x and 10 apart in y, shifted by one in y per
            // cycle. Box 205 of cycle 2 lands at x 20, y 27.
            CBoxThing* pBox =
                m_Bed.AddBox("c" + std::to_string(nCycle) + "_" + std::to_string(i),
                             CVector3(3.0f * (i % 100) + 5.0f, 10.0f * (i / 100) + 5.0f + nCycle, 8.0f),
                             CVector3(1.5f, 1.5f, 1.5f), i % 7 == 0 ? static_cast<uint32_t>(cbENTITY) : 0u);
            ++nCreated;
            if (i % 10 == 0)
                pPlayerGrid->Register(pBox);
            if (i % 15 == 0)
                pMobileGrid->Register(pBox);
            // Box 50 becomes a parent and box 51 is attached to it, and so on, giving six pairs.
            // Box 0 comes first, so pParent is set before its first use.
            if (i % 50 == 0)
                pParent = pBox;
            else if (i % 50 == 1)
                pBox->AttachTo(pParent);
            // From here single boxes get a state with its own bookkeeping: sort heap, unplaced,
            // camera binding, sort key. A clear that forgot one could leave a pointer to a deleted
            // box.
            if (i == 5)
                pBox->SetInSortHeap(true, true, 0.0f);
            if (i == 6)
                pBox->MakeUnplaced();
            if (i == 7)
                m_Bed.BindCamera(pBox);
            if (i == 8)
                pBox->SetSortKey(true, 1.0f);
        }
        for (int nFrame = 0; nFrame < 3; ++nFrame)
            m_Bed.Frame();
        if (nCycle % 2 == 0)
            m_Bed.m_World.Clear(nCycle % 4 == 0);
        // Odd cycles are emptied by the next load.

        if (!m_Bed.m_World.IsLoaded())
        {
            // Both numbers run over all cycles. In cycle 2 they are 900, including the 300 boxes
            // of cycle 1, which the next load deleted.
            EXPECT_EQ(static_cast<int>(Events("delete").size()), nCreated) << "cycle " << nCycle;
            EXPECT_EQ(WorldPoolBlocks(), 0);
            EXPECT_EQ(m_Bed.m_Host.m_nSoundRegistries, 0);
            EXPECT_EQ(m_Bed.m_Host.m_nAIRoots, 0);
            EXPECT_EQ(m_Bed.m_World.m_pThingGrid, nullptr);
            EXPECT_EQ(m_Bed.m_World.m_pMobileGrid, nullptr);
            EXPECT_EQ(m_Bed.m_World.m_PlayerGrids.GetCount(), 0);
        }
    }
    // Cycle 19 is odd and left its area loaded, so this clear deletes the last 300 boxes and
    // brings the total to 6000.
    m_Bed.m_World.Clear(true);
    EXPECT_EQ(static_cast<int>(Events("delete").size()), nCreated);
    EXPECT_EQ(WorldPoolBlocks(), 0);
}

TEST_F(World, ASnapshotCarriesTheLoadedWorldAwayAndBack)
{
    m_Bed.LoadSampleArea();
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    m_Bed.AddBox("kept", CVector3(200.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
    m_Bed.Frame();
    CThingGrid* pGrid = m_Bed.m_World.m_pThingGrid;

    auto pSnapshot = std::make_unique<CWorldSnapshot>();
    m_Bed.m_World.StoreSnapshot(pSnapshot.get());
    EXPECT_FALSE(m_Bed.m_World.IsLoaded());
    EXPECT_EQ(WorldPoolBlocks(), 0) << "the records went with the snapshot";
    TestEventLog().clear();
    // The stored world counts as unloaded, so the frame logs nothing although the box lives on in
    // the snapshot.
    m_Bed.Frame();
    EXPECT_TRUE(TestEventLog().empty());

    m_Bed.m_World.RestoreSnapshot(pSnapshot.get());
    EXPECT_TRUE(m_Bed.m_World.IsLoaded());
    EXPECT_EQ(m_Bed.m_World.m_pThingGrid, pGrid);
    m_Bed.Frame();
    EXPECT_EQ(Events("render kept").size(), 1u);

    // A snapshot deleted while full lets its world go and leaves the world loaded since alone.
    m_Bed.m_World.StoreSnapshot(pSnapshot.get());
    m_Bed.LoadSampleArea();
    m_Bed.AddBox("new", CVector3(210.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
    // Deletes the box held by the snapshot while a second world is loaded. The frame after it must
    // still render the new box, and only that one.
    pSnapshot.reset();
    EXPECT_EQ(Events("delete kept").size(), 1u);
    TestEventLog().clear();
    m_Bed.Frame();
    EXPECT_EQ(Events("render"), std::vector<std::string>{"render new"});
}

namespace
{
// Bases are built before members and destroyed after them, so the console exists before the bed
// receives it and outlives the bed.
class WorldConsole : public testing::Test, public CConsoleTestBase
{
protected:
    WorldConsole() : m_pBed(std::make_unique<CWorldTestBed>(&Console())) {}
    std::unique_ptr<CWorldTestBed> m_pBed;
};

bool HasText(const CTestWorldHost& host, const std::string& strText)
{
    for (const CTestWorldHost::SText& text : host.m_aText)
        if (text.m_strText == strText)
            return true;
    return false;
}
} // namespace

TEST_F(WorldConsole, GridStatisticsAndDrawGridLevelShowTheMainGrid)
{
    // Checked before an area is loaded: constructing the bed is enough to register the entries.
    for (const char* pszName : {"FreeBuild", "Sky", "Landscape", "Water", "DrawGridLevel", "GridStatistics",
                                "QuickBuild", "Overlord", "LightmapProcessing"})
        EXPECT_TRUE(Console().HasEntry(pszName)) << pszName;
    CWorldTestBed& bed = *m_pBed;
    bed.LoadSampleArea();
    bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    for (int i = 0; i < 12; ++i)
        bed.AddBox("s" + std::to_string(i), CVector3(100.0f + 10.0f * i, 100.0f, 10.0f), CVector3(1, 1, 1));
    bed.Frame();
    EXPECT_TRUE(bed.m_Host.m_aText.empty());
    EXPECT_EQ(bed.m_Host.m_nQuads, 0);

    Console().Execute("Debug 1"); // the world's debug entries are hidden
    Console().Execute("GridStatistics 1");
    bed.Frame();
    EXPECT_TRUE(HasText(bed.m_Host, "Rendered              12"));
    EXPECT_TRUE(HasText(bed.m_Host, "Things in Grid        12"));
    EXPECT_TRUE(HasText(bed.m_Host, "Sound Sources          7"));
    EXPECT_TRUE(HasText(bed.m_Host, "MaxUpdatePeriods"));
    char szRow[64];
    // Twelve blanks, 0.1 right-aligned in six places, an s, and the count in five: 24 characters,
    // which must match the drawn text exactly.
    std::snprintf(szRow, sizeof(szRow), "            %6gs%5i", 0.1, 0);
    EXPECT_TRUE(HasText(bed.m_Host, szRow));
    EXPECT_EQ(bed.m_Host.m_aText.front().m_nX, 45);
    EXPECT_EQ(bed.m_Host.m_aText.front().m_nY, 140);
    EXPECT_EQ(bed.m_Host.m_aText.size(), 18u + 1u + 6u);

    // Level 3: 5 walls across x and 3 across y, two quads and the boxes of every run.
    Console().Execute("GridStatistics 0");
    // A level halves the cells along one axis. Three halvings split x twice and y once into 4 by 2
    // cells, hence 5 + 3 walls of one quad each, the 8 subtracted below.
    Console().Execute("DrawGridLevel 3");
    bed.m_Host.m_aText.clear();
    bed.Frame();
    EXPECT_TRUE(bed.m_Host.m_aText.empty());
    EXPECT_GE(bed.m_Host.m_nBoxes, 12); // once for each run a box is filed in
    EXPECT_GE(bed.m_Host.m_nQuads, 8 + 2);
    EXPECT_EQ((bed.m_Host.m_nQuads - 8) % 2, 0);
    // Beyond the tree's depth (2 x 6) nothing is drawn.
    Console().Execute("DrawGridLevel 13");
    // The counters add up over frames; without the reset the quads of level 3 would still be
    // counted.
    bed.m_Host.m_nQuads = bed.m_Host.m_nBoxes = 0;
    bed.Frame();
    EXPECT_EQ(bed.m_Host.m_nQuads, 0);
}
