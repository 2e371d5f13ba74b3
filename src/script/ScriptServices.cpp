/*
 * Defines three global campaign pointers, which start null and own nothing.
 */
#include "script/ScriptServices.h"

CGlobalWorld* g_pGlobalWorld = nullptr;
CMissionScriptManager* g_pMissionScriptManager = nullptr;

#include "script/CampaignHost.h"

ICampaignHost* g_pCampaignHost = nullptr;
