// The scripts' callbacks for computer players and construction: making a player's general,
// switching parts of its work off and on, handing units over, and buildings, gates and walls that
// stand at once, without builders.

#include "script/SceneCallbacks.h"
#include "script/UnitCallbackSupport.h"

#include "core/CMatrix3.h"
#include "players/CAIBuilder.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/WallGrid.h"
#include "players/WallPlan.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <vector>

namespace
{
using namespace ScriptCallbacks;

// A flag given as an integer counts as set above 0.
bool ArgFlag(const Args& args, size_t i)
{
    // The test is above 0, not unequal to 0 as a C++ conversion would have it: 1 and 2 set the
    // flag, 0 and -1 clear it.
    return ArgInt(args, i) > 0;
}

// The arguments are the player and the name of its nation. The answer tells whether there is a
// general at the end of the call, not whether this call made it. With no rival manager the general
// stays null, so that case goes through the same check and also gives "0".
std::string CreateAIPlayerCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateAIPlayerCB";
    COUNT_RULE(== 2);
    CAIRivalManager* pRivals = FindRivals(script, FUNCTION);
    CAIGeneral* pGeneral =
        pRivals != nullptr
            ? pRivals->GetOrCreateGeneral(ArgInt(args, 0), GetNationByName(Arg(args, 1).c_str()))
            : nullptr;
    return Check(script, pGeneral != nullptr, FUNCTION, "pAIGeneral") ? "1" : "0";
}

// The player is the second argument here, after the text of the order; the place and one further
// number follow.
std::string AddBuildOrderCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AddBuildOrderCB";
    COUNT_RULE(== 5);
    // The three numbers are tested before the general is looked for, so a bad one gives "0" and
    // leaves the build orders as they were.
    if (!CheckFinite(script, FUNCTION, args, {2, 3, 4}))
        return "0";
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 1));
    if (pGeneral == nullptr)
        return "0";
    pGeneral->AddBuildOrder(Arg(args, 0).c_str(), SPoint2D{ArgFloat(args, 2), ArgFloat(args, 3)},
                            ArgFloat(args, 4));
    return "1";
}

// The player comes first, then a text and two integers, which are handed to the general as they
// stand: no range is tested here.
std::string AddMilitaryCustomCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AddMilitaryCustomCB";
    COUNT_RULE(== 4);
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    pGeneral->AddMilitaryCustom(Arg(args, 1).c_str(), ArgInt(args, 2), ArgInt(args, 3));
    return "1";
}

// The answer is empty text whether or not the player has a general, so a script can't tell from it
// that the switch took effect.
std::string SetDisableBuildCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetDisableBuildCB";
    COUNT_RULE(== 2);
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->GetBuildChief().SetDisableBuild(ArgFlag(args, 1));
    return std::string();
}

std::string SetBuildersCountCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetBuildersCountCB";
    COUNT_RULE(== 2);
    const int nCount = ArgInt(args, 1);
    Check(script, nCount >= 0, FUNCTION, "iCount >= 0");
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0)))
        pGeneral->GetBuildChief().SetBuildersCount(nCount);
    return std::string();
}

// The flag stands between the player and the resource name: player, flag, resource.
std::string SetDisableProviderCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetDisableProviderCB";
    COUNT_RULE(== 3);
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    const int nResource = GetResourceTypeByName(Arg(args, 2).c_str());
    // The resource is checked after the general is known to exist, so a call for a player without
    // one doesn't report the resource as well. A name that gives 0 stops here and switches
    // nothing.
    if (pGeneral != nullptr && Check(script, nResource != 0, FUNCTION, "Res != rNONE"))
        pGeneral->SetDisableProvider(ArgFlag(args, 1), nResource);
    return std::string();
}

// Failure gives "0" and success gives empty text, unlike AddBuildOrderCB, which answers "1" on
// success. SetDisableFortressCB and SetGateDisableCB answer in the same way.
std::string SetDisableDefenderCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetDisableDefenderCB";
    COUNT_RULE(== 2);
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    // The field is kept at 0 or 1 whatever integer the script gave: 5 is stored as 1, -1 as 0.
    pGeneral->m_bDisableDefender = ArgFlag(args, 1) ? 1 : 0;
    return std::string();
}

