// The proximity basics: height bands, the tangent past a disc, and the visibility test's cheap
// rules and its ray.

#include "movement/Proximity.h"

#include "app/CApp.h"
#include "core/CVector3.h"
#include "movement/CLineOfSightCache.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class Proximity : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Game.Started()); }
    void TearDown() override { m_Game.m_pApp->m_fAIPower = 0.5f; }

    CEntity* Spawn(const char* pszType, float x, float y, int nPlayer = 1)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        return pEntity;
    }
    // The distance beyond which neither the target's height nor its width decides at once.
    static float RayDistance(const CEntity& target)
    {
        const float fTall = target.GetHeight() + target.GetAltitude();
        return 2.0f * std::fmax(10.0f * fTall, 5.0f * target.GetHalfWidth()) + 1.0f;
    }

    CUnitTestGame m_Game;
};

TEST_F(Proximity, HeightBandsOverlapUnlessOneIsWhollyAboveTheOther)
{
    CEntity* pA = Spawn("Aldor_Knight", 60.0f, 60.0f);
    CEntity* pB = Spawn("Aldor_Knight", 64.0f, 60.0f);
    ASSERT_TRUE(pA && pB);
    struct SCase
    {
        float fBottomB, fTopB;
        bool bOverlap;
    };
    // A spans 0 to 2.
    const SCase aCases[] = {{1.0f, 3.0f, true},  {2.0f, 4.0f, true},     {2.01f, 4.0f, false},
                            {-3.0f, 0.0f, true}, {-3.0f, -0.01f, false}, {-1.0f, 5.0f, true}};
    pA->m_fBottomZ = 0.0f;
    pA->m_fTopZ = 2.0f;
    for (const SCase& c : aCases)
    {
        pB->m_fBottomZ = c.fBottomB;
        pB->m_fTopZ = c.fTopB;
        EXPECT_EQ(HeightBandsOverlap(pA, pB), c.bOverlap) << c.fBottomB << " " << c.fTopB;
        EXPECT_EQ(HeightBandsOverlap(pB, pA), c.bOverlap) << c.fBottomB << " " << c.fTopB;
    }
    EXPECT_FALSE(HeightBandsOverlap(pA, nullptr));
    EXPECT_FALSE(HeightBandsOverlap(nullptr, pA));
    pA->m_fTopZ = -5.0f; // even a band that makes no sense meets itself
    EXPECT_TRUE(HeightBandsOverlap(pA, pA));
}

TEST(ProximityGeometry, TangentDirectionPassesThePointAtTheRadiusOnTheAskedSide)
{
    struct SCase
    {
        SPoint2D v;
        float fRadius;
        int nSide;
        bool bFound;
        SPoint2D vExpected;
    };
    const SCase aCases[] = {
        {{10.0f, 0.0f}, 6.0f, 1, true, {0.8f, 0.6f}},  {{10.0f, 0.0f}, 6.0f, 2, true, {0.8f, -0.6f}},
        {{0.0f, 10.0f}, 6.0f, 1, true, {-0.6f, 0.8f}}, {{0.0f, 10.0f}, 6.0f, 0, true, {0.6f, 0.8f}},
        {{5.0f, 0.0f}, 5.0f, 1, true, {0.0f, 1.0f}},   {{3.0f, 0.0f}, 5.0f, 1, false, {0.0f, 0.0f}},
        {{0.0f, 0.0f}, 0.0f, 1, false, {0.0f, 0.0f}},
    };
    for (const SCase& c : aCases)
    {
        SPoint2D vOut = {9.0f, 9.0f};
        ASSERT_EQ(GetTangentDirection(c.v, c.fRadius, c.nSide, vOut), c.bFound) << c.v.x << "," << c.v.y;
        if (!c.bFound)
        {
            EXPECT_EQ(vOut, (SPoint2D{9.0f, 9.0f})); // nothing written
            continue;
        }
        EXPECT_NEAR(vOut.x, c.vExpected.x, 1e-6f);
        EXPECT_NEAR(vOut.y, c.vExpected.y, 1e-6f);
        // The line along the direction passes v at the radius.
        EXPECT_NEAR(std::fabs(vOut.Cross(c.v)), c.fRadius, 1e-4f);
    }
}

TEST_F(Proximity, VisibilityIsStrictAtTheNearRangeAndTheEdgeOfTheFieldOfView)
{
    CEntity* pObserver = Spawn("Aldor_Knight", 60.0f, 60.0f);
    CEntity* pTarget = Spawn("Aldor_Knight", 60.0f, 80.0f, 2);
    ASSERT_TRUE(pObserver && pTarget);
    const CVector3 vTarget = pTarget->m_vOrigin;
    const CVector3 vEye = vTarget - CVector3(0.0f, 20.0f, 0.0f);
    const CVector3 vNorth(0.0f, 1.0f, 0.0f);
    const CVector3 vEast(1.0f, 0.0f, 0.0f);

    EXPECT_FALSE(IsVisible(nullptr, pObserver, vEye, vNorth, 100.0f, 0.0f, 90.0f));
    EXPECT_FALSE(IsVisible(pTarget, nullptr, vEye, vNorth, 100.0f, 0.0f, 90.0f));
    // Exactly at the near range is not "near": the range then refuses it.
    EXPECT_FALSE(IsVisible(pTarget, pObserver, vEye, vNorth, 20.0f, 20.0f, 90.0f));
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, vNorth, 20.0f, 20.001f, 90.0f));
    // Near is near whatever the view direction.
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, -vNorth, 20.0f, 20.001f, 10.0f));
    // The range is strict too.
    EXPECT_FALSE(IsVisible(pTarget, pObserver, vEye, vNorth, 20.0f, 0.0f, 90.0f));
    // Looking east, the target lies at 90 degrees: a field of 180 has it on its edge.
    EXPECT_FALSE(IsVisible(pTarget, pObserver, vEye, vEast, 100.0f, 0.0f, 180.0f));
    EXPECT_FALSE(IsVisible(pTarget, pObserver, vEye, -vNorth, 100.0f, 0.0f, 358.0f));
    // A full circle has no edge: the target straight behind is seen.
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, -vNorth, 100.0f, 0.0f, 360.0f));
}

