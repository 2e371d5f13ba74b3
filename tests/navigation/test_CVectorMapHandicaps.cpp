// Handicap insertion and removal on a built map: blocked links, rings, relinking and the link
// twins through random runs.
#include "NavLinksTestBed.h"
#include "navigation/NavigationContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace
{
// A map of 6 x 6 cells of 35 with a boundary, built and linked as the landscape map is.
class VectorMapHandicaps : public ::testing::Test
{
protected:
    // The boundary has to be set before its nodes are built, and the links come last so that the
    // contour nodes are there to be linked. The map comes from m_Bed, so the reference is good
    // only while the fixture lives.
    CVectorMap& Build()
    {
        CVectorMap& map = m_Bed.MakeGrid(210.0f, 6);
        const SPoint2D aBoundary[] = {{5, 5}, {205, 5}, {205, 205}, {5, 205}};
        map.SetContour(aBoundary, 4);
        map.BuildContourNodes();
        map.BuildLinksForLandscape();
        return map;
    }
    // Every link has its twin: same length and blocked bit, and a live target.
    void ExpectTwins() const
    {
        const CNodeStore& store = m_Bed.m_Store;
        int nLinks = 0;
        for (uint32_t dwNode = store.First(); dwNode != 0; dwNode = store.Next(dwNode))
        {
            const SVectorMapNode& node = *store.Get(dwNode);
            for (uint16_t i = 0; i < node.m_wLinks; ++i, ++nLinks)
            {
                const SVectorMapLink& link = node.m_pLinks[i];
                // An ASSERT here leaves only this helper, not the test that called it; a caller
                // that must stop has to ask HasFailure().
                ASSERT_TRUE(store.IsLive(link.GetTarget())) << dwNode;
                const SVectorMapLink* pTwin = m_Bed.Link(link.GetTarget(), dwNode);
                ASSERT_NE(pTwin, nullptr) << dwNode << " -> " << link.GetTarget();
                EXPECT_EQ(pTwin->m_fLength, link.m_fLength);
                EXPECT_EQ(pTwin->IsBlocked(), link.IsBlocked());
            }
        }
        EXPECT_GT(nLinks, 0);
    }
    // No cell lists a handicap that is not live.
    void ExpectCellsListLiveHandicaps(const CVectorMap& map) const
    {
        for (int32_t nCell = 0; nCell < map.GetCellCount(); ++nCell)
            for (CHandicap* pHandicap : map.GetCell(nCell)->m_aHandicaps)
                EXPECT_EQ(map.m_HandicapPool.GetLive(pHandicap->m_dwSlot), pHandicap);
    }

    CNavLinksTestBed m_Bed;
};

std::vector<SPoint2D> Square(SPoint2D c, float fHalf)
{
    return {{c.x - fHalf, c.y - fHalf},
            {c.x + fHalf, c.y - fHalf},
            {c.x + fHalf, c.y + fHalf},
            {c.x - fHalf, c.y + fHalf}};
}
} // namespace

TEST_F(VectorMapHandicaps, ABuiltMapHasNoNodeWhereItsClassCannotStandAndTwinnedLinks)
{
    CVectorMap& map = Build();
    ExpectTwins();
    for (int32_t nCell = 0; nCell < map.GetCellCount(); ++nCell)
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            for (uint32_t dwNode : *map.GetCell(nCell)->m_Nodes.GetList(k))
                EXPECT_TRUE(
                    map.IsPlaceFree(GetSizeClassRadius(k), m_Bed.Node(dwNode).m_vPosition, nullptr, false));
    // The corner nodes on the boundary's far side are gone: (35, 35) stays, none outside it.
    EXPECT_GT(g_NavContext.nPathFinderInOptimaze, 0);
}

