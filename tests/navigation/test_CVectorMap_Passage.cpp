/*
 * Checks IsPassageFree, which tells whether a corridor of a given half width between two points is
 * clear of obstacles, along with IsPlaceFree and the segment test PassageSegmentsCross. Most tests
 * take a landscape 30 units wide, cut 3 by 3, from a test bed, add shapes through the bed's static
 * helpers and compare the answers; the last one sets up a surface with an exit on the bed's store.
 * A tangent circle or a touching rectangle blocks, while segments that merely touch do not cross.
 * Some tests pass one blocker variable to several calls, so the order of those calls matters.
 */
#include "VectorMapTestBed.h"

#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A marker that is compared but never dereferenced. Being neither null nor a real obstacle, it
// shows whether a call left the blocker argument alone or wrote null to it.
CHandicap* const NOT_TOUCHED = reinterpret_cast<CHandicap*>(0x10);
} // namespace

TEST(VectorMapPassage, TheCorridorsCrossingRuleCountsOverlapsButNotTouches)
{
    struct SCase
    {
        // Segment a-b is tested against segment c-d.
        SPoint2D a, b, c, d;
        bool bCross;
        const char* szWhat;
    };
    // On one line the shared part must have a length: 0..2 and 1..4 share 1..2 and cross, 0..2 and
    // 2..4 share just the point 2 and do not.
    for (SCase c : {SCase{{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, "a proper crossing"},
                    SCase{{0, 0}, {2, 0}, {2, 0}, {3, 1}, false, "meeting at an end point"},
                    SCase{{0, 0}, {2, 0}, {1, 0}, {1, 1}, false, "one end on the other segment"},
                    SCase{{0, 0}, {2, 0}, {2, 0}, {4, 0}, false, "end to end on one line"},
                    SCase{{0, 0}, {2, 0}, {1, 0}, {4, 0}, true, "overlapping on one line"},
                    SCase{{0, 0}, {4, 0}, {1, 0}, {2, 0}, true, "one covering the other"},
                    SCase{{0, 0}, {1, 0}, {2, 0}, {3, 0}, false, "apart on one line"}})
    {
        EXPECT_EQ(PassageSegmentsCross(c.a, c.b, c.c, c.d), c.bCross) << c.szWhat;
        // The rule has to be symmetric, so swapping the two segments must not change the answer.
        EXPECT_EQ(PassageSegmentsCross(c.c, c.d, c.a, c.b), c.bCross) << c.szWhat << " (swapped)";
    }
}

TEST(VectorMapPassage, EndsCloserThanAHundredthArePassableAnywhere)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    // The rectangle is given as top, left, bottom, right, then the owner's id; this one covers 10
    // to 20 on both axes, so the ends below lie deep inside it.
    CVectorMapTestBed::AddRect(map, {20.0f, 10.0f, 10.0f, 20.0f}, 5);
    CHandicap* pBlocker = NOT_TOUCHED;
    // The ends are 0.005 apart on each axis, about 0.0071 in all, so the answer comes before any
    // obstacle counts and the blocker keeps its marker.
    EXPECT_TRUE(map.IsPassageFree(1.0f, 0.0f, {15.0f, 15.0f}, {15.005f, 15.005f}, nullptr, false, &pBlocker));
    EXPECT_EQ(pBlocker, NOT_TOUCHED);
    // At a hundredth apart the short cut no longer applies and the rectangle around both ends
    // blocks.
    EXPECT_FALSE(map.IsPassageFree(1.0f, 0.0f, {15.0f, 15.0f}, {15.01f, 15.0f}, nullptr, false, &pBlocker));
}

