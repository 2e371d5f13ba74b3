// Box queries and segment casts over the main grid of the sample area: the cases that matter as
// tables, and the nearest hit of random casts against a brute-force test of every box.

#include "world/GridRayCopies.h"
#include "world/WorldTestBed.h"

#include "things/CGridTree.h"
#include "things/CThingQuery.h"
#include "things/RayFilters.h"
#include "things/ThingQueryWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace
{

// Only the test's own boxes count: the sample area's scenery stays out of the comparisons.
std::set<CThing*>* g_pOwnBoxes = nullptr;

bool IgnoreForeign(CThing* pThing)
{
    return g_pOwnBoxes->count(pThing) == 0;
}

class ThingQuery : public testing::Test
{
protected:
    ThingQuery()
    {
        m_Bed.LoadSampleArea();
        EXPECT_TRUE(m_Bed.m_World.IsLoaded());
        g_pOwnBoxes = &m_OwnBoxes;
    }
    ~ThingQuery() override { g_pOwnBoxes = nullptr; }

    CBoxThing* Add(const std::string& strName, const CVector3& vPosition, const CVector3& vExtents,
                   uint32_t dwBits = cbENTITY, const CMatrix3& mOrientation = CMatrix3())
    {
        CBoxThing* pBox = m_Bed.AddBox(strName, vPosition, vExtents, dwBits, mOrientation);
        m_OwnBoxes.insert(pBox);
        return pBox;
    }

    // The test's own things a query of the box gives, each counted.
    std::multiset<CThing*> Query(const SBoundingBox& box, uint32_t dwMask = ~0u,
                                 const CThing* pSubject = nullptr)
    {
        std::multiset<CThing*> found;
        CThingQuery query(box, GRID_KEY_MAIN);
        const CAgent* pRoot = pSubject != nullptr ? const_cast<CThing*>(pSubject)->GetRoot() : nullptr;
        while (CThing* pThing = query.Next(dwMask, pSubject, pRoot))
            if (m_OwnBoxes.count(pThing))
                found.insert(pThing);
        return found;
    }

    float Ground(float x, float y) { return m_Bed.m_World.m_pLandscape->GetHeight(CVector3(x, y, 0.0f)); }

    CWorldTestBed m_Bed;
    std::set<CThing*> m_OwnBoxes;
};

SBoundingBox Box(const CVector3& vMin, const CVector3& vMax)
{
    SBoundingBox box;
    box.m_vMin = vMin;
    box.m_vMax = vMax;
    return box;
}

CMatrix3 Yaw(float fRadians)
{
    CMatrix3 m;
    m.SetRotationZ(fRadians);
    return m;
}

TEST_F(ThingQuery, FindsEachOverlappingThingOnceByMaskAndRelation)
{
    const float fMid = m_Bed.m_World.m_pLandscape->GetMapSize() * 0.5f;
    // Straddles the map's middle, where the tree's first splits are: filed in several cells.
    CBoxThing* pWide = Add("wide", CVector3(fMid, fMid, 5.0f), CVector3(3, 3, 3));
    CBoxThing* pPlain = Add("plain", CVector3(100.5f, 100.5f, 5.0f), CVector3(0.2f, 0.2f, 0.2f), 0);
    CBoxThing* pTank = Add("tank", CVector3(300, 300, 5), CVector3(2, 2, 2));
    CBoxThing* pTurret = Add("turret", CVector3(300, 300, 8), CVector3(1, 1, 1));
    pTurret->AttachTo(pTank);
    CBoxThing* pShell = Add("shell", CVector3(302, 300, 8), CVector3(0.2f, 0.2f, 0.2f), cbENTITY | cbMISSILE);
    pShell->SetCreator(pTurret);
    CBoxThing* pOther = Add("other", CVector3(304, 300, 5), CVector3(1, 1, 1));

    struct SCase
    {
        const char* pszName;
        SBoundingBox box;
        uint32_t dwMask;
        const CThing* pSubject;
        std::vector<CThing*> aExpected;
    };
    const SCase aCases[] = {
        {"a thing in several cells comes once",
         Box(CVector3(fMid - 10, fMid - 10, 0), CVector3(fMid + 10, fMid + 10, 9)),
         ~0u,
         nullptr,
         {pWide}},
        // The deepest cells are 16 units: a box beside the thing in its cell still finds it.
        {"beside the thing in its cell",
         Box(CVector3(101.5f, 101.5f, 0), CVector3(102, 102, 1)),
         ~0u,
         nullptr,
         {pPlain}},
        {"entities only", Box(CVector3(99, 99, 0), CVector3(102, 102, 9)), cbENTITY, nullptr, {}},
        {"everything of the group",
         Box(CVector3(295, 295, 0), CVector3(305, 305, 9)),
         ~0u,
         nullptr,
         {pTank, pTurret, pShell, pOther}},
        {"the subject, its tree and what it created left out",
         Box(CVector3(295, 295, 0), CVector3(305, 305, 9)),
         ~0u,
         pTurret,
         {pOther}},
        {"what a part of the tree created is not the root's",
         Box(CVector3(295, 295, 0), CVector3(305, 305, 9)),
         ~0u,
         pTank,
         {pShell, pOther}},
        {"the creator left out for the shell",
         Box(CVector3(295, 295, 0), CVector3(305, 305, 9)),
         ~0u,
         pShell,
         {pTank, pOther}},
        {"far from everything", Box(CVector3(700, 20, 0), CVector3(710, 30, 9)), ~0u, nullptr, {}},
    };
    for (const SCase& c : aCases)
    {
        const std::multiset<CThing*> found = Query(c.box, c.dwMask, c.pSubject);
        EXPECT_EQ(found, std::multiset<CThing*>(c.aExpected.begin(), c.aExpected.end())) << c.pszName;
    }
}

TEST_F(ThingQuery, GivesEveryThingWhoseBoxOverlapsAndNothingFar)
{
    std::mt19937 random(11);
    const float fSize = m_Bed.m_World.m_pLandscape->GetMapSize();
    std::uniform_real_distribution<float> place(0.0f, fSize), size(0.2f, 20.0f), angle(0.0f, 6.28f);
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < 800; ++i)
        aBoxes.push_back(Add("box" + std::to_string(i), CVector3(place(random), place(random), 5.0f),
                             CVector3(size(random), size(random), 2.0f), cbENTITY, Yaw(angle(random))));
    for (int nQuery = 0; nQuery < 40; ++nQuery)
    {
        const CVector3 vMin(place(random), place(random), 0.0f);
        const CVector3 vMax = vMin + CVector3(size(random) * 5.0f, size(random) * 5.0f, 10.0f);
        const std::multiset<CThing*> found = Query(Box(vMin, vMax));
        EXPECT_EQ(std::set<CThing*>(found.begin(), found.end()).size(), found.size()) << "a thing came twice";
        for (CBoxThing* pBox : aBoxes)
        {
            // The box's extent on the map from its corners.
            const CMatrix3& m = pBox->m_mOrientation;
            const CVector3& e = pBox->m_vExtents;
            const float fHX = std::fabs(m.m00) * e.x + std::fabs(m.m10) * e.y + std::fabs(m.m20) * e.z;
            const float fHY = std::fabs(m.m01) * e.x + std::fabs(m.m11) * e.y + std::fabs(m.m21) * e.z;
            const CVector3& p = pBox->m_vPosition;
            const bool bOverlaps =
                p.x + fHX >= vMin.x && p.x - fHX <= vMax.x && p.y + fHY >= vMin.y && p.y - fHY <= vMax.y;
            if (bOverlaps)
            {
                EXPECT_EQ(found.count(pBox), 1u) << pBox->m_strName << " overlaps query " << nQuery;
            }
            // Whole cells widen the answer, but only to things within a few cells' reach.
            const float fSlack = 8.0f * (fHX + fHY) + 64.0f;
            if (found.count(pBox))
            {
                EXPECT_TRUE(p.x >= vMin.x - fSlack && p.x <= vMax.x + fSlack && p.y >= vMin.y - fSlack &&
                            p.y <= vMax.y + fSlack)
                    << pBox->m_strName;
            }
        }
    }
}

