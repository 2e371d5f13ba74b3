/*
 * Brings a host and a client into a game without lobby screens, advancing a little on each frame.
 * BeginQuickStart opens the session and records the mode, which UpdateQuickStart then follows: the
 * host waits for a ready client, while the client finds a host, connects, compares settings and
 * reports ready. The client's game starts from a listener registered before it connects.
 * UpdateHostStart is separate from the mode and completes the start of whichever host session the
 * manager holds.
 */
#include "net/CNetworkManager.h"

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "platform/NetTransport.h"

#include <cstring>

namespace
{
constexpr int QUICK_HOST = 1;
constexpr int QUICK_CLIENT = 2;

std::string ReadText(const char* pszKey, const char* pszDefault)
{
    return g_pSettings != nullptr ? std::string(g_pSettings->GetString(pszKey, pszDefault).GetString())
                                  : std::string(pszDefault);
}

int ReadNumber(const char* pszKey, int nDefault)
{
    return g_pSettings != nullptr ? g_pSettings->GetInt(pszKey, nDefault) : nDefault;
}

uint16_t ReadPort()
{
    const int nPort = ReadNumber("Net/Port", Platform::NET_DEFAULT_PORT);
    // A setting outside 1 to 65535 gives the default port: 70000 would otherwise be cut to 4464 by
    // the cast.
    return nPort > 0 && nPort < 65536 ? static_cast<uint16_t>(nPort) : Platform::NET_DEFAULT_PORT;
}
} // namespace

std::unique_ptr<Platform::INetTransport> CNetworkManager::CreateTransport() const
{
    if (m_pfnCreateTransport)
        return m_pfnCreateTransport();
    const int nSeconds = ReadNumber("Net/PeerTimeout", 30);
    // The setting is in seconds and the transport takes milliseconds: 45 becomes 45000, while 0 or
    // a negative value falls back to 30 and becomes 30000.
    return Platform::CreateENetTransport(static_cast<uint32_t>(nSeconds > 0 ? nSeconds : 30) * 1000u);
}

bool CNetworkManager::BeginQuickStart(int nNetMode, const std::string& strName, const std::string& strAddress)
{
    // An existing session of either kind is refused, so the owning pointers set below never
    // overwrite a live one.
    if ((nNetMode != QUICK_HOST && nNetMode != QUICK_CLIENT) || m_pServer != nullptr || m_pClient != nullptr)
        return false;
    m_strQuickName = strName.empty() ? std::string(nNetMode == QUICK_HOST ? "Host" : "Player") : strName;
    m_bQuickJoining = m_bQuickReadySent = m_bQuickGameRequested = false;
    if (nNetMode == QUICK_HOST)
    {
        m_strQuickArea = ReadText("Debug/StartArea", "CastelonSkirmish");
        // The session stays in a local owner until hosting succeeds, so a failure destroys it and
        // leaves m_pServer null and the mode unchanged.
        auto pServer = std::make_unique<CNetServer>();
        if (!pServer->Host(CreateTransport(), ReadPort(), m_strQuickName))
            return false;
        SServerInfo& info = pServer->m_ServerInfo;
        std::strncpy(info.m_szArea, m_strQuickArea.c_str(), sizeof(info.m_szArea) - 1);
        m_pServer = pServer.release();
    }
    else
    {
        auto pClient = std::make_unique<CNetClient>();
        if (!pClient->EnumHosts(CreateTransport(), strAddress,
                                ReadText("Net/BroadcastAddress", "255.255.255.255"), ReadPort()))
            return false;
        // The listener needs a plain pointer because pClient gives up ownership below. The pointer
        // stays valid for as long as the list does, since the client itself holds the list.
        CNetClient* pRaw = pClient.get();
        pClient->m_aStartGameListeners.push_back(
            [this, pRaw]
            {
                // The host names the area: only one of this machine's own may start.
                const std::string strArea(pRaw->m_ServerInfo.m_szArea);
                // With no check installed, every area is refused.
                if (!m_pfnIsPlayableArea || !m_pfnIsPlayableArea(strArea))
                {
                    DebugTrace("Network: the host's area \"%s\" is none of ours\n", strArea.c_str());
                    return;
                }
                m_bQuickGameRequested = true;
                if (m_pfnStartGame)
                    m_pfnStartGame(strArea);
            });
        m_pClient = pClient.release();
    }
    m_nQuickMode = nNetMode;
    DebugTrace("Network: %s as \"%s\"\n", nNetMode == QUICK_HOST ? "hosting" : "looking for a host",
               m_strQuickName.c_str());
    return true;
}

