// The grids of entities: player and mobile-units membership, moves between grids, the
// navigation-map queue, and things following a height change of the terrain.

#include "WorldTestBed.h"
#include "landscape/CHeightField.h"
#include "landscape/TerrainEdits.h"
#include "landscape/TerrainParameters.h"
#include "platform/TempFolder.h"
#include "things/GridQueries.h"
#include "world/CWorldSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Tests how the world files entities in a grid per owner key and in a shared grid of mobile units,
// beside its main grid. The fixture puts boxes on the sample terrain and keeps their traits in the
// test host; UpdateEntityGrids then turns those traits into membership, and queries, entry data
// and reference counts show the outcome. A derived fixture captures the things in a rectangle,
// edits the heights and lets the world set the things on the new ground, in that order, because
// their altitude has to be taken from the old ground. Further tests cover the navigation-map
// queue, snapshots and the check of loaded counts.
class WorldGrids : public testing::Test
{
protected:
    // The load is checked with EXPECT because the fatal ASSERT macros return from their function
    // and cannot be used in a constructor. A failed load is therefore reported, but the test body
    // still runs.
    WorldGrids()
    {
        m_Bed.LoadSampleArea();
        EXPECT_TRUE(m_Bed.m_World.IsLoaded());
        // The test host puts a box's position where the placement puts the entity's origin.
        m_Bed.m_Host.m_vCentreOffset = CVector3(0.0f, 0.0f, 0.0f);
    }

    float Ground(float x, float y) { return m_Bed.m_World.m_pLandscape->GetHeight(CVector3(x, y, 0.0f)); }

    // An entity box of half extents 1 whose origin stands fAlt above the ground at (x, y).
    CBoxThing* Entity(const std::string& strName, float x, float y, const SEntityTraits& traits,
                      float fAlt = 0.0f, uint32_t dwBits = cbENTITY)
    {
        // The height is relative to the terrain at (x, y), so a test states an altitude and need
        // not know the relief of the sample area.
        CBoxThing* pBox =
            m_Bed.AddBox(strName, CVector3(x, y, Ground(x, y) + fAlt), CVector3(1.0f, 1.0f, 1.0f), dwBits);
        // The traits go to the host under the box's pointer after the box is added. A test may
        // change them later, but the grids show the change only after the next UpdateEntityGrids.
        m_Bed.m_Host.m_Traits[pBox] = traits;
        return pBox;
    }

    // Hit points are set along with the owner because an owner alone does not bring an entity into
    // a player's grid; the case "owned without hit points" below relies on that.
    static SEntityTraits Owned(int nOwner)
    {
        SEntityTraits traits;
        traits.m_nOwner = nOwner;
        traits.m_bHasHitPoints = true;
        return traits;
    }

    // Whether a query of the grid of the key around (x, y) finds the thing.
    bool InGridAt(int32_t nKey, CThing* pThing, float x, float y)
    {
        return IsInGridAt(nKey, pThing, x, y, 2.0f);
    }

    CWorld& World() { return m_Bed.m_World; }

    // The test framework builds a new fixture for each test, so player and mobile grids made by
    // one test are absent in the next. The checks for null grids before a first UpdateEntityGrids
    // need this.
    CWorldTestBed m_Bed;
};

