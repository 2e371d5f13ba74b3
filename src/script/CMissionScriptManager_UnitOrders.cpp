// The scripts' orders and behaviour settings: walking, patrolling, assaulting, killing, blowing
// up, climbing walls, following and playing animations, straight to each unit's AI; the calm,
// hold, speed, border and collision switches; gates; and the names kept for old scripts.
//
// Orders bypass the entity's order wrappers, which a network client turns into commands for the
// host: only the side that runs the simulation gives them, and a client's mirrors take none.

#include "script/UnitCallbackSupport.h"

#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"

#include <bit>
#include <cstring>
#include <strings.h>

namespace
{
using namespace ScriptCallbacks;

// The alive units with a unit AI of the id list (none on a network client).
void OrderedUnits(const std::string& strList, CEntityVector& vecOut)
{
    // Leaving vecOut empty is what keeps a client from giving orders: the callers loop over it and
    // find nobody. Callers that act on units without this function need their own side test.
    if (!IsSimulationSide())
        return;
    CEntityVector vecEntities;
    ParseEntityIdList(strList, vecEntities, nullptr);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        if (!IsDead(vecEntities.GetAt(i)) && vecEntities.GetAt(i)->GetAICinematic() != nullptr)
            vecOut.Add(vecEntities.GetAt(i));
}

// Orders carry an int32 value, so a float travels as its bit pattern and the receiver has to turn
// it back the same way. 1.5 becomes 1069547520, where a plain cast would give 1 and lose the
// fraction.
int32_t FloatBits(float fValue)
{
    return std::bit_cast<int32_t>(fValue);
}

// GoTo and AddPatrol: every unit keeps its place relative to the first of the list.
void OrderInShape(CScript& script, const char* pszFunction, Args& args, int nCode, int32_t nValue,
                  bool bAppend)
{
    CAIRivalManager* pRivals = Rivals();
    // The manager is needed for the map search in the loop, and a coordinate that is not finite
    // would spread to each unit's place.
    if (pRivals == nullptr || !CheckFinite(script, pszFunction, args, {1, 2}))
        return;
    CEntityVector vecParsed, vecUnits;
    // Two lists from one text: vecParsed, with the dead still in it, supplies the reference, and
    // vecUnits holds those who can obey. The shape therefore stays tied to the first parsed entity
    // even if it is dead or has no AI.
    ParseEntityIdList(Arg(args, 0), vecParsed, nullptr);
    OrderedUnits(Arg(args, 0), vecUnits);
    // GetAt(0) below needs at least one entry.
    if (vecParsed.GetSize() == 0)
        return;
    const CVector3 vReference = vecParsed.GetAt(0)->m_vOrigin;
    const float fX = ArgFloat(args, 1), fY = ArgFloat(args, 2);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
    {
        CEntity* pUnit = vecUnits.GetAt(i);
        CAICinematic* pAI = pUnit->GetAICinematic();
        // The unit's offset from the reference is added to the target. With the reference at (100,
        // 100), a unit at (110, 95) and the target (500, 500), the unit is sent to (510, 495).
        const SPoint2D ptWanted{fX + pUnit->m_vOrigin.x - vReference.x,
                                fY + pUnit->m_vOrigin.y - vReference.y};
        // This first value, at ground height, is what a flying unit gets; for the others the
        // search below fills in the place.
        SNavPoint place(ptWanted.x, ptWanted.y, GetGroundHeight(ptWanted));
        // Flying units skip the search. A ground unit for which no free place of its radius is
        // found gets no order and keeps its present behaviour, while the rest still go.
        if (!pAI->IsFlying() && !pRivals->GetAIMap().FindFreeNavPoint(ptWanted, pUnit->GetRadius(), &place))
            continue;
        pAI->SetNewBehaviorAtPoint(nCode, &place, nValue, bAppend, 0);
    }
}

std::string GoToCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GoToCB";
    // The result is not used: the check just reports, and OrderInShape asks for the manager again
    // before it does anything.
    Check(script, (args.size() == 3 || args.size() == 4) && Rivals() != nullptr, FUNCTION,
          "(in_vecArguments.GetSize() == 3 || in_vecArguments.GetSize() == 4) && g_pApp->m_pWorld && "
          "g_pApp->m_pWorld->m_pAIRivalManager");
    if (!CheckFinite(script, FUNCTION, args, {3}))
        return std::string();
    // The optional fourth argument goes along as float bits. Without it the value is 0, which is
    // also the bit pattern of 0.0.
    const int32_t nValue = args.size() > 3 ? FloatBits(ArgFloat(args, 3)) : 0;
    OrderInShape(script, FUNCTION, args, tubPATROL_TO_POINT, nValue, false);
    return std::string();
}

