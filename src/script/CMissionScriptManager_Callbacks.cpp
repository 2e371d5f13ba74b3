// The scripts' callbacks: their registration in the order compiled scripts depend on, the shared
// checks and result forms, the id lists, EnableEvent and the callbacks of scripts and game flow.

#include "script/CMissionScriptManager.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "core/Random.h"
#include "script/CScript.h"
#include "script/CampaignHost.h"
#include "script/ScriptCallbackNames.h"
#include "script/ScriptCallbackSupport.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace ScriptCallbacks
{
// Gives -1 when no unit table is loaded, so callers need no test of their own for g_GameTables.
// EnableEventCB stores that same -1 for an empty type argument.
int32_t UnitTypeIndex(const std::string& strName)
{
    const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions;
    return pUnits != nullptr ? pUnits->GetIndexByName(strName) : -1;
}

// Unlike PendingCB, this reports nothing and does not look at its arguments, so scripts calling
// the names bound to it run on without a message, whatever they pass.
std::string NoOperationCB(CScript&, void*, Args&)
{
    return std::string();
}
} // namespace ScriptCallbacks

namespace
{
using namespace ScriptCallbacks;

// The callbacks not built yet: each reports its name once per script and returns "".
std::string PendingCB(CScript& script, void* pUser, Args&)
{
    // Here pUser is the SPendingCallback record that RegisterCallbacks bound to this stub, not the
    // SScriptData the built callbacks receive; passing it to Data() would read the wrong type.
    SScriptData::SPendingCallback& pending = *static_cast<SScriptData::SPendingCallback*>(pUser);
    if (!pending.m_bReported)
    {
        // The flag is set before reporting and belongs to one name of one script, so a callback
        // polled in a loop leaves one message instead of a flood.
        pending.m_bReported = true;
        script.ReportError(std::string("'") + pending.m_pszName + "' is not built yet",
                           script.GetCurrentLine());
    }
    return std::string();
}

std::string GetStartMissionCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetStartMissionCB";
    COUNT_RULE(== 0);
    return Data(pUser).m_pManager->m_strStartMission.GetString();
}

