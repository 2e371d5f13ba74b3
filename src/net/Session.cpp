#include "net/Session.h"

#include "core/AppHost.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"

SSession g_Session;
CNetworkManager* g_pNetworkManager = nullptr;

bool IsSessionShared()
{
    if (g_pNetworkManager == nullptr)
        return false;
    if (g_pNetworkManager->m_pServer != nullptr)
        return g_pNetworkManager->m_pServer->HoldsOtherPeople();
    return g_pNetworkManager->m_pClient != nullptr && g_pNetworkManager->m_pClient->IsConnected();
}

bool IsSessionGame()
{
    if (!IsInGameState() || g_pNetworkManager == nullptr)
        return false;
    return g_pNetworkManager->m_pServer ||
           (g_pNetworkManager->m_pClient && g_pNetworkManager->m_pClient->IsConnected());
}

bool IsNetworkGame()
{
    return IsSessionGame() && IsSessionShared();
}

int GetPlayerSlot(int nPlayer)
{
    const int v = nPlayer % 100;
    if (IsSessionGame() && v >= 0 && v < 10)
        return g_Session.aPlayerSlots[v];
    return v;
}

float GetAIPower()
{
    return g_Session.fAIPower;
}

uint32_t GetPlayerColor(int nSlot)
{
    static const uint32_t COLORS[8] = {
        0xFF00C800, // green
        0xFFC80000, // red
        0xFF3E3EC8, // blue
        0xFFDCDC00, // yellow
        0xFFC800C8, // magenta
        0xFF00A1C8, // azure
        0xFF646464, // grey
        0xFFDC6E00, // orange
    };
    return nSlot >= 0 && nSlot < 8 ? COLORS[nSlot] : 0xFFFFFFFF;
}