// The order a query must give: every node whose cell overlaps the rectangle (in grid units),
// depth first, its own references before its lower child's subtree and that before the upper
// one's; each thing at its first such reference.
void ListInTreeOrder(const SGridNode* pNode, const SGridRect& cell, int nDepth, const SGridRect& query,
                     std::vector<CThing*>& aOrder, std::set<CThing*>& seen)
{
    if (pNode == nullptr || pNode->m_pFirst == nullptr ||
        !(query.m_nX0 < cell.m_nX1 && query.m_nX1 >= cell.m_nX0 && query.m_nY0 < cell.m_nY1 &&
          query.m_nY1 >= cell.m_nY0))
        return;
    for (const SGridRef* pRef = pNode->m_pFirst; pRef != nullptr && pRef->m_pNode == pNode;
         pRef = pRef->m_pNext)
        if (pRef->m_pEntry != nullptr && pRef->m_pEntry->m_pThing != nullptr &&
            seen.insert(pRef->m_pEntry->m_pThing).second)
            aOrder.push_back(pRef->m_pEntry->m_pThing);
    ListInTreeOrder(pNode->m_pLower, CGridTree::GetChildRect(cell, nDepth, false), nDepth + 1, query, aOrder,
                    seen);
    ListInTreeOrder(pNode->m_pUpper, CGridTree::GetChildRect(cell, nDepth, true), nDepth + 1, query, aOrder,
                    seen);
}

