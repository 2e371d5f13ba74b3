// The place tests: who stands at a place, who may push whom aside, the footprint distance, the
// highest ground under a disc or a polygon, and the disc against the braking corridor.

#include "movement/PlaceTests.h"

#include "core/Random.h"
#include "movement/FootprintTests.h"
#include "movement/MovementFixtures.h"
#include "movement/Proximity.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace
{
using namespace MovementFixtures;

// The corridor of a unit of half size 1 at the origin heading along +x with stop distance 4, as
// CUnit::UpdateStepQuad lays it: q0 front... q0 (0, 1), q1 (4, 1), q2 (4, -1), q3 (0, -1).
const SPoint2D CORRIDOR[4] = {{0.0f, 1.0f}, {4.0f, 1.0f}, {4.0f, -1.0f}, {0.0f, -1.0f}};
constexpr float LENGTH = 4.0f, WIDTH = 2.0f;

bool DiscInCorridor(SPoint2D c, float r)
{
    return DiscOverlapsQuad(c, r, CORRIDOR, LENGTH, 1.0f / LENGTH, LENGTH * LENGTH, WIDTH, 1.0f / WIDTH,
                            WIDTH * WIDTH);
}

TEST(DiscOverlapsQuad, ADiscOverlapsTheCorridorWhereItReachesIntoIt)
{
    const SDiscCase aCases[] = {
        {"centre inside", {2.0f, 0.0f}, 0.1f, true},
        {"centre inside, radius 0", {2.0f, 0.0f}, 0.0f, true},
        {"beside the left side, reaching in", {2.0f, 1.5f}, 0.6f, true},
        {"beside the left side, touching", {2.0f, 1.5f}, 0.5f, false},
        {"beside the left side, within the 0.001 margin", {2.0f, 1.5f}, 0.5005f, false},
        {"beside the right side, reaching in", {2.0f, -1.5f}, 0.6f, true},
        {"ahead of the front, reaching in", {4.5f, 0.0f}, 0.6f, true},
        {"ahead of the front, clear", {4.5f, 0.0f}, 0.4f, false},
        {"behind the back, reaching in", {-0.5f, 0.0f}, 0.6f, true},
        {"behind the back, clear", {-0.5f, 0.0f}, 0.4f, false},
        // Off each corner: only the corner's own distance counts.
        {"off the back left corner", {-0.3f, 1.3f}, 0.5f, true},
        {"off the back left corner, clear", {-0.3f, 1.3f}, 0.4f, false},
        {"off the front left corner", {4.3f, 1.3f}, 0.5f, true},
        {"off the front left corner, clear", {4.3f, 1.3f}, 0.4f, false},
        {"off the front right corner", {4.3f, -1.3f}, 0.5f, true},
        {"off the back right corner", {-0.3f, -1.3f}, 0.5f, true},
        {"off the back right corner, clear", {-0.3f, -1.3f}, 0.4f, false},
        {"far away", {20.0f, 20.0f}, 1.0f, false},
    };
    for (const SDiscCase& c : aCases)
        EXPECT_EQ(DiscInCorridor(c.c, c.r), c.bOverlaps) << c.pszWhere;
}

TEST(DiscOverlapsQuad, ACorridorShrunkToAPointIsTheUnitsPoint)
{
    // A standing unit's corridor: all four corners at its point, length 0 (1/L passed as 0).
    const SPoint2D aPoint[4] = {{5.0f, 5.0f}, {5.0f, 5.0f}, {5.0f, 5.0f}, {5.0f, 5.0f}};
    EXPECT_TRUE(DiscOverlapsQuad({5.5f, 5.0f}, 1.0f, aPoint, 0.0f, 0.0f, 0.0f, 2.0f, 0.5f, 4.0f));
    EXPECT_FALSE(DiscOverlapsQuad({50.0f, 5.0f}, 1.0f, aPoint, 0.0f, 0.0f, 0.0f, 2.0f, 0.5f, 4.0f));
}

// A fixture of units on the clear square: a knight (round, with an AI) and a worker.
class PlaceTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_pKnight = m_World.Spawn("Aldor_Knight", 1, 20.0f, 20.0f);
        m_pWorker = m_World.Spawn("Aldor_Worker", 1, 30.0f, 20.0f);
        ASSERT_NE(m_pKnight, nullptr);
        ASSERT_NE(m_pWorker, nullptr);
        ASSERT_NE(m_pKnight->GetAI(), nullptr);
    }
    void TearDown() override
    {
        for (auto& [pDescription, fMass, nClass] : m_aSavedDescriptions)
        {
            pDescription->m_fMass = fMass;
            pDescription->m_nUnitClass = nClass;
        }
    }
    // The type's mass and class for this test (the description is shared by every unit of the type).
    void SetTypeFigures(CEntity* pEntity, float fMass, int nClass)
    {
        SUnitDescription* pDescription = const_cast<SUnitDescription*>(pEntity->GetDescription());
        ASSERT_NE(pDescription, nullptr);
        m_aSavedDescriptions.push_back({pDescription, pDescription->m_fMass, pDescription->m_nUnitClass});
        pDescription->m_fMass = fMass;
        pDescription->m_nUnitClass = nClass;
    }
    static SPoint2D Ground(const CEntity* pEntity) { return {pEntity->m_vOrigin.x, pEntity->m_vOrigin.y}; }

    CMovementWorld m_World;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pWorker = nullptr;
    struct SSaved
    {
        SUnitDescription* pDescription;
        float fMass;
        int nClass;
    };
    std::vector<SSaved> m_aSavedDescriptions;
};