// References serve as the second witness of membership: each of the two entity grids holds one, so
// a registered entity stands at nRefs + 2 and falls back to nRefs when it leaves both.
TEST_F(WorldGrids, AnOwnerChangeMovesTheEntityBetweenPlayerGridsMadeOnDemand)
{
    CBoxThing* pEntity = Entity("knight", 300.0f, 300.0f, Owned(2));
    const int nRefs = pEntity->GetRefCount();
    // With false as the second argument a lookup does not create the grid, so asking leaves the
    // world as it was. The same lookup finds the grid once UpdateEntityGrids has made it.
    EXPECT_EQ(World().GetThingGrid(2, false), nullptr);
    EXPECT_EQ(World().GetThingGrid(GRID_KEY_MOBILE, false), nullptr);

    World().UpdateEntityGrids(pEntity, -1);
    ASSERT_NE(World().GetThingGrid(2, false), nullptr);
    EXPECT_EQ(pEntity->m_nPlayerGridKey, 2);
    EXPECT_TRUE(InGridAt(2, pEntity, 300.0f, 300.0f));
    EXPECT_TRUE(InGridAt(GRID_KEY_MOBILE, pEntity, 300.0f, 300.0f));
    EXPECT_EQ(pEntity->GetRefCount(), nRefs + 2);
    // Again changes nothing.
    World().UpdateEntityGrids(pEntity, -1);
    EXPECT_EQ(pEntity->GetRefCount(), nRefs + 2);

    m_Bed.m_Host.m_Traits[pEntity].m_nOwner = 3;
    // The trait already says 3 here, and the argument names the former owner, 2. One call takes
    // the entity out of the old grid and files it in the new one.
    World().UpdateEntityGrids(pEntity, 2);
    EXPECT_FALSE(InGridAt(2, pEntity, 300.0f, 300.0f));
    EXPECT_TRUE(InGridAt(3, pEntity, 300.0f, 300.0f));
    EXPECT_EQ(pEntity->m_nPlayerGridKey, 3);
    // The grid of key 2 stays in the world when its last entity leaves; it is empty, not deleted.
    // The call through the pointer depends on that.
    EXPECT_EQ(World().GetThingGrid(2, false)->GetThingCount(), 0);
    // The reference of grid 2 was exchanged for one of grid 3 and the mobile grid kept its own, so
    // the sum is still two.
    EXPECT_EQ(pEntity->GetRefCount(), nRefs + 2);

    // A move follows in both grids.
    const CVector3 vThere(340.0f, 310.0f, Ground(340.0f, 310.0f) + 1.0f);
    // The main grid and the entity grids are moved by separate calls. A null orientation or
    // extents leaves that part of the placement as it is.
    m_Bed.Grid().MoveThing(pEntity, &vThere, nullptr, nullptr);
    World().MoveEntityInGrids(pEntity, &vThere, nullptr, nullptr);
    EXPECT_TRUE(InGridAt(3, pEntity, 340.0f, 310.0f));
    EXPECT_TRUE(InGridAt(GRID_KEY_MOBILE, pEntity, 340.0f, 310.0f));
    EXPECT_FALSE(InGridAt(GRID_KEY_MOBILE, pEntity, 300.0f, 300.0f));

    World().UnregisterEntityGrids(pEntity);
    EXPECT_EQ(pEntity->m_dwPlayerGridFlags & tfREGISTERED, 0u);
    EXPECT_EQ(pEntity->m_dwMobileGridFlags & tfREGISTERED, 0u);
    EXPECT_EQ(pEntity->m_nPlayerGridKey, NO_PLAYER_GRID);
    EXPECT_EQ(pEntity->GetRefCount(), nRefs);
}

// Where a grid files the entity: the cells of its references and its height range.
std::vector<int64_t> FilingOf(const CThingGrid& grid, const CThing* pThing)
{
    // An entity without an entry gives an empty list, while one with an entry gives at least the
    // two height values. Callers can thus tell "not filed" from "filed".
    std::vector<int64_t> aOut;
    const SGridEntry* pEntry = grid.GetEntry(pThing);
    if (pEntry == nullptr)
        return aOut;
    // Unused references are skipped. The others add depth, cell x and cell y in the entry's own
    // order, so two filings compare equal only if that order agrees as well.
    for (const SGridRef* pRef : pEntry->m_apRefs)
        if (pRef != nullptr && pRef->m_pNode != nullptr)
            aOut.insert(aOut.end(),
                        {pRef->m_pNode->m_nDepth, pRef->m_pNode->m_nCellX, pRef->m_pNode->m_nCellY});
    aOut.insert(aOut.end(), {pEntry->m_nMinZ, pEntry->m_nMaxZ});
    return aOut;
}