TEST_F(ThingQuery, GivesThingsInTheOrderOfTheTree)
{
    // Callers act on what comes in the order it comes: a faster walk must keep it exactly, with or
    // without a subject, over cells of every depth.
    std::mt19937 random(5);
    const CLandscape& landscape = *m_Bed.m_World.m_pLandscape;
    const float fSize = landscape.GetMapSize();
    std::uniform_real_distribution<float> place(0.0f, fSize), size(0.1f, 40.0f), span(1.0f, 200.0f);
    for (int i = 0; i < 600; ++i)
        Add("box" + std::to_string(i), CVector3(place(random), place(random), 5.0f),
            CVector3(size(random), size(random), 2.0f));
    CBoxThing* pSubject = Add("subject", CVector3(fSize * 0.5f, fSize * 0.5f, 5.0f), CVector3(30, 30, 2));
    CThingGrid& grid = m_Bed.Grid();
    const uint32_t nCellMask = (CGridTree::GRID_SIZE >> grid.GetDepth()) - 1;
    for (int nQuery = 0; nQuery < 60; ++nQuery)
    {
        const CVector3 vMin(place(random), place(random), 0.0f);
        const CVector3 vMax = vMin + CVector3(span(random), span(random), 10.0f);
        const auto toGrid = [](uint32_t n) { return n > CGridTree::GRID_MAX ? CGridTree::GRID_MAX : n; };
        const SGridRect query{toGrid(landscape.WorldToGridX(vMin.x)) & ~nCellMask,
                              toGrid(landscape.WorldToGridY(vMin.y)) & ~nCellMask,
                              toGrid(landscape.WorldToGridX(vMax.x)) | nCellMask,
                              toGrid(landscape.WorldToGridY(vMax.y)) | nCellMask};
        std::vector<CThing*> aExpected;
        std::set<CThing*> seen;
        ListInTreeOrder(&grid.GetTree().GetRoot(), CGridTree::GetRootRect(), 0, query, aExpected, seen);
        for (const CThing* pWith :
             {static_cast<const CThing*>(nullptr), static_cast<const CThing*>(pSubject)})
        {
            std::vector<CThing*> aFound;
            CThingQuery thingQuery(Box(vMin, vMax), GRID_KEY_MAIN);
            while (CThing* pThing =
                       thingQuery.Next(~0u, pWith, pWith != nullptr ? pSubject->GetRoot() : nullptr))
                aFound.push_back(pThing);
            std::vector<CThing*> aWanted = aExpected;
            if (pWith != nullptr)
                std::erase(aWanted, pSubject);
            EXPECT_EQ(aFound, aWanted) << "query " << nQuery << (pWith != nullptr ? " with a subject" : "");
        }
        // The inline walk gives the same, also when it takes over a query that Next has begun.
        for (const int nByNext : {0, 3})
        {
            std::vector<CThing*> aFound;
            CThingQuery thingQuery(Box(vMin, vMax), GRID_KEY_MAIN);
            for (int k = 0; k < nByNext; ++k)
                if (CThing* pThing = thingQuery.Next(~0u))
                    aFound.push_back(pThing);
            thingQuery.ForEach(~0u, [&](CThing* pThing) { aFound.push_back(pThing); });
            EXPECT_EQ(aFound, aExpected) << "query " << nQuery << ", walked inline after " << nByNext;
            EXPECT_EQ(thingQuery.Next(~0u), nullptr) << "query " << nQuery;
        }
        // A walk whose callback answers true stops there, also in the middle of a cell's run, and
        // leaves the query spent: a search for the first match gives what Next would have.
        for (const size_t nStopAt : {size_t{0}, aExpected.size() / 2, aExpected.size()})
        {
            std::vector<CThing*> aFound;
            CThingQuery thingQuery(Box(vMin, vMax), GRID_KEY_MAIN);
            thingQuery.ForEach(~0u,
                               [&](CThing* pThing)
                               {
                                   aFound.push_back(pThing);
                                   return aFound.size() == nStopAt + 1;
                               });
            const size_t nWanted = std::min(nStopAt + 1, aExpected.size());
            EXPECT_EQ(aFound, std::vector<CThing*>(aExpected.begin(), aExpected.begin() + nWanted))
                << "query " << nQuery << ", stopped at " << nStopAt;
            EXPECT_EQ(thingQuery.Next(~0u), nullptr) << "query " << nQuery << ", stopped at " << nStopAt;
        }
    }
}

