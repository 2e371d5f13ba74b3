#pragma once

// The order tests' game with combat tables in place of theirs: the knight fights close with a
// sword (reach 3), the cart is an archer (a "Shot" bow, reach 25), the ram strikes with its ram,
// the wolf is a predator with a bite, and the tower is a machine with one gunner place and a drive
// place. A unit's class can be changed for one test and is given back after it.

#include "unitai/OrderTestGame.h"
#include "units/SUnitDescription.h"

#include <vector>

class CCombatTestGame : public COrderTestGame
{
protected:
    static constexpr const char* COMBAT_FORCES = R"(
Force
{
    ID = "Sword"
    Type = "SideBySide"
    ForcePowerMax = 10
    ForcePowerMin = 10
    RechargeTime = 1
    Distance_MAX = 3
}
Force
{
    ID = "Bow"
    Type = "Shot"
    ForcePowerMax = 5
    ForcePowerMin = 5
    RechargeTime = 2
    Distance_MAX = 25
}
Force
{
    ID = "Rage"
    Type = "SideBySide"
    ForcePowerMax = 1
    ForcePowerMin = 1
    RechargeTime = 1
    SelfOperation = 1
}
)";
    static constexpr const char* COMBAT_BRAINS = R"(
Brain
{
    AI = "Knight"
    UnitClass = "Keeper"
    VisibleRange = 20
    ScreamPeriod = 5
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "4"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Sword" } }
    Turret { LandingTop = "Hand" }
}
Brain
{
    AI = "Worker"
    UnitClass = "Worker"
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    HarvestingTool { ResourceTool { ResourceType = "Wood"  Capacity = "10"  Time = "2"  Dist = "1.5" } }
    RepairTool { Speed = "2"  Dist = "2" }
}
Brain
{
    AI = "Cart"
    UnitClass = "Shooter"
    VisibleRange = 30
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Bow" } }
    Turret { LandingTop = "Hand" }
}
Brain
{
    AI = "Ram"
    UnitClass = "Ram"
    SpeedInfo { Speed = "0.5"  Turn_speed = "45" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "1"  Turn_speed = "45" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Crush"  WeaponInfo { Weapon = "Sword" } }
    Turret { LandingTop = "Crush" }
}
Brain
{
    AI = "Wolf"
    TypeAnimal = "Predator"
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "3"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Sword" } }
    Turret { LandingTop = "Hand" }
}
Brain
{
    AI = "Tower"
    UnitClass = "Artillery"
    SpeedInfo { Speed = "1"  Turn_speed = "45" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "45" }
    AnimInfo { AnimSpeed = "1" }
    DriverInfo { Walk = "Walk" }
    LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Bow" } }
    Turret { LandingTop = "Hand"  GunnerInfo { Hide = 1 } }
}
)";

    void SetUp() override
    {
        COrderTestGame::SetUp();
        ASSERT_TRUE(m_Tables.Load(COMBAT_FORCES, COMBAT_BRAINS));
    }
    void TearDown() override
    {
        for (SClass& saved : m_aClasses)
            saved.m_pDescription->m_nUnitClass = saved.m_nClass;
        COrderTestGame::TearDown();
    }

    // The type's unit class for this test only.
    void SetClass(CEntity* pUnit, int nClass)
    {
        SUnitDescription* pDescription = const_cast<SUnitDescription*>(pUnit->GetDescription());
        m_aClasses.push_back({pDescription, pDescription->m_nUnitClass});
        pDescription->m_nUnitClass = nClass;
    }
    // The force's index in the combat table.
    int Force(const char* pszId) const { return m_Tables.FindForce(pszId); }

    struct SClass
    {
        SUnitDescription* m_pDescription;
        int32_t m_nClass;
    };

    std::vector<SClass> m_aClasses;
};
