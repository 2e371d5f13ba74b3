#include "net/CNetServer.h"
#include "players/CAIRivalManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

bool CNetServer::SetSlotsAllied(int nSenderSlot, int nOtherSlot, bool bAllied)
{
    // Both players come from the session's own slot table: a client names slots, never player ids,
    // so it cannot ally (or part) two players of which neither is its own.
    const int nSender = GetSlotPlayer(nSenderSlot);
    const int nOther = GetSlotPlayer(nOtherSlot);
    CWorld* pWorld = g_pWorld;
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (nSender < 0 || nOther < 0 || nSender == nOther || pRivals == nullptr)
        return false;
    if (bAllied)
        pRivals->AddAlliance(nSender, nOther);
    else
        pRivals->RemoveAlliance(nSender, nOther);
    return true;
}
