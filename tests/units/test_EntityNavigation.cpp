// A unit in the navigation maps: the maps of its walkable surfaces (the sample ramp and the
// workshop's roof under its loft), the surface it stands on, its footprint kept by revision, an
// open gate's passage and which units close the way for good.

#include "app/CApp.h"
#include "core/SBoundingBox.h"
#include "movement/NearObstacles.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/CVectorMap.h"
#include "platform/TempFolder.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "things/CRefCounted.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CThingRegistry.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class EntityNavigation : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Game.Started()); }

    // The landscape map's handicaps of an owner.
    static int HandicapsOf(const CEntity* pEntity)
    {
        const CVectorMap* pMap = GetAIMap() != nullptr ? GetAIMap()->GetVectorMap() : nullptr;
        int nCount = 0;
        if (pMap != nullptr)
            for (uint32_t i = pMap->m_HandicapPool.First(); i != pMap->m_HandicapPool.NONE;
                 i = pMap->m_HandicapPool.Next(i))
                nCount += pMap->GetHandicapSlot(i)->m_nOwnerId == int32_t(pEntity->m_dwId) ? 1 : 0;
        return nCount;
    }

    CUnitTestGame m_Game;
};
} // namespace

TEST_F(EntityNavigation, ARampHasOneSurfaceWithItsExitHookedIntoTheGroundAndItsPostAsAHole)
{
    CEntity* pRamp = m_Game.Spawn("TestRamp", 0, 300.0f, 300.0f);
    ASSERT_NE(pRamp, nullptr);
    ASSERT_NE(pRamp->m_pContourMaps, nullptr);
    const CEntityContourMaps& maps = *pRamp->m_pContourMaps;
    ASSERT_EQ(maps.GetMapCount(), 1u);
    const CVectorMap& deck = *maps.GetMap(0);
    EXPECT_EQ(maps.GetMap(1), nullptr);
    EXPECT_NEAR(deck.m_vCellSize.x, 12.0f, 1e-4f);
    // The exit across the low end (points 3 and 0), the three other edges its border.
    ASSERT_EQ(deck.m_dwExits, 1u);
    EXPECT_EQ(deck.m_pExits[0].m_nFirst, 3);
    EXPECT_EQ(deck.m_pExits[0].m_nLast, 0);
    EXPECT_EQ(maps.GetBorderSegmentCount(0), 3u);
    uint32_t nPoints = 0;
    EXPECT_NE(maps.GetBorderSegment(0, 2, &nPoints), nullptr);
    EXPECT_EQ(nPoints, 2u);
    EXPECT_EQ(maps.GetBorderSegment(0, 3, &nPoints), nullptr);
    EXPECT_EQ(maps.GetBorderSegment(0, 0, nullptr), nullptr);
    EXPECT_EQ(maps.GetBorderSegmentCount(1), 0u);

    // The surface rises from the ground at the low end to 4 at the high end.
    const float z = pRamp->m_vOrigin.z;
    bool bOn = false;
    EXPECT_NEAR(maps.GetContourHeight(0, {300.0f, 299.0f}, &bOn, nullptr), z + 2.0f, 1e-3f);
    EXPECT_TRUE(bOn);
    EXPECT_NEAR(deck.m_pExits[0].m_fHeight, z, 1e-3f);
    maps.GetContourHeight(0, {320.0f, 299.0f}, &bOn, nullptr);
    EXPECT_FALSE(bOn);

    // The post's hole is the one shape on the deck; a map that is not there has none.
    const int32_t nHole = maps.GetFirstHandicapIndex(0);
    ASSERT_GE(nHole, 0);
    EXPECT_EQ(maps.GetHandicapSlot(0, uint32_t(nHole))->m_nOwnerId, -1);
    EXPECT_EQ(maps.GetNextHandicapIndex(0, nHole), -1);
    EXPECT_EQ(maps.GetFirstHandicapIndex(1), -1);
    EXPECT_EQ(maps.GetNextHandicapIndex(1, -1), -1);
    EXPECT_EQ(maps.GetHandicapSlot(1, 0), nullptr);

    // Linked at once: the exit's outer node stands among the ground's nodes, west of the low end.
    const uint32_t dwOuter = (*deck.m_pExits[0].m_OuterNodes.GetList(0))[0];
    const CVectorMap& ground = *GetAIMap()->GetVectorMap();
    const SVectorMapNode* pOuter = ground.GetNodeStore().Get(dwOuter);
    ASSERT_NE(pOuter, nullptr);
    EXPECT_LT(pOuter->m_vPosition.x, 294.0f);
    EXPECT_TRUE(
        ground.GetCell(ground.GetCellIndexOfPoint(pOuter->m_vPosition))->m_ForeignNodes.Find(dwOuter));
    EXPECT_GT(pOuter->m_wLinks, 1);
    // A walker fits on the deck, not beside it.
    EXPECT_EQ(maps.FindMapAt(0.5f, {299.0f, 299.5f}), 0);
    EXPECT_EQ(maps.FindMapAt(0.5f, {299.0f, 310.0f}), -1);

    // Moved with its footprint: the deck follows; removed, it lets go of the ground.
    const float fOuterY = pOuter->m_vPosition.y;
    pRamp->ApplyPlacement(CEntity::OnGround(CVector3(300.0f, 320.0f, 0.0f)), pRamp->m_mOrientation);
    pRamp->RegisterInAIMap(false);
    EXPECT_EQ(HandicapsOf(pRamp), 1);
    // A moved surface is built again where it stands.
    ASSERT_EQ(maps.GetMapCount(), 1u);
    const CVectorMap& moved = *maps.GetMap(0);
    EXPECT_NEAR(moved.m_Contour.m_pPoints[0].y, 318.5f, 1e-3f);
    const uint32_t dwMoved = (*moved.m_pExits[0].m_OuterNodes.GetList(0))[0];
    const SPoint2D vMoved = ground.GetNodeStore().Get(dwMoved)->m_vPosition;
    EXPECT_NEAR(vMoved.y, fOuterY + 20.0f, 1e-3f);
    const int32_t nCell = ground.GetCellIndexOfPoint(vMoved);
    pRamp->RemoveFromWorld();
    EXPECT_EQ(pRamp->m_pContourMaps, nullptr);
    EXPECT_FALSE(ground.GetCell(nCell)->m_ForeignNodes.Find(dwMoved));
    EXPECT_EQ(HandicapsOf(pRamp), 0);
}

