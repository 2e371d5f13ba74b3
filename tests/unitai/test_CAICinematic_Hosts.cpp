// Crews and hosts: counting crew places and persons, taking gunner places, a landing ship's
// readiness, the update period row, entering hosts at once (with a change of place when the one
// asked for is full), a neutral work place taking its worker's player, unloading, berths, an empty
// ship's way home and a passenger whose transport is gone.

#include "app/CApp.h"
#include "net/CNetServer.h"
#include "support/TestAITables.h"
#include "support/UnitTestGame.h"
#include "things/CAgent.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Sets up crews, passengers, house workers and mooring ships by hand and checks how CAICinematic
// moves them from one behaviour to the next. The tests spawn units in a small test game, write
// behaviour, phase and countdown fields directly, call a single step such as EnterHost, OnArrive
// or StepHostBehaviours, and read the new state from the unit and its host. Host and guest both
// carry state, so many checks look at the two sides. The brains below fix the place counts that
// the expected numbers rest on, and they are loaded before a test body spawns anything.
class UnitHosts : public ::testing::Test
{
protected:
    // A tower with two gunner places and a drive place; a cart carrying two persons with one
    // gunner place of its own and room for two landing troops; a flying landing ship; workers.
    static constexpr const char* BRAINS = R"(
Brain
{
    AI = "Tower"
    LandingTop { Name = "Eyes"  WeaponInfo { Weapon = "Bolts" } }
    Turret
    {
        LandingTop = "Eyes"
        GunnerInfo { GunnerBone = "Bip01"  GunnerAnim = "Idle" }
        GunnerInfo { GunnerBone = "Weapon"  Hide = 1 }
    }
    DriverInfo { Bone = "Bip01"  Hide = 1 }
}
Brain
{
    AI = "Cart"
    SpeedInfo { Speed = "1"  Turn_speed = "60" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "60" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Eyes"  WeaponInfo { Weapon = "Bolts" } }
    Turret { LandingTop = "Eyes"  GunnerInfo { GunnerBone = "Bip01" } }
    PassengerInfo { Bone = "Bip01"  Count = 2 }
    LandingInfo { Bone = "Bip01"  Count = 2 }
}
Brain
{
    AI = "Balloon"
    TypeMove = "Fly"
    Altitude = 8
    SpeedInfo { Speed = "0"  Turn_speed = "30" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "60" }
    AnimInfo { AnimSpeed = "1" }
    LandingInfo { Bone = "Bip01"  Count = 2  LandingDelay = 1.5 }
    PassengerInfo { Bone = "Bip01"  Count = 2 }
}
Brain
{
    AI = "Worker"
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
}
Brain { AI = "Knight" }
)";

    // The game has to be running before the tables are swapped and before the app's power can be
    // read. A failed assertion here skips the test body, but GoogleTest still calls TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        ASSERT_TRUE(m_Tables.Use("Force { ID = \"Bolts\"  Type = \"Shot\"  ForcePowerMax = 10  "
                                 "ForcePowerMin = 10  RechargeTime = 1  Distance_MAX = 30 }\n",
                                 BRAINS));
        m_fSavedPower = m_Game.m_pApp->m_fAIPower;
    }
    // The power belongs to the app and not to the fixture, so a test that changes it must not
    // leave its value behind. MakeSinglePlayer ends the host role that the update period test
    // takes on.
    void TearDown() override
    {
        m_Game.m_pApp->m_fAIPower = m_fSavedPower;
        m_Game.MakeSinglePlayer();
        m_Tables.Restore();
    }
    // GoogleTest's ASSERT macros need a void function, so a failed spawn is reported with EXPECT
    // and null is still returned. Callers that go on to use the unit check the pointer themselves.
    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y = 60.0f)
    {
        CEntity* pUnit = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pUnit, nullptr) << pszType;
        if (pUnit != nullptr)
        {
            EXPECT_NE(pUnit->GetAICinematic(), nullptr) << pszType;
        }
        return pUnit;
    }

    // Members are built in this order and destroyed in reverse, so the game exists before the
    // tables object and outlives it.
    CUnitTestGame m_Game;
    CTestAITables m_Tables;
    // The starting value is what TearDown writes back if SetUp stops at the tables, before the
    // real power was read.
    float m_fSavedPower = 0.5f;
};

