// The order check: codes the AI only enters by itself, the stays that need no target, the states
// that refuse appended or all orders, free and reachable places, the entity rules (null, dead,
// self, enemies) and the mass rules of boarding; and the entity front on a network client.

#include "OrderTestGame.h"
#include "support/FakeSession.h"

#include "control/CAIInputManager.h"
#include "hud/COverhead.h"
#include "net/CNetClient.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "unitai/CAITurret.h"
#include "units/CUpgradeState.h"
#include "world/CGameClock.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

namespace
{

class OrderCheck : public COrderTestGame
{
protected:
    void SetUp() override
    {
        COrderTestGame::SetUp();
        m_pKnight = Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        m_pEnemy = Spawn("Aldor_Knight", 2, 84.0f, 50.0f);
        m_pRam = Spawn("Aldor_Ram", 1, 76.0f, 56.0f);
    }

    bool Check(CEntity* pUnit, int nCode, const CEntity* pTarget, const SNavPoint* pPlace,
               bool bAppend = false, int nExtra = 0)
    {
        return AI(pUnit).CheckOrder(nCode, pTarget, pPlace, nExtra, bAppend);
    }

    CEntity* m_pKnight = nullptr;
    CEntity* m_pEnemy = nullptr;
    CEntity* m_pRam = nullptr;
};

} // namespace

TEST_F(OrderCheck, InternalCodesAreRefusedAndTheStaysNeedNoTarget)
{
    const SNavPoint place = Place(82.0f, 54.0f);
    for (int nCode : {0, 5, 11, 13, 14, 15, 48, 49, 61})
    {
        SCOPED_TRACE(nCode);
        EXPECT_FALSE(Check(m_pKnight, nCode, nullptr, &place));
        EXPECT_FALSE(Check(m_pKnight, nCode, m_pRam, &place));
    }
    // The in-host states and the escape from an entity, even with a valid host.
    for (int nCode : {1, 2, 3, 4, 6, 7, 12})
    {
        SCOPED_TRACE(nCode);
        EXPECT_FALSE(Check(m_pKnight, nCode, m_pRam, nullptr));
    }
    for (int nCode : {16, 17, 57, 58})
    {
        SCOPED_TRACE(nCode);
        EXPECT_TRUE(Check(m_pKnight, nCode, nullptr, nullptr));
        EXPECT_TRUE(Check(m_pKnight, nCode, nullptr, nullptr, true));
    }
    // Beyond the table.
    EXPECT_FALSE(Check(m_pKnight, -1, nullptr, nullptr));
    EXPECT_FALSE(Check(m_pKnight, 62, nullptr, &place));
    // A place order is never taken without its place, even a code whose place is not tested.
    for (int nCode : {18, 23, 24, 26, 33, 45})
    {
        SCOPED_TRACE(nCode);
        EXPECT_TRUE(Check(m_pKnight, nCode, nullptr, &place));
        EXPECT_FALSE(Check(m_pKnight, nCode, nullptr, nullptr));
    }
}

TEST_F(OrderCheck, EnteringAHouseOrFactoryOrHarvestingRefusesAppendsNotReplacements)
{
    const SNavPoint place = Place(82.0f, 54.0f);
    for (int nBehaviour : {tubIN_WORKHOUSE, tubIN_FACTORY, tubHARVEST})
    {
        SCOPED_TRACE(nBehaviour);
        AI(m_pKnight).m_tubBehaviour = nBehaviour;
        EXPECT_FALSE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &place, true));
        EXPECT_FALSE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr, true));
        EXPECT_TRUE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &place, false));
    }
    AI(m_pKnight).m_tubBehaviour = tubPATROL_TO_POINT;
    EXPECT_TRUE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &place, true));
}