// Every point of an entity's surface maps: the outline, then the nodes of the cell and of each exit.
std::vector<SPoint2D> SurfacePoints(const CEntity& entity)
{
    std::vector<SPoint2D> aPoints;
    for (uint32_t i = 0; i < entity.m_pContourMaps->GetMapCount(); ++i)
    {
        const CVectorMap& map = *entity.m_pContourMaps->GetMap(i);
        aPoints.insert(aPoints.end(), map.m_Contour.m_pPoints,
                       map.m_Contour.m_pPoints + map.m_Contour.m_dwCount);
        auto addNodes = [&](const CNodeListSet& lists)
        {
            for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
                for (uint32_t h : *lists.GetList(k))
                    aPoints.push_back(map.GetNodeStore().Get(h)->m_vPosition);
        };
        addNodes(map.GetCell(0)->m_Nodes);
        for (uint32_t e = 0; e < map.m_dwExits; ++e)
        {
            addNodes(map.m_pExits[e].m_InnerNodes);
            addNodes(map.m_pExits[e].m_OuterNodes);
        }
    }
    return aPoints;
}

// Scenery is made upright and then turned into place; a saved game makes it turned at once. Both
// must give the surface the same points to the last bit, or a path over it found after a load
// would differ from the one the game that went on found.
TEST_F(EntityNavigation, ARampTurnedWhereItStandsHasTheSurfaceOfALoadedOne)
{
    CEntity* pRamp = m_Game.Spawn("TestRamp", 0, 368.0f, 520.0f);
    ASSERT_NE(pRamp, nullptr);
    CMatrix3 mTurned;
    mTurned.SetRotationZ(3.1416f);
    pRamp->ApplyPlacement(pRamp->m_vOrigin, mTurned);
    pRamp->RegisterInAIMap(false);
    // Filed again where it stands, it keeps its points.
    const std::vector<SPoint2D> aTurned = SurfacePoints(*pRamp);
    ASSERT_FALSE(aTurned.empty());
    pRamp->RegisterInAIMap(false);
    const std::vector<SPoint2D> aFiledAgain = SurfacePoints(*pRamp);
    ASSERT_EQ(aFiledAgain.size(), aTurned.size());
    EXPECT_EQ(std::memcmp(aFiledAgain.data(), aTurned.data(), aTurned.size() * sizeof(SPoint2D)), 0);

    const uint32_t dwId = pRamp->m_dwId;
    CTempFolder folder;
    const std::string sPath = folder / "ramp.sav";
    ASSERT_TRUE(g_pApp->SaveLoadGame(sPath.c_str(), true));
    ASSERT_TRUE(g_pApp->SaveLoadGame(sPath.c_str(), false));
    auto* pLoaded = static_cast<CEntity*>(g_pApp->m_pThingRegistry->FindEntity(dwId));
    ASSERT_NE(pLoaded, nullptr);
    ASSERT_NE(pLoaded->m_pContourMaps, nullptr);
    const std::vector<SPoint2D> aLoaded = SurfacePoints(*pLoaded);
    ASSERT_EQ(aLoaded.size(), aTurned.size());
    for (size_t i = 0; i < aTurned.size(); ++i)
    {
        EXPECT_EQ(aLoaded[i].x, aTurned[i].x) << i;
        EXPECT_EQ(aLoaded[i].y, aTurned[i].y) << i;
    }
}

