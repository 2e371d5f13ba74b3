/*
 * Turns the traffic counters of a running session into debug text and, on request, graph values.
 * DrawNetworkDebugInfo looks at the network manager afresh on each call and either draws one ping
 * line for a client or hands over to DrawHostInfo for a host. The counters are only read here. The
 * one piece of state kept between calls is the graph switch, whose address
 * RegisterNetworkDebugVariables gives to the console.
 */
#include "net/NetworkDebugDraw.h"

#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cstdio>

namespace
{
const char* const GRAPHS_VARIABLE = "DrawNetworkGraphs";
constexpr uint32_t DEBUG_GREEN = 0xFF00FF00;
// A second's bytes and the pending records scaled to the graphs' height.
constexpr float BYTES_SCALE = 0.004f;
// At these scales 25000 bytes in a second and about 300 pending records both come out at a height
// of 100.
constexpr float PENDING_SCALE = 0.333f;

// Bound to the console variable for the program's whole run.
bool s_bDrawNetworkGraphs = false;

void DrawHostInfo(D3DWrapper& wrapper, const CNetServer& server)
{
    char szLine[256];
    const CNetServer::STraffic& last = server.GetTrafficLastSecond();
    const uint32_t dwMessages = last.m_dwStateMessages + last.m_dwGuaranteedMessages + last.m_dwOtherMessages;
    const uint32_t dwBytes = last.m_dwStateBytes + last.m_dwGuaranteedBytes + last.m_dwOtherBytes;
    const int nPending = static_cast<int>(server.GetPendingGuaranteedCount());
    std::snprintf(szLine, sizeof(szLine),
                  "St:p=%d,by=%d;NSG:p=%d,by=%d;NSNG:p=%d,by=%d;Total:p=%d,by=%d;Buf=%d",
                  static_cast<int>(last.m_dwStateMessages), static_cast<int>(last.m_dwStateBytes),
                  static_cast<int>(last.m_dwGuaranteedMessages), static_cast<int>(last.m_dwGuaranteedBytes),
                  static_cast<int>(last.m_dwOtherMessages), static_cast<int>(last.m_dwOtherBytes),
                  static_cast<int>(dwMessages), static_cast<int>(dwBytes), nPending);
    wrapper.BeginDebugDraw();
    wrapper.DrawDebugText(0, 140, DEBUG_GREEN, szLine);
    const int nPlayers = static_cast<int>(server.GetServerInfo().m_dwPlayers);
    // Slot 0 gets no line, and the loop stops at the slot limit or the player count, whichever is
    // lower. With 3 players, slots 1 and 2 are drawn at heights 160 and 170, below the total line
    // at 140.
    for (int nSlot = 1; nSlot < CNetServer::MAX_SLOTS && nSlot < nPlayers; ++nSlot)
    {
        const CNetServer::SStateBatchInfo& batch = server.GetLastStateBatch(nSlot);
        std::snprintf(szLine, sizeof(szLine), "Pl: %d; State: sz=%d,pos=%d,anm=%d", nSlot,
                      static_cast<int>(batch.m_dwSize), static_cast<int>(batch.m_dwPositions),
                      static_cast<int>(batch.m_dwAnimations));
        wrapper.DrawDebugText(0, 150 + 10 * nSlot, DEBUG_GREEN, szLine);
    }
    wrapper.EndDebugDraw();
    // The switch holds back the graphs alone; the text above is drawn either way. Graph values are
    // added after the debug drawing has been closed.
    if (!s_bDrawNetworkGraphs)
        return;
    // The label carries the unscaled value and the graph its scaled one. Each call overwrites
    // szLine, which the text lines above no longer need by then.
    const auto graph =
        [&](int nIndex, uint32_t dwValue, float fScale, uint32_t dwColor, const char* pszFormat)
    {
        std::snprintf(szLine, sizeof(szLine), pszFormat, static_cast<int>(dwValue));
        wrapper.AddGraphValue(nIndex, static_cast<float>(dwValue) * fScale, dwColor, false, szLine, false);
    };
    graph(1, dwBytes, BYTES_SCALE, DEBUG_GREEN, "All Messages, Bytes: %d");
    graph(0, last.m_dwGuaranteedBytes, BYTES_SCALE, 0xFFFF0000, "Guaranteed Messages, Bytes: %d");
    graph(3, last.m_dwOtherBytes, BYTES_SCALE, 0xFFFFFF00, "Non Guaranteed Messages, Bytes: %d");
    graph(2, static_cast<uint32_t>(nPending), PENDING_SCALE, 0xFFFFFFFF, "Network overloading: %d");
}
} // namespace

void RegisterNetworkDebugVariables()
{
    // The HasEntry test makes a repeated call harmless. Without a console nothing is registered,
    // and a later call can still do it.
    if (g_pConsole != nullptr && !g_pConsole->HasEntry(GRAPHS_VARIABLE))
        g_pConsole->AddVariable(CONSOLE_BOOL, GRAPHS_VARIABLE, &s_bDrawNetworkGraphs, false, {}, {}, false);
}

void DrawNetworkDebugInfo(const CNetworkManager& network)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    // The client is tested first, so a manager holding both would show the ping only. Both
    // branches start their text at the same place.
    if (network.m_pClient != nullptr)
    {
        char szLine[64];
        // The ping is held in seconds: 0.25 is shown as 250ms.
        std::snprintf(szLine, sizeof(szLine), "Ping=%dms",
                      static_cast<int>(network.m_pClient->GetPing() * 1000.0f));
        pWrapper->BeginDebugDraw();
        pWrapper->DrawDebugText(0, 140, DEBUG_GREEN, szLine);
        pWrapper->EndDebugDraw();
    }
    else if (network.m_pServer != nullptr)
        DrawHostInfo(*pWrapper, *network.m_pServer);
}
