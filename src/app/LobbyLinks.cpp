/*
 * Lets the lobby interface create, search for, join and configure network sessions without knowing
 * the network classes. The answers find the session through one network manager, which owns at
 * most a server and a client; creating either first destroys both. Settings and player records are
 * translated between the lobby's types and the network's on each call. A typical run creates a
 * session, binds the listeners to it, edits the settings or the local player, and then sends them.
 * Failures to host, search or connect are shown in a message box and returned as false.
 */
#include "app/LobbyLinks.h"

#include "app/CApp.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/Session.h"
#include "platform/Matchmaking.h"
#include "ui/CGUIManager.h"
#include "ui/LobbyLinks.h"
#include "ui/UIServices.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// The listeners the lobby bound last; the session's lists hold calls into this copy.
std::shared_ptr<SLobbyListeners> s_pListeners;
// When set, this replaces the application's manager for all the answers here; InstallLobbyLinks
// writes it.
CNetworkManager* (*s_pfnManager)() = nullptr;

// The single way to the manager: the installed function wins even when it returns null, and g_pApp
// is asked only when no function was given.
CNetworkManager* Manager()
{
    if (s_pfnManager != nullptr)
        return s_pfnManager();
    return g_pApp != nullptr ? g_pApp->m_pNetworkManager : nullptr;
}

CNetServer* Server()
{
    CNetworkManager* pManager = Manager();
    return pManager != nullptr ? pManager->m_pServer : nullptr;
}

CNetClient* Client()
{
    CNetworkManager* pManager = Manager();
    return pManager != nullptr ? pManager->m_pClient : nullptr;
}

// The server wins if both exist. The casts give the two branches one common type; the result is
// null when there is neither.
CNetSession* Session()
{
    CNetServer* pServer = Server();
    return pServer != nullptr ? static_cast<CNetSession*>(pServer) : static_cast<CNetSession*>(Client());
}

// Settings hold a plain int, so the range is checked before narrowing: 70000 would wrap to 4464 as
// a uint16_t, but here it gives the default port, as do 0 and negative values.
uint16_t ReadPort()
{
    const int nPort = g_pApp != nullptr ? g_pApp->m_Settings.GetInt("Net/Port", Platform::NET_DEFAULT_PORT)
                                        : Platform::NET_DEFAULT_PORT;
    return nPort > 0 && nPort < 65536 ? static_cast<uint16_t>(nPort) : Platform::NET_DEFAULT_PORT;
}

std::string ReadBroadcast()
{
    return g_pApp != nullptr
               ? std::string(
                     g_pApp->m_Settings.GetString("Net/BroadcastAddress", "255.255.255.255").GetString())
               : std::string("255.255.255.255");
}

// The name this machine's player goes by: the command line's, else the stored one.
std::string LocalName()
{
    if (g_pApp == nullptr)
        return std::string();
    if (!g_pApp->m_strNetName.IsEmpty())
        return g_pApp->m_strNetName.GetString();
    return g_pApp->GetPlayerName().GetString();
}

SLobbySlot ToLobbySlot(const SPlayerInfo& info)
{
    SLobbySlot slot;
    // The length is bounded by the array size, so a name that fills the whole array without a
    // terminator is still read correctly.
    slot.m_strName = std::string(info.m_szName, strnlen(info.m_szName, PLAYER_NAME_SIZE));
    slot.m_bReady = info.m_bReady != 0;
    slot.m_bGone = info.m_bGone != 0;
    slot.m_bComputer = info.m_bComputer != 0;
    slot.m_bConnected = info.m_bConnected != 0;
    slot.m_nNation = info.m_nNation;
    slot.m_nColor = info.m_nColor;
    return slot;
}

// Deletes both sessions and clears the pointers, so that Server() and Client() report none
// afterwards. Listeners are attached to a session object, so a new session has none of the lobby's
// until BindListeners runs again.
void DestroySession()
{
    CNetworkManager* pManager = Manager();
    if (pManager == nullptr)
        return;
    delete pManager->m_pClient;
    pManager->m_pClient = nullptr;
    delete pManager->m_pServer;
    pManager->m_pServer = nullptr;
}

