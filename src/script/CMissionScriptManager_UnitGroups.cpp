// The scripts' groups: texts of thing ids that the scripts keep in their variables, thinned out as
// units die, and the group number every entity carries for the player queries.

#include "script/UnitCallbackSupport.h"

#include "control/CAIInputManager.h"
#include "core/CVector3.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"

namespace
{
using namespace ScriptCallbacks;

// The alive members of the group text, in order.
void AliveMembers(const std::string& strGroup, CEntityVector& vecOut)
{
    // The members read straight into vecOut, the dead then let go in one pass that keeps the
    // order of the living.
    ParseEntityIdList(strGroup, vecOut, nullptr);
    // The next free slot for a living member. It never runs ahead of i, so a write can't cover a
    // member not yet read. With A, dead B, C: A stays in slot 0, B is released, C moves to slot 1,
    // and nKept ends at 2.
    int nKept = 0;
    for (int i = 0; i < vecOut.GetSize(); ++i)
    {
        CEntity* pMember = vecOut.GetAt(i);
        if (IsDead(pMember))
            ReleaseRef(pMember);
        else
            vecOut.m_aEntities[nKept++] = pMember;
    }
    // Each reference was either released or moved with its pointer. The slots from nKept on hold
    // leftovers with no reference of their own and must be cut off before the vector is used or
    // destroyed.
    vecOut.m_aEntities.Shrink(nKept);
}

std::string CreateGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CreateGroupCB";
    COUNT_RULE(> 0);
    std::string strGroup;
    // Arguments are joined as text, without looking the ids up, so an argument may itself be a
    // list and repeated ids stay. "12", "" and "15" give "12, 15": skipping the empty one avoids a
    // stray comma.
    for (const std::string& strId : args)
        if (!strId.empty())
        {
            if (!strGroup.empty())
                strGroup += ", ";
            strGroup += strId;
        }
    return strGroup;
}

std::string ClearDeadUnitsCB(CScript&, void*, Args& args)
{
    CEntityVector vecAlive;
    AliveMembers(Arg(args, 0), vecAlive);
    // The thinned group is a new text; the argument stays as it was, so the script has to store
    // the result.
    return JoinIds(vecAlive);
}

std::string ClearDeadAndTeamNotPresentUnitsCB(CScript&, void*, Args& args)
{
    CEntityVector vecAlive, vecKept;
    AliveMembers(Arg(args, 0), vecAlive);
    const int32_t nPlayer = ArgInt(args, 1);
    // Ownership is read now, not when the group was made, so a living unit that has passed to
    // another player drops out here.
    for (int i = 0; i < vecAlive.GetSize(); ++i)
        if (vecAlive.GetAt(i)->m_nOwner == nPlayer)
            vecKept.Add(vecAlive.GetAt(i));
    return JoinIds(vecKept);
}

std::string IsGroupAllAliveCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsGroupAllAliveCB";
    COUNT_RULE(== 1);
    CEntityVector vecMembers;
    bool bAllFound = true;
    ParseEntityIdList(Arg(args, 0), vecMembers, &bAllFound);
    // An id that no longer finds its entity counts as a loss. Without this test, a member already
    // gone from the world would be missing from vecMembers and the loop could not notice it.
    if (!bAllFound)
        return "0";
    for (int i = 0; i < vecMembers.GetSize(); ++i)
        if (IsDead(vecMembers.GetAt(i)))
            return "0";
    return "1";
}

std::string GetGroupAliveMembersNumberCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetGroupAliveMembersNumberCB";
    COUNT_RULE(== 1);
    CEntityVector vecAlive;
    AliveMembers(Arg(args, 0), vecAlive);
    return CScript::MakeUnsignedText(static_cast<uint32_t>(vecAlive.GetSize()));
}

std::string GetFirstAliveUnitFromGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetFirstAliveUnitFromGroupCB";
    COUNT_RULE(== 1);
    CEntityVector vecAlive;
    AliveMembers(Arg(args, 0), vecAlive);
    // "0" stands for no living member, here and in GetAliveUnitFromGroupByNumberCB.
    return vecAlive.GetSize() > 0 ? CScript::MakeUnsignedText(vecAlive.GetAt(0)->m_dwId) : "0";
}

std::string GetAliveUnitFromGroupByNumberCB(CScript&, void*, Args& args)
{
    CEntityVector vecMembers;
    ParseEntityIdList(Arg(args, 0), vecMembers, nullptr);
    // The number counts from 1 over the parsed members, the dead included, so positions don't
    // shift when one dies. For "7, 8, 9" with 7 dead, number 1 gives "0" and number 2 gives "8".
    const int32_t n = ArgInt(args, 1);
    // The range is tested first, as GetAt(n - 1) must not be reached with 0, a negative number or
    // one past the end.
    if (n < 1 || n > vecMembers.GetSize() || IsDead(vecMembers.GetAt(n - 1)))
        return "0";
    return CScript::MakeUnsignedText(vecMembers.GetAt(n - 1)->m_dwId);
}

