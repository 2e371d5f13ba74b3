// The braking corridor test: which near-obstacle records block a corridor and in what order a pass
// reports them, the moving-away rule between units, and the edges and holes of a deck.

#include "movement/CorridorTests.h"

#include "core/CDynArray.h"
#include "movement/CUnit.h"
#include "movement/CollisionGeometry.h"
#include "movement/MovementFixtures.h"
#include "movement/NeighbourhoodTest.h"
#include "movement/PlaceTests.h"
#include "movement/UnitQueryBuffers.h"
#include "navigation/CEntityContourMaps.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace
{
using namespace MovementFixtures;

// Find hands over these two figures, with their reciprocals and squares, whatever corridor it is
// given. The deck tests use corridors 3 or 5 long and therefore call the search functions directly
// with matching figures.
constexpr float LENGTH = 6.0f;
constexpr float WIDTH = 1.0f;

// A corridor as the step builds it: from p along the heading (0: +x, 90: +y), left side first.
struct SCorridor
{
    // The corners run left start, left end, right end, right start. From (10, 10) at heading 0
    // with the default size they are (10, 10.5), (16, 10.5), (16, 9.5) and (10, 9.5).
    SPoint2D aQuad[4];
    // The box round aQuad, passed beside it to the searches. Both constructors compute it last, so
    // a change to a corner afterwards would leave it stale.
    SRect2D rcBounds;

    // Any four corners.
    SCorridor(SPoint2D a, SPoint2D b, SPoint2D c, SPoint2D d) : aQuad{a, b, c, d}
    {
        rcBounds = BoundingRectOfPoints(aQuad, 4);
    }
    SCorridor(SPoint2D p, float fHeading, float fLength = LENGTH, float fWidth = WIDTH)
    {
        const float fRadians = fHeading * 0.017453292f;
        const SPoint2D u = {std::cos(fRadians), std::sin(fRadians)};
        // The heading turned a quarter to the left and scaled to half the width, so p lies in the
        // middle of the starting edge. At heading 90 the direction is (0, 1) and this offset is
        // (-0.5, 0) for a width of 1.
        const SPoint2D n = SPoint2D{-u.y, u.x} * (fWidth / 2.0f);
        const SPoint2D end = p + u * fLength;
        aQuad[0] = p + n;
        aQuad[1] = end + n;
        aQuad[2] = end - n;
        aQuad[3] = p - n;
        rcBounds = BoundingRectOfPoints(aQuad, 4);
    }
};

// A pass lives in two pieces of shared state: the record list m_aObstacles and the visit flags
// kept per record. Find clears the flags and starts over, while Next leaves them alone and so
// continues behind the last report. A test must change the list before Find, not between Find and
// Next.
class CorridorTest : public CNeighbourhoodTest
{
protected:
    // A fresh pass, then the next record the corridor finds, or null.
    const SNearObstacle* Find(const SCorridor& corridor, bool bAdmitGaveWay = false, int* pPolygon = nullptr,
                              bool bNewPass = true)
    {
        // The flags are sized to the list as it stands now, so records have to be added before
        // this call. Without the clearing, what an earlier pass reported would be skipped.
        if (bNewPass)
            ClearVisitFlags(m_aObstacles.GetSize(), nullptr, 0);
        // The position stays (10, 10) even for a corridor that starts elsewhere, such as the
        // diagonal one below.
        return FindCorridorObstacle(m_pUnit, {10.0f, 10.0f}, corridor.rcBounds, corridor.aQuad, LENGTH,
                                    1.0f / LENGTH, LENGTH * LENGTH, WIDTH, 1.0f / WIDTH, WIDTH * WIDTH,
                                    m_aObstacles, bAdmitGaveWay, pPolygon);
    }
    // Give-way partners are not admitted here, so a pass started with bAdmitGaveWay set would
    // change its rule on the second step.
    const SNearObstacle* Next(const SCorridor& corridor, int* pPolygon = nullptr)
    {
        return Find(corridor, false, pPolygon, false);
    }
};

TEST_F(CorridorTest, RecordMarksDecideWhatBlocks)
{
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);
    struct SCase
    {
        const char* pszName;
        uint8_t bTarget, bPassable, bGaveWay;
        bool bAdmitGaveWay;
        bool bBlocks;
    };
    // The target and passable rows admit give-way partners on purpose: the flag must lift the
    // give-way mark and no other.
    const SCase aCases[] = {
        {"unmarked", 0, 0, 0, false, true},
        {"the unit's target", 1, 0, 0, true, false},
        {"passable", 0, 1, 0, true, false},
        {"a give-way partner, not admitted", 0, 0, 1, false, false},
        {"a give-way partner, admitted", 0, 0, 1, true, true},
    };
    for (const SCase& c : aCases)
    {
        m_aObstacles.RemoveAll();
        // The rectangle spans y 9 to 11 and so cuts right across the corridor's 9.5 to 10.5.
        // Geometry says "blocked" in every row, which leaves the marks to decide.
        AddRect(Rect(12.0f, 9.0f, 13.0f, 11.0f), c.bTarget, c.bPassable, c.bGaveWay);
        EXPECT_EQ(Find(corridor, c.bAdmitGaveWay) != nullptr, c.bBlocks) << c.pszName;
    }
}