std::string AddPatrolCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AddPatrolCB";
    Check(script, args.size() == 3 && Rivals() != nullptr, FUNCTION,
          "in_vecArguments.GetSize() == 3 && g_pApp->m_pWorld && g_pApp->m_pWorld->m_pAIRivalManager");
    // With bAppend true the point is added behind the orders the unit has, where GoTo passes false
    // and replaces them. A route is thus built from several calls.
    OrderInShape(script, FUNCTION, args, tubPATROL_PPM, 0, true);
    return std::string();
}

std::string AssaultToCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AssaultToCB";
    CAIRivalManager* pRivals = Rivals();
    Check(script, args.size() == 3 && pRivals != nullptr, FUNCTION,
          "in_vecArguments.GetSize() == 3 && g_pApp->m_pWorld && g_pApp->m_pWorld->m_pAIRivalManager");
    // A missing manager was reported above, but the loop dereferences it, so the call must end
    // here.
    if (pRivals == nullptr || !CheckFinite(script, FUNCTION, args, {1, 2}))
        return std::string();
    const SPoint2D ptTarget{ArgFloat(args, 1), ArgFloat(args, 2)};
    const SNavPoint target(ptTarget.x, ptTarget.y, GetGroundHeight(ptTarget));
    // Each ground unit searches from the place found for the ground unit before it.
    SNavPoint shared = target;
    CEntityVector vecUnits;
    OrderedUnits(Arg(args, 0), vecUnits);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
    {
        CEntity* pUnit = vecUnits.GetAt(i);
        CAICinematic* pAI = pUnit->GetAICinematic();
        if (pAI->IsFlying())
        {
            // Flying units all get the exact target and leave shared untouched, so their position
            // in the list has no effect on the places of the ground units.
            pAI->SetNewBehaviorAtPoint(tubASSAULT, &target, 0, false, 0);
            continue;
        }
        // The start is a copy of the coordinates made for the call, so the search may write its
        // result into shared, which then serves the next ground unit. If nothing is found, the
        // unit gets no order.
        if (!pRivals->GetAIMap().FindFreeNavPoint(SPoint2D{shared.x, shared.y}, pUnit->GetRadius(), &shared))
            continue;
        pAI->SetNewBehaviorAtPoint(tubASSAULT, &shared, 0, false, 0);
    }
    return std::string();
}

// An order on the target of the second argument for the units that pass the filter.
void OrderOnTarget(const Args& args, int nCode, CEntity* pTarget, int32_t nValue, int32_t nExtra,
                   bool (*pfnFilter)(const CAICinematic&))
{
    // Callers pass the result of FindEntity straight in, so an unknown target ends here without an
    // order.
    if (pTarget == nullptr)
        return;
    CEntityVector vecUnits;
    OrderedUnits(Arg(args, 0), vecUnits);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
    {
        CAICinematic* pAI = vecUnits.GetAt(i)->GetAICinematic();
        // A null filter lets all ordered units through. A unit that fails the filter keeps its
        // present behaviour.
        if (pfnFilter == nullptr || pfnFilter(*pAI))
            pAI->SetNewBehaviorOnEntity(nCode, pTarget, false, nValue, nExtra);
    }
}

// An order at (x, y, 0) for the units that pass the filter.
void OrderAtPoint(CScript& script, const char* pszFunction, const Args& args, int nCode, int32_t nExtra,
                  bool (*pfnFilter)(const CAICinematic&))
{
    if (!CheckFinite(script, pszFunction, args, {1, 2}))
        return;
    // One place serves all the units: unlike AssaultTo and GoTo, there is no search for free
    // ground and no spreading out.
    const SNavPoint place(ArgFloat(args, 1), ArgFloat(args, 2), 0.0f);
    CEntityVector vecUnits;
    OrderedUnits(Arg(args, 0), vecUnits);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
    {
        CAICinematic* pAI = vecUnits.GetAt(i)->GetAICinematic();
        if (pfnFilter == nullptr || pfnFilter(*pAI))
            pAI->SetNewBehaviorAtPoint(nCode, &place, 0, false, nExtra);
    }
}

