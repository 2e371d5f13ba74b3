// The scripts' changes to units outside their orders: the owner, the colour, damage, upgrades, a
// move at once, and the lower limit of hit points.

#include "script/UnitCallbackSupport.h"

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/Random.h"
#include "effects/CGrimReaper.h"
#include "players/CAIGeneral.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
using namespace ScriptCallbacks;

// The entities of the id lists from the argument nFirst on, each once.
void ParseLists(const Args& args, size_t nFirst, CEntityVector& vecOut)
{
    // Starts at nFirst because the arguments before it hold the player, the slot or the upgrade,
    // not ids.
    for (size_t i = nFirst; i < args.size(); ++i)
    {
        CEntityVector vecList;
        ParseEntityIdList(args[i], vecList, nullptr);
        // An entity named in two lists is kept once, at its first place: lists with 3, 5 and 5, 8
        // give 3, 5, 8. Callers therefore act on it a single time.
        for (int j = 0; j < vecList.GetSize(); ++j)
            vecOut.AddUnique(vecList.GetAt(j));
    }
}

// Gives -1 when the description table is not there, and callers treat every negative index as an
// upgrade that does not exist.
int32_t UpgradeIndex(const std::string& strName)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    return pTypes != nullptr ? pTypes->GetUpgradeIndex(strName) : -1;
}

std::string SetTeamCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetTeamCB";
    COUNT_RULE(> 1);
    const int32_t nPlayer = ArgInt(args, 0);
    CEntityVector vecEntities;
    ParseLists(args, 1, vecEntities);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = vecEntities.GetAt(i);
        // Units that already belong to the player are left out, so SetTeamNumber runs only for a
        // real change of owner.
        if (!IsDead(pEntity) && pEntity->m_nOwner != nPlayer)
            pEntity->SetTeamNumber(nPlayer);
    }
    return "0";
}

std::string SetColorIndexCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetColorIndexCB";
    COUNT_RULE(> 1);
    // The slot is cut to 8 bits: 256 becomes 0 and -1 becomes 255.
    const uint8_t bySlot = static_cast<uint8_t>(ArgInt(args, 0));
    CEntityVector vecEntities;
    ParseLists(args, 1, vecEntities);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        if (!IsDead(vecEntities.GetAt(i)))
            vecEntities.GetAt(i)->SetTeamSlot(bySlot);
    return "0";
}

std::string SetDamageCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetDamageCB";
    Check(script, args.size() == 3 || args.size() == 4, FUNCTION,
          "in_vecArguments.GetSize() == 3 || in_vecArguments.GetSize() == 4");
    if (!CheckFinite(script, FUNCTION, args, {2}))
        return "0";
    // An empty second argument means damage without an attacker, and no lookup is made for it.
    CEntity* pAttacker = Arg(args, 1).empty() ? nullptr : FindEntity(args, 1);
    const float fAmount = ArgFloat(args, 2);
    // Any number other than 0 becomes kind 1; a missing fourth argument gives kind 0.
    const int nHitKind = args.size() > 3 && ArgInt(args, 3) != 0 ? 1 : 0;
    CEntityVector vecEntities;
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = vecEntities.GetAt(i);
        // A copy, because Damage receives its address: the hit point stays the same even if the
        // entity's origin changes during the call.
        const CVector3 vPoint = pEntity->m_vOrigin;
        pEntity->Damage(pAttacker, nHitKind, fAmount, &vPoint, 0, 0, nullptr, nullptr, true);
    }
    return "0";
}

std::string UpgradeUnitCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::UpgradeUnitCB";
    COUNT_RULE(> 1);
    const int32_t nUpgrade = UpgradeIndex(Arg(args, 0));
    // An unknown upgrade leaves before the id lists are parsed, so no unit is touched.
    if (nUpgrade < 0)
        return std::string();
    CEntityVector vecEntities;
    ParseLists(args, 1, vecEntities);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
        if (!IsDead(vecEntities.GetAt(i)))
            vecEntities.GetAt(i)->ApplyUpgrade(nUpgrade);
    return std::string();
}

std::string UpgradeTeamCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::UpgradeTeamCB";
    COUNT_RULE(> 1);
    // The player is the second argument here, after the upgrade's name.
    const int32_t nPlayer = ArgInt(args, 1);
    CAIGeneral* pGeneral = GeneralOf(nPlayer);
    // Unlike most checks here, this one ends the call when it fails; its message carries the
    // player's number.
    if (!Check(script, pGeneral != nullptr, FUNCTION, "pGeneral",
               "Скрипт: AIGeneral для команды номер " + std::to_string(nPlayer) + " не найден."))
        return std::string();
    const int32_t nUpgrade = UpgradeIndex(Arg(args, 0));
    // The upgrade goes to the general in one call and not to each unit in a loop as in
    // UpgradeUnit. An unknown name changes nothing.
    if (nUpgrade >= 0)
        pGeneral->AddUpgrade(nUpgrade);
    return std::string();
}