TEST_F(CorridorTest, RectangleTouchesFollowTheCollisionRules)
{
    // The corridor runs from (10, 9.5) to (16, 10.5).
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);
    struct SCase
    {
        const char* pszName;
        SRect2D rect;
        bool bBlocks;
    };
    // Rect is given as low x, low y, high x, high y. Sharing a stretch of side at y = 10.5 blocks,
    // while a gap of 0.1, as in the "beside" and "behind" rows, does not.
    const SCase aCases[] = {
        {"ahead, across it", Rect(14.0f, 8.0f, 15.0f, 12.0f), true},
        {"wholly inside it", Rect(12.0f, 9.8f, 12.5f, 10.2f), true},
        {"holding it whole", Rect(0.0f, 0.0f, 30.0f, 30.0f), true},
        {"a corridor corner on its boundary", Rect(16.0f, 10.5f, 18.0f, 12.0f), true},
        {"along its side, overlapping", Rect(11.0f, 10.5f, 14.0f, 12.0f), true},
        {"beyond its end", Rect(16.5f, 9.0f, 18.0f, 11.0f), false},
        {"beside it", Rect(11.0f, 10.6f, 14.0f, 12.0f), false},
        {"behind it", Rect(7.0f, 9.0f, 9.9f, 11.0f), false},
    };
    for (const SCase& c : aCases)
    {
        m_aObstacles.RemoveAll();
        AddRect(c.rect);
        EXPECT_EQ(Find(corridor) != nullptr, c.bBlocks) << c.pszName;
        // Find may just have marked this record as reported, and the flags are not cleared in
        // between. The yes-or-no test must still give the full answer, so it cannot depend on what
        // an earlier pass left behind.
        EXPECT_EQ(
            IsCorridorBlocked(m_pUnit, {10.0f, 10.0f}, corridor.aQuad, LENGTH, m_aObstacles, nullptr, -1),
            c.bBlocks)
            << c.pszName;
    }
    // A corridor whose edge passes through a rectangle's corner, no corner inside either: a touch
    // at one point does not block.
    const SCorridor diagonal({5.0f, 15.0f}, {15.0f, 5.0f}, {20.0f, 10.0f}, {10.0f, 20.0f});
    m_aObstacles.RemoveAll();
    AddRect(Rect(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ(Find(diagonal), nullptr);
    // The corridor's edge lies on x + y = 20. The corner (10, 10) sits exactly on it, while
    // (10.01, 10.01) sums to 20.02 and lies inside. The first record stays in the list and must
    // still be passed over, hence index 1.
    AddRect(Rect(0.0f, 0.0f, 10.01f, 10.01f));
    EXPECT_EQ(Find(diagonal), &m_aObstacles[1]);
}

TEST_F(CorridorTest, APassReportsEveryTouchingRecordOnce)
{
    std::mt19937 random(9107);
    std::uniform_real_distribution<float> place(4.0f, 20.0f), side(0.1f, 3.0f);
    const SCorridor corridor({10.0f, 10.0f}, 30.0f);
    for (int nRound = 0; nRound < 50; ++nRound)
    {
        m_aObstacles.RemoveAll();
        for (int i = 0; i < 12; ++i)
        {
            const float x = place(random), y = place(random);
            // Records 4 and 9 of the twelve carry the give-way mark. The language does not fix
            // which of the two side draws comes first, so shapes can vary between compilers; the
            // expected count is taken from the stored rectangles and is unaffected.
            AddRect(Rect(x, y, x + side(random), y + side(random)), 0, 0, static_cast<uint8_t>(i % 5 == 4));
        }
        int nExpected = 0;
        for (const SNearObstacle& record : m_aObstacles)
            nExpected += record.m_bGaveWay == 0 &&
                         CollisionGeometry::PolygonOverlapsRect(corridor.aQuad, 4, record.m_Rect);
        std::vector<const SNearObstacle*> aFound;
        for (const SNearObstacle* pFound = Find(corridor); pFound != nullptr; pFound = Next(corridor))
        {
            // Ends the loop if a pass keeps reporting records it has already given, which would
            // otherwise run for ever.
            ASSERT_LE(aFound.size(), 12u);
            aFound.push_back(pFound);
        }
        EXPECT_EQ(static_cast<int>(aFound.size()), nExpected) << "round " << nRound;
        // The pointers all point into the one array, so a strictly rising address proves both list
        // order and the absence of repeats.
        for (size_t i = 1; i < aFound.size(); ++i)
            EXPECT_LT(aFound[i - 1], aFound[i]) << "list order, each once";
    }
}

TEST_F(CorridorTest, FootprintPolygonsAreReportedOneByOneThenTheRecordIsDone)
{
    CEntity* pWall = Spawn("TestWall", -1, 13.0f, 10.0f);
    ASSERT_NE(pWall, nullptr);
    // The second box lies far off at y 30, so the reported indices must jump from 0 to 2: they are
    // places in the footprint, not a running count of hits.
    SetFootprint(*pWall, {Box(12.0f, 9.0f, 13.0f, 11.0f), Box(11.0f, 30.0f, 12.0f, 31.0f),
                          Box(14.0f, 9.0f, 15.0f, 11.0f)});
    AddEntity(pWall);
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);
    int nPolygon = -1;
    EXPECT_EQ(Find(corridor, false, &nPolygon), &m_aObstacles[0]);
    EXPECT_EQ(nPolygon, 0);
    EXPECT_EQ(Next(corridor, &nPolygon), &m_aObstacles[0]);
    EXPECT_EQ(nPolygon, 2);
    // One bit for each polygon reported so far: bits 0 and 2 are set, and bit 1 stays clear
    // because that polygon did not touch.
    EXPECT_EQ(GetObstacleFlags()[0], 0b101);
    EXPECT_EQ(Next(corridor, &nPolygon), nullptr);

    // Every polygon touching: the record is done after the last one.
    SetFootprint(*pWall, {Box(12.0f, 9.0f, 13.0f, 11.0f), Box(14.0f, 9.0f, 15.0f, 11.0f)});
    // The entity is not added again after its footprint changed. The record leads to the entity's
    // current polygons, so a fresh pass sees the new pair.
    EXPECT_EQ(Find(corridor, false, &nPolygon), &m_aObstacles[0]);
    EXPECT_EQ(nPolygon, 0);
    EXPECT_EQ(Next(corridor, &nPolygon), &m_aObstacles[0]);
    EXPECT_EQ(nPolygon, 1);
    // Bit 31 marks the whole record as done and replaces the single polygon bits, which would have
    // read 0b11 here.
    EXPECT_EQ(static_cast<uint32_t>(GetObstacleFlags()[0]), 0x80000000u);
    EXPECT_EQ(Next(corridor, &nPolygon), nullptr);
}