// Replaces any current session with a new server. The old session is gone before hosting is tried,
// so a failure leaves no session at all.
bool CreateServer(bool bSkirmish)
{
    CNetworkManager* pManager = Manager();
    if (pManager == nullptr)
        return false;
    DestroySession();
    // Held by the unique_ptr until hosting succeeds, so the early return on failure frees it and
    // the manager never sees a server that is not hosting.
    auto pServer = std::make_unique<CNetServer>();
    // The discovery answer reports the game through the service (when the command line made one).
    pServer->m_pMatchmaking = bSkirmish ? nullptr : pManager->m_pPeer.get();
    // Nobody joins a skirmish: any free port serves, so a skirmish never stands in a hosted
    // game's way.
    if (!pServer->Host(pManager->CreateTransport(), bSkirmish ? 0 : ReadPort(), LocalName()))
    {
        if (g_pGUIManager != nullptr)
            g_pGUIManager->ShowMessageBox(u"", u"Can't create local adress! Unknown.", 1);
        return false;
    }
    // The choices are read, changed in one field and written back, so the server's other defaults
    // survive. Network speed 1 is also the value for which GetMaxGameSpeed answers 1.0.
    SServerInfo choices = pServer->CopyServerInfo();
    choices.m_nNetworkSpeed = 1;
    pServer->SetGameChoices(choices);
    // From here the manager owns the server, and DestroySession deletes it.
    pManager->m_pServer = pServer.release();
    // Only a hosted game is announced, and only when the matchmaking service exists. An empty
    // player name is replaced, so the announcement always carries one.
    if (!bSkirmish && pManager->m_pPeer != nullptr)
        pManager->m_pPeer->Host(LocalName().empty() ? "NewNick" : LocalName(), NET_SLOTS - 1);
    return true;
}

// Starts a host search on the existing client with a new transport. It creates no client itself:
// without one it returns false and shows no message.
bool EnumHosts(const std::string& strAddress)
{
    CNetworkManager* pManager = Manager();
    CNetClient* pClient = Client();
    if (pManager == nullptr || pClient == nullptr)
        return false;
    if (!pClient->EnumHosts(pManager->CreateTransport(), strAddress, ReadBroadcast(), ReadPort()))
    {
        if (g_pGUIManager != nullptr)
            g_pGUIManager->ShowMessageBox(u"", u"Client: Don't enumereted hosts!", 1);
        return false;
    }
    return true;
}

bool CreateClient(const std::string& strAddress)
{
    CNetworkManager* pManager = Manager();
    if (pManager == nullptr)
        return false;
    // Any server is destroyed too, since Session() would otherwise keep preferring it over the new
    // client.
    DestroySession();
    // Stored in the manager before the search, because EnumHosts finds the client there. If the
    // search fails the client stays, so the lobby can search again.
    pManager->m_pClient = new CNetClient;
    pManager->m_pClient->m_LocalPlayer.SetName(LocalName().c_str());
    pManager->m_pClient->m_LocalPlayer.m_nColor = 1;
    return EnumHosts(strAddress);
}

