#include "world/WorldTestBed.h"

#include "core/CBinaryFile.h"
#include "core/CTextTree.h"
#include "morphs/BitmapMorphManager.h"
#include "platform/TempFolder.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace
{
class ThingGrid : public testing::Test
{
protected:
    ThingGrid()
    {
        m_Bed.LoadSampleArea();
        EXPECT_TRUE(m_Bed.m_World.IsLoaded());
    }

    // The world's update alone: the visible list is only looked at before the render empties it.
    void Update() { m_Bed.Update(); }

    std::vector<CThing*> Visible()
    {
        std::vector<CThing*> aVisible;
        for (CThing* pThing : m_Bed.Grid().GetVisibleList())
            if (pThing != nullptr)
                aVisible.push_back(pThing);
        return aVisible;
    }

    // The planes things are tested against: the view's, with the far plane moved in to the
    // smaller of the far distance and the zoomed objects' distance.
    static void ExpectedPlanes(const SWorldView& view, SPlane aOut[6])
    {
        std::copy(view.m_aFrustum, view.m_aFrustum + 6, aOut);
        const float fDistance = std::min(view.m_fFarPlane, view.m_fCameraZoom * view.m_fObjectsFarPlane);
        aOut[2].Set(view.m_vCameraPos + view.m_vForward * fDistance, view.m_vUp, view.m_vRight, 1);
    }

    // The main grid's saved record, alone in a file.
    void SaveGrid(const std::string& strPath)
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(m_Bed.Grid().SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }

    static std::vector<std::string> Events(const std::string& strPrefix)
    {
        return EventsStartingWith(strPrefix);
    }

    CWorldTestBed m_Bed;
};

CMatrix3 Yaw(float fRadians)
{
    CMatrix3 m;
    m.SetRotationZ(fRadians);
    return m;
}
} // namespace

TEST_F(ThingGrid, CollectsEveryThingInTheFrustumOnceUpToTheZoomedFarDistance)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(5.0f, 1019.0f), size(0.5f, 14.0f), angle(0.0f, 6.28f);
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < 1500; ++i)
    {
        const CVector3 vPos(place(random), place(random), 0.0f);
        const CVector3 vExtents(size(random), size(random), size(random) * 0.5f);
        aBoxes.push_back(
            m_Bed.AddBox("box" + std::to_string(i),
                         CVector3(vPos.x, vPos.y, m_Bed.m_World.m_pLandscape->GetHeight(vPos) + vExtents.z),
                         vExtents, 0, Yaw(angle(random))));
    }
    // Looking along the diagonal from a corner: 600 m is the limit (zoom 2 x 300 < far 1000).
    const CVector3 vEye(40.0f, 40.0f, 40.0f);
    m_Bed.m_Host.m_View = MakeView(vEye, 45.0f, -8.0f, 1000.0f, 300.0f, 2.0f);
    const CVector3 vForward = m_Bed.m_Host.m_View.m_vForward;
    CBoxThing* pNear = m_Bed.AddBox("near", vEye + vForward * 590.0f, CVector3(1, 1, 1));
    CBoxThing* pBeyond = m_Bed.AddBox("beyond", vEye + vForward * 610.0f, CVector3(1, 1, 1));
    aBoxes.push_back(pNear);
    aBoxes.push_back(pBeyond);

    Update();
    SPlane aPlanes[6];
    ExpectedPlanes(m_Bed.m_Host.m_View, aPlanes);
    const std::vector<CThing*> aVisible = Visible();
    const std::set<CThing*> visible(aVisible.begin(), aVisible.end());
    EXPECT_EQ(visible.size(), aVisible.size()) << "a thing collected twice";
    EXPECT_TRUE(visible.count(pNear));
    EXPECT_FALSE(visible.count(pBeyond));
    int nInside = 0;
    for (CBoxThing* pBox : aBoxes)
    {
        if (BoxPassesPlanes(*pBox, aPlanes))
        {
            ++nInside;
            EXPECT_TRUE(visible.count(pBox)) << pBox->m_strName << " is in view but not collected";
        }
        const SGridEntry* pEntry = pBox->m_pGridEntry;
        if (visible.count(pBox))
        {
            ASSERT_GE(pEntry->m_nVisibleIndex, 0);
            EXPECT_EQ(m_Bed.Grid().GetVisibleList()[pEntry->m_nVisibleIndex], pBox);
        }
        else
            EXPECT_EQ(pEntry->m_nVisibleIndex, -1);
    }
    EXPECT_GT(nInside, 100);
    // Whole cells may bring in a thing whose box only grazes the view, never one far from it.
    EXPECT_LT(aVisible.size(), static_cast<size_t>(nInside) * 12 / 10);

    // Zoomed out, the far plane of the view itself is the limit.
    m_Bed.m_Host.m_View.m_fCameraZoom = 5.0f;
    Update();
    const std::vector<CThing*> aZoomed = Visible();
    EXPECT_NE(std::find(aZoomed.begin(), aZoomed.end(), pBeyond), aZoomed.end());
}

