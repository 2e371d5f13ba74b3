// The footprint and obstacle tests: the circle rule, a unit at a point against a polygon, another
// entity and a rectangle, and the distances between two entities where they stand.

#include "movement/FootprintTests.h"

#include "movement/MovementFixtures.h"
#include "navigation/CEntityContourMaps.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

namespace
{
using namespace MovementFixtures;

// A centre inside the polygon or on its border counts as an overlap even with radius 0. From
// outside, the nearest point of the polygon must be strictly closer than the radius.
TEST(CircleRule, ACircleOverlapsAPolygonItReachesIntoButNotOneItOnlyTouches)
{
    const CPolygon square = Box(0.0f, 0.0f, 4.0f, 4.0f);
    // The square spans 0 to 4 on both axes. From (5, 5) the nearest corner is about 1.41 away, so
    // radius 1.5 reaches in. From (7, 8) the offset to that corner is 3 and 4, a distance of
    // exactly 5, so radius 5 just touches and gives false.
    const SDiscCase aCases[] = {
        {"centre inside", {2.0f, 2.0f}, 0.5f, true},
        {"centre inside, radius 0", {2.0f, 2.0f}, 0.0f, true},
        {"centre on an edge", {2.0f, 0.0f}, 0.5f, true},
        {"centre on the top edge", {2.0f, 4.0f}, 0.5f, true},
        {"centre on a vertex", {4.0f, 4.0f}, 0.5f, true},
        {"beside an edge, reaching in", {5.0f, 2.0f}, 1.5f, true},
        {"beside an edge, touching", {5.0f, 2.0f}, 1.0f, false},
        {"off a corner, reaching in", {5.0f, 5.0f}, 1.5f, true},
        {"off a corner, touching", {7.0f, 8.0f}, 5.0f, false},
        {"far", {20.0f, 2.0f}, 3.0f, false},
    };
    for (const SDiscCase& c : aCases)
        EXPECT_EQ(CircleReachesPolygon(c.c, c.r, square.data(), 4), c.bOverlaps) << c.pszWhere;
    // With a vertex count of 0 the corner data is not considered: the same disc would lie inside
    // the square if all four were counted.
    EXPECT_FALSE(CircleReachesPolygon({2.0f, 2.0f}, 1.0f, square.data(), 0));
}

// Units on the clear square: two knights and a deck.
class FootprintTests : public ::testing::Test
{
protected:
    // The world must have started before anything is spawned. A failed ASSERT here makes gtest
    // skip the test body, so the tests use both unit pointers without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_pUnit = m_World.Spawn("Aldor_Knight", 1, 20.0f, 20.0f);
        m_pOther = m_World.Spawn("Aldor_Knight", 2, 30.0f, 20.0f);
        ASSERT_NE(m_pUnit, nullptr);
        ASSERT_NE(m_pOther, nullptr);
        // Fixed radii of 1 and 0.5 make the figures below independent of the type's own size: the
        // two touch when their centres are 1.5 apart.
        MakeRound(*m_pUnit, 1.0f);
        MakeRound(*m_pOther, 0.5f);
    }

    CMovementWorld m_World;
    CEntity* m_pUnit = nullptr;
    CEntity* m_pOther = nullptr;
};

TEST_F(FootprintTests, RoundUnitsOverlapOnlyCloserThanTheirRadii)
{
    // The other unit stands at x = 30, so this point is exactly 1.5 away, and the next one, at
    // 1.4, overlaps.
    EXPECT_FALSE(UnitOverlapsEntity(m_pUnit, {28.5f, 20.0f}, m_pOther)); // just touching
    EXPECT_TRUE(UnitOverlapsEntity(m_pUnit, {28.6f, 20.0f}, m_pOther));
    EXPECT_FALSE(UnitOverlapsEntity(nullptr, {28.6f, 20.0f}, m_pOther));
    EXPECT_FALSE(UnitOverlapsEntity(m_pUnit, {28.6f, 20.0f}, nullptr));
}

