#include "net/ClientUnitEvents.h"

#include "app/CApp.h"
#include "net/UnitEventMessages.h"
#include "units/CEntity.h"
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
    default:
        // The type change and the hit numbers have no client side in this game yet.
        break;
    }
    return true;
}
