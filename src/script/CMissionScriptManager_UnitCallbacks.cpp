// The scripts' callbacks for creating, destroying, querying, grouping, changing, ordering and carrying
// units: the table that joins the files' own, the helpers they share, and the callbacks that put
// entities into the world and take them out.

#include "script/UnitCallbackSupport.h"

#include "control/CAIInputManager.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "effects/CGrimReaper.h"
#include "landscape/CLandscape.h"
#include "players/CAICommander.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ScriptCallbacks
{
// Null until a world exists, and also null when the world has no rival manager, so callers test
// the result before they use it.
CAIRivalManager* Rivals()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

// Passes on the null from Rivals(), so one test of the result covers a missing world, a missing
// manager and a player for whom no general came back.
CAIGeneral* GeneralOf(int32_t nPlayer)
{
    CAIRivalManager* pRivals = Rivals();
    return pRivals != nullptr ? pRivals->GetGeneral(nPlayer) : nullptr;
}

// Id 0 means "no entity" and is turned away before the lookup. Scripts hold ids as signed numbers
// while the registry takes unsigned ones; the cast keeps the bits, so an id above 2147483647 that
// reached the script as a negative number finds its entity again.
CEntity* FindEntity(int32_t nId)
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    if (pRegistry == nullptr || nId == 0)
        return nullptr;
    return static_cast<CEntity*>(pRegistry->FindEntity(static_cast<uint32_t>(nId)));
}

// Reads the flag straight from the entity, so the pointer must not be null; IsLiving is the form
// that also takes null.
bool IsDead(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efDEAD) != 0;
}

// The order of the tests matters: null has to be ruled out before the two reads that follow. An
// entity already removed counts as not living even when its dead flag is clear.
bool IsLiving(const CEntity* pEntity)
{
    return pEntity != nullptr && !pEntity->IsRemoved() && !IsDead(pEntity);
}

// True for a network host and for a game without a network alike, since only the client role is
// excluded.
bool IsSimulationSide()
{
    return !CEntity::IsNetClient();
}

// Gives ids in list order with a comma and a space between them: {12, 7} becomes "12, 7", and an
// empty list gives an empty text.
std::string JoinIds(const std::vector<uint32_t>& aIds)
{
    // Each id straight into the text: a group of hundreds makes no text of its own per member.
    std::string strText;
    // Eight characters per id is an estimate, enough for six digits and the separator; longer ids
    // only make the text grow once more.
    strText.reserve(aIds.size() * 8);
    // The largest 32-bit id has ten digits, so to_chars cannot run out of room and its error code
    // needs no test. It writes no terminator, which is why the append below takes the end pointer.
    char acDigits[16];
    for (uint32_t dwId : aIds)
    {
        if (!strText.empty())
            strText += ", ";
        const std::to_chars_result result = std::to_chars(acDigits, acDigits + sizeof(acDigits), dwId);
        strText.append(acDigits, result.ptr);
    }
    return strText;
}

// Copies the ids out and leaves the formatting to the overload above, so both give the same text.
// Entries are read without a null test, so the vector must hold none.
std::string JoinIds(const CEntityVector& vecEntities)
{
    std::vector<uint32_t> aIds;
    aIds.reserve(static_cast<size_t>(vecEntities.GetSize()));
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        aIds.push_back(vecEntities.GetAt(i)->m_dwId);
    return JoinIds(aIds);
}

// Tests only the listed positions and stops at the first bad one, whose number goes into the
// report: a NaN at position 3 is reported as "std::isfinite(in_vecArguments[3])". Positions past
// the end of the arguments are skipped, so optional arguments may be listed too.
bool CheckFinite(CScript& script, const char* pszFunction, const Args& args,
                 std::initializer_list<size_t> aPositions)
{
    for (size_t i : aPositions)
        if (i < args.size() && !std::isfinite(ArgFloat(args, i)))
        {
            const std::string strExpression = "std::isfinite(in_vecArguments[" + std::to_string(i) + "])";
            Check(script, false, pszFunction, strExpression.c_str());
            return false;
        }
    return true;
}

// Results go back by overwriting the argument in place; a position the script did not pass is left
// alone, so the list never grows.
void WriteOut(Args& args, size_t i, float fValue)
{
    if (i < args.size())
        args[i] = MakeFloatText(fValue);
}