std::string KillHimCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::KillHimCB";
    COUNT_RULE(== 2);
    OrderOnTarget(args, tubKILL_HIM, FindEntity(args, 1), 0, 0, nullptr);
    return std::string();
}

std::string ExplodeHimCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::ExplodeHimCB";
    COUNT_RULE(== 2);
    // HasExplosive picks the units, so a mixed group can be given and those without explosives
    // carry on as before.
    OrderOnTarget(args, tubEXPLODE_ENTITY, FindEntity(args, 1), 0, 0, OrderTargets::HasExplosive);
    return std::string();
}

std::string ExplodePointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::ExplodePointCB";
    COUNT_RULE(== 3);
    OrderAtPoint(script, FUNCTION, args, tubEXPLODE_POINT, 0, OrderTargets::HasExplosive);
    return std::string();
}

std::string LadderOnWallCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::LadderOnWallCB";
    COUNT_RULE(== 2);
    CEntity* pWall = FindEntity(args, 1);
    // The range relies on the wall classes standing together in the class list, from ucWALLLIGHT
    // to ucWALLTOWER. A class inserted between the two would be accepted as a wall here.
    if (pWall != nullptr && pWall->GetUnitClass() >= ucWALLLIGHT && pWall->GetUnitClass() <= ucWALLTOWER)
        OrderOnTarget(args, tubLADDER_ON_WALL, pWall, 0, 0, OrderTargets::HasLadder);
    return std::string();
}

std::string SetTrackingEntityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetTrackingEntityCB";
    COUNT_RULE(== 3);
    // The third argument is a float and has to pass through FloatBits to fit the order's integer
    // value.
    if (CheckFinite(script, FUNCTION, args, {2}))
        OrderOnTarget(args, tubTRACK_ENTITY, FindEntity(args, 1), FloatBits(ArgFloat(args, 2)), 0, nullptr);
    return std::string();
}

int32_t AnimationId(const std::string& strName)
{
    return static_cast<int32_t>(CUnitDescriptionManager::FindAnimationByName(strName.c_str()));
}

std::string SetPlayAnimationEntityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetPlayAnimationEntityCB";
    COUNT_RULE(== 3);
    const int32_t nAnimation = AnimationId(Arg(args, 2));
    // 0 is taken as "no such animation", so an unknown name gives no order. The id travels in the
    // order's extra field, not in the value that SetTrackingEntity uses.
    if (nAnimation != 0)
        OrderOnTarget(args, tubPLAY_ANIMATION_ENTITY, FindEntity(args, 1), 0, nAnimation, nullptr);
    return std::string();
}

std::string SetPlayAnimationPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetPlayAnimationPointCB";
    COUNT_RULE(== 4);
    const int32_t nAnimation = AnimationId(Arg(args, 3));
    // The name is the fourth argument here, after the list and the two coordinates. As in the
    // entity form, an id of 0 gives no order.
    if (nAnimation != 0)
        OrderAtPoint(script, FUNCTION, args, tubPLAY_ANIMATION_POINT, nAnimation, nullptr);
    return std::string();
}

// ---- Settings ----

// Runs the setting on every ordered unit of the first argument's list.
template <typename TSet>
void ForEachUnitAI(const Args& args, TSet&& set)
{
    // The units come from OrderedUnits, so the settings made through here reach living units with
    // an AI and do nothing on a client. The AI was tested there, which is why it is dereferenced
    // without another test.
    CEntityVector vecUnits;
    OrderedUnits(Arg(args, 0), vecUnits);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
        set(*vecUnits.GetAt(i)->GetAICinematic());
}

std::string ResetCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::ResetCB";
    COUNT_RULE(== 1);
    ForEachUnitAI(args, [](CAICinematic& ai) { ai.Reset(); });
    return std::string();
}

std::string SetCalmGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetCalmGroupCB";
    COUNT_RULE(== 2);
    const int32_t nCalm = ArgInt(args, 1);
    ForEachUnitAI(args,
                  [nCalm](CAICinematic& ai)
                  {
                      // SetCalm takes just on or off, so the field is written after it to have the
                      // last word. With 2, SetCalm gets true and m_bCalm holds 2: calm is on, but
                      // it is not the exact 1 that the chiefs look for.
                      ai.SetCalm(nCalm != 0);
                      // The chiefs pass over only a calm of exactly 1: the value is kept as given.
                      ai.m_bCalm = nCalm;
                  });
    return "1";
}