void CNetworkManager::UpdateHostStart()
{
    // Clearing the flag while no game runs lets the next game on the same manager go through the
    // steps below again.
    if (m_pServer == nullptr || !m_pServer->IsGameStarted())
    {
        m_bHostStartSent = false;
        return;
    }
    // In the game: the host has started once its area shows, and the cameras of the clients the
    // area's script did not place start where the host's is (which makes them count as started).
    if (m_bHostStartSent || !IsInGameState() ||
        (m_pServer->m_pfnIsLoadingScreen && m_pServer->m_pfnIsLoadingScreen()))
        return;
    m_pServer->m_LocalPlayer.m_bStarted = 1;
    m_pServer->m_ServerInfo.m_aSlots[0].m_bStarted = 1;
    // The first position lies 100 units from the camera's eye along row 0 of its basis, the second
    // is the eye itself. An eye at (0, 0, 50) with row 0 (1, 0, 0) gives (100, 0, 50) and (0, 0,
    // 50).
    if (g_pCamera != nullptr)
        m_pServer->SendCameraPositionToUnplaced(g_pCamera->m_vEye + g_pCamera->m_mBasis.GetRow(0) * 100.0f,
                                                g_pCamera->m_vEye);
    // Sent after the started flags are set, so that the clients receive them with the settings.
    m_pServer->SendServerInfo();
    m_bHostStartSent = true;
}

void CNetworkManager::UpdateQuickStart()
{
    if (m_nQuickMode == QUICK_HOST && m_pServer != nullptr)
    {
        if (!m_pServer->IsGameStarted())
        {
            // The first ready client starts the game.
            for (int nSlot = 1; nSlot < NET_SLOTS; ++nSlot)
            {
                // The search begins at slot 1 because slot 0 is the host's own.
                const SPlayerInfo slot = m_pServer->GetSlot(nSlot);
                if (!slot.m_bConnected || !slot.m_bReady)
                    continue;
                DebugTrace("Network: %s is ready, starting %s\n", slot.m_szName, m_strQuickArea.c_str());
                m_pServer->StartGame();
                if (m_pfnStartGame)
                    m_pfnStartGame(m_strQuickArea);
                break;
            }
            return;
        }
        return;
    }
    if (m_nQuickMode != QUICK_CLIENT || m_pClient == nullptr)
        return;
    // Each client step returns and leaves the next to a later frame. This one repeats until a host
    // has answered and Connect has returned true.
    if (!m_bQuickJoining)
    {
        const std::vector<CNetClient::SHost> aHosts = m_pClient->GetHosts();
        if (aHosts.empty())
            return;
        const Platform::SNetHostAnswer host = aHosts.front().m_Answer;
        m_pClient->StopEnumHosts();
        DebugTrace("Network: joining %s at %s:%u\n", host.m_strName.c_str(), host.m_strAddress.c_str(),
                   static_cast<unsigned>(host.m_wPort));
        m_bQuickJoining =
            m_pClient->Connect(CreateTransport(), host.m_strAddress, host.m_wPort, m_strQuickName);
        return;
    }
    // Ready once the host's settings have come and agree with ours.
    if (!m_bQuickReadySent && m_pClient->IsConnected() && m_pClient->m_ServerInfo.m_dwPlayers > 0)
    {
        const std::vector<std::string> aDifferences =
            CompareConnectionCheck(m_pClient->m_ServerInfo, GetLocalConnectionCheck());
        for (const std::string& strDifference : aDifferences)
            DebugTrace("Network: %s\n", strDifference.c_str());
        // Set before the result is looked at, so the comparison runs once. After a difference the
        // client stays connected but never reports ready, and the trace is not repeated every
        // frame.
        m_bQuickReadySent = true;
        if (!aDifferences.empty())
            return;
        m_pClient->m_LocalPlayer.m_bReady = 1;
        m_pClient->SendPlayerInfo();
    }
}
