// The turning test: the fans swept by a unit's two ends and what they touch.

#include "movement/TurnTests.h"

#include "core/CDynArray.h"
#include "movement/MovementFixtures.h"
#include "movement/NeighbourhoodTest.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace MovementFixtures;

// Factor from degrees to radians, pi / 180. The tables below are written in degrees, while
// BuildTurnFan takes its start angle in radians and its sweep in degrees.
constexpr float DEGREES = 0.017453292f;

// Angles run from +x towards +y, so with r = 2 an angle of 90 gives the point (c.x, c.y + 2).
SPoint2D OnCircle(SPoint2D c, float r, float fDegrees)
{
    return {c.x + r * std::cos(fDegrees * DEGREES), c.y + r * std::sin(fDegrees * DEGREES)};
}

TEST(TurnFan, StepsOfAtMostTwentyDegreesCoverTheSweep)
{
    struct SCase
    {
        float fSweep;
        // The fan's centre is not in this list, so a fan has one point more than the list.
        std::vector<float> aRimDegrees; // from the start angle
    };
    // A positive sweep advances in steps of 20 and ends with the remainder: 45 gives 0, 20, 40,
    // 45. An exact multiple does not repeat its last point, and a sweep of zero or less has just a
    // start and an end point. The longest row has 19 rim points, so with the centre it needs room
    // for 20 in the scratch array.
    const SCase aCases[] = {
        {45.0f, {0.0f, 20.0f, 40.0f, 45.0f}},
        {20.0f, {0.0f, 20.0f}},
        {0.0f, {0.0f, 0.0f}},
        {-30.0f, {0.0f, -30.0f}},
        {-300.0f, {0.0f, -300.0f}},
        {60.0f, {0.0f, 20.0f, 40.0f, 60.0f}},
        {359.0f,
         {0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 100.0f, 120.0f, 140.0f, 160.0f, 180.0f, 200.0f, 220.0f, 240.0f,
          260.0f, 280.0f, 300.0f, 320.0f, 340.0f, 359.0f}},
    };
    const SPoint2D c = {5.0f, -3.0f};
    for (const SCase& test : aCases)
    {
        SPoint2D aFan[TURN_FAN_POINTS];
        const int nCount = BuildTurnFan(c, 2.0f, 30.0f * DEGREES, test.fSweep, aFan);
        // A fatal check, because the loop below uses nCount to index aRimDegrees.
        ASSERT_EQ(nCount, static_cast<int>(test.aRimDegrees.size()) + 1) << test.fSweep;
        EXPECT_EQ(aFan[0], c);
        for (int i = 1; i < nCount; ++i)
        {
            const SPoint2D expected = OnCircle(c, 2.0f, 30.0f + test.aRimDegrees[static_cast<size_t>(i - 1)]);
            EXPECT_NEAR(aFan[i].x, expected.x, 1e-4f) << test.fSweep << " point " << i;
            EXPECT_NEAR(aFan[i].y, expected.y, 1e-4f) << test.fSweep << " point " << i;
        }
    }
    // A sweep no heading difference can give is cut at the scratch array's size.
    SPoint2D aFan[TURN_FAN_POINTS];
    EXPECT_EQ(BuildTurnFan(c, 1.0f, 0.0f, 1.0e6f, aFan), TURN_FAN_POINTS);
    // A NaN sweep gives the same count as a sweep of zero: the centre, the start and the end. The
    // coordinates are left unchecked.
    EXPECT_EQ(BuildTurnFan(c, 1.0f, 0.0f, std::nanf(""), aFan), 3);
}

class TurnTest : public CNeighbourhoodTest
{
protected:
    void SetUp() override
    {
        CNeighbourhoodTest::SetUp();
        // A polygonal unit whose ends reach 1 ahead of its origin and 3 behind it.
        SetFootprint(*m_pUnit, {Square(10.0f, 10.0f, 1.0f)});
        // Saved before the two edits below; TearDown puts both back before the base class cleans
        // up.
        m_vSavedPosition = m_pUnit->m_vPosition;
        m_vSavedExtents = m_pUnit->m_vExtents;
        // The box's half length is 2 and its centre lies 1 behind the origin, so the front end is
        // 2 - 1 = 1 away and the rear end 2 + 1 = 3.
        m_pUnit->m_vExtents.x = 2.0f;
        m_pUnit->m_vPosition.x = m_pUnit->m_vOrigin.x - 1.0f;
    }
    void TearDown() override
    {
        if (m_pUnit != nullptr)
        {
            m_pUnit->m_vPosition = m_vSavedPosition;
            m_pUnit->m_vExtents = m_vSavedExtents;
        }
        CNeighbourhoodTest::TearDown();
    }
    // A small square obstacle fDistance from the unit's origin at the angle.
    SRect2D RectAt(float fDistance, float fDegrees, float fHalf = 0.2f) const
    {
        const SPoint2D p = OnCircle({10.0f, 10.0f}, fDistance, fDegrees);
        return Rect(p.x - fHalf, p.y - fHalf, p.x + fHalf, p.y + fHalf);
    }
    // The unit starts facing +x. A positive sweep turns it left: at 90 the front end passes over 0
    // to 90 degrees and the rear end over 180 to 270.
    bool Turn(float fSweep) { return CanTurn(m_pUnit, {10.0f, 10.0f}, 0.0f, fSweep, m_aObstacles); }

