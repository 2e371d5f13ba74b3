#pragma once

// The clear flat square of the movement fixtures with AI tables of the animation and placement
// tests in place of the sample ones. The sample types keep their AI names: "Aldor_Knight" takes the
// "Knight" brain (its model has the movement set: "Idle", "Walk", "Run", "Left0", "Right0",
// "Idle2"), "TestBalloon" the "Balloon" brain (its model has "FlyLift" but no other flight clip),
// "Aldor_Worker" the "Worker" brain. Tests may change a type's description for their own run
// (ForceUnitClass).

#include "app/CApp.h"
#include "movement/MovementFixtures.h"
#include "support/TestAITables.h"
#include "unitai/CAICinematic.h"
#include "units/AnimationNames.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <vector>

class CAnimPlaceTestGame : public ::testing::Test
{
protected:
    // The knight's walk gear names a run clip (stride 4.5) only for its acceleration; its table
    // speeds of 9 are what the strides replace. The worker's walk clip is "Left0", which moves
    // nothing: its table speed stays. The balloon flies with two gears; "Spider" and "Horse" are
    // the knight's brain set on the ground's normal.
    static constexpr const char* BRAINS = R"(
Brain
{
    AI = "Knight"
    UnitClass = "Keeper"
    Acceleration = 4
    Braking = 6
    SpeedInfo { Speed = "1.5"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1"  Speed = "Idle"  Acceleration = "Walk"  Braking = "Idle"  Turn_left = "Left0"  Turn_right = "Right0"  Damage = "DamageShake" }
    SpeedInfo { Speed = "9"  Turn_speed = "160" }
    AnimInfo { AnimSpeed = "2"  Speed = "Walk"  Acceleration = "Run"  Braking = "Idle"  Turn_left = "Left0"  Turn_right = "Right0" }
    SpeedInfo { Speed = "9"  Turn_speed = "120" }
    AnimInfo { AnimSpeed = "1"  Speed = "Run"  Acceleration = "Run"  Braking = "Walk"  Turn_left = "Run"  Turn_right = "Run" }
    ReadyBattleIdle = "Idle2"
}
Brain
{
    AI = "Worker"
    UnitClass = "Worker"
    Acceleration = 0
    Braking = 0
    SpeedInfo { Speed = "0.5"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1"  Speed = "Idle" }
    SpeedInfo { Speed = "1.25"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1"  Speed = "Left0" }
    RepairTool { Speed = "2"  Dist = "2"  Tool = "Box"  ToolPlace = "Weapon" }
}
Brain
{
    AI = "Balloon"
    TypeMove = "Fly"
    Altitude = 8
    FlyClimb = 1.5
    Acceleration = 1
    Braking = 1
    SpeedInfo { Speed = "1"  Turn_speed = "60" }
    AnimInfo { AnimSpeed = "1"  Speed = "Idle"  Braking = "Idle"  Acceleration = "Idle"  Turn_left = "Idle"  Turn_right = "Idle" }
    SpeedInfo { Speed = "3"  Turn_speed = "60" }
    AnimInfo { AnimSpeed = "0.5"  Speed = "Idle"  Braking = "Idle"  Acceleration = "Idle"  Turn_left = "Idle"  Turn_right = "Idle" }
}
)";

    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        ASSERT_TRUE(m_Tables.Use("Force { ID = \"Blade\"  Type = \"SideBySide\"  ForcePowerMax = \"10\"  "
                                 "ForcePowerMin = \"10\"  RechargeTime = \"1\" }\n",
                                 BRAINS));
    }
    void TearDown() override
    {
        for (const SClass& saved : m_aClasses)
            saved.m_pDescription->m_nUnitClass = saved.m_nClass;
        m_Tables.Restore();
    }

    CEntity* Spawn(const char* pszType, float x, float y, float fHeading = 0.0f, int nPlayer = 0)
    {
        CEntity* pUnit = m_World.Spawn(pszType, nPlayer, x, y, fHeading);
        EXPECT_NE(pUnit, nullptr) << pszType;
        if (pUnit != nullptr)
        {
            EXPECT_NE(pUnit->GetAICinematic(), nullptr) << pszType;
        }
        return pUnit;
    }
    static CAICinematic& AI(CEntity* pUnit) { return *pUnit->GetAICinematic(); }
    static uint32_t Id(const char* pszName) { return FindAnimationId(pszName); }
    // The description's brain, changeable for this test.
    SAIDescription& Brain(const char* pszName)
    {
        return const_cast<SAIDescription&>(*m_Tables.FindDescription(pszName));
    }
    // The type's unit class for this test only.
    void ForceUnitClass(CEntity* pUnit, int nClass)
    {
        SUnitDescription* pDescription = const_cast<SUnitDescription*>(pUnit->GetDescription());
        m_aClasses.push_back({pDescription, pDescription->m_nUnitClass});
        pDescription->m_nUnitClass = nClass;
    }

    struct SClass
    {
        SUnitDescription* m_pDescription;
        int32_t m_nClass;
    };

    MovementFixtures::CMovementWorld m_World;
    CTestAITables m_Tables;
    std::vector<SClass> m_aClasses;
};
