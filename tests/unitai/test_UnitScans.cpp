// The friend and enemy scans: who lands in which list (never the unit itself), the reach boundary
// of the enemy scan, the reports to the general (a tree is a source, never an enemy; a network
// client reports nothing) and the visibility filter, which also drops entries listed before.

#include "unitai/UnitScans.h"

#include "app/CApp.h"
#include "movement/MovementFixtures.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

using namespace MovementFixtures;

namespace
{
constexpr int OWN = 1;
constexpr int FOE = 2;

class UnitScans : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_fSavedPower = g_pApp->GetAIPower();
        // Below 0.1 every unit in range is seen without a ray: the tests of the lists do not
        // depend on sight lines.
        g_pApp->SetAIPower(0.05f);
        CAIRivalManager* pRivals = g_pApp->m_pWorld->m_pAIRivalManager;
        ASSERT_NE(pRivals, nullptr);
        m_pGeneral = pRivals->GetOrCreateGeneral(OWN, 0);
        ASSERT_NE(m_pGeneral, nullptr);
        ASSERT_NE(pRivals->GetOrCreateGeneral(FOE, 0), nullptr);
        m_pUnit = Make("Aldor_Knight", OWN, 20.0f, 20.0f);
        ASSERT_NE(m_pUnit, nullptr);
    }
    void TearDown() override
    {
        m_World.m_Game.MakeSinglePlayer();
        g_pApp->SetAIPower(m_fSavedPower);
    }

    CEntity* Make(const char* pszType, int nPlayer, float x, float y, float fRadius = 0.5f)
    {
        CEntity* pEntity = m_World.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr && fRadius > 0.0f)
            MakeRound(*pEntity, fRadius);
        return pEntity;
    }
    static void Wound(CEntity* pEntity)
    {
        pEntity->Damage(nullptr, 0, 5.0f, nullptr, -1, 0, nullptr, nullptr, false);
        ASSERT_TRUE(pEntity->IsDamaged());
    }
    void ScanEnemies(float fRange, float fNear, float fFieldOfView)
    {
        CollectVisibleEnemies(m_pUnit, m_pUnit->m_vOrigin, CVector3(1.0f, 0.0f, 0.0f), fRange, fNear,
                              fFieldOfView, m_aEnemies);
    }
    bool Listed(const CEntity* pEntity) const
    {
        for (CEntity* pListed : m_aEnemies)
            if (pListed == pEntity)
                return true;
        return false;
    }

    CMovementWorld m_World;
    float m_fSavedPower = 0.5f;
    CAIGeneral* m_pGeneral = nullptr;
    CEntity* m_pUnit = nullptr;
    CDynArray<CEntity*> m_aEnemies{10};
};

TEST_F(UnitScans, FriendsLandInTheListsOfWhatTheyNeedAndTheUnitInNone)
{
    CEntity* pIdle = Make("Aldor_Knight", OWN, 23.0f, 20.0f);
    CEntity* pWounded = Make("Aldor_Knight", OWN, 20.0f, 24.0f);
    CEntity* pFoe = Make("Aldor_Knight", FOE, 22.0f, 22.0f);
    CEntity* pFar = Make("Aldor_Knight", OWN, 45.0f, 45.0f);
    CEntity* pHero = Make("TestBox", OWN, 17.0f, 20.0f);
    ASSERT_TRUE(pIdle && pWounded && pFoe && pFar && pHero);
    Wound(pWounded);
    // The box stands in for a hero of the "Life" kind; its type is given back after the scan.
    SUnitDescription* pBoxType = const_cast<SUnitDescription*>(pHero->GetDescription());
    const int32_t nSavedHero = pBoxType->m_nHero;
    pBoxType->m_nHero = hpLIFE;

    CEntityVector aIdle, aWounded, aDamaged;
    uint8_t abHero[HERO_KIND_COUNT] = {0, 0, 0, 0, 0};
    CollectFriendsAround(m_pUnit, 10.0f, aIdle, aWounded, aDamaged, abHero);
    pBoxType->m_nHero = nSavedHero;

    for (const CEntityVector* pList : {&aIdle, &aWounded, &aDamaged})
    {
        EXPECT_LT(pList->Find(m_pUnit), 0) << "the unit is never in its own lists";
        EXPECT_LT(pList->Find(pFoe), 0) << "an enemy is no friend";
        EXPECT_LT(pList->Find(pFar), 0) << "beyond the radius";
    }
    EXPECT_GE(aIdle.Find(pIdle), 0);
    EXPECT_GE(aIdle.Find(pWounded), 0) << "a wounded friend that is not fighting is also idle";
    EXPECT_EQ(aWounded.GetSize(), 1);
    EXPECT_GE(aWounded.Find(pWounded), 0);
    EXPECT_LT(aIdle.Find(pHero), 0) << "the box has no unit AI";
    EXPECT_EQ(aDamaged.GetSize(), 0) << "a knight repairs nothing";
    const uint8_t abExpected[HERO_KIND_COUNT] = {0, 0, 1, 0, 0};
    for (int i = 0; i < HERO_KIND_COUNT; ++i)
        EXPECT_EQ(abHero[i], abExpected[i]) << "hero kind " << i << ": a full-health hero still counts";
}