TEST_F(OrderCheck, AnUpgradeOrAHeldNetworkGameRefusesEveryOrder)
{
    const SNavPoint place = Place(82.0f, 54.0f);
    m_pKnight->m_pUpgradeState = new CUpgradeState;
    m_pKnight->m_pUpgradeState->m_nUpgradeInProgress = 0;
    EXPECT_FALSE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
    EXPECT_FALSE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &place));
    m_pKnight->m_pUpgradeState->m_nUpgradeInProgress = -1;
    EXPECT_TRUE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));

    // Paused single play takes orders; a network game held for a slow client takes none.
    COverhead& overhead = *m_Game.m_pApp->m_pOverhead;
    overhead.SetGameSpeed(0.0f);
    EXPECT_TRUE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
    overhead.SetGameSpeed(1.0f);
    m_Game.MakeHost();
    {
        CFakeSession held;
        held.MakeNetworkHost();
        held.m_bHeld = true;
        CSessionDoorScope scope(&held);
        EXPECT_FALSE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
        EXPECT_FALSE(Check(m_pKnight, tubKILL_HIM, m_pEnemy, nullptr));
        EXPECT_FALSE(m_pKnight->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, place, 0, false, 0));
        // A pause on the clock holds the network game as well.
        held.m_bHeld = false;
        EXPECT_TRUE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
        g_GameClock.SetPaused(true);
        EXPECT_FALSE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
        g_GameClock.SetPaused(false);
    }
    EXPECT_TRUE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
    // A dead AI takes nothing.
    AI(m_pKnight).m_bDead = 1;
    EXPECT_FALSE(Check(m_pKnight, tubPATROL_STAY, nullptr, nullptr));
}

TEST_F(OrderCheck, APlaceMustBeFreeAndReachableForAUnitThatMoves)
{
    CEntity* pHouse = Spawn("Barracks", 1, 100.0f, 80.0f, false);
    ASSERT_NE(pHouse, nullptr);
    m_Game.m_pApp->m_pWorld->GetHost()->RegisterInAIMap(pHouse, false);
    ASSERT_NE(pHouse->m_dwEntityFlags & efIN_AI_MAP, 0u);
    const SNavPoint open = Place(82.0f, 54.0f);
    const SNavPoint inHouse = Place(pHouse->m_vOrigin.x, pHouse->m_vOrigin.y);
    const SNavPoint outside = Place(-500.0f, -500.0f);

    EXPECT_TRUE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &open));
    EXPECT_FALSE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &inHouse));
    EXPECT_FALSE(Check(m_pKnight, tubPATROL_TO_POINT, nullptr, &outside));
    // Playing an animation at a place tests nothing more.
    EXPECT_TRUE(Check(m_pKnight, tubPLAY_ANIMATION_POINT, nullptr, &outside));
    // A unit with one gear (a building) skips the place and the reach tests.
    CEntity* pPost = Spawn("Wolf", 1, 70.0f, 60.0f);
    EXPECT_TRUE(Check(pPost, tubPATROL_TO_POINT, nullptr, &inHouse));
    EXPECT_TRUE(Check(pPost, tubFIRE_ON_POINT, nullptr, &outside));
    // Only a landing ship with troops puts them ashore, only a trooper unloads passengers.
    EXPECT_FALSE(Check(m_pRam, tubEJECT_TROOPS, nullptr, &open));
    EXPECT_FALSE(Check(m_pRam, tubUNLOAD_PASSENGER, nullptr, &open));
    // Healing on the way needs a healing turret; firing a chosen weapon needs a loaded one.
    EXPECT_FALSE(Check(m_pKnight, tubASSAULT_CURE, nullptr, &open));
    const int nSword = m_Tables.FindForce("Sword");
    EXPECT_TRUE(Check(m_pKnight, tubSELECT_WEAPON_POINT, nullptr, &open, false, nSword));
    EXPECT_FALSE(Check(m_pKnight, tubSELECT_WEAPON_POINT, nullptr, &open, false, m_Tables.FindForce("Heal")));
    EXPECT_FALSE(Check(m_pKnight, tubSELECT_WEAPON_POINT, nullptr, &open, false, -1));
}

