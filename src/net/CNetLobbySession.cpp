/*
 * Carries the lobby's calls to the session that the network manager holds: the server when this
 * machine hosts, otherwise the client. The manager keeps both as raw pointers, which are created
 * and deleted here and looked up again through Server, Client and Session. A host goes through
 * CreateServer, SetSettings, SendSettings and StartServerGame; a client goes through CreateClient,
 * which starts the host search, then Connect and CheckConnection. Listeners live in the session
 * object, so SetListener has to follow the creation of each new one.
 */
#include "net/CNetLobbySession.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/Session.h"
#include "platform/Matchmaking.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
uint16_t ReadPort()
{
    const int nPort = g_pSettings != nullptr ? g_pSettings->GetInt("Net/Port", Platform::NET_DEFAULT_PORT)
                                             : Platform::NET_DEFAULT_PORT;
    // A value outside 1 to 65535 falls back to the default instead of being cut to 16 bits, which
    // would turn 70000 into port 4464.
    return nPort > 0 && nPort < 65536 ? static_cast<uint16_t>(nPort) : Platform::NET_DEFAULT_PORT;
}

std::string ReadBroadcast()
{
    return g_pSettings != nullptr
               ? std::string(g_pSettings->GetString("Net/BroadcastAddress", "255.255.255.255").GetString())
               : std::string("255.255.255.255");
}

void ShowBox(const std::u16string& strText)
{
    // Without a GUI the text is dropped; callers still report the failure through their return
    // value.
    if (g_pGUIManager != nullptr)
        g_pGUIManager->ShowMessageBox(u"", strText, 1);
}

SLobbySlot ToLobbySlot(const SPlayerInfo& info)
{
    SLobbySlot slot;
    // The length is bounded by the field, so a name that fills all its bytes without a terminator
    // is not read past its end.
    slot.m_strName = std::string(info.m_szName, strnlen(info.m_szName, PLAYER_NAME_SIZE));
    slot.m_bReady = info.m_bReady != 0;
    slot.m_bGone = info.m_bGone != 0;
    slot.m_bComputer = info.m_bComputer != 0;
    slot.m_bConnected = info.m_bConnected != 0;
    slot.m_nNation = info.m_nNation;
    slot.m_nColor = info.m_nColor;
    return slot;
}
} // namespace

CNetServer* CNetLobbySession::Server() const
{
    return m_rpManager != nullptr ? m_rpManager->m_pServer : nullptr;
}

CNetClient* CNetLobbySession::Client() const
{
    return m_rpManager != nullptr ? m_rpManager->m_pClient : nullptr;
}

// The server is preferred when both exist. The result is null when there is neither, which callers
// check for.
CNetSession* CNetLobbySession::Session() const
{
    CNetServer* pServer = Server();
    return pServer != nullptr ? static_cast<CNetSession*>(pServer) : static_cast<CNetSession*>(Client());
}

// The pointers are cleared after deletion because Server and Client hand them straight out.
// Listeners registered on the old session are gone with it.
void CNetLobbySession::DestroySession()
{
    CNetworkManager* pManager = m_rpManager;
    if (pManager == nullptr)
        return;
    delete pManager->m_pClient;
    pManager->m_pClient = nullptr;
    delete pManager->m_pServer;
    pManager->m_pServer = nullptr;
}

bool CNetLobbySession::CreateServer(bool bSkirmish)
{
    CNetworkManager* pManager = m_rpManager;
    if (pManager == nullptr)
        return false;
    // The old session is destroyed before the new one is tried, so when hosting fails there is
    // neither server nor client afterwards.
    DestroySession();
    const std::string strName = GetPlayerName();
    auto pServer = std::make_unique<CNetServer>();
    // The discovery answer reports the game through the service (when the command line made one).
    pServer->m_pMatchmaking = bSkirmish ? nullptr : pManager->m_pPeer.get();
    // Nobody joins a skirmish: any free port serves, so a skirmish never stands in a hosted
    // game's way.
    if (!pServer->Host(pManager->CreateTransport(), bSkirmish ? 0 : ReadPort(), strName))
    {
        ShowBox(u"Can't create local adress! Unknown.");
        return false;
    }
    // Starts from a copy of the server's own info, so that changing the network speed hands the
    // other choices back as they were. While the speed is 1, GetMaxGameSpeed answers 1.0.
    SServerInfo choices = pServer->CopyServerInfo();
    choices.m_nNetworkSpeed = 1;
    pServer->SetGameChoices(choices);
    // The manager gets the server once hosting has worked; on the failure path above, the
    // unique_ptr deletes it.
    pManager->m_pServer = pServer.release();
    // Reached only with a running server, so a game that could not be hosted is not announced to
    // the service.
    if (!bSkirmish && pManager->m_pPeer != nullptr)
        pManager->m_pPeer->Host(strName.empty() ? "NewNick" : strName, NET_SLOTS - 1);
    return true;
}

