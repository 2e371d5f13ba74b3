/*
 * Reduces two window ids of the script manager to one yes or no, through a single stateless
 * object.
 */
#include "script/ScriptScreenHold.h"

#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"
#include "world/CGameClock.h"

namespace
{
// Asks whichever manager g_pMissionScriptManager holds at the time; none holds nothing.
class CMissionScriptScreenHold final : public IScriptScreenHold
{
public:
    bool IsShowingScreen() const override
    {
        const CMissionScriptManager* pScripts = g_pMissionScriptManager;
        // The null test comes first because both ids are read through the pointer.
        return pScripts != nullptr &&
               (pScripts->m_dwLoadingScreenSpriteId != CMissionScriptManager::NO_WINDOW ||
                pScripts->m_dwStaticPictureWindowId != CMissionScriptManager::NO_WINDOW);
    }
};
} // namespace

const IScriptScreenHold& GetMissionScriptScreenHold()
{
    // Built at the first call and kept until exit, so callers may store the reference.
    static const CMissionScriptScreenHold s_Hold;
    return s_Hold;
}