// Turns the script's arguments into one SScriptEvent in three steps: the name is looked up in
// NAMES, the argument count is checked against that row, and the switch copies the arguments the
// event uses. The wait goes into the calling script's own record, because RegisterCallbacks passes
// that script's SScriptData as pUser.
std::string EnableEventCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::EnableEventCB";
    using M = CMissionScriptManager;
    // m_nArguments counts the event name itself as argument 0, so TimePassed with its one number
    // has 2. m_pszRule is the text shown when the count is wrong and has to be changed together
    // with m_nArguments.
    struct SEventName
    {
        const char* m_pszName;
        int32_t m_nType;
        size_t m_nArguments;
        const char* m_pszRule;
    };
    // In the order the names are compared.
    static const SEventName NAMES[] = {
        {"TimePassed", M::seTIME_PASSED, 2, "in_vecArguments.GetSize() == 2"},
        {"PlayerAtPlace", M::sePLAYER_AT_PLACE, 5, "in_vecArguments.GetSize() == 5"},
        {"EntityAtPlace", M::seENTITY_AT_PLACE, 6, "in_vecArguments.GetSize() == 6"},
        {"PlayerNearTown", M::sePLAYER_NEAR_TOWN, 3, "in_vecArguments.GetSize() == 3"},
        {"EntityNearTown", M::seENTITY_NEAR_TOWN, 4, "in_vecArguments.GetSize() == 4"},
        {"MessageBoxClosed", M::seMESSAGE_BOX_CLOSED, 1, "in_vecArguments.GetSize() == 1"},
        {"MessageBoxClosedImmediate", M::seMESSAGE_BOX_CLOSED_IMMEDIATE, 1, "in_vecArguments.GetSize() == 1"},
        {"CameraRotated", M::seCAMERA_ROTATED, 1, "in_vecArguments.GetSize() == 1"},
        {"CameraShifted", M::seCAMERA_SHIFTED, 1, "in_vecArguments.GetSize() == 1"},
        {"CameraZoomed", M::seCAMERA_ZOOMED, 1, "in_vecArguments.GetSize() == 1"},
        {"PlayerAttacks", M::sePLAYER_ATTACKS, 1, "in_vecArguments.GetSize() == 1"},
        {"EntityCommandComplete", M::seENTITY_COMMAND_COMPLETE, 2, "in_vecArguments.GetSize() == 2"},
        {"SoulTaken", M::seSOUL_TAKEN, 2, "in_vecArguments.GetSize() == 2"},
        {"EntityCaught", M::seENTITY_CAUGHT, 3, "in_vecArguments.GetSize() == 3"},
        {"EntityDropped", M::seENTITY_DROPPED, 5, "in_vecArguments.GetSize() == 5"},
        {"EntityKilled", M::seENTITY_KILLED, 3, "in_vecArguments.GetSize() == 3"},
        {"MagicStoneCreated", M::seMAGIC_STONE_CREATED, 1, "in_vecArguments.GetSize() == 1"},
        {"SpeechIsOver", M::seSPEECH_IS_OVER, 1, "in_vecArguments.GetSize() == 1"},
        {"AnyKey", M::seANY_KEY, 1, "in_vecArguments.GetSize() == 1"},
    };
    COUNT_RULE(>= 1);
    const std::string& strName = Arg(args, 0);
    SScriptEvent wait;
    const SEventName* pFound = nullptr;
    // Whole names are compared without regard to case, so "MessageBoxClosed" does not catch
    // "MessageBoxClosedImmediate" even though it is tested first.
    for (const SEventName& name : NAMES)
        if (strcasecmp(name.m_pszName, strName.c_str()) == 0)
        {
            pFound = &name;
            break;
        }
    // The unknown name is cut to 64 characters for the message, so a long or garbled argument
    // cannot swell the report.
    if (pFound == nullptr)
        Check(script, false, FUNCTION, "0", "Unknown event \"" + strName.substr(0, 64) + "\"");
    else
    {
        Check(script, args.size() == pFound->m_nArguments, FUNCTION, pFound->m_pszRule);
        wait.m_nType = pFound->m_nType;
        // For caught, killed and dropped events a script may leave an argument empty. An empty id
        // is stored as 0 and an empty unit type as -1, because 0 is a valid index in the unit
        // table. The other events read their id directly with ArgInt.
        const auto idOrZero = [&](size_t i) { return Arg(args, i).empty() ? 0 : ArgInt(args, i); };
        const auto typeOrNone = [&](size_t i)
        { return Arg(args, i).empty() ? -1 : UnitTypeIndex(Arg(args, i)); };
        switch (wait.m_nType)
        {
        case M::seTIME_PASSED:
            // The script passes a delay, but the wait stores the moment it ends: a delay of 5
            // given at game time 100 is stored as 105. Whoever tests the wait must compare it with
            // the same game clock.
            wait.m_dTime = M::GetGameTime() + CStr(Arg(args, 1).c_str()).GetFloat();
            break;
        case M::sePLAYER_AT_PLACE:
            wait.m_strPlace = Arg(args, 1);
            wait.m_fX = ArgFloat(args, 2);
            wait.m_fY = ArgFloat(args, 3);
            wait.m_fRadius = ArgFloat(args, 4);
            break;
        case M::seENTITY_AT_PLACE:
            wait.m_nEntityId = ArgInt(args, 1);
            wait.m_strPlace = Arg(args, 2);
            wait.m_fX = ArgFloat(args, 3);
            wait.m_fY = ArgFloat(args, 4);
            wait.m_fRadius = ArgFloat(args, 5);
            break;
        case M::sePLAYER_NEAR_TOWN:
            wait.m_strPlace = Arg(args, 1);
            wait.m_fRadius = ArgFloat(args, 2);
            break;
        case M::seENTITY_NEAR_TOWN:
            wait.m_nEntityId = ArgInt(args, 1);
            wait.m_strPlace = Arg(args, 2);
            wait.m_fRadius = ArgFloat(args, 3);
            break;
        case M::seENTITY_COMMAND_COMPLETE:
        case M::seSOUL_TAKEN:
            wait.m_nEntityId = ArgInt(args, 1);
            break;
        case M::seENTITY_CAUGHT:
        case M::seENTITY_KILLED:
            wait.m_nEntityId = idOrZero(1);
            wait.m_nUnitType = typeOrNone(2);
            break;
        // This event takes two id and type pairs: arguments 1 and 2 fill m_nEntityId and
        // m_nUnitType, arguments 3 and 4 fill m_nValue and m_nUnitType2. m_nValue therefore holds
        // an entity id here.
        case M::seENTITY_DROPPED:
            wait.m_nEntityId = idOrZero(1);
            wait.m_nUnitType = typeOrNone(2);
            wait.m_nValue = idOrZero(3);
            wait.m_nUnitType2 = typeOrNone(4);
            break;
        // The remaining events, such as AnyKey or CameraRotated, take only their name, so the wait
        // keeps the defaults of SScriptEvent apart from its type.
        default:
            break;
        }
    }
    Data(pUser).m_aWaits.push_back(std::move(wait));
    return std::string();
}

