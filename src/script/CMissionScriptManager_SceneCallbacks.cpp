// The scripts' callbacks for scenes, screens, players, resources, computer players, multiplayer endings and
// the campaign: the one table the registration asks for, joined from the files of each job.

#include "script/SceneCallbacks.h"

#include "players/CAIRivalManager.h"
#include "script/MultiplayerCallbacks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <vector>

namespace ScriptCallbacks
{
CAIRivalManager* GetRivals()
{
    // The silent lookup: null without a world or a manager. Callers that want a report use
    // FindRivals.
    return g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
}

CAIRivalManager* FindRivals(CScript& script, const char* pszFunction)
{
    // This check must return at once, because the next line reads through g_pWorld. A missing
    // manager is reported separately and returned as null.
    if (!Check(script, g_pWorld != nullptr, pszFunction, "g_pApp->m_pWorld"))
        return nullptr;
    CAIRivalManager* pRivals = g_pWorld->m_pAIRivalManager;
    Check(script, pRivals != nullptr, pszFunction, "g_pApp->m_pWorld->m_pAIRivalManager");
    return pRivals;
}

CAIGeneral* FindGeneral(CScript& script, const char* pszFunction, int nPlayer, const char* pszExpression)
{
    // Uses the silent lookup, so a missing world, manager or player number all end in one report,
    // worded by pszExpression.
    CAIRivalManager* pRivals = GetRivals();
    CAIGeneral* pGeneral = pRivals != nullptr ? pRivals->GetGeneral(nPlayer) : nullptr;
    Check(script, pGeneral != nullptr, pszFunction, pszExpression);
    return pGeneral;
}

std::span<const SBuiltCallback> GetSceneCallbacks()
{
    // Joined on the first call and kept until the program ends, because the returned span points
    // into this vector.
    static const std::vector<SBuiltCallback> s_aJoined = []
    {
        std::vector<SBuiltCallback> aJoined;
        for (const std::span<const SBuiltCallback> table :
             {GetPlayerResourceCallbacks(), GetPlayerConstructionCallbacks(), GetSceneScreenCallbacks(),
              GetSceneCameraCallbacks(), GetCampaignCallbacks(), GetMultiplayerCallbacks()})
            aJoined.insert(aJoined.end(), table.begin(), table.end());
        return aJoined;
    }();
    return s_aJoined;
}
} // namespace ScriptCallbacks