TEST(VectorMapPassage, ShapesBlockTheCorridorTheyReach)
{
    // A corridor of half width 1 along y = 15 from x = 2 to x = 28.
    const SPoint2D vFrom = {2.0f, 15.0f}, vTo = {28.0f, 15.0f};
    struct SCase
    {
        const char* szWhat;
        // The lambdas in the table capture nothing, which lets them convert to this plain function
        // pointer.
        void (*pfnAdd)(CVectorMap&);
        bool bFree;
    };
    const SCase aCases[] = {
        {"nothing", [](CVectorMap&) {}, true},
        {"a circle tangent to a side",
         [](CVectorMap& m) {
             // The centre is 2.5 above the axis, exactly the half width 1 plus the radius 1.5, and
             // tangency counts as blocked.
             CVectorMapTestBed::AddCircle(m, {12.0f, 17.5f}, 1.5f);
         },
         false},
        {"a circle just clear of it",
         [](CVectorMap& m) {
             CVectorMapTestBed::AddCircle(m, {12.0f, 17.51f}, 1.5f);
         },
         true},
        {"a small circle wholly inside the corridor",
         [](CVectorMap& m) {
             // The circle spans y 14.9 to 15.5 and meets neither side of the corridor (14 and 16),
             // so testing the sides alone would miss it.
             CVectorMapTestBed::AddCircle(m, {12.0f, 15.2f}, 0.3f);
         },
         false},
        {"a rectangle across it",
         [](CVectorMap& m) {
             // The rectangle runs from y 5 to 25 and has no corner inside the corridor; it is
             // found by its edges crossing the sides.
             CVectorMapTestBed::AddRect(m, {25.0f, 20.0f, 5.0f, 21.0f});
         },
         false},
        {"a rectangle touching a side",
         [](CVectorMap& m) {
             // Its bottom edge lies at y = 16, exactly on the corridor's upper side.
             CVectorMapTestBed::AddRect(m, {18.0f, 20.0f, 16.0f, 21.0f});
         },
         false},
        {"a polygon beside it",
         [](CVectorMap& m) {
             // The lowest edge is at 16.5, half a unit above the corridor's side.
             CVectorMapTestBed::AddPolygon(m, {{10.0f, 16.5f}, {14.0f, 16.5f}, {12.0f, 19.0f}});
         },
         true},
        {"a polygon crossing a side",
         [](CVectorMap& m) {
             CVectorMapTestBed::AddPolygon(m, {{10.0f, 15.5f}, {14.0f, 15.5f}, {12.0f, 19.0f}});
         },
         false},
        {"a polygon wholly inside the corridor",
         [](CVectorMap& m) { CVectorMapTestBed::AddPolygon(m, Square(12.0f, 14.8f, 0.4f)); }, false},
        {"a corridor wholly inside a polygon",
         [](CVectorMap& m) { CVectorMapTestBed::AddPolygon(m, Square(1.0f, 10.0f, 28.0f)); }, false},
    };
    for (const SCase& c : aCases)
    {
        // A fresh bed for each case keeps the shapes of earlier cases off the map.
        CVectorMapTestBed caseBed;
        CVectorMap& caseMap = caseBed.MakeLandscape(30.0f, 3);
        c.pfnAdd(caseMap);
        EXPECT_EQ(caseMap.IsPassageFree(1.0f, 0.0f, vFrom, vTo, nullptr, false, nullptr), c.bFree)
            << c.szWhat;
        // Direction must not matter, so the same corridor is asked for from its other end.
        EXPECT_EQ(caseMap.IsPassageFree(1.0f, 0.0f, vTo, vFrom, nullptr, false, nullptr), c.bFree)
            << c.szWhat << " (backwards)";
    }
}

