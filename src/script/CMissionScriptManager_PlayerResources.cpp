// The scripts' callbacks for what a player owns and may build: the stocks, the house limit, the
// building classes and upgrades open to the player, births, endless sources and alliances; and the
// names of this group that only check their arguments.

#include "script/SceneCallbacks.h"

#include "control/CAIInputManager.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <cstdio>

namespace
{
using namespace ScriptCallbacks;

// The names that keep only their count check.
std::string GetPlayerPositionCB(CScript& script, void*, Args& args)
{
    // The qualified name is only text for the reports: the callback itself is a free function in
    // the unnamed namespace.
    static const char* const FUNCTION = "CMissionScriptManager::GetPlayerPositionCB";
    // COUNT_RULE is used here with a single comparison, so a rule with two accepted counts is
    // written out. The quoted text repeats the condition for the report and has to be changed
    // together with it. The outcome is not looked at.
    Check(script, args.size() == 2 || args.size() == 3, FUNCTION,
          "in_vecArguments.GetSize() == 2 || in_vecArguments.GetSize() == 3");
    return std::string();
}

// NAME is pasted in front of CB for the function and turned into text for the reports, and RULE is
// a bare comparison that is handed on to COUNT_RULE. CHECK_ONLY_CB(RotatePlayer, == 1,
// std::string()) thus defines RotatePlayerCB, which reports as
// "CMissionScriptManager::RotatePlayerCB". RESULT may be anything that converts to std::string.
#define CHECK_ONLY_CB(NAME, RULE, RESULT)                                                                    \
    std::string NAME##CB(CScript& script, void*, Args& args)                                                 \
    {                                                                                                        \
        static const char* const FUNCTION = "CMissionScriptManager::" #NAME "CB";                            \
        COUNT_RULE(RULE);                                                                                    \
        return RESULT;                                                                                       \
    }

// The two names that ask something, IsPlayerUnderAttack and GetDragonColor, answer a fixed "0";
// the others give an empty text. The macro ends with the list, so it cannot be used further down
// by mistake.
CHECK_ONLY_CB(AddPlayerSpeed, == 1, std::string())
CHECK_ONLY_CB(SetGlobalAIMode, == 1, std::string())
CHECK_ONLY_CB(SetPlayerMode, == 1, std::string())
CHECK_ONLY_CB(IsPlayerUnderAttack, == 0, "0")
CHECK_ONLY_CB(BackUpRealPlayer, == 0, std::string())
CHECK_ONLY_CB(RotatePlayer, == 1, std::string())
CHECK_ONLY_CB(GetDragonColor, == 0, "0")
#undef CHECK_ONLY_CB

std::string TemporaryTransmutePlayerIntoCB(CScript& script, void*, Args& args)
{
    // No player is changed here. The callback only looks the given id up and tells the script
    // whether such an entity exists.
    static const char* const FUNCTION = "CMissionScriptManager::TemporaryTransmutePlayerIntoCB";
    COUNT_RULE(== 1);
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    // A missing registry counts as an entity not found. Found gives an empty text and not found
    // gives "0", so the script can tell the two apart only by the "0".
    const bool bFound =
        pRegistry != nullptr && pRegistry->FindEntity(static_cast<uint32_t>(ArgInt(args, 0))) != nullptr;
    return bFound ? std::string() : std::string("0");
}

std::string GetPlayerLevelCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetPlayerLevelCB";
    COUNT_RULE(== 0);
    // Called for the reports it makes when the world or its rival manager is missing; the pointer
    // is not used, and the answer is empty either way.
    FindRivals(script, FUNCTION);
    return std::string();
}

std::string AddAlliesCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AddAlliesCB";
    COUNT_RULE(== 2);
    CAIRivalManager* pRivals = GetRivals();
    const int nA = ArgInt(args, 0), nB = ArgInt(args, 1);
    // GetRivals is the silent lookup, so without a world nothing happens and nothing is reported.
    // A pair that is allied already is left alone, which makes a repeated call harmless.
    if (pRivals != nullptr && !pRivals->AreAllied(nA, nB))
        pRivals->AddAlliance(nA, nB);
    return std::string();
}

