// The mission scripts' counter: the living units of some types of a player, or of a list of ids,
// counted again each frame after its caption.

#include "app/CApp.h"
#include "hud/CScriptCounter.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

TEST(ScriptCounter, CountsTheLivingUnitsOfTypesOrOfAList)
{
    CUnitTestGame game;
    ASSERT_TRUE(game.Started());
    game.MakeSinglePlayer();
    ASSERT_NE(game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(1, 1), nullptr);
    CEntity* apWorkers[2] = {game.Spawn("Aldor_Worker", 1, 300.0f, 300.0f),
                             game.Spawn("Aldor_Worker", 1, 304.0f, 300.0f)};
    CEntity* pKnight = game.Spawn("Aldor_Knight", 1, 308.0f, 300.0f);
    ASSERT_TRUE(apWorkers[0] != nullptr && apWorkers[1] != nullptr && pKnight != nullptr);
    game.m_pApp->m_pWorld->m_pAIRivalManager->Update(0.1f);

    auto* pCounter = new CScriptCounter;
    pCounter->Create(game.m_pApp->m_pGUIManager->m_pDesktop, &game.m_pApp->m_pGUIManager->GetFont(0));
    const CUnitDescriptionManager& units = *game.m_pApp->m_pUnitDescriptions;
    pCounter->CountTypes({units.GetIndexByName("Aldor_Worker"), -1}, 1, "NoSuchKey");
    const int32_t nWorkers = pCounter->Count();
    EXPECT_GE(nWorkers, 2);
    pCounter->CountTypes({units.GetIndexByName("Aldor_Worker")}, 7, "NoSuchKey");
    EXPECT_EQ(pCounter->Count(), 0) << "a player without a general";

    // A listed unit that dies leaves the count at the next frame's update.
    pCounter->CountUnits({apWorkers[0]->m_dwId, pKnight->m_dwId, 999999u}, "NoSuchKey");
    EXPECT_EQ(pCounter->Count(), 2);
    pKnight->m_dwEntityFlags |= efDEAD;
    pCounter->Update(0.1f);
    EXPECT_EQ(pCounter->Count(), 1);
    EXPECT_EQ(pCounter->GetText().back(), u'1');

    pCounter->Destroy();
    pCounter->Release();
}
