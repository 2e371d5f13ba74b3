// The obstacle scan's extras and the surfaces between scans: a woodcutter keeps its tree among its
// obstacles, a unit on a deck drops the map's building footprints, and between two scans the
// highest recorded deck under a walker raises its ground and carries it.

#include "navigation/CEntityContourMaps.h"
#include "things/CRefCounted.h"
#include "unitai/AnimPlaceTestGame.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

namespace
{

class UnitSurfaces : public CAnimPlaceTestGame
{
protected:
    // Puts the unit (entity and controller) at (x, y) on what the scans will find there.
    static void PutAt(CEntity* pUnit, float x, float y, float z)
    {
        pUnit->ApplyPlacement(CVector3(x, y, z), pUnit->m_mOrientation);
        AI(pUnit).m_Unit.m_vPosition = CVector3(x, y, z);
        AI(pUnit).m_vPosition = CVector3(x, y, z);
    }
    static void Record(CAICinematic& ai, CEntity* pEntity)
    {
        SNearObstacle record;
        record.m_pEntity = pEntity;
        ai.m_Unit.m_aObstacles.Add(record);
        AddRefTo(pEntity);
    }
    static bool IsRecorded(const CAICinematic& ai, const CEntity* pEntity)
    {
        for (const SNearObstacle& record : ai.m_Unit.m_aObstacles)
            if (record.m_pEntity == pEntity)
                return true;
        return false;
    }
    // Only the obstacle scan runs (its countdown runs out); the others wait.
    static void ScanObstaclesNow(CAICinematic& ai)
    {
        ai.m_fEnemyScanTimer = 100.0f;
        ai.m_fFriendScanTimer = 100.0f;
        ai.m_fPathTimer = -1.0f;
        ai.Sense(0.01f);
    }
    // Only the between-scans rule runs.
    static void BetweenScans(CAICinematic& ai)
    {
        ai.m_fEnemyScanTimer = 100.0f;
        ai.m_fFriendScanTimer = 100.0f;
        ai.m_fPathTimer = 100.0f;
        ai.Sense(0.01f);
    }
};

TEST_F(UnitSurfaces, BetweenScansTheHighestRecordedDeckUnderAWalkerCarriesIt)
{
    CEntity* pDeck = m_World.SpawnDeck(20.0f, 20.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 44.0f, 44.0f);
    CEntity* pOther = Spawn("Aldor_Knight", 50.0f, 44.0f);
    ASSERT_TRUE(pDeck != nullptr && pKnight != nullptr && pOther != nullptr);
    ASSERT_NE(pDeck->m_pContourMaps, nullptr);
    CAICinematic& ai = AI(pKnight);

    // High on the ramp, the deck recorded: the ground rises to the deck, which carries the unit.
    PutAt(pKnight, 25.0f, 20.0f, 3.5f);
    Record(ai, pDeck);
    BetweenScans(ai);
    EXPECT_GT(ai.m_fGroundHeight, 3.0f);
    EXPECT_LT(ai.m_fGroundHeight, 4.01f);
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), pDeck);
    EXPECT_GE(ai.m_nWalkOnContour, 0);

    // A unit set on the ground's normal keeps the ground's height; so does a deck not recorded.
    ai.SetWalkOnEntity(nullptr, -1);
    ai.m_Values.m_nSetAtNormale = 1;
    BetweenScans(ai);
    EXPECT_FLOAT_EQ(ai.m_fGroundHeight, 0.0f);
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), nullptr);
    ai.m_Values.m_nSetAtNormale = 0;
    ai.m_Unit.ReleaseObstacles();
    BetweenScans(ai);
    EXPECT_FLOAT_EQ(ai.m_fGroundHeight, 0.0f);
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), nullptr);

    // A walk-on entity without walkable surfaces is let go.
    ai.SetWalkOnEntity(pOther, 0);
    ASSERT_EQ(ai.m_WalkOnEntity.Get(), pOther);
    BetweenScans(ai);
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), nullptr);
    EXPECT_EQ(ai.m_nWalkOnContour, -1);
}

TEST_F(UnitSurfaces, AWoodcutterKeepsItsTreeAmongItsObstaclesAndNoOtherHarvesterDoes)
{
    SAIResourceTool axe;
    axe.m_nResourceType = rtWOOD;
    Brain("Worker").m_aResourceTools.push_back(axe);
    CEntity* pWorker = Spawn("Aldor_Worker", 10.0f, 10.0f);
    CEntity* pTree = m_World.Spawn("Tree_Pine", -1, 50.0f, 50.0f, 0.0f);
    ASSERT_TRUE(pWorker != nullptr && pTree != nullptr);
    CAICinematic& ai = AI(pWorker);
    ai.m_tubBehaviour = tubHARVEST;
    pTree->AddRef();
    ai.m_pHost = pTree;

    struct SCase
    {
        int nResource;
        bool bRecorded;
    };
    for (const SCase& c : {SCase{rtWOOD, true}, SCase{rtSTONE, false}})
    {
        ai.m_Harvest.m_nResourceType = c.nResource;
        ScanObstaclesNow(ai);
        EXPECT_EQ(IsRecorded(ai, pTree), c.bRecorded) << "resource " << c.nResource;
    }
    // Without resource tools the unit is no harvester.
    Brain("Worker").m_aResourceTools.clear();
    ai.m_Harvest.m_nResourceType = rtWOOD;
    ScanObstaclesNow(ai);
    EXPECT_FALSE(IsRecorded(ai, pTree));

    ai.m_tubBehaviour = tubPATROL_STAY;
    ReleaseRef(ai.m_pHost);
    ai.m_pHost = nullptr;
}

TEST_F(UnitSurfaces, OnADeckTheFootprintsOfTheMapsBuildingsAreNoObstacles)
{
    CEntity* pDeck = m_World.SpawnDeck(20.0f, 20.0f);
    CEntity* pWall = m_World.Spawn("TestWall", -1, 25.0f, 23.5f, 0.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 44.0f, 44.0f);
    ASSERT_TRUE(pDeck != nullptr && pWall != nullptr && pKnight != nullptr);
    if ((pWall->m_dwEntityFlags & efIN_AI_MAP) == 0)
        pWall->RegisterInAIMap(false);
    ASSERT_NE(pWall->m_dwEntityFlags & efIN_AI_MAP, 0u);
    CAICinematic& ai = AI(pKnight);

    // On the ground beside the wall, the wall is an obstacle.
    PutAt(pKnight, 25.0f, 22.0f, 0.0f);
    ScanObstaclesNow(ai);
    const bool bOnGroundSeesWall = IsRecorded(ai, pWall);

    PutAt(pKnight, 25.0f, 20.0f, 3.5f);
    ScanObstaclesNow(ai);
    ASSERT_EQ(ai.m_WalkOnEntity.Get(), pDeck);
    EXPECT_FALSE(IsRecorded(ai, pWall));
    for (const SNearObstacle& record : ai.m_Unit.m_aObstacles)
        if (record.m_pEntity != nullptr)
        {
            EXPECT_EQ(record.m_pEntity->m_dwEntityFlags & efIN_AI_MAP, 0u);
        }
    EXPECT_TRUE(bOnGroundSeesWall) << "the fixture must put the wall within the scan's reach";
}

} // namespace