// Orders 21 and 22 name a weapon: a slot of it must be switched on and hold ammunition, or need
// none; any other slot of the unit does not count.
TEST_F(OrderCheck, AChosenWeaponMustBeASwitchedOnSlotThatHoldsAmmunition)
{
    const int nSword = m_Tables.FindForce("Sword");
    const int nHeal = m_Tables.FindForce("Heal");
    const SNavPoint open = Place(82.0f, 54.0f);
    CAITurret* pTurret = AI(m_pKnight).GetTurret(0);
    ASSERT_NE(pTurret, nullptr);
    ASSERT_EQ(pTurret->GetSlotCount(), 1);
    SWeaponSlot& slot = pTurret->m_aWeaponSlots[0];
    ASSERT_EQ(slot.m_Info.m_nWeapon, nSword);
    const SWeaponSlot saved = slot;
    struct SCase
    {
        const char* pszName;
        int32_t bSwitchedOn;
        int32_t nCapacity; // -1 unlimited
        int32_t nLoaded;
        int nWeapon;
        bool bTaken;
    };
    const SCase aCases[] = {
        {"unlimited", 1, -1, 0, nSword, true},
        {"loaded", 1, 5, 3, nSword, true},
        {"one round left", 1, 5, 1, nSword, true},
        {"empty", 1, 5, 0, nSword, false},
        {"switched off", 0, -1, 0, nSword, false},
        {"switched off and loaded", 0, 5, 3, nSword, false},
        {"no slot of the weapon", 1, -1, 0, nHeal, false},
        {"no weapon named", 1, -1, 0, -1, false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        slot.m_Info.m_bSwitchedOn = c.bSwitchedOn;
        slot.m_Info.m_nAmmoCapacity = c.nCapacity;
        slot.m_nLoadedAmmo = c.nLoaded;
        EXPECT_EQ(Check(m_pKnight, tubSELECT_WEAPON_ENTITY, m_pEnemy, nullptr, false, c.nWeapon), c.bTaken);
        EXPECT_EQ(Check(m_pKnight, tubSELECT_WEAPON_POINT, nullptr, &open, false, c.nWeapon), c.bTaken);
        // The turret fires what the check let through, and nothing else.
        EXPECT_EQ(pTurret->FindUsableSlot(c.nWeapon) >= 0, c.bTaken);
    }
    slot = saved;
}

TEST_F(OrderCheck, AnEntityOrderNeedsALiveOtherTargetAndOnlyAttacksMayNameAnEnemy)
{
    EXPECT_FALSE(Check(m_pKnight, tubKILL_HIM, nullptr, nullptr));
    EXPECT_FALSE(Check(m_pKnight, tubKILL_HIM, m_pKnight, nullptr));
    EXPECT_TRUE(Check(m_pKnight, tubKILL_HIM, m_pEnemy, nullptr));
    EXPECT_TRUE(Check(m_pKnight, tubTRACK_ENTITY, m_pEnemy, nullptr));
    // Following is allowed on an enemy; loading one in is not.
    EXPECT_FALSE(Check(m_pKnight, tubLOAD_SUBJECT, m_pEnemy, nullptr));
    EXPECT_TRUE(Check(m_pKnight, tubLOAD_SUBJECT, m_pRam, nullptr));
    const int nSword = m_Tables.FindForce("Sword");
    EXPECT_TRUE(Check(m_pKnight, tubSELECT_WEAPON_ENTITY, m_pEnemy, nullptr, false, nSword));
    EXPECT_FALSE(Check(m_pKnight, tubSELECT_WEAPON_ENTITY, m_pEnemy, nullptr, false, -1));
    // A unit without a weapon cannot attack.
    EXPECT_FALSE(Check(m_pRam, tubKILL_HIM, m_pEnemy, nullptr));
    m_pEnemy->m_dwEntityFlags |= efDEAD;
    EXPECT_FALSE(Check(m_pKnight, tubKILL_HIM, m_pEnemy, nullptr));

    // A worker repairs its own damaged building, never an enemy's.
    CEntity* pWorker = Spawn("Aldor_Worker", 1, 78.0f, 46.0f);
    CEntity* pOwn = Spawn("Aldor_House", 1, 100.0f, 80.0f, false);
    CEntity* pTheirs = Spawn("Aldor_House", 2, 60.0f, 80.0f, false);
    m_Game.m_pApp->m_pWorld->FlushAIMapQueue();
    pOwn->SetSoulHP(pOwn->GetMaxHP() * 0.5f);
    pTheirs->SetSoulHP(pTheirs->GetMaxHP() * 0.5f);
    GetInputManager(m_Game.m_pApp->m_pWorld->m_pAIRivalManager)->SetLocalPlayer(1);
    ASSERT_TRUE(AI(pWorker).CanRepair(pOwn));
    ASSERT_TRUE(AI(pWorker).CanRepair(pTheirs));
    EXPECT_TRUE(Check(pWorker, tubREPAIR, pOwn, nullptr));
    EXPECT_FALSE(Check(pWorker, tubREPAIR, pTheirs, nullptr));
    // The knight has no repair tool.
    EXPECT_FALSE(Check(m_pKnight, tubREPAIR, pOwn, nullptr));
}

TEST_F(OrderCheck, BoardingNeedsAStrictlyHeavierTransportAndALightTroop)
{
    SetMass(m_pKnight, 100.0f);
    SetMass(m_pRam, 170.0f);
    EXPECT_FALSE(Check(m_pKnight, tubIN_PASSENGER, m_pRam, nullptr));
    SetMass(m_pRam, 171.0f);
    EXPECT_TRUE(Check(m_pKnight, tubIN_PASSENGER, m_pRam, nullptr));
    // Carrying something adds 70 to the passenger.
    CEntity* pLoad = Spawn("Aldor_Knight", 1, 90.0f, 40.0f);
    AddRefTo(pLoad);
    AI(m_pKnight).m_pCarried = pLoad;
    EXPECT_FALSE(Check(m_pKnight, tubIN_PASSENGER, m_pRam, nullptr));
    ReleaseRef(AI(m_pKnight).m_pCarried);
    AI(m_pKnight).m_pCarried = nullptr;
    // No room: four places, four aboard.
    for (int i = 0; i < 4; ++i)
        AI(m_pRam).m_aPassengers.Add(Spawn("Aldor_Knight", 1, 60.0f + 4.0f * float(i), 30.0f));
    EXPECT_FALSE(Check(m_pKnight, tubIN_PASSENGER, m_pRam, nullptr));
    AI(m_pRam).m_aPassengers.RemoveAll();

    // Landing troops weigh less than 200.
    SetMass(m_pKnight, 199.0f);
    EXPECT_TRUE(Check(m_pKnight, tubIN_LANDINGSHIP, m_pRam, nullptr));
    SetMass(m_pKnight, 200.0f);
    EXPECT_FALSE(Check(m_pKnight, tubIN_LANDINGSHIP, m_pRam, nullptr));
    // A transport does not board a transport.
    EXPECT_FALSE(Check(m_pRam, tubIN_PASSENGER, m_pKnight, nullptr));
}

TEST_F(OrderCheck, LeavingIsForTheUnitsOwnHostInTheMatchingState)
{
    EXPECT_FALSE(Check(m_pKnight, tubOUT_PASSENGER, m_pRam, nullptr));
    AI(m_pKnight).m_tubBehaviour = tubPASSENGER;
    EXPECT_FALSE(Check(m_pKnight, tubOUT_PASSENGER, m_pRam, nullptr));
    SetHost(AI(m_pKnight), m_pRam);
    EXPECT_TRUE(Check(m_pKnight, tubOUT_PASSENGER, m_pRam, nullptr));
    EXPECT_FALSE(Check(m_pKnight, tubOUT_DRIVE_PLACE, m_pRam, nullptr));
    EXPECT_FALSE(Check(m_pKnight, tubOUT_LANDINGSHIP, m_pRam, nullptr));
}

TEST_F(OrderCheck, TheEntityFrontAnswersOnTheHostAndAClientsDoorLeavesItToTheHost)
{
    EXPECT_TRUE(m_pKnight->CheckOrder(tubKILL_HIM, m_pEnemy, nullptr, 0, false));
    EXPECT_FALSE(m_pKnight->CheckOrder(tubAPPROACH_TO_TARGET, m_pEnemy, nullptr, 0, false));
    CNetClient* pClient = m_Game.MakeClient();
    ASSERT_NE(pClient, nullptr);
    // A client cannot judge an order: its door sends it for the host to judge.
    EXPECT_FALSE(CommandDoor().RunsHere());
    // The order goes to the outbox as the unit's command, and nothing runs here.
    pClient->ClearOutbox();
    const int nBefore = AI(m_pKnight).m_aBehaviorPhase.GetSize();
    EXPECT_TRUE(PostBehaviourOnEntity(m_pKnight, tubKILL_HIM, m_pEnemy, false, 0, 0));
    EXPECT_EQ(pClient->GetOutbox().size(), 1u);
    EXPECT_EQ(AI(m_pKnight).m_aBehaviorPhase.GetSize(), nBefore);
}
