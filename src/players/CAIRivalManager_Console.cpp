#include "app/CApp.h"
#include "players/CAIRivalManager.h"
#include "units/AIDebugSwitches.h"

void CAIRivalManager::RegisterConsoleCommands()
{
    m_AIMap.RegisterConsoleCommands();
    if (g_pApp != nullptr)
        AIDebugSwitches::RegisterConsoleEntries(g_pApp->m_pConsole, &g_pApp->m_Settings);
}

bool CAIRivalManager::IsUnitsCountShown()
{
    return AIDebugSwitches::DrawUnitsCount();
}
