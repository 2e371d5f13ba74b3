// The scripts' questions about entities and about a player's units: alive, type, hit points,
// places, distances, and which units of a player stand near a point or are of a type or class.

#include "script/UnitCallbackSupport.h"

#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "core/SBoundingBox.h"
#include "landscape/CLandscape.h"
#include "movement/FootprintTests.h"
#include "navigation/CAIMap.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
using namespace ScriptCallbacks;

// Measures in the ground plane from the point to the entity's origin, so height and the entity's
// own size play no part. It does not test the pointer; callers pass an entity they already know
// exists.
bool IsWithin(const CEntity* pEntity, float fX, float fY, float fRadius)
{
    const float dx = fX - pEntity->m_vOrigin.x, dy = fY - pEntity->m_vOrigin.y;
    // Compares squares to spare a square root, and the border counts as inside: radius 5 and
    // offsets 3 and 4 give 25 >= 25, which is true. Squaring drops the sign, so radius -5 answers
    // as 5 does.
    return fRadius * fRadius >= dx * dx + dy * dy;
}

// The general a player query asks; reports "pAIGeneral" when there is none.
CAIGeneral* QueryGeneral(CScript& script, const char* pszFunction, int32_t nPlayer)
{
    CAIGeneral* pGeneral = GeneralOf(nPlayer);
    // The check's result is not used here and the null pointer goes back to the caller, so every
    // caller has to test it before asking the general anything.
    Check(script, pGeneral != nullptr, pszFunction, "pAIGeneral");
    return pGeneral;
}

// The player's operational entities of the type, in the class record's order; with a circle
// (x, y, radius) only the living ones within it, tested first as the cheaper test.
void CollectOperationalOfType(CAIGeneral& general, int32_t nType, CEntityVector& vecOut,
                              const float* pCircle = nullptr)
{
    // The description is needed for the unit class of the type, because the general keeps its
    // entities grouped by class. Without the table or the description, vecOut stays as it was.
    const SUnitDescription* pDescription = g_GameTables.m_pUnitDescriptions != nullptr
                                               ? g_GameTables.m_pUnitDescriptions->GetDescription(nType)
                                               : nullptr;
    if (pDescription == nullptr)
        return;
    // The class record is read in place: a copy that skips repeats costs a pass over the copy for
    // every entity, and a player may hold thousands of one class.
    for (int r = 0; r < general.GetClassRecordCount(); ++r)
    {
        const SClassEntities* pRecord = general.GetClassRecordAt(r);
        // The walk does not end at the first match, so if several records carry the class, all of
        // them contribute.
        if (pRecord->m_nClass != pDescription->m_nUnitClass)
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
            // A class can hold several types, hence the comparison for each entity. The null test
            // must stay first, and the circle is read only when one was given: x, y and radius at
            // indexes 0, 1 and 2.
            if (pEntity == nullptr || pEntity->m_nType != nType ||
                (pCircle != nullptr &&
                 (!IsLiving(pEntity) || !IsWithin(pEntity, pCircle[0], pCircle[1], pCircle[2]))))
                continue;
            // Asked last, so entities of another type or outside the circle never cost this call.
            if (pEntity->IsOperational(true))
                vecOut.Add(pEntity);
        }
    }
}

// ---- One entity ----

std::string IsEntityAliveCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsEntityAliveCB";
    COUNT_RULE(== 1);
    const CEntity* pEntity = FindEntity(args, 0);
    // An id that finds nothing gives "0" just as a dead entity does; a script cannot tell the two
    // apart.
    return pEntity != nullptr && !IsDead(pEntity) ? "1" : "0";
}

// Answers with the type's text from the unit description, or "0" when the entity or its
// description is not found.
std::string GetEntityTypeCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetEntityTypeCB";
    COUNT_RULE(== 1);
    const CEntity* pEntity = FindEntity(args, 0);
    const SUnitDescription* pDescription = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    return pDescription != nullptr ? pDescription->m_strType.GetString() : "0";
}