TEST_F(ThingQuery, AQueryOnAMissingGridGivesNothing)
{
    Add("a", CVector3(50, 50, 5), CVector3(1, 1, 1));
    CThingQuery query(Box(CVector3(0, 0, 0), CVector3(100, 100, 10)), 7);
    EXPECT_EQ(query.Next(~0u), nullptr);
}

#ifndef NDEBUG
TEST_F(ThingQuery, NestedQueriesAreRefusedInDebugBuilds)
{
    EXPECT_DEATH(
        {
            CThingQuery outer(Box(CVector3(0, 0, 0), CVector3(10, 10, 10)), GRID_KEY_MAIN);
            CThingQuery inner(Box(CVector3(0, 0, 0), CVector3(10, 10, 10)), GRID_KEY_MAIN);
        },
        "nest");
}

// A hit test that casts again would empty the candidate heap under the outer cast.
bool CastAgain(CThing* pThing, const CVector3& vFrom, const CVector3& vTo, float&, CVector3&, int&)
{
    CThingGrid* pGrid = GetWorldMainGrid();
    return pGrid->RayCast(vFrom, vTo, RAY_THINGS, nullptr, nullptr, nullptr, nullptr) && pThing != nullptr;
}

TEST_F(ThingQuery, NestedRayCastsAreRefusedInDebugBuilds)
{
    const float z = Ground(300.0f, 300.0f) + 5.0f;
    Add("a", CVector3(300.0f, 300.0f, z), CVector3(2, 2, 2));
    EXPECT_DEATH(m_Bed.Grid().RayCast(CVector3(290.0f, 300.0f, z), CVector3(310.0f, 300.0f, z),
                                      RAY_THINGS | RAY_CONFIRM, &IgnoreForeign, nullptr, nullptr, nullptr,
                                      &CastAgain),
                 "nest");
}
#endif