TEST_F(WorldGrids, BothGridsOfAMovedEntityFileItWhereAFreshFilingWould)
{
    // Moved far, moved a little, tilted and grown: the two grids file the entity from one
    // placement, the second taking the first's filing, and each must match its own.
    CBoxThing* pEntity = Entity("knight", 300.0f, 300.0f, Owned(2));
    World().UpdateEntityGrids(pEntity, -1);
    CMatrix3 mTilted;
    // The rows have length 1 (0.64 + 0.36) and are perpendicular (-0.48 + 0.48), so this is a pure
    // rotation. It turns the box about the vertical axis by roughly 37 degrees.
    mTilted.SetRow(0, CVector3(0.8f, 0.6f, 0.0f));
    mTilted.SetRow(1, CVector3(-0.6f, 0.8f, 0.0f));
    mTilted.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    const CVector3 vBig(6.0f, 2.0f, 3.0f);
    const CVector3 vFar(520.0f, 140.0f, Ground(520.0f, 140.0f) + 30.0f);
    // The ground is sampled at the same point as for vFar, so the step is exactly 0.5 and 0.2
    // sideways and 1 down, whatever the terrain does between the two points.
    const CVector3 vNear(520.5f, 140.2f, Ground(520.0f, 140.0f) + 29.0f);
    struct SMove
    {
        const CVector3* m_pPosition;
        const CMatrix3* m_pOrientation;
        const CVector3* m_pExtents;
    };
    // The steps build on one another: a null member keeps what the earlier steps set, so the last
    // one grows a box that is already turned and stands at vNear.
    for (const SMove& move : {SMove{&vFar, nullptr, nullptr}, SMove{&vNear, nullptr, nullptr},
                              SMove{nullptr, &mTilted, nullptr}, SMove{nullptr, nullptr, &vBig}})
    {
        World().MoveEntityInGrids(pEntity, move.m_pPosition, move.m_pOrientation, move.m_pExtents);
        for (CThingGrid* pGrid :
             {World().GetThingGrid(2, false), World().GetThingGrid(GRID_KEY_MOBILE, false)})
        {
            ASSERT_NE(pGrid, nullptr);
            // The filing left by the move must be read before UpdateEntry, which files the entity
            // afresh from its present placement and overwrites it.
            const std::vector<int64_t> aMoved = FilingOf(*pGrid, pEntity);
            // Without this, an entity missing from the grid would give two empty lists, and the
            // comparison below would pass.
            ASSERT_FALSE(aMoved.empty());
            pGrid->UpdateEntry(pEntity);
            EXPECT_EQ(FilingOf(*pGrid, pEntity), aMoved) << "grid " << pGrid->GetKey();
        }
    }
    // The rotation and the growth passed no position, so the entity must still be found where the
    // second step put it.
    EXPECT_TRUE(InGridAt(2, pEntity, 520.5f, 140.2f));
    EXPECT_TRUE(InGridAt(GRID_KEY_MOBILE, pEntity, 520.5f, 140.2f));
    World().UnregisterEntityGrids(pEntity);
}

TEST_F(WorldGrids, ANeutralAttackableEntityIsInTheGridOfKeyMinusOne)
{
    SEntityTraits traits;
    traits.m_bAttackable = true;
    CBoxThing* pEntity = Entity("wall", 200.0f, 200.0f, traits);
    World().UpdateEntityGrids(pEntity, -1);
    ASSERT_NE(World().GetThingGrid(-1, false), nullptr);
    // Here -1 is a real grid key, not a sign of absence. Whether an entity is in a player's grid
    // is told by tfREGISTERED in its flags, as the next test does.
    EXPECT_EQ(pEntity->m_nPlayerGridKey, -1);
    EXPECT_TRUE(InGridAt(-1, pEntity, 200.0f, 200.0f));
}

