/*
 * Keeps a bounded queue of the local player's map events and carries the player id through a saved
 * game, ending the command in progress on a load.
 */
#include "players/CAIInputManager.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "units/CEntity.h"

void CAIInputManager::Clear()
{
    m_aMapEvents.clear();
    ResetCommandState();
}

void CAIInputManager::RaiseMapEvent(CEntity* pEntity, int nCode)
{
    if (pEntity == nullptr)
        return;
    // One event is added per call, so dropping one is enough: 64 waiting become 63, then 64 again.
    if (m_aMapEvents.size() >= MAX_MAP_EVENTS)
        m_aMapEvents.erase(m_aMapEvents.begin());
    const CStateClock* pState = GetRunningState();
    const double dTime = pState != nullptr ? pState->GetGameTime() : 0.0;
    m_aMapEvents.push_back(SMapEvent{nCode, pEntity->m_dwId, pEntity->m_vPosition, dTime});
}

bool CAIInputManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Read into a local, so a failed load leaves the player and the command as they were.
    int32_t nPlayer = m_nLocalPlayer;
    if (!file.SaveLoadMarker("CAIInputManager", bSave) || !file.SaveLoadInt(nPlayer, bSave) ||
        !file.SaveLoadMarker("CAIInputManager", bSave))
        return false;
    if (bSave)
        return true;
    // A player the game cannot have is damage.
    if (nPlayer < -1 || nPlayer >= MAX_LOCAL_PLAYER)
        return false;
    m_nLocalPlayer = nPlayer;
    ResetCommandState();
    return true;
}
