#pragma once

// The campaign the application makes: the strategic map (while the game state is entered) and the
// mission script manager (from start-up). Null when absent. Main thread only.

class CGlobalWorld;
class CMissionScriptManager;

extern CGlobalWorld* g_pGlobalWorld;
extern CMissionScriptManager* g_pMissionScriptManager;