std::string DeleteAlliesCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::DeleteAlliesCB";
    COUNT_RULE(== 2);
    // Unlike AddAlliesCB this does not ask AreAllied first, so RemoveAlliance also receives pairs
    // that have no alliance.
    if (CAIRivalManager* pRivals = GetRivals())
        pRivals->RemoveAlliance(ArgInt(args, 0), ArgInt(args, 1));
    return std::string();
}

std::string SetResourcesCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetResourcesCB";
    COUNT_RULE(== 4);
    // Argument 0 is the player and 1 to 3 are the three stocks in the order SetResources takes
    // them. If the player has no general, FindGeneral has already reported it and the stocks stay
    // as they are.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->SetResources(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
    return std::string();
}

std::string GetResourceQuantityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetResourceQuantityCB";
    COUNT_RULE(== 2);
    // The result 0 stands for a name that is no resource.
    const int nResource = GetResourceTypeByName(Arg(args, 1).c_str());
    // The name is quoted as far as a report line should go.
    Check(script, nResource != 0, FUNCTION, "resource != rNONE",
          "Script: Wrong resource name GetResourceQuantity(\"" + Arg(args, 1).substr(0, 64) + "\")");
    // Looked up even after a wrong resource name, so a call with both arguments wrong yields both
    // reports before the guard below returns an empty text.
    const CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr || nResource < 1 || nResource > 3)
        return std::string();
    // Resource types count from 1 and the array from 0: type 1 reads anStocks[0] and type 3 reads
    // anStocks[2]. The guard above keeps every other number away from the index.
    int anStocks[3] = {};
    pGeneral->GetResources(anStocks[0], anStocks[1], anStocks[2]);
    return CScript::MakeUnsignedText(static_cast<uint32_t>(anStocks[nResource - 1]));
}

std::string SetEndlessResourceCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetEndlessResourceCB";
    COUNT_RULE(== 2);
    CEntityVector vecEntities;
    // The first argument is one text that may name several entities; those found are collected and
    // then all get the same setting.
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    // Only 1 and above switch the flag on; 0 and negative numbers switch it off.
    const bool bEndless = ArgInt(args, 1) >= 1;
    for (int i = 0; i < vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = vecEntities.GetAt(i);
        // Only this one bit is set or cleared, so the other entity flags keep their values. The
        // cast makes the complement a 32-bit unsigned mask.
        if (bEndless)
            pEntity->m_dwEntityFlags |= efENDLESS_RESOURCE;
        else
            pEntity->m_dwEntityFlags &= ~static_cast<uint32_t>(efENDLESS_RESOURCE);
    }
    return std::string();
}

std::string SetMaxNumberOfHousesCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetMaxNumberOfHousesCB";
    COUNT_RULE(== 2);
    // The limit goes on exactly as the script gave it; no range is checked here.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->SetMaxNumberOfHouses(ArgInt(args, 1));
    return std::string();
}

// The classes or upgrades named from the second argument on, each checked by name; an unknown one
// is reported and still handed on (as class 37 or upgrade -1, which matches nothing).
void ForEachNamedClass(CScript& script, const char* pszFunction, const Args& args, CAIGeneral& general,
                       void (CAIGeneral::*pfnSet)(int))
{
    // Argument 0 is the player number, which the caller has already used, so names start at 1: the
    // arguments 0, A, B make two calls of pfnSet. The member pointer lets the available and the
    // unavailable callback share this loop.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const int nClass = GetUnitClassByName(args[i].c_str());
        // The result is left unused on purpose of the loop: one wrong name is reported, and the
        // names after it are still handled.
        Check(script, nClass != ucNONE, pszFunction, "uc != ucNONE");
        (general.*pfnSet)(nClass);
    }
}

int UpgradeIndex(const std::string& strName)
{
    // A missing description table gives -1 too, so ForEachNamedUpgrade then reports each name as
    // if it were unknown.
    const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions;
    return pUnits != nullptr ? pUnits->GetUpgradeIndex(strName) : -1;
}

