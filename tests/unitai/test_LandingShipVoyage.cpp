// The sample landing ship's whole voyage: the shipyard makes it with a worker as its helmsman, the
// newborn ship moors at a free pier, soldiers board it there, it flies them to a shore, lets its
// bow door down and puts them ashore one by one, then sails back to its pier.

#include "app/CApp.h"
#include "movement/Proximity.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/CFactory.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int PLAYER = 1;
constexpr float STEP = 0.05f;
constexpr float YARD_X = 80.0f, YARD_Y = 80.0f;

class LandingShipVoyage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        CWorld& world = *m_Game.m_pApp->m_pWorld;
        m_bSavedQuickBuild = world.m_bQuickBuild;
        m_bSavedFreeBuild = world.m_bFreeBuild;
        world.m_bQuickBuild = true;
        world.m_bFreeBuild = false;
        m_Game.ClearArea(YARD_X + 20.0f, YARD_Y, 45.0f);
        m_pYard = m_Game.Spawn("TestShipyard", PLAYER, YARD_X, YARD_Y);
        ASSERT_NE(m_pYard, nullptr);
        ASSERT_NE(m_pYard->GetAIInfo(), nullptr);
        ASSERT_EQ(m_pYard->GetAIInfo()->GetBerthCount(), 2);
        m_pFactory = m_pYard->GetAIInfo()->GetFactory();
        ASSERT_NE(m_pFactory, nullptr);
        Rivals().Update(0.0f); // the general takes the yard
        General().SetResources(100, 0, 0);
    }
    void TearDown() override
    {
        if (!m_Game.Started())
            return;
        m_Game.m_pApp->m_pWorld->m_bQuickBuild = m_bSavedQuickBuild;
        m_Game.m_pApp->m_pWorld->m_bFreeBuild = m_bSavedFreeBuild;
    }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CAIGeneral& General() { return *Rivals().GetOrCreateGeneral(PLAYER, 0); }

    // Steps the yard and the units given, in steps of 0.05 s, until the test holds or the seconds
    // run out; true when it held.
    template <class TDone>
    bool RunUntil(const std::vector<CEntity*>& aUnits, float fSeconds, TDone&& done)
    {
        for (int i = 0; i < static_cast<int>(fSeconds / STEP + 0.5f); ++i)
        {
            if (done())
                return true;
            m_pYard->Update(STEP, STEP);
            for (CEntity* pUnit : aUnits)
                pUnit->Update(STEP, STEP);
            Rivals().Update(0.0f);
        }
        return done();
    }

    // The ship the yard makes with a worker of the player as its helmsman.
    CEntity* BuildShip()
    {
        CEntity* pHand = m_Game.Spawn("Aldor_Worker", PLAYER, YARD_X + 6.0f, YARD_Y + 2.0f);
        EXPECT_NE(pHand, nullptr);
        if (pHand == nullptr)
            return nullptr;
        EXPECT_EQ(m_pFactory->GetWorkerLimit(), 1) << "the helmsman";
        pHand->GetAICinematic()->EnterHostAtOnce(tubIN_FACTORY, m_pYard);
        EXPECT_EQ(pHand->GetAICinematic()->GetBehaviour(), tubWORK_IN_FACTORY);
        EXPECT_TRUE(RunUntil({}, 10.0f, [&] { return m_pFactory->GetMachine() != nullptr; }));
        CEntity* pShip = m_pFactory->GetMachine();
        if (pShip != nullptr)
        {
            EXPECT_EQ(pShip->GetAICinematic()->m_pDriver, pHand) << "the worker went aboard as the helmsman";
        }
        return pShip;
    }

    CUnitTestGame m_Game;
    CEntity* m_pYard = nullptr;
    CFactory* m_pFactory = nullptr;
    bool m_bSavedQuickBuild = false;
    bool m_bSavedFreeBuild = false;
};