std::string SetDisableFortressCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetDisableFortressCB";
    COUNT_RULE(== 2);
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    pGeneral->SetDisableFortress(ArgFlag(args, 1));
    return std::string();
}

std::string SetGateDisableCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetGateDisableCB";
    COUNT_RULE(== 2);
    CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    pGeneral->SetGatesDisabled(ArgFlag(args, 1));
    return std::string();
}

// This switch is set on units, not on a player: the first argument is a list of entity ids, and
// the flag is written to the AI of those units.
std::string SetDisableGeneralCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetDisableGeneralCB";
    COUNT_RULE(== 2);
    CEntityVector vecEntities;
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    const uint8_t bDisable = ArgFlag(args, 1) ? 1 : 0;
    for (int i = 0; i < vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = vecEntities.GetAt(i);
        // A unit that is dead, dying or without an AI is passed over, and the rest of the list
        // still gets the flag. The death test stands first so that a dead unit isn't asked for its
        // AI.
        if (!EntityRefs::IsDeadOrDying(pEntity) && pEntity->GetAI() != nullptr)
            pEntity->GetAI()->m_bDisableGeneral = bDisable;
    }
    return std::string();
}

// The first argument is the player who gives, the second the one who receives. The giver's general
// is looked up here; the receiver is passed on as a bare number for GiveAllUnitsTo to deal with.
std::string AllUnitsToNewGeneralCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AllUnitsToNewGeneralCB";
    COUNT_RULE(== 2);
    if (CAIGeneral* pGeneral = FindGeneral(script, FUNCTION, ArgInt(args, 0), "pAIGeneralFrom"))
        pGeneral->GiveAllUnitsTo(ArgInt(args, 1));
    return std::string();
}

// The rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1) of a heading in degrees.
CMatrix3 HeadingOrientation(float fDegrees)
{
    CMatrix3 mOrientation;
    // The factor is pi / 180, from degrees to radians: a heading of 90 becomes about 1.5708, and
    // the first two rows come out near (0, 1, 0) and (-1, 0, 0).
    mOrientation.SetRotationZ(fDegrees * 0.017453292f);
    return mOrientation;
}

// Null gives empty text, which lets the build callbacks pass their result straight in: a script
// reads a failed build as an empty id.
std::string IdText(const CEntity* pEntity)
{
    return pEntity != nullptr ? CScript::MakeUnsignedText(pEntity->m_dwId) : std::string();
}

// BuildBuilding and BuildBuildingWithCrew share their arguments: type, player, x, y, heading.
CEntity* BuildFromArguments(CScript& script, const char* pszFunction, const Args& args)
{
    CAIRivalManager* pRivals = FindRivals(script, pszFunction);
    if (pRivals == nullptr)
        return nullptr;
    // The place is used as the script gave it, without the snap to the wall grid that BuildGateCB
    // makes.
    return pRivals->BuildBuilding(UnitTypeIndex(Arg(args, 0)), ArgFloat(args, 2), ArgFloat(args, 3),
                                  HeadingOrientation(ArgFloat(args, 4)), ArgInt(args, 1), false);
}

std::string BuildBuildingCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::BuildBuildingCB";
    COUNT_RULE(== 5);
    return IdText(BuildFromArguments(script, FUNCTION, args));
}

std::string BuildBuildingWithCrewCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::BuildBuildingWithCrewCB";
    COUNT_RULE(== 5);
    CEntity* pBuilding = BuildFromArguments(script, FUNCTION, args);
    // A building that isn't null means BuildFromArguments got past its own test for the manager,
    // which is what the call on GetRivals() relies on. The crew needs the building to exist first.
    if (pBuilding != nullptr)
        GetRivals()->AddCrew(pBuilding, ArgInt(args, 1));
    return IdText(pBuilding);
}