TEST(VectorMapPassage, ASlantedCorridorMeetsWhatReachesItsSidesAndNothingBeyond)
{
    // A corridor of half width 1 along the diagonal from (2, 2) to (28, 28), across all nine cells'
    // range; shapes stand off its upper side at a given distance from that side (negative: reaching
    // into it), some far enough for the bounds test alone to clear them, some only for the exact one.
    const SPoint2D vFrom = {2.0f, 2.0f}, vTo = {28.0f, 28.0f};
    const float fRoot = std::sqrt(0.5f);
    const SPoint2D vUp = {-fRoot, fRoot}; // the unit normal towards the upper side
    // Gives the point fGap beyond the upper side: from a point on the axis it goes the half width
    // 1 plus the gap along the normal.
    auto offSide = [&](SPoint2D vAlong, float fGap) { return vAlong + vUp * (1.0f + fGap); };
    struct SCase
    {
        const char* szWhat;
        char chShape; // 'c' circle of radius 0.5, 'r' square of side 1 with a corner towards the corridor
        SPoint2D vAlong;
        float fGap;
        bool bFree;
    };
    const SCase aCases[] = {
        {"a circle reaching in", 'c', {15.0f, 15.0f}, -0.01f, false},
        {"a circle a fiftieth clear", 'c', {15.0f, 15.0f}, 0.02f, true},
        {"a circle well clear", 'c', {15.0f, 15.0f}, 0.3f, true},
        {"a circle reaching in at the far cell", 'c', {26.0f, 26.0f}, -0.01f, false},
        {"a square's corner reaching in", 'r', {8.0f, 8.0f}, -0.01f, false},
        {"a square's corner a fiftieth clear", 'r', {8.0f, 8.0f}, 0.02f, true},
        {"a square's corner well clear", 'r', {8.0f, 8.0f}, 0.3f, true},
    };
    for (const SCase& c : aCases)
    {
        CVectorMapTestBed caseBed;
        CVectorMap& caseMap = caseBed.MakeLandscape(30.0f, 3);
        // The centre goes one radius further out, so the circle's nearest point, not its centre,
        // is fGap from the side.
        if (c.chShape == 'c')
            CVectorMapTestBed::AddCircle(caseMap, offSide(c.vAlong, c.fGap + 0.5f), 0.5f);
        else
        {
            // The square's lower right corner is its nearest point to the upper side.
            const SPoint2D vCorner = offSide(c.vAlong, c.fGap);
            // For the axis point (8, 8) and a gap of 0.02 the corner is at about (7.279, 8.721),
            // and the square extends up and left from it, away from the corridor.
            CVectorMapTestBed::AddRect(caseMap, {vCorner.y + 1.0f, vCorner.x - 1.0f, vCorner.y, vCorner.x});
        }
        EXPECT_EQ(caseMap.IsPassageFree(1.0f, 0.0f, vFrom, vTo, nullptr, false, nullptr), c.bFree)
            << c.szWhat;
        EXPECT_EQ(caseMap.IsPassageFree(1.0f, 0.0f, vTo, vFrom, nullptr, false, nullptr), c.bFree)
            << c.szWhat << " (backwards)";
    }
}

TEST(VectorMapPassage, TheWalkLooksAtEveryCellOfTheCorridorsRangeUpToTheMapsEdge)
{
    // A 3 x 3 map of 10-unit cells; one small circle in one cell at a time. The diagonal corridor
    // meets the circles on the diagonal; a corridor running past the map's edge still meets the
    // circle in the last cell it covers.
    struct SCase
    {
        SPoint2D vCircle, vFrom, vTo;
        bool bFree;
    };
    // The circle at (15, 5) is 10 / sqrt(2), about 7.07, from the diagonal, well over 1 + 0.4, so
    // it must not block although its cell is within the corridor's range.
    const SCase aCases[] = {
        {{5.0f, 5.0f}, {1.0f, 1.0f}, {29.0f, 29.0f}, false},
        {{15.0f, 15.0f}, {1.0f, 1.0f}, {29.0f, 29.0f}, false},
        {{25.0f, 25.0f}, {1.0f, 1.0f}, {29.0f, 29.0f}, false},
        {{25.0f, 5.0f}, {1.0f, 1.0f}, {29.0f, 29.0f}, true},
        {{5.0f, 25.0f}, {1.0f, 1.0f}, {29.0f, 29.0f}, true},
        {{15.0f, 5.0f}, {1.0f, 1.0f}, {29.0f, 29.0f}, true},
        {{28.0f, 5.0f}, {5.0f, 5.0f}, {40.0f, 5.0f}, false},
        {{5.0f, 28.0f}, {5.0f, 5.0f}, {5.0f, 40.0f}, false},
        {{5.0f, 15.0f}, {5.0f, 5.0f}, {40.0f, 5.0f}, true},
    };
    for (const SCase& c : aCases)
    {
        CVectorMapTestBed caseBed;
        CVectorMap& caseMap = caseBed.MakeLandscape(30.0f, 3);
        CVectorMapTestBed::AddCircle(caseMap, c.vCircle, 0.4f);
        EXPECT_EQ(caseMap.IsPassageFree(1.0f, 0.0f, c.vFrom, c.vTo, nullptr, false, nullptr), c.bFree)
            << "circle at " << c.vCircle.x << ", " << c.vCircle.y;
    }
}