std::string GetEntityHPCB(CScript&, void*, Args& args)
{
    const CEntity* pEntity = FindEntity(args, 0);
    // The pointer goes to IsLiving before any null test, so IsLiving has to answer false for null;
    // otherwise GetHP would be called through it.
    return IsLiving(pEntity) ? MakeFloatText(pEntity->GetHP()) : "0";
}

// Serves both position callbacks. The return value only says whether the entity was found; the
// coordinates go back through the script's own arguments, which are left untouched when the answer
// is "0".
std::string WritePosition(CScript& script, const char* pszFunction, Args& args, bool bRallyPoint)
{
    const char* const FUNCTION = pszFunction;
    // A wrong count does not leave the function at this line, since the result of the check is not
    // used.
    Check(script, args.size() == 3 || args.size() == 4, FUNCTION,
          "in_vecArguments.GetSize() == 3 || in_vecArguments.GetSize() == 4");
    CEntity* pEntity = FindEntity(args, 0);
    if (pEntity == nullptr)
        return "0";
    // Starting from the origin gives the rally point query its fallback: an entity without a rally
    // point answers with the place where it stands.
    CVector3 vPoint = pEntity->m_vOrigin;
    bool bStored = false;
    if (bRallyPoint && pEntity->HasRallyPoint())
        pEntity->GetRallyPoint(vPoint, bStored);
    WriteOut(args, 1, vPoint.x);
    WriteOut(args, 2, vPoint.y);
    // Height is optional. With three arguments there is no element 3 to write to, so z is dropped.
    if (args.size() == 4)
        WriteOut(args, 3, vPoint.z);
    return "1";
}

// Passes false, so the origin is written even for an entity that has a rally point.
std::string GetEntityPositionCB(CScript& script, void*, Args& args)
{
    return WritePosition(script, "CMissionScriptManager::GetEntityPositionCB", args, false);
}

// Passes true, so a rally point replaces the origin where the entity has one.
std::string GetEntityRallyPointPositionCB(CScript& script, void*, Args& args)
{
    return WritePosition(script, "CMissionScriptManager::GetEntityRallyPointPositionCB", args, true);
}

std::string GetDistBetweenEntityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetDistBetweenEntityCB";
    COUNT_RULE(== 2);
    CEntity* pEntity1 = FindEntity(args, 0);
    CEntity* pEntity2 = FindEntity(args, 1);
    // The failure value is "-1" because "0" can be a real answer, for instance when two entities
    // touch.
    if (!Check(script, pEntity1 != nullptr && pEntity2 != nullptr, FUNCTION, "pEntity1 && pEntity2"))
        return "-1";
    float fCentre = 0.0f, fGap = 0.0f, fGap3D = 0.0f;
    // One call fills three distances, and only fGap goes back to the script; the other two
    // variables are there because the call takes them.
    GetEntitiesDistance(pEntity1, pEntity2, &fCentre, &fGap, &fGap3D);
    return MakeFloatText(fGap);
}

std::string GetNearestPassabilityPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetNearestPassabilityPointCB";
    COUNT_RULE(== 5);
    CEntity* pUnit = FindEntity(args, 0);
    CAIRivalManager* pRivals = Rivals();
    // The order of the tests decides what is reported: a missing unit or rival manager returns
    // before CheckFinite looks at x and y. The numbers in braces are argument indexes.
    if (pUnit == nullptr || pRivals == nullptr || !CheckFinite(script, FUNCTION, args, {1, 2}))
        return "0";
    SNavPoint start;
    // The search starts from the unit's destination, not from where it stands now.
    pUnit->GetDestination(start);
    SNavPoint found;
    // The unit's radius goes into the search, so the answer belongs to this unit and may not suit
    // a larger one. On failure arguments 3 and 4 keep what the script passed in.
    if (!pRivals->GetAIMap().GetNearestPassabilityPoint(
            pUnit->GetRadius(), start, SPoint2D{ArgFloat(args, 1), ArgFloat(args, 2)}, found))
        return "0";
    WriteOut(args, 3, found.x);
    WriteOut(args, 4, found.y);
    return "1";
}

std::string IsEntitysByTypePresentCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsEntitysByTypePresentCB";
    COUNT_RULE(== 1);
    // A negative index stands for a name that is no known unit type, and the query then ends with
    // "0" before any search.
    const int32_t nType = UnitTypeIndex(Arg(args, 0));
    CWorld* pWorld = g_pWorld;
    if (nType < 0 || pWorld == nullptr)
        return "0";
    // The box covers the square from (0, 0) to the map size. Without a landscape the size is 0 and
    // the box shrinks to a vertical line at the corner.
    const float fSize = pWorld->m_pLandscape != nullptr ? pWorld->m_pLandscape->GetMapSize() : 0.0f;
    SBoundingBox box;
    // The wide z range keeps height from excluding an entity that stands over the map.
    box.m_vMin = CVector3(0.0f, 0.0f, -10000.0f);
    box.m_vMax = CVector3(fSize, fSize, 10000.0f);
    // The walk ends at the first entity of the type, whoever owns it. Things with the missile bit
    // are passed over before the type is compared, and the cast to CEntity relies on the query
    // yielding only cbENTITY things.
    CThingQuery query(box, GRID_KEY_MAIN);
    while (CThing* pThing = query.Next(cbENTITY))
        if ((pThing->m_dwClassBits & cbMISSILE) == 0 && static_cast<CEntity*>(pThing)->m_nType == nType)
            return "1";
    return "0";
}

std::string GetAppearancePositionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetAppearancePositionCB";
    COUNT_RULE(== 2);
    return std::string();
}

// ---- Lists and points ----

std::string IsUnitsNearPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsUnitsNearPointCB";
    // Checks x, y and the radius before the list is walked, because a NaN would make every
    // comparison in IsWithin false and pass for a real answer.
    if (!CheckFinite(script, FUNCTION, args, {1, 2, 3}))
        return "0";
    // A repeated member answers as it did the first time, so the list is walked as it stands and
    // the walk stops at the first unit that decides.
    struct SCircleTest
    {
        float fX, fY, fRadius;
        // Chooses the question: true asks whether all listed units are inside, false whether at
        // least one is. It is false when the fifth argument is missing or not positive.
        bool bAll;
        // Set once a unit that is not dead has been met, so that "all" is not answered with "1"
        // for a list with nobody in it.
        bool bSeen = false;
        bool bDecided = false;
    } test{ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3), args.size() > 4 && ArgInt(args, 4) > 0};
    // The lambda captures nothing, so its state travels through the user pointer to test, which
    // outlives the walk. Returning true goes on to the next entity, false ends the walk.
    VisitListedEntities(
        Arg(args, 0),
        [](CEntity* pEntity, void* pUser)
        {
            SCircleTest& circle = *static_cast<SCircleTest*>(pUser);
            // Dead units neither count against "all" nor set bSeen.
            if (IsDead(pEntity))
                return true;
            circle.bSeen = true;
            // One comparison serves both questions. For "any", a unit inside gives true != false
            // and decides for "1"; for "all", a unit outside gives false != true and decides for
            // "0". Other units leave the matter open.
            circle.bDecided = IsWithin(pEntity, circle.fX, circle.fY, circle.fRadius) != circle.bAll;
            return !circle.bDecided;
        },
        &test);
    if (test.bDecided)
        return test.bAll ? "0" : "1";
    // Reached when no unit decided. For "any" that means nobody was inside, so "0"; for "all"
    // nobody was outside, which is "1" only if someone was seen.
    return test.bAll && test.bSeen ? "1" : "0";
}

std::string IsUnitThisTeamPresentCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsUnitThisTeamPresentCB";
    COUNT_RULE(== 2);
    CEntityVector vecEntities;
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    const int32_t nPlayer = ArgInt(args, 1);
    // One listed unit that is not dead and belongs to the player is enough; the rest of the list
    // is then not looked at.
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        if (!IsDead(vecEntities.GetAt(i)) && vecEntities.GetAt(i)->m_nOwner == nPlayer)
            return "1";
    return "0";
}

