#include "net/ClientUnitEvents.h"

#include "net/UnitEventMessages.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"

#include <cmath>

namespace
{
// Where the host put a unit, its orientation kept, then the flags in the order 1, 2, 4, 8. A place
// that is no finite point would poison the grids: such a message is dropped.
bool ApplyEntityPosition(CEntity& unit, const CVector3& vPosition, uint8_t byFlags)
{
    if (!std::isfinite(vPosition.x) || !std::isfinite(vPosition.y) || !std::isfinite(vPosition.z))
        return false;
    unit.SetPosition(&vPosition, nullptr, false);
    const SUnitDescription* pDescription = unit.GetDescription();
    if ((byFlags & sepREGISTER_IN_AI_MAP) != 0 && pDescription != nullptr &&
        pDescription->m_bAISetIntoMap != 0)
        unit.RegisterInAIMap(false);
    // The moving count of a thing that is not moving stays at 0.
    if ((byFlags & sepDROP_MOVING_REF) != 0 && unit.m_nMovingCount > 0)
        unit.DropMovingRef();
    if ((byFlags & sepRELEASE_MOVING_REF) != 0 && unit.m_nMovingCount > 0)
        unit.ReleaseMovingRef();
    if ((byFlags & sepHIDE) != 0)
        unit.Hide();
    return true;
}
// The unit AI's walk messages go to the unit's client-side AI; a unit without one, an animation set
// other than 0 to 2 and a dead byte of 0 are dropped.
bool ApplyUnitAIEvent(CEntity& unit, const SUnitEvent& event)
{
    CAICinematic* pAI = unit.GetAI();
    if (pAI == nullptr)
        return false;
    switch (event.m_nType)
    {
    case MSG_WALK_TO:
        pAI->ClientWalkTo(event.m_WalkTo, event.m_byOwnerHigh);
        return true;
    case MSG_WALK_TO_POS:
        pAI->ClientWalkToPos(event.m_MapPos);
        return true;
    case MSG_SET_SPEC_WALK_ANIM:
        if (event.m_anValues[0] > 2)
            return false;
        pAI->SetSpecWalkAnim(event.m_anValues[0]);
        return true;
    case MSG_SET_AI_DEAD:
        if (event.m_anValues[0] == 0)
            return false;
        pAI->SetAIDead();
        return true;
    default:
        return false;
    }
}
} // namespace

bool ApplyUnitEvent(const uint8_t* pMessage, size_t nSize)
{
    SUnitEvent event;
    if (!ParseUnitEvent(pMessage, nSize, event))
        return false;
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    CThing* pThing =
        pRegistry != nullptr && event.m_dwId != 0 ? pRegistry->FindEntity(event.m_dwId) : nullptr;
    if (pThing == nullptr || pThing->IsRemoved())
        return false;
    CEntity* pUnit = static_cast<CEntity*>(pThing);
    switch (event.m_nType)
    {
    case MSG_SET_TEAM_NUMBER:
        pUnit->SetTeamNumber(event.m_anValues[0]);
        break;
    case MSG_UPDATE_AI:
        pUnit->SetClientAIInfo(event.m_AIInfo);
        break;
    case MSG_UPDATE_SOUL:
        pUnit->SetClientHealth(event.m_Health);
        break;
    case MSG_SET_RESOURCE_QUANTITY:
        pUnit->m_wResourceQuantity = static_cast<uint16_t>(event.m_anValues[0]);
        break;
    case MSG_CHANGE_UNIT_TYPE:
    {
        // The host's new type must be one of ours and its new id free (or already this unit's):
        // anything else would leave a unit without models or two things under one id.
        const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
        const uint32_t dwNewId = static_cast<uint32_t>(event.m_anValues[1]);
        const CThing* pHolder = dwNewId != 0 ? pRegistry->FindEntity(dwNewId) : nullptr;
        if (pDescriptions == nullptr || pDescriptions->GetDescription(event.m_anValues[0]) == nullptr ||
            dwNewId == 0 || (pHolder != nullptr && pHolder != pUnit))
            return false;
        return pUnit->ChangeUnitType(event.m_anValues[0], 0, dwNewId);
    }
    case MSG_SET_ENTITY_POSITION:
        return ApplyEntityPosition(*pUnit, event.m_vPosition, event.m_byFlags);
    case MSG_SET_ADD_INFO_FOR_CLIENT_AI:
    {
        // Only a unit with a client-side AI mirrors the host's walk; the bytes decode to finite
        // values whatever they hold.
        CAICinematic* pAI = pUnit->GetAI();
        if (pAI == nullptr)
            return false;
        pAI->SetAddInfoForClientAI(event.m_AddInfo);
        break;
    }
    case MSG_WALK_TO:
    case MSG_WALK_TO_POS:
    case MSG_SET_SPEC_WALK_ANIM:
    case MSG_SET_AI_DEAD:
        return ApplyUnitAIEvent(*pUnit, event);
    default:
        // The hit numbers have no client side in this game yet.
        break;
    }
    return true;
}