TEST_F(CorridorTest, AFootprintOfMoreThan31PolygonsIsDoneAfterItsThirtyFirst)
{
    CEntity* pWall = Spawn("TestWall", -1, 13.0f, 10.0f);
    ASSERT_NE(pWall, nullptr);
    // Starts from an empty footprint; points, counts, polygon pointers and bounds are then filled
    // in by hand and have to agree with each other.
    SetFootprint(*pWall, {});
    SEntityFootprint& footprint = pWall->m_Footprint;
    // 33 slivers across the corridor.
    std::vector<CPolygon> aSlivers;
    // Each sliver is 0.1 wide with a gap of 0.05 to the next. The last one spans x 15.3 to 15.4,
    // still short of the corridor's end at 16, so all 33 touch it.
    for (int i = 0; i < 33; ++i)
        aSlivers.push_back(
            Box(10.5f + 0.15f * static_cast<float>(i), 9.0f, 10.6f + 0.15f * static_cast<float>(i), 11.0f));
    for (const CPolygon& polygon : aSlivers)
    {
        for (const SPoint2D& p : polygon)
            footprint.aPoints.Add(p);
        footprint.aCounts.Add(4);
    }
    // The polygon pointers lead into aPoints, so they are taken after all 132 points are in: an
    // array that grows may move its storage and leave earlier pointers dangling. Four points per
    // sliver give the step of 4 * i.
    for (int i = 0; i < 33; ++i)
        footprint.aPolygons.Add(footprint.aPoints.GetData() + 4 * i);
    footprint.rcBounds = BoundingRectOfPoints(footprint.aPoints.GetData(), footprint.aPoints.GetSize());
    AddEntity(pWall);
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);
    int nReports = 0, nPolygon = -1;
    // The limit of 40 reports ends the loop should the record never be marked done.
    for (const SNearObstacle* pFound = Find(corridor, false, &nPolygon); pFound != nullptr && nReports < 40;
         pFound = Next(corridor, &nPolygon))
        EXPECT_EQ(nPolygon, nReports++);
    // Polygons 0 to 30 use up bits 0 to 30, and bit 31 is the done mark. Slivers 31 and 32 have no
    // bit left and go unreported although they touch.
    EXPECT_EQ(nReports, 31);
    EXPECT_EQ(static_cast<uint32_t>(GetObstacleFlags()[0]), 0x80000000u);
}