std::string GetUnitNearPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitNearPointCB";
    CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    // Failure gives an empty text here, because the answer is a list of ids and not a flag.
    if (pGeneral == nullptr || !CheckFinite(script, FUNCTION, args, {1, 2, 3}))
        return std::string();
    CEntityVector vecEntities, vecNear;
    // The optional fifth argument is handed to the general as a flag and counts as false when
    // missing. The circle is applied afterwards, to whatever the general returned.
    pGeneral->GetEntities(vecEntities, args.size() > 4 && ArgInt(args, 4) > 0);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        if (IsLiving(vecEntities.GetAt(i)) &&
            IsWithin(vecEntities.GetAt(i), ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)))
            vecNear.Add(vecEntities.GetAt(i));
    return JoinIds(vecNear);
}

std::string IsTeamNearPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsTeamNearPointCB";
    COUNT_RULE(== 4);
    CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr || !CheckFinite(script, FUNCTION, args, {1, 2, 3}))
        return "0";
    // The general decides what being near means for a team; IsWithin is not used here.
    return pGeneral->IsTeamNearPoint(ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3)) ? "1" : "0";
}

// ---- A player's units ----

std::string GetUnitAndBuildingCountCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitAndBuildingCountCB";
    COUNT_RULE(== 1);
    CheckWorldAndRivals(script, FUNCTION);
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    // Adds up the sizes of the class records without looking at the entries: records of 3, 0 and 5
    // entities give "8".
    uint32_t nCount = 0;
    for (int i = 0; i < pGeneral->GetClassRecordCount(); ++i)
        nCount += static_cast<uint32_t>(pGeneral->GetClassRecordAt(i)->m_vecEntities.GetSize());
    return CScript::MakeUnsignedText(nCount);
}

std::string GetUnitsCountByTypeCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitsCountByTypeCB";
    COUNT_RULE(== 2);
    CheckWorldAndRivals(script, FUNCTION);
    // The player is the second argument here and the type name the first, the reverse of
    // GetUnitsByType and its relatives.
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 1));
    if (pGeneral == nullptr)
        return "0";
    const int32_t nType = UnitTypeIndex(Arg(args, 0));
    // An unknown type is answered as 0 at this point, so the general is never asked about a
    // negative index.
    return CScript::MakeUnsignedText(
        nType < 0 ? 0u : static_cast<uint32_t>(pGeneral->GetUnitsCountByType(nType, true)));
}

std::string GetUnitsCountByClassCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitsCountByClassCB";
    COUNT_RULE(== 3);
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    // An unknown class name comes back as ucNONE and ends in "0", the same answer as a class with
    // no units.
    const int nClass = GetUnitClassByName(Arg(args, 1).c_str());
    if (nClass == ucNONE)
        return "0";
    return CScript::MakeUnsignedText(
        static_cast<uint32_t>(pGeneral->CountBuiltOfClass(nClass, ArgInt(args, 2))));
}

std::string IsUnitByClassPresentCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsUnitByClassPresentCB";
    COUNT_RULE(== 2);
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 1));
    const int nClass = GetUnitClassByName(Arg(args, 0).c_str());
    // The tests run from left to right, so the general is used only after it is known to exist and
    // the class to be valid.
    return pGeneral != nullptr && nClass != ucNONE && pGeneral->HasClassEntity(nClass, true) ? "1" : "0";
}

std::string IsAnyUnitOfThisClassOnPathCB(CScript&, void*, Args& args)
{
    // Takes the general directly and not through QueryGeneral, so a player without one gives "0"
    // with no report from this callback.
    const CAIGeneral* pGeneral = GeneralOf(ArgInt(args, 0));
    const int nClass = GetUnitClassByName(Arg(args, 1).c_str());
    if (pGeneral == nullptr || nClass == ucNONE)
        return "0";
    CEntityVector vecClass;
    pGeneral->GetEntitiesOfClass(nClass, vecClass);
    for (int i = 0; i < vecClass.GetSize(); ++i)
    {
        // Entities without an AI are skipped. What counts as being on the path is that the AI has
        // a platform, and the first such unit ends the search.
        const CAICinematic* pAI = vecClass.GetAt(i)->GetAICinematic();
        if (pAI != nullptr && pAI->GetPlatform() != nullptr)
            return "1";
    }
    return "0";
}