TEST_F(ThingGrid, CollectsInTheTreesOrderAndAThingAcrossCellsOnce)
{
    // Small things away from cell edges have one reference each; one big thing straddles the
    // centre of the map.
    std::vector<CBoxThing*> aSmall;
    for (int i = 0; i < 200; ++i)
        aSmall.push_back(
            m_Bed.AddBox("small" + std::to_string(i),
                         CVector3(8.0f + 16.0f * static_cast<float>(i % 60), 8.0f + 16.0f * (i / 60), 5.0f),
                         CVector3(2, 2, 2)));
    CBoxThing* pCross = m_Bed.AddBox("cross", CVector3(512.0f, 512.0f, 20.0f), CVector3(10, 10, 10));
    int nRefs = 0;
    while (nRefs < 4 && pCross->m_pGridEntry->m_apRefs[nRefs] != nullptr)
        ++nRefs;
    EXPECT_EQ(nRefs, 4);
    m_Bed.m_Host.m_View =
        MakeView(CVector3(300.0f, -300.0f, 600.0f), 90.0f, -40.0f, 2000.0f, 2000.0f, 1.0f, 120.0f, 110.0f);
    Update();

    const std::vector<CThing*> aVisible = Visible();
    EXPECT_EQ(std::count(aVisible.begin(), aVisible.end(), pCross), 1);
    std::map<const SGridEntry*, int> position;
    int nIndex = 0;
    for (SGridRef* p = m_Bed.Grid().GetTree().GetFirst(); p != nullptr; p = p->m_pNext, ++nIndex)
        position.emplace(p->m_pEntry, nIndex);
    int nLast = -1, nSmallSeen = 0;
    for (CThing* pThing : aVisible)
    {
        if (pThing == pCross)
            continue;
        EXPECT_GT(position[pThing->m_pGridEntry], nLast) << "out of the tree's order";
        nLast = position[pThing->m_pGridEntry];
        ++nSmallSeen;
    }
    EXPECT_GT(nSmallSeen, 50);
}

// Compacted, the entries are new records taken in the reference list's order; every thing,
// reference and collection stays as it was.
TEST_F(ThingGrid, CompactedEntriesAreNewRecordsAndCollectTheSame)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> place(5.0f, 1019.0f), size(0.5f, 20.0f);
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < 600; ++i)
        aBoxes.push_back(m_Bed.AddBox("box" + std::to_string(i), CVector3(place(random), place(random), 5.0f),
                                      CVector3(size(random), size(random), 2.0f)));
    m_Bed.m_Host.m_View =
        MakeView(CVector3(300.0f, -300.0f, 600.0f), 90.0f, -40.0f, 2000.0f, 2000.0f, 1.0f, 120.0f, 110.0f);
    Update();
    const std::vector<CThing*> aBefore = Visible();
    std::map<const CThing*, std::pair<int16_t, int16_t>> ranges;
    for (CBoxThing* pBox : aBoxes)
        ranges[pBox] = {pBox->m_pGridEntry->m_nMinZ, pBox->m_pGridEntry->m_nMaxZ};

    std::set<const SGridEntry*> old;
    for (CBoxThing* pBox : aBoxes)
        old.insert(pBox->m_pGridEntry);

    ASSERT_TRUE(m_Bed.Grid().CompactEntries());
    for (SGridRef* p = m_Bed.Grid().GetTree().GetFirst(); p != nullptr; p = p->m_pNext)
    {
        // Records of their own (taken while the old ones were still held: in a pool with no free
        // records, one after another in the list's order), which the references and things follow.
        const SGridEntry* pEntry = p->m_pEntry;
        EXPECT_FALSE(old.count(pEntry));
        EXPECT_NE(std::find(std::begin(pEntry->m_apRefs), std::end(pEntry->m_apRefs), p),
                  std::end(pEntry->m_apRefs));
        EXPECT_EQ(pEntry->m_pThing->m_pGridEntry, pEntry);
    }
    for (CBoxThing* pBox : aBoxes)
        EXPECT_EQ(ranges[pBox], std::make_pair(pBox->m_pGridEntry->m_nMinZ, pBox->m_pGridEntry->m_nMaxZ));

    Update();
    EXPECT_EQ(Visible(), aBefore);
    // Moving and removing go on working with the new records.
    m_Bed.m_World.m_pThingGrid->MoveThing(aBoxes[0], nullptr, nullptr, nullptr);
    m_Bed.m_World.m_pThingGrid->Unregister(aBoxes[1]);
    EXPECT_EQ(aBoxes[1]->m_pGridEntry, nullptr);
}

