#pragma once

// The started sample game with a general for an Aldor player, ground cleared where a test builds,
// and the town's types by name: the set-up of the placement, wall and fortress tests.

#include "app/CApp.h"
#include "core/SBoundingBox.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CThingGrid.h"
#include "world/CThingQuery.h"
#include "world/CThingRegistry.h"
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

    // Every entity in the square goes, so a test builds on ground it knows.
    void ClearArea(float x, float y, float fHalf)
    {
        SBoundingBox box;
        box.AddPoint(CVector3(x - fHalf, y - fHalf, -1.0e6f));
        box.AddPoint(CVector3(x + fHalf, y + fHalf, 1.0e6f));
        std::vector<CEntity*> aFound;
        {
            CThingQuery query(box, GRID_KEY_MAIN);
            while (CThing* pThing = query.Next(cbENTITY))
                aFound.push_back(static_cast<CEntity*>(pThing));
        }
        for (CEntity* pEntity : aFound)
            if (!pEntity->IsRemoved())
                pEntity->Delete();
    }

    CUnitTestGame m_Game;
};
