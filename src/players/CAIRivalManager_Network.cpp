#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"

void CAIRivalManager::SendEntityPosition(int nEntityId, const CVector3& vPosition, uint8_t nFlags,
                                         bool bGuaranteed)
{
    CNetServer* pServer = CEntity::GetNetServer();
    if (pServer == nullptr)
        return;
    auto aMessage = BuildSetEntityPosition(static_cast<uint32_t>(nEntityId), vPosition, nFlags);
    pServer->SendToAll(MSG_SET_ENTITY_POSITION, aMessage.data(), static_cast<int32_t>(aMessage.size()),
                       bGuaranteed);
}

void CAIRivalManager::SendEntityPlaced(int nEntityId, const CVector3& vOrigin)
{
    SendEntityPosition(nEntityId, vOrigin, sepREGISTER_IN_AI_MAP | sepRELEASE_MOVING_REF, true);
}
