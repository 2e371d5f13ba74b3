// Action points and host links: a guard's point on its enemy, a harvester's distance to a source it
// walks through, a delivery's amount, and a charge set off at its carrier's death or at the action
// frame.

#include "unitai/CAICinematic.h"

#include "core/CMatrix3.h"
#include "things/CRefCounted.h"
#include "unitai/OrderTargets.h"
#include "unitai/WorkTestGame.h"
#include "units/CAIInfo.h"
#include "units/CMissile.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class HostLinks : public CWorkTest
{
};

TEST_F(HostLinks, AGuardWalksToItsEnemyWithBothDistancesZero)
{
    CAICinematic& ai = Worker(Local(), 20.0f, 20.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 7, 26.0f, 28.0f);
    ASSERT_NE(pEnemy, nullptr);
    ai.m_aEnemies.Add(pEnemy);
    ai.m_tubBehaviour = tubPATROL_STAY;
    ai.UpdateActionPoint(0.1f);
    const SNavPoint enemy = OrderTargets::GetNavPosition(*pEnemy);
    EXPECT_FLOAT_EQ(ai.m_ActionPoint.x, enemy.x);
    EXPECT_FLOAT_EQ(ai.m_ActionPoint.y, enemy.y);
    EXPECT_EQ(ai.m_fActionDistance, 0.0f);
    EXPECT_EQ(ai.m_fActionDistance3D, 0.0f);
}

// A source the unit walks through (one exempt from collisions) is measured centre to centre, any
// other by the gap between the footprints.
TEST_F(HostLinks, AHarvesterMeasuresTheCentreDistanceToASourceThatSkipsCollision)
{
    CAICinematic& ai = Worker(Local(), 20.0f, 20.0f);
    CEntity* pSource = Spawn("Aldor_House", -1, 32.0f, 20.0f);
    ASSERT_NE(pSource, nullptr);
    ai.m_tubBehaviour = tubHARVEST;
    ai.m_HarvestPhase = hpHARVEST;
    ai.m_Harvest.m_bComeIn = 0;
    ai.m_MovingStateInHouse = mshAPPROACH;
    AddRefTo(pSource);
    ai.m_pHost = pSource;
    ai.UpdateActionPoint(0.1f);
    const float fGap = ai.m_fActionDistance;
    EXPECT_LT(fGap, 10.0f) << "the footprints' gap";

    pSource->m_dwEntityFlags |= efHIDDEN; // a hidden building is exempt from collisions
    ASSERT_TRUE(pSource->SkipsCollision());
    ai.UpdateActionPoint(0.1f);
    EXPECT_NEAR(ai.m_fActionDistance, 12.0f, 0.05f) << "centre to centre";

    // Away from the approach the source's distances are not measured.
    ai.m_MovingStateInHouse = mshIN_HOUSE;
    ai.UpdateActionPoint(0.1f);
    EXPECT_EQ(ai.m_fActionDistance, 0.0f);
    pSource->m_dwEntityFlags &= ~efHIDDEN;
}

// The delivery adds the tool's capacity and the bonus for the delivered kind, nothing of the
// other bonuses; a unit without a general still turns to leave.
TEST_F(HostLinks, ADeliveryAddsCapacityAndItsOwnBonusOnly)
{
    struct SCase
    {
        const char* pszWhat;
        int nPlayer;
        bool bGeneral;
    } aCases[] = {{"with a general", 4, true}, {"without one", 9, false}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        CAIGeneral* pGeneral = c.bGeneral ? &General(c.nPlayer) : nullptr;
        const int nWood = pGeneral != nullptr ? pGeneral->GetResource(1) : 0;
        const int nStone = pGeneral != nullptr ? pGeneral->GetResource(2) : 0;
        CAICinematic& ai = Worker(c.nPlayer, 20.0f, 20.0f);
        ai.m_Harvest = MakeHarvestRecord(ai.GetAIDescription(), 1);
        ASSERT_EQ(ai.m_Harvest.m_nCapacity, 10);
        ai.m_Personal.m_nWoodBonus = 3;
        ai.m_Personal.m_nStoneBonus = 50;
        CEntity* pLog = ai.SpawnAttached(ai.m_Harvest.m_nResourceEntity, ai.m_Harvest.m_nAttachPlace);
        ASSERT_NE(pLog, nullptr);
        AddRefTo(pLog);
        ai.m_pCarried = pLog;
        ai.m_bCarriesLoad = 1;
        ai.m_tubBehaviour = tubHARVEST;
        ai.m_HarvestPhase = hpACCUMULATION;
        ai.m_MovingStateInHouse = mshAPPROACH;
        ai.OnReachHouse();
        EXPECT_EQ(ai.m_pCarried, nullptr);
        EXPECT_TRUE(pLog->IsRemoved());
        EXPECT_EQ(ai.m_MovingStateInHouse, mshLEAVE);
        if (pGeneral != nullptr)
        {
            EXPECT_EQ(pGeneral->GetResource(1), nWood + 13);
            EXPECT_EQ(pGeneral->GetResource(2), nStone);
        }
    }
}