// Each case starts from an entity of player 1 with hit points, which belongs to both grids, and
// changes just what its name says. The two memberships are independent: a hidden entity stays in
// the mobile grid alone, one without collision in the player's grid alone.
TEST_F(WorldGrids, MembershipFollowsTheEntitysState)
{
    struct SCase
    {
        const char* m_pszName;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*m_pfnSet)(SEntityTraits&);
        uint32_t m_dwBits;
        bool m_bPlayer;
        bool m_bMobile;
    };
    const SCase aCases[] = {
        {"owned", [](SEntityTraits&) {}, cbENTITY, true, true},
        {"owned without hit points", [](SEntityTraits& t) { t.m_bHasHitPoints = false; }, cbENTITY, false,
         true},
        {"neutral", [](SEntityTraits& t) { t.m_nOwner = -1; }, cbENTITY, false, true},
        {"neutral with an AI", [](SEntityTraits& t) { t.m_nOwner = -1, t.m_bHasAI = true; }, cbENTITY, true,
         true},
        {"predator lair", [](SEntityTraits& t) { t.m_nOwner = -1, t.m_bPredatorLair = true; }, cbENTITY, true,
         true},
        {"resource issuer",
         [](SEntityTraits& t) { t.m_nOwner = -1, t.m_bHasHitPoints = false, t.m_bResourceIssuer = true; },
         cbENTITY, true, true},
        {"preview", [](SEntityTraits& t) { t.m_bPreview = true; }, cbENTITY, false, false},
        {"exhausted site", [](SEntityTraits& t) { t.m_bExhaustedSite = true; }, cbENTITY, false, false},
        {"hidden from the local player", [](SEntityTraits& t) { t.m_bHiddenFromLocal = true; }, cbENTITY,
         false, false},
        {"hidden", [](SEntityTraits& t) { t.m_bHidden = true; }, cbENTITY, false, true},
        {"no collision", [](SEntityTraits& t) { t.m_bSkipsCollision = true; }, cbENTITY, true, false},
        {"missile", [](SEntityTraits&) {}, cbENTITY | cbMISSILE, false, false},
        {"rider of an AI parent", [](SEntityTraits& t) { t.m_bParentHasAI = true; }, cbENTITY, false, false},
        {"gunner with its own AI", [](SEntityTraits& t) { t.m_bParentHasAI = true, t.m_bHasAI = true; },
         cbENTITY, true, false},
    };
    // The boxes are 2 wide and stand 20 apart, from 100 to 360 for the fourteen cases, so no two
    // of them overlap.
    float x = 100.0f;
    for (const SCase& c : aCases)
    {
        SEntityTraits traits = Owned(1);
        c.m_pfnSet(traits);
        CBoxThing* pEntity = Entity(c.m_pszName, x, 150.0f, traits, 0.0f, c.m_dwBits);
        // The rule is asked first, then the registration that UpdateEntityGrids makes of it. A
        // failure thus shows whether the decision or the filing went wrong.
        EXPECT_EQ(World().IsPlayerGridMember(pEntity), c.m_bPlayer) << c.m_pszName;
        EXPECT_EQ(World().IsMobileGridMember(pEntity), c.m_bMobile) << c.m_pszName;
        World().UpdateEntityGrids(pEntity, -1);
        EXPECT_EQ((pEntity->m_dwPlayerGridFlags & tfREGISTERED) != 0, c.m_bPlayer) << c.m_pszName;
        EXPECT_EQ((pEntity->m_dwMobileGridFlags & tfREGISTERED) != 0, c.m_bMobile) << c.m_pszName;
        x += 20.0f;
    }
    EXPECT_FALSE(World().IsPlayerGridMember(nullptr));
    EXPECT_FALSE(World().IsMobileGridMember(nullptr));

    // A site that runs out of resources leaves both grids.
    CBoxThing* pSite = Entity("quarry", 500.0f, 500.0f, Owned(0));
    // The site is in the grid of key 0, so player 0 counts as an owner like any other. The owner
    // stays the same below; the changed trait alone makes the second update take the site out.
    World().UpdateEntityGrids(pSite, -1);
    ASSERT_TRUE(InGridAt(0, pSite, 500.0f, 500.0f));
    m_Bed.m_Host.m_Traits[pSite].m_bExhaustedSite = true;
    World().UpdateEntityGrids(pSite, 0);
    EXPECT_FALSE(InGridAt(0, pSite, 500.0f, 500.0f));
    EXPECT_FALSE(InGridAt(GRID_KEY_MOBILE, pSite, 500.0f, 500.0f));
}

