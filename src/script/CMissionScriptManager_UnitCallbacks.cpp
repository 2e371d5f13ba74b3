// The scripts' callbacks for creating, destroying, querying, grouping, changing, ordering and carrying units.

#include "script/ScriptCallbackSupport.h"

namespace ScriptCallbacks
{
std::span<const SBuiltCallback> GetUnitCallbacks()
{
    return {};
}
} // namespace ScriptCallbacks