// The result is that of the host search. When it fails the client still exists, so HasClient is
// true and EnumHosts can be tried again.
bool CNetLobbySession::CreateClient(const std::string& strAddress)
{
    CNetworkManager* pManager = m_rpManager;
    if (pManager == nullptr)
        return false;
    DestroySession();
    pManager->m_pClient = new CNetClient;
    // The record is filled before any connection exists, so the lobby has a name and a colour to
    // show and edit; Connect takes the name from here.
    pManager->m_pClient->m_LocalPlayer.SetName(GetPlayerName().c_str());
    pManager->m_pClient->m_LocalPlayer.m_nColor = 1;
    return EnumHosts(strAddress);
}

// The callbacks hold the bare pointer, so the listener must outlive them: call this with null
// before destroying it, which clears the lists and adds nothing.
void CNetLobbySession::SetListener(ILobbyListener* pListener)
{
    CNetSession* pSession = Session();
    if (pSession == nullptr)
        return;
    // The lobby is the session's only listener of these while it is shown.
    pSession->m_aServerInfoListeners.clear();
    pSession->m_aChatListeners.clear();
    CNetClient* pClient = Client();
    if (pClient != nullptr)
    {
        pClient->m_aHostListListeners.clear();
        pClient->m_aStartGameListeners.clear();
    }
    if (pListener == nullptr)
        return;
    pSession->m_aServerInfoListeners.push_back([pListener] { pListener->OnServerInfoChanged(); });
    pSession->m_aChatListeners.push_back([pListener](int nSlot, const std::u16string& strText)
                                         { pListener->OnChat(nSlot, strText); });
    // A host has no list of found hosts and no start message to wait for, so the server's part
    // ends here.
    if (pClient == nullptr)
        return;
    pClient->m_aHostListListeners.push_back(
        [pListener](const std::vector<CNetClient::SHost>& aHosts)
        {
            std::vector<SLobbyHost> aLobbyHosts;
            for (const CNetClient::SHost& host : aHosts)
                aLobbyHosts.push_back(SLobbyHost{host.m_Answer.m_strName, host.m_Answer.m_strAddress,
                                                 host.m_Answer.m_wPort, host.m_Answer.m_dwSessionId});
            pListener->OnHostsEnumerated(aLobbyHosts);
        });
    pClient->m_aStartGameListeners.push_back([pListener] { pListener->OnStartGame(); });
}

bool CNetLobbySession::HasServer() const
{
    return Server() != nullptr;
}

bool CNetLobbySession::HasClient() const
{
    return Client() != nullptr;
}

bool CNetLobbySession::IsConnected() const
{
    const CNetClient* pClient = Client();
    return pClient != nullptr && pClient->IsConnected();
}

std::string CNetLobbySession::GetHostAddress() const
{
    const CNetServer* pServer = Server();
    return pServer != nullptr ? pServer->GetHostAddress() : std::string();
}