TEST_F(UnitHosts, CrewPlacesAndCountsOfTheTower)
{
    CEntity* pTower = Spawn("TestTower", 1, 30.0f);
    CEntity* pFirst = Spawn("Aldor_Worker", 1, 40.0f);
    CEntity* pSecond = Spawn("Aldor_Worker", 1, 44.0f);
    CEntity* pThird = Spawn("Aldor_Worker", 1, 48.0f);
    ASSERT_TRUE(pTower != nullptr && pFirst != nullptr && pSecond != nullptr && pThird != nullptr);
    CAICinematic& tower = *pTower->GetAICinematic();
    EXPECT_TRUE(pFirst->GetAICinematic()->IsCrewComplete()) << "no gunner places: the crew is complete";
    EXPECT_EQ(tower.GetCrewPlaceCount(), 3) << "two gunner places and the drive place";
    EXPECT_FALSE(tower.IsCrewComplete());

    int nBone = 0, nAnimation = 0, bHidden = 0;
    // Places are handed out in the order of the GunnerInfo entries. The first entry has no Hide
    // and gives 0, the second has Hide = 1 and gives 1.
    ASSERT_TRUE(tower.TakeGunnerPlace(pFirst, nBone, nAnimation, bHidden));
    EXPECT_EQ(bHidden, 0) << "the first place shows its gunner";
    EXPECT_FALSE(tower.IsCrewComplete()) << "one of two";
    ASSERT_TRUE(tower.TakeGunnerPlace(pSecond, nBone, nAnimation, bHidden));
    EXPECT_EQ(bHidden, 1);
    // Complete here means that both gunner places are manned. The drive place is still empty, so
    // two of the three crew places are enough.
    EXPECT_TRUE(tower.IsCrewComplete());
    EXPECT_FALSE(tower.TakeGunnerPlace(pThird, nBone, nAnimation, bHidden)) << "every place taken";
    EXPECT_TRUE(tower.IsCrewMember(pSecond));
    EXPECT_FALSE(tower.IsCrewMember(pThird));
    EXPECT_EQ(tower.GetCrewCount(), 2);

    // The driver counts once, also on a unit whose description has no drive place.
    CAICinematic& cart = *Spawn("TestCart", 1, 60.0f)->GetAICinematic();
    ASSERT_FALSE(cart.HasDriverPlace());
    // The driver pointer stands for a counted reference, so a test that sets it by hand takes one
    // first. RemoveCrewMember below clears the pointer, and the test does not touch the count
    // again.
    AddRefTo(pThird);
    cart.m_pDriver = pThird;
    EXPECT_EQ(cart.GetCrewCount(), 1);
    EXPECT_TRUE(cart.RemoveCrewMember(pThird));
    EXPECT_EQ(cart.m_pDriver, nullptr);
    EXPECT_FALSE(cart.RemoveCrewMember(pThird)) << "no longer a member";

    // A gunner removed from its place is free again.
    EXPECT_TRUE(tower.RemoveCrewMember(pFirst));
    // One gunner of two is left after the removal, so the crew that was complete above is
    // incomplete again. A null member is simply refused with false.
    EXPECT_FALSE(tower.IsGunner(pFirst));
    EXPECT_FALSE(tower.IsCrewComplete());
    EXPECT_FALSE(tower.RemoveCrewMember(nullptr));
}

TEST_F(UnitHosts, ALandingShipLoadsWhenItSailsOrIsMoored)
{
    CEntity* pBalloon = Spawn("TestBalloon", 1, 30.0f);
    CEntity* pCart = Spawn("TestCart", 1, 50.0f);
    ASSERT_TRUE(pBalloon != nullptr && pCart != nullptr);
    CAICinematic& ship = *pBalloon->GetAICinematic();
    ASSERT_TRUE(ship.IsFlying());
    EXPECT_FALSE(ship.IsLandingShipReadyLoad()) << "flying outside a berth";
    // Behaviour and phase are posed by hand with no harbour held, so the answer depends on these
    // two fields: phase 3 is refused and phase 4 accepted.
    ship.m_tubBehaviour = tubIN_BERTH;
    ship.m_nBerthPhase = 3;
    EXPECT_FALSE(ship.IsLandingShipReadyLoad()) << "still going down";
    ship.m_nBerthPhase = 4;
    EXPECT_TRUE(ship.IsLandingShipReadyLoad()) << "moored";
    // The ship was only posed as moored, so it goes back to staying. The cart needs no such pose:
    // it does not fly, and both of its passenger places are empty.
    ship.m_tubBehaviour = tubPATROL_STAY;
    ship.m_nBerthPhase = 0;
    EXPECT_TRUE(pCart->GetAICinematic()->IsLandingShipReadyLoad()) << "a sailing ship with free places";
}