TEST_F(Proximity, TheRayDecidesUnlessTheTargetIsBigOrAIPowerIsLow)
{
    CEntity* pObserver = Spawn("Aldor_Knight", 60.0f, 60.0f);
    CEntity* pTarget = Spawn("Aldor_Knight", 60.0f, 100.0f, 2);
    ASSERT_TRUE(pObserver && pTarget);
    const CVector3 vNorth(0.0f, 1.0f, 0.0f);
    const float fDistance = RayDistance(*pTarget);
    const CVector3 vEye = pTarget->m_vOrigin - CVector3(0.0f, fDistance, 0.0f) + CVector3(0.0f, 0.0f, 5.0f);
    // In the open the ray finds the target (the eye is high over the hills); a building half-way
    // stops it.
    CLineOfSightCache& cache = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetLineOfSightCache();
    cache.Tick(2.0f * CLineOfSightCache::FLUSH_PERIOD);
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, vNorth, 1000.0f, 0.0f, 90.0f));
    uint8_t byCached = 0;
    ASSERT_TRUE(cache.Lookup(pObserver, pTarget, byCached));
    EXPECT_EQ(byCached, 1);
    const CVector3 vMiddle = (vEye + pTarget->m_vOrigin) * 0.5f;
    ASSERT_NE(Spawn("Aldor_Workshop", vMiddle.x, vMiddle.y, -1), nullptr);
    // The pair's answer stands until the cache is emptied.
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, vNorth, 1000.0f, 0.0f, 90.0f));
    cache.Tick(2.0f * CLineOfSightCache::FLUSH_PERIOD);
    EXPECT_FALSE(IsVisible(pTarget, pObserver, vEye, vNorth, 1000.0f, 0.0f, 90.0f));
    ASSERT_TRUE(cache.Lookup(pTarget, pObserver, byCached));
    EXPECT_EQ(byCached, 0);
    cache.Tick(2.0f * CLineOfSightCache::FLUSH_PERIOD);

    // A target as wide as a fifth of the distance is seen over the wall.
    const float fDistanceSq = (pTarget->m_vOrigin - vEye).Length() * (pTarget->m_vOrigin - vEye).Length();
    pTarget->m_vExtents.x = pTarget->m_vExtents.y = std::sqrt(0.04f * fDistanceSq) + 0.01f;
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, vNorth, 1000.0f, 0.0f, 90.0f));
    EXPECT_EQ(cache.GetCount(), 0); // no ray, nothing to keep

    // With AI power below 0.1 everything is seen, even behind the observer.
    m_Game.m_pApp->m_fAIPower = 0.05f;
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vEye, -vNorth, 1.0f, 0.0f, 1.0f));
}

// The ground counts only before the nearest thing: a ray that comes up through the ground before it
// enters the target's box is blocked, though the target is the only thing on it; from above the
// same target is seen.
TEST_F(Proximity, TheGroundBeforeTheTargetHidesIt)
{
    CEntity* pObserver = Spawn("Aldor_Knight", 60.0f, 60.0f);
    CEntity* pTarget = Spawn("Aldor_Knight", 60.0f, 100.0f, 2);
    ASSERT_TRUE(pObserver && pTarget);
    // The rays end at the middle of the target's box, well above the ground under it.
    pTarget->m_vOrigin = pTarget->m_vPosition;
    const CVector3 vNorth(0.0f, 1.0f, 0.0f);
    const CVector3 vBack(0.0f, RayDistance(*pTarget), 0.0f);
    const CVector3 vAbove = pTarget->m_vOrigin - vBack + CVector3(0.0f, 0.0f, 5.0f);
    const CVector3 vBelow = pTarget->m_vOrigin - vBack - CVector3(0.0f, 0.0f, 20.0f);
    CThingGrid* pGrid = GetWorldMainGrid();
    ASSERT_NE(pGrid, nullptr);
    // From below the target is the first thing on the ray and the ground lies before it.
    float tThing = 0.0f;
    float tGround = 0.0f;
    CThing* pHit = nullptr;
    ASSERT_TRUE(pGrid->RayCast(vBelow, pTarget->m_vOrigin, RAY_THINGS, nullptr, &tThing, nullptr, &pHit));
    EXPECT_EQ(pHit, pTarget);
    ASSERT_TRUE(
        pGrid->RayCast(vBelow, pTarget->m_vOrigin, RAY_LANDSCAPE, nullptr, &tGround, nullptr, nullptr));
    EXPECT_LT(tGround, tThing);

    CLineOfSightCache& cache = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetLineOfSightCache();
    cache.Tick(2.0f * CLineOfSightCache::FLUSH_PERIOD);
    EXPECT_TRUE(IsVisible(pTarget, pObserver, vAbove, vNorth, 1000.0f, 0.0f, 90.0f));
    cache.Tick(2.0f * CLineOfSightCache::FLUSH_PERIOD);
    EXPECT_FALSE(IsVisible(pTarget, pObserver, vBelow, vNorth, 1000.0f, 0.0f, 90.0f));
}
} // namespace
