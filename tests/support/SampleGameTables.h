#pragma once

// The sample game's tables without the game: the effect list, the unit and upgrade tables and the
// AI tables read from the sample Data folder as start-up reads them, and put in the running game's
// place (g_GameTables) for the life of the object; what was there before comes back at its end.
// No model manager is made (the unit table takes the models of a game running in the process, if
// any), so what only the models give may be missing: the clips of coupled aiming animations are
// not measured. A test of units in play starts the game (CUnitTestGame).

#include "support/TestSettings.h"
#include "world/CGameTables.h"

#include <memory>

class CFireSettings;

class CSampleGameTables
{
public:
    // Reads the tables; Loaded() tells whether the unit table, the forces and the brains were read.
    CSampleGameTables();
    ~CSampleGameTables();
    CSampleGameTables(const CSampleGameTables&) = delete;
    CSampleGameTables& operator=(const CSampleGameTables&) = delete;

    bool Loaded() const { return m_bLoaded; }
    const CUnitDescriptionManager& Units() const { return *m_pUnits; }
    const CAIDescriptionManager& AI() const { return *m_pAI; }

private:
    CRunFromGameFolder m_Folder;
    CGameTables m_Kept;
    std::unique_ptr<CFireSettings> m_pFires;
    std::unique_ptr<CUnitDescriptionManager> m_pUnits;
    std::unique_ptr<CAIDescriptionManager> m_pAI;
    bool m_bLoaded = false;
};
