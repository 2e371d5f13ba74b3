// The scripts' callbacks for the campaign: the areas of the strategic map, their availability and
// travel, the records left for areas not being played, the store of units kept from one mission to
// the next, and the town queries, which answer fixed results since no town objects exist.

#include "script/SceneCallbacks.h"
#include "script/UnitCallbackSupport.h"

#include "core/CMatrix3.h"
#include "core/PlainName.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CampaignHost.h"
#include "script/ScriptServices.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <strings.h>

namespace
{
using namespace ScriptCallbacks;

// Reports a missing map and still returns the null, so each callback decides for itself how to
// answer. Most return their empty or zero answer at once.
CGlobalWorld* FindMap(CScript& script, const char* pszFunction)
{
    Check(script, g_pGlobalWorld != nullptr, pszFunction, "g_pApp->m_pGlobalWorld");
    return g_pGlobalWorld;
}

// The area of the name; none is reported with the message, the name in place of its "%s".
CArea* FindArea(CScript& script, const char* pszFunction, const std::string& strName, const char* pszMessage)
{
    // A missing map is treated like an unknown name, so this may be called without one; callers
    // that then use g_pGlobalWorld must have tested FindMap first.
    CArea* pArea = g_pGlobalWorld != nullptr ? g_pGlobalWorld->FindAreaByName(strName) : nullptr;
    if (pArea == nullptr)
    {
        std::string strMessage(pszMessage);
        // The name is put in by a plain text replacement, not by a format call, so percent signs
        // in a script's argument stay ordinary characters. Only the first "%s" is replaced, and
        // the name is cut to 64 characters.
        const size_t nAt = strMessage.find("%s");
        if (nAt != std::string::npos)
            strMessage.replace(nAt, 2, strName.substr(0, 64));
        Check(script, false, pszFunction, "pArea", strMessage);
    }
    return pArea;
}

// Compares pointers, not names, and is false while there is no map. CreateEntityInAreaCB uses it
// to choose between spawning an entity and leaving a record.
bool IsCurrent(const CArea* pArea)
{
    return g_pGlobalWorld != nullptr && g_pGlobalWorld->m_pCurrentArea == pArea;
}

// The common body of GetNumberOfMonsters and GetNumberOfHumans, with bMonster choosing the count.
// A missing map or an unknown area answers "0" after its report, so a script cannot tell that from
// an area that is really empty.
std::string CountCB(CScript& script, const Args& args, const char* pszFunction, const char* pszMessage,
                    bool bMonster)
{
    Check(script, args.size() == 1, pszFunction, "in_vecArguments.GetSize() == 1");
    if (FindMap(script, pszFunction) == nullptr)
        return "0";
    const CArea* pArea = FindArea(script, pszFunction, Arg(args, 0), pszMessage);
    if (pArea == nullptr)
        return "0";
    return CScript::MakeUnsignedText(
        static_cast<uint32_t>(bMonster ? pArea->GetNumberOfMonsters() : pArea->GetNumberOfHumans()));
}

std::string GetNumberOfMonstersCB(CScript& script, void*, Args& args)
{
    return CountCB(script, args, "CMissionScriptManager::GetNumberOfMonstersCB",
                   "Ошибка в скрипте (GetNumberOfMonsters): Area \"%s\" не найдена.", true);
}

std::string GetNumberOfHumansCB(CScript& script, void*, Args& args)
{
    return CountCB(script, args, "CMissionScriptManager::GetNumberOfHumansCB",
                   "Ошибка в скрипте (GetNumberOfHumans): Area \"%s\" не найдена.", false);
}

// The lair and town queries: their checks, then the fixed answer.
std::string FixedAreaAnswer(CScript& script, const Args& args, const char* pszFunction,
                            const char* pszMessage, const char* pszAnswer)
{
    Check(script, args.size() == 1, pszFunction, "in_vecArguments.GetSize() == 1");
    if (FindMap(script, pszFunction) == nullptr)
        return pszAnswer;
    // An unknown name is not the end here: the current area stands in, and a second report follows
    // only when there is none either. g_pGlobalWorld can be read because the FindMap test above
    // has already returned when it is null. The answer is the same on every path.
    if (FindArea(script, pszFunction, Arg(args, 0), pszMessage) == nullptr)
        Check(script, g_pGlobalWorld->m_pCurrentArea != nullptr, pszFunction, "pArea");
    return pszAnswer;
}

std::string GetNumberOfLairsCB(CScript& script, void*, Args& args)
{
    return FixedAreaAnswer(script, args, "CMissionScriptManager::GetNumberOfLairsCB",
                           "Ошибка в скрипте (GetNumberOfLairs): Area \"%s\" не найдена.", "0");
}

std::string GetTownHealthCB(CScript& script, void*, Args& args)
{
    return FixedAreaAnswer(script, args, "CMissionScriptManager::GetTownHealthCB",
                           "Ошибка в скрипте (GetTownHealth): Area \"%s\" не найдена.", "0");
}

// HostileTown, FriendlyTown and NeutralTown: the named area (or the current one) must have a town.
std::string TownStanceCB(CScript& script, const Args& args, const char* pszFunction, const char* pszName)
{
    Check(script, args.size() == 1, pszFunction, "in_vecArguments.GetSize() == 1");
    if (FindMap(script, pszFunction) == nullptr)
        return std::string();
    // The message is a temporary string that lives until the end of this whole statement, long
    // enough for FindArea, which makes its own copy. The "%s" must stay in the text for FindArea
    // to fill in.
    const CArea* pArea =
        FindArea(script, pszFunction, Arg(args, 0),
                 (std::string("Ошибка в скрипте (") + pszName + "): Area \"%s\" не найдена.").c_str());
    if (pArea == nullptr)
    {
        // The unknown name has been reported by now; the current area is tried in its place, and
        // only when that is missing too does the callback stop before the town check.
        pArea = g_pGlobalWorld->m_pCurrentArea;
        if (!Check(script, pArea != nullptr, pszFunction, "pArea"))
            return std::string();
    }
    // No area holds a town object: the check always reports.
    Check(script, false, pszFunction, "pArea->m_pTown",
          std::string(pszName) + " в скрипте при отсутствии города.");
    return std::string();
}

std::string HostileTownCB(CScript& script, void*, Args& args)
{
    return TownStanceCB(script, args, "CMissionScriptManager::HostileTownCB", "HostileTown");
}

std::string FriendlyTownCB(CScript& script, void*, Args& args)
{
    return TownStanceCB(script, args, "CMissionScriptManager::FriendlyTownCB", "FriendlyTown");
}

std::string NeutralTownCB(CScript& script, void*, Args& args)
{
    return TownStanceCB(script, args, "CMissionScriptManager::NeutralTownCB", "NeutralTown");
}

// Answers "0" without looking at the map, so it gives no report when no campaign is loaded.
std::string IsTownUnderAttackCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsTownUnderAttackCB";
    COUNT_RULE(== 0);
    return "0";
}

