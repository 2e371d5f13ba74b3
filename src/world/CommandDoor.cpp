/*
 * Keeps the program's single command door, a borrowed pointer that starts null.
 */
#include "world/CommandDoor.h"

namespace
{
ICommandDoor* s_pDoor = nullptr;
} // namespace

ICommandDoor* GetCommandDoor()
{
    return s_pDoor;
}

void SetCommandDoor(ICommandDoor* pDoor)
{
    s_pDoor = pDoor;
}