void ForEachNamedUpgrade(CScript& script, const char* pszFunction, const Args& args, CAIGeneral& general,
                         bool bAvailable)
{
    // The same walk as in ForEachNamedClass, but the names are looked up in the upgrade table, and
    // a flag takes the place of the member pointer because the general has one method for both
    // directions.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const int nUpgrade = UpgradeIndex(args[i]);
        Check(script, nUpgrade >= 0, pszFunction, "iUpgradeIndex >= 0");
        general.SetUpgradeAvailable(nUpgrade, bAvailable);
    }
}

std::string SetBuildingAvailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetBuildingAvailableCB";
    COUNT_RULE(>= 2);
    // The general is found before any name is read: for a player without one, only the player is
    // reported and the class names go unchecked.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        ForEachNamedClass(script, FUNCTION, args, *pGeneral, &CAIGeneral::SetBuildingAvailable);
    return std::string();
}

std::string SetBuildingUnavailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetBuildingUnavailableCB";
    COUNT_RULE(>= 2);
    // Differs from SetBuildingAvailableCB only in the member handed over; the names are read and
    // reported by the same loop.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        ForEachNamedClass(script, FUNCTION, args, *pGeneral, &CAIGeneral::SetBuildingUnavailable);
    return std::string();
}

std::string SetAllBuildingsUnavailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAllBuildingsUnavailableCB";
    COUNT_RULE(== 1);
    // Shares one method with SetAllBuildingsAvailableCB; false closes the buildings.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->SetAllBuildingsAvailable(false);
    return std::string();
}

std::string SetAllBuildingsAvailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAllBuildingsAvailableCB";
    COUNT_RULE(== 1);
    // The player is the only argument: no class names are read, so only a missing general can be
    // reported besides the count.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->SetAllBuildingsAvailable(true);
    return std::string();
}

std::string SetUpgradeAvailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetUpgradeAvailableCB";
    COUNT_RULE(>= 2);
    // The last argument is the state given to each upgrade named; SetUpgradeUnavailableCB passes
    // false through the same loop.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        ForEachNamedUpgrade(script, FUNCTION, args, *pGeneral, true);
    return std::string();
}

std::string SetUpgradeUnavailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetUpgradeUnavailableCB";
    COUNT_RULE(>= 2);
    // As with the buildings, a missing general ends the call before the upgrade names are looked
    // up.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        ForEachNamedUpgrade(script, FUNCTION, args, *pGeneral, false);
    return std::string();
}

std::string SetAllUpgradesUnavailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAllUpgradesUnavailableCB";
    COUNT_RULE(== 1);
    // The flag is the only difference from SetAllUpgradesAvailableCB, so a change to one of the
    // two usually belongs in both.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->SetAllUpgradesAvailable(false);
    return std::string();
}

std::string SetAllUpgradesAvailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAllUpgradesAvailableCB";
    COUNT_RULE(== 1);
    // This goes through the availability methods only; AllUpgradesCB is the callback that adds the
    // upgrades themselves.
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->SetAllUpgradesAvailable(true);
    return std::string();
}

std::string AllUpgradesCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AllUpgradesCB";
    // Stops at a missing world or manager, which FindRivals has reported. Without this return
    // FindGeneral would report the same lack a second time as a missing general.
    if (FindRivals(script, FUNCTION) == nullptr)
        return std::string();
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    // A missing table ends the call without a report. Otherwise each button of each set is
    // visited: a negative upgrade index is skipped, and HasResearched is asked just before each
    // AddUpgrade, so what the player already has is not added again.
    const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions;
    if (pGeneral == nullptr || pUnits == nullptr)
        return std::string();
    // The table's order, group by group, so that the upgrades apply in the order research would.
    for (int nSet = 0; nSet < pUnits->GetUpgradeSetCount(); ++nSet)
        for (const SUpgradeButton& button : pUnits->GetUpgradeSetAt(nSet)->m_aButtons)
            if (button.m_nUpgrade >= 0 && !pGeneral->HasResearched(button.m_nUpgrade))
                pGeneral->AddUpgrade(button.m_nUpgrade);
    return std::string();
}