// The argument is counted but not looked up: unlike GetTownHealth, a wrong area name passes here
// without a message.
std::string GetTownLevelCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetTownLevelCB";
    COUNT_RULE(== 1);
    return "0";
}

std::string AreThereMonstersOrLairsInTheAreasWithOurTownsCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION =
        "CMissionScriptManager::AreThereMonstersOrLairsInTheAreasWithOurTownsCB";
    COUNT_RULE(== 0);
    // Called only for its report of a missing map; the returned pointer is not needed, as the
    // answer is "0" either way.
    FindMap(script, FUNCTION);
    return "0";
}

std::string SetAreaAvailabilityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAreaAvailabilityCB";
    COUNT_RULE(== 2);
    if (FindMap(script, FUNCTION) == nullptr)
        return std::string();
    // Only the exact text "1" opens: "true" closes.
    if (CArea* pArea = FindArea(script, FUNCTION, Arg(args, 0), "Ошибка в скрипте: Area \"%s\" не найдена."))
        pArea->SetAvailability(Arg(args, 1) == "1");
    return std::string();
}

// Applies one setting to all areas of the map, the current one included. As in
// SetAreaAvailabilityCB, any text other than "1" closes them.
std::string SetAllAreasAvailabilityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetAllAreasAvailabilityCB";
    COUNT_RULE(== 1);
    if (CGlobalWorld* pMap = FindMap(script, FUNCTION))
        for (int i = 0; i < pMap->GetAreaCount(); ++i)
            pMap->GetArea(i)->SetAvailability(Arg(args, 0) == "1");
    return std::string();
}

