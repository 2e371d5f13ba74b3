#pragma once

// The started sample game with a general for an Aldor player, ground cleared where a test builds,
// and the town's types by name: the set-up of the placement, wall and fortress tests.

#include "app/CApp.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <vector>

class TownTest : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 1;
    static constexpr int ALDOR = 1;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        ASSERT_NE(Rivals().GetOrCreateGeneral(PLAYER, ALDOR), nullptr);
    }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CAIGeneral& General() { return *Rivals().GetGeneral(PLAYER); }
    int Type(const char* pszName) { return m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszName); }

    void ClearArea(float x, float y, float fHalf) { m_Game.ClearArea(x, y, fHalf); }

    CUnitTestGame m_Game;
};
