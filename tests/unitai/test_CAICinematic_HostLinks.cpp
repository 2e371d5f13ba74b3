// Action points and host links: a guard's point on its enemy, a harvester's distance to a source it
// walks through, a delivery's amount, and a charge set off at its carrier's death or at the action
// frame.

#include "unitai/CAICinematic.h"

#include "core/CMatrix3.h"
#include "unitai/OrderTargets.h"
#include "unitai/WorkTestGame.h"
#include "units/CMissile.h"
#include "world/CRefCounted.h"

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
