// The sample town's hosts crewed by a computer player: the light tower the general sees finished gets
// two workers at its loopholes, a tower that lost a gunner gets one again, and a workshop run from its
// work place gets its worker and counts as the general's once the general holds it.

#include "app/CApp.h"
#include "players/CAIBuilder.h"
#include "players/CAICommander.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "players/CAIReviewManager.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr float TICK = 0.05f;

// The test map has no navigation map: every worker can reach every host.
bool AlwaysReachable(CEntity*, const SNavPoint&, CEntity*)
{
    return true;
}
constexpr float TOWN_X = 60.0f;
constexpr float TOWN_Y = 60.0f;

class TownCrews : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 1;
    static constexpr int ENEMY = 0;
    static constexpr int ALDOR = 1;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        m_Game.m_pApp->SetAIPower(0.5f);
        m_pGeneral = Rivals().GetOrCreateGeneral(PLAYER, ALDOR);
        ASSERT_NE(m_pGeneral, nullptr);
        ASSERT_NE(Rivals().GetOrCreateGeneral(ENEMY, ALDOR), nullptr);
        m_pGeneral->SetTownPosition(SPoint2D{TOWN_X, TOWN_Y});
        m_Game.ClearArea(TOWN_X, TOWN_Y, 60.0f);
        m_pfnOldReachable = CAICommander::s_pfnIsReachable;
        CAICommander::s_pfnIsReachable = AlwaysReachable;
    }
    void TearDown() override { CAICommander::s_pfnIsReachable = m_pfnOldReachable; }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr)
            m_apUnits.push_back(pEntity);
        return pEntity;
    }
    // A finished building of the player, as its general comes across it.
    CEntity* Finished(const char* pszType, float x, float y)
    {
        CEntity* pBuilding = Spawn(pszType, PLAYER, x, y);
        pBuilding->m_dwEntityFlags |= efBUILT;
        m_pGeneral->TakeEntity(pBuilding);
        m_pGeneral->QueueEntity(pBuilding);
        return pBuilding;
    }
    // A worker holding a crew order, arrived at its host's door, goes in.
    static void ArriveAndEnter(CEntity* pWorker, CEntity* pHost, int nOrder)
    {
        CAICinematic& ai = *pWorker->GetAI();
        ai.HoldHost(pHost);
        ai.m_tubBehaviour = nOrder;
        ai.EnterHost();
    }
    // Ticks every unit for the seconds given, the game clock moving with them, until done says so.
    template <typename TDone>
    bool RunUntil(float fSeconds, TDone done)
    {
        for (float t = 0.0f; t < fSeconds; t += TICK)
        {
            m_dTime += TICK;
            m_Game.SetGameTime(m_dTime);
            for (size_t i = 0; i < m_apUnits.size(); ++i)
                if (!m_apUnits[i]->IsRemoved())
                    m_apUnits[i]->Update(TICK, TICK);
            if (done())
                return true;
        }
        return false;
    }
    static int Gunners(CEntity* pTower)
    {
        return pTower->GetAI() != nullptr ? pTower->GetAI()->GetGunnerCount() : -1;
    }

    CUnitTestGame m_Game;
    CAIGeneral* m_pGeneral = nullptr;
    bool (*m_pfnOldReachable)(CEntity*, const SNavPoint&, CEntity*) = nullptr;
    std::vector<CEntity*> m_apUnits;
    double m_dTime = 100.0;
};

} // namespace