TEST_F(CorridorTest, AUnitDrivingAwayAtLeastAsFastIsIgnoredUnlessItStopped)
{
    CEntity* pOther = Spawn("Aldor_Knight", 1, 13.0f, 10.0f);
    ASSERT_NE(pOther, nullptr);
    CAICinematic* pOwnAI = m_pUnit->GetAI();
    CAICinematic* pOtherAI = pOther->GetAI();
    ASSERT_NE(pOtherAI, nullptr);
    // Equal speeds are the edge of the "at least as fast" rule. With them pinned, only direction
    // and the move order can tell the cases apart.
    ASSERT_EQ(pOwnAI->GetCurrentSpeed(), pOtherAI->GetCurrentSpeed());
    SetFootprint(*pOther, {Square(13.0f, 10.0f, 0.5f)});
    AddEntity(pOther);
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);

    struct SCase
    {
        const char* pszName;
        SPoint2D vOtherBraking;
        int32_t bOtherMoves;
        bool bBlocks;
    };
    // The unit heads along +x. Seen from the other at (13, 10), its braking points give (7, 0) for
    // driving away, (-7, 0) for coming closer and (1, 6) for the angled case, whose forward part
    // of 1 is enough to be ignored.
    const SCase aCases[] = {
        {"ahead, driving away", {20.0f, 10.0f}, 1, false},
        {"ahead, driving away but told to stand", {20.0f, 10.0f}, 0, true},
        {"ahead, coming towards the unit", {6.0f, 10.0f}, 1, true},
        {"ahead, driving off at an angle", {14.0f, 16.0f}, 1, false},
        // Square across the unit's line the product is +0, negated -0: by its sign bit the unit then
        // counts as lying ahead of the other, which does not drive away from it.
        {"ahead, crossing square to the corridor", {13.0f, 16.0f}, 1, true},
    };
    for (const SCase& c : aCases)
    {
        // Both points are set and marked valid before each search, so the pass works with the
        // table's values instead of taking a braking point itself.
        pOwnAI->m_Unit.m_vBrakingPoint = {17.0f, 10.0f};
        pOwnAI->m_Unit.m_bBrakingPointValid = 1;
        pOtherAI->m_Unit.m_vBrakingPoint = c.vOtherBraking;
        pOtherAI->m_Unit.m_bBrakingPointValid = 1;
        pOtherAI->m_Unit.m_bMove = c.bOtherMoves;
        EXPECT_EQ(Find(corridor) != nullptr, c.bBlocks) << c.pszName;
    }
}