TEST_F(PlaceTests, AUnitExactlyOnThePlaceIsFoundWithRadiusZeroButNotWhileItMoves)
{
    const SPoint2D p = Ground(m_pWorker);
    EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), m_pWorker);
    // The asking unit is never its own obstacle.
    EXPECT_EQ(FindEntityAtPlace(Ground(m_pKnight), 0.0f, m_pKnight, false), nullptr);
    m_pWorker->GetAI()->m_vVelocity = CVector3(0.0f, 0.5f, 0.0f);
    EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), nullptr);
    m_pWorker->GetAI()->m_vVelocity = CVector3(0.0f, 0.0f, 0.0f);
    // Beside the worker: found only once the disc reaches its round shape.
    const float fRadius = m_pWorker->GetRadius();
    ASSERT_TRUE(IsRoundEntity(*m_pWorker));
    EXPECT_EQ(FindEntityAtPlace(p + SPoint2D{fRadius + 1.0f, 0.0f}, 0.9f, m_pKnight, false), nullptr);
    EXPECT_EQ(FindEntityAtPlace(p + SPoint2D{fRadius + 1.0f, 0.0f}, 1.1f, m_pKnight, false), m_pWorker);
}

TEST_F(PlaceTests, AThingRelatedToTheAskingUnitNeverOccupiesItsPlace)
{
    const SPoint2D p = Ground(m_pWorker);
    // Made by the knight, or the knight's maker: either way it is the knight's own.
    m_pWorker->SetCreator(m_pKnight);
    EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), nullptr);
    m_pWorker->SetCreator(nullptr);
    m_pKnight->SetCreator(m_pWorker);
    EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), nullptr);
    // An unrelated unit on the same spot is found past the related one, whichever the query meets first.
    CEntity* pOther = m_World.Spawn("Aldor_Worker", 1, p.x, p.y);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), pOther);
    m_pKnight->SetCreator(nullptr);
    EXPECT_NE(FindEntityAtPlace(p, 0.0f, m_pKnight, false), nullptr);
}