// The area's scenery is made before the world counts as loaded. Its things still belong in the
// mobile grid the units' scans read: a ramp missing there is a surface no unit ever steps onto,
// and one that walks its path over it stays on the ground beneath.
TEST_F(EntityNavigation, TheScenesRampIsASurfaceTheUnitsScanFinds)
{
    // Found in a query of its own, which ends before the scan starts one: queries do not nest.
    CEntity* pRamp = nullptr;
    {
        SBoundingBox box;
        box.AddCube(CVector3(368.0f, 520.0f, 0.0f), 1.0f);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
            if (std::string(static_cast<CEntity*>(pThing)->GetName()) == "TestRamp")
                pRamp = static_cast<CEntity*>(pThing);
    }
    ASSERT_NE(pRamp, nullptr) << "the crossing's ramp";
    EXPECT_NE(pRamp->m_dwMobileGridFlags & tfREGISTERED, 0u);

    // A worker on the ramp's surface, 2 from its high end.
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", 1, 370.0f, 520.0f);
    ASSERT_NE(pWorker, nullptr);
    const float fSurface = pRamp->m_pContourMaps->GetContourHeight(0, {370.0f, 520.0f}, nullptr, nullptr);
    const float fLift = fSurface - pWorker->m_vOrigin.z;
    ASSERT_GT(fLift, 0.5f);
    pWorker->m_vOrigin.z += fLift;
    pWorker->m_fBottomZ += fLift;
    pWorker->m_fTopZ += fLift;
    CDynArray<SNearObstacle> aObstacles(10);
    CEntity* pHost = nullptr;
    int32_t nContour = -1;
    float fCeiling = 0.0f;
    CollectNearObstacles(pWorker, 5.0f, nullptr, aObstacles, nullptr, pHost, nContour, fCeiling);
    for (SNearObstacle& record : aObstacles)
        ReleaseRef(record.m_pEntity);
    EXPECT_EQ(pHost, pRamp);
    EXPECT_EQ(nContour, 0);
}

// A saved game's buildings are made again before the world's map is: their surfaces wait, and are
// linked into the new map once the load is whole.
TEST_F(EntityNavigation, ALoadedRampIsLinkedIntoTheLoadedMap)
{
    CEntity* pRamp = m_Game.Spawn("TestRamp", 0, 300.0f, 300.0f);
    ASSERT_NE(pRamp, nullptr);
    const uint32_t dwId = pRamp->m_dwId;
    CTempFolder folder;
    const std::string sPath = folder / "ramp.sav";
    CApp& app = *g_pApp;
    ASSERT_TRUE(app.SaveLoadGame(sPath.c_str(), true));
    ASSERT_TRUE(app.SaveLoadGame(sPath.c_str(), false));
    auto* pLoaded = static_cast<CEntity*>(app.m_pThingRegistry->FindEntity(dwId));
    ASSERT_NE(pLoaded, nullptr);
    ASSERT_NE(pLoaded->m_pContourMaps, nullptr);
    const CVectorMap& deck = *pLoaded->m_pContourMaps->GetMap(0);
    const CVectorMap& ground = *GetAIMap()->GetVectorMap();
    EXPECT_EQ(&deck.GetNodeStore(), &ground.GetNodeStore());
    EXPECT_TRUE(GetAIMap()->GetPendingSurfaces().empty());
    const uint32_t dwOuter = (*deck.m_pExits[0].m_OuterNodes.GetList(0))[0];
    const SVectorMapNode* pOuter = ground.GetNodeStore().Get(dwOuter);
    ASSERT_NE(pOuter, nullptr);
    EXPECT_TRUE(
        ground.GetCell(ground.GetCellIndexOfPoint(pOuter->m_vPosition))->m_ForeignNodes.Find(dwOuter));
    EXPECT_GT(pOuter->m_wLinks, 1);
}