std::string GetNumberAliveBuldingsAndPeopleTeamCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetNumberAliveBuldingsAndPeopleTeamCB";
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    // No general gives an empty text, which a script can tell from a count of "0".
    if (pGeneral == nullptr)
        return std::string();
    const bool bPeople = args.size() > 1 && ArgInt(args, 1) > 0;
    return CScript::MakeUnsignedText(
        static_cast<uint32_t>(pGeneral->GetNumberAliveBuildingsAndPeople(bPeople)));
}

std::string GetNearestUnitByClassCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetNearestUnitByClassCB";
    COUNT_RULE(== 4);
    CheckWorldAndRivals(script, FUNCTION);
    CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    const int nClass = GetUnitClassByName(Arg(args, 1).c_str());
    if (pGeneral == nullptr || nClass == ucNONE || !CheckFinite(script, FUNCTION, args, {2, 3}))
        return "0";
    // The height is fixed at 0, since the script passes only x and y.
    const CVector3 vPoint(ArgFloat(args, 2), ArgFloat(args, 3), 0.0f);
    const CEntity* pNearest = pGeneral->GetFirstOfClass(nClass, true, &vPoint);
    // The nearest entity must also pass IsLiving; if it does not, the answer is "0" and no second
    // candidate is tried.
    return IsLiving(pNearest) ? CScript::MakeUnsignedText(pNearest->m_dwId) : "0";
}

std::string GetNearestUnitCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetNearestUnitCB";
    CheckWorldAndRivals(script, FUNCTION);
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr || !CheckFinite(script, FUNCTION, args, {1, 2}))
        return "0";
    // The choice is left to the general, and only a null result is turned into "0".
    const CEntity* pNearest = pGeneral->GetNearestUnit(CVector3(ArgFloat(args, 1), ArgFloat(args, 2), 0.0f));
    return pNearest != nullptr ? CScript::MakeUnsignedText(pNearest->m_dwId) : "0";
}

std::string GetUnitsByClassCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitsByClassCB";
    Check(script, args.size() == 4 || args.size() == 5, FUNCTION,
          "in_vecArguments.GetSize() == 4 || in_vecArguments.GetSize() == 5");
    const CAIGeneral* pGeneral = QueryGeneral(script, FUNCTION, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return "0";
    std::vector<uint32_t> aIds;
    // Script arguments 3 and 2 are passed in that order on purpose of the callee's parameter list.
    // Both are integers, so the compiler would not notice if they were exchanged.
    pGeneral->GetUnitsByClass(Arg(args, 1).c_str(), ArgInt(args, 3), ArgInt(args, 2),
                              args.size() > 4 && ArgInt(args, 4) > 0, aIds);
    // An empty result becomes "0" here, whereas the type queries below pass even an empty list to
    // JoinIds.
    return aIds.empty() ? "0" : JoinIds(aIds);
}

// The player's operational entities of the type (the first nLimit, all when negative), for the
// type queries; false when there is no general.
bool OperationalOfType(CScript& script, const char* pszFunction, const Args& args, int32_t nLimit,
                       CEntityVector& vecOut, const float* pCircle = nullptr)
{
    CheckWorldAndRivals(script, pszFunction);
    CAIGeneral* pGeneral = QueryGeneral(script, pszFunction, ArgInt(args, 0));
    if (pGeneral == nullptr)
        return false;
    const int32_t nType = UnitTypeIndex(Arg(args, 1));
    // A limit of 0 skips the walk over the class records, as nothing would be kept. An unknown
    // type skips it too and still counts as success with an empty list.
    if (nType >= 0 && nLimit != 0)
        CollectOperationalOfType(*pGeneral, nType, vecOut, pCircle);
    // The limit is applied after collecting, by dropping from the end, so the first entities in
    // record order remain: 5 found with a limit of 3 loses the fifth, then the fourth. A negative
    // limit never enters the loop.
    while (nLimit >= 0 && vecOut.GetSize() > nLimit)
        vecOut.RemoveAt(vecOut.GetSize() - 1);
    return true;
}