// The queue holds a reference to each waiting entity, and AI_MAP_QUEUED_FLAG on the entity marks
// it as waiting. This test sets and clears the flag itself around the direct queue calls, whereas
// the flush clears it on its own.
TEST_F(WorldGrids, TheNavigationQueueHoldsEachEntityOnceAndFlushesInOrder)
{
    CBoxThing* apEntities[3];
    int anRefs[3];
    for (int i = 0; i < 3; ++i)
    {
        apEntities[i] = Entity("e" + std::to_string(i), 100.0f + 10.0f * i, 100.0f, Owned(0));
        anRefs[i] = apEntities[i]->GetRefCount();
        m_Bed.m_Host.SetEntityFlags(apEntities[i], AI_MAP_QUEUED_FLAG);
        World().QueueForAIMap(apEntities[i]);
        EXPECT_EQ(apEntities[i]->GetRefCount(), anRefs[i] + 1);
    }
    // The last takes the place of the one that leaves.
    m_Bed.m_Host.ClearEntityFlags(apEntities[0], AI_MAP_QUEUED_FLAG);
    // From e0, e1, e2 the removal leaves e2, e1: the gap is filled from the end, so the queue does
    // not keep the order of arrival.
    World().RemoveFromAIMapQueue(apEntities[0]);
    EXPECT_EQ(apEntities[0]->GetRefCount(), anRefs[0]);
    ASSERT_EQ(World().m_aAIMapQueue.GetSize(), 2);
    EXPECT_EQ(World().m_aAIMapQueue[0], apEntities[2]);
    EXPECT_EQ(World().m_aAIMapQueue[1], apEntities[1]);

    TestEventLog().clear();
    World().FlushAIMapQueue();
    // Each entity is taken out of the map and put back before the next one is touched, in the
    // order the queue has after the removal. The log was cleared first so that it holds the flush
    // alone.
    EXPECT_EQ(TestEventLog(),
              (std::vector<std::string>{"ai map out e2", "ai map e2", "ai map out e1", "ai map e1"}));
    EXPECT_EQ(World().m_aAIMapQueue.GetSize(), 0);
    for (int i = 0; i < 3; ++i)
    {
        // e0 gave its reference back on removal, e1 and e2 in the flush; all three must end where
        // they began.
        EXPECT_EQ(apEntities[i]->GetRefCount(), anRefs[i]) << i;
        EXPECT_EQ(m_Bed.m_Host.m_EntityFlags[apEntities[i]] & AI_MAP_QUEUED_FLAG, 0u) << i;
    }
}

// A height change as a morph makes it: the rectangle of vertices x0..x1, y0..y1 given new heights.
class WorldTerrainFollow : public WorldGrids
{
protected:
    // Vertex i lies at i times this size, which lets the tests turn vertex numbers into world
    // coordinates.
    float CellSize() const
    {
        return m_Bed.m_World.m_pLandscape->m_fWidth / static_cast<float>(g_nHeightCells);
    }

    template <class TChange>
    void Change(int x0, int y0, int x1, int y1, TChange change, const SMorphDamage* pDamage = nullptr,
                float fAmplitude = 0.0f)
    {
        const float c = CellSize();
        // For vertices 40 to 60 the rectangle runs from 39 to 60 cells. The damage test below
        // derives its expected point of impact from these same bounds.
        const CVector3 vMin((x0 - 1) * c, (y0 - 1) * c, 0.0f), vMax(x1 * c, y1 * c, 0.0f);
        World().CaptureThingsInRect(vMin, vMax);
        // The edit rectangle excludes its upper bounds, so 1 is added to take in x1 and y1. The
        // change function receives a vertex's x, y and present height and returns the new height.
        ASSERT_TRUE(EditHeights(SIntRect{x0, y0, x1 + 1, y1 + 1}, change, 0));
        World().FollowLandscapeMorph(vMin, vMax, pDamage, fAmplitude, nullptr);
    }
};

