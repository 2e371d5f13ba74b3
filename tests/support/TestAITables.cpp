/*
 * Passes the texts through files in a private folder to the inherited loaders, then swaps this
 * object into the game's table pointer until Restore.
 */
#include "support/TestAITables.h"

#include "world/CGameTables.h"

CTestAITables::~CTestAITables()
{
    Restore();
}

bool CTestAITables::Load(const std::string& sForces, const std::string& sBrains)
{
    m_Files.Write("Force.dat", sForces);
    m_Files.Write("AIDescription.dat", sBrains);
    return LoadForces((m_Files / "Force.dat").c_str()) &&
           LoadDescriptions((m_Files / "AIDescription.dat").c_str());
}

bool CTestAITables::Use(const std::string& sForces, const std::string& sBrains)
{
    if (!Load(sForces, sBrains))
        return false;
    // Only the first Use keeps the old pointer; a second would keep this object itself and lose
    // the game's tables.
    if (!m_bInUse)
    {
        m_pKept = g_GameTables.m_pAIDescriptions;
        g_GameTables.m_pAIDescriptions = this;
        m_bInUse = true;
    }
    return true;
}

void CTestAITables::Restore()
{
    if (!m_bInUse)
        return;
    g_GameTables.m_pAIDescriptions = m_pKept;
    m_bInUse = false;
}