TEST_F(FootprintTests, ARoundUnitMeetsEachPolygonOfATwoPolygonFootprint)
{
    // The gap runs from x = 42 to 46. At x = 44 either box is 2 away, beyond the radius of 1; at
    // 42.5 and 45.5 one box is 0.5 away.
    SetFootprint(*m_pOther, {Box(40.0f, 10.0f, 42.0f, 12.0f), Box(46.0f, 10.0f, 48.0f, 12.0f)});
    EXPECT_FALSE(UnitOverlapsEntity(m_pUnit, {44.0f, 11.0f}, m_pOther)); // between them
    EXPECT_TRUE(UnitOverlapsEntity(m_pUnit, {42.5f, 11.0f}, m_pOther));
    EXPECT_TRUE(UnitOverlapsEntity(m_pUnit, {45.5f, 11.0f}, m_pOther));
    EXPECT_TRUE(UnitOverlapsEntity(m_pUnit, {47.0f, 11.0f}, m_pOther)); // inside the second
    // Seen the other way: the polygonal unit against the round one, where the round one stands.
    m_pUnit->m_vOrigin = CVector3(45.5f, 11.0f, 0.0f);
    MakeRound(*m_pUnit, 1.0f);
    // The point (0, 0) is far from both units. The overlap comes from where they stand: the round
    // one is 0.5 from the second box, with radius 1.
    EXPECT_TRUE(UnitOverlapsEntity(m_pOther, {0.0f, 0.0f}, m_pUnit));
}

TEST_F(FootprintTests, APolygonalUnitIsTestedWhereItStandsWhateverThePoint)
{
    SetFootprint(*m_pUnit, {Box(19.0f, 19.0f, 21.0f, 21.0f)});
    // The near rectangle shares the corner from 20.5 to 21 on both axes with the footprint.
    const SRect2D near = Rect(20.5f, 20.5f, 23.0f, 23.0f), far = Rect(30.0f, 30.0f, 33.0f, 33.0f);
    const CPolygon nearPolygon = Box(20.5f, 20.5f, 23.0f, 23.0f);
    // The second point lies inside the far rectangle, so a result that followed the point instead
    // of the footprint would fail the check against it.
    for (const SPoint2D p : {SPoint2D{20.0f, 20.0f}, SPoint2D{31.0f, 31.0f}, SPoint2D{-5.0f, 60.0f}})
    {
        EXPECT_TRUE(UnitOverlapsRect(m_pUnit, p, near));
        EXPECT_FALSE(UnitOverlapsRect(m_pUnit, p, far));
        EXPECT_TRUE(UnitOverlapsPolygon(m_pUnit, p, nearPolygon.data(), 4, near));
    }
    // Footprints that only share a side do not overlap by their bounds.
    const SRect2D beside = Rect(21.0f, 19.0f, 23.0f, 21.0f);
    const CPolygon besidePolygon = Box(21.0f, 19.0f, 23.0f, 21.0f);
    EXPECT_FALSE(UnitOverlapsRect(m_pUnit, {}, beside));
    EXPECT_FALSE(UnitOverlapsPolygon(m_pUnit, {}, besidePolygon.data(), 4, beside));
    // Two polygonal units.
    SetFootprint(*m_pOther, {Box(10.0f, 10.0f, 12.0f, 12.0f), Box(20.5f, 18.0f, 22.0f, 19.5f)});
    // The first box is well away. The second shares x 20.5 to 21 and y 19 to 19.5 with the unit,
    // so the search must go past the first polygon.
    EXPECT_TRUE(UnitOverlapsEntity(m_pUnit, {}, m_pOther));
    SetFootprint(*m_pOther, {Box(10.0f, 10.0f, 12.0f, 12.0f)});
    EXPECT_FALSE(UnitOverlapsEntity(m_pUnit, {}, m_pOther));
    // An empty footprint overlaps nothing.
    SetFootprint(*m_pUnit, {});
    EXPECT_FALSE(UnitOverlapsRect(m_pUnit, {}, near));
    EXPECT_FALSE(UnitOverlapsRect(nullptr, {20.0f, 20.0f}, near));
}

TEST_F(FootprintTests, ARoundUnitAgainstARectangleAndAPolygon)
{
    const SRect2D rc = Rect(22.0f, 18.0f, 24.0f, 22.0f);
    const CPolygon polygon = Box(22.0f, 18.0f, 24.0f, 22.0f);
    // The left side is at x = 22. The disc reaches 22.5 from here, but only 21.5 from the next
    // point.
    EXPECT_TRUE(UnitOverlapsRect(m_pUnit, {21.5f, 20.0f}, rc));
    EXPECT_FALSE(UnitOverlapsRect(m_pUnit, {20.5f, 20.0f}, rc));
    EXPECT_TRUE(UnitOverlapsPolygon(m_pUnit, {21.5f, 20.0f}, polygon.data(), 4, rc));
    EXPECT_FALSE(UnitOverlapsPolygon(m_pUnit, {21.0f, 20.0f}, polygon.data(), 4, rc)); // touching
    EXPECT_TRUE(UnitOverlapsPolygon(m_pUnit, {22.0f, 20.0f}, polygon.data(), 4, rc));  // centre on the edge
}