TEST_F(LandingShipVoyage, TheYardMakesAShipThatMoorsCarriesTroopsAshoreAndComesBack)
{
    CEntity* pShip = BuildShip();
    ASSERT_NE(pShip, nullptr);
    CAICinematic& ship = *pShip->GetAICinematic();
    EXPECT_EQ(pShip->GetUnitClass(), ucLANDINGSHIP);
    EXPECT_EQ(pShip->m_nOwner, PLAYER) << "its helmsman's player";
    EXPECT_EQ(General().GetResource(1), 40) << "paid once the ship exists";
    EXPECT_EQ(ship.GetBehaviour(), tubOUT_BIRTHHOUSE);

    // Out of the yard it takes a free pier and goes down to it.
    ASSERT_TRUE(RunUntil({pShip}, 60.0f, [&] { return ship.GetBehaviour() == tubIN_BERTH; }))
        << "behaviour " << ship.GetBehaviour();
    ASSERT_TRUE(RunUntil({pShip}, 90.0f, [&] { return ship.m_nBerthPhase == 4; }))
        << "berth phase " << ship.m_nBerthPhase;
    CAIInfo& yard = *m_pYard->GetAIInfo();
    EXPECT_TRUE(yard.GetBerthShip(0) == pShip || yard.GetBerthShip(1) == pShip);
    EXPECT_TRUE(ship.IsLandingShipReadyLoad());

    // Three soldiers board at the pier.
    std::vector<CEntity*> aTroops;
    for (int i = 0; i < 3; ++i)
    {
        CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, YARD_X + 10.0f, YARD_Y - 8.0f + 2.0f * i);
        ASSERT_NE(pKnight, nullptr);
        ASSERT_TRUE(pKnight->GetAICinematic()->PutIntoLandingShip(pShip)) << i;
        aTroops.push_back(pKnight);
    }
    ASSERT_EQ(ship.m_aPassengers.GetSize(), 3);

    // To the shore 40 east: the bow door goes down before the first soldier leaves.
    const SNavPoint shore{YARD_X + 40.0f, YARD_Y, 0};
    ASSERT_TRUE(ship.SetNewBehaviorAtPoint(tubEJECT_TROOPS, &shore, 0, false, 0));
    std::vector<CEntity*> aAll = aTroops;
    aAll.insert(aAll.begin(), pShip);
    ASSERT_TRUE(RunUntil(aAll, 90.0f, [&] { return ship.m_nEjectPhase == 1; }));
    CModel* pModel = pShip->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    const uint32_t nDoor = CUnitDescriptionManager::FindAnimationByName("FlightLanding");
    ASSERT_TRUE(pModel->HasAnimation(nDoor));
    ASSERT_TRUE(RunUntil(aAll, 1.0f, [&] { return pModel->IsAnimationPlaying(nDoor); }));
    EXPECT_EQ(ship.m_aPassengers.GetSize(), 3) << "nobody leaves while the door comes down";
    EXPECT_EQ(ship.m_bEjectAnimDone, 0);

    // Half-way through the clip the door is down: the clip stops and the troops go one a second.
    ASSERT_TRUE(RunUntil(aAll, 5.0f, [&] { return ship.m_bEjectAnimDone != 0; }));
    EXPECT_FALSE(pModel->IsAnimationPlaying(nDoor));
    EXPECT_NEAR(pModel->GetAnimationTime(nDoor), 0.5f * pModel->GetAnimationLength(nDoor), 0.2f);
    ASSERT_TRUE(RunUntil(aAll, 1.0f, [&] { return ship.m_aPassengers.GetSize() == 2; }));
    EXPECT_FALSE(RunUntil(aAll, 0.8f, [&] { return ship.m_aPassengers.GetSize() == 1; }))
        << "the next one a LandingDelay later";
    ASSERT_TRUE(RunUntil(aAll, 8.0f, [&] { return ship.m_aPassengers.GetSize() == 0; }));
    for (CEntity* pKnight : aTroops)
        EXPECT_NE(pKnight->GetAICinematic()->GetBehaviour(), tubLANDINGSHIP_PASSENGER) << "sent ashore";

    // Empty, it raises its door and sails back to the yard's pier.
    ASSERT_TRUE(RunUntil(aAll, 1.0f, [&] { return ship.GetBehaviour() == tubIN_BERTH; }));
    EXPECT_EQ(ship.m_bEjectAnimDone, 0);
    EXPECT_TRUE(pModel->IsAnimationPlaying(nDoor)) << "the door comes up";
    EXPECT_EQ(ship.m_pHost, m_pYard);

    // Ashore means off the ship: no longer hung on its bone, standing on the ground, and walking
    // off on the orders they were given.
    ASSERT_TRUE(RunUntil(aAll, 2.0f,
                         [&]
                         {
                             for (CEntity* pKnight : aTroops)
                                 if (pKnight->m_pParent != nullptr)
                                     return false;
                             return true;
                         }))
        << "every soldier let go of the ship";
    std::vector<CVector3> aAshore;
    for (size_t i = 0; i < aTroops.size(); ++i)
    {
        SCOPED_TRACE(i);
        const CAICinematic& knight = *aTroops[i]->GetAICinematic();
        EXPECT_EQ(ship.m_aPassengers.Find(aTroops[i]), -1);
        EXPECT_EQ(knight.GetHostEntity(), nullptr);
        // The AI's place is the feet; the entity's origin stands a model's base offset above.
        const float fGround = GetGroundHeight(SPoint2D{knight.m_vPosition.x, knight.m_vPosition.y});
        EXPECT_NEAR(knight.m_vPosition.z, fGround, 0.5f) << "on the ground, not up on the ship";
        aAshore.push_back(knight.m_vPosition);
    }
    RunUntil(aAll, 4.0f, [] { return false; });
    for (size_t i = 0; i < aTroops.size(); ++i)
    {
        SCOPED_TRACE(i);
        const CAICinematic& knight = *aTroops[i]->GetAICinematic();
        EXPECT_EQ(aTroops[i]->m_pParent, nullptr);
        const float dx = knight.m_vPosition.x - aAshore[i].x, dy = knight.m_vPosition.y - aAshore[i].y;
        EXPECT_GT(dx * dx + dy * dy, 2.0f * 2.0f) << "walked off";
    }
}

TEST_F(LandingShipVoyage, ANewbornShipWithoutAFreePierStaysOut)
{
    CAIInfo& yard = *m_pYard->GetAIInfo();
    CEntity* pFirst = m_Game.Spawn("TestLandingShip", PLAYER, YARD_X + 20.0f, YARD_Y - 20.0f);
    CEntity* pSecond = m_Game.Spawn("TestLandingShip", PLAYER, YARD_X + 20.0f, YARD_Y + 20.0f);
    ASSERT_TRUE(pFirst != nullptr && pSecond != nullptr);
    yard.SetBerthShip(0, pFirst);
    yard.SetBerthShip(1, pSecond);
    CEntity* pShip = BuildShip();
    ASSERT_NE(pShip, nullptr);
    ASSERT_TRUE(RunUntil({pShip}, 60.0f,
                         [&] { return pShip->GetAICinematic()->GetBehaviour() != tubOUT_BIRTHHOUSE; }));
    EXPECT_NE(pShip->GetAICinematic()->GetBehaviour(), tubIN_BERTH) << "both piers are taken";
    yard.SetBerthShip(0, nullptr);
    yard.SetBerthShip(1, nullptr);
}

} // namespace