TEST_F(ThingGrid, AThingAtTheFarEdgeOfTheMapIsFiledAtThatEdge)
{
    const float fSize = m_Bed.m_World.m_pLandscape->GetMapSize();
    CBoxThing* pEdge = m_Bed.AddBox("edge", CVector3(fSize, fSize, 5.0f), CVector3(0.1f, 0.1f, 0.1f));
    const SGridRect rect = CGridTree::GetNodeRect(pEdge->m_pGridEntry->m_apRefs[0]->m_pNode);
    EXPECT_EQ(rect.m_nX1, CGridTree::GRID_SIZE);
    EXPECT_EQ(rect.m_nY1, CGridTree::GRID_SIZE);
    // Heights far beyond 16 bits stay at its bound instead of wrapping to the other end.
    CBoxThing* pHigh = m_Bed.AddBox("high", CVector3(100, 100, 5000.0f), CVector3(1, 1, 1));
    EXPECT_EQ(pHigh->m_pGridEntry->m_nMinZ, 32767);
    EXPECT_EQ(pHigh->m_pGridEntry->m_nMaxZ, 32767);
    // Heights round outward to tenths.
    CBoxThing* pLow = m_Bed.AddBox("low", CVector3(100, 100, 0.0f), CVector3(1, 1, 0.25f));
    EXPECT_EQ(pLow->m_pGridEntry->m_nMinZ, -3); // -2.5 rounds to even (-2), then one lower
    EXPECT_EQ(pLow->m_pGridEntry->m_nMaxZ, 3);  // 2.5 rounds to 2, then one higher
}

TEST_F(ThingGrid, UnplacedThingsAreDrawnInEveryFrameFromTheFarPoint)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, 0.0f, 1000.0f);
    CBoxThing* pSkyThing = m_Bed.AddBox("unplaced", CVector3(900.0f, 100.0f, 5.0f), CVector3(1, 1, 1));
    pSkyThing->MakeUnplaced();
    EXPECT_EQ(m_Bed.Grid().GetUnplacedCount(), 1);
    for (int i = 0; i < 3; ++i)
        m_Bed.Frame();
    EXPECT_EQ(Events("render unplaced").size(), 3u);
    const CVector3 vForward = m_Bed.m_Host.m_View.m_vForward;
    EXPECT_FLOAT_EQ(pSkyThing->m_vPosition.x, -1.0e10f * (vForward.x > 0 ? 1.0f : -1.0f));
    EXPECT_EQ(pSkyThing->m_vPosition.z, 0.0f);
    // Without any view every placed thing is out of sight, the unplaced one still drawn.
    m_Bed.m_Host.m_bHasView = false;
    m_Bed.AddBox("placed", CVector3(50.0f, 50.0f, 5.0f), CVector3(1, 1, 1));
    m_Bed.Frame();
    EXPECT_EQ(Events("render unplaced").size(), 4u);
    EXPECT_TRUE(Events("render placed").empty());
}

