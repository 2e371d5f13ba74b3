#include "core/GameSession.h"

IGameSession* g_pGameSession = nullptr;
int8_t g_nHeldSessionClient = -1;
SSession g_Session;

bool IsSessionShared()
{
    return g_pGameSession != nullptr && g_pGameSession->IsShared();
}

bool IsSessionGame()
{
    return g_pGameSession != nullptr && g_pGameSession->IsGameRunning();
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
