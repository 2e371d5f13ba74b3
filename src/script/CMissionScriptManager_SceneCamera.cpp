#include "script/SceneCallbacks.h"

std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetSceneCameraCallbacks()
{
    return {};
}
