#pragma once

// What the panel's tests in the started sample game share: a single-player game, a patch of ground
// cleared around the place the test works at, the local player's command input with nothing
// selected, and the panel active and shown.

#include "control/CAIInputManager.h"
#include "hud/COverhead.h"
#include "hud/HudServices.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIWindow.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

namespace HudTest
{
inline CAIInputManager& LocalInput()
{
    return *GetInputManager(g_pWorld->m_pAIRivalManager);
}

// Call from SetUp after checking that the game started; a failure is fatal to the test.
inline void PreparePanelGame(CUnitTestGame& game, int nPlayer, float fX, float fY)
{
    game.MakeSinglePlayer();
    game.ClearArea(fX, fY, 40.0f);
    ASSERT_NE(g_pOverhead, nullptr);
    LocalInput().m_nPlayer = nPlayer;
    LocalInput().DeselectAll();
}

inline void ShowPanel()
{
    g_pOverhead->Activate(true);
    g_pOverhead->m_pMainWindow->SetHidden(false);
}
} // namespace HudTest
