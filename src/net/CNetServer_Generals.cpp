// The host's messages of the players' general states to their clients.

#include "net/CNetServer.h"
#include "net/GeneralMessages.h"
#include "players/CGeneralProxy.h"

void CNetServer::SendGeneralStates(CGeneralProxy& proxy)
{
    for (int nSlot = 1; nSlot < MAX_SLOTS; ++nSlot)
    {
        SGeneralState state;
        if (!proxy.TakeChangedState(GetSlotPlayer(nSlot), state))
            continue;
        const auto aMessage = BuildUpdateGeneral(state);
        SendToSlot(nSlot, MSG_UPDATE_GENERAL, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
    }
}
