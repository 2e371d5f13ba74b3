// The near-obstacle scan: who is recorded with which flags, who never is (the unit itself, a unit
// sitting in a host, a removed entity, trees for a machine, buildings for a flyer), the give-way
// state of the nearest partner, a flyer's ceiling and the deck under the unit's feet.

#include "movement/NearObstacles.h"

#include "movement/MovementFixtures.h"
#include "movement/MovingUnits.h"
#include "things/CRefCounted.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace MovementFixtures;

namespace
{
constexpr float REACH = 5.0f;

class NearObstacles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Started()); }
    void TearDown() override { Release(); }

    CEntity* Make(const char* pszType, int nPlayer, float x, float y, float fRadius = 0.5f)
    {
        CEntity* pEntity = m_World.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr && fRadius > 0.0f)
            MakeRound(*pEntity, fRadius);
        return pEntity;
    }
    void Collect(CEntity* pUnit, const CEntity* pTarget = nullptr, float fReach = REACH)
    {
        Release();
        m_nAvoidState = 0;
        m_pHost = nullptr;
        m_nHostContour = -1;
        CollectNearObstacles(pUnit, fReach, pTarget, m_aObstacles, &m_nAvoidState, m_pHost, m_nHostContour,
                             m_fCeiling);
    }
    const SNearObstacle* Find(const CEntity* pEntity) const
    {
        for (const SNearObstacle& record : m_aObstacles)
            if (record.m_pEntity == pEntity)
                return &record;
        return nullptr;
    }
    void Release()
    {
        for (SNearObstacle& record : m_aObstacles)
            ReleaseRef(record.m_pEntity);
        m_aObstacles.RemoveAll();
    }

    CMovementWorld m_World;
    CDynArray<SNearObstacle> m_aObstacles{10};
    int32_t m_nAvoidState = 0;
    CEntity* m_pHost = nullptr;
    int32_t m_nHostContour = -1;
    float m_fCeiling = 0.0f;
};

