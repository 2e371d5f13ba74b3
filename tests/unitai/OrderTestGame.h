#pragma once

// The started sample game with AI tables of the order tests in place of the sample ones: the
// sample types keep their AI names, so a knight, a worker, a ram and a wolf made from the sample
// table take these brains. The knight fights with a sword; the worker harvests wood, repairs and
// builds; the ram has two gears, four passenger places and two landing places; the wolf has one
// gear (it cannot move, like a building). Units are made on open ground in the middle of the
// sample area.

#include "app/CApp.h"
#include "support/TestAITables.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <vector>

class COrderTestGame : public ::testing::Test
{
protected:
    static constexpr const char* FORCES = R"(
Force { ID = "Sword"  Type = "SideBySide"  ForcePowerMax = "10"  ForcePowerMin = "10"  RechargeTime = "1"  Distance_MAX = "3" }
Force { ID = "Heal"  Type = "SideBySide"  ForcePowerMax = "-5"  ForcePowerMin = "-5"  RechargeTime = "1"  Distance_MAX = "3" }
)";
    static constexpr const char* BRAINS = R"(
Brain
{
    AI = "Knight"
    UnitClass = "Keeper"
    VisibleRange = 30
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
    BuildTool { Speed = "5"  Dist = "2" }
}
Brain
{
    AI = "Ram"
    UnitClass = "Ram"
    SpeedInfo { Speed = "0.5"  Turn_speed = "45" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "1"  Turn_speed = "45" }
    AnimInfo { AnimSpeed = "1" }
    PassengerInfo { Count = 4 }
    LandingInfo { Count = 2 }
}
Brain
{
    AI = "Wolf"
    SpeedInfo { Speed = "0"  Turn_speed = "0" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Sword" } }
    Turret { LandingTop = "Hand" }
}
)";

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        ASSERT_TRUE(m_Tables.Use(FORCES, BRAINS));
    }
    void TearDown() override
    {
        for (SMass& mass : m_aMasses)
            mass.m_pDescription->m_fMass = mass.m_fMass;
        m_Game.MakeSinglePlayer();
        m_Tables.Restore();
    }

    // A unit of the type for the player on open ground; its AI is checked to be there when bAI.
    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y, bool bAI = true)
    {
        CEntity* pUnit = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pUnit, nullptr) << pszType;
        if (pUnit != nullptr && bAI)
        {
            EXPECT_NE(pUnit->GetAICinematic(), nullptr) << pszType;
        }
        return pUnit;
    }
    static CAICinematic& AI(CEntity* pUnit) { return *pUnit->GetAICinematic(); }

    // The type's mass for this test only.
    void SetMass(CEntity* pUnit, float fMass)
    {
        SUnitDescription* pDescription = const_cast<SUnitDescription*>(pUnit->GetDescription());
        m_aMasses.push_back({pDescription, pDescription->m_fMass});
        pDescription->m_fMass = fMass;
    }
    // Makes the unit a counted host of the AI, as a behaviour that keeps a host does.
    static void SetHost(CAICinematic& ai, CEntity* pHost)
    {
        AddRefTo(pHost);
        ReleaseRef(ai.m_pHost);
        ai.m_pHost = pHost;
    }
    static SNavPoint Place(float x, float y) { return SNavPoint(x, y, 0.0f); }

    struct SMass
    {
        SUnitDescription* m_pDescription;
        float m_fMass;
    };

    CUnitTestGame m_Game;
    CTestAITables m_Tables;
    std::vector<SMass> m_aMasses;
};