// The workshop's roof at 3 with a loft at 5 over its south-western quarter: a unit stands on the
// highest surface under its feet that lies below the top of its box.
TEST_F(EntityNavigation, WhereSurfacesOverlapTheUnitStandsOnTheHigherOneBelowItsTop)
{
    CEntity* pWorkshop = m_Game.Spawn("Aldor_Workshop", 0, 320.0f, 300.0f);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 0, 330.0f, 330.0f);
    ASSERT_NE(pWorkshop, nullptr);
    ASSERT_NE(pKnight, nullptr);
    ASSERT_NE(pWorkshop->m_pContourMaps, nullptr);
    const CEntityContourMaps& maps = *pWorkshop->m_pContourMaps;
    ASSERT_EQ(maps.GetMapCount(), 2u);
    const float z = pWorkshop->m_vOrigin.z;
    const float fBase = pKnight->GetCurrentModel()->GetBaseOffset();
    const struct
    {
        float dx, dy, fTop;
        int32_t nExpected;
    } aCases[] = {
        {-1.0f, -1.0f, 6.0f, 1},  // under both: the loft
        {-1.0f, -1.0f, 4.0f, 0},  // the loft is above its head: the roof
        {-1.0f, -1.0f, 2.0f, -1}, // below both
        {1.5f, -1.0f, 6.0f, 0},   // only the roof
        {-2.0f, -2.0f, 6.0f, 1},  // on the corner of both outlines
        {3.0f, 3.0f, 6.0f, -1},   // beside the building
    };
    for (const auto& c : aCases)
    {
        pKnight->m_vOrigin = CVector3(320.0f + c.dx, 300.0f + c.dy, z - fBase);
        pKnight->m_fTopZ = z + c.fTop;
        EXPECT_EQ(maps.FindContourUnder(pKnight), c.nExpected) << c.dx << ", " << c.dy << ", " << c.fTop;
    }
    // A box top below its own position: the ceiling is one above the position.
    pKnight->m_vOrigin = CVector3(319.0f, 299.0f, z + 3.5f - fBase);
    pKnight->m_fTopZ = z - 10.0f;
    EXPECT_EQ(maps.FindContourUnder(pKnight), 0);
    EXPECT_EQ(maps.FindContourUnder(nullptr), -1);
}

// Only the roofs a unit may walk on are surfaces: the pitched roofs of the houses, farms and
// storages are drawn only, and a flat surface inside one would put a worker who walks to the
// door up in the roof. The workshop keeps its walkable roof.
TEST_F(EntityNavigation, PitchedRoofsOfHousesAndStoragesAreNoSurfaces)
{
    const struct
    {
        const char* pszType;
        bool bSurface;
    } aCases[] = {{"Aldor_House", false}, {"Aldor_Farm", false}, {"LumberMill", false},
                  {"StoneQuarry", false}, {"Blacksmith", false}, {"Aldor_Workshop", true}};
    float x = 300.0f;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszType);
        CEntity* pBuilding = m_Game.Spawn(c.pszType, 0, x, 340.0f);
        ASSERT_NE(pBuilding, nullptr);
        EXPECT_EQ(pBuilding->m_pContourMaps != nullptr, c.bSurface);
        x += 15.0f;
    }
}

TEST_F(EntityNavigation, TwoMovesRebuildTheFootprintOnceWhenItIsRead)
{
    CEntity* pBarracks = m_Game.Spawn("Barracks", 0, 340.0f, 300.0f);
    ASSERT_NE(pBarracks, nullptr);
    const SRect2D rc = pBarracks->GetFootprint().rcBounds;
    EXPECT_NEAR(rc.left, 338.0f, 1e-3f);
    const int32_t nBuilt = pBarracks->m_nFootprintBuiltRevision;
    ASSERT_EQ(nBuilt, pBarracks->m_nFootprintRevision);
    pBarracks->ApplyPlacement(CVector3(345.0f, 300.0f, 0.0f), pBarracks->m_mOrientation);
    pBarracks->ApplyPlacement(CVector3(350.0f, 300.0f, 0.0f), pBarracks->m_mOrientation);
    // Nothing was built on the way, and the stored footprint is still the old one.
    EXPECT_EQ(pBarracks->m_nFootprintBuiltRevision, nBuilt);
    EXPECT_EQ(pBarracks->m_nFootprintRevision, nBuilt + 2);
    EXPECT_NEAR(pBarracks->m_Footprint.rcBounds.left, 338.0f, 1e-3f);
    EXPECT_NEAR(pBarracks->GetFootprint().rcBounds.left, 348.0f, 1e-3f);
    EXPECT_EQ(pBarracks->m_nFootprintBuiltRevision, nBuilt + 2);
    // The bounds quad follows the placement too: its first corner is the box's back left.
    int nCorners = 0;
    const float* pQuad = pBarracks->GetBoundsQuad(nCorners);
    EXPECT_EQ(nCorners, 4);
    EXPECT_NEAR(pQuad[0], pBarracks->m_vPosition.x - pBarracks->m_vExtents.x, 1e-3f);
    EXPECT_NEAR(pQuad[1], pBarracks->m_vPosition.y + pBarracks->m_vExtents.y, 1e-3f);
}