// The world is tested first so that the report names what is really missing: Rivals() is null in
// both cases and could not tell them apart.
bool CheckWorldAndRivals(CScript& script, const char* pszFunction)
{
    if (!Check(script, g_pWorld != nullptr, pszFunction, "g_pApp->m_pWorld"))
        return false;
    return Check(script, Rivals() != nullptr, pszFunction, "g_pApp->m_pWorld->m_pAIRivalManager");
}
} // namespace ScriptCallbacks

namespace
{
using namespace ScriptCallbacks;

// The first stored unit of the type not taken yet, now taken; null when there is none.
SInterMissionUnit* TakeStoredUnit(CMissionScriptManager& manager, int32_t nType)
{
    // The taken mark makes a second call for the same type go on to the next record, so two units
    // do not share one past. The record stays owned by the manager's list; the caller only borrows
    // the pointer.
    for (auto& pUnit : manager.m_aShortTermUnits)
        if (!pUnit->m_bTaken && pUnit->m_nUnitType == nType)
        {
            pUnit->m_bTaken = true;
            return pUnit.get();
        }
    return nullptr;
}

// A unit kept from an earlier mission gets back its experience, full health, upgrades, selection
// groups and ammunition. The record comes from a saved game: ids the tables do not know and groups
// outside 1 to 10 are reported and left out.
void RestoreStoredUnit(CScript& script, const char* pszFunction, CEntity* pEntity,
                       const SInterMissionUnit& unit)
{
    // May be null for an entity without AI; experience and ammunition are then left out, while
    // health, upgrades and groups are still restored.
    CAICinematic* pAI = pEntity->GetAICinematic();
    if (pAI != nullptr)
        pAI->SetExperienceAndLevel(static_cast<int>(unit.m_fExperience), unit.m_nLevel);
    pEntity->SetSoulHP(pEntity->GetMaxHP());
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    // A bad entry costs only itself: the loop goes on with the next upgrade. The table pointer is
    // tested first because the count is read through it.
    for (int32_t nUpgrade : unit.m_aUpgrades)
        if (Check(script, pTypes != nullptr && nUpgrade >= 0 && nUpgrade < pTypes->GetUpgradeCount(),
                  pszFunction, "nUpgrade < GetUpgradeCount()"))
            pEntity->ApplyUpgrade(nUpgrade);
    CAIRivalManager* pRivals = Rivals();
    for (int32_t nGroup : unit.m_aGroupNumbers)
        if (Check(script, nGroup >= 1 && nGroup <= 10, pszFunction, "nGroup >= 1 && nGroup <= 10") &&
            pRivals != nullptr)
            GetInputManager(pRivals)->AddToGroup(pEntity, nGroup);
    const CAIDescriptionManager* pForces = g_GameTables.m_pAIDescriptions;
    for (const auto& [nWeapon, nAmount] : unit.m_mapAmmunition)
    {
        // The AI test stands last so that a bad weapon id is reported even for a unit that could
        // not take the ammunition anyway.
        if (!Check(script, nWeapon != -1, pszFunction, "dwWeapon != DWORD(-1)") ||
            !Check(script, pForces != nullptr && pForces->GetForce(nWeapon) != nullptr, pszFunction,
                   "GetForce(dwWeapon)") ||
            pAI == nullptr)
            continue;
        // Turrets are tried in order and the first that accepts gets the whole amount; the break
        // keeps a second turret from receiving it again. If none accepts, the amount is dropped.
        for (int i = 0; i < pAI->GetTurretCount(); ++i)
            if (pAI->GetTurret(i)->AddAmmo(nWeapon, nAmount))
                break;
    }
}

// Arguments: type, team, x, y, height above ground, three angles in degrees, then an optional
// centre flag or, in a call with ten, a stored-unit flag at the end. The entity is created first
// at a provisional place, then moved onto the ground, and only after that entered in the AI map
// and announced to clients. Returns the new id, or an empty text on failure.
std::string CreateEntityCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateEntityCB";
    Check(script, args.size() >= 8 && args.size() <= 10, FUNCTION,
          "in_vecArguments.GetSize() >= 8 && in_vecArguments.GetSize() <= 10");
    CWorld* pWorld = g_pWorld;
    if (!Check(script, pWorld != nullptr, FUNCTION, "g_pApp->m_pWorld"))
        return std::string();
    const int32_t nType = UnitTypeIndex(Arg(args, 0));
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    if (!Check(script, nType >= 0 && pRegistry != nullptr, FUNCTION, "0") ||
        !CheckFinite(script, FUNCTION, args, {2, 3, 4, 5, 6, 7}))
        return std::string();
    // Stays null unless ten arguments came and the last is not zero; null later means a fresh unit
    // with nothing to restore.
    const SInterMissionUnit* pStored =
        args.size() == 10 && ArgInt(args, 9) != 0 ? TakeStoredUnit(*Data(pUser).m_pManager, nType) : nullptr;