TEST(VectorMapPassage, ACorridorWithANonFiniteEndOrWidthIsRefused)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    // Comparisons with NaN are false, so a bad coordinate could slip through ordinary distance
    // tests as if nothing were near.
    const float fNaN = std::nanf(""), fInf = INFINITY;
    EXPECT_FALSE(map.IsPassageFree(1.0f, 0.0f, {5.0f, 5.0f}, {fNaN, 5.0f}, nullptr, false, nullptr));
    EXPECT_FALSE(map.IsPassageFree(1.0f, 0.0f, {5.0f, fInf}, {5.0f, 5.0f}, nullptr, false, nullptr));
    EXPECT_FALSE(map.IsPassageFree(fNaN, 0.0f, {5.0f, 5.0f}, {9.0f, 5.0f}, nullptr, false, nullptr));
    // The same map with finite values is free, which shows that the refusals above come from the
    // values and not from an obstacle.
    EXPECT_TRUE(map.IsPassageFree(1.0f, 0.0f, {5.0f, 5.0f}, {9.0f, 5.0f}, nullptr, false, nullptr));
}

TEST(VectorMapPassage, ACorridorPastTheMapsEdgeStillMeetsTheObstaclesOnTheMap)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    CVectorMapTestBed::AddRect(map, {16.0f, -4.0f, 14.0f, 2.0f}); // a gate post at the left edge
    // The corridor covers x 0 to 2, with its left side on the map's edge, and runs into the post
    // between y 14 and 16.
    EXPECT_FALSE(map.IsPassageFree(1.0f, 0.0f, {1.0f, 5.0f}, {1.0f, 25.0f}, nullptr, false, nullptr));
    EXPECT_TRUE(map.IsPassageFree(1.0f, 0.0f, {5.0f, 5.0f}, {5.0f, 25.0f}, nullptr, false, nullptr));
}

TEST(VectorMapPassage, ABuildingDoesNotBlockACorridorOnItsOwnSurface)
{
    CVectorMapTestBed bed;
    CVectorMap& ground = bed.MakeLandscape(30.0f, 3);
    CHandicap* pTower = CVectorMapTestBed::AddRect(ground, {20.0f, 10.0f, 10.0f, 20.0f}, 31);
    // The tower's top: walkable over its whole footprint and a little beyond.
    CVectorMap top;
    top.Init(&bed.m_Store);
    // One cell of 14 units from (8, 8) covers 8 to 22, two units more than the footprint on every
    // side.
    top.SetGrid({8.0f, 8.0f}, 14.0f, 1);
    // Registers the map as the surface of owner 31, the id given to the tower's footprint.
    bed.m_Surfaces[31] = {&top};
    CHandicap* pBlocker = nullptr;
    EXPECT_TRUE(ground.IsPassageFree(0.7f, 0.0f, {12.0f, 15.0f}, {18.0f, 15.0f}, nullptr, false, &pBlocker));
    EXPECT_EQ(pBlocker, nullptr);
    // Removed from the world: the footprint blocks and is named.
    bed.m_Surfaces.erase(31);
    EXPECT_FALSE(ground.IsPassageFree(0.7f, 0.0f, {12.0f, 15.0f}, {18.0f, 15.0f}, nullptr, false, &pBlocker));
    EXPECT_EQ(pBlocker, pTower);
    // An ownerless obstacle blocks without being named.
    CVectorMapTestBed::AddCircle(ground, {5.0f, 5.0f}, 1.0f);
    // The variable still holds the tower from the call before, so null here proves that the call
    // cleared it.
    EXPECT_FALSE(ground.IsPassageFree(0.7f, 0.0f, {2.0f, 5.0f}, {8.0f, 5.0f}, nullptr, false, &pBlocker));
    EXPECT_EQ(pBlocker, nullptr);
}