TEST_F(CorridorTest, ARoundUnitDrivingAwayIsIgnoredAndAnyMovingRecordFixesTheOwnBrakingPoint)
{
    CEntity* pAhead = Spawn("Aldor_Knight", 1, 13.0f, 10.0f);
    CEntity* pAside = Spawn("Aldor_Knight", 1, 13.0f, 14.0f); // clear of the corridor
    ASSERT_TRUE(pAhead != nullptr && pAside != nullptr);
    MakeRound(*pAhead, 0.5f);
    MakeRound(*pAside, 0.5f);
    CAICinematic* pOwnAI = m_pUnit->GetAI();
    CAICinematic* pAheadAI = pAhead->GetAI();
    ASSERT_TRUE(pOwnAI != nullptr && pAheadAI != nullptr);
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);

    // The unit's own braking point is taken at the first moving record the pass weighs, touching
    // or not, so the units that read it later all read the same point.
    AddEntity(pAside);
    pOwnAI->m_Unit.m_bBrakingPointValid = 0;
    EXPECT_EQ(Find(corridor), nullptr);
    EXPECT_EQ(pOwnAI->m_Unit.m_bBrakingPointValid, 1);

    // pAside stays in the list as record 0, so the check below names the entity found rather than
    // an index.
    AddEntity(pAhead);
    for (const int32_t bMoves : {1, 0})
    {
        pOwnAI->m_Unit.m_vBrakingPoint = {17.0f, 10.0f};
        pOwnAI->m_Unit.m_bBrakingPointValid = 1;
        pAheadAI->m_Unit.m_vBrakingPoint = {20.0f, 10.0f};
        pAheadAI->m_Unit.m_bBrakingPointValid = 1;
        pAheadAI->m_Unit.m_bMove = bMoves;
        const SNearObstacle* pFound = Find(corridor);
        if (bMoves != 0)
            EXPECT_EQ(pFound, nullptr) << "driving away";
        else
            EXPECT_TRUE(pFound != nullptr && pFound->m_pEntity == pAhead) << "told to stand";
    }
}

