// The unit's AI queries that the computer players weigh and count by: the combat strength of a
// unit (what an army sums against a threat), whether it stands idle, and the resource kind it
// gathers; on the host from the AI, on a network client from the mirror.

#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class EntityAIQueries : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Game.Started()); }
    void TearDown() override { m_Game.MakeSinglePlayer(); }

    static float TurretPowerSum(const CEntity& unit)
    {
        float fSum = 0.0f;
        for (int i = 0; unit.GetAICinematic() != nullptr && i < unit.GetAICinematic()->GetTurretCount(); ++i)
            fSum += unit.GetAICinematic()->GetTurret(i)->GetPower();
        return fSum;
    }

    CUnitTestGame m_Game;
};

TEST_F(EntityAIQueries, CombatStrengthIsTheDamagePerSecondOfTheSwitchedOnWeapons)
{
    struct SCase
    {
        const char* pszType;
        bool bArmed; // a weapon that hurts: the strength is above 0
    };
    const SCase aCases[] = {
        {"Aldor_Knight", true},    // one sword
        {"Aldor_CrossBow", true},  // crossbow and heavy bolts, both counted
        {"TestGunnerTower", true}, // a tower weighs by its own turrets
        {"Aldor_Medic", false},    // healing is no strength
        {"Aldor_Gate", false},     // no AI at all
    };
    float fKnight = 0.0f;
    float fCrossBow = 0.0f;
    float fX = 60.0f;
    for (const SCase& c : aCases)
    {
        CEntity* pUnit = m_Game.Spawn(c.pszType, 1, fX, 60.0f);
        fX += 12.0f;
        ASSERT_NE(pUnit, nullptr) << c.pszType;
        const float fStrength = pUnit->GetCombatStrength();
        EXPECT_EQ(fStrength > 0.0f, c.bArmed) << c.pszType << " " << fStrength;
        EXPECT_FLOAT_EQ(fStrength, TurretPowerSum(*pUnit)) << c.pszType;
        if (std::string(c.pszType) == "Aldor_Knight")
            fKnight = fStrength;
        if (std::string(c.pszType) == "Aldor_CrossBow")
            fCrossBow = fStrength;
    }
    EXPECT_NE(fKnight, fCrossBow) << "the strength follows each type's own weapons";
}

TEST_F(EntityAIQueries, ASwitchedOffWeaponNoLongerCountsAndAClientWeighsNothing)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_TRUE(pKnight != nullptr && pKnight->GetAICinematic() != nullptr);
    const float fArmed = pKnight->GetCombatStrength();
    ASSERT_GT(fArmed, 0.0f);
    ASSERT_GE(pKnight->GetAICinematic()->EnableForce("Sword", false), 0);
    EXPECT_EQ(pKnight->GetCombatStrength(), 0.0f);
    pKnight->GetAICinematic()->EnableForce("Sword", true);
    EXPECT_FLOAT_EQ(pKnight->GetCombatStrength(), fArmed);

    m_Game.MakeClient();
    EXPECT_EQ(pKnight->GetCombatStrength(), 0.0f) << "only the host weighs armies";
}

TEST_F(EntityAIQueries, IdleAndGatheredKindComeFromTheHostsAI)
{
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", 1, 60.0f, 60.0f);
    CEntity* pGate = m_Game.Spawn("Aldor_Gate", 1, 80.0f, 60.0f);
    ASSERT_TRUE(pWorker != nullptr && pWorker->GetAICinematic() != nullptr && pGate != nullptr);
    CAICinematic& ai = *pWorker->GetAICinematic();
    const int nDefault = ai.m_tubBehaviour;
    struct SCase
    {
        const char* pszWhat;
        int nBehaviour; // -1: the default behaviour
        int bCarries;
        int nKind;
        bool bIdle;
        int nGathered;
    };
    const SCase aCases[] = {
        {"standing", -1, 0, rtSTONE, true, rtNONE},
        {"harvesting", tubHARVEST, 0, rtSTONE, false, rtSTONE},
        {"carrying home", tubGO_TO_POINT, 1, rtIRON, false, rtIRON},
        {"walking empty-handed", tubGO_TO_POINT, 0, rtWOOD, false, rtNONE},
    };
    for (const SCase& c : aCases)
    {
        ai.m_tubBehaviour = c.nBehaviour < 0 ? nDefault : c.nBehaviour;
        ai.m_bCarriesLoad = c.bCarries;
        ai.m_Harvest.m_nResourceType = c.nKind;
        EXPECT_EQ(pWorker->IsIdle(), c.bIdle) << c.pszWhat;
        EXPECT_EQ(pWorker->GetResourceAmount(), c.nGathered) << c.pszWhat;
    }
    ai.m_tubBehaviour = nDefault;
    ai.m_bCarriesLoad = 0;
    EXPECT_FALSE(pGate->IsIdle()) << "without an AI nothing stands idle";
    EXPECT_EQ(pGate->GetResourceAmount(), rtNONE);
}

} // namespace