TEST_F(UnitScans, AnEnemyWhoseGapEqualsTheReachIsListedOneJustBeyondIsNot)
{
    // Both discs of radius 0.5: a centre distance of reach + 1 is a gap of exactly the reach.
    CEntity* pAtReach = Make("Aldor_Knight", FOE, 31.0f, 20.0f);
    CEntity* pBeyond = Make("Aldor_Knight", FOE, 20.0f, 31.01f);
    CEntity* pFriend = Make("Aldor_Knight", OWN, 22.0f, 20.0f);
    ASSERT_TRUE(pAtReach && pBeyond && pFriend);
    // The reach is the larger of the two ranges.
    ScanEnemies(2.0f, 10.0f, 30.0f);
    EXPECT_TRUE(Listed(pAtReach));
    EXPECT_FALSE(Listed(pBeyond));
    EXPECT_FALSE(Listed(pFriend));
    EXPECT_FALSE(Listed(m_pUnit));
    EXPECT_EQ(m_aEnemies.GetSize(), 1);
}

TEST_F(UnitScans, ATreeIsReportedAsASourceAndNeverListedAsAnEnemyAWolfIsAnEnemy)
{
    CEntity* pTree = Make("Tree_Pine", -1, 24.0f, 20.0f);
    CEntity* pWolf = Make("Wolf", -1, 20.0f, 25.0f);
    ASSERT_TRUE(pTree && pWolf);
    ASSERT_NE(pTree->m_wResourceQuantity, 0);
    ScanEnemies(10.0f, 2.0f, 360.0f);
    EXPECT_FALSE(Listed(pTree));
    EXPECT_GE(m_pGeneral->GetGroup(rtWOOD).Find(pTree), 0);
    EXPECT_TRUE(Listed(pWolf)) << "the neutral grid holds the animals too";
}

TEST_F(UnitScans, ANetworkClientListsEnemiesButReportsNothing)
{
    CEntity* pFoe = Make("Aldor_Knight", FOE, 25.0f, 20.0f);
    CEntity* pTree = Make("Tree_Pine", -1, 24.0f, 22.0f);
    ASSERT_TRUE(pFoe && pTree);
    m_World.m_Game.MakeClient();
    ScanEnemies(10.0f, 2.0f, 360.0f);
    m_World.m_Game.MakeSinglePlayer();
    EXPECT_TRUE(Listed(pFoe));
    EXPECT_LT(m_pGeneral->GetGroup(rtWOOD).Find(pTree), 0);
}

TEST_F(UnitScans, TheSightFilterDropsUnseenEntriesOldAndNewKeepingTheOrder)
{
    g_pApp->SetAIPower(0.5f);
    // Facing +x with a field of 90 degrees: what stands behind, beyond the near range, is unseen.
    CEntity* pOldBehind = Make("Aldor_Knight", FOE, 14.0f, 20.0f);
    CEntity* pOldAhead = Make("Aldor_Knight", OWN, 26.0f, 21.0f);
    CEntity* pNewBehind = Make("Aldor_Knight", FOE, 15.0f, 19.0f);
    CEntity* pNewAhead = Make("Aldor_Knight", FOE, 25.0f, 19.0f);
    ASSERT_TRUE(pOldBehind && pOldAhead && pNewBehind && pNewAhead);
    m_aEnemies.Add(pOldBehind);
    m_aEnemies.Add(pOldAhead);
    ScanEnemies(10.0f, 2.0f, 90.0f);
    ASSERT_EQ(m_aEnemies.GetSize(), 2);
    EXPECT_EQ(m_aEnemies[0], pOldAhead);
    EXPECT_EQ(m_aEnemies[1], pNewAhead);
}
} // namespace