std::string SetCalmCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetCalmCB";
    COUNT_RULE(== 2);
    CAIGeneral* pGeneral = GeneralOf(ArgInt(args, 0));
    if (!Check(script, pGeneral != nullptr, FUNCTION, "pAIGeneral"))
        return "0";
    // Set once on the player's general, with no unit list involved. The side is not asked here,
    // unlike in SetCalmGroupCB, which goes through OrderedUnits.
    pGeneral->SetCalm(ArgInt(args, 1) != 0);
    return "1";
}

std::string SetHoldPositionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetHoldPositionCB";
    COUNT_RULE(== 2);
    // Any value but 0 holds the position, negative ones too; 0 makes the units aggressive again
    // and does not bring back an earlier mode.
    const int nMode = ArgInt(args, 1) != 0 ? agHOLD_POSITION : agAGGRESSIVE;
    ForEachUnitAI(args, [nMode](CAICinematic& ai) { ai.SetAggressive(nMode); });
    return std::string();
}

std::string SetSpeedCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetSpeedCB";
    COUNT_RULE(== 2);
    const char* pszMode = Arg(args, 1).c_str();
    // Upper and lower case are the same here, so "min" and "MIN" both give smWALK. Any other word,
    // a misspelt or empty one included, falls through to smAUTO, which is how a script lifts a
    // fixed speed.
    const int32_t nMode = strcasecmp(pszMode, "Min") == 0   ? smWALK
                          : strcasecmp(pszMode, "Mid") == 0 ? smRUN
                          : strcasecmp(pszMode, "Max") == 0 ? smFULL
                                                            : smAUTO;
    ForEachUnitAI(args, [nMode](CAICinematic& ai) { ai.m_nSpeedMode = nMode; });
    return std::string();
}

std::string SetIgnoreBorderCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetIgnoreBorderCB";
    COUNT_RULE(== 2);
    // Just values above 0 switch this on, so -1 switches it off, whereas SetHoldPosition treats -1
    // as on. The flag is stored as exactly 0 or 1.
    const uint8_t bOn = ArgInt(args, 1) > 0 ? 1 : 0;
    ForEachUnitAI(args, [bOn](CAICinematic& ai) { ai.m_bIgnoreBorder = bOn; });
    return std::string();
}

std::string SkipCollisionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SkipCollisionCB";
    COUNT_RULE(== 2);
    const uint8_t bOn = ArgInt(args, 1) > 0 ? 1 : 0;
    ForEachUnitAI(args, [bOn](CAICinematic& ai) { ai.m_bSkipCollision = bOn; });
    return std::string();
}

std::string SetSpeedTogetherCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetSpeedTogetherCB";
    COUNT_RULE(== 2);
    CAIGeneral* pGeneral = GeneralOf(ArgInt(args, 0));
    if (!Check(script, pGeneral != nullptr, FUNCTION, "pAIGeneral"))
        return "0";
    // Success answers with an empty text and a missing general with "0", so the script can tell
    // them apart; SetCalm answers "1" on success.
    pGeneral->SetSpeedTogether(ArgInt(args, 1) > 0);
    return std::string();
}

// ---- Gates, vehicles and flags ----

std::string OperateGateCB(CScript&, void*, Args& args)
{
    // At least one id list and the action are needed. The side is asked here because the gates
    // don't come through OrderedUnits.
    if (args.size() < 2 || !IsSimulationSide())
        return std::string();
    const std::string& strAction = args.back();
    const bool bOpen = strAction == "open";
    // The action must be spelt exactly, in lower case; "Open" or any other word changes nothing
    // and is not reported.
    if (!bOpen && strAction != "close")
        return std::string();
    // Stops before the last argument, which is the action. With "10, 11", "12" and "close", the
    // lists at 0 and 1 are worked through and gates 10, 11 and 12 are told to close.
    for (size_t i = 0; i + 1 < args.size(); ++i)
    {
        CEntityVector vecGates;
        ParseEntityIdList(args[i], vecGates, nullptr);
        for (int j = 0; j < vecGates.GetSize(); ++j)
        {
            CEntity* pGate = vecGates.GetAt(j);
            // A gate already in the wanted state is passed over, so repeating the call posts
            // nothing new for it. Entities of other classes in the list are skipped without a
            // report.
            if (!IsDead(pGate) && pGate->GetUnitClass() == ucGATE && pGate->IsGateOpen() != bOpen)
                PostOpenGate(pGate, bOpen);
        }
    }
    return std::string();
}

