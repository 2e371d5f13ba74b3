#include "script/ScriptServices.h"

CGlobalWorld* g_pGlobalWorld = nullptr;
CMissionScriptManager* g_pMissionScriptManager = nullptr;

#include "script/CampaignLinks.h"

SCampaignLinks g_CampaignLinks;