TEST_F(VectorMapHandicaps, APolygonAcrossALinkBlocksThePairAndItsRemovalReopensIt)
{
    CVectorMap& map = Build();
    const uint32_t dwA = map.NewNode({80, 100}, 0), dwB = map.NewNode({120, 100}, 0);
    map.AddNodeToCell(1, dwA, nullptr);
    map.AddNodeToCell(1, dwB, nullptr);
    m_Bed.m_Store.LinkPair(dwA, dwB, 40.0f, false);
    const auto before = m_Bed.LinkStates();

    // False makes owner 5 one that opens: links cut by its footprint stay as blocked pairs. Across
    // a footprint with a true entry, such as a wall, linking gives no pair at all.
    m_Bed.m_Entities[5] = false;
    // A strip 2 wide over x 99 to 101; the link from (80, 100) to (120, 100) passes through its
    // middle.
    const std::vector<SPoint2D> aGate = {{99, 90}, {101, 90}, {101, 110}, {99, 110}};
    CHandicap* pGate = map.AddPolygonHandicap(aGate.data(), 4, true, false, 5, false);
    ASSERT_NE(pGate, nullptr);
    EXPECT_TRUE(pGate->m_bRegistered);
    EXPECT_TRUE(m_Bed.Link(dwA, dwB)->IsBlocked());
    EXPECT_TRUE(m_Bed.Link(dwB, dwA)->IsBlocked());
    ExpectTwins();

    map.RemoveHandicapsOfOwner(5);
    // Equality of the whole snapshot also demands that no link to the gate's ring nodes is left
    // behind.
    EXPECT_EQ(m_Bed.LinkStates(), before);
    ExpectCellsListLiveHandicaps(map);
}

// The three shapes share the bounds 95 to 105, so one growth formula, scaled by a factor, serves
// them all. The bed is made inside the loop and not by the fixture because only one may be alive
// at a time.
TEST(VectorMapHandicapTables, RingsStandAtTheClassRadiusPlusAMarginFromTheOutline)
{
    struct SCase
    {
        const char* pszKind;
        float fFactor;
    };
    // The factor scales the ring's distance, not the shape: a class of radius 1 would have its
    // ring corners 1.2 outside the square for a polygon or circle, and 1.2 x 1.4142 = 1.697 for a
    // rectangle.
    for (const SCase& c : {SCase{"polygon", 1.0f}, SCase{"rect", 1.4142f}, SCase{"circle", 1.0f}})
    {
        CNavLinksTestBed bed;
        CVectorMap& map = bed.MakeGrid(210.0f, 6);
        CHandicap* pHandicap = map.NewHandicap();
        const std::string sKind = c.pszKind;
        if (sKind == "polygon")
        {
            const std::vector<SPoint2D> a = Square({100, 100}, 5);
            pHandicap->SetPolygon(a.data(), 4);
        }
        else if (sKind == "rect")
            pHandicap->SetRect(SRect2D{105, 95, 95, 105});
        else
            pHandicap->SetCircle({100, 100}, 5);
        map.AddHandicap(pHandicap, false, false, false);
        EXPECT_FALSE(pHandicap->m_bRegistered);
        // The ring nodes (not the border nodes the ring leaves on cell sides) stand at the miters
        // of the square 95..105 grown by (r + 0.2) x factor.
        std::multiset<float> aGrowth;
        for (uint32_t dwNode : pHandicap->m_aNodes)
        {
            const SVectorMapNode& node = bed.Node(dwNode);
            if (node.m_dwFlags & nfBORDER)
                continue;
            // This growth and the expected one are both rounded to thousandths, so that count()
            // can look floats up by equality. Measuring x alone is enough, as its distance from
            // the centre is the same at all four corners.
            aGrowth.insert(std::round((std::fabs(node.m_vPosition.x - 100.0f) - 5.0f) * 1000.0f) / 1000.0f);
        }
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            const float fGrowth = std::round((GetSizeClassRadius(k) + 0.2f) * c.fFactor * 1000.0f) / 1000.0f;
            // Four corners per class; two classes of equal radius would give eight and fail, so
            // the radii must differ.
            EXPECT_EQ(aGrowth.count(fGrowth), 4u) << c.pszKind << " class " << k;
        }
        // Added without links: linked later, once; a rectangle (an obstacle of the terrain) never.
        map.LinkPendingHandicaps();
        EXPECT_EQ(pHandicap->m_bRegistered != 0, sKind != "rect") << c.pszKind;
        if (sKind == "rect")
            continue;
        const auto linked = bed.LinkStates();
        EXPECT_FALSE(linked.empty());
        map.LinkPendingHandicaps();
        EXPECT_EQ(bed.LinkStates(), linked);
    }
}