// A changed mesh set: a building of the navigation maps has its new footprint at once, anything
// else only when it is read; the bounds follow either way.
TEST_F(EntityNavigation, AChangedMeshSetRebuildsAMapBuildingsFootprintAtOnce)
{
    struct SCase
    {
        const char* pszType;
        bool bBuiltAtOnce;
    };
    for (const SCase& c : {SCase{"Barracks", true}, SCase{"Box", false}})
    {
        SCOPED_TRACE(c.pszType);
        CEntity* pEntity = m_Game.Spawn(c.pszType, 0, 380.0f, 300.0f);
        ASSERT_NE(pEntity, nullptr);
        pEntity->GetFootprint();
        const int32_t nFootprint = pEntity->m_nFootprintRevision, nPlacement = pEntity->m_nPlacementRevision;
        pEntity->OnModelChanged(-1, 0);
        EXPECT_EQ(pEntity->m_nPlacementRevision, nPlacement + 1);
        EXPECT_EQ(pEntity->m_nFootprintRevision, nFootprint + 1);
        EXPECT_EQ(pEntity->m_nFootprintBuiltRevision == pEntity->m_nFootprintRevision, c.bBuiltAtOnce);
        pEntity->GetFootprint();
        EXPECT_EQ(pEntity->m_nFootprintBuiltRevision, pEntity->m_nFootprintRevision);
        pEntity->Destroy();
    }
}

TEST_F(EntityNavigation, AnOpenGateLeavesTwoPiecesWithThePassageBetweenThem)
{
    CEntity* pGate = m_Game.Spawn("TestGate", 0, 360.0f, 300.0f);
    ASSERT_NE(pGate, nullptr);
    ASSERT_EQ(pGate->GetFootprint().GetPolygonCount(), 1);
    pGate->RegisterInAIMap(false);
    EXPECT_EQ(HandicapsOf(pGate), 1);
    ASSERT_NE(pGate->GetAIInfo(), nullptr);
    pGate->OpenFortressGate(true, 0);
    const SEntityFootprint& open = pGate->GetFootprint();
    ASSERT_EQ(open.GetPolygonCount(), 2);
    // The posts stay: the pieces lie beyond the gate's width (2) to either side of its axis.
    for (int i = 0; i < 2; ++i)
    {
        const SRect2D rc = BoundingRectOfPoints(open.aPolygons[i], open.aCounts[i]);
        EXPECT_TRUE(rc.bottom >= 302.0f - 1e-3f || rc.top <= 298.0f + 1e-3f) << i;
    }
    EXPECT_EQ(HandicapsOf(pGate), 2);
    pGate->OpenFortressGate(false, 0);
    EXPECT_EQ(pGate->GetFootprint().GetPolygonCount(), 1);
    EXPECT_EQ(HandicapsOf(pGate), 1);
}

TEST_F(EntityNavigation, WallsCloseTheWayForGoodGatesAndLivingUnitsDoNot)
{
    const struct
    {
        const char* pszType;
        bool bPermanent;
    } aCases[] = {{"TestWall", true}, {"TestRamp", true}, {"TestGate", false}, {"Aldor_Knight", false}};
    float x = 300.0f;
    for (const auto& c : aCases)
    {
        CEntity* pEntity = m_Game.Spawn(c.pszType, 0, x, 360.0f);
        x += 20.0f;
        ASSERT_NE(pEntity, nullptr) << c.pszType;
        EXPECT_EQ(pEntity->IsPermanentObstacle(), c.bPermanent) << c.pszType;
    }
}