TEST_F(PlaceTests, AWalkerAsksForTheHeightBandOnTheGroundAtThePlace)
{
    // The worker's band lifted by each amount: found while it still meets the knight's band
    // standing on the ground at the place.
    const SPoint2D p = Ground(m_pWorker);
    const float fGround = GetGroundHeight(p);
    const float fHeight = m_pKnight->GetHeight();
    ASSERT_GT(fHeight, 0.0f);
    const float fBottom = m_pWorker->m_fBottomZ, fTop = m_pWorker->m_fTopZ;
    const float fSpan = fTop - fBottom;
    ASSERT_GT(fSpan, 0.1f);
    struct SCase
    {
        float fBottomAboveGround;
        bool bFound;
    } const aCases[] = {{0.5f * fHeight, true},
                        {fHeight - 0.05f, true},
                        {fHeight + 0.05f, false},
                        {-fSpan + 0.05f, true},
                        {-fSpan - 0.05f, false}};
    for (const SCase& c : aCases)
    {
        m_pWorker->m_fBottomZ = fGround + c.fBottomAboveGround;
        m_pWorker->m_fTopZ = m_pWorker->m_fBottomZ + fSpan;
        EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), c.bFound ? m_pWorker : nullptr)
            << c.fBottomAboveGround;
    }
    m_pWorker->m_fBottomZ = fBottom;
    m_pWorker->m_fTopZ = fTop;
}

TEST_F(PlaceTests, AWallIsFoundOnItsBoundsOnlyWhenNavigationObstaclesAreIncluded)
{
    CEntity* pWall = m_World.Spawn("TestWall", -1, 30.0f, 50.0f);
    ASSERT_NE(pWall, nullptr);
    ASSERT_FALSE(IsRoundEntity(*pWall));
    pWall->RegisterInAIMap(false);
    ASSERT_NE(pWall->m_dwEntityFlags & efIN_AI_MAP, 0u);
    // (36, 51.5) is the wall's corner, (30, 48.5) a point on its long edge.
    for (const SPoint2D p : {SPoint2D{36.0f, 51.5f}, SPoint2D{30.0f, 48.5f}, SPoint2D{30.0f, 50.0f}})
    {
        EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, true), pWall) << p.x << ", " << p.y;
        EXPECT_EQ(FindEntityAtPlace(p, 0.0f, m_pKnight, false), nullptr) << p.x << ", " << p.y;
    }
    EXPECT_EQ(FindEntityAtPlace({30.0f, 47.0f}, 1.4f, m_pKnight, true), nullptr);
    EXPECT_EQ(FindEntityAtPlace({30.0f, 47.0f}, 1.6f, m_pKnight, true), pWall);
    // A wall has no unit AI: it cannot ask.
    EXPECT_EQ(FindEntityAtPlace(Ground(m_pKnight), 1.0f, pWall, true), nullptr);
}

TEST_F(PlaceTests, AWallIsFoundExactlyWhereTheDiscReachesItsBoundsAlsoJustOutsideThem)
{
    // Places beside the wall's long edge, beyond its end and off its corner, the disc's edge from
    // 0.002 inside to 0.05 outside the bounds: found exactly when the place lies in the bounds quad
    // or an edge of it comes closer than the radius, however near the quick bounds look it falls.
    CEntity* pWall = m_World.Spawn("TestWall", -1, 30.0f, 50.0f);
    ASSERT_NE(pWall, nullptr);
    int nCorners = 0;
    const float* pCorners = pWall->GetBoundsQuad(nCorners);
    ASSERT_TRUE(pCorners != nullptr && nCorners == 4);
    SPoint2D aQuad[4];
    for (int i = 0; i < 4; ++i)
        aQuad[i] = {pCorners[2 * i], pCorners[2 * i + 1]};
    auto reaches = [&aQuad](SPoint2D p, float fRadius)
    {
        if (PointInPolygon(p, aQuad, 4) != ppOUTSIDE)
            return true;
        for (int i = 0; i < 4; ++i)
            if (PointSegmentDistanceSq(p, aQuad[i], aQuad[(i + 1) % 4]) < fRadius * fRadius)
                return true;
        return false;
    };
    // The bounds run x 24..36, y 48.5..51.5.
    const SPoint2D aFrom[] = {{30.0f, 48.5f}, {36.0f, 50.0f}, {36.0f, 51.5f}};
    const SPoint2D aOutward[] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.7071068f, 0.7071068f}};
    int nFound = 0, nTested = 0;
    for (const float fRadius : {1.0f, 0.0f})
        for (size_t k = 0; k < std::size(aFrom); ++k)
            for (const float fGap :
                 {-0.002f, -0.0005f, 0.0f, 0.0005f, 0.005f, 0.0099f, 0.0101f, 0.02f, 0.05f})
            {
                const SPoint2D p = aFrom[k] + aOutward[k] * (fRadius + fGap);
                const bool bReaches = reaches(p, fRadius);
                EXPECT_EQ(FindEntityAtPlace(p, fRadius, m_pKnight, true), bReaches ? pWall : nullptr)
                    << "radius " << fRadius << ", side " << k << ", gap " << fGap;
                nFound += bReaches ? 1 : 0;
                ++nTested;
            }
    EXPECT_GT(nFound, 0);
    EXPECT_LT(nFound, nTested);
}