std::string SqrtCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SqrtCB";
    COUNT_RULE(== 1);
    // The root goes back through MakeFloatText and so keeps six significant digits: the root of 2
    // returns as "1.41421".
    return MakeFloatText(std::sqrt(ArgFloat(args, 0)));
}

std::string RndCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::RndCB";
    COUNT_RULE(== 2);
    const int32_t nLow = ArgInt(args, 0), nHigh = ArgInt(args, 1);
    // Both bounds are included, hence the plus one. The work is done in unsigned arithmetic
    // because the span between two far apart signed bounds could overflow int32_t, which is
    // undefined, while unsigned values wrap.
    const uint32_t nRange = static_cast<uint32_t>(nHigh) - static_cast<uint32_t>(nLow) + 1u;
    const uint32_t nDraw = static_cast<uint32_t>(NextRandom());
    // Scales the draw to the span by a multiplication and a shift by 15 bits. With bounds 1 and 6
    // the span is 6, and a draw of 16384 gives 98304 >> 15 = 3, so the result is 4. A draw of 0
    // gives the low bound.
    return CScript::MakeIntText(static_cast<int32_t>(static_cast<uint32_t>(nLow) + ((nRange * nDraw) >> 15)));
}

std::string GetVarCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetVarCB";
    COUNT_RULE(== 2);
    Check(script, ArgInt(args, 0) > 0, FUNCTION, "in_vecArguments[0].GetInt() > 0");
    const SScriptData* pData = Data(pUser).m_pManager->FindScript(ArgInt(args, 0));
    // The null test has to stand first, since the second half reads through pData. An unknown id
    // is reported, while a record that has no interpreter gives "" without a message.
    if (!Check(script, pData != nullptr, FUNCTION, "pScriptData") || pData->m_pScript == nullptr)
        return std::string();
    return pData->m_pScript->GetVariable(Arg(args, 1).c_str());
}

std::string SetVarCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetVarCB";
    COUNT_RULE(== 3);
    Check(script, ArgInt(args, 0) > 0, FUNCTION, "in_vecArguments[0].GetInt() > 0");
    SScriptData* pData = Data(pUser).m_pManager->FindScript(ArgInt(args, 0));
    // The value is handed over as the text the script passed, with no conversion to a number. As
    // in GetVarCB, an unknown id is reported and a record without an interpreter is passed over
    // silently.
    if (Check(script, pData != nullptr, FUNCTION, "pScriptData") && pData->m_pScript != nullptr)
        pData->m_pScript->SetVariable(Arg(args, 1).c_str(), Arg(args, 2));
    return std::string();
}

std::string StartScriptCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::StartScriptCB";
    COUNT_RULE(== 1);
    // StartScript is called on the manager that owns the calling script, and its id goes back to
    // the script as text, the form that GetVar, SetVar, IsScriptRunning and TerminateScript take
    // as their argument.
    const int nId = Data(pUser).m_pManager->StartScript(Arg(args, 0));
    return CScript::MakeUnsignedText(static_cast<uint32_t>(nId));
}

std::string TerminateScriptCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::TerminateScriptCB";
    COUNT_RULE(== 1);
    CMissionScriptManager& manager = *Data(pUser).m_pManager;
    // The id is only queued here and no script is destroyed by this callback. That matters because
    // a script may name itself, and its interpreter is still executing this very call.
    manager.m_vecTerminated.push_back(ArgInt(args, 0));
    // False selects the ordinary store, while StoreInterMissionUnitsLongtermCB passes true for the
    // long-term one. It is called for any id given, without checking that such a script exists.
    manager.StoreInterMissionUnits(false);
    return std::string();
}

std::string GetScriptIdByNameCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetScriptIdByNameCB";
    COUNT_RULE(== 1);
    const CMissionScriptManager& manager = *Data(pUser).m_pManager;
    int32_t nFound = -1;
    int nMatches = 0;
    // The loop does not stop at the first match, because it must know whether the name is unique.
    // Records without an interpreter have no name to compare and are skipped.
    for (int i = 0; i < manager.GetScriptCount(); ++i)
    {
        const SScriptData* pData = manager.GetScript(i);
        if (pData->m_pScript != nullptr &&
            strcasecmp(pData->m_pScript->GetName().GetString(), Arg(args, 0).c_str()) == 0)
        {
            nFound = pData->m_dwScriptId;
            ++nMatches;
        }
    }
    // The id is returned only for a single match: one script of the name gives its id, none or two
    // give -1. The signed form is used so that the script reads "-1" and not a large unsigned
    // number.
    return CScript::MakeIntText(nMatches == 1 ? nFound : -1);
}