// One edit meets several kinds of thing, each with its own rule. The tower loses its 2 of
// altitude, the soldier keeps its 3, and the busy unit and the box outside the rectangle stay put.
// The fire keeps its clearance, and the morph thing is fitted to the relief beneath it.
TEST_F(WorldTerrainFollow, BuildingsAreSetOnTheNewGroundAndIdleUnitsKeepTheirAltitude)
{
    const float c = CellSize();
    // Everything well inside vertices 40..60 on both axes.
    const float x = 50.0f * c, y = 50.0f * c;
    SEntityTraits tower = Owned(0);
    tower.m_nUnitClass = 12;
    CBoxThing* pTower = Entity("tower", x, y, tower, 2.0f); // built 2 above the ground
    CBoxThing* pSoldier = Entity("soldier", x + 3.0f * c, y, Owned(0), 3.0f);
    SEntityTraits busy = Owned(0);
    busy.m_bHasAI = true;
    // An AI with an active task is the reason this unit is left where it is, although it stands
    // inside the rectangle.
    busy.m_bAITaskActive = true;
    CBoxThing* pBusy = Entity("busy", x - 3.0f * c, y, busy);
    const CVector3 vBusy = pBusy->m_vPosition;
    CBoxThing* pOutside = Entity("outside", 70.0f * c, y, Owned(0), 1.0f);
    const CVector3 vOutside = pOutside->m_vPosition;
    const float fFireX = x, fFireY = y + 3.0f * c;
    CBoxThing* pFire = m_Bed.AddBox("fire", CVector3(fFireX, fFireY, Ground(fFireX, fFireY) + 0.5f),
                                    CVector3(0.5f, 0.5f, 0.5f), cbFIRE);
    const float fFireAbove = pFire->m_vPosition.z - Ground(fFireX, fFireY);
    CBoxThing* pMorph =
        m_Bed.AddBox("morph", CVector3(x, y - 3.0f * c, 0.0f), CVector3(c, c, 5.0f), cbBITMAP_MORPH);
    const int nTowerRefs = pTower->GetRefCount();
    // The old ground must be read now: the expected damage is computed from it after the edit has
    // replaced it.
    const float fTowerGround = Ground(x, y), fSoldierGround = Ground(x + 3.0f * c, y);

    // The hills give way to a plateau.
    SMorphDamage damage;
    damage.m_fAmount = 40.0f;
    damage.m_nKind = 3;
    damage.m_fValue = 0.5f;
    // A constant height makes the ground flat under all the things inside, so one value, fPlateau,
    // serves for every expectation that follows.
    Change(
        40, 40, 60, 60, [](int, int, int) { return 3000; }, &damage, 20.0f);
    const float fPlateau = Ground(x, y);
    ASSERT_EQ(Ground(x + 3.0f * c, y), fPlateau);

    EXPECT_NEAR(pTower->m_vPosition.z, fPlateau, 1e-3f);
    EXPECT_NEAR(pSoldier->m_vPosition.z, fPlateau + 3.0f, 1e-3f);
    EXPECT_EQ(pBusy->m_vPosition, vBusy);
    EXPECT_EQ(pOutside->m_vPosition, vOutside);
    EXPECT_NEAR(pFire->m_vPosition.z - fPlateau, fFireAbove, 1e-3f);
    // Flat ground gives the morph thing the least height.
    EXPECT_NEAR(pMorph->m_vPosition.z, fPlateau + 0.005f, 1e-3f);
    // On flat ground the half height does not shrink to zero but stops at 0.005. With its centre
    // raised by the same amount, the box reaches from the plateau to 0.01 above it.
    EXPECT_NEAR(pMorph->m_vExtents.z, 0.005f, 1e-4f);
    EXPECT_EQ(pTower->GetRefCount(), nTowerRefs);

    // Damage: the height change times amount / amplitude, for the moved entities only.
    ASSERT_EQ(m_Bed.m_Host.m_aDamage.size(), 2u);
    for (const auto& hit : m_Bed.m_Host.m_aDamage)
    {
        ASSERT_TRUE(hit.m_pEntity == pTower || hit.m_pEntity == pSoldier);
        const float fOld = hit.m_pEntity == pTower ? fTowerGround : fSoldierGround;
        // The factor is 40 / 20 = 2, so ground that moved by 1.5 deals 3. The absolute value means
        // that sinking ground hurts as much as rising ground.
        EXPECT_NEAR(hit.m_fDamage, std::fabs(fPlateau - fOld) * 2.0f, 1e-2f);
        EXPECT_EQ(hit.m_nKind, 3);
        EXPECT_EQ(hit.m_fValue, 0.5f);
        // Both hits carry the same point, the middle of the captured rectangle at 49.5 cells on
        // each axis, not the place of the entity hit.
        EXPECT_EQ(hit.m_vAt.z, Ground((39.0f + 60.0f) * 0.5f * c, (39.0f + 60.0f) * 0.5f * c));
    }

    // A second change without damage hurts nobody; the ground now slopes under the morph thing.
    Change(40, 40, 60, 60, [](int vx, int, int h) { return h + 20 * vx; });
    EXPECT_EQ(m_Bed.m_Host.m_aDamage.size(), 2u);
    EXPECT_NEAR(pTower->m_vPosition.z, Ground(x, y), 1e-3f);
    EXPECT_NEAR(pSoldier->m_vPosition.z, Ground(x + 3.0f * c, y) + 3.0f, 1e-3f);
    float fLow = 0.0f, fHigh = 0.0f;
    // The queried rectangle is the footprint of the morph thing: centred at y - 3 cells with a
    // half extent of one cell, it covers y - 4 to y - 2 cells.
    m_Bed.m_World.m_pLandscape->GetHeightRange(CVector3(x - c, y - 4.0f * c, 0.0f),
                                               CVector3(x + c, y - 2.0f * c, 0.0f), true, fLow, fHigh);
    ASSERT_GT(fHigh, fLow);
    // On a slope the box spans exactly the lowest to the highest ground beneath it, hence the mean
    // as its centre and half the difference as its extent.
    EXPECT_NEAR(pMorph->m_vPosition.z, (fLow + fHigh) * 0.5f, 1e-3f);
    EXPECT_NEAR(pMorph->m_vExtents.z, (fHigh - fLow) * 0.5f, 1e-3f);
}