// The host reads a copy of the server's info, a client the info the host last sent. With no
// session the result is a default one without slots.
SLobbySettings CNetLobbySession::GetSettings() const
{
    SLobbySettings settings;
    SServerInfo info;
    if (const CNetServer* pServer = Server())
        info = pServer->CopyServerInfo();
    else if (const CNetClient* pClient = Client())
        info = pClient->m_ServerInfo;
    else
        return settings;
    // On a client the count came in a message, so it is limited to the size of the slot array
    // before it is used as a bound.
    const uint32_t dwPlayers = std::min<uint32_t>(info.m_dwPlayers, NET_SLOTS);
    for (uint32_t n = 0; n < dwPlayers; ++n)
        settings.m_aSlots.push_back(ToLobbySlot(info.m_aSlots[n]));
    settings.m_strArea = std::string(info.m_szArea, strnlen(info.m_szArea, AREA_NAME_SIZE));
    settings.m_nGameType = info.m_nGameType;
    settings.m_fGameSpeed = info.m_fGameSpeed;
    settings.m_fDuration = info.m_fDuration;
    settings.m_nDefendingPlayer = info.m_nDefendingPlayer;
    settings.m_nCondition = info.m_nCondition;
    settings.m_nNetworkSpeed = info.m_nNetworkSpeed;
    return settings;
}

SLobbySlot CNetLobbySession::GetLocalPlayer() const
{
    const CNetSession* pSession = Session();
    return pSession != nullptr ? ToLobbySlot(pSession->m_LocalPlayer) : SLobbySlot{};
}

// Does nothing on a client, whose own choices go through SetLocalPlayer. The changes are handed to
// the server here; SendSettings is what sends them out.
void CNetLobbySession::SetSettings(const SLobbySettings& settings)
{
    CNetServer* pServer = Server();
    if (pServer == nullptr)
        return;
    SServerInfo choices;
    // A longer area name is cut: strncpy may fill the array up to its last byte, which keeps the
    // value SServerInfo gave it.
    std::strncpy(choices.m_szArea, settings.m_strArea.c_str(), sizeof(choices.m_szArea) - 1);
    // Values outside the range move to its nearest end: a game type of 5 becomes 3 and -1 becomes
    // 0.
    choices.m_nGameType = std::clamp(settings.m_nGameType, 0, 3);
    choices.m_fGameSpeed = settings.m_fGameSpeed;
    choices.m_fDuration = settings.m_fDuration;
    choices.m_nDefendingPlayer = settings.m_nDefendingPlayer;
    choices.m_nCondition = std::clamp(settings.m_nCondition, 0, 2);
    choices.m_nNetworkSpeed = std::clamp(settings.m_nNetworkSpeed, 0, 1);
    pServer->SetGameChoices(choices);
    // Starts at 1 because slot 0 is the host's own, whose choices go through SetLocalPlayer and
    // PublishLocalPlayer.
    for (size_t n = 1; n < settings.m_aSlots.size(); ++n)
    {
        const SLobbySlot& slot = settings.m_aSlots[n];
        pServer->SetSlotChoices(static_cast<int>(n), slot.m_bGone, slot.m_nNation, slot.m_nColor);
    }
}

// Changes the local record and sends nothing; SendSettings does that. A nation other than 1 or 2,
// or a colour outside 0 to 7, is ignored and the earlier value stays, while name and readiness are
// always taken.
void CNetLobbySession::SetLocalPlayer(const SLobbySlot& slot)
{
    CNetSession* pSession = Session();
    if (pSession == nullptr)
        return;
    SPlayerInfo& local = pSession->m_LocalPlayer;
    local.SetName(slot.m_strName.c_str());
    if (slot.m_nNation == 1 || slot.m_nNation == 2)
        local.m_nNation = slot.m_nNation;
    if (slot.m_nColor >= 0 && slot.m_nColor <= 7)
        local.m_nColor = slot.m_nColor;
    local.m_bReady = slot.m_bReady ? 1 : 0;
}

bool CNetLobbySession::AddComputerPlayer(const std::string& strName, int32_t nColor)
{
    CNetServer* pServer = Server();
    return pServer != nullptr && pServer->AddPlayer(strName, nColor);
}

void CNetLobbySession::SendSettings()
{
    if (CNetServer* pServer = Server())
    {
        // Comes before SendServerInfo, so that the info sent can carry the host player's latest
        // choices.
        pServer->PublishLocalPlayer();
        pServer->SendServerInfo();
    }
    else if (CNetClient* pClient = Client(); pClient != nullptr && pClient->IsConnected())
        pClient->SendPlayerInfo();
}

