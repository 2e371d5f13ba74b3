// The scripts' callbacks for scenes, screens, players, resources, computer players, multiplayer endings and
// the campaign.

#include "script/ScriptCallbackSupport.h"

namespace ScriptCallbacks
{
std::span<const SBuiltCallback> GetSceneCallbacks()
{
    return {};
}
} // namespace ScriptCallbacks