std::string SetBirthAvailableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetBirthAvailableCB";
    COUNT_RULE(== 2);
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    // This return has to come before the check below, which asks the general for its present
    // state.
    if (pGeneral == nullptr)
        return std::string();
    // Any number other than 0 means available, so -1 counts like 1.
    const bool bAvailable = ArgInt(args, 1) != 0;
    // In UTF-8 the fixed text takes 66 bytes and two 32-bit numbers at most 11 each; with the
    // closing zero that is 89 of the 96 bytes.
    char szMessage[96];
    std::snprintf(szMessage, sizeof(szMessage), "Скрипт: Повторный вызов SetBirthAvailable(%i, %i).",
                  ArgInt(args, 0), ArgInt(args, 1));
    // Asking for the state that already holds is reported as a repeated call. The comparison must
    // come before SetBirthAvailable, since afterwards the two would be equal on a good call too.
    Check(script, bAvailable != pGeneral->IsBirthAvailable(), FUNCTION,
          "BOOL(in_vecArguments[1].GetInt()) != pAIGeneral->IsBirthAvailable()", szMessage);
    pGeneral->SetBirthAvailable(bAvailable);
    return std::string();
}

std::string SetAdditionalObservationGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAdditionalObservationGroupCB";
    COUNT_RULE(== 1);
    // The number is written straight into the input manager's field without a range check. The
    // input manager is reached through the rival manager, which therefore must have one when this
    // runs.
    if (CAIRivalManager* pRivals = GetRivals())
        GetInputManager(pRivals)->m_nObservationGroup = ArgInt(args, 0);
    return std::string();
}

// Each row ties the name a script writes to the function that serves it. A new callback is out of
// the scripts' reach through this table until it has a row here.
const SBuiltCallback PLAYER_RESOURCE_CALLBACKS[] = {
    {"GetPlayerPosition", GetPlayerPositionCB},
    {"SetGlobalAIMode", SetGlobalAIModeCB},
    {"SetPlayerMode", SetPlayerModeCB},
    {"IsPlayerUnderAttack", IsPlayerUnderAttackCB},
    {"TemporaryTransmutePlayerInto", TemporaryTransmutePlayerIntoCB},
    {"BackUpRealPlayer", BackUpRealPlayerCB},
    {"RotatePlayer", RotatePlayerCB},
    {"GetPlayerLevel", GetPlayerLevelCB},
    {"GetDragonColor", GetDragonColorCB},
    {"AddPlayerSpeed", AddPlayerSpeedCB},
    {"SetResources", SetResourcesCB},
    {"GetResourceQuantity", GetResourceQuantityCB},
    {"SetMaxNumberOfHouses", SetMaxNumberOfHousesCB},
    {"SetBuildingAvailable", SetBuildingAvailableCB},
    {"SetBuildingUnavailable", SetBuildingUnavailableCB},
    {"SetAllBuildingsUnavailable", SetAllBuildingsUnavailableCB},
    {"SetAllBuildingsAvailable", SetAllBuildingsAvailableCB},
    {"SetUpgradeAvailable", SetUpgradeAvailableCB},
    {"SetUpgradeUnavailable", SetUpgradeUnavailableCB},
    {"SetAllUpgradesUnavailable", SetAllUpgradesUnavailableCB},
    {"SetAllUpgradesAvailable", SetAllUpgradesAvailableCB},
    {"SetBirthAvailable", SetBirthAvailableCB},
    {"SetAdditionalObservationGroup", SetAdditionalObservationGroupCB},
    {"AddAllies", AddAlliesCB},
    {"DeleteAllies", DeleteAlliesCB},
    {"AllUpgrades", AllUpgradesCB},
    {"SetEndlessResource", SetEndlessResourceCB},
};
} // namespace

std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetPlayerResourceCallbacks()
{
    // The span refers to the table and copies nothing; that holds because the table has static
    // storage.
    return PLAYER_RESOURCE_CALLBACKS;
}