std::string IsScriptRunningCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsScriptRunningCB";
    COUNT_RULE(== 1);
    return Data(pUser).m_pManager->FindScript(ArgInt(args, 0)) != nullptr ? "1" : "0";
}

std::string IsDemoStateCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsDemoStateCB";
    COUNT_RULE(== 0);
    return "0";
}

std::string CannotSaveAndResumeCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CannotSaveAndResumeCB";
    COUNT_RULE(== 0);
    // Without a campaign host the request is dropped silently and the script carries on.
    // AutoSaveCB and OnMainMenuCB treat a missing host the same way.
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->CannotSaveAndResume();
    return std::string();
}

std::string AutoSaveCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AutoSaveCB";
    COUNT_RULE(== 0);
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->Autosave();
    return std::string();
}

std::string OnMainMenuCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::OnMainMenuCB";
    Check(script, args.size() == 0 || args.size() == 1, FUNCTION,
          "in_vecArguments.GetSize() == 0 || in_vecArguments.GetSize() == 1");
    if (g_pCampaignHost != nullptr)
    {
        // Only the presence of an argument counts: the final video plays on the way to the menu.
        std::string strVideo;
        if (!args.empty())
            strVideo =
                std::string(g_pSettings != nullptr ? g_pSettings->GetString("Language", "Russian").GetString()
                                                   : "Russian") +
                "\\Final.avi";
        // A null pointer stands for no video. With an argument and the language setting at its
        // default, the path is "Russian\Final.avi".
        g_pCampaignHost->ExitToMainMenu(args.empty() ? nullptr : strVideo.c_str());
    }
    return std::string();
}

std::string GetTextDelayCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetTextDelayCB";
    COUNT_RULE(== 0);
    // Without settings, or without the option being set, the delay is 0.
    const int nDelay = g_pSettings != nullptr ? g_pSettings->GetInt("Options/Game/TextDelay", 0) : 0;
    return CScript::MakeUnsignedText(static_cast<uint32_t>(nDelay));
}

// Shared by GetDayTimeCB and GetHourCB. With no running state there is no clock, and both then
// answer for time 0 instead of failing.
double GetDayTime()
{
    const CStateClock* pClock = GetRunningState();
    return pClock != nullptr ? pClock->GetDayTime() : 0.0;
}

std::string GetDayTimeCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetDayTimeCB";
    COUNT_RULE(== 0);
    return MakeFloatText(static_cast<float>(GetDayTime()));
}

std::string GetHourCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetHourCB";
    COUNT_RULE(== 0);
    const double d = GetDayTime();
    // Converts seconds to hours and takes off 24 for each whole day, keeping the fraction of the
    // hour. For 90000 seconds this is 25 - 24 * 1 = 1, and 5400 seconds give 1.5.
    const double dHour = d * static_cast<double>(0.00027777778f) - 24.0 * std::trunc(d * (1.0 / 86400.0));
    return MakeFloatText(static_cast<float>(dHour));
}

