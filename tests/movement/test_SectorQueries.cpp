// The sector list in front of an entity and the deck a unit stands on.

#include "movement/SectorQueries.h"

#include "core/CVector3.h"
#include "core/SBoundingBox.h"
#include "movement/MovementFixtures.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace MovementFixtures;

class SectorQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        // The observer at (10, 30) facing +x, a disc of radius 1.
        m_pObserver = m_World.Spawn("Aldor_Knight", 1, 10.0f, 30.0f);
        ASSERT_NE(m_pObserver, nullptr);
        MakeRound(*m_pObserver, 1.0f);
    }
    CEntity* Place(float x, float y, int nPlayer = 2)
    {
        CEntity* pEntity = m_World.Spawn("Aldor_Knight", nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr);
        if (pEntity != nullptr)
            MakeRound(*pEntity, 0.5f);
        return pEntity;
    }
    bool Listed(const CDynArray<CEntity*>& aList, const CEntity* pEntity) const
    {
        for (int i = 0; i < aList.GetSize(); ++i)
            if (aList[i] == pEntity)
                return true;
        return false;
    }

    CMovementWorld m_World;
    CEntity* m_pObserver = nullptr;
};

TEST_F(SectorQueries, TheSectorHoldsLivingEntitiesStrictlyInsideItsRangeAndHalfAngle)
{
    // The footprint gap to the observer is the centre distance less 1.5.
    CEntity* pAhead = Place(15.0f, 30.0f);       // gap 3.5
    CEntity* pAtRange = Place(15.5f, 30.0f, 1);  // gap 4: equal to the range, a friend
    CEntity* pAtHalfAngle = Place(13.0f, 33.0f); // at 45 degrees
    CEntity* pInside = Place(13.0f, 32.9f, -1);  // just inside 45 degrees, neutral
    CEntity* pBehind = Place(7.0f, 30.0f);       // behind
    CEntity* pOnTop = Place(10.0f, 30.0f);       // at the observer's own position: angle 0
    CEntity* pDead = Place(12.0f, 30.0f);        // dying
    ASSERT_TRUE(pAhead && pAtRange && pAtHalfAngle && pInside && pBehind && pOnTop && pDead);
    pDead->m_dwEntityFlags |= efDEAD;
    CDynArray<CEntity*> aList(8);
    CollectEntitiesInSector(m_pObserver, 4.0f, 90.0f, aList);
    EXPECT_TRUE(Listed(aList, pAhead));
    EXPECT_FALSE(Listed(aList, pAtRange));
    EXPECT_FALSE(Listed(aList, pAtHalfAngle));
    EXPECT_TRUE(Listed(aList, pInside));
    EXPECT_FALSE(Listed(aList, pBehind));
    EXPECT_TRUE(Listed(aList, pOnTop));
    EXPECT_FALSE(Listed(aList, pDead));
    EXPECT_FALSE(Listed(aList, m_pObserver));
    // The list is appended to.
    const int nCount = aList.GetSize();
    CollectEntitiesInSector(m_pObserver, 4.0f, 90.0f, aList);
    EXPECT_EQ(aList.GetSize(), 2 * nCount);
}

TEST_F(SectorQueries, AGunnerOnAMachineIsNotListedButTheMachineIs)
{
    CEntity* pMachine = Place(13.0f, 30.0f);
    CEntity* pGunner = Place(13.0f, 30.5f);
    ASSERT_TRUE(pMachine && pGunner);
    pGunner->AttachToBone(pMachine, 0, true);
    ASSERT_EQ(pGunner->m_pParent, pMachine);
    CDynArray<CEntity*> aList(8);
    CollectEntitiesInSector(m_pObserver, 4.0f, 90.0f, aList);
    EXPECT_TRUE(Listed(aList, pMachine));
    EXPECT_FALSE(Listed(aList, pGunner));
    pGunner->Detach(true);
}

