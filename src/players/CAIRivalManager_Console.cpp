#include "players/CAIRivalManager.h"

void CAIRivalManager::RegisterConsoleCommands()
{
    m_AIMap.RegisterConsoleCommands();
}

bool CAIRivalManager::IsUnitsCountShown()
{
    return false;
}