    CVector3 m_vSavedPosition;
    CVector3 m_vSavedExtents;
};

TEST_F(TurnTest, EachEndSweepsItsOwnReach)
{
    struct SCase
    {
        const char* pszName;
        float fDistance, fDegrees, fSweep;
        bool bFree;
    };
    // An obstacle blocks only if the end that sweeps its angle also reaches its distance. At 225
    // degrees and distance 2 the rear end (reach 3) hits it when turning left, but turning right
    // takes the rear from 180 to 90 and misses. At 3.5 the square's nearest corner is still about
    // 3.2 away. A sweep of zero leaves a line from the origin to each end, which still hits what
    // lies straight ahead.
    const SCase aCases[] = {
        {"front end, turning left into it", 0.7f, 45.0f, 90.0f, false},
        {"front end, turning right away from it", 0.7f, 45.0f, -90.0f, true},
        {"beyond the front end's reach", 2.0f, 45.0f, 90.0f, true},
        {"rear end, turning left (rear swings right)", 2.0f, 225.0f, 90.0f, false},
        {"rear end, turning right", 2.0f, 225.0f, -90.0f, true},
        {"beyond the rear end's reach", 3.5f, 225.0f, 90.0f, true},
        {"ahead, a turn of nothing", 0.7f, 0.0f, 0.0f, false},
        {"beside, a turn of nothing", 0.7f, 90.0f, 0.0f, true},
    };
    for (const SCase& c : aCases)
    {
        // Each case starts from a fresh record, since the marks set below would otherwise carry
        // over.
        m_aObstacles.RemoveAll();
        m_aObstacles.Add(SNearObstacle{nullptr, RectAt(c.fDistance, c.fDegrees), 0, 0, 0});
        EXPECT_EQ(Turn(c.fSweep), c.bFree) << c.pszName;
        // Marks on the record change nothing.
        m_aObstacles[0].m_bTarget = m_aObstacles[0].m_bPassable = m_aObstacles[0].m_bGaveWay = 1;
        EXPECT_EQ(Turn(c.fSweep), c.bFree) << c.pszName << ", marked";
    }
}

TEST_F(TurnTest, BothEndsReachAsFarWhenTheOriginIsTheBoxCentre)
{
    // Now both ends reach 2. The square at 1.7 starts about 1.4 out, beyond the fixture's front
    // reach of 1, so the first check fails if the box centre is ignored. At 2.5 its nearest corner
    // is about 2.2 out, clear of either end.
    m_pUnit->m_vPosition.x = m_pUnit->m_vOrigin.x;
    m_aObstacles.Add(SNearObstacle{nullptr, RectAt(1.7f, 45.0f), 0, 0, 0});
    EXPECT_FALSE(Turn(90.0f));
    m_aObstacles[0].m_Rect = RectAt(1.7f, 225.0f);
    EXPECT_FALSE(Turn(90.0f));
    m_aObstacles[0].m_Rect = RectAt(2.5f, 225.0f);
    EXPECT_TRUE(Turn(90.0f));
}

TEST_F(TurnTest, RoundUnitsTurnAndUnitsWithoutAnAICannot)
{
    // This square is 6 wide and covers the unit's origin, so every fan touches it. The round unit
    // turns all the same: its obstacles do not matter.
    m_aObstacles.Add(SNearObstacle{nullptr, RectAt(0.5f, 30.0f, 3.0f), 0, 0, 0});
    EXPECT_FALSE(Turn(90.0f));
    MakeRound(*m_pUnit, 1.0f);
    EXPECT_TRUE(Turn(90.0f));
    EXPECT_FALSE(CanTurn(nullptr, {10.0f, 10.0f}, 0.0f, 10.0f, m_aObstacles));
    CEntity* pWall = Spawn("TestWall", -1, 30.0f, 30.0f);
    ASSERT_NE(pWall, nullptr);
    // The list is empty, so the refusal comes from the wall itself and not from an obstacle.
    EXPECT_FALSE(CanTurn(pWall, {30.0f, 30.0f}, 0.0f, 10.0f, CDynArray<SNearObstacle>(1)));
    // An empty neighbourhood lets every turn through.
    SetFootprint(*m_pUnit, {Square(10.0f, 10.0f, 1.0f)});
    // The unit is polygonal again and the big square must go too; otherwise the result would not
    // show what an empty list does.
    m_aObstacles.RemoveAll();
    EXPECT_TRUE(Turn(179.0f));
}