TEST(VectorMapPassage, AnIgnoredEntitysFootprintDoesNotBlock)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    // Covers x 10 to 20 and y 14 to 16; the circle below reaches down to y 15.8.
    CVectorMapTestBed::AddRect(map, {16.0f, 10.0f, 14.0f, 20.0f}, 12);
    CVectorMapTestBed::AddCircle(map, {15.0f, 16.8f}, 1.0f, 13); // overlaps 12's footprint
    CEntity entity;                                              // never in a world: only its id is read
    entity.m_dwId = 12;
    const CEntity* pEntity = &entity;
    EXPECT_FALSE(map.IsPassageFree(0.5f, 0.0f, {15.0f, 5.0f}, {15.0f, 14.5f}, nullptr, false, nullptr));
    // The corridor ends at y 14.5, inside the ignored footprint but short of the circle.
    EXPECT_TRUE(map.IsPassageFree(0.5f, 0.0f, {15.0f, 5.0f}, {15.0f, 14.5f}, pEntity, false, nullptr));
    EXPECT_FALSE(map.IsPassageFree(0.5f, 0.0f, {15.0f, 5.0f}, {15.0f, 17.0f}, pEntity, false, nullptr))
        << "the other footprint still blocks the passage";
    EXPECT_FALSE(map.IsPlaceFree(0.5f, {15.0f, 15.0f}, nullptr, false));
    EXPECT_TRUE(map.IsPlaceFree(0.5f, {15.0f, 15.0f}, pEntity, false));
    EXPECT_FALSE(map.IsPlaceFree(0.5f, {15.0f, 16.2f}, nullptr, false));
    // The point is 0.6 from the circle's centre and so inside it, yet the place counts as free; a
    // passage to such a spot is judged more strictly, as the call to y 17 shows.
    EXPECT_TRUE(map.IsPlaceFree(0.5f, {15.0f, 16.2f}, pEntity, false))
        << "a shape over the ignored one is passed over";
}

TEST(VectorMapPassage, TheLandscapeMapRefusesADestinationOutsideItsContourWhenAsked)
{
    CVectorMapTestBed bed;
    CVectorMap& map = bed.MakeLandscape(30.0f, 3);
    std::vector<SPoint2D> aContour = Square(5.0f, 5.0f, 20.0f);
    map.SetContour(aContour.data(), 4);
    // The contour spans 5 to 25, so x = 28 is outside. The true before the blocker argument asks
    // for the contour check; the next call drops it and the same way is free.
    EXPECT_FALSE(map.IsPassageFree(1.0f, 0.0f, {10.0f, 10.0f}, {28.0f, 10.0f}, nullptr, true, nullptr));
    EXPECT_TRUE(map.IsPassageFree(1.0f, 0.0f, {10.0f, 10.0f}, {28.0f, 10.0f}, nullptr, false, nullptr));
    EXPECT_TRUE(map.IsPassageFree(1.0f, 0.0f, {10.0f, 10.0f}, {20.0f, 10.0f}, nullptr, true, nullptr));
}

TEST(VectorMapPassage, ASurfaceIsLeftOnlyThroughAnExitAtTheWalkersHeight)
{
    CVectorMapTestBed bed;
    CVectorMap surface;
    surface.Init(&bed.m_Store);
    surface.SetGrid({0.0f, 0.0f}, 10.0f, 1);
    std::vector<SPoint2D> aContour = Square(0.0f, 0.0f, 10.0f);
    surface.SetContour(aContour.data(), 4);
    surface.m_pExits = new SVectorMapExit[1];
    // The count has to match the array allocated above.
    surface.m_dwExits = 1;
    surface.m_pExits[0].m_nFirst = 0; // the bottom edge
    surface.m_pExits[0].m_nLast = 1;
    surface.m_pExits[0].m_fHeight = 3.0f;
    struct SCase
    {
        float fHeight;
        SPoint2D vTo;
        bool bFree;
        const char* szWhat;
    };
    // The exit is at height 3, and a difference of up to 1.5 either way passes. The fourth case
    // has the right height but crosses the edge x = 10; the last is 3 off but never crosses the
    // contour.
    for (SCase c : {SCase{1.5f, {5.0f, -5.0f}, true, "1.5 below the exit"},
                    {4.5f, {5.0f, -5.0f}, true, "1.5 above"},
                    {1.4f, {5.0f, -5.0f}, false, "1.6 below"},
                    {3.0f, {15.0f, 5.0f}, false, "through a side that is no exit"},
                    {0.0f, {7.0f, 7.0f}, true, "staying on the surface"}})
        EXPECT_EQ(surface.IsPassageFree(0.5f, c.fHeight, {5.0f, 5.0f}, c.vTo, nullptr, false, nullptr),
                  c.bFree)
            << c.szWhat;
}