// The arguments are player, type, x and y. There is no heading, because the orientation comes from
// the wall grid.
std::string BuildGateCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::BuildGateCB";
    COUNT_RULE(== 4);
    CAIRivalManager* pRivals = FindRivals(script, FUNCTION);
    const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions;
    if (pRivals == nullptr || pUnits == nullptr)
        return std::string();
    const int nGate = UnitTypeIndex(Arg(args, 1));
    // A negative index must stop here, before it is used to look up a description below.
    if (nGate < 0)
        return std::string();
    SWallGridSnap snap;
    // The snap supplies the place, the orientation and the diagonal flag, so it has to come before
    // the choice of variant, which depends on that flag.
    SnapToWallGrid({ArgFloat(args, 2), ArgFloat(args, 3)}, snap);
    // A gate that names no base gate is its own base; the variant is the one whose diagonal flag
    // fits the piece, the base itself when it fits.
    const int nBase =
        pUnits->GetDescription(nGate)->m_nWallGate >= 0 ? pUnits->GetDescription(nGate)->m_nWallGate : nGate;
    int nVariant = pUnits->FindWallForGate(nBase, snap.m_bDiagonal);
    // The base is tried when the search finds no variant. With a diagonal snap and a base whose
    // flag is 0, the comparison is false == true, so nVariant stays -1 and nothing is built; with
    // a straight snap the same base is taken.
    if (nVariant < 0)
        nVariant = (pUnits->GetDescription(nBase)->m_bWallDiagonal != 0) == snap.m_bDiagonal ? nBase : -1;
    if (nVariant < 0)
        return std::string();
    return IdText(pRivals->BuildBuilding(nVariant, snap.m_ptPlace.x, snap.m_ptPlace.y, snap.m_mOrientation,
                                         ArgInt(args, 0), false));
}

// The arguments are player, type, then x and y of one end and of the other. The wall is made in
// two steps: PlanWall fills the list of placements, and PlaceWall turns that list into pieces.
std::string BuildWallCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::BuildWallCB";
    COUNT_RULE(== 6);
    CAIRivalManager* pRivals = FindRivals(script, FUNCTION);
    if (pRivals == nullptr)
        return std::string();
    const int nPlayer = ArgInt(args, 0);
    std::vector<SWallPlacement> aPlacements;
    // A plan that fails ends the call before a piece is placed, and the script gets empty text.
    if (!pRivals->PlanWall({ArgFloat(args, 2), ArgFloat(args, 3)}, {ArgFloat(args, 4), ArgFloat(args, 5)},
                           nPlayer, &aPlacements, nullptr, nullptr, false))
        return std::string();
    CEntityVector vecPieces;
    pRivals->PlaceWall(aPlacements, UnitTypeIndex(Arg(args, 1)), nPlayer, vecPieces, false, false);
    std::string strIds;
    for (int i = 0; i < vecPieces.GetSize(); ++i)
    {
        // The separator goes in front of an id once the text holds something, so pieces 12, 13 and
        // 14 give "12, 13, 14", and a wall without pieces gives empty text.
        if (!strIds.empty())
            strIds += ", ";
        strIds += IdText(vecPieces.GetAt(i));
    }
    return strIds;
}

// The names on the left pair with the functions above. A new callback needs a row here to be part
// of what GetPlayerConstructionCallbacks hands out.
const SBuiltCallback PLAYER_CONSTRUCTION_CALLBACKS[] = {
    {"CreateAIPlayer", CreateAIPlayerCB},
    {"AddBuildOrder", AddBuildOrderCB},
    {"AddMilitaryCustom", AddMilitaryCustomCB},
    {"SetDisableBuild", SetDisableBuildCB},
    {"SetBuildersCount", SetBuildersCountCB},
    {"SetDisableProvider", SetDisableProviderCB},
    {"SetDisableDefender", SetDisableDefenderCB},
    {"SetDisableFortress", SetDisableFortressCB},
    {"SetGateDisable", SetGateDisableCB},
    {"SetDisableGeneral", SetDisableGeneralCB},
    {"AllUnitsToNewGeneral", AllUnitsToNewGeneralCB},
    {"BuildBuilding", BuildBuildingCB},
    {"BuildBuildingWithCrew", BuildBuildingWithCrewCB},
    {"BuildGate", BuildGateCB},
    {"BuildWall", BuildWallCB},
};
} // namespace

// The span is a view of the static table, not a copy; it stays valid because the table lives as
// long as the program, and its length follows the number of rows.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetPlayerConstructionCallbacks()
{
    return PLAYER_CONSTRUCTION_CALLBACKS;
}