class HostContours : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_pUnit = m_World.Spawn("Aldor_Knight", 1, 30.0f, 30.0f);
        ASSERT_NE(m_pUnit, nullptr);
    }
    // The unit stands at (x, y) at height z (its feet there).
    void StandAt(float x, float y, float z)
    {
        const float fHeight = m_pUnit->m_fTopZ - m_pUnit->m_fBottomZ;
        const float fFoot = m_pUnit->m_vOrigin.z - m_pUnit->m_fBottomZ;
        m_pUnit->m_vOrigin = CVector3(x, y, z + fFoot);
        m_pUnit->m_fBottomZ = z;
        m_pUnit->m_fTopZ = z + fHeight;
    }

    CMovementWorld m_World;
    CEntity* m_pUnit = nullptr;
};

TEST_F(HostContours, AUnitOnADeckGetsTheDeckAsHostAndItsContour)
{
    CEntity* pDeck = m_World.SpawnDeck(30.0f, 40.0f);
    ASSERT_NE(pDeck, nullptr);
    ASSERT_NE(pDeck->m_pContourMaps, nullptr);
    // Towards the high end (x = 36, 4 above the ground) the surface is 2.83 high at x = 32.5. The
    // deck's bounding radius is half its width, so the unit stands within 3.1 of its centre for the
    // reach test's bounding step.
    StandAt(32.5f, 40.0f, 2.9f);
    CEntity* pHost = nullptr;
    const int nContour = FindHostContour(m_pUnit, pHost);
    EXPECT_EQ(pHost, pDeck);
    EXPECT_GE(nContour, 0);
    // A point far from the unit: no deck near it also comes within three radii of the unit.
    pHost = nullptr;
    StandAt(10.0f, 10.0f, 0.0f);
    EXPECT_EQ(FindHostContourAt(m_pUnit, CVector3(32.5f, 40.0f, 2.9f), pHost), -1);
    EXPECT_EQ(pHost, nullptr);
    // Without a unit, or one without an AI, nothing is written.
    pHost = m_pUnit;
    EXPECT_EQ(FindHostContour(nullptr, pHost), -1);
    EXPECT_EQ(FindHostContourAt(pDeck, CVector3(32.5f, 40.0f, 2.9f), pHost), -1);
    EXPECT_EQ(pHost, m_pUnit);
}

TEST_F(HostContours, OfTwoCrossingDecksTheHigherWins)
{
    // Two ramps crossing at (30, 40): one rising along +x, one along -x. At x = 33 the first is
    // 3 high, the second 1.
    CEntity* pUp = m_World.SpawnDeck(30.0f, 40.0f, 0.0f);
    CEntity* pDown = m_World.SpawnDeck(30.0f, 40.0f, 180.0f);
    ASSERT_TRUE(pUp && pDown);
    StandAt(33.0f, 40.0f, 2.6f);
    CEntity* pHost = nullptr;
    ASSERT_GE(FindHostContour(m_pUnit, pHost), 0);
    EXPECT_EQ(pHost, pUp);
    StandAt(27.0f, 40.0f, 2.6f);
    pHost = nullptr;
    ASSERT_GE(FindHostContour(m_pUnit, pHost), 0);
    EXPECT_EQ(pHost, pDown);
}

TEST_F(HostContours, OfTwoDecksAtOneHeightTheFirstTheQueryMeetsStays)
{
    CEntity* pFirstMade = m_World.SpawnDeck(30.0f, 40.0f);
    CEntity* pSecondMade = m_World.SpawnDeck(30.0f, 40.0f);
    ASSERT_TRUE(pFirstMade && pSecondMade);
    StandAt(33.0f, 40.0f, 2.6f);
    // The order in which the grid of mobile units gives them.
    CEntity* pFirstMet = nullptr;
    {
        SBoundingBox box;
        box.m_vMin = CVector3(20.0f, 30.0f, -10.0f);
        box.m_vMax = CVector3(40.0f, 50.0f, 10.0f);
        CThingQuery query(box, GRID_KEY_MOBILE);
        while (CThing* pThing = query.Next(cbENTITY))
            if (pThing == pFirstMade || pThing == pSecondMade)
            {
                pFirstMet = static_cast<CEntity*>(pThing);
                break;
            }
    }
    ASSERT_NE(pFirstMet, nullptr);
    CEntity* pHost = nullptr;
    ASSERT_GE(FindHostContour(m_pUnit, pHost), 0);
    EXPECT_EQ(pHost, pFirstMet);
}
} // namespace