TEST_F(ThingGrid, RegisteringOrMovingWhileCollectingChangesVisibilityAtOnce)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, 0.0f, 1000.0f);
    m_Bed.Grid().BeginFrame();
    CBoxThing* pThing = m_Bed.AddBox("new", CVector3(200.0f, 200.0f, 30.0f), CVector3(2, 2, 2));
    EXPECT_TRUE(pThing->IsVisible());
    const CVector3 vBehind(5.0f, 5.0f, 30.0f);
    m_Bed.Grid().MoveThing(pThing, &vBehind, nullptr, nullptr);
    EXPECT_FALSE(pThing->IsVisible());
    EXPECT_EQ(m_Bed.Grid().GetReregisteredCount(), 1);
    // Outside the frame's collection nothing changes the list.
    m_Bed.Frame();
    const CVector3 vAhead(300.0f, 300.0f, 30.0f);
    m_Bed.Grid().MoveThing(pThing, &vAhead, nullptr, nullptr);
    EXPECT_FALSE(pThing->IsVisible());
}

TEST_F(ThingGrid, AThingMovedWhileCollectingIsVisibleExactlyWhenItsBoxPassesEveryPlane)
{
    // A moving thing's test starts at the plane that cut it off last time: a walk that goes from
    // places cut off by one plane alone to places cut off by another, by several, or by none must
    // come out as the test of all six planes in their own order.
    m_Bed.m_Host.m_View = MakeView(CVector3(300.0f, 300.0f, 60.0f), 30.0f, -10.0f, 400.0f);
    m_Bed.Grid().BeginFrame();
    SPlane aPlanes[6];
    ExpectedPlanes(m_Bed.m_Host.m_View, aPlanes);
    CBoxThing* pThing = m_Bed.AddBox("walker", CVector3(10.0f, 10.0f, 30.0f), CVector3(3, 2, 1));
    std::mt19937 random(12);
    std::uniform_real_distribution<float> place(-200.0f, 1200.0f), height(-300.0f, 500.0f),
        angle(0.0f, 6.28f);
    std::set<int> aLoneCutters;
    int nVisible = 0;
    for (int i = 0; i < 600; ++i)
    {
        const CVector3 vPlace(place(random), place(random), height(random));
        const CMatrix3 mOrientation = Yaw(angle(random));
        m_Bed.Grid().MoveThing(pThing, &vPlace, &mOrientation, nullptr);
        const bool bInside = BoxPassesPlanes(*pThing, aPlanes);
        ASSERT_EQ(pThing->IsVisible(), bInside) << "move " << i;
        nVisible += bInside ? 1 : 0;
        int nCutters = 0, nCutter = -1;
        for (int k = 0; k < 6; ++k)
        {
            SPlane aOne[6];
            std::fill(std::begin(aOne), std::end(aOne), SPlane{CVector3(), 1.0f});
            aOne[k] = aPlanes[k];
            if (!BoxPassesPlanes(*pThing, aOne))
                ++nCutters, nCutter = k;
        }
        if (nCutters == 1)
            aLoneCutters.insert(nCutter);
    }
    EXPECT_GT(nVisible, 10);
    EXPECT_LT(nVisible, 580);
    EXPECT_GE(aLoneCutters.size(), 4u) << "the walk should pass places each cut off by another plane alone";
}