// Attaches the lobby's callbacks to the current session in place of the earlier ones; null only
// detaches them. The listeners are copied, so the caller's struct need not outlive the call.
// Without a session the copy is merely stored, so bind after creating one.
void BindListeners(const SLobbyListeners* pListeners)
{
    CNetSession* pSession = Session();
    if (pSession != nullptr)
    {
        // Cleared first, or binding twice would call the lobby twice for each event. This empties
        // the whole lists, including entries added by anyone else.
        pSession->m_aServerInfoListeners.clear();
        pSession->m_aChatListeners.clear();
        if (CNetClient* pClient = Client())
        {
            pClient->m_aHostListListeners.clear();
            pClient->m_aStartGameListeners.clear();
        }
    }
    if (pListeners == nullptr)
    {
        s_pListeners.reset();
        return;
    }
    s_pListeners = std::make_shared<SLobbyListeners>(*pListeners);
    if (pSession == nullptr)
        return;
    // Each closure below captures its own shared_ptr, so the copy lives as long as a session list
    // still refers to it, even after s_pListeners is reset or replaced.
    const std::shared_ptr<SLobbyListeners> pBound = s_pListeners;
    // A callback the lobby left unset gets no entry, so the closures need not test it when they
    // run.
    if (pBound->m_pfnServerInfoChanged)
        pSession->m_aServerInfoListeners.push_back([pBound] { pBound->m_pfnServerInfoChanged(); });
    if (pBound->m_pfnChat)
        pSession->m_aChatListeners.push_back([pBound](int nSlot, const std::u16string& strText)
                                             { pBound->m_pfnChat(nSlot, strText); });
    // Host lists and the start of the game are reported by a client only; a server's lobby gets
    // just the two listeners above.
    if (CNetClient* pClient = Client())
    {
        if (pBound->m_pfnHostsEnumerated)
            pClient->m_aHostListListeners.push_back(
                [pBound](const std::vector<CNetClient::SHost>& aHosts)
                {
                    // The hosts are rebuilt as the lobby's own type, keeping just what Connect and
                    // the list need: name, address, port and session id.
                    std::vector<SLobbyHost> aLobbyHosts;
                    for (const CNetClient::SHost& host : aHosts)
                        aLobbyHosts.push_back(SLobbyHost{host.m_Answer.m_strName, host.m_Answer.m_strAddress,
                                                         host.m_Answer.m_wPort, host.m_Answer.m_dwSessionId});
                    pBound->m_pfnHostsEnumerated(aLobbyHosts);
                });
        if (pBound->m_pfnStartGame)
            pClient->m_aStartGameListeners.push_back([pBound] { pBound->m_pfnStartGame(); });
    }
}

// Gives the server's settings, else those the client holds. With no session the result is a
// default SLobbySettings, not the caller's old content.
void GetSettings(SLobbySettings& settings)
{
    settings = SLobbySettings{};
    SServerInfo info;
    if (CNetServer* pServer = Server())
        info = pServer->CopyServerInfo();
    else if (CNetClient* pClient = Client())
        info = pClient->m_ServerInfo;
    else
        return;
    // The count is limited to NET_SLOTS before it is used as an index into m_aSlots.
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
}

// Only a server can change the game's settings; on a client the call does nothing. The changes
// reach the others when SendSettings is called.
void SetSettings(const SLobbySettings& settings)
{
    CNetServer* pServer = Server();
    if (pServer == nullptr)
        return;
    SServerInfo choices;
    // At most size - 1 characters are copied, so a longer area name is cut. The last byte is not
    // written here and must be zero from SServerInfo's own initialization.
    std::strncpy(choices.m_szArea, settings.m_strArea.c_str(), sizeof(choices.m_szArea) - 1);
    // Choices outside the known range move to the nearest end: a game type of 7 becomes 3, and -1
    // becomes 0.
    choices.m_nGameType = std::clamp(settings.m_nGameType, 0, 3);
    choices.m_fGameSpeed = settings.m_fGameSpeed;
    choices.m_fDuration = settings.m_fDuration;
    choices.m_nDefendingPlayer = settings.m_nDefendingPlayer;
    choices.m_nCondition = std::clamp(settings.m_nCondition, 0, 2);
    choices.m_nNetworkSpeed = std::clamp(settings.m_nNetworkSpeed, 0, 1);
    pServer->SetGameChoices(choices);
    // Starts at 1 because slot 0 is the host's own: its choices go through SetLocalPlayer and
    // PublishLocalPlayer instead.
    for (size_t n = 1; n < settings.m_aSlots.size(); ++n)
    {
        const SLobbySlot& slot = settings.m_aSlots[n];
        pServer->SetSlotChoices(static_cast<int>(n), slot.m_bGone, slot.m_nNation, slot.m_nColor);
    }
}

void GetLocalPlayer(SLobbySlot& slot)
{
    CNetSession* pSession = Session();
    slot = pSession != nullptr ? ToLobbySlot(pSession->m_LocalPlayer) : SLobbySlot{};
}

