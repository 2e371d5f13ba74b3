// What the files of the callbacks for scenes, players and the campaign share: their tables, which
// the scene table joins, and the look-ups of the computer players they report when missing.
#pragma once

#include "script/ScriptCallbackSupport.h"

class CAIGeneral;
class CAIRivalManager;

namespace ScriptCallbacks
{
std::span<const SBuiltCallback> GetPlayerResourceCallbacks();
std::span<const SBuiltCallback> GetPlayerConstructionCallbacks();
std::span<const SBuiltCallback> GetSceneScreenCallbacks();
std::span<const SBuiltCallback> GetSceneCameraCallbacks();
std::span<const SBuiltCallback> GetCampaignCallbacks();

// The world's computer players; null without them.
CAIRivalManager* GetRivals();
// The same; a missing world or root is reported ("g_pApp->m_pWorld",
// "g_pApp->m_pWorld->m_pAIRivalManager") and gives null.
CAIRivalManager* FindRivals(CScript& script, const char* pszFunction);
// The player's general, reported under the expression when there is none (always on a network
// client, and for player -1).
CAIGeneral* FindGeneral(CScript& script, const char* pszFunction, int nPlayer,
                        const char* pszExpression = "pAIGeneral");
} // namespace ScriptCallbacks