    CMatrix3 mOrientation;
    mOrientation.SetAngles(ArgFloat(args, 5) * DEGREES_TO_RADIANS, ArgFloat(args, 6) * DEGREES_TO_RADIANS,
                           ArgFloat(args, 7) * DEGREES_TO_RADIANS);
    const float fHeight = ArgFloat(args, 4);
    const CVector3 vPosition(ArgFloat(args, 2), ArgFloat(args, 3), fHeight);
    CEntity* pEntity = new CEntity;
    // The footprint waits for the final place, and the thing stays "moving" until it stands there.
    if (!Check(script,
               pEntity->Create(nType, pRegistry->NewId(), vPosition, mOrientation, true, false, nullptr,
                               false, true, false, false, false, false, false),
               FUNCTION, "0"))
    {
        // A failed creation is still wound up through Destroy, as with any other entity, and not
        // with a plain delete.
        pEntity->Destroy();
        return std::string();
    }

    // With the centre flag the box centre goes onto the point and the origin the other way.
    CVector3 vCentre = pEntity->m_vPosition, vOrigin = pEntity->m_vOrigin;
    // Read only in a call with exactly nine arguments. With the origin at (100, 50) and the centre
    // at (103, 50), dx is 3: the centre moves to (100, 50) and the origin to (97, 50).
    if (args.size() == 9 && ArgInt(args, 8) != 0)
    {
        const float dx = vCentre.x - vOrigin.x, dy = vCentre.y - vOrigin.y;
        vCentre.x -= dx;
        vCentre.y -= dy;
        vOrigin.x -= dx;
        vOrigin.y -= dy;
    }
    // Sampled under the centre, after any shift above, and not under the origin. Without a
    // landscape the ground counts as height 0.
    const float fGround = pWorld->m_pLandscape != nullptr
                              ? pWorld->m_pLandscape->GetHeight(CVector3(vCentre.x, vCentre.y, 0.0f))
                              : 0.0f;
    const CModel* pModel = pEntity->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    // The lift runs along the entity's own third axis, so a tilted unit is raised along its tilt.
    // For an upright one with ground 12, height 5 and base offset 2, the origin ends at 12 + (5 -
    // 2) = 15.
    const CVector3 vFinal =
        CVector3(vOrigin.x, vOrigin.y, fGround) + mOrientation.GetRow(2) * (fHeight - fBaseOffset);
    pEntity->SetPosition(&vFinal, nullptr, false);
    const SUnitDescription* pDescription = pEntity->GetDescription();
    // Has to follow SetPosition, or the AI map would hold the unit at its provisional place.
    if (pDescription != nullptr && pDescription->m_bAISetIntoMap != 0)
        pEntity->RegisterInAIMap(false);
    if (pEntity->IsShadowCaster())
        pEntity->ReleaseMovingRef();
    CAIRivalManager* pRivals = pWorld->m_pAIRivalManager;
    // Only the host sends this, and it reads the origin from the entity, so it must come after the
    // final SetPosition.
    if (CEntity::IsNetHost() && pRivals != nullptr)
        pRivals->SendEntityPlaced(static_cast<int>(pEntity->m_dwId), pEntity->m_vOrigin);
    if (pStored != nullptr)
        RestoreStoredUnit(script, FUNCTION, pEntity, *pStored);
    // Ids of created entities are kept in the script's own data, here and in the other creating
    // callbacks.
    Data(pUser).m_vecEntities.push_back(static_cast<int32_t>(pEntity->m_dwId));
    pEntity->SetTeamNumber(ArgInt(args, 1));
    return CScript::MakeUnsignedText(pEntity->m_dwId);
}