// The callbacks of scripts and game flow.
const SBuiltCallback FLOW_CALLBACKS[] = {
    {"GetStartMission", GetStartMissionCB},
    {"EnableEvent", EnableEventCB},
    {"sqrt", SqrtCB},
    {"CannotSaveAndResume", CannotSaveAndResumeCB},
    {"OnMainMenu", OnMainMenuCB},
    {"GetTextDelay", GetTextDelayCB},
    {"SetBuildButtonMode", NoOperationCB},
    {"GetDayTime", GetDayTimeCB},
    {"GetHour", GetHourCB},
    {"TransmutePlayerBack", NoOperationCB},
    {"CreateLair", NoOperationCB},
    {"BuildTown", NoOperationCB},
    {"IsDemoState", IsDemoStateCB},
    {"SendReadyMessage", NoOperationCB},
    {"StartScript", StartScriptCB},
    {"GetScriptIdByName", GetScriptIdByNameCB},
    {"IsScriptRunning", IsScriptRunningCB},
    {"TerminateScript", TerminateScriptCB},
    {"GetVar", GetVarCB},
    {"SetVar", SetVarCB},
    {"rnd", RndCB},
    {"AutoSave", AutoSaveCB},
};
// The function of each registry entry, null for the pending ones; worked out once.
const std::array<ScriptExternalFn, SCRIPT_CALLBACK_COUNT>& GetBuiltFunctions()
{
    // Built by a lambda on the first call and kept, so the search through all the tables by name
    // is not repeated for each script that starts.
    static const std::array<ScriptExternalFn, SCRIPT_CALLBACK_COUNT> s_aFunctions = []
    {
        // The braces set each entry to null, and null is what RegisterCallbacks takes as the sign
        // to bind PendingCB.
        std::array<ScriptExternalFn, SCRIPT_CALLBACK_COUNT> aFunctions{};
        for (size_t i = 0; i < SCRIPT_CALLBACK_COUNT; ++i)
            for (const std::span<const SBuiltCallback> table :
                 {GetFlowCallbacks(), GetUnitCallbacks(), GetSceneCallbacks()})
                for (const SBuiltCallback& built : table)
                    if (std::strcmp(built.m_pszName, SCRIPT_CALLBACK_NAMES[i]) == 0)
                        aFunctions[i] = built.m_pfnFunction;
        return aFunctions;
    }();
    return s_aFunctions;
}
} // namespace

// Hands the table out as a span over static storage, so the view stays valid for the whole run and
// nothing is copied.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetFlowCallbacks()
{
    return FLOW_CALLBACKS;
}

// Six significant digits are kept, trailing zeros are dropped, and large values switch to an
// exponent: 0.5 gives "0.5" and 1234567 gives "1.23457e+06". A script that needs more digits
// cannot get them this way.
std::string MakeFloatText(float fValue)
{
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%g", static_cast<double>(fValue));
    return szText;
}

void CMissionScriptManager::RegisterCallbacks(SScriptData* pData)
{
    // Clearing destroys the records that stubs of an earlier registration point to, so the
    // script's externals must be registered again right after, as the loop below does.
    pData->m_aPending.clear();
    // The pending entries are the stubs' user pointers: they must not move once registered.
    pData->m_aPending.reserve(SCRIPT_CALLBACK_COUNT);
    const std::array<ScriptExternalFn, SCRIPT_CALLBACK_COUNT>& aFunctions = GetBuiltFunctions();
    // The loop follows the registry and not the tables, so each name keeps its position whether it
    // is built or pending. Skipping a pending name would shift the ones after it.
    for (size_t i = 0; i < SCRIPT_CALLBACK_COUNT; ++i)
    {
        const char* pszName = SCRIPT_CALLBACK_NAMES[i];
        const ScriptExternalFn pfnFunction = aFunctions[i];
        if (pfnFunction != nullptr)
            pData->m_pScript->RegisterExternal(pszName, pfnFunction, pData);
        else
        {
            // At most one record is added for each registry name, so the capacity reserved above
            // is never exceeded and the address taken on the next line stays good.
            pData->m_aPending.push_back({pData, pszName, false});
            pData->m_pScript->RegisterExternal(pszName, PendingCB, &pData->m_aPending.back());
        }
    }
}

