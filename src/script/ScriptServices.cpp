#include "script/ScriptServices.h"

CGlobalWorld* g_pGlobalWorld = nullptr;
CMissionScriptManager* g_pMissionScriptManager = nullptr;
