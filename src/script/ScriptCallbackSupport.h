// What every file of script callbacks shares: the argument readers, the failed-check report and the
// table entry a file of callbacks hands to the registration.
#pragma once

#include "core/CStr.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"

#include <span>
#include <string>
#include <vector>

namespace ScriptCallbacks
{
using Args = std::vector<std::string>;

inline SScriptData& Data(void* pUser)
{
    return *static_cast<SScriptData*>(pUser);
}

// A failed check is written to Error.log at the calling line; the callback goes on.
inline bool Check(CScript& script, bool bHolds, const char* pszFunction, const char* pszExpression,
                  const std::string& strMessage = std::string())
{
    if (!bHolds)
    {
        std::string strText = std::string("Assert in ") + pszFunction + ", exp='" + pszExpression + "'";
        if (!strMessage.empty())
            strText += ", " + strMessage;
        script.ReportError(strText, script.GetCurrentLine());
    }
    return bHolds;
}

// An argument the script did not pass reads as the empty text.
inline const std::string& Arg(const Args& args, size_t i)
{
    static const std::string EMPTY;
    return i < args.size() ? args[i] : EMPTY;
}

inline int32_t ArgInt(const Args& args, size_t i)
{
    return CStr(Arg(args, i).c_str()).GetInt();
}

inline float ArgFloat(const Args& args, size_t i)
{
    return static_cast<float>(CStr(Arg(args, i).c_str()).GetFloat());
}

// The unit type's index by name, -1 when no such type is loaded.
int32_t UnitTypeIndex(const std::string& strName);

std::string NoOperationCB(CScript&, void*, Args&);

struct SBuiltCallback
{
    const char* m_pszName;
    ScriptExternalFn m_pfnFunction;
};

// Each file of callbacks lists the ones it carries out; a name no table lists stays pending.
std::span<const SBuiltCallback> GetFlowCallbacks();
std::span<const SBuiltCallback> GetUnitCallbacks();
std::span<const SBuiltCallback> GetSceneCallbacks();
} // namespace ScriptCallbacks

// Checks the argument count of the callback named by FUNCTION in scope.
#define COUNT_RULE(cond)                                                                                     \
    ScriptCallbacks::Check(script, args.size() cond, FUNCTION, "in_vecArguments.GetSize() " #cond)
