#pragma once

// The running game: its one world and the game's own tables that the world's things are made
// from (the thing ids, the unit types, the AI descriptions, the effects). The application makes
// them at start-up and deletes them at the end (null before and after); a saved game's load swaps
// the registry. A test that builds a world alone fills what it needs. Main thread only.

class CWorld;
class CThingRegistry;
class CUnitDescriptionManager;
class CAIDescriptionManager;
class CFireSettings;

class CGameTables
{
public:
    CThingRegistry* m_pThingRegistry = nullptr;
    CUnitDescriptionManager* m_pUnitDescriptions = nullptr;
    CAIDescriptionManager* m_pAIDescriptions = nullptr;
    CFireSettings* m_pFireSettings = nullptr;
};

extern CWorld* g_pWorld;
extern CGameTables g_GameTables;