TEST_F(WorldTerrainFollow, AFootprintInTheNavigationMapIsQueuedOnceAndARemovedThingIsOnlyReleased)
{
    const float c = CellSize();
    SEntityTraits mill = Owned(0);
    mill.m_nUnitClass = 3;
    mill.m_bInAIMap = true;
    CBoxThing* pMill = Entity("mill", 30.0f * c, 30.0f * c, mill);
    CBoxThing* pGone = Entity("gone", 32.0f * c, 30.0f * c, Owned(0));
    // The test's own reference keeps the thing alive after its removal, so its count can still be
    // read.
    pGone->AddRef();
    const int nMillRefs = pMill->GetRefCount();

    const CVector3 vMin(20.0f * c, 20.0f * c, 0.0f), vMax(40.0f * c, 40.0f * c, 0.0f);
    // No height is edited between capture and follow. Lying in the rectangle with a footprint in
    // the navigation map is enough to be queued.
    World().CaptureThingsInRect(vMin, vMax);
    pGone->RemoveFromWorld();
    // Counted after the removal, while the capture still holds its reference. The follow must give
    // back that one and do nothing else with the thing.
    const int nGoneRefs = pGone->GetRefCount();
    World().FollowLandscapeMorph(vMin, vMax, nullptr, 0.0f, nullptr);
    EXPECT_EQ(pGone->GetRefCount(), nGoneRefs - 1);
    pGone->Release();
    ASSERT_EQ(World().m_aAIMapQueue.GetSize(), 1);
    EXPECT_EQ(World().m_aAIMapQueue[0], pMill);
    // The capture's reference is released and the queue's own remains, so the mill ends one higher
    // until the flush.
    EXPECT_EQ(pMill->GetRefCount(), nMillRefs + 1);

    // Already queued: not again.
    World().CaptureThingsInRect(vMin, vMax);
    World().FollowLandscapeMorph(vMin, vMax, nullptr, 0.0f, nullptr);
    EXPECT_EQ(World().m_aAIMapQueue.GetSize(), 1);
    World().FlushAIMapQueue();
    EXPECT_EQ(pMill->GetRefCount(), nMillRefs);
}

#ifndef NDEBUG
// The guard against a second capture is present in debug builds alone. The dying call runs in a
// child process, so this process still has one capture pending, which the follow at the end
// closes.
TEST_F(WorldTerrainFollow, CapturesDoNotNest)
{
    const CVector3 vMin(10.0f, 10.0f, 0.0f), vMax(20.0f, 20.0f, 0.0f);
    World().CaptureThingsInRect(vMin, vMax);
    EXPECT_DEATH(World().CaptureThingsInRect(vMin, vMax), "");
    World().FollowLandscapeMorph(vMin, vMax, nullptr, 0.0f, nullptr);
}
#endif