TEST_F(ThingQuery, RayCastReportsTheNearestOfTerrainAndEntities)
{
    const float x = 400.0f, y = 420.0f;
    const float h = Ground(x, y);
    CBoxThing* pHigh = Add("high", CVector3(x, y, h + 20.0f), CVector3(2, 2, 2));
    CBoxThing* pMissile = Add("missile", CVector3(x, y, h + 40.0f), CVector3(1, 1, 1), cbENTITY | cbMISSILE);
    Add("scenery", CVector3(x, y, h + 60.0f), CVector3(1, 1, 1), 0); // not an entity: never hit
    const CVector3 vTop(x, y, h + 100.0f);
    const CVector3 vBelow(x, y, h - 10.0f);
    // Upwards from below the ground the terrain comes first; downwards the missile.
    struct SCase
    {
        const char* pszName;
        CVector3 vFrom, vTo;
        uint32_t dwFlags;
        PFNRayIgnore pfnIgnore;
        bool bHit;
        CThing* pThing;
        float fT;
    };
    const float fDown = 110.0f;
    const SCase aCases[] = {
        {"down: the missile first", vTop, vBelow, RAY_LANDSCAPE | RAY_THINGS, &IgnoreForeign, true, pMissile,
         59.0f / fDown},
        {"missiles ignored", vTop, vBelow, RAY_LANDSCAPE | RAY_THINGS, MakeRayFilterMissiles(pHigh), true,
         nullptr, 100.0f / fDown},
        {"terrain alone", vTop, vBelow, RAY_LANDSCAPE, nullptr, true, nullptr, 100.0f / fDown},
        {"things alone", vBelow, vTop, RAY_THINGS, &IgnoreForeign, true, pHigh, 28.0f / fDown},
        {"up from below: the terrain first", vBelow, vTop, RAY_LANDSCAPE | RAY_THINGS, &IgnoreForeign, true,
         nullptr, 10.0f / fDown},
        {"beside everything", CVector3(x + 30, y, h + 100), CVector3(x + 30, y, h + 5), RAY_THINGS,
         &IgnoreForeign, false, nullptr, 0.0f},
        {"no flags", vTop, vBelow, 0, nullptr, false, nullptr, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        float t = -7.0f;
        CVector3 vHit(9, 9, 9);
        CThing* pThing = pHigh;
        int nPart = 5;
        const bool bHit =
            m_Bed.Grid().RayCast(c.vFrom, c.vTo, c.dwFlags, c.pfnIgnore, &t, &vHit, &pThing, nullptr, &nPart);
        ASSERT_EQ(bHit, c.bHit) << c.pszName;
        if (!bHit)
        {
            EXPECT_EQ(t, -7.0f) << c.pszName << ": a miss touches no output";
            EXPECT_EQ(pThing, pHigh) << c.pszName;
            continue;
        }
        EXPECT_EQ(pThing, c.pThing) << c.pszName;
        EXPECT_NEAR(t, c.fT, 0.002f) << c.pszName;
        EXPECT_EQ(nPart, -1) << c.pszName;
        // An entity's hit faces the start; the terrain's is its upward normal.
        if (pThing != nullptr)
        {
            EXPECT_LT(vHit.Dot(c.vTo - c.vFrom), 0.0f) << c.pszName;
        }
        else
        {
            EXPECT_GT(vHit.z, 0.5f) << c.pszName;
        }
    }

    // The first hit found fills nothing.
    float t = -7.0f;
    CThing* pThing = nullptr;
    EXPECT_TRUE(
        m_Bed.Grid().RayCast(vTop, vBelow, RAY_THINGS | RAY_FIRST_HIT, nullptr, &t, nullptr, &pThing));
    EXPECT_EQ(t, -7.0f);
    EXPECT_EQ(pThing, nullptr);
    EXPECT_TRUE(
        m_Bed.Grid().RayCast(vTop, vBelow, RAY_LANDSCAPE | RAY_FIRST_HIT, nullptr, &t, nullptr, nullptr));
    EXPECT_EQ(t, -7.0f);
}

// A hit test that refuses one thing and moves the hit of another further along.
CThing* g_pRefused = nullptr;
bool TestHit(CThing* pThing, const CVector3&, const CVector3&, float& t, CVector3&, int& nPart)
{
    if (pThing == g_pRefused)
        return false;
    t += 0.05f;
    nPart = 3;
    return true;
}

TEST_F(ThingQuery, ConfirmedHitsDecideTheNearest)
{
    const float x = 600.0f, y = 300.0f;
    const float h = Ground(x, y);
    CBoxThing* pNear = Add("near", CVector3(x, y, h + 50.0f), CVector3(2, 2, 2));
    CBoxThing* pFar = Add("far", CVector3(x, y, h + 30.0f), CVector3(2, 2, 2));
    const CVector3 vFrom(x, y, h + 100.0f), vTo(x, y, h + 1.0f);
    g_pRefused = pNear;
    float t = 0.0f;
    CThing* pThing = nullptr;
    int nPart = -1;
    CVector3 vHit;
    // Without confirming, the box decides.
    ASSERT_TRUE(
        m_Bed.Grid().RayCast(vFrom, vTo, RAY_THINGS, &IgnoreForeign, &t, &vHit, &pThing, &TestHit, &nPart));
    EXPECT_EQ(pThing, pNear);
    EXPECT_EQ(nPart, -1);
    ASSERT_TRUE(m_Bed.Grid().RayCast(vFrom, vTo, RAY_THINGS | RAY_CONFIRM, &IgnoreForeign, &t, &vHit, &pThing,
                                     &TestHit, &nPart));
    EXPECT_EQ(pThing, pFar);
    EXPECT_EQ(nPart, 3);
    EXPECT_NEAR(t, 68.0f / 99.0f + 0.05f, 0.002f);
    g_pRefused = pFar;
    ASSERT_TRUE(m_Bed.Grid().RayCast(vFrom, vTo, RAY_THINGS | RAY_CONFIRM | RAY_FIRST_HIT, &IgnoreForeign,
                                     nullptr, nullptr, nullptr, &TestHit, nullptr));
    g_pRefused = nullptr;
}

// The nearest entry parameter over every box, by the plain slab test of each.
bool BruteForce(const std::vector<CBoxThing*>& aBoxes, const CVector3& a, const CVector3& b, float& tBest,
                CThing*& pBest)
{
    tBest = FLT_MAX;
    pBest = nullptr;
    for (CBoxThing* pBox : aBoxes)
    {
        float t0 = 0.0f, t1 = 1.0f;
        bool bHit = true;
        for (int i = 0; i < 3 && bHit; ++i)
        {
            const CVector3 vAxis = pBox->m_mOrientation.GetRow(i);
            const float e = i == 0 ? pBox->m_vExtents.x : i == 1 ? pBox->m_vExtents.y : pBox->m_vExtents.z;
            const float s0 = (a - pBox->m_vPosition).Dot(vAxis), s1 = (b - pBox->m_vPosition).Dot(vAxis);
            const float d = s1 - s0;
            if (std::fabs(d) < 1e-9f)
            {
                bHit = std::fabs(s0) <= e;
                continue;
            }
            float ta = (-e - s0) / d, tb = (e - s0) / d;
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            bHit = t0 <= t1;
        }
        if (bHit && t0 < tBest)
        {
            tBest = t0;
            pBest = pBox;
        }
    }
    return pBest != nullptr;
}

TEST_F(ThingQuery, RayCastFindsTheSameNearestHitAsTestingEveryBox)
{
    std::mt19937 random(23);
    const float fSize = m_Bed.m_World.m_pLandscape->GetMapSize();
    // Crowded enough that most hitting casts pass through several boxes.
    std::uniform_real_distribution<float> place(fSize * 0.3f, fSize * 0.6f), size(0.3f, 12.0f),
        angle(0.0f, 6.28f), height(0.0f, 40.0f), reach(-150.0f, 150.0f);
    std::vector<CBoxThing*> aBoxes;
    for (int i = 0; i < 1500; ++i)
    {
        const float x = place(random), y = place(random);
        aBoxes.push_back(Add("box" + std::to_string(i), CVector3(x, y, Ground(x, y) + height(random)),
                             CVector3(size(random), size(random), size(random)), cbENTITY,
                             Yaw(angle(random))));
    }
    int nHits = 0, nMulti = 0;
    for (int nRay = 0; nRay < 2000; ++nRay)
    {
        CVector3 a(place(random), place(random), 0.0f);
        a.z = Ground(a.x, a.y) + height(random) + 5.0f;
        // Some casts are steep, some long and flat, some leave the map.
        const CVector3 b = a + CVector3(reach(random), reach(random), reach(random) * 0.5f);
        float tExpected = 0.0f;
        CThing* pExpected = nullptr;
        const bool bExpected = BruteForce(aBoxes, a, b, tExpected, pExpected);
        if (bExpected)
        {
            // Whether another box is hit behind the nearest.
            std::vector<CBoxThing*> aOthers = aBoxes;
            aOthers.erase(std::find(aOthers.begin(), aOthers.end(), pExpected));
            float tOther = 0.0f;
            CThing* pOther = nullptr;
            nMulti += BruteForce(aOthers, a, b, tOther, pOther) ? 1 : 0;
        }
        float t = 0.0f;
        CThing* pThing = nullptr;
        CVector3 vHit;
        const bool bHit = m_Bed.Grid().RayCast(a, b, RAY_THINGS, &IgnoreForeign, &t, &vHit, &pThing);
        ASSERT_EQ(bHit, bExpected) << "ray " << nRay;
        if (!bHit)
            continue;
        ++nHits;
        EXPECT_NEAR(t, tExpected, 1e-4f) << "ray " << nRay;
        // The thing reported is entered at that t (two boxes entered together may come in either order).
        float tOwn = -1.0f;
        CVector3 vOwn;
        ASSERT_TRUE(pThing != nullptr && CThingGrid::IntersectBox(*pThing, a, b, tOwn, vOwn))
            << "ray " << nRay;
        EXPECT_NEAR(tOwn, t, 1e-6f) << "ray " << nRay;
        if (pThing != pExpected)
        {
            EXPECT_NEAR(t, tExpected, 1e-6f) << "ray " << nRay << " reported another box";
        }
    }
    EXPECT_GT(nHits, 500);
    EXPECT_GT(nMulti, 300);
}

// The one box a cast may report; the other boxes of the test stand in the same place.
CThing* s_pOnlyBox = nullptr;

bool IgnoreAllButOne(CThing* pThing)
{
    return pThing != s_pOnlyBox;
}

// Casts that only touch a box, at a corner, along an edge or a face, or that start or end inside
// it: the walk must answer as the slab test of that box alone does, however little of the box
// the segment meets. The walk passes over boxes clear of the segment before the slab test (by
// their distance from the segment's course in the plane, then by the sphere round them), and
// these are the cases where those pre-tests lie closest to the box; a long segment beside a box
// takes the widest allowance.
TEST_F(ThingQuery, ACastThatOnlyTouchesABoxAnswersAsItsSlabTest)
{
    const float fSize = m_Bed.m_World.m_pLandscape->GetMapSize();
    const CVector3 c(fSize * 0.5f, fSize * 0.5f, Ground(fSize * 0.5f, fSize * 0.5f) + 20.0f);
    const CVector3 e(3.0f, 1.5f, 2.0f);
    CMatrix3 mTilted;
    mTilted.SetAngles(0.4f, 0.3f, 0.7f);
    struct SCase
    {
        const char* pszName;
        CMatrix3 mOrientation;
        CVector3 vFrom; // relative to the box, in its own axes
        CVector3 vTo;
    };
    // Corners and edges lie at the box's full extents; a little beyond them the slab test misses.
    const float k = 1.0001f;
    const SCase aCases[] = {
        {"through a corner, across",
         CMatrix3(),
         {e.x - 5.0f, e.y + 5.0f, e.z},
         {e.x + 5.0f, e.y - 5.0f, e.z}},
        {"past a corner",
         CMatrix3(),
         {k * e.x - 5.0f, k * e.y + 5.0f, k * e.z},
         {k * e.x + 5.0f, k * e.y - 5.0f, k * e.z}},
        {"along an edge", CMatrix3(), {-40.0f, e.y, e.z}, {40.0f, e.y, e.z}},
        {"along a face", CMatrix3(), {-40.0f, 0.0f, e.z}, {40.0f, 0.0f, e.z}},
        {"diagonal through the corners",
         CMatrix3(),
         {-e.x * 9.0f, -e.y * 9.0f, -e.z * 9.0f},
         {e.x * 9.0f, e.y * 9.0f, e.z * 9.0f}},
        {"tilted, through a corner",
         mTilted,
         {e.x - 6.0f, e.y - 6.0f, e.z + 6.0f},
         {e.x + 6.0f, e.y + 6.0f, e.z - 6.0f}},
        {"tilted, past a corner",
         mTilted,
         {k * e.x - 6.0f, k * e.y - 6.0f, k * e.z + 6.0f},
         {k * e.x + 6.0f, k * e.y + 6.0f, k * e.z - 6.0f}},
        {"tilted, ending on a corner", mTilted, {e.x + 30.0f, e.y + 20.0f, e.z + 10.0f}, e},
        {"starting inside", mTilted, {0.5f, 0.2f, 0.1f}, {60.0f, -10.0f, 3.0f}},
        {"ending inside", CMatrix3(), {-60.0f, 25.0f, -3.0f}, {-0.5f, 0.3f, 0.0f}},
        {"a point inside", CMatrix3(), {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"a point outside", CMatrix3(), {k * e.x, 0.0f, 0.0f}, {k * e.x, 0.0f, 0.0f}},
        {"long, just past an end", CMatrix3(), {-e.x * k, -200.0f, 0.0f}, {-e.x * k, -e.y * k, 0.0f}},
        {"long, along a side", CMatrix3(), {-300.0f, e.y, 0.0f}, {300.0f, e.y, 0.0f}},
        {"long, just past a side", CMatrix3(), {-300.0f, k * e.y, 0.0f}, {300.0f, k * e.y, 0.0f}},
        {"tilted, long, past a side", mTilted, {-250.0f, k * e.y, k * e.z}, {250.0f, k * e.y, k * e.z}},
    };
    for (const SCase& c0 : aCases)
    {
        CBoxThing* pBox = Add(c0.pszName, c, e, cbENTITY, c0.mOrientation);
        // Box axes to world: the rows are the box's axes.
        auto toWorld = [&](const CVector3& v)
        {
            return c + c0.mOrientation.GetRow(0) * v.x + c0.mOrientation.GetRow(1) * v.y +
                   c0.mOrientation.GetRow(2) * v.z;
        };
        const CVector3 a = toWorld(c0.vFrom), b = toWorld(c0.vTo);
        float tExpected = 0.0f;
        CVector3 vExpected;
        const bool bExpected = CThingGrid::IntersectBox(*pBox, a, b, tExpected, vExpected);
        float t = 0.0f;
        CThing* pThing = nullptr;
        s_pOnlyBox = pBox;
        const bool bHit = m_Bed.Grid().RayCast(a, b, RAY_THINGS, &IgnoreAllButOne, &t, nullptr, &pThing);
        s_pOnlyBox = nullptr;
        EXPECT_EQ(bHit, bExpected) << c0.pszName;
        if (bHit && bExpected)
        {
            EXPECT_EQ(pThing, pBox) << c0.pszName;
            EXPECT_EQ(t, tExpected) << c0.pszName;
        }
    }
}

} // namespace

namespace
{

// Casts pass most boxes by the copy of their place and size kept with their grid entries: however
// a box is placed again, a cast must meet it where it stands now and pass where it stood.
TEST_F(ThingQuery, ACastMeetsABoxWhereItStandsNow)
{
    const float fSize = m_Bed.m_World.m_pLandscape->GetMapSize();
    const CVector3 vOld(fSize * 0.5f, fSize * 0.5f, Ground(fSize * 0.5f, fSize * 0.5f) + 20.0f);
    const CVector3 e(1.0f, 1.0f, 1.0f);
    CThingGrid& grid = m_Bed.Grid();
    struct SCase
    {
        const char* pszName;
        std::function<void(CBoxThing*)> fnPlace;
        CVector3 vMeets;  // a cast along y through this point meets the box
        CVector3 vPasses; // and one through this point passes it
    };
    const CVector3 vNear = vOld + CVector3(4.0f, 0.0f, 0.0f), vFar = vOld + CVector3(60.0f, 0.0f, 0.0f);
    const CVector3 vBig(5.0f, 5.0f, 5.0f);
    const SCase aCases[] = {
        {"moved a little", [&](CBoxThing* p) { grid.MoveThing(p, &vNear, nullptr, nullptr); }, vNear, vOld},
        {"moved to another cell", [&](CBoxThing* p) { grid.MoveThing(p, &vFar, nullptr, nullptr); }, vFar,
         vOld},
        {"grown", [&](CBoxThing* p) { grid.MoveThing(p, nullptr, nullptr, &vBig); },
         vOld + CVector3(0.0f, 0.0f, 4.0f), vOld + CVector3(0.0f, 0.0f, 6.0f)},
        {"moved, then its entries laid out anew",
         [&](CBoxThing* p)
         {
             grid.MoveThing(p, &vNear, nullptr, nullptr);
             ASSERT_TRUE(grid.CompactEntries());
         },
         vNear, vOld},
        {"hidden, moved, shown",
         [&](CBoxThing* p)
         {
             p->SetHiddenFromGrid(true);
             p->m_vPosition = vFar;
             p->SetHiddenFromGrid(false);
         },
         vFar, vOld},
    };
    for (const SCase& c : aCases)
    {
        CBoxThing* pBox = Add(c.pszName, vOld, e);
        s_pOnlyBox = pBox;
        const auto meets = [&](const CVector3& p)
        {
            CThing* pThing = nullptr;
            return grid.RayCast(p - CVector3(0.0f, 30.0f, 0.0f), p + CVector3(0.0f, 30.0f, 0.0f), RAY_THINGS,
                                &IgnoreAllButOne, nullptr, nullptr, &pThing) &&
                   pThing == pBox;
        };
        EXPECT_TRUE(meets(vOld)) << c.pszName << ", before";
        c.fnPlace(pBox);
        EXPECT_TRUE(meets(c.vMeets)) << c.pszName;
        EXPECT_FALSE(meets(c.vPasses)) << c.pszName;
        EXPECT_EQ(CountStaleRayCopies(grid), 0) << c.pszName;
        s_pOnlyBox = nullptr;
        pBox->RemoveFromWorld();
    }
}

} // namespace
