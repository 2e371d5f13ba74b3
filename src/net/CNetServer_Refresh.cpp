// The host's periodic refresh of its units to the clients.

#include "net/CNetServer.h"

#include "units/CEntity.h"

void CNetServer::RefreshUnits(double dGameTime)
{
    // Compact in place: the survivors keep their order.
    size_t nKept = 0;
    for (CEntity* pUnit : m_aRefreshList)
    {
        if (pUnit->IsRemoved())
        {
            // Out of the membership set too, so that the id is free if the unit ever comes back.
            m_RefreshMembers.erase(pUnit->m_dwId);
            pUnit->Release();
            continue;
        }
        m_aRefreshList[nKept++] = pUnit;
    }
    m_aRefreshList.resize(nKept);
    for (CEntity* pUnit : m_aRefreshList)
        pUnit->RefreshToClients(dGameTime);
}