TEST_F(TownCrews, TheDefendChiefCrewsTheLightTower)
{
    for (int i = 0; i < 5; ++i)
        m_pGeneral->TakeEntity(Spawn("Aldor_Worker", PLAYER, TOWN_X + 3.0f * float(i), TOWN_Y - 15.0f));
    CEntity* pTower = Finished("Aldor_LightTower", TOWN_X + 20.0f, TOWN_Y + 10.0f);
    ASSERT_EQ(pTower->GetUnitClass(), ucLIGHTTOWER);
    ASSERT_EQ(pTower->GetCrewPlaceCount(), 2);
    EXPECT_FALSE(pTower->HasRequiredCrew());
    // The counters' walk over a type answers as the crew check.
    EXPECT_FALSE(pTower->IsOperationalWithCrew(pTower->IsWorkPlacePresent()));

    m_pGeneral->StrategicUpdate();
    const CAIDefender& chief = m_pGeneral->GetDefendChief();
    ASSERT_EQ(chief.GetCrewHosts().GetSize(), 1);
    ASSERT_EQ(chief.GetCrewHosts().GetAt(0), pTower);
    const CEntityVector& crew = chief.GetCrewList(0);
    ASSERT_EQ(crew.GetSize(), 2);
    for (int i = 0; i < crew.GetSize(); ++i)
        EXPECT_TRUE(crew.GetAt(i)->GetAI()->HasOrder(tubIN_GUNNER_PASSIVE)) << "crew member " << i;

    // At the door both go in, man the loopholes and stay in through the seconds that follow.
    for (int i = 0; i < crew.GetSize(); ++i)
        ArriveAndEnter(crew.GetAt(i), pTower, tubIN_GUNNER_PASSIVE);
    RunUntil(5.0f, [] { return false; });
    EXPECT_EQ(Gunners(pTower), 2);
    EXPECT_TRUE(pTower->HasRequiredCrew());
    EXPECT_EQ(pTower->IsOperationalWithCrew(pTower->IsWorkPlacePresent()), pTower->IsOperational(true));
    EXPECT_EQ(pTower->m_nOwner, PLAYER);
}

// A tower of the general's own that lost one of its two gunners is manned and taken, so none of
// its units' scans would ever report it; its defend chief sends a worker into the free loophole.
TEST_F(TownCrews, ATowerThatLostAGunnerIsCrewedAgain)
{
    std::vector<CEntity*> apWorkers;
    for (int i = 0; i < 5; ++i)
    {
        apWorkers.push_back(Spawn("Aldor_Worker", PLAYER, TOWN_X + 3.0f * float(i), TOWN_Y - 15.0f));
        m_pGeneral->TakeEntity(apWorkers.back());
    }
    CEntity* pTower = Spawn("Aldor_LightTower", PLAYER, TOWN_X + 20.0f, TOWN_Y + 10.0f);
    pTower->m_dwEntityFlags |= efBUILT;
    // The gunner left inside is no longer its chief's to hand out.
    m_pGeneral->GetChief(cnLUMBERCHIEF)->ReleaseUnit(apWorkers[0]);
    ArriveAndEnter(apWorkers[0], pTower, tubIN_GUNNER_PASSIVE);
    ASSERT_EQ(Gunners(pTower), 1);
    ASSERT_EQ(pTower->m_nOwner, PLAYER) << "its gunner's player";
    m_pGeneral->TakeEntity(pTower);
    ASSERT_FALSE(pTower->IsAttackable()) << "manned: no scan reports it";

    m_pGeneral->StrategicUpdate();
    const CAIDefender& chief = m_pGeneral->GetDefendChief();
    const int nHost = chief.GetCrewHosts().Find(pTower);
    ASSERT_GE(nHost, 0);
    const CEntityVector& crew = chief.GetCrewList(nHost);
    ASSERT_GE(crew.GetSize(), 1) << "workers for the free loophole";
    CEntity* pSent = crew.GetAt(0);
    EXPECT_NE(pSent, apWorkers[0]);
    EXPECT_TRUE(pSent->GetAI()->HasOrder(tubIN_GUNNER_PASSIVE));
    ArriveAndEnter(pSent, pTower, tubIN_GUNNER_PASSIVE);
    EXPECT_EQ(Gunners(pTower), 2);
    m_pGeneral->StrategicUpdate();
    EXPECT_LT(chief.GetCrewHosts().Find(pTower), 0) << "crewed: no longer waiting";
}