// Leaves type lookup and placing to the rival manager, unlike CreateEntityCB, and takes a single
// angle about the vertical axis. Failure is "-1" here, where CreateEntityCB gives an empty text.
std::string CreateUnitCB(CScript& script, void* pUser, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateUnitCB";
    COUNT_RULE(== 6);
    CAIRivalManager* pRivals = Rivals();
    if (!Check(script, g_pWorld != nullptr && pRivals != nullptr, FUNCTION, "g_pApp->m_pWorld") ||
        !CheckFinite(script, FUNCTION, args, {2, 3, 4, 5}))
        return "-1";
    CMatrix3 mOrientation;
    mOrientation.SetRotationZ(ArgFloat(args, 5) * DEGREES_TO_RADIANS);
    CEntity* pEntity = pRivals->CreateUnit(Arg(args, 0).c_str(),
                                           CVector3(ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4)),
                                           mOrientation, ArgInt(args, 1));
    if (!Check(script, pEntity != nullptr, FUNCTION, "pEntity"))
        return "-1";
    Data(pUser).m_vecEntities.push_back(static_cast<int32_t>(pEntity->m_dwId));
    return CScript::MakeUnsignedText(pEntity->m_dwId);
}

// A worker of the player's nation carrying a charge (bMine) or a ladder.
std::string CreateEngineer(CScript& script, void* pUser, Args& args, const char* pszFunction, bool bMine)
{
    const char* const FUNCTION = pszFunction;
    COUNT_RULE(== 5);
    // The general is needed for the nation, which decides the worker type. A player without one
    // gives "0", while the later failures give "-1".
    CAIGeneral* pGeneral = GeneralOf(ArgInt(args, 0));
    if (!Check(script, pGeneral != nullptr, FUNCTION, "pGen"))
        return "0";
    if (!CheckFinite(script, FUNCTION, args, {1, 2, 3, 4}))
        return "-1";
    // When the nation has several worker types, the first one listed is used.
    std::vector<int> aWorkerTypes;
    GetUnitTypesByClass(ucWORKER, pGeneral->GetNation(), aWorkerTypes);
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    if (!Check(script, !aWorkerTypes.empty() && pRegistry != nullptr, FUNCTION,
               "out_aIDWorker.GetSize() > 0"))
        return "-1";
    CMatrix3 mOrientation;
    mOrientation.SetAngles(0.0f, 0.0f, ArgFloat(args, 4) * DEGREES_TO_RADIANS);
    CEntity* pWorker = SpawnEntity(aWorkerTypes.front(), pRegistry->NewId(),
                                   CVector3(ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)),
                                   mOrientation, ArgInt(args, 0), true, false, false, false, false, false);
    CAICinematic* pAI = pWorker != nullptr ? pWorker->GetAICinematic() : nullptr;
    // Two cases share this test. With no worker the call ends with "-1"; a worker without AI is
    // reported too, but it already stands in the world, so it is kept without equipment, recorded,
    // and its id returned.
    if (!Check(script, pAI != nullptr, FUNCTION, "pWorker && pWorker->GetAI()") && pWorker == nullptr)
        return "-1";
    if (pAI != nullptr)
    {
        if (bMine)
            pAI->MakeMineEngeneer();
        else
            pAI->MakeLadderEngeneer();
    }
    Data(pUser).m_vecEntities.push_back(static_cast<int32_t>(pWorker->m_dwId));
    return CScript::MakeUnsignedText(pWorker->m_dwId);
}

std::string CreateMineEngeneerCB(CScript& script, void* pUser, Args& args)
{
    return CreateEngineer(script, pUser, args, "CMissionScriptManager::CreateMineEngeneerCB", true);
}

std::string CreateLadderEngeneerCB(CScript& script, void* pUser, Args& args)
{
    return CreateEngineer(script, pUser, args, "CMissionScriptManager::CreateLadderEngeneerCB", false);
}

// Takes a list of ids in one argument. The removed test runs just before each Destroy, so an
// entity that went away during an earlier step is passed over. The answer is "1" even when the
// list names nothing.
std::string DestroyEntityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::DestroyEntityCB";
    COUNT_RULE(== 1);
    CEntityVector vecEntities;
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        if (!vecEntities.GetAt(i)->IsRemoved())
            vecEntities.GetAt(i)->Destroy();
    return "1";
}