namespace
{
// Calls fnItem(nId) for each item of the list in order, its value read as CStr::GetInt reads a
// text (white space, a sign, the leading digits, clamped); a last item of 0 (empty, or no number)
// only ends the list. fnItem returns false to stop. Items are a few characters long: a plain loop
// finds each one's end sooner than a library search started afresh for each.
template <typename TFn>
void ForEachListedId(std::string_view strList, TFn&& fnItem)
{
    const size_t nSize = strList.size();
    size_t nStart = 0;
    for (;;)
    {
        size_t nEnd = nStart;
        while (nEnd < nSize && strList[nEnd] != ',')
            ++nEnd;
        const bool bLast = nEnd == nSize;
        const int32_t nId = CScript::ReadIntValue(strList.substr(nStart, nEnd - nStart));
        // "5,7," gives 5 and 7, and the empty item after the last comma ends the list. A 0 further
        // in is passed on: "5,,7" gives 5, 0 and 7. An empty list gives no call at all.
        if (nId == 0 && bLast)
            return;
        // fnItem runs before bLast is looked at, so the last item is still delivered.
        if (!fnItem(nId) || bLast)
            return;
        nStart = nEnd + 1;
    }
}

// The ids a list reading has taken, for the repeat test: open addressing over at least twice the
// list's items, so that a group of hundreds costs a probe or two an id.
class CTakenIds
{
public:
    explicit CTakenIds(std::string_view strList)
    {
        // One more than the number of commas is an upper bound on the items, so the table never
        // has to grow while the list is read.
        const size_t nItems = static_cast<size_t>(std::count(strList.begin(), strList.end(), ',')) + 1;
        size_t nSlots = 16;
        // The size stays a power of two so that Take can use a mask in place of a division. For 20
        // items it doubles from 16 to 32 to 64. At least half the slots stay empty, which is also
        // what ends the probe loop in Take.
        while (nSlots < 2 * nItems)
            nSlots *= 2;
        m_aSlots.assign(nSlots, 0);
    }
    // True when the id was not taken before (it is now).
    bool Take(int32_t nId)
    {
        // A slot holds the id plus one: 0 marks it empty.
        const uint64_t nKey = static_cast<uint64_t>(static_cast<uint32_t>(nId)) + 1;
        const size_t nMask = m_aSlots.size() - 1;
        // Because the multiplier is odd, neighbouring ids start at different slots. On a collision
        // the search moves to the next slot and wraps at the end through the mask.
        for (size_t i = (static_cast<uint32_t>(nId) * 2654435761u) & nMask;; i = (i + 1) & nMask)
        {
            if (m_aSlots[i] == nKey)
                return false;
            if (m_aSlots[i] == 0)
            {
                m_aSlots[i] = nKey;
                return true;
            }
        }
    }

private:
    std::vector<uint64_t> m_aSlots;
};
} // namespace

// Fills aIds with the existing ids in the order of their first appearance. A missing id clears the
// flag but does not stop the reading; an empty list leaves the flag true.
void ParseIdList(std::string_view strList, bool (*pfnExists)(void*, int32_t), void* pUser,
                 std::vector<int32_t>& aIds, bool* pbAllFound)
{
    if (pbAllFound != nullptr)
        *pbAllFound = true;
    aIds.clear();
    CTakenIds taken(strList);
    ForEachListedId(strList,
                    [&](int32_t nId)
                    {
                        // Existence is tested before the repeat test, so missing ids never enter
                        // the set of taken ones. pfnExists is called again for repeats and should
                        // be cheap.
                        if (!pfnExists(pUser, nId))
                        {
                            if (pbAllFound != nullptr)
                                *pbAllFound = false;
                        }
                        else if (taken.Take(nId))
                            aIds.push_back(nId);
                        return true;
                    });
}

namespace
{
// The entity an id names, null when none exists or it was removed.
CEntity* FindListedEntity(const CThingRegistry* pRegistry, int32_t nId)
{
    CThing* pThing = pRegistry != nullptr ? pRegistry->FindEntity(static_cast<uint32_t>(nId)) : nullptr;
    // A removed thing can still be found in the registry, so it is filtered here. The cast relies
    // on FindEntity returning entities only.
    return pThing != nullptr && !pThing->IsRemoved() ? static_cast<CEntity*>(pThing) : nullptr;
}
} // namespace

// The same reading as ParseIdList, but it yields entity pointers. Without a registry each listed
// id counts as missing, so the vector stays empty and the flag goes false.
void ParseEntityIdList(std::string_view strList, CEntityVector& vecOut, bool* pbAllFound)
{
    vecOut.RemoveAll();
    if (pbAllFound != nullptr)
        *pbAllFound = true;
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    CTakenIds taken(strList);
    ForEachListedId(strList,
                    [&](int32_t nId)
                    {
                        CEntity* pEntity = FindListedEntity(pRegistry, nId);
                        if (pEntity == nullptr)
                        {
                            if (pbAllFound != nullptr)
                                *pbAllFound = false;
                        }
                        else if (taken.Take(nId))
                            vecOut.Add(pEntity);
                        return true;
                    });
}

// Unlike ParseEntityIdList this drops no repeats: "4,4" visits entity 4 twice. Each id is looked
// up just before its visit, so an entity removed by an earlier visit is skipped.
void VisitListedEntities(std::string_view strList, bool (*pfnVisit)(CEntity* pEntity, void* pUser),
                         void* pUser)
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    ForEachListedId(strList,
                    [&](int32_t nId)
                    {
                        CEntity* pEntity = FindListedEntity(pRegistry, nId);
                        // A missing entity counts as "go on", and only the visitor's own false
                        // ends the reading early.
                        return pEntity == nullptr || pfnVisit(pEntity, pUser);
                    });
}
