#pragma once

// The started sample game with turret tables of their own in place of the sample ones. The sample
// knight's type ("Knight" brain, "Attack1" one second long, bones "Bip01" and "Weapon") gets one
// turret of six weapons:
//   "Hand":  Sword (shown as a "Box" at "Bip01"; dps (12+8)/2/(1+1) = 5), Axe (the same figures);
//   "Crush": Crossbow (Shot, 7.5 a second), Bolts (Shot, 100 a second, 5 rounds), "Nothing" (no
//            such force: left out);
//   "Boom":  Heal (-5 a second), Instant (recharge 0 and no clip: 0 a second),
// and two gunner places. Sorted: Bolts, Crossbow, Axe, Sword, Instant, Heal. The tower's type
// ("Tower" brain) has a limited-ammunition turret with two gunner places; workers are its gunners.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "platform/TempFolder.h"
#include "support/TestAITables.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CTurretTestGame : public ::testing::Test
{
protected:
    static constexpr const char* FORCES = R"(
Force { ID = "Sword"  Type = "SideBySide"  ForcePowerMax = "12"  ForcePowerMin = "8"  RechargeTime = "1"  Distance_MAX = "2" }
Force { ID = "Axe"  Type = "SideBySide"  ForcePowerMax = "12"  ForcePowerMin = "8"  RechargeTime = "1"  Distance_MAX = "2" }
Force { ID = "Crossbow"  Type = "Shot"  ForcePowerMax = "20"  ForcePowerMin = "10"  RechargeTime = "2"  Distance_MIN = "3"  Distance_MAX = "40" }
Force { ID = "Bolts"  Type = "Shot"  ForcePowerMax = "100"  ForcePowerMin = "100"  RechargeTime = "1"  Distance_MAX = "30"  Movable = "1" }
Force { ID = "Heal"  Type = "SideBySide"  ForcePowerMax = "-6"  ForcePowerMin = "-4"  RechargeTime = "1"  Distance_MAX = "3" }
Force { ID = "Instant"  Type = "SideBySide"  ForcePowerMax = "5"  ForcePowerMin = "5"  RechargeTime = "0" }
)";
    static constexpr const char* BRAINS = R"(
Brain
{
    AI = "Knight"
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "4"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop
    {
        Name = "Hand"
        Animate = "Attack1"
        FireFrame { Frame = "12"  Barrel = "Weapon" }
        WeaponInfo { Weapon = "Sword"  WeaponEntity = "Box"  WeaponEntityBone = "Bip01" }
        WeaponInfo { Weapon = "Axe" }
    }
    LandingTop
    {
        Name = "Crush"
        WeaponInfo { Weapon = "Crossbow" }
        WeaponInfo { Weapon = "Bolts"  Ammo = 5 }
        WeaponInfo { Weapon = "Nothing" }
    }
    LandingTop { Name = "Boom"  WeaponInfo { Weapon = "Heal" }  WeaponInfo { Weapon = "Instant" } }
    Turret
    {
        LandingTop = "Hand", "Crush", "Boom"
        HAngleLeft = 90
        HAngleRight = -60
        GunnerInfo { GunnerBone = "Bip01"  GunnerAnim = "Idle" }
        GunnerInfo { GunnerBone = "Weapon"  Hide = 1 }
    }
}
Brain
{
    AI = "Tower"
    LandingTop { Name = "Eyes"  WeaponInfo { Weapon = "Bolts"  Ammo = 5 }  WeaponInfo { Weapon = "Sword" } }
    Turret
    {
        LandingTop = "Eyes"
        GunnerInfo { GunnerBone = "Bip01" }
        GunnerInfo { GunnerBone = "Bip01" }
    }
}
Brain
{
    AI = "Worker"
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
}
)";

    // The sorted slots of the knight's turret.
    enum
    {
        BOLTS,
        CROSSBOW,
        AXE,
        SWORD,
        INSTANT,
        HEAL,
        SLOT_COUNT
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.m_pApp->m_nLoadedVersion = 1 | 2 | 4 | 8;
        ASSERT_TRUE(m_Tables.Use(FORCES, BRAINS));
    }
    void TearDown() override
    {
        m_Game.m_pApp->ClearSaveObjects();
        m_Game.MakeSinglePlayer();
        m_Tables.Restore();
    }

    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pUnit = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pUnit, nullptr) << pszType;
        if (pUnit != nullptr)
        {
            EXPECT_NE(pUnit->GetAICinematic(), nullptr) << pszType;
        }
        return pUnit;
    }
    // The knight's one turret.
    CAITurret& KnightTurret(CEntity* pKnight)
    {
        EXPECT_EQ(pKnight->GetAICinematic()->GetTurretCount(), 1);
        return *pKnight->GetAICinematic()->GetTurret(0);
    }
    int Force(const char* pszName) const { return m_Tables.FindForce(pszName); }

    std::string Path(const char* pszName) const { return m_Temp / pszName; }
    std::string Save(CAITurret& turret)
    {
        {
            CBinaryFile file(Path("turret.bin").c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(turret.SaveLoad(file, true));
        }
        std::ifstream in(Path("turret.bin"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Loads the whole record; false when the load fails or leaves bytes unread.
    bool Load(CAITurret& turret, const std::string& sBytes)
    {
        m_Temp.Write("load.bin", sBytes);
        CBinaryFile file(Path("load.bin").c_str(), CBinaryFile::OPEN_READ);
        return turret.SaveLoad(file, false) && file.GetRemaining() == 0;
    }
    // The things a record may refer to, listed as a saved game lists them.
    void ListForSave(const std::vector<CRefCounted*>& aObjects)
    {
        m_Game.m_pApp->m_SaveObjects.RemoveAll();
        for (CRefCounted* pObject : aObjects)
            m_Game.m_pApp->m_SaveObjects.Add(pObject);
        m_Game.m_pApp->IndexSaveObjects();
    }

    CUnitTestGame m_Game;
    CTempFolder m_Temp;
    CTestAITables m_Tables;
};