// Only x and y place the spot; the height handed on is 0. Without a world or reaper the call ends
// quietly.
std::string DestroyMobileCorpsesAtPlaceCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::DestroyMobileCorpsesAtPlaceCB";
    COUNT_RULE(== 3);
    CWorld* pWorld = g_pWorld;
    if (!CheckFinite(script, FUNCTION, args, {0, 1, 2}) || pWorld == nullptr ||
        pWorld->m_pGrimReaper == nullptr)
        return std::string();
    pWorld->m_pGrimReaper->DestroyCorpsesAt(CVector3(ArgFloat(args, 0), ArgFloat(args, 1), 0.0f),
                                            ArgFloat(args, 2));
    return std::string();
}

// Arguments: the low corner x and y, the high corner x and y, then one or more unit type names.
// Victims are gathered first and killed afterwards.
std::string WreckUnitsInRectCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::WreckUnitsInRectCB";
    COUNT_RULE(> 4);
    if (!CheckFinite(script, FUNCTION, args, {0, 1, 2, 3}))
        return std::string();
    const float x0 = ArgFloat(args, 0), y0 = ArgFloat(args, 1), x1 = ArgFloat(args, 2),
                y1 = ArgFloat(args, 3);
    std::vector<int32_t> aTypes;
    for (size_t i = 4; i < args.size(); ++i)
    {
        const int32_t nType = UnitTypeIndex(args[i]);
        // An unknown name is reported, cut to 64 characters, and left out; the remaining types
        // still count.
        if (Check(script, nType >= 0, FUNCTION, "dwUDID != DWORD(-1)",
                  "Script: WreckUnitsInRect(\"" + args[i].substr(0, 64) + "\") - unit type not found."))
            aTypes.push_back(nType);
    }
    CAIRivalManager* pRivals = Rivals();
    if (pRivals == nullptr || aTypes.empty())
        return std::string();
    std::vector<CEntity*> aAll;
    pRivals->GetGeneralProxy().GetAllEntities(aAll);
    // Held while the kills run: a death may take an entity out of the lists the walk came from.
    CEntityVector vecVictims;
    for (CEntity* pEntity : aAll)
    {
        const CVector3& v = pEntity->m_vOrigin;
        // The low edges belong to the rectangle and the high edges do not: from 0 to 10, a unit at
        // 0 is hit and one at 10 is not, so rectangles side by side do not share a unit. Corners
        // given the wrong way round match nothing.
        if (IsLiving(pEntity) && std::find(aTypes.begin(), aTypes.end(), pEntity->m_nType) != aTypes.end() &&
            x0 <= v.x && v.x < x1 && y0 <= v.y && v.y < y1)
            vecVictims.Add(pEntity);
    }
    // Tested again because one kill may already have finished a later victim in the list.
    for (int i = 0; i < vecVictims.GetSize(); ++i)
        if (IsLiving(vecVictims.GetAt(i)))
            vecVictims.GetAt(i)->Kill(true);
    return std::string();
}

// Pairs the name a script calls with its function. The names are matched as text by scripts, so
// their spelling has to stay as it is; a new creating callback needs a row here to be reached.
const SBuiltCallback CREATE_CALLBACKS[] = {
    {"CreateEntity", CreateEntityCB},
    {"CreateUnit", CreateUnitCB},
    {"CreateMineEngeneer", CreateMineEngeneerCB},
    {"CreateLadderEngeneer", CreateLadderEngeneerCB},
    {"DestroyEntity", DestroyEntityCB},
    {"DestroyMobileCorpsesAtPlace", DestroyMobileCorpsesAtPlaceCB},
    {"WreckUnitsInRect", WreckUnitsInRectCB},
};
} // namespace

namespace ScriptCallbacks
{
// The span only views the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const SBuiltCallback> GetUnitCreateCallbacks()
{
    return CREATE_CALLBACKS;
}

std::span<const SBuiltCallback> GetUnitCallbacks()
{
    // Built once, on the first call, which avoids relying on the order in which the files' own
    // tables are set up. The vector is constant afterwards, so the returned span stays valid.
    static const std::vector<SBuiltCallback> s_aAll = []
    {
        std::vector<SBuiltCallback> aAll;
        // Tables are appended in this order as they are; a name present in two of them would
        // appear twice in the result.
        for (const std::span<const SBuiltCallback> table :
             {GetUnitCreateCallbacks(), GetUnitQueryCallbacks(), GetUnitGroupCallbacks(),
              GetUnitStateCallbacks(), GetUnitOrderCallbacks(), GetUnitCarrierCallbacks()})
            aAll.insert(aAll.end(), table.begin(), table.end());
        return aAll;
    }();
    return s_aAll;
}
} // namespace ScriptCallbacks