TEST_F(UnitHosts, TheUpdatePeriodRowFollowsTheAIPowerAndTheNetworkHost)
{
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 30.0f);
    ASSERT_NE(pWorker, nullptr);
    const CAICinematic& ai = *pWorker->GetAICinematic();
    struct SCase
    {
        float fPower;
        int nRow;
    };
    // The cases sit on both sides of each limit. 0.81 gives prTENTH but 0.8 gives prFIFTH, and
    // 0.31 still gives prFIFTH while 0.3 gives prHALF, so a value equal to a limit belongs to the
    // lower power range.
    for (const SCase& c :
         {SCase{0.81f, prTENTH}, SCase{0.8f, prFIFTH}, SCase{0.31f, prFIFTH}, SCase{0.3f, prHALF}})
    {
        m_Game.m_pApp->m_fAIPower = c.fPower;
        EXPECT_EQ(ai.GetUpdatePeriodRow(), c.nRow) << "power " << c.fPower;
    }
    // A host whose network flag is clear: rows 0 and 1 whatever the power.
    CNetServer* pServer = m_Game.MakeHost();
    ASSERT_NE(pServer, nullptr);
    // The power is still 0.3 from the last case, which gave prHALF before the game became a host.
    // Getting one of the two faster rows now shows that the host's rule comes before the power.
    const int nRow = ai.GetUpdatePeriodRow();
    EXPECT_TRUE(nRow == prEVERY_TICK || nRow == prTENTH) << nRow;
    // With the flag set the answer is prHALF, at the same power of 0.3.
    pServer->SetNetworkFlag(true);
    EXPECT_EQ(ai.GetUpdatePeriodRow(), prHALF);
}

TEST_F(UnitHosts, AFullTransportWithAFreeGunnerPlaceMakesAGunner)
{
    CEntity* pCart = Spawn("TestCart", 1, 30.0f);
    std::vector<CEntity*> aWorkers;
    // The workers stand at x = 40, 44 and 48. The cart has Count = 2 for passengers, so the third
    // is one too many.
    for (int i = 0; i < 3; ++i)
        aWorkers.push_back(Spawn("Aldor_Worker", 1, 40.0f + 4.0f * float(i)));
    ASSERT_TRUE(pCart != nullptr && aWorkers[2] != nullptr);
    CAICinematic& cart = *pCart->GetAICinematic();
    EXPECT_TRUE(aWorkers[0]->GetAICinematic()->PutIntoTransport(pCart));
    EXPECT_TRUE(aWorkers[1]->GetAICinematic()->PutIntoTransport(pCart));
    EXPECT_EQ(aWorkers[1]->GetAICinematic()->GetBehaviour(), tubPASSENGER);
    EXPECT_EQ(cart.CountPeopleOnBoard(), 2);
    EXPECT_FALSE(cart.HasFreePassengerPlaces(1));

    // The third, walking in as a passenger, finds the places taken: it goes for the gunner place
    // instead, and once inside mans it. A shortcut into the full transport only fails.
    CAICinematic& third = *aWorkers[2]->GetAICinematic();
    EXPECT_FALSE(third.PutIntoTransport(pCart));
    // EnterHost works on the held host and the current behaviour, so both are set before the call,
    // as if the worker had walked up to the cart.
    third.HoldHost(pCart);
    third.m_tubBehaviour = tubIN_PASSENGER;
    third.EnterHost();
    EXPECT_EQ(third.GetBehaviour(), tubIN_GUNNER_PASSIVE);
    // Entering takes two calls. The first finds no passenger place and changes the behaviour to
    // heading for the gunner place, the second takes that place.
    third.EnterHost();
    EXPECT_EQ(third.GetBehaviour(), tubGUNNER_PASSIVE);
    EXPECT_TRUE(cart.IsGunner(aWorkers[2]));

    // Nothing left: a fourth turns back.
    CEntity* pFourth = Spawn("Aldor_Worker", 1, 60.0f);
    ASSERT_NE(pFourth, nullptr);
    pFourth->GetAICinematic()->HoldHost(pCart);
    pFourth->GetAICinematic()->m_tubBehaviour = tubIN_PASSENGER;
    pFourth->GetAICinematic()->EnterHost();
    EXPECT_EQ(pFourth->GetAICinematic()->GetBehaviour(), tubPATROL_STAY);
    // The count stays at 2 although a gunner is on the cart as well, so CountPeopleOnBoard leaves
    // gunners out.
    EXPECT_EQ(cart.CountPeopleOnBoard(), 2);
}