TEST_F(FootprintTests, AUnitOnADeckMissesItsShipButAFlyerDoesNot)
{
    // The ramp at (40, 40) along x: its high end at x = 46, 4 above the ground.
    CEntity* pDeck = m_World.SpawnDeck(40.0f, 40.0f);
    ASSERT_NE(pDeck, nullptr);
    ASSERT_NE(pDeck->m_pContourMaps, nullptr);
    CEntity* pRider = m_World.Spawn("Aldor_Knight", 1, 44.0f, 40.0f);
    ASSERT_NE(pRider, nullptr);
    pRider->m_vOrigin.z = 3.0f;
    // The height band is written along with the origin, so that the rider's body spans 3 to 5 at
    // its new height.
    pRider->m_fBottomZ = 3.0f;
    pRider->m_fTopZ = 5.0f;
    // Confirms that the rider really has a deck contour under it; otherwise the missing overlap
    // below would prove nothing about decks.
    ASSERT_NE(pDeck->m_pContourMaps->FindContourUnder(pRider), -1);
    const SPoint2D p{44.0f, 40.0f};
    EXPECT_FALSE(UnitOverlapsEntity(pRider, p, pDeck));
    // Nothing but the flying flag changes between the two checks, so the flag alone turns the
    // result.
    pRider->GetAI()->m_bFly = 1;
    EXPECT_TRUE(UnitOverlapsEntity(pRider, p, pDeck));
    pRider->GetAI()->m_bFly = 0;
}

TEST_F(FootprintTests, AWallClimberOnAWallPieceIsTestedAgainstItsFootprint)
{
    // A walkable wall 4 high at (20, 50) along x; the unit stands on its top.
    CEntity* pWall = m_World.Spawn("TestWalkWall", -1, 20.0f, 50.0f);
    ASSERT_NE(pWall, nullptr);
    ASSERT_NE(pWall->m_pContourMaps, nullptr);
    // The description is shared by the units of a type, so the class set below is not private to
    // this wall and has to be put back at the end.
    SUnitDescription* pDescription = const_cast<SUnitDescription*>(pWall->GetDescription());
    ASSERT_NE(pDescription, nullptr);
    const int nSavedClass = pDescription->m_nUnitClass;
    m_pUnit->m_vOrigin = CVector3(20.0f, 50.0f, 4.0f);
    m_pUnit->m_fBottomZ = 4.0f;
    m_pUnit->m_fTopZ = 6.0f;
    ASSERT_NE(pWall->m_pContourMaps->FindContourUnder(m_pUnit), -1);
    CAICinematic* pAI = m_pUnit->GetAI();
    const SPoint2D p{20.0f, 50.0f};
    struct SCase
    {
        int nSetAtNormale, nWallClass;
        bool bOverlaps;
    };
    // Only a climber on a wall piece (classes 32 to 35) meets the footprint under its feet.
    const SCase aCases[] = {{0, 33, false}, {1, 33, true}, {1, 35, true}, {1, 36, false}, {0, 37, false}};
    for (const SCase& c : aCases)
    {
        pAI->m_Values.m_nSetAtNormale = c.nSetAtNormale;
        pDescription->m_nUnitClass = c.nWallClass;
        // EXPECT lets the loop go on after a failed case, so the restoring lines below are still
        // reached.
        EXPECT_EQ(UnitOverlapsEntity(m_pUnit, p, pWall), c.bOverlaps)
            << c.nSetAtNormale << " " << c.nWallClass;
    }
    // Without this the last case's class, 37, would stay on the shared description.
    pDescription->m_nUnitClass = nSavedClass;
    pAI->m_Values.m_nSetAtNormale = 0;
}

TEST_F(FootprintTests, TheDistancesOfTwoEntitiesWhereTheyStand)
{
    // No distance can be negative, so a value still at -7 shows that the call with a null entity
    // left that output unwritten.
    float fCentre = -7.0f, fGap = -7.0f, fGap3D = -7.0f;
    GetEntitiesDistance(m_pUnit, nullptr, &fCentre, &fGap, &fGap3D);
    EXPECT_EQ(fCentre, -7.0f);
    EXPECT_EQ(fGap, -7.0f);
    GetEntitiesDistance(m_pUnit, m_pOther, &fCentre, &fGap, &fGap3D);
    EXPECT_FLOAT_EQ(fCentre, 10.0f);
    // The centres are 10 apart, and the gap is what remains after both radii: 10 - 1 - 0.5 = 8.5.
    EXPECT_FLOAT_EQ(fGap, 8.5f);
}
} // namespace
