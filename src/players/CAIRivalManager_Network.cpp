/*
 * Raises the events that announce an entity's place; SendEntityPlaced is the fixed form that
 * SendEntityPosition serves, with both registration flags set and delivery guaranteed.
 */
#include "effects/WorldEvents.h"
#include "players/CAIRivalManager.h"

void CAIRivalManager::SendEntityPosition(int nEntityId, const CVector3& vPosition, uint8_t nFlags,
                                         bool bGuaranteed)
{
    WorldEvents::Raise(SUnitPlacedEvent{static_cast<uint32_t>(nEntityId), vPosition, nFlags, bGuaranteed});
}

void CAIRivalManager::SendEntityPlaced(int nEntityId, const CVector3& vOrigin)
{
    SendEntityPosition(nEntityId, vOrigin, sepREGISTER_IN_AI_MAP | sepRELEASE_MOVING_REF, true);
}
