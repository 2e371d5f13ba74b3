#include "world/CGameTables.h"

CWorld* g_pWorld = nullptr;
CGameTables g_GameTables;