std::string GetNearestUnitFromGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetNearestUnitFromGroupCB";
    // A coordinate that is not a number would make each comparison below false, and the first
    // living member would win whatever its distance.
    if (!CheckFinite(script, FUNCTION, args, {1, 2}))
        return std::string();
    CEntityVector vecAlive;
    AliveMembers(Arg(args, 0), vecAlive);
    const float fX = ArgFloat(args, 1), fY = ArgFloat(args, 2);
    const CEntity* pNearest = nullptr;
    float fBest = 0.0f;
    for (int i = 0; i < vecAlive.GetSize(); ++i)
    {
        const CVector3& v = vecAlive.GetAt(i)->m_vOrigin;
        // Squared distance on the ground plane: the order is the same without the root, and height
        // is left out. From (0, 0), a unit at (3, 4) has 25 and beats one at (6, 0) with 36.
        const float fDistance = (v.x - fX) * (v.x - fX) + (v.y - fY) * (v.y - fY);
        // The first member is taken whatever its distance, so fBest needs no large starting value.
        // The strict comparison keeps the earlier of two equally near units.
        if (pNearest == nullptr || fDistance < fBest)
        {
            pNearest = vecAlive.GetAt(i);
            fBest = fDistance;
        }
    }
    // No living member gives an empty text here, not the "0" of the other group queries.
    return pNearest != nullptr ? CScript::MakeUnsignedText(pNearest->m_dwId) : std::string();
}

// The group numbers that the player's group keys recall.
bool IsGroupKey(int32_t nGroup)
{
    return nGroup >= 1 && nGroup < CAIInputManager::GROUP_COUNT;
}

std::string SetUnitsGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetUnitsGroupCB";
    COUNT_RULE(== 2);
    CEntityVector vecAlive;
    AliveMembers(Arg(args, 0), vecAlive);
    const int32_t nGroup = ArgInt(args, 1);
    // The local player's own units of a group the script fills answer that group's key (1 to 10) as
    // if the player had stored them there; they leave the key's group of their old number.
    CAIRivalManager* pRivals = Rivals();
    // May stay null; the units then still get their number, and just the key groups are left
    // alone.
    CAIInputManager* pInput = pRivals != nullptr ? GetInputManager(pRivals) : nullptr;
    for (int i = 0; i < vecAlive.GetSize(); ++i)
    {
        CEntity* pEntity = vecAlive.GetAt(i);
        // Read before the number is overwritten, as it tells which key group the unit has to
        // leave.
        const int32_t nOld = pEntity->m_nUnitGroup;
        pEntity->m_nUnitGroup = nGroup;
        if (pInput == nullptr || pEntity->m_nOwner != pInput->GetLocalPlayer())
            continue;
        // From 3 to 5 the unit leaves key 3 and joins key 5; from 3 to 0 it just leaves; from 3 to
        // 3 it is not removed, but AddToGroup is still called.
        if (nOld != nGroup && IsGroupKey(nOld))
            pInput->RemoveFromGroup(pEntity, nOld);
        if (IsGroupKey(nGroup))
            pInput->AddToGroup(pEntity, nGroup);
    }
    return std::string();
}

std::string GetUnitsByGroupCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetUnitsByGroupCB";
    COUNT_RULE(== 2);
    const CAIGeneral* pGeneral = GeneralOf(ArgInt(args, 0));
    if (!Check(script, pGeneral != nullptr, FUNCTION, "pAIGeneral"))
        return "0";
    // The general looks the units up by their group number, so this answers with what
    // SetUnitsGroupCB stored and not with a group text. No general and no units both give "0".
    std::vector<uint32_t> aIds;
    pGeneral->GetUnitsByGroup(ArgInt(args, 1), aIds);
    return aIds.empty() ? "0" : JoinIds(aIds);
}

const SBuiltCallback GROUP_CALLBACKS[] = {
    {"CreateGroup", CreateGroupCB},
    {"IsGroupAllAlive", IsGroupAllAliveCB},
    {"GetGroupAliveMembersNumber", GetGroupAliveMembersNumberCB},
    {"GetFirstAliveUnitFromGroup", GetFirstAliveUnitFromGroupCB},
    {"ClearDeadUnits", ClearDeadUnitsCB},
    {"ClearDeadAndTeamNotPresentUnits", ClearDeadAndTeamNotPresentUnitsCB},
    {"GetAliveUnitFromGroupByNumber", GetAliveUnitFromGroupByNumberCB},
    {"GetNearestUnitFromGroup", GetNearestUnitFromGroupCB},
    {"GetUnitsByGroup", GetUnitsByGroupCB},
    {"SetUnitsGroup", SetUnitsGroupCB},
};
} // namespace

// The table is constant and lives as long as the program, so the span stays valid after the call.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetUnitGroupCallbacks()
{
    return GROUP_CALLBACKS;
}
