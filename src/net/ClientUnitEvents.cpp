#include "net/ClientUnitEvents.h"

#include "app/CApp.h"
#include "net/UnitEventMessages.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CThingRegistry.h"

bool ApplyUnitEvent(const uint8_t* pMessage, size_t nSize)
{
    SUnitEvent event;
    if (!ParseUnitEvent(pMessage, nSize, event))
        return false;
    const CThingRegistry* pRegistry = g_pApp != nullptr ? g_pApp->m_pThingRegistry : nullptr;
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
        const CUnitDescriptionManager* pDescriptions = g_pApp->m_pUnitDescriptions;
        const uint32_t dwNewId = static_cast<uint32_t>(event.m_anValues[1]);
        const CThing* pHolder = dwNewId != 0 ? pRegistry->FindEntity(dwNewId) : nullptr;
        if (pDescriptions == nullptr || pDescriptions->GetDescription(event.m_anValues[0]) == nullptr ||
            dwNewId == 0 || (pHolder != nullptr && pHolder != pUnit))
            return false;
        return pUnit->ChangeUnitType(event.m_anValues[0], 0, dwNewId);
    }
    default:
        // The hit numbers have no client side in this game yet.
        break;
    }
    return true;
}