TEST_F(UnitHosts, ANeutralWorkPlaceTakesItsWorkersPlayer)
{
    // The fixture's Spawn would also check for a CAICinematic, which this test never asks of the
    // workshop. Owner -1 is the neutral player.
    CEntity* pWorkshop = m_Game.Spawn("Aldor_Workshop", -1, 30.0f, 60.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 2, 50.0f);
    ASSERT_TRUE(pWorkshop != nullptr && pWorker != nullptr);
    ASSERT_EQ(pWorkshop->m_nOwner, -1);
    EXPECT_TRUE(pWorker->GetAICinematic()->PutIntoHouse(pWorkshop));
    EXPECT_EQ(pWorker->GetAICinematic()->GetBehaviour(), tubWORK_IN_HOUSE);
    EXPECT_EQ(pWorkshop->GetAIInfo()->GetOccupant(), pWorker);
    EXPECT_EQ(pWorkshop->m_nOwner, 2);
    // A second worker finds the place taken and turns back.
    CEntity* pOther = Spawn("Aldor_Worker", 2, 56.0f);
    ASSERT_NE(pOther, nullptr);
    EXPECT_FALSE(pOther->GetAICinematic()->PutIntoHouse(pWorkshop));
    // A refused worker must leave the occupant as it was. A null house is refused in the same way,
    // with false.
    EXPECT_EQ(pWorkshop->GetAIInfo()->GetOccupant(), pWorker);
    EXPECT_FALSE(pOther->GetAICinematic()->PutIntoHouse(nullptr));
}

TEST_F(UnitHosts, AnUnloadingTransportLetsOneOutEvery4SecondsFlyingAndHalfASecondWalking)
{
    struct SCase
    {
        const char* pszType;
        float fPeriod;
    };
    for (const SCase& c : {SCase{"TestCart", 0.5f}, SCase{"TestBalloon", 4.0f}})
    {
        CEntity* pHost = Spawn(c.pszType, 1, 30.0f);
        CEntity* pFirst = Spawn("Aldor_Worker", 1, 40.0f);
        CEntity* pSecond = Spawn("Aldor_Worker", 1, 44.0f);
        ASSERT_TRUE(pHost != nullptr && pFirst != nullptr && pSecond != nullptr);
        CAICinematic& host = *pHost->GetAICinematic();
        ASSERT_TRUE(pFirst->GetAICinematic()->PutIntoTransport(pHost));
        ASSERT_TRUE(pSecond->GetAICinematic()->PutIntoTransport(pHost));
        // This is the moment at which the next passenger is due: unloading in phase 2, the
        // countdown run out and the host standing still.
        host.m_tubBehaviour = tubUNLOAD_PASSENGER;
        host.m_nLoadPhase = 2;
        host.m_fCountdown = 0.0f;
        host.m_Unit.m_fVelocity = 0.0f;
        ASSERT_TRUE(host.StepHostBehaviours(0.1f));
        // The countdown holds the full period after the step, so the 0.1 s of this step is not
        // taken off it. The passenger who boarded first is the one let out.
        EXPECT_FLOAT_EQ(host.m_fCountdown, c.fPeriod) << c.pszType;
        EXPECT_EQ(pFirst->GetAICinematic()->GetBehaviour(), tubOUT_PASSENGER) << c.pszType;
        // The host stays in the world with its second passenger while the next pass spawns at the
        // same coordinates, so its unloading is ended by hand.
        host.m_tubBehaviour = tubPATROL_STAY;
    }
}