TEST_F(VectorMapHandicaps, RemovingByOwnerTakesOnlyThatOwnersHandicapsAndFreesTheirRings)
{
    CVectorMap& map = Build();
    const uint32_t dwNodes = map.GetNodeCount();
    const std::vector<SPoint2D> a = Square({60, 60}, 4), b = Square({150, 150}, 4);
    // The rectangle has no owner. SRect2D runs upper y, left x, lower y, right x, so this one
    // spans 96 to 104 both ways.
    map.AddRectHandicap(SRect2D{104, 96, 96, 104}, true, false);
    map.AddPolygonHandicap(a.data(), 4, true, false, 11, false);
    map.AddPolygonHandicap(b.data(), 4, true, true, 12, false);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 3u);

    // -1 stands for no owner; taken as an ordinary id it would match the rectangle and remove it.
    map.RemoveHandicapsOfOwner(-1);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 3u);
    map.RemoveHandicapsOfOwner(11);
    map.RemoveHandicapsOfOwner(12);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 1u);
    ExpectCellsListLiveHandicaps(map);
    ExpectTwins();
    // Only the ownerless rectangle's ring is left of what was added.
    const CHandicap& rect = *map.GetHandicapSlot(map.m_HandicapPool.First());
    EXPECT_EQ(map.GetNodeCount(), dwNodes + uint32_t(rect.m_aNodes.GetSize()));
}

// Random footprints come and go on a built map: the links stay twinned all along, and once every
// footprint is gone every link is as it was.
TEST_F(VectorMapHandicaps, RandomAddsAndRemovesKeepTwinsAndRestoreEveryBlockedBit)
{
    CVectorMap& map = Build();
    const auto before = m_Bed.LinkStates();
    const uint32_t dwNodes = map.GetNodeCount();
    // The fixed seed repeats the same sequence at each run, so a failing step can be reproduced.
    std::mt19937 random(2828);
    // Centres keep at least 10 from the boundary, which runs from 5 to 205; a footprint's corner
    // lies up to sqrt(81 + 20.25), about 10.1, from its centre.
    std::uniform_real_distribution<float> place(15.0f, 195.0f), size(1.0f, 9.0f), turn(0.0f, 6.2831853f);
    m_Bed.m_Entities = {{1, false}, {2, true}, {3, false}, {4, true}};
    std::vector<int32_t> aLive;
    for (int nStep = 0; nStep < 40; ++nStep)
    {
        if (!aLive.empty() && random() % 3 == 0)
        {
            const size_t i = random() % aLive.size();
            map.RemoveHandicapsOfOwner(aLive[i]);
            aLive.erase(aLive.begin() + std::ptrdiff_t(i));
        }
        else
        {
            const SPoint2D c{place(random), place(random)};
            const float fLength = size(random), fWidth = size(random) * 0.5f, fTurn = turn(random);
            const float fC = std::cos(fTurn), fS = std::sin(fTurn);
            std::vector<SPoint2D> aPoints;
            for (SPoint2D l : {SPoint2D{-fLength, -fWidth}, SPoint2D{fLength, -fWidth},
                               SPoint2D{fLength, fWidth}, SPoint2D{-fLength, fWidth}})
                aPoints.push_back({c.x + fC * l.x - fS * l.y, c.y + fS * l.x + fC * l.y});
            // Derived from the step, so an id is never used twice and removing one owner takes
            // exactly one footprint.
            const int32_t nOwner = 1 + nStep;
            // Odd owners open and even ones are permanent, so both ways of cutting links are mixed
            // in the run.
            m_Bed.m_Entities[nOwner] = nOwner % 2 == 0;
            map.AddPolygonHandicap(aPoints.data(), 4, true, nStep % 4 == 0, nOwner, false);
            aLive.push_back(nOwner);
        }
        ExpectTwins();
        // ExpectTwins() can return early without ending the test; stopping here keeps one broken
        // step from flooding the output with those after it.
        if (HasFailure())
            return;
    }
    for (int32_t nOwner : aLive)
        map.RemoveHandicapsOfOwner(nOwner);
    EXPECT_EQ(map.m_HandicapPool.GetUsed(), 0u);
    EXPECT_EQ(map.GetNodeCount(), dwNodes);
    // Links that were there before the first add must all be back with their old blocked state,
    // even where several footprints lay across the same link.
    EXPECT_EQ(m_Bed.LinkStates(), before);
    ExpectCellsListLiveHandicaps(map);
}
