#pragma once

// What the script fuzz targets share: a script with the game's external names registered as
// no-ops (so that the sample caches and saved states fit it), its reports and traces dropped, and
// runs bounded by an operator budget.

#include "script/CScript.h"
#include "script/ScriptCallbackNames.h"

#include <string>
#include <vector>

namespace ScriptFuzz
{

inline std::string NoOp(CScript&, void*, std::vector<std::string>& aArguments)
{
    // A callback may hand results back through its arguments.
    if (!aArguments.empty())
        aArguments[0] += "1";
    return "0";
}

inline void Drop(void*, const std::string&) {}

inline void Prepare(CScript& script)
{
    for (const char* pszName : SCRIPT_CALLBACK_NAMES)
        script.RegisterExternal(pszName, NoOp, nullptr);
    script.SetReportSink(Drop, nullptr);
    script.SetTraceSink(Drop, nullptr);
}

// A few frames, each at most nBudget operators; then the debug texts, as the game's console and
// crash log would ask for them.
inline void RunBounded(CScript& script, int nFrames = 3, int64_t nBudget = 20000)
{
    for (int i = 0; i < nFrames; ++i)
    {
        bool bOutOfBudget = false;
        if (script.Run(nBudget, bOutOfBudget) == 0)
            break;
    }
    (void)script.GetDebugText();
    (void)script.GetVariablesText();
    (void)script.GetCallStackText();
}

} // namespace ScriptFuzz