TEST_F(ThingGrid, TheGroundPassDrawsByDescendingKeyAroundTheTerrainMorphs)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    const BitmapMorphManager* pMorphs = m_Bed.m_World.m_pLandscape->m_pBitmapMorphManager;
    ASSERT_NE(pMorphs, nullptr);
    std::vector<std::pair<std::string, int>> aDrawn;
    auto logMorphs = [&aDrawn, pMorphs](CBoxThing* pThing) {
        aDrawn.push_back({pThing->m_strName, pMorphs->m_nDrawCount});
    };
    const float afKeys[] = {5.0f, 9.999e19f, -3.0f, 2.0e20f, 0.5f};
    for (float fKey : afKeys)
    {
        CBoxThing* pThing =
            m_Bed.AddBox("key" + std::to_string(fKey), CVector3(200.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
        pThing->SetInSortHeap(true, false, fKey);
        pThing->m_fnOnRender = logMorphs;
    }
    CBoxThing* pPlain = m_Bed.AddBox("plain", CVector3(210.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
    m_Bed.Frame();

    const std::vector<std::pair<std::string, int>> aExpected = {{"key" + std::to_string(2.0e20f), 0},
                                                                {"key" + std::to_string(9.999e19f), 0},
                                                                {"key" + std::to_string(5.0f), 1},
                                                                {"key" + std::to_string(0.5f), 1},
                                                                {"key" + std::to_string(-3.0f), 1}};
    EXPECT_EQ(aDrawn, aExpected);
    EXPECT_EQ(pMorphs->m_nDrawCount, 1);
    // The ground things are drawn once, before everything else.
    const std::vector<std::string> aRenders = Events("render");
    ASSERT_EQ(aRenders.size(), 6u);
    EXPECT_EQ(aRenders.back(), "render plain");
    EXPECT_EQ(m_Bed.Grid().GetRenderedCount(), 6);
    EXPECT_EQ(m_Bed.Grid().GetGroundHeapSize(), 0);
    (void)pPlain;

    // Without the terrain drawn the heap is dropped and its things are not drawn at all.
    m_Bed.m_World.m_bDrawLandscape = false;
    TestEventLog().clear();
    m_Bed.Frame();
    EXPECT_EQ(Events("render"), std::vector<std::string>{"render plain"});
}

TEST_F(ThingGrid, DepthSortedThingsComeLastFarToNearOverTheModelsQueuedBeforeThem)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 200.0f, 30.0f), 0.0f, 0.0f, 1000.0f);
    m_Bed.AddBox("entity", CVector3(100.0f, 200.0f, 30.0f), CVector3(1, 1, 1), cbENTITY);
    CBoxThing* pNear = m_Bed.AddBox("near", CVector3(50.0f, 200.0f, 30.0f), CVector3(1, 1, 1));
    CBoxThing* pMiddle = m_Bed.AddBox("middle", CVector3(150.0f, 200.0f, 30.0f), CVector3(1, 1, 1), cbENTITY);
    CBoxThing* pFar = m_Bed.AddBox("far", CVector3(400.0f, 200.0f, 30.0f), CVector3(1, 1, 1));
    m_Bed.AddBox("plain", CVector3(60.0f, 200.0f, 30.0f), CVector3(1, 1, 1));
    pNear->SetSortKey(true, 0.0f);
    pMiddle->SetSortKey(true, 0.0f);
    // The key shifts the depth: "far" stays farthest even with a small negative key.
    pFar->SetSortKey(true, -20.0f);
    TestEventLog().clear();
    m_Bed.Frame();

    std::vector<std::string> aDrawing;
    for (const std::string& strEvent : TestEventLog())
        if (strEvent.rfind("render", 0) == 0 || strEvent.rfind("queue", 0) == 0 || strEvent == "draw queue" ||
            strEvent == "shadows")
            aDrawing.push_back(strEvent);
    // The plain pass in the tree's order, then the shadows, then the depth-sorted pass.
    ASSERT_EQ(aDrawing.size(), 8u);
    const std::set<std::string> plain(aDrawing.begin(), aDrawing.begin() + 2);
    EXPECT_EQ(plain, (std::set<std::string>{"queue entity", "render plain"}));
    const std::vector<std::string> aSorted(aDrawing.begin() + 2, aDrawing.end());
    const std::vector<std::string> aExpected = {"shadows",      "draw queue", "render far",
                                                "queue middle", "draw queue", "render near"};
    EXPECT_EQ(aSorted, aExpected);
}

TEST_F(ThingGrid, AThingDestroyedWhileTheFrameIsDrawnIsNotDrawnAfterwards)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    CBoxThing* pVictim = m_Bed.AddBox("victim", CVector3(300.0f, 300.0f, 10.0f), CVector3(1, 1, 1));
    CBoxThing* pGround = m_Bed.AddBox("ground", CVector3(200.0f, 200.0f, 10.0f), CVector3(1, 1, 1));
    pGround->SetInSortHeap(true, false, 1.0f);
    // The ground pass runs after collecting ends; the victim then goes away for good.
    pGround->m_fnOnRender = [pVictim](CBoxThing* pThing)
    {
        if (pVictim != nullptr && !pVictim->IsRemoved())
            pVictim->Destroy();
        pThing->m_fnOnRender = nullptr;
    };
    m_Bed.Frame();
    EXPECT_FALSE(Events("delete victim").empty());
    EXPECT_TRUE(Events("render victim").empty());
}