std::string TeleportUnitCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::TeleportUnitCB";
    Check(script, args.size() >= 3 && args.size() <= 5, FUNCTION,
          "in_vecArguments.GetSize() >= 3 && in_vecArguments.GetSize() <= 5");
    if (!CheckFinite(script, FUNCTION, args, {1, 2, 4}))
        return std::string();
    const float fX = ArgFloat(args, 1), fY = ArgFloat(args, 2);
    const bool bScatter = args.size() > 3 && ArgInt(args, 3) > 0;
    // -1 stands for "no heading given", so a script that passes exactly -1 also leaves the
    // orientation alone; 359 turns the unit to that direction.
    const float fHeading = args.size() > 4 ? ArgFloat(args, 4) : -1.0f;
    CMatrix3 mOrientation;
    mOrientation.SetRotationZ(fHeading * DEGREES_TO_RADIANS);
    // A null orientation tells SetPosition that none was given. The matrix is built in either case
    // but is only passed on for a real heading.
    const CMatrix3* pOrientation = fHeading == -1.0f ? nullptr : &mOrientation;

    CEntityVector vecEntities;
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    if (vecEntities.GetSize() == 0)
        return std::string();
    // Copied before the loop, because the first unit may itself be moved in the first pass;
    // reading its origin later would shift the targets of all that follow.
    const CVector3 vReference = vecEntities.GetAt(0)->m_vOrigin;
    CWorld* pWorld = g_pWorld;
    for (int i = 0; i < vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = vecEntities.GetAt(i);
        if (!IsLiving(pEntity) || pEntity->GetAICinematic() == nullptr || !pEntity->CanMove())
            continue;
        // Keeps the group's formation around its first unit: units at (10, 10) and (13, 12) sent
        // to (100, 50) arrive at (100, 50) and (103, 52).
        CVector3 vTarget(fX + pEntity->m_vOrigin.x - vReference.x, fY + pEntity->m_vOrigin.y - vReference.y,
                         0.0f);
        if (bScatter)
        {
            // dy before dx: the order of the draws is part of every replay.
            const float fDy = static_cast<float>(NextRandom()) * 0.5f / 32768.0f - 0.25f;
            // A draw of 0 gives -0.25 and one of 16384 gives 0. The scattered target replaces the
            // formation target, so the units gather closely around the point.
            const float fDx = static_cast<float>(NextRandom()) * 0.5f / 32768.0f - 0.25f;
            vTarget = CVector3(fX + fDx, fY + fDy, 0.0f);
        }
        // Corpses at the target are removed before the unit arrives, within its radius plus 1.
        // Without a world or reaper this step is skipped and the move still happens.
        if (pWorld != nullptr && pWorld->m_pGrimReaper != nullptr)
            pWorld->m_pGrimReaper->DestroyCorpsesAt(vTarget, pEntity->m_fRadius + 1.0f);
        CAICinematic* pAI = pEntity->GetAICinematic();
        if (!Check(script, IsLiving(pEntity) && pAI != nullptr, FUNCTION,
                   "(pEntity && !pEntity->IsDestroyed() && !pEntity->IsDead() && pEntity->GetAI())"))
            continue;
        // A unit attached to a host is released before its position is set, so that it is no
        // longer tied to the host when it arrives.
        if (pAI->GetHostEntity() != nullptr)
            pAI->DetachFromHost();
        pEntity->SetPosition(&vTarget, pOrientation, false);
    }
    return std::string();
}

// Sets or clears the lower limit of hit points on every entity of the list; one report for each
// entity that already was so.
std::string SetMinHPLimit(CScript& script, Args& args, const char* pszFunction, bool bSet)
{
    const char* const FUNCTION = pszFunction;
    COUNT_RULE(== 1);
    CEntityVector vecEntities;
    ParseEntityIdList(Arg(args, 0), vecEntities, nullptr);
    for (int i = 0; i < vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = vecEntities.GetAt(i);
        // Read before the flag is changed, since the checks below report on the earlier state.
        // They do not stop the loop: the bit ends up set or cleared as asked, with or without a
        // report.
        const bool bHas = (pEntity->m_dwEntityFlags & efMIN_HP_LIMIT) != 0;
        if (bSet)
        {
            Check(script, !bHas, FUNCTION, "(pEntity->m_dwEntityFlags & ENTITY_LIMITED_HEALTH) == 0",
                  "Повторный вызов SetMinHPLimitCB.");
            pEntity->m_dwEntityFlags |= efMIN_HP_LIMIT;
        }
        else
        {
            Check(script, bHas, FUNCTION, "(pEntity->m_dwEntityFlags & ENTITY_LIMITED_HEALTH) != 0",
                  "Повторный вызов ClearMinHPLimitCB.");
            // Clears this one bit and leaves the entity's other flags as they are.
            pEntity->m_dwEntityFlags &= ~efMIN_HP_LIMIT;
        }
    }
    return std::string();
}

std::string SetMinHPLimitCB(CScript& script, void*, Args& args)
{
    return SetMinHPLimit(script, args, "CMissionScriptManager::SetMinHPLimitCB", true);
}

std::string ClearMinHPLimitCB(CScript& script, void*, Args& args)
{
    return SetMinHPLimit(script, args, "CMissionScriptManager::ClearMinHPLimitCB", false);
}

std::string GiveExperienceCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GiveExperienceCB";
    COUNT_RULE(== 2);
    return std::string();
}

std::string GiveSpellCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GiveSpellCB";
    COUNT_RULE(== 1);
    return std::string();
}

std::string GiveSpellSlotCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GiveSpellSlotCB";
    COUNT_RULE(== 0);
    return std::string();
}

// Pairs each script name with its function, under the same rule of order as the query table: the
// place of an entry can decide the index of its external.
const SBuiltCallback STATE_CALLBACKS[] = {
    {"GiveExperience", GiveExperienceCB},
    {"GiveSpell", GiveSpellCB},
    {"GiveSpellSlot", GiveSpellSlotCB},
    {"TeleportUnit", TeleportUnitCB},
    {"SetDamage", SetDamageCB},
    {"SetTeam", SetTeamCB},
    {"SetColorIndex", SetColorIndexCB},
    {"UpgradeUnit", UpgradeUnitCB},
    {"UpgradeTeam", UpgradeTeamCB},
    {"SetMinHPLimit", SetMinHPLimitCB},
    {"ClearMinHPLimit", ClearMinHPLimitCB},
};
} // namespace

// The caller gets a view of the constant table and owns nothing.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetUnitStateCallbacks()
{
    return STATE_CALLBACKS;
}