// The grids of entities leave with the snapshot and come back with it; a snapshot deleted while full
// takes them along (their trees live in its pools).
TEST_F(WorldGrids, TheGridsOfEntitiesTravelWithTheSnapshot)
{
    CBoxThing* pKnight = Entity("knight", 300.0f, 300.0f, Owned(2));
    CBoxThing* pArcher = Entity("archer", 320.0f, 300.0f, Owned(5));
    World().UpdateEntityGrids(pKnight, -1);
    World().UpdateEntityGrids(pArcher, -1);
    // The addresses are kept to show that the restore brings back the same grid objects and not
    // newly built ones.
    CThingGrid* pGrid2 = World().GetThingGrid(2, false);
    CThingGrid* pGrid5 = World().GetThingGrid(5, false);
    CThingGrid* pMobile = World().GetThingGrid(GRID_KEY_MOBILE, false);

    auto pSnapshot = std::make_unique<CWorldSnapshot>();
    World().StoreSnapshot(pSnapshot.get());
    ASSERT_TRUE(pSnapshot->IsFull());
    // Storing moves the grids out of the world instead of copying them, so the world has none left
    // until the restore.
    EXPECT_EQ(World().m_pMobileGrid, nullptr);
    EXPECT_EQ(World().m_PlayerGrids.GetCount(), 0);
    World().RestoreSnapshot(pSnapshot.get());
    EXPECT_EQ(World().GetThingGrid(2, false), pGrid2);
    EXPECT_EQ(World().GetThingGrid(5, false), pGrid5);
    EXPECT_EQ(World().GetThingGrid(GRID_KEY_MOBILE, false), pMobile);
    int32_t nFirstKey = 0;
    World().m_PlayerGrids.First(&nFirstKey);
    EXPECT_EQ(nFirstKey, 2) << "insertion order kept";
    EXPECT_TRUE(InGridAt(2, pKnight, 300.0f, 300.0f));
    EXPECT_TRUE(InGridAt(GRID_KEY_MOBILE, pArcher, 320.0f, 300.0f));

    // Left for the menu, then the program ends: the snapshot goes first, full.
    World().StoreSnapshot(pSnapshot.get());
    TestEventLog().clear();
    pSnapshot.reset();
    // Exactly one deletion shows that the references held by the grids inside the snapshot were
    // all given back when it was destroyed.
    EXPECT_EQ(std::count(TestEventLog().begin(), TestEventLog().end(), "delete knight"), 1);
    EXPECT_EQ(std::count(TestEventLog().begin(), TestEventLog().end(), "delete archer"), 1);
}

TEST_F(WorldGrids, TheSurfaceIsTheGroundWhereThereIsNoWater)
{
    // The second point has a height of 99 while Ground samples at 0, so the equality also shows
    // that the height passed in does not matter.
    for (const CVector3& v : {CVector3(10.0f, 10.0f, 0.0f), CVector3(300.0f, 200.0f, 99.0f)})
        EXPECT_EQ(World().SurfaceHeightAt(v), Ground(v.x, v.y));
}

// After a load every grid and the scheduler must have their things back.
TEST_F(WorldGrids, ValidateChecksTheLoadedCountsOfEveryGrid)
{
    CBoxThing* pEntity = Entity("knight", 300.0f, 300.0f, Owned(4));
    World().UpdateEntityGrids(pEntity, -1);
    CTempFolder folder;
    const std::string strPath = folder / "counts.sav";
    // Each part saved and read back into itself: what it has is what it expects.
    auto Resave = [&strPath](auto& part)
    {
        {
            // The inner block ends the writer's life before the same path is opened for reading.
            CBinaryFile file;
            ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(part.SaveLoad(file, true));
            ASSERT_TRUE(file.Close());
        }
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(part.SaveLoad(file, false));
    };
    // Reading a part back sets the count it expects, so the scheduler, the main grid, the mobile
    // grid and the player's grid all go through this before Validate can compare them.
    Resave(*World().m_pUpdateManager);
    Resave(m_Bed.Grid());
    Resave(*World().GetThingGrid(GRID_KEY_MOBILE, false));
    Resave(*World().GetThingGrid(4, false));
    EXPECT_TRUE(World().Validate());
    // The player's grid lost its thing.
    World().UnregisterFromPlayerGrid(pEntity);
    EXPECT_FALSE(World().Validate());
    World().UpdateEntityGrids(pEntity, 4);
    EXPECT_TRUE(World().Validate());
    World().UnregisterEntityGrids(pEntity);
    EXPECT_FALSE(World().Validate());
}

} // namespace