TEST_F(NearObstacles, NeighboursAreRecordedWithTheirFlagsAndEachHoldsAReference)
{
    CEntity* pUnit = Make("Aldor_Knight", 1, 20.0f, 20.0f);
    CEntity* pTarget = Make("Aldor_Knight", 2, 22.0f, 20.0f);
    CEntity* pFriend = Make("Aldor_Knight", 1, 20.0f, 22.5f);
    CEntity* pFar = Make("Aldor_Knight", 1, 30.0f, 20.0f);
    ASSERT_TRUE(pUnit && pTarget && pFriend && pFar);
    const int nTargetRefs = pTarget->GetRefCount();

    Collect(pUnit, pTarget);
    EXPECT_EQ(m_aObstacles.GetSize(), 2);
    EXPECT_EQ(Find(pUnit), nullptr);
    EXPECT_EQ(Find(pFar), nullptr);
    ASSERT_NE(Find(pTarget), nullptr);
    ASSERT_NE(Find(pFriend), nullptr);
    EXPECT_EQ(Find(pTarget)->m_bTarget, 1);
    EXPECT_EQ(Find(pFriend)->m_bTarget, 0);
    for (const SNearObstacle& record : m_aObstacles)
    {
        EXPECT_EQ(record.m_Rect, (SRect2D{0.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(record.m_bPassable, 0);
        EXPECT_EQ(record.m_bGaveWay, 0); // nobody moves
    }
    EXPECT_EQ(pTarget->GetRefCount(), nTargetRefs + 1);
    EXPECT_EQ(m_nAvoidState, 0);
    EXPECT_EQ(m_pHost, nullptr);
    EXPECT_EQ(m_fCeiling, -1e20f);

    // Wholly above the unit's height band: no record.
    pFriend->m_fBottomZ = pUnit->m_fTopZ + 1.0f;
    pFriend->m_fTopZ = pUnit->m_fTopZ + 3.0f;
    Collect(pUnit, pTarget);
    EXPECT_EQ(Find(pFriend), nullptr);
    Release();
    EXPECT_EQ(pTarget->GetRefCount(), nTargetRefs);
}

// A round unit meets a polygonal neighbour through its footprint, which must follow the neighbour
// wherever it is placed: the scan reads it before it measures the neighbour's distance.
TEST_F(NearObstacles, APolygonalNeighbourIsMetWhereItStandsNow)
{
    CEntity* pUnit = Make("Aldor_Knight", 1, 20.0f, 20.0f);
    CEntity* pNeighbour = Make("Aldor_Knight", 1, 22.0f, 20.0f);
    CEntity* pWall = Make("TestWall", -1, 20.0f, 30.0f, 0.0f);
    ASSERT_TRUE(pUnit && pNeighbour && pWall);

    struct SCase
    {
        float fWallY;
        bool bRecorded;
    };
    // Out of reach, then moved beside the unit, then away again: each scan sees the placement of
    // the moment, also after a scan that read the footprint at the old one.
    const SCase aCases[] = {{30.0f, false}, {24.0f, true}, {40.0f, false}, {24.0f, true}};
    for (const SCase& c : aCases)
    {
        pWall->ApplyPlacement(CEntity::OnGround(CVector3(20.0f, c.fWallY, 0.0f)), pWall->m_mOrientation);
        Collect(pUnit);
        EXPECT_EQ(Find(pWall) != nullptr, c.bRecorded) << c.fWallY;
        EXPECT_NE(Find(pNeighbour), nullptr) << c.fWallY;
    }
}

TEST_F(NearObstacles, ADyingEntityIsPassableOnlyWhenSmallEnough)
{
    CEntity* pUnit = Make("Aldor_Knight", 1, 20.0f, 20.0f);
    CEntity* pEnemy = Make("Aldor_Knight", 2, 22.0f, 20.0f);
    ASSERT_TRUE(pUnit && pEnemy);
    const float fUnitHeight = pUnit->GetHeight();
    ASSERT_GT(fUnitHeight, 0.0f);
    struct SCase
    {
        bool bDying;
        float fHeightShare; // of the unit's height
        bool bPassable;
    };
    const SCase aCases[] = {
        {true, 0.5f, true}, {true, 0.8f, false}, {false, 0.5f, false}, {true, 1.0f, false}};
    for (const SCase& c : aCases)
    {
        pEnemy->m_vExtents.z = 0.5f * c.fHeightShare * fUnitHeight;
        if (c.bDying)
            pEnemy->m_dwEntityFlags |= efDEAD;
        else
            pEnemy->m_dwEntityFlags &= ~static_cast<uint32_t>(efDEAD);
        Collect(pUnit);
        ASSERT_NE(Find(pEnemy), nullptr) << c.bDying << " " << c.fHeightShare;
        EXPECT_EQ(Find(pEnemy)->m_bPassable, c.bPassable ? 1 : 0) << c.bDying << " " << c.fHeightShare;
    }
}

TEST_F(NearObstacles, UnitsInAHostAndRemovedEntitiesAreNeverRecorded)
{
    CEntity* pUnit = Make("Aldor_Knight", 1, 20.0f, 20.0f);
    CEntity* pWorker = Make("Aldor_Worker", 1, 22.0f, 20.0f);
    CEntity* pGone = Make("Aldor_Knight", 1, 20.0f, 22.0f);
    ASSERT_TRUE(pUnit && pWorker && pGone);
    pGone->AddRef(); // kept alive past its removal, as a stale grid entry would be
    const int anInside[] = {tubWORK_IN_HOUSE, tubWORK_IN_FACTORY,       tubDRIVE,    tubGUNNER_PASSIVE,
                            tubPASSENGER,     tubLANDINGSHIP_PASSENGER, tubDISEMBARK};
    for (int nBehaviour : anInside)
    {
        pWorker->GetAI()->m_tubBehaviour = nBehaviour;
        Collect(pUnit);
        EXPECT_EQ(Find(pWorker), nullptr) << nBehaviour;
        EXPECT_NE(Find(pGone), nullptr);
    }
    pWorker->GetAI()->m_tubBehaviour = tubGO_TO_POINT;
    pGone->RemoveFromWorld();
    Collect(pUnit);
    EXPECT_NE(Find(pWorker), nullptr);
    EXPECT_EQ(Find(pGone), nullptr);
    Release();
    pGone->Release();
}

TEST_F(NearObstacles, AMachineDrivesThroughTreesASoldierDoesNot)
{
    CEntity* pTree = Make("Tree_Pine", -1, 22.0f, 20.0f);
    ASSERT_NE(pTree, nullptr);
    ASSERT_NE(pTree->m_wResourceQuantity, 0);
    struct SCase
    {
        const char* pszType;
        bool bRecorded;
    };
    const SCase aCases[] = {{"Aldor_Ram", false}, {"Aldor_Knight", true}};
    for (const SCase& c : aCases)
    {
        CEntity* pUnit = Make(c.pszType, 1, 20.0f, 20.0f);
        ASSERT_NE(pUnit, nullptr);
        Collect(pUnit);
        EXPECT_EQ(Find(pTree) != nullptr, c.bRecorded) << c.pszType;
        Release();
        pUnit->RemoveFromWorld();
    }
    // A used-up tree is no longer a tree to a machine.
    pTree->m_wResourceQuantity = 0;
    CEntity* pWall = Make("Aldor_Ram", 1, 20.0f, 20.0f);
    ASSERT_NE(pWall, nullptr);
    Collect(pWall);
    EXPECT_NE(Find(pTree), nullptr);
}

TEST_F(NearObstacles, AFlyerRecordsNoBuildingButRisesAboveTheTallest)
{
    CEntity* pBalloon = Make("TestBalloon", 1, 20.0f, 20.0f);
    CEntity* pWall = m_World.Spawn("TestWall", -1, 20.0f, 24.0f);
    CEntity* pHouse = m_World.Spawn("Aldor_House", -1, 27.0f, 20.0f);
    CEntity* pKnight = Make("Aldor_Knight", 1, 18.0f, 20.0f);
    ASSERT_TRUE(pBalloon && pWall && pHouse && pKnight);
    ASSERT_NE(pBalloon->GetAI()->m_bFly, 0);
    Collect(pBalloon, nullptr, 12.0f);
    EXPECT_EQ(Find(pWall), nullptr);
    EXPECT_EQ(Find(pHouse), nullptr);
    EXPECT_NE(Find(pKnight), nullptr);
    EXPECT_EQ(m_fCeiling, std::max(pWall->GetHeight(), pHouse->GetHeight()));

    // On foot, the wall is an obstacle like any other and there is no ceiling.
    Collect(pKnight, nullptr, 12.0f);
    EXPECT_NE(Find(pWall), nullptr);
    EXPECT_EQ(m_fCeiling, -1e20f);
}

TEST_F(NearObstacles, TheNearestMovingPartnerDecidesTheGiveWayState)
{
    // Head-on, each on the other's clockwise side: the walker waits for the runner.
    CEntity* pWalker = Make("Aldor_Knight", 1, 20.0f, 20.0f);
    CEntity* pRunner = Make("Aldor_Knight", 1, 26.0f, 19.4f);
    CEntity* pEnemy = Make("Aldor_Knight", 2, 25.0f, 20.0f);
    ASSERT_TRUE(pWalker && pRunner && pEnemy);
    ASSERT_TRUE(SetMotion(*pWalker, SMotion{20.0f, 20.0f, 0.0f, 8.0f, {40.0f, 20.0f}, smWALK}));
    ASSERT_TRUE(SetMotion(*pRunner, SMotion{26.0f, 19.4f, 180.0f, 8.0f, {1.0f, 19.4f}, smRUN}));
    ASSERT_TRUE(SetMotion(*pEnemy, SMotion{25.0f, 20.0f, 180.0f, 8.0f, {1.0f, 20.0f}, smRUN}));
    Collect(pWalker, nullptr, 8.0f);
    ASSERT_NE(Find(pRunner), nullptr);
    ASSERT_NE(Find(pEnemy), nullptr);
    EXPECT_EQ(m_nAvoidState, 3);
    EXPECT_EQ(Find(pRunner)->m_bGaveWay, 1);
    EXPECT_EQ(Find(pEnemy)->m_bGaveWay, 0); // enemies are fought, not given way to

    // Without a state output nothing is decided.
    Release();
    CEntity* pHost = nullptr;
    int32_t nContour = -1;
    float fCeiling = 0.0f;
    CollectNearObstacles(pWalker, 8.0f, nullptr, m_aObstacles, nullptr, pHost, nContour, fCeiling);
    ASSERT_NE(Find(pRunner), nullptr);
    EXPECT_EQ(Find(pRunner)->m_bGaveWay, 0);

    // A unit standing still asks nobody.
    pWalker->GetAI()->m_Unit.m_fVelocity = 0.0f;
    Collect(pWalker, nullptr, 8.0f);
    EXPECT_EQ(m_nAvoidState, 0);
    EXPECT_EQ(Find(pRunner)->m_bGaveWay, 0);
}

TEST_F(NearObstacles, TheHighestDeckUnderTheFeetIsTheHost)
{
    CEntity* pLow = m_World.SpawnDeck(30.0f, 30.0f);
    CEntity* pHigh = m_World.SpawnDeck(28.0f, 30.0f); // its surface at x = 30 is higher
    CEntity* pUnit = Make("Aldor_Knight", 1, 30.0f, 30.0f);
    ASSERT_TRUE(pLow && pHigh && pUnit);
    // Stand the unit on the higher surface (2 + 2/3 at x = 30).
    const float fLift = 2.0f + 2.0f / 3.0f;
    pUnit->m_vOrigin.z += fLift;
    pUnit->m_fBottomZ += fLift;
    pUnit->m_fTopZ += fLift;
    Collect(pUnit);
    EXPECT_EQ(m_pHost, pHigh);
    EXPECT_GE(m_nHostContour, 0);

    // A flyer has no host.
    pUnit->GetAI()->m_bFly = 1;
    Collect(pUnit);
    EXPECT_EQ(m_pHost, nullptr);
    EXPECT_EQ(m_nHostContour, -1);
}
} // namespace