std::string GetAllUnitsOfTypeCB(CScript& script, void*, Args& args)
{
    CEntityVector vecEntities;
    // The limit -1 keeps everything. The returned false can be ignored, because the vector is then
    // still empty.
    OperationalOfType(script, "CMissionScriptManager::GetAllUnitsOfTypeCB", args, -1, vecEntities);
    return JoinIds(vecEntities);
}

std::string GetUnitsByTypeCB(CScript& script, void*, Args& args)
{
    CEntityVector vecEntities;
    // The third argument is the limit, so a negative number from the script asks for all units.
    OperationalOfType(script, "CMissionScriptManager::GetUnitsByTypeCB", args, ArgInt(args, 2), vecEntities);
    return JoinIds(vecEntities);
}

std::string GetUnitsOfTypeNearPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitsOfTypeNearPointCB";
    if (!CheckFinite(script, FUNCTION, args, {2, 3, 4}))
        return std::string();
    // The order x, y, radius has to match the indexes CollectOperationalOfType reads; the array is
    // passed as a bare pointer without a length.
    const float afCircle[3] = {ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4)};
    CEntityVector vecNear;
    OperationalOfType(script, FUNCTION, args, -1, vecNear, afCircle);
    return JoinIds(vecNear);
}

// Pairs the name a script calls with its function. RegisterExternal gives out indexes in
// registration order, so if the entries are registered as they stand, moving or inserting one
// shifts the indexes that compiled scripts hold.
const SBuiltCallback QUERY_CALLBACKS[] = {
    {"IsEntityAlive", IsEntityAliveCB},
    {"GetEntityPosition", GetEntityPositionCB},
    {"GetEntityRallyPointPosition", GetEntityRallyPointPositionCB},
    {"GetAppearancePosition", GetAppearancePositionCB},
    {"GetEntityType", GetEntityTypeCB},
    {"IsEntitysByTypePresent", IsEntitysByTypePresentCB},
    {"GetNumberAliveBuldingsAndPeopleTeam", GetNumberAliveBuldingsAndPeopleTeamCB},
    {"IsTeamNearPoint", IsTeamNearPointCB},
    {"IsUnitsNearPoint", IsUnitsNearPointCB},
    {"GetUnitNearPoint", GetUnitNearPointCB},
    {"IsAnyUnitOfThisClassOnPath", IsAnyUnitOfThisClassOnPathCB},
    {"GetUnitAndBuildingCount", GetUnitAndBuildingCountCB},
    {"GetUnitsCountByType", GetUnitsCountByTypeCB},
    {"IsUnitByClassPresent", IsUnitByClassPresentCB},
    {"GetUnitsCountByClass", GetUnitsCountByClassCB},
    {"GetUnitsByClass", GetUnitsByClassCB},
    {"GetUnitsByType", GetUnitsByTypeCB},
    {"IsUnitThisTeamPresent", IsUnitThisTeamPresentCB},
    {"GetNearestUnitByClass", GetNearestUnitByClassCB},
    {"GetNearestUnit", GetNearestUnitCB},
    {"GetDistBetweenEntity", GetDistBetweenEntityCB},
    {"GetNearestPassabilityPoint", GetNearestPassabilityPointCB},
    {"GetEntityHP", GetEntityHPCB},
    {"GetAllUnitsOfType", GetAllUnitsOfTypeCB},
    {"GetUnitsOfTypeNearPoint", GetUnitsOfTypeNearPointCB},
};
} // namespace

// Hands out a view of the constant table, not a copy; the table lives as long as the program, so
// the span may be kept.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetUnitQueryCallbacks()
{
    return QUERY_CALLBACKS;
}