std::string IsGateOpenCB(CScript&, void*, Args& args)
{
    CEntity* pGate = FindEntity(args, 0);
    // There are three answers: "1" for open, "0" for not open, and an empty text when the entity
    // is not a living one, so a lost gate does not read as closed.
    if (!IsLiving(pGate))
        return std::string();
    return pGate->IsGateOpen() ? "1" : "0";
}

std::string AbandonCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AbandonCB";
    COUNT_RULE(== 1);
    CEntity* pContainer = FindEntity(args, 0);
    if (Check(script, pContainer != nullptr, FUNCTION, "pContainer"))
        PostAbandon(pContainer);
    return std::string();
}

std::string SetEntityHeraldCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetEntityHeraldCB";
    COUNT_RULE(== 1);
    CEntity* pEntity = FindEntity(args, 0);
    if (pEntity == nullptr)
        return "0";
    // The flag is added to the others and nothing here takes it away. An entity already removed is
    // left alone, yet the answer is the same empty text as on success; "0" means that none was
    // found.
    if (!pEntity->IsRemoved())
        pEntity->m_dwEntityFlags |= efHERALD;
    return std::string();
}

// ---- Names kept for old scripts ----

std::string EntityCommandCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::EntityCommandCB";
    COUNT_RULE(<= 3);
    // No command is given: the answer just tells whether the second argument names an entity. The
    // size is tested first, so a call with one argument gives "0".
    return args.size() > 1 && FindEntity(args, 1) != nullptr ? "1" : "0";
}

std::string SetEntityTargetCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetEntityTargetCB";
    COUNT_RULE(== 3);
    return std::string();
}

std::string AddEntityTargetCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AddEntityTargetCB";
    COUNT_RULE(== 3);
    return std::string();
}

std::string CalmEntityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CalmEntityCB";
    COUNT_RULE(== 2);
    // The unit's calm is not touched; the answer just tells a known entity (empty text) from an
    // unknown one ("0"). SetCalmGroup is the call that changes it.
    return FindEntity(args, 0) != nullptr ? std::string() : "0";
}

std::string SetMasterCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetMasterCB";
    COUNT_RULE(== 3);
    // Nothing is linked between the two entities: both must be found for the empty answer, and one
    // missing gives "0".
    return FindEntity(args, 0) != nullptr && FindEntity(args, 1) != nullptr ? std::string() : "0";
}

std::string GetPreyCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetPreyCB";
    COUNT_RULE(== 0);
    return "0";
}

const SBuiltCallback ORDER_CALLBACKS[] = {
    {"EntityCommand", EntityCommandCB},
    {"SetEntityTarget", SetEntityTargetCB},
    {"AddEntityTarget", AddEntityTargetCB},
    {"CalmEntity", CalmEntityCB},
    {"SetEntityHerald", SetEntityHeraldCB},
    {"SetMaster", SetMasterCB},
    {"GetPrey", GetPreyCB},
    {"GoTo", GoToCB},
    {"AssaultTo", AssaultToCB},
    {"KillHim", KillHimCB},
    {"ExplodeHim", ExplodeHimCB},
    {"LadderOnWall", LadderOnWallCB},
    {"ExplodePoint", ExplodePointCB},
    {"AddPatrol", AddPatrolCB},
    {"SetCalmGroup", SetCalmGroupCB},
    {"SetCalm", SetCalmCB},
    {"SetTrackingEntity", SetTrackingEntityCB},
    {"SetPlayAnimationPoint", SetPlayAnimationPointCB},
    {"SetPlayAnimationEntity", SetPlayAnimationEntityCB},
    {"Reset", ResetCB},
    {"Abandon", AbandonCB},
    {"SetHoldPosition", SetHoldPositionCB},
    {"SetSpeedTogether", SetSpeedTogetherCB},
    {"OperateGate", OperateGateCB},
    {"IsGateOpen", IsGateOpenCB},
    {"SetSpeed", SetSpeedCB},
    {"SkipCollision", SkipCollisionCB},
    {"SetIgnoreBorder", SetIgnoreBorderCB},
};
} // namespace

// The span refers to the constant table above, which lives as long as the program, so no copy is
// needed.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetUnitOrderCallbacks()
{
    return ORDER_CALLBACKS;
}