// At its carrier's death a charge loses its author and counts its whole fuse again; set off at the
// action frame it keeps the author that made it.
TEST_F(HostLinks, AChargeSetOffAtDeathLosesItsAuthorAtTheActionFrameKeepsIt)
{
    CEntity* pAuthor = Spawn("Aldor_Knight", Local(), 10.0f, 10.0f);
    for (const bool bDeath : {true, false})
    {
        SCOPED_TRACE(bDeath ? "death" : "action frame");
        CAICinematic& ai = Worker(Local(), 20.0f, 20.0f);
        ai.MakeMineEngeneer();
        ASSERT_NE(ai.m_pCarried, nullptr);
        ASSERT_TRUE(ai.m_pCarried->HasAnyClassBit(cbMISSILE));
        auto* pCharge = static_cast<CMissile*>(ai.m_pCarried);
        AddRefTo(pCharge);
        EXPECT_EQ(pCharge->m_pParent, ai.GetOwner()) << "carried at the hand";
        EXPECT_EQ(pCharge->m_bAgeing, 0) << "a carried charge does not age";
        pCharge->SetAuthor(pAuthor);
        pCharge->m_fAge = 1.0f;
        if (bDeath)
        {
            ai.DropChargeOnDeath();
        }
        else
        {
            ai.m_tubBehaviour = tubEXPLODE_POINT;
            ai.m_nCarryPhase = 1;
            ai.OnActionFrame();
            EXPECT_EQ(ai.m_nCarryPhase, 2);
        }
        EXPECT_EQ(ai.m_pCarried, nullptr);
        EXPECT_EQ(pCharge->m_pParent, nullptr);
        EXPECT_EQ(pCharge->m_bAgeing, 1);
        EXPECT_EQ(UnitLife::GetAuthor(pCharge), bDeath ? nullptr : pAuthor);
        EXPECT_EQ(pCharge->m_fAge, bDeath ? 0.0f : 1.0f);
        EXPECT_NEAR(pCharge->m_vOrigin.x, ai.GetPosition().x, 0.01f);
        ReleaseRef(pCharge);
    }
}

// The host's door opens while the unit steps towards and through it and closes once it is a unit's
// size past it; other steps leave it as it is.
TEST_F(HostLinks, TheHostsDoorFollowsTheUnitThroughIt)
{
    CEntity* pHouse = Spawn("Aldor_House", Local(), 40.0f, 40.0f);
    ASSERT_NE(pHouse, nullptr);
    CAIInfo* pLinks = pHouse->GetAIInfo();
    ASSERT_NE(pLinks, nullptr);
    struct SCase
    {
        int nState;
        float fDistance;
        bool bOpenBefore;
        bool bOpenAfter;
    } aCases[] = {
        {mhFIRST, 0.0f, false, false}, {mhINDIR, 9.0f, false, true}, {mhOUTDIR, 9.0f, false, true},
        {mhIN, 9.0f, false, true},     {mhIN, 0.1f, true, false},    {mhLAST, 0.1f, true, false},
        {mhLAST, 9.0f, true, true},    {mhOUT, 0.1f, true, true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nState);
        CAICinematic& ai = Worker(Local(), 30.0f, 30.0f);
        AddRefTo(pHouse);
        ai.m_pHost = pHouse;
        ai.m_tubBehaviour = tubIN_WORKHOUSE;
        if (c.bOpenBefore && !pLinks->IsDoorOpen())
            pLinks->OpenDoor();
        else if (!c.bOpenBefore && (pLinks->IsDoorOpen() || pLinks->IsDoorOpening()))
            pLinks->CloseDoor();
        ai.m_Unit.m_StateMovingInHouse = c.nState;
        ai.m_fActionDistance = c.fDistance;
        ai.UpdateDoors();
        EXPECT_EQ(pLinks->IsDoorOpen() || pLinks->IsDoorOpening(), c.bOpenAfter);
        EXPECT_FALSE(pLinks->IsGateOpen() || pLinks->IsGateOpening()) << "a walker uses the door";
        ai.m_tubBehaviour = tubPATROL_STAY;
    }
}