// Sets one flag for the whole map, apart from the availability of single areas, which stays as it
// was. DisableAreaTravelCB clears the same flag, and calling either twice changes nothing more.
std::string EnableAreaTravelCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::EnableAreaTravelCB";
    COUNT_RULE(== 0);
    if (CGlobalWorld* pMap = FindMap(script, FUNCTION))
        pMap->m_bTravelEnabled = true;
    return std::string();
}

std::string DisableAreaTravelCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::DisableAreaTravelCB";
    COUNT_RULE(== 0);
    if (CGlobalWorld* pMap = FindMap(script, FUNCTION))
        pMap->m_bTravelEnabled = false;
    return std::string();
}

std::string TeleportPlayerToAreaCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::TeleportPlayerToAreaCB";
    COUNT_RULE(== 1);
    // The name becomes a folder and file name: one that could leave the areas' folder is refused
    // here, before it is queued.
    const std::string& strName = Arg(args, 0);
    // The name check comes before the host test, so a bad name is reported even when no host is
    // there to receive the request. The name is not compared with the areas of the map here.
    if (Check(script, IsPlainName(strName), FUNCTION, "IsPlainName(strArea)",
              "Script TeleportPlayerToArea: area name \"" + strName.substr(0, 64) + "\" refused") &&
        g_pCampaignHost != nullptr)
        g_pCampaignHost->RequestLoadArea(strName.c_str());
    return std::string();
}

std::string GetCurrentAreaCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetCurrentAreaCB";
    COUNT_RULE(== 0);
    const CGlobalWorld* pMap = FindMap(script, FUNCTION);
    // The order matters: m_pCurrentArea can only be read once the map is known to exist. A missing
    // map and a missing current area both give "", each with its own report.
    if (pMap == nullptr ||
        !Check(script, pMap->m_pCurrentArea != nullptr, FUNCTION, "g_pApp->m_pGlobalWorld->m_pCurrentArea"))
        return std::string();
    return pMap->m_pCurrentArea->GetName();
}

std::string OpenMapCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::OpenMapCB";
    COUNT_RULE(== 3);
    // All three numbers are tested before any of them is handed on, so a failed check means the
    // host is not called at all.
    if (!CheckFinite(script, FUNCTION, args, {0, 1, 2}))
        return std::string();
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->OpenMap(ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2));
    return std::string();
}

std::string StoreInterMissionUnitsLongtermCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::StoreInterMissionUnitsLongtermCB";
    COUNT_RULE(== 0);
    // True selects the long-term store, which RestoreInterMissionUnitsLongtermCB reads back;
    // TerminateScriptCB passes false to the same method.
    Data(pUser).m_pManager->StoreInterMissionUnits(true);
    return std::string();
}

// Copies each long-term record not yet taken into the short-term list. The originals stay where
// they are and are only marked, so a second call adds nothing for them: of three records with one
// already taken, two are copied, and on the next call none.
std::string RestoreInterMissionUnitsLongtermCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::RestoreInterMissionUnitsLongtermCB";
    COUNT_RULE(== 0);
    CMissionScriptManager& manager = *Data(pUser).m_pManager;
    for (const std::unique_ptr<SInterMissionUnit>& pUnit : manager.m_aLongTermUnits)
        if (!pUnit->m_bTaken)
        {
            // The mark is set on the original before the copy is made, so the copy starts out
            // marked too and has to be reset below.
            pUnit->m_bTaken = true;
            manager.m_aShortTermUnits.push_back(std::make_unique<SInterMissionUnit>(*pUnit));
            // The copy is a fresh record: not taken, and its ammunition stays with the long-term one.
            manager.m_aShortTermUnits.back()->m_bTaken = false;
            manager.m_aShortTermUnits.back()->m_mapAmmunition.clear();
        }
    return std::string();
}