TEST_F(CorridorTest, ARoundUnitBlocksExactlyWhenItsDiscTouchesTheCorridorAlsoNearItsBounds)
{
    // A standing unit beside, before, behind and off a corner of the corridor (10, 9.5)-(16, 10.5),
    // its edge from 0.002 inside to 0.05 outside the corridor's side: the pass finds it exactly when
    // the disc test does, so the quick look at the corridor's bounds never answers for it.
    CEntity* pOther = Spawn("Aldor_Knight", 1, 13.0f, 14.0f);
    ASSERT_TRUE(pOther != nullptr && pOther->GetAI() != nullptr);
    // A standing unit is exempt from the moving-away rule, so nothing but geometry decides here.
    pOther->GetAI()->m_Unit.m_bMove = 0;
    AddEntity(pOther);
    const SCorridor corridor({10.0f, 10.0f}, 0.0f);
    // Paired by index with aFrom: each direction leads straight out from its boundary point. In
    // the corner pair, a radius of 0.5 with a gap of 0.02 puts the centre about 0.37 past both
    // sides. The disc's box then still overlaps the corridor's bounds although the disc itself is
    // clear.
    const SPoint2D aOutward[] = {
        {0.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.7071068f, 0.7071068f}};
    const SPoint2D aFrom[] = {{13.0f, 10.5f}, {13.0f, 9.5f}, {16.0f, 10.0f}, {10.0f, 10.0f}, {16.0f, 10.5f}};
    int nFound = 0, nTested = 0;
    // The negative radius is passed on as it is, while the centre is placed by its magnitude. Zero
    // makes the disc a point.
    for (const float fRadius : {0.5f, 0.0f, -0.5f})
        for (size_t k = 0; k < std::size(aOutward); ++k)
            for (const float fGap :
                 {-0.002f, -0.0005f, 0.0f, 0.0005f, 0.005f, 0.0099f, 0.0101f, 0.02f, 0.05f})
            {
                MakeRound(*pOther, fRadius);
                const SPoint2D c = aFrom[k] + aOutward[k] * (std::fabs(fRadius) + fGap);
                // The record was added once, before the loop. Moving the entity is enough because
                // the search must follow its current place and radius.
                pOther->m_vOrigin = CVector3(c.x, c.y, 0.0f);
                // The expected answer comes from the disc test itself, so this checks that the two
                // agree, not that the disc test is right.
                const bool bTouches = DiscOverlapsQuad(c, fRadius, corridor.aQuad, LENGTH, 1.0f / LENGTH,
                                                       LENGTH * LENGTH, WIDTH, 1.0f / WIDTH, WIDTH * WIDTH);
                EXPECT_EQ(Find(corridor) != nullptr, bTouches)
                    << "radius " << fRadius << ", side " << k << ", gap " << fGap;
                nFound += bTouches ? 1 : 0;
                ++nTested;
            }
    // Both answers came up, or the table tests nothing.
    EXPECT_GT(nFound, 0);
    EXPECT_LT(nFound, nTested);
}

TEST_F(CorridorTest, ADeckIsTestedByTheEdgesAndHolesOfItsSurface)
{
    // The ramp's surface spans x 24..36, y 28.5..31.5; its low end (x = 24) is the exit and a hole
    // for a post spans x 32..32.5, y 30.6..31.1.
    CEntity* pRamp = SpawnDeck(30.0f, 30.0f);
    ASSERT_NE(pRamp, nullptr);
    ASSERT_NE(pRamp->m_pContourMaps, nullptr);
    // Three sides of the surface are border. The fourth, the exit at x = 24, is left out, which is
    // what lets a corridor leave through it.
    ASSERT_EQ(pRamp->m_pContourMaps->GetBorderSegmentCount(0), 3u);

    struct SCase
    {
        const char* pszName;
        SPoint2D p;
        float fHeading;
        int nExpectedPoints; // 0: nothing found
    };
    // Two points mean an edge of the border, four a hole. The hole's corridor spans x 31 to 34 and
    // y 30.35 to 31.35: it holds the post's hole whole and stays below the side edge at 31.5, so
    // no edge can answer in its place.
    const SCase aCases[] = {
        {"across the side edge", {28.0f, 30.0f}, 90.0f, 2},  {"across the high end", {34.0f, 29.5f}, 0.0f, 2},
        {"over the post's hole", {31.0f, 30.85f}, 0.0f, 4},  {"on the open surface", {26.0f, 30.0f}, 0.0f, 0},
        {"out through the exit", {26.0f, 30.0f}, 180.0f, 0},
    };
    for (const SCase& c : aCases)
    {
        const SCorridor corridor(c.p, c.fHeading, 3.0f, 1.0f);
        // No records are in play, so the list size is 0 and the flags to reset are those of the
        // deck's contour 0.
        ClearVisitFlags(0, pRamp, 0);
        int nPoints = -1;
        const SPoint2D* pShape = FindPlatformObstacle(pRamp, 0, corridor.rcBounds, corridor.aQuad, nPoints);
        EXPECT_EQ(pShape != nullptr, c.nExpectedPoints != 0) << c.pszName;
        if (pShape != nullptr)
        {
            EXPECT_EQ(nPoints, c.nExpectedPoints) << c.pszName;
            // Once per pass.
            EXPECT_EQ(FindPlatformObstacle(pRamp, 0, corridor.rcBounds, corridor.aQuad, nPoints), nullptr)
                << c.pszName;
        }
        EXPECT_EQ(IsCorridorBlocked(m_pUnit, c.p, corridor.aQuad, 3.0f, m_aObstacles, pRamp, 0),
                  c.nExpectedPoints != 0)
            << c.pszName;
    }
    // Six long, this corridor would cross the deck's side edge, so the two nulls below come from
    // the platform argument: first none at all, then a plain unit.
    const SCorridor across({28.0f, 30.0f}, 90.0f);
    int nPoints = 0;
    EXPECT_EQ(FindPlatformObstacle(nullptr, 0, across.rcBounds, across.aQuad, nPoints), nullptr);
    EXPECT_EQ(FindPlatformObstacle(m_pUnit, 0, across.rcBounds, across.aQuad, nPoints), nullptr);
}

