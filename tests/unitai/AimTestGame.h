#pragma once

// The started sample game for the tests of a turret's aim, targets and line of fire: units of the
// sample types on the open ground, and a turret's weapons replaced by the sample forces a test
// names. The AI power it finds is put back when the test ends.

#include "app/CApp.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CForceTable.h"

#include <gtest/gtest.h>

#include <initializer_list>

class CAimTestGame : public ::testing::Test
{
protected:
    // One weapon of a test turret: a sample force by ID, its ammunition (-1 unlimited).
    struct SWeapon
    {
        const char* pszForce;
        int nCapacity = -1;
        int nLoaded = 0;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_fSavedPower = g_pApp->GetAIPower();
        g_pApp->SetAIPower(0.5f);
    }
    void TearDown() override
    {
        if (g_pApp != nullptr)
            g_pApp->SetAIPower(m_fSavedPower);
    }

    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pUnit = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pUnit, nullptr) << pszType;
        return pUnit;
    }

    static int Force(const char* pszForce) { return g_pApp->m_pAIDescriptions->FindForce(pszForce); }

    // The unit's first turret, its weapons replaced by the given ones in that order: switched on,
    // reloaded, their damage per second from the force.
    static CAITurret& ArmWith(CEntity* pUnit, std::initializer_list<SWeapon> weapons)
    {
        CAITurret& turret = *pUnit->GetAICinematic()->GetTurret(0);
        turret.ResetAttack();
        for (SWeaponSlot& slot : turret.m_aWeaponSlots)
            ReleaseRef(slot.m_pWeaponEntity);
        turret.m_aWeaponSlots.RemoveAll();
        for (const SWeapon& weapon : weapons)
        {
            SWeaponSlot slot;
            slot.m_Info.m_nWeapon = Force(weapon.pszForce);
            EXPECT_GE(slot.m_Info.m_nWeapon, 0) << weapon.pszForce;
            slot.m_Info.m_nAmmoCapacity = weapon.nCapacity;
            slot.m_nLoadedAmmo = weapon.nLoaded;
            slot.m_fReloadTimer = -1.0f;
            if (const SForceParams* pForce = g_pApp->m_pAIDescriptions->GetForce(slot.m_Info.m_nWeapon))
                slot.m_fDamagePerSecond =
                    (pForce->m_fPowerMax + pForce->m_fPowerMin) / 2.0f / pForce->m_fRechargeTime;
            turret.m_aWeaponSlots.Add(slot);
        }
        return turret;
    }

    CUnitTestGame m_Game;
    float m_fSavedPower = 0.5f;
};