// Counts the short-term records of one unit type. Long-term units are not counted until
// RestoreInterMissionUnitsLongtermCB has copied them over.
std::string GetInterMissionUnitsNumberCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetInterMissionUnitsNumberCB";
    COUNT_RULE(== 2);
    const int32_t nType = UnitTypeIndex(Arg(args, 0));
    Check(script, nType >= 0, FUNCTION, "dwUnitDescID != DWORD(-1)",
          "Script: GetInterMissionUnitsNumber: unit \"" + Arg(args, 0).substr(0, 64) + "\" not found.");
    const CMissionScriptManager& manager = *Data(pUser).m_pManager;
    // A mission started straight from the start-mission setting has no units yet: the script's
    // default stands in for them.
    if (args.size() == 2 && !manager.m_strStartMission.IsEmpty() && manager.m_aShortTermUnits.empty())
        return Arg(args, 1);
    uint32_t nCount = 0;
    for (const std::unique_ptr<SInterMissionUnit>& pUnit : manager.m_aShortTermUnits)
        nCount += pUnit->m_nUnitType == nType ? 1u : 0u;
    return CScript::MakeUnsignedText(nCount);
}

// Changes the type index of each short-term record of the old type and leaves the rest of the
// record alone. Long-term records keep the old type, so units restored from there later need
// another call.
std::string RenameInterMissionUnitCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::RenameInterMissionUnitCB";
    COUNT_RULE(== 2);
    // Both names are turned into indexes once, before the loop, since the records hold indexes and
    // not names.
    const int32_t nOld = UnitTypeIndex(Arg(args, 0)), nNew = UnitTypeIndex(Arg(args, 1));
    for (std::unique_ptr<SInterMissionUnit>& pUnit : Data(pUser).m_pManager->m_aShortTermUnits)
        if (pUnit->m_nUnitType == nOld)
            pUnit->m_nUnitType = nNew;
    return std::string();
}

// Returns "1" or "0" for success and passes the position back by overwriting arguments 1 and 2,
// which works because args is a reference to the caller's list. On "0" both are left as they were.
std::string GetTownPositionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetTownPositionCB";
    COUNT_RULE(== 3);
    const CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    SPoint2D ptTown{0.0f, 0.0f};
    // The null test must come first, as FindGeneral may return none for the id given.
    if (pGeneral == nullptr || !pGeneral->GetTownPosition(ptTown))
        return "0";
    // The sizes are tested again because a wrong count is reported but may still reach this point;
    // writing to a missing element would go past the end of the list.
    if (args.size() > 1)
        args[1] = MakeFloatText(ptTown.x);
    if (args.size() > 2)
        args[2] = MakeFloatText(ptTown.y);
    return "1";
}