// Changes only the session's local record; SendSettings passes it on.
void SetLocalPlayer(const SLobbySlot& slot)
{
    CNetSession* pSession = Session();
    if (pSession == nullptr)
        return;
    SPlayerInfo& local = pSession->m_LocalPlayer;
    local.SetName(slot.m_strName.c_str());
    // A value outside the accepted ones is ignored and not clamped: a nation of 3 or a colour of 8
    // leaves the previous choice in place.
    if (slot.m_nNation == 1 || slot.m_nNation == 2)
        local.m_nNation = slot.m_nNation;
    if (slot.m_nColor >= 0 && slot.m_nColor <= 7)
        local.m_nColor = slot.m_nColor;
    local.m_bReady = slot.m_bReady ? 1 : 0;
}

// A server publishes its own player's record before sending the server info, so a change made
// through SetLocalPlayer goes ahead of the send. A client sends just its own player, and only
// while connected.
void SendSettings()
{
    if (CNetServer* pServer = Server())
    {
        pServer->PublishLocalPlayer();
        pServer->SendServerInfo();
    }
    else if (CNetClient* pClient = Client(); pClient != nullptr && pClient->IsConnected())
        pClient->SendPlayerInfo();
}

// The host speaks as slot 0. A client hands over the text alone, and without a connection the text
// is dropped.
void SendChat(const std::u16string& strText)
{
    if (CNetServer* pServer = Server())
        pServer->SendChatToAll(0, strText);
    else if (CNetClient* pClient = Client(); pClient != nullptr && pClient->IsConnected())
        pClient->SendChat(strText);
}

bool Connect(const SLobbyHost& host)
{
    CNetworkManager* pManager = Manager();
    CNetClient* pClient = Client();
    if (pManager == nullptr || pClient == nullptr)
        return false;
    // A full copy, taken because connecting replaces the local record. The name is passed from
    // this copy as well, so it does not point into the record being replaced.
    SPlayerInfo keep = pClient->m_LocalPlayer;
    if (!pClient->Connect(pManager->CreateTransport(), host.m_strAddress, host.m_wPort, keep.m_szName))
    {
        if (g_pGUIManager != nullptr)
            g_pGUIManager->ShowMessageBox(u"", u"Can not connect!", 1);
        // Connecting has failed, so the search for hosts starts again with no particular address.
        // Its own result does not matter here: the answer is false either way.
        EnumHosts(std::string());
        return false;
    }
    // The lobby's choices survive the new connection's fresh record.
    pClient->m_LocalPlayer.m_nNation = keep.m_nNation;
    pClient->m_LocalPlayer.m_nColor = keep.m_nColor;
    pClient->m_LocalPlayer.m_bReady = keep.m_bReady;
    return true;
}

// Compares the host's check values in the server info with this machine's, and answers true only
// when nothing differs. Without a client the answer is false.
bool CheckConnection()
{
    CNetClient* pClient = Client();
    if (pClient == nullptr)
        return false;
    const std::vector<std::string> aDifferences =
        CompareConnectionCheck(pClient->m_ServerInfo, GetLocalConnectionCheck());
    for (const std::string& strDifference : aDifferences)
        if (g_pGUIManager != nullptr)
        {
            // Each difference closes the box of the one before, so after three differences the
            // third is the one left on the screen.
            g_pGUIManager->CloseMessageBox();
            // Each char becomes one UTF-16 unit, which is correct for plain ASCII text.
            std::u16string strText(strDifference.begin(), strDifference.end());
            g_pGUIManager->ShowMessageBox(u"", strText, 1);
        }
    return aDifferences.empty();
}

// With a server at network speed 1, which CreateServer chooses, the limit is 1.0. With speed 0, or
// without a server, it is the application's AI power factor.
float GetMaxGameSpeed()
{
    CNetServer* pServer = Server();
    if (pServer != nullptr && pServer->CopyServerInfo().m_nNetworkSpeed == 1)
        return 1.0f;
    return g_pApp != nullptr ? g_pApp->GetAIPowerFactor() : 1.0f;
}
// A link a test filled stays; only an empty one takes the application's answer.
template <typename TLink, typename TValue>
void Fill(TLink& pfnLink, TValue value)
{
    if (pfnLink == nullptr)
        pfnLink = value;
}
} // namespace