// The depth-sorted pass holds things that are already off the visible list: one destroyed while
// the frame is drawn, by a depth-sorted thing drawn before it or by a plain thing, is never drawn
// (nor read: the sanitizer build sees a read of the freed thing).
TEST_F(ThingGrid, ADepthSortedThingDestroyedWhileTheFrameIsDrawnIsNotDrawnAfterwards)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 200.0f, 30.0f), 0.0f, 0.0f, 1000.0f);
    for (const bool bByDepthSorted : {true, false})
    {
        const std::string strVictim = bByDepthSorted ? "near victim" : "victim of plain";
        CBoxThing* pVictim = m_Bed.AddBox(strVictim, CVector3(50.0f, 200.0f, 30.0f), CVector3(1, 1, 1));
        pVictim->SetSortKey(true, 0.0f);
        CBoxThing* pKiller = m_Bed.AddBox(bByDepthSorted ? "far killer" : "plain killer",
                                          CVector3(400.0f, 200.0f, 30.0f), CVector3(1, 1, 1));
        if (bByDepthSorted)
            pKiller->SetSortKey(true, 0.0f);
        pKiller->m_fnOnRender = [pVictim](CBoxThing* pThing)
        {
            pVictim->Destroy();
            pThing->m_fnOnRender = nullptr;
        };
        TestEventLog().clear();
        m_Bed.Frame();
        EXPECT_EQ(Events("delete " + strVictim).size(), 1u) << strVictim;
        EXPECT_TRUE(Events("render " + strVictim).empty()) << strVictim;
        pKiller->Destroy();
    }
}

TEST_F(ThingGrid, ASavedGridExpectsItsThingsBackAfterALoad)
{
    m_Bed.m_Host.m_View = MakeView(CVector3(10.0f, 10.0f, 30.0f), 45.0f, -5.0f, 1000.0f);
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < 5; ++i)
        aBoxes.push_back(
            m_Bed.AddBox("b" + std::to_string(i), CVector3(100.0f + i, 100.0f, 5.0f), CVector3(1, 1, 1)));
    aBoxes[4]->MakeUnplaced();
    m_Bed.Grid().NextAutoSortKey();
    m_Bed.Frame();

    CTempFolder folder;
    const std::string strPath = folder / "grid.sav";
    ASSERT_NO_FATAL_FAILURE(SaveGrid(strPath));
    CThingGrid loaded(&m_Bed.m_World);
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    EXPECT_EQ(loaded.GetDepth(), m_Bed.Grid().GetDepth());
    EXPECT_EQ(loaded.GetCollectTime(), m_Bed.Grid().GetCollectTime());
    EXPECT_EQ(loaded.NextAutoSortKey(), m_Bed.Grid().NextAutoSortKey());
    EXPECT_EQ(std::memcmp(loaded.GetPlanes(), m_Bed.Grid().GetPlanes(), sizeof(SPlane) * 6), 0);
    EXPECT_FALSE(loaded.CheckCounters());
    // The things register themselves as they load; the grid is whole when all are back.
    CBoxThing other("other");
    other.AddRef();
    for (int i = 0; i < 4; ++i)
    {
        CBoxThing* pCopy = new CBoxThing("copy" + std::to_string(i));
        pCopy->m_vPosition = aBoxes[i]->m_vPosition;
        pCopy->m_vExtents = aBoxes[i]->m_vExtents;
        loaded.Register(pCopy);
    }
    EXPECT_FALSE(loaded.CheckCounters());
    CBoxThing* pUnplaced = new CBoxThing("copy4");
    loaded.AddUnplaced(pUnplaced);
    EXPECT_TRUE(loaded.CheckCounters());
    loaded.Register(&other);
    EXPECT_FALSE(loaded.CheckCounters());
    loaded.Unregister(&other);
    EXPECT_EQ(other.GetRefCount(), 1);
    loaded.Clear();
    EXPECT_EQ(loaded.GetThingCount(), 0);
    EXPECT_EQ(Events("delete copy").size(), 5u);
}