TEST_F(PlaceTests, PushingAsideGoesByMassAndFightersSpareTheirOwnSide)
{
    struct SCase
    {
        float fMass, fOtherMass;
        int nClass, nOtherPlayer;
        bool bPushes;
    };
    const SCase aCases[] = {
        {200.0f, 99.0f, 1, 1, true},   // 99 + 100 < 200
        {200.0f, 100.0f, 1, 1, false}, // 100 + 100 is not below 200
        {-1.0f, 10.0f, 1, 1, false},   // no mass given
        {200.0f, -1.0f, 1, 1, false},  //
        {200.0f, 50.0f, 23, 1, false}, // a Shooter never pushes its own player's units by mass
        {200.0f, 50.0f, 22, 1, false}, // nor a Striker
        {200.0f, 50.0f, 24, 1, false}, // nor a MobilShooter
        {200.0f, 50.0f, 23, 2, true},  // but pushes another player's
        {200.0f, 50.0f, 21, 1, true},  // a Keeper pushes its own side
    };
    for (const SCase& c : aCases)
    {
        m_aSavedDescriptions.clear();
        SetTypeFigures(m_pKnight, c.fMass, c.nClass);
        SetTypeFigures(m_pWorker, c.fOtherMass, 1);
        m_pWorker->m_nOwner = c.nOtherPlayer;
        EXPECT_EQ(CanPushAside(m_pKnight, m_pWorker, false), c.bPushes)
            << c.fMass << " " << c.fOtherMass << " class " << c.nClass << " player " << c.nOtherPlayer;
        TearDown();
    }
    m_pWorker->m_nOwner = 1;
    m_aSavedDescriptions.clear();
    EXPECT_FALSE(CanPushAside(nullptr, m_pWorker, false));
    EXPECT_FALSE(CanPushAside(m_pKnight, nullptr, false));
}