// The host's lines go out under slot 0. A client's line is dropped while it is not connected:
// without that check, a client that has no transport yet would store it in its outbox.
void CNetLobbySession::SendChat(const std::u16string& strText)
{
    if (CNetServer* pServer = Server())
        pServer->SendChatToAll(0, strText);
    else if (CNetClient* pClient = Client(); pClient != nullptr && pClient->IsConnected())
        pClient->SendChat(strText);
}

uint32_t CNetLobbySession::GetPlayerColor(int32_t nColor) const
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::GetPlayerColor(nColor);
}

bool CNetLobbySession::EnumHosts(const std::string& strAddress)
{
    CNetClient* pClient = Client();
    if (pClient == nullptr)
        return false;
    // m_rpManager needs no check of its own, since Client returned non-null and does so only
    // through it.
    if (!pClient->EnumHosts(m_rpManager->CreateTransport(), strAddress, ReadBroadcast(), ReadPort()))
    {
        ShowBox(u"Client: Don't enumereted hosts!");
        return false;
    }
    return true;
}

void CNetLobbySession::StopEnumHosts()
{
    if (CNetClient* pClient = Client())
        pClient->StopEnumHosts();
}

// True means that connecting has begun; IsConnected tells when it is complete.
bool CNetLobbySession::Connect(const SLobbyHost& host)
{
    CNetClient* pClient = Client();
    if (pClient == nullptr)
        return false;
    // Must be a copy: the client's Connect prepares its local record anew, and the name passed to
    // it comes from this one.
    const SPlayerInfo keep = pClient->m_LocalPlayer;
    if (!pClient->Connect(m_rpManager->CreateTransport(), host.m_strAddress, host.m_wPort, keep.m_szName))
    {
        ShowBox(u"Can not connect!");
        // Goes back to searching, with an empty address and so by broadcast; the host list starts
        // again from nothing.
        EnumHosts(std::string());
        return false;
    }
    // The lobby's choices survive the new connection's fresh record.
    pClient->m_LocalPlayer.m_nNation = keep.m_nNation;
    // Put back before the Update that finds the connection made and sends the player info, so the
    // first record the host receives already has these choices.
    pClient->m_LocalPlayer.m_nColor = keep.m_nColor;
    pClient->m_LocalPlayer.m_bReady = keep.m_bReady;
    return true;
}

// Compares what the host last sent with this machine's own values, so it tells something once the
// server info message has arrived. False without a client.
bool CNetLobbySession::CheckConnection()
{
    const CNetClient* pClient = Client();
    if (pClient == nullptr)
        return false;
    const std::vector<std::string> aDifferences =
        CompareConnectionCheck(pClient->m_ServerInfo, GetLocalConnectionCheck());
    // Each difference closes the box of the one before, so with several of them the last stays on
    // screen.
    for (const std::string& strDifference : aDifferences)
        if (g_pGUIManager != nullptr)
        {
            g_pGUIManager->CloseMessageBox();
            // Widens byte by byte, which is right for plain ASCII text.
            ShowBox(std::u16string(strDifference.begin(), strDifference.end()));
        }
    return aDifferences.empty();
}

void CNetLobbySession::StartServerGame()
{
    if (CNetServer* pServer = Server())
        pServer->StartGame();
}

bool CNetLobbySession::IsGameStarted() const
{
    const CNetSession* pSession = Session();
    return pSession != nullptr && pSession->IsGameStarted();
}

void CNetLobbySession::ReportChanged()
{
    if (m_rpManager != nullptr)
        m_rpManager->ReportMatchmakingState();
}

void CNetLobbySession::ReportMaxPlayers(int32_t nMaxPlayers)
{
    if (m_rpManager != nullptr)
        m_rpManager->ReportMatchmakingMaxPlayers(nMaxPlayers);
}

void CNetLobbySession::ReportStarted()
{
    if (m_rpManager != nullptr)
        m_rpManager->ReportMatchmakingStarted();
}

// Only a server is asked about its network speed: a client gets the power limit even in a game
// whose speed is 1.
float CNetLobbySession::GetMaxGameSpeed() const
{
    const CNetServer* pServer = Server();
    if (pServer != nullptr && pServer->CopyServerInfo().m_nNetworkSpeed == 1)
        return 1.0f;
    return GetPowerSpeedLimit();
}
