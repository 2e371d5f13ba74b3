// The mouse orders of the command input.

#include "players/CAIInputManager.h"

bool CAIInputManager::OrderOnEntity(CEntity* /*pUnit*/, int /*nBehaviour*/, CEntity* /*pTarget*/)
{
    return false;
}