TEST_F(TurnTest, PolygonTouchesDiscsFootprintsAndRectangles)
{
    // A fan from (10, 10), radius 4, from 0 to 90 degrees.
    SPoint2D aFan[TURN_FAN_POINTS];
    // Seven points: the centre and the rim at 0, 20, 40, 60, 80 and 90 degrees. The rim is made of
    // chords, so between its points the polygon lies slightly inside the circle of radius 4.
    const int nFan = BuildTurnFan({10.0f, 10.0f}, 4.0f, 0.0f, 90.0f, aFan);
    const SRect2D rcFan = BoundingRectOfPoints(aFan, nFan);

    CEntity* pDisc = Spawn("Aldor_Knight", 2, 12.0f, 12.0f);
    ASSERT_NE(pDisc, nullptr);
    // The rectangle stays empty because a record with an entity is tested by that entity's current
    // shape. Moving or resizing the disc below therefore needs no new record.
    SNearObstacle disc{pDisc, {}, 0, 0, 0};
    struct SDiscCase
    {
        const char* pszName;
        SPoint2D c;
        float r;
        bool bTouches;
    };
    // The disc at (13, 13) is 4.24 from the fan's centre and reaches in to 3.74, inside the rim;
    // the one at (13.5, 13.5) reaches in only to 4.45.
    const SDiscCase aDiscs[] = {
        {"a small disc inside the fan", {11.5f, 11.5f}, 0.1f, true},
        {"a disc reaching over the rim", {13.0f, 13.0f}, 0.5f, true},
        {"a disc clear of the rim", {13.5f, 13.5f}, 0.5f, false},
        {"a disc reaching over the start edge", {12.0f, 9.7f}, 0.5f, true},
        {"a disc behind the fan's centre", {9.0f, 9.0f}, 0.5f, false},
    };
    for (const SDiscCase& c : aDiscs)
    {
        pDisc->m_vOrigin.x = c.c.x;
        pDisc->m_vOrigin.y = c.c.y;
        MakeRound(*pDisc, c.r);
        EXPECT_EQ(PolygonTouchesObstacle(&disc, aFan, nFan, rcFan), c.bTouches) << c.pszName;
    }

    CEntity* pWall = Spawn("TestWall", -1, 20.0f, 20.0f);
    ASSERT_NE(pWall, nullptr);
    SNearObstacle wall{pWall, {}, 0, 0, 0};
    // The first box is far away and the second lies inside the fan, so the answer must come from
    // all parts of the footprint.
    SetFootprint(*pWall, {Box(20.0f, 20.0f, 21.0f, 21.0f), Box(12.0f, 12.0f, 12.5f, 12.5f)});
    EXPECT_TRUE(PolygonTouchesObstacle(&wall, aFan, nFan, rcFan));
    // The second box now meets the fan's bounding rectangle at its corner near (14, 14), yet is
    // 5.66 from the centre. Overlapping bounds alone must not count as a touch.
    SetFootprint(*pWall, {Box(20.0f, 20.0f, 21.0f, 21.0f), Box(14.0f, 14.0f, 15.0f, 15.0f)});
    EXPECT_FALSE(PolygonTouchesObstacle(&wall, aFan, nFan, rcFan));

    SNearObstacle rect{nullptr, Rect(11.0f, 6.0f, 12.0f, 10.0f), 0, 0, 0};
    EXPECT_TRUE(PolygonTouchesObstacle(&rect, aFan, nFan, rcFan)) << "along the start edge";
    rect.m_Rect = Rect(11.0f, 6.0f, 12.0f, 9.99f);
    EXPECT_FALSE(PolygonTouchesObstacle(&rect, aFan, nFan, rcFan)) << "below the start edge";
    // A polygon whose edge passes through the rectangle's corner, no corner inside either.
    const SPoint2D aDiamond[4] = {{5.0f, 15.0f}, {15.0f, 5.0f}, {20.0f, 10.0f}, {10.0f, 20.0f}};
    const SRect2D rcDiamond = BoundingRectOfPoints(aDiamond, 4);
    // The diamond's lower left edge is the line x + y = 20, which the corner (10, 10) just meets.
    // That does not count, unlike the side lying along the fan's start edge above. At 10.01 the
    // corner's sum is 20.02, so it crosses the edge and touches.
    rect.m_Rect = Rect(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_FALSE(PolygonTouchesObstacle(&rect, aDiamond, 4, rcDiamond));
    rect.m_Rect = Rect(0.0f, 0.0f, 10.01f, 10.01f);
    EXPECT_TRUE(PolygonTouchesObstacle(&rect, aDiamond, 4, rcDiamond));
    EXPECT_FALSE(PolygonTouchesObstacle(nullptr, aFan, nFan, rcFan));
    for (SNearObstacle* pRecord : {&disc, &wall})
        pRecord->m_pEntity = nullptr;
}
} // namespace