TEST_F(CorridorTest, ADeckTheUnitStandsOnIsNoObstacleRecord)
{
    CEntity* pRamp = SpawnDeck(30.0f, 30.0f);
    ASSERT_NE(pRamp, nullptr);
    CEntity* pWalker = Spawn("Aldor_Knight", 1, 26.0f, 30.0f);
    ASSERT_NE(pWalker, nullptr);
    // The rest relies on the walker standing on contour 0; otherwise the ramp's record would count
    // as an ordinary obstacle for it.
    ASSERT_EQ(pRamp->m_pContourMaps->FindContourUnder(pWalker), 0);
    AddEntity(pRamp);
    const SCorridor corridor({26.0f, 30.0f}, 0.0f, 3.0f, 1.0f);
    ClearVisitFlags(m_aObstacles.GetSize(), pRamp, 0);
    // The corridor is 3 by 1, so the figures are 3, 1/3 and 9, then three ones for the width.
    EXPECT_EQ(FindCorridorObstacle(pWalker, {26.0f, 30.0f}, corridor.rcBounds, corridor.aQuad, 3.0f,
                                   1.0f / 3.0f, 9.0f, 1.0f, 1.0f, 1.0f, m_aObstacles, false, nullptr),
              nullptr);
    EXPECT_FALSE(IsCorridorBlocked(pWalker, {26.0f, 30.0f}, corridor.aQuad, 3.0f, m_aObstacles, pRamp, 0));
    // A unit on the ground beside it meets its footprint.
    const SCorridor fromBeside({30.0f, 24.0f}, 90.0f, 5.0f, 1.0f);
    ClearVisitFlags(m_aObstacles.GetSize(), nullptr, 0);
    EXPECT_EQ(FindCorridorObstacle(m_pUnit, {30.0f, 24.0f}, fromBeside.rcBounds, fromBeside.aQuad, 5.0f, 0.2f,
                                   25.0f, 1.0f, 1.0f, 1.0f, m_aObstacles, false, nullptr),
              &m_aObstacles[0]);
}

TEST_F(CorridorTest, AShortCorridorAndAnEmptyListPass)
{
    const SPoint2D aPoint[4] = {{10.0f, 10.0f}, {10.0f, 10.0f}, {10.0f, 10.0f}, {10.0f, 10.0f}};
    // With all corners on one point, zero length and no records, there is nothing to hit.
    EXPECT_FALSE(IsCorridorBlocked(m_pUnit, {10.0f, 10.0f}, aPoint, 0.0f, m_aObstacles, nullptr, -1));
    AddRect(Rect(0.0f, 0.0f, 20.0f, 20.0f));
    // A tiny length is no excuse to skip the records: the point lies within this rectangle, so it
    // blocks.
    EXPECT_TRUE(IsCorridorBlocked(m_pUnit, {10.0f, 10.0f}, aPoint, 0.00005f, m_aObstacles, nullptr, -1));
    // The covering rectangle is still in the list, so the answer here is due to the null unit
    // alone.
    EXPECT_FALSE(IsCorridorBlocked(nullptr, {10.0f, 10.0f}, aPoint, 1.0f, m_aObstacles, nullptr, -1));
}
} // namespace
