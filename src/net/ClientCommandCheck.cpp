/*
 * Judges a client's unit command in stages, from its form to whether the unit can act on it now,
 * and returns the verdict of the first stage that fails. CheckClientCommand parses the message,
 * finds the unit, compares its commanding owner with the sender, and then checks the carried
 * values before any of them reaches the unit. The helpers only look things up and test ranges; the
 * caller's outputs are written once every check has passed.
 */
#include "net/ClientCommandCheck.h"

#include "players/CommandRunner.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"

#include <cmath>

namespace
{
constexpr int BEHAVIOUR_LAST = 61;
constexpr int FORMATION_LAST = 7;
constexpr int UPGRADE_IDS = 128;

// Finds a unit whether or not it has been removed; callers pair it with IsInWorld, which lets a
// removed unit get a verdict of its own.
CEntity* FindUnit(const CThingRegistry* pRegistry, uint32_t dwId)
{
    if (pRegistry == nullptr || dwId == 0)
        return nullptr;
    return static_cast<CEntity*>(pRegistry->FindEntity(dwId));
}

bool IsInWorld(const CEntity* pUnit)
{
    return !pUnit->IsRemoved();
}

bool AreFinite(const float* pValues, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        if (!std::isfinite(pValues[i]))
            return false;
    return true;
}

bool IsFlag(uint8_t byValue)
{
    return byValue <= 1;
}

// The values each command carries, in range.
bool HasValidValues(const SUnitCommand& c)
{
    switch (c.m_nType)
    {
    case MSG_SET_AGGRESSIVE:
        return c.m_byMode == 1 || c.m_byMode == 2;
    case MSG_SET_NEW_BEHAVIOR1:
        return c.m_byBehaviour <= BEHAVIOUR_LAST && IsFlag(c.m_byAppend);
    case MSG_SET_NEW_BEHAVIOR2:
        // Only the lower bound of the part can be tested here: the upper one depends on the
        // thing's model and is checked in IsValidPlaceThing. A thing of -1 means the landscape.
        return c.m_byBehaviour <= BEHAVIOUR_LAST && IsFlag(c.m_byAppend) && AreFinite(c.m_afPoint, 3) &&
               c.m_nPointThing >= -1 && c.m_nPointPart >= 0;
    case MSG_SET_NEW_BEHAVIOR4:
        return c.m_byBehaviour <= BEHAVIOUR_LAST && IsFlag(c.m_byAppend);
    case MSG_START_UPGRADE:
        return c.m_nValue >= 0 && c.m_nValue < UPGRADE_IDS;
    case MSG_OPEN_FORTRESS_GATE:
        return IsFlag(c.m_byMode);
    case MSG_SET_RALLY_POINT:
        return AreFinite(c.m_afPoint, 3);
    case MSG_SET_FORMATION:
        return c.m_nValue >= 0 && c.m_nValue <= FORMATION_LAST;
    case MSG_SET_CUSTOM_FORMATION_PLACE:
        return AreFinite(c.m_afPoint, 2);
    case MSG_SET_CUSTOM_FORMATION_ID:
        return c.m_nValue >= -1;
    // Types without a case pass, so a new command that carries values needs its own case above.
    default:
        return true;
    }
}

// The place of a 204 lies on the landscape, or on a walkable surface of a thing in the world.
bool IsValidPlaceThing(const CThingRegistry* pRegistry, const SUnitCommand& c)
{
    if (c.m_nPointThing == -1)
        return true;
    const CEntity* pThing = FindUnit(pRegistry, static_cast<uint32_t>(c.m_nPointThing));
    if (pThing == nullptr || !IsInWorld(pThing))
        return false;
    const CModel* pModel = pThing->GetCurrentModel();
    // Parts count from 0, so a model with 3 contours accepts parts 0 to 2.
    return pModel != nullptr && c.m_nPointPart < pModel->GetContourCount();
}

} // namespace

EClientCommandVerdict CheckClientCommand(const SClientCommandContext& context, const uint8_t* pMessage,
                                         size_t nSize, SUnitCommand& command, CEntity** ppUnit,
                                         CEntity** ppTarget)
{
    SUnitCommand c;
    if (!ParseUnitCommand(pMessage, nSize, c))
        return ccBAD_FORM;
    // Must come before the owner comparison: a sender of -1 would otherwise match a unit whose
    // commanding owner is -1.
    if (context.m_nSenderPlayer < 0)
        return ccNO_PLAYER;
    CEntity* pUnit = FindUnit(context.m_pRegistry, c.m_dwUnit);
    if (pUnit == nullptr)
        return ccUNKNOWN_UNIT;
    if (!IsInWorld(pUnit))
        return ccREMOVED_UNIT;
    if (pUnit->GetCommandingOwner() != context.m_nSenderPlayer)
        return ccFOREIGN_UNIT;
    if (!HasValidValues(c))
        return ccBAD_VALUE;

    CEntity* pTarget = nullptr;
    switch (c.m_nType)
    {
    case MSG_SET_NEW_BEHAVIOR1:
        if (!pUnit->CheckOrder(c.m_byBehaviour, nullptr, nullptr, 0, c.m_byAppend != 0))
            return ccORDER_REFUSED;
        break;
    case MSG_SET_NEW_BEHAVIOR2:
    {
        if (!IsValidPlaceThing(context.m_pRegistry, c))
            return ccBAD_TARGET;
        const SNavPoint point = GetCommandPlace(c);
        if (!pUnit->CheckOrder(c.m_byBehaviour, nullptr, &point, c.m_nExtra, c.m_byAppend != 0))
            return ccORDER_REFUSED;
        break;
    }
    case MSG_SET_NEW_BEHAVIOR4:
        // A zero target is legal and goes to CheckOrder as null; an id that is given must name a
        // unit in the world.
        if (c.m_dwTarget != 0)
        {
            pTarget = FindUnit(context.m_pRegistry, c.m_dwTarget);
            if (pTarget == nullptr || !IsInWorld(pTarget))
                return ccBAD_TARGET;
        }
        if (!pUnit->CheckOrder(c.m_byBehaviour, pTarget, nullptr, c.m_nExtra, c.m_byAppend != 0))
            return ccORDER_REFUSED;
        break;
    case MSG_START_UPGRADE:
        // What the unit's interface would offer now: nothing running, not had, startable and paid.
        if (!pUnit->IsUpgradeAvailable(c.m_nValue))
            return ccUPGRADE_UNAVAILABLE;
        break;
    case MSG_RETURN_RESOURCES_FROM_BUILDING:
        // Only the owner itself, not a last owner, is refunded for its building.
        if (pUnit->m_nOwner != context.m_nSenderPlayer)
            return ccFOREIGN_UNIT;
        if (!pUnit->IsBuilding())
            return ccNOT_A_BUILDING;
        // The set is only read here, so whoever carries out the refund must add the id for a
        // second request to be refused. Without a set this check is skipped.
        if (context.m_pRefunded != nullptr && context.m_pRefunded->count(c.m_dwUnit) != 0)
            return ccALREADY_REFUNDED;
        break;
    default:
        break;
    }
    command = c;
    if (ppUnit != nullptr)
        *ppUnit = pUnit;
    if (ppTarget != nullptr)
        *ppTarget = pTarget;
    return ccACCEPTED;
}