TEST_F(UnitHosts, AMooringShipTakesAFreeBerthOrGivesUp)
{
    SUnitDescription* pHouseType =
        const_cast<SUnitDescription*>(m_Game.m_pApp->m_pUnitDescriptions->FindDescription("Aldor_House"));
    ASSERT_NE(pHouseType, nullptr);
    // The description is shared by every house of this type. It gets a single berth just for the
    // spawn and its own list back right after, before an assertion could leave the test with the
    // change in place.
    const std::vector<SBerthDescription> aSaved = pHouseType->m_aBerths;
    pHouseType->m_aBerths = {{0x7FFF0001, 0, 0}};
    CEntity* pHarbour = m_Game.Spawn("Aldor_House", 1, 30.0f, 30.0f);
    pHouseType->m_aBerths = aSaved;
    CEntity* pShip = Spawn("TestBalloon", 1, 50.0f);
    CEntity* pOther = Spawn("TestBalloon", 1, 60.0f);
    ASSERT_TRUE(pHarbour != nullptr && pShip != nullptr && pOther != nullptr);
    CAIInfo& links = *pHarbour->GetAIInfo();
    CAICinematic& ship = *pShip->GetAICinematic();

    ship.HoldHost(pHarbour);
    ship.m_tubBehaviour = tubIN_BERTH;
    ship.m_nBerthPhase = 2;
    // Each arrival moves the mooring on by one phase. Arriving in phase 2 claims the berth and
    // gives 3, arriving in phase 3 gives 4.
    ship.OnArrive();
    EXPECT_EQ(ship.m_nBerthPhase, 3);
    EXPECT_EQ(links.GetBerthShip(0), pShip);
    ship.OnArrive();
    EXPECT_EQ(ship.m_nBerthPhase, 4) << "down at the berth: moored";
    EXPECT_EQ(ship.GetBehaviour(), tubIN_BERTH);

    // The only berth is taken: the other ship's mooring ends at once.
    CAICinematic& other = *pOther->GetAICinematic();
    other.HoldHost(pHarbour);
    other.m_tubBehaviour = tubIN_BERTH;
    other.m_nBerthPhase = 2;
    other.OnArrive();
    EXPECT_NE(other.GetBehaviour(), tubIN_BERTH);
    // The berth is emptied by hand, so the harbour no longer names the ship once the test ends.
    links.SetBerthShip(0, nullptr);
}

TEST_F(UnitHosts, AnEmptyShipWithoutAFactoryGuards)
{
    CEntity* pShip = Spawn("TestCart", 1, 30.0f);
    ASSERT_NE(pShip, nullptr);
    CAICinematic& ship = *pShip->GetAICinematic();
    // Nobody is on board and no factory is set, so a single step in phase 1 finds nowhere to
    // return to and ends the behaviour.
    ship.m_tubBehaviour = tubEJECT_TROOPS;
    ship.m_nEjectPhase = 1;
    ASSERT_TRUE(ship.StepHostBehaviours(0.1f));
    EXPECT_EQ(ship.GetBehaviour(), tubPATROL_STAY);
}

TEST_F(UnitHosts, APassengerOfAGoneTransportIsLetGoOnlyNearTheGround)
{
    struct SCase
    {
        float fHeight;
        bool bDetached;
    };
    // The limit lies somewhere between the two heights: at 0.2 the rider is let go, at 0.6 it
    // stays attached.
    for (const SCase& c : {SCase{0.2f, true}, SCase{0.6f, false}})
    {
        CEntity* pCart = Spawn("TestCart", 1, 30.0f);
        CEntity* pRider = Spawn("Aldor_Worker", 1, 40.0f);
        ASSERT_TRUE(pCart != nullptr && pRider != nullptr);
        ASSERT_TRUE(pRider->GetAICinematic()->PutIntoTransport(pCart));
        pRider->AttachToBone(pCart, 0, true);
        // The transport's height decides, not the rider's. The cart still exists here, and its
        // loss is played by calling OnTargetLost directly.
        pCart->GetAICinematic()->m_fHeightAboveGround = c.fHeight;
        pRider->GetAICinematic()->OnTargetLost();
        EXPECT_EQ(pRider->m_pParent == nullptr, c.bDetached) << "height " << c.fHeight;
        // In the 0.6 case the rider is still attached to the cart, so the test detaches it before
        // the next pass.
        if (pRider->m_pParent != nullptr)
            pRider->Detach(true);
    }
}

} // namespace