void InstallLobbyLinks(CNetworkManager* (*pfnManager)())
{
    // Set on every call, even when all links are already filled: installing again without an
    // argument returns to the application's manager.
    s_pfnManager = pfnManager;
    SLobbyLinks& links = g_LobbyLinks;
    Fill(links.pfnCreateServer, CreateServer);
    Fill(links.pfnCreateClient, CreateClient);
    Fill(links.pfnDestroySession, DestroySession);
    Fill(links.pfnBindListeners, BindListeners);
    Fill(links.pfnHasServer, [] { return Server() != nullptr; });
    Fill(links.pfnHasClient, [] { return Client() != nullptr; });
    Fill(links.pfnIsConnected,
         []
         {
             CNetClient* pClient = Client();
             return pClient != nullptr && pClient->IsConnected();
         });
    Fill(links.pfnGetHostAddress,
         []
         {
             CNetServer* pServer = Server();
             return pServer != nullptr ? pServer->GetHostAddress() : std::string();
         });
    Fill(links.pfnGetSettings, GetSettings);
    Fill(links.pfnSetSettings, SetSettings);
    Fill(links.pfnGetLocalPlayer, GetLocalPlayer);
    Fill(links.pfnSetLocalPlayer, SetLocalPlayer);
    Fill(links.pfnAddComputerPlayer,
         [](const std::string& strName, int32_t nColor)
         {
             CNetServer* pServer = Server();
             return pServer != nullptr && pServer->AddPlayer(strName, nColor);
         });
    Fill(links.pfnSendSettings, SendSettings);
    Fill(links.pfnSendChat, SendChat);
    Fill(links.pfnEnumHosts, EnumHosts);
    Fill(links.pfnStopEnumHosts,
         []
         {
             if (CNetClient* pClient = Client())
                 pClient->StopEnumHosts();
         });
    Fill(links.pfnConnect, Connect);
    Fill(links.pfnCheckConnection, CheckConnection);
    Fill(links.pfnStartServerGame,
         []
         {
             if (CNetServer* pServer = Server())
                 pServer->StartGame();
         });
    Fill(links.pfnIsGameStarted,
         []
         {
             CNetSession* pSession = Session();
             return pSession != nullptr && pSession->IsGameStarted();
         });
    Fill(links.pfnGetMaxGameSpeed, GetMaxGameSpeed);
    Fill(links.pfnReportChanged,
         []
         {
             if (CNetworkManager* pManager = Manager())
                 pManager->ReportMatchmakingState();
         });
    Fill(links.pfnReportMaxPlayers,
         [](int32_t nMaxPlayers)
         {
             if (CNetworkManager* pManager = Manager())
                 pManager->ReportMatchmakingMaxPlayers(nMaxPlayers);
         });
    Fill(links.pfnReportStarted,
         []
         {
             if (CNetworkManager* pManager = Manager())
                 pManager->ReportMatchmakingStarted();
         });
    Fill(links.pfnHasMatchmaking,
         []
         {
             CNetworkManager* pManager = Manager();
             return pManager != nullptr && pManager->m_pPeer != nullptr;
         });
    Fill(links.pfnGetPlayerColor, [](int32_t nColor) { return ::GetPlayerColor(nColor); });
    Fill(links.pfnGetConnectAddress,
         []
         {
             // The address counts only while a net mode is set; otherwise the lobby sees an empty
             // one, even if a string is still stored.
             return g_pApp != nullptr && g_pApp->m_nNetMode != 0
                        ? std::string(g_pApp->m_strConnectAddress.GetString())
                        : std::string();
         });
    Fill(links.pfnClearConnectAddress,
         []
         {
             if (g_pApp != nullptr)
                 g_pApp->m_strConnectAddress = "";
         });
    Fill(links.pfnGetPlayerName, [] { return LocalName(); });
    Fill(links.pfnSetPlayerName,
         [](const std::string& strName)
         {
             if (g_pApp != nullptr)
             {
                 g_pApp->SetPlayerName(strName.c_str());
                 // LocalName prefers the command line's name, so it must be cleared or the name
                 // just stored would never show.
                 g_pApp->m_strNetName = "";
             }
         });
}