TEST_F(PlaceTests, TheGapNeverExceedsTheCentreDistanceAndTouchingShapesHaveNone)
{
    MakeRound(*m_pKnight, 1.0f);
    MakeRound(*m_pWorker, 0.5f);
    const CVector3 vA(20.0f, 20.0f, 0.0f);
    float fCentre = -1.0f, fGap = -1.0f, fGap3D = -1.0f;
    // Two discs 3 apart: the gap is 1.5; raised by 4, the 3-D figure is 5 - 1.5 less.
    GetFootprintDistance(m_pKnight, vA, m_pWorker, CVector3(23.0f, 20.0f, 4.0f), &fCentre, &fGap, &fGap3D);
    EXPECT_FLOAT_EQ(fCentre, 3.0f);
    EXPECT_FLOAT_EQ(fGap, 1.5f);
    EXPECT_FLOAT_EQ(fGap3D, 3.5f);
    // Overlapping discs: no gap.
    GetFootprintDistance(m_pKnight, vA, m_pWorker, CVector3(21.0f, 20.0f, 0.0f), &fCentre, &fGap, &fGap3D);
    EXPECT_FLOAT_EQ(fGap, 0.0f);
    EXPECT_FLOAT_EQ(fGap3D, 0.0f);
    // Each out may be null.
    GetFootprintDistance(m_pKnight, vA, m_pWorker, CVector3(23.0f, 20.0f, 0.0f), nullptr, nullptr, nullptr);

    // A disc against a two-polygon footprint: the nearest polygon decides; inside one, no gap.
    CEntity* pWall = m_World.Spawn("TestWall", -1, 40.0f, 10.0f);
    ASSERT_NE(pWall, nullptr);
    SetFootprint(*pWall, {Box(40.0f, 10.0f, 42.0f, 12.0f), Box(46.0f, 10.0f, 48.0f, 12.0f)});
    GetFootprintDistance(m_pKnight, CVector3(44.0f, 11.0f, 0.0f), pWall, pWall->m_vOrigin, &fCentre, &fGap,
                         nullptr);
    EXPECT_FLOAT_EQ(fGap, 1.0f); // 2 to either polygon, less the radius
    GetFootprintDistance(m_pKnight, CVector3(47.0f, 11.0f, 0.0f), pWall, pWall->m_vOrigin, &fCentre, &fGap,
                         nullptr);
    EXPECT_FLOAT_EQ(fGap, 0.0f);

    // Two footprints, and the property over random placements: 0 <= gap <= centre distance.
    CEntity* pOther = m_World.Spawn("TestWall", -1, 10.0f, 50.0f);
    ASSERT_NE(pOther, nullptr);
    SetFootprint(*pOther, {Box(8.0f, 49.0f, 12.0f, 51.0f), Box(8.0f, 54.0f, 9.0f, 56.0f)});
    GetFootprintDistance(pOther, CVector3(10.0f, 50.0f, 0.0f), pWall, CVector3(44.0f, 11.0f, 0.0f), &fCentre,
                         &fGap, nullptr);
    EXPECT_GE(fGap, 0.0f);
    EXPECT_LE(fGap, fCentre);
    for (int i = 0; i < 200; ++i)
    {
        const CVector3 vP(static_cast<float>(NextRandom() % 64), static_cast<float>(NextRandom() % 64), 0.0f);
        const CVector3 vQ(static_cast<float>(NextRandom() % 64), static_cast<float>(NextRandom() % 64), 0.0f);
        for (CEntity* pA : {m_pKnight, pOther})
            for (CEntity* pB : {m_pWorker, pWall})
            {
                GetFootprintDistance(pA, vP, pB, vQ, &fCentre, &fGap, &fGap3D);
                ASSERT_GE(fGap, 0.0f);
                ASSERT_LE(fGap, fCentre);
                ASSERT_GE(fGap3D, 0.0f);
            }
    }
}

TEST_F(PlaceTests, TheHighestGroundUnderADiscCountsNodesStrictlyWithinItsRadius)
{
    m_World.SetGroundNode(10, 10, 3.0f); // 2 from (12, 10)
    m_World.SetGroundNode(14, 13, 5.0f); // farther
    EXPECT_FLOAT_EQ(GetMaxGroundHeightInDisc(12.0f, 10.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(GetMaxGroundHeightInDisc(12.0f, 10.0f, 2.01f), 3.0f);
    EXPECT_FLOAT_EQ(GetMaxGroundHeightInDisc(12.0f, 10.0f, 4.0f), 5.0f);
    // Reaching past the map's low edge: only the height at the centre.
    m_World.SetGroundNode(1, 1, 2.0f);
    EXPECT_FLOAT_EQ(GetMaxGroundHeightInDisc(1.5f, 1.0f, 2.6f), GetMaxGroundHeightInDisc(1.5f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(GetMaxGroundHeightInDisc(1.5f, 1.0f, 0.9f), 2.0f);
}

TEST_F(PlaceTests, TheHighestGroundUnderAPolygonCountsNodesInsideAndOnItsBorder)
{
    const CPolygon triangle = {{10.0f, 10.0f}, {20.0f, 10.0f}, {10.0f, 20.0f}};
    EXPECT_FLOAT_EQ(MaxGroundHeightInPolygon(triangle.data(), 3), 0.0f);
    m_World.SetGroundNode(16, 16, 4.0f); // outside, beyond the long edge
    EXPECT_FLOAT_EQ(MaxGroundHeightInPolygon(triangle.data(), 3), 0.0f);
    m_World.SetGroundNode(15, 15, 2.0f); // on the long edge
    EXPECT_FLOAT_EQ(MaxGroundHeightInPolygon(triangle.data(), 3), 2.0f);
    m_World.SetGroundNode(12, 12, 3.0f); // inside
    EXPECT_FLOAT_EQ(MaxGroundHeightInPolygon(triangle.data(), 3), 3.0f);
}
} // namespace
