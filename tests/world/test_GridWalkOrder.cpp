// A few things put in the order of a query over the whole main grid, against that query itself:
// boxes from a fraction of a cell to a good part of the map (filed deep and high, in one, two or
// four cells), moved, gone, and with a cell's own references put in another order.

#include "WorldTestBed.h"

#include "things/CGridTree.h"
#include "things/CThingQuery.h"
#include "world/GridWalkOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
class GridWalkOrderTest : public testing::Test
{
protected:
    GridWalkOrderTest()
    {
        m_Bed.LoadSampleArea();
        EXPECT_TRUE(m_Bed.m_World.IsLoaded());
    }

    static SBoundingBox WholeMap()
    {
        SBoundingBox box;
        box.AddCube(CVector3(0.0f, 0.0f, 0.0f), 50000.0f);
        return box;
    }

    // The query's order of the chosen things.
    std::vector<CThing*> Walked(const std::set<CThing*>& chosen)
    {
        std::vector<CThing*> aThings;
        CThingQuery query(WholeMap(), m_Bed.m_World.m_pThingGrid);
        while (CThing* pThing = query.Next(~0u))
            if (chosen.count(pThing) != 0)
                aThings.push_back(pThing);
        return aThings;
    }

    // The chosen things given in a shuffled order, put in walk order.
    std::vector<CThing*> Sorted(const std::set<CThing*>& chosen, std::mt19937& random)
    {
        std::vector<CThing*> aThings(chosen.begin(), chosen.end());
        std::shuffle(aThings.begin(), aThings.end(), random);
        GridWalkOrder::Sort(m_Bed.Grid(), aThings);
        return aThings;
    }

    CWorldTestBed m_Bed;
};

TEST_F(GridWalkOrderTest, ChosenThingsComeInTheWholeQuerysOrder)
{
    ASSERT_TRUE(CThingQuery::CoversGrid(WholeMap(), m_Bed.Grid()));
    std::mt19937 random(74);
    std::uniform_real_distribution<float> place(5.0f, 1019.0f), angle(0.0f, 6.28f);
    const float afSizes[] = {0.3f, 2.0f, 7.9f, 8.1f, 20.0f, 60.0f, 250.0f};
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < 300; ++i)
    {
        const float fSize = afSizes[size_t(i) % std::size(afSizes)];
        CMatrix3 mYaw;
        mYaw.SetRotationZ(angle(random));
        aBoxes.push_back(m_Bed.AddBox("box" + std::to_string(i), CVector3(place(random), place(random), 5.0f),
                                      CVector3(fSize, fSize * 0.5f, 2.0f), 0, mYaw));
    }

    // Every one, every third, one alone, none.
    const auto expectAll = [&](const char* pszWhen)
    {
        std::set<CThing*> all, third;
        for (size_t i = 0; i < aBoxes.size(); ++i)
        {
            all.insert(aBoxes[i]);
            if (i % 3 == 0)
                third.insert(aBoxes[i]);
        }
        for (const std::set<CThing*>& chosen :
             {all, third, std::set<CThing*>{aBoxes[17]}, std::set<CThing*>{}})
            EXPECT_EQ(Sorted(chosen, random), Walked(chosen))
                << pszWhen << ", " << chosen.size() << " chosen";
    };
    expectAll("added");

    for (size_t i = 0; i < aBoxes.size(); i += 4)
    {
        const CVector3 vTo(place(random), place(random), 5.0f);
        m_Bed.Grid().MoveThing(aBoxes[i], &vTo, nullptr, nullptr);
    }
    expectAll("moved");

    // A crowded cell's own references in reverse.
    CGridTree& tree = m_Bed.Grid().GetTree();
    SGridNode* pBusiest = nullptr;
    int nBusiest = 0;
    for (SGridRef* pRef = tree.GetFirst(); pRef != nullptr;)
    {
        SGridNode* pNode = pRef->m_pNode;
        int nOwn = 0;
        for (; pRef != nullptr && pRef->m_pNode == pNode; pRef = pRef->m_pNext)
            ++nOwn;
        if (nOwn > nBusiest)
        {
            pBusiest = pNode;
            nBusiest = nOwn;
        }
    }
    ASSERT_GT(nBusiest, 2);
    std::vector<SGridRef*> aOwn;
    for (SGridRef* pRef = pBusiest->m_pFirst; pRef != nullptr && pRef->m_pNode == pBusiest;
         pRef = pRef->m_pNext)
        aOwn.push_back(pRef);
    std::reverse(aOwn.begin(), aOwn.end());
    ASSERT_TRUE(tree.ReorderOwnRefs(pBusiest, aOwn.data(), int(aOwn.size())));
    expectAll("reordered");

    // Things out of the tree are left out: one unplaced, one gone from the grid while still held.
    CBoxThing* pUnplaced = aBoxes[30];
    m_Bed.Grid().MakeUnplaced(pUnplaced);
    CBoxThing* pGone = aBoxes[31];
    pGone->AddRef();
    m_Bed.Grid().Unregister(pGone);
    std::vector<CThing*> aLeft = {pGone, aBoxes[32], pUnplaced};
    GridWalkOrder::Sort(m_Bed.Grid(), aLeft);
    EXPECT_EQ(aLeft, std::vector<CThing*>{aBoxes[32]});
    expectAll("some out");
    pGone->Release();
}

// A box that leaves part of the map out is no whole walk; on a grid of no levels, one cell, every
// box is.
TEST_F(GridWalkOrderTest, OnlyABoxOverTheWholeMapCoversTheGrid)
{
    SBoundingBox part;
    part.AddCube(CVector3(300.0f, 300.0f, 0.0f), 200.0f);
    EXPECT_FALSE(CThingQuery::CoversGrid(part, m_Bed.Grid()));
    SBoundingBox corner;
    corner.AddCube(CVector3(0.0f, 0.0f, 0.0f), 1000.0f);
    EXPECT_FALSE(CThingQuery::CoversGrid(corner, m_Bed.Grid()));
    EXPECT_TRUE(CThingQuery::CoversGrid(WholeMap(), m_Bed.Grid()));
    CThingGrid bare;
    EXPECT_TRUE(CThingQuery::CoversGrid(part, bare));
}
} // namespace