// A ladder place: on a wall piece only, with the lab's ladder in hand; the free reachable place
// nearest the unit is chosen, on the unit's side of the wall.
TEST_F(HostLinks, ALadderPlaceIsTheNearestFreePlaceOnTheUnitsSideOfAWall)
{
    // The walkable test wall, taken as a wall piece: the sample wall is too short for a ladder.
    struct SClassGuard
    {
        SUnitDescription* pType;
        int32_t nClass;
        ~SClassGuard() { pType->m_nUnitClass = nClass; }
    } guard{Description("TestWalkWall"), Description("TestWalkWall")->m_nUnitClass};
    guard.pType->m_nUnitClass = ucWALLWALK;
    CEntity* pWall = Spawn("TestWalkWall", -1, 40.0f, 30.0f);
    CEntity* pHouse = Spawn("Aldor_House", -1, 12.0f, 50.0f);
    ASSERT_TRUE(pWall != nullptr && pHouse != nullptr);
    CAICinematic& ai = Worker(Local(), 36.0f, 20.0f);
    CVector3 vPlace;
    EXPECT_FALSE(ai.FindLadderPlace(true, pWall, &vPlace)) << "no ladder in hand";
    ai.MakeLadderEngeneer();
    ASSERT_NE(ai.m_pCarried, nullptr);
    EXPECT_FALSE(ai.FindLadderPlace(true, pHouse, &vPlace)) << "no wall";
    EXPECT_FALSE(ai.FindLadderPlace(true, nullptr, &vPlace));

    ASSERT_TRUE(ai.FindLadderPlace(true, pWall, &vPlace));
    ASSERT_GE(ai.m_nLadderPlace, 0);
    EXPECT_LT(vPlace.y, 30.0f) << "the unit's side";
    const SPoint2D unit{36.0f, 20.0f};
    auto distance = [&](const SPoint2D& p)
    { return (p.x - unit.x) * (p.x - unit.x) + (p.y - unit.y) * (p.y - unit.y); };
    for (int i = 1; i < ai.m_aLadderPlaces.GetSize(); ++i)
        EXPECT_LE(distance(ai.m_aLadderPlaces[i - 1]), distance(ai.m_aLadderPlaces[i]));
    // Without computing, the chosen place is answered again.
    CVector3 vAgain;
    ASSERT_TRUE(ai.FindLadderPlace(false, pWall, &vAgain));
    EXPECT_EQ(vAgain.x, vPlace.x);

    // The ladder step walks to that place.
    ai.m_tubBehaviour = tubLADDER_ON_WALL;
    ai.m_nCarryPhase = 0;
    AddRefTo(pWall);
    ai.m_pHost = pWall;
    ai.UpdateActionPoint(0.1f);
    EXPECT_EQ(ai.m_ActionPoint.x, vPlace.x);
    EXPECT_EQ(ai.m_ActionPoint.y, vPlace.y);
}

TEST_F(HostLinks, OnlyACarriedChargeGoesOffAndALoadIsLeftAlone)
{
    CAICinematic& ai = Worker(Local(), 20.0f, 20.0f);
    ai.MakeLadderEngeneer();
    ASSERT_NE(ai.m_pCarried, nullptr);
    EXPECT_EQ(ai.m_pCarried->m_nType, TypeOf("Aldor_LadderCarried"));
    ai.DropChargeOnDeath();
    EXPECT_NE(ai.m_pCarried, nullptr) << "a ladder is no charge";

    // A soldier has no resource tools: no ladder for it.
    CAICinematic& knight = *Spawn("Aldor_Knight", Local(), 30.0f, 20.0f)->GetAICinematic();
    knight.MakeLadderEngeneer();
    EXPECT_EQ(knight.m_pCarried, nullptr);
}
} // namespace