// Works in two ways. For an area that is not being played it only leaves a record in that area's
// m_aScriptEntities; for the current area it spawns the entity at once. The side named in argument
// 2 is used only for the record.
std::string CreateEntityInAreaCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateEntityInAreaCB";
    COUNT_RULE(== 5);
    if (FindMap(script, FUNCTION) == nullptr)
        return std::string();
    CArea* pArea =
        FindArea(script, FUNCTION, Arg(args, 0), "Script CreateEntityInArea: Area \"%s\" не существует!");
    if (pArea == nullptr)
        return std::string();
    const float x = ArgFloat(args, 3), y = ArgFloat(args, 4);
    if (!IsCurrent(pArea))
    {
        CArea::SAreaEntity entity;
        // The record holds the unit as an index, while the spawn further down takes the name
        // itself.
        entity.m_nUnitType = UnitTypeIndex(Arg(args, 1));
        entity.m_fX = x;
        entity.m_fY = y;
        // Only the word "Monster", in any case, sets the mark; all other texts, the empty one
        // included, give 0.
        entity.m_bMonster = strcasecmp(Arg(args, 2).c_str(), "Monster") == 0 ? 1 : 0;
        pArea->m_aScriptEntities.push_back(entity);
        return std::string();
    }
    // The heading is drawn whatever the creation's fate, so that a replay draws the same numbers.
    CMatrix3 mOrientation;
    // Maps the draw to an angle in radians, a full turn being 32768 steps: a draw of 8192 gives
    // about 1.5708, a quarter turn. The branch for other areas has returned by now and draws
    // nothing.
    mOrientation.SetRotationZ(static_cast<float>(NextRandom()) * 6.2831855f / 32768.0f);
    CVector3 vAt(x, y, 0.0f);
    if (g_pWorld != nullptr && g_pWorld->m_pLandscape != nullptr)
        vAt.z = g_pWorld->m_pLandscape->GetHeight(vAt);
    CEntity* pEntity =
        SpawnEntityByName(Arg(args, 1).c_str(), 0, vAt, mOrientation, false, false, true, false, false);
    // After a failed spawn the callback must stop here, since the lines below write through
    // pEntity.
    if (!Check(script, pEntity != nullptr, FUNCTION, "0"))
        return std::string();
    pEntity->m_dwEntityFlags |= efOBJECT_COMPONENT_MARK;
    // The id, not the pointer, is added to the calling script's own list, so the list holds no
    // pointer that would dangle once the entity is gone.
    Data(pUser).m_vecEntities.push_back(static_cast<int32_t>(pEntity->m_dwId));
    return std::string();
}

// Pairs each script name with its function. The town queries that have only fixed answers are
// listed like the others, so they are bound to real functions that check their arguments.
const SBuiltCallback CAMPAIGN_CALLBACKS[] = {
    {"GetNumberOfLairs", GetNumberOfLairsCB},
    {"GetNumberOfMonsters", GetNumberOfMonstersCB},
    {"GetNumberOfHumans", GetNumberOfHumansCB},
    {"SetAreaAvailability", SetAreaAvailabilityCB},
    {"SetAllAreasAvailability", SetAllAreasAvailabilityCB},
    {"DisableAreaTravel", DisableAreaTravelCB},
    {"EnableAreaTravel", EnableAreaTravelCB},
    {"IsTownUnderAttack", IsTownUnderAttackCB},
    {"TeleportPlayerToArea", TeleportPlayerToAreaCB},
    {"GetTownLevel", GetTownLevelCB},
    {"GetTownHealth", GetTownHealthCB},
    {"GetCurrentArea", GetCurrentAreaCB},
    {"OpenMap", OpenMapCB},
    {"HostileTown", HostileTownCB},
    {"FriendlyTown", FriendlyTownCB},
    {"NeutralTown", NeutralTownCB},
    {"AreThereMonstersOrLairsInTheAreasWithOurTowns", AreThereMonstersOrLairsInTheAreasWithOurTownsCB},
    {"GetTownPosition", GetTownPositionCB},
    {"CreateEntityInArea", CreateEntityInAreaCB},
    {"StoreInterMissionUnitsLongterm", StoreInterMissionUnitsLongtermCB},
    {"RestoreInterMissionUnitsLongterm", RestoreInterMissionUnitsLongtermCB},
    {"GetInterMissionUnitsNumber", GetInterMissionUnitsNumberCB},
    {"RenameInterMissionUnit", RenameInterMissionUnitCB},
};
} // namespace

// The table is local to this file, and this is how other code reaches it. The span points at
// static storage, so it may be kept for the whole run.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetCampaignCallbacks()
{
    return CAMPAIGN_CALLBACKS;
}