// A ram workshop is run from its work place, so it stands without a player until its worker is
// in: the defend chief sends one, whether the build chief reports it finished or a unit comes
// across it, and the general counts it only once it holds it.
TEST_F(TownCrews, AWorkshopGetsItsWorkerAndCountsOnceTheGeneralHoldsIt)
{
    for (const bool bSeen : {false, true})
    {
        SCOPED_TRACE(bSeen ? "seen" : "reported finished");
        m_pGeneral->Clear();
        for (int i = 0; i < 5; ++i)
            m_pGeneral->TakeEntity(Spawn("Aldor_Worker", PLAYER, TOWN_X + 3.0f * float(i), TOWN_Y - 15.0f));
        CEntity* pShop =
            Spawn("Aldor_Workshop", PLAYER, TOWN_X - 20.0f, TOWN_Y + 10.0f + (bSeen ? 20.0f : 0.0f));
        pShop->m_dwEntityFlags |= efBUILT;
        ASSERT_EQ(pShop->GetUnitClass(), ucFACTORY_RAM);
        ASSERT_EQ(pShop->m_nOwner, -1) << "an empty work place";
        CAIDefender& chief = m_pGeneral->GetDefendChief();
        if (bSeen)
        {
            m_pGeneral->QueueEntity(pShop);
            m_pGeneral->StrategicUpdate();
        }
        else
            chief.OnBuildingComplete(ucFACTORY_RAM, pShop);

        const int nHost = chief.GetCrewHosts().Find(pShop);
        ASSERT_GE(nHost, 0);
        ASSERT_EQ(chief.GetCrewList(nHost).GetSize(), 1);
        CEntity* pKeeper = chief.GetCrewList(nHost).GetAt(0);
        EXPECT_TRUE(pKeeper->GetAI()->HasOrder(tubIN_WORKHOUSE));
        EXPECT_EQ(chief.CountUnheldHosts(ucFACTORY_RAM), 1) << "it stands: no second one is asked for";
        EXPECT_FALSE(m_pGeneral->HasClassEntity(ucFACTORY_RAM, true));

        ArriveAndEnter(pKeeper, pShop, tubIN_WORKHOUSE);
        EXPECT_EQ(pShop->m_nOwner, PLAYER) << "its worker's player";
        // Until the rival manager's pass hands it to the general it waits in the list.
        m_pGeneral->StrategicUpdate();
        EXPECT_GE(chief.GetCrewHosts().Find(pShop), 0);
        m_pGeneral->TakeEntity(pShop);
        m_pGeneral->StrategicUpdate();
        EXPECT_LT(chief.GetCrewHosts().Find(pShop), 0);
        EXPECT_TRUE(m_pGeneral->HasClassEntity(ucFACTORY_RAM, true));
    }
}

// A light tower waiting for its crew belongs to nobody, but it stands: with two more on order it
// makes the general's three, and no further one is ordered.
TEST_F(TownCrews, AWaitingTowerCountsTowardsTheTownsThree)
{
    SBuildOrder order;
    order.m_nType = ucLIGHTTOWER;
    order.m_nCount = 0;
    order.m_fZ = 0.0f;
    order.m_nFlags = 0;
    order.m_nPriority = cnNONDEFINE;
    for (int i = 0; i < 2; ++i)
        m_pGeneral->GetBuildChief().AddBuildOrder(order);
    CEntity* pTower = Spawn("Aldor_LightTower", PLAYER, TOWN_X + 20.0f, TOWN_Y + 10.0f);
    pTower->m_dwEntityFlags |= efBUILT;
    ASSERT_EQ(pTower->m_nOwner, -1) << "no gunner in";
    m_pGeneral->QueueEntity(pTower);

    m_pGeneral->StrategicUpdate();
    ASSERT_EQ(m_pGeneral->GetDefendChief().CountUnheldHosts(ucLIGHTTOWER), 1) << "no worker to send yet";
    EXPECT_EQ(m_pGeneral->GetBuildChief().CountOrdersOfClass(ucLIGHTTOWER), 2);
}