// A saved depth is doubled for the debug levels and a saved next key counts up: values no grid
// makes are refused, the extremes a grid can make are taken.
TEST_F(ThingGrid, ASavedGridRefusesDepthsAndSortKeysThatWouldOverflow)
{
    CTempFolder folder;
    const std::string strPath = folder / "grid.sav";
    ASSERT_NO_FATAL_FAILURE(SaveGrid(strPath));
    std::string strGood;
    {
        std::ifstream in(strPath, std::ios::binary);
        strGood.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t nDepthAt = 8, nKeyAt = strGood.size() - 4;
    ASSERT_EQ(nKeyAt, 12 + 6 * sizeof(SPlane) + 8);
    struct SCase
    {
        size_t m_nOffset;
        int32_t m_nValue;
        bool m_bTaken;
    };
    const SCase aCases[] = {
        {nDepthAt, 30, true},         {nDepthAt, -1, true},       {nDepthAt, 31, false},
        {nDepthAt, INT32_MAX, false}, {nDepthAt, -2, false},      {nKeyAt, 1, true},
        {nKeyAt, 1 << 30, true},      {nKeyAt, INT32_MAX, false}, {nKeyAt, (1 << 30) + 1, false},
        {nKeyAt, 0, false},           {nKeyAt, INT32_MIN, false},
    };
    for (const SCase& c : aCases)
    {
        std::string strData = strGood;
        std::memcpy(strData.data() + c.m_nOffset, &c.m_nValue, 4);
        {
            std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
            out << strData;
        }
        CThingGrid loaded(&m_Bed.m_World);
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_EQ(loaded.SaveLoad(file, false), c.m_bTaken) << c.m_nOffset << " = " << c.m_nValue;
        if (c.m_bTaken && c.m_nOffset == nDepthAt)
        {
            EXPECT_EQ(loaded.GetDepth(), c.m_nValue);
        }
        if (c.m_bTaken && c.m_nOffset == nKeyAt)
        {
            EXPECT_EQ(loaded.NextAutoSortKey(), -0.0001f * static_cast<float>(c.m_nValue));
        }
    }
}

// The sample area's scene of 2,500 boxes seen by a camera that turns a full circle: in every frame
// each box in view is collected, and each only once.
TEST_F(ThingGrid, TheSampleSceneIsCollectedFrameByFrameAsTheCameraTurns)
{
    CTextTree scene;
    ASSERT_TRUE(scene.Load((GetTestDataFolder() + "/Areas/CastelonTest/CastelonTest.scen").c_str(),
                           CTextTree::ttREAD));
    const CLandscape& landscape = *m_Bed.m_World.m_pLandscape;
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < scene.GetCount("Scenery"); ++i)
    {
        // The boxes only: the walled yard at the end of the file is no box.
        const CTextTreeNode* pBlock = scene.GetChild("Scenery", i);
        ASSERT_NE(pBlock, nullptr);
        if (std::string(pBlock->GetString("Unit", 0, "")) != "TestBox")
            continue;
        CVector3 vPosition(pBlock->GetFloat("X", 0, -1.0f), pBlock->GetFloat("Y", 0, -1.0f), 0.0f);
        vPosition.z = landscape.GetHeight(vPosition) + pBlock->GetFloat("Alt", 0, 0.0f) + 1.5f;
        aBoxes.push_back(m_Bed.AddBox("box" + std::to_string(i), vPosition, CVector3(1.5f, 1.5f, 1.5f), 0,
                                      Yaw(pBlock->GetFloat("Head", 0, 0.0f))));
    }
    const int nBoxes = static_cast<int>(aBoxes.size());
    ASSERT_EQ(nBoxes, 2000);
    EXPECT_EQ(m_Bed.Grid().GetThingCount(), nBoxes);

    for (int nFrame = 0; nFrame < 36; ++nFrame)
    {
        const float fAngle = 10.0f * static_cast<float>(nFrame);
        m_Bed.m_Host.m_View = MakeView(CVector3(512.0f, 512.0f, 50.0f), fAngle, -15.0f, 1500.0f, 600.0f);
        Update();
        SPlane aPlanes[6];
        ExpectedPlanes(m_Bed.m_Host.m_View, aPlanes);
        const std::vector<CThing*> aVisible = Visible();
        const std::set<CThing*> visible(aVisible.begin(), aVisible.end());
        ASSERT_EQ(visible.size(), aVisible.size()) << "frame " << nFrame;
        int nInside = 0;
        for (CBoxThing* pBox : aBoxes)
            if (BoxPassesPlanes(*pBox, aPlanes))
            {
                ++nInside;
                ASSERT_TRUE(visible.count(pBox)) << pBox->m_strName << " in frame " << nFrame;
            }
        EXPECT_GT(nInside, 20) << "frame " << nFrame;
        m_Bed.m_World.Render();
    }
}
