#include "support/LobbyTestSession.h"

#include "platform/TextCodePage.h"

namespace MenuTests
{

bool CLobbyTestSession::s_bServer = false;
bool CLobbyTestSession::s_bClient = false;
bool CLobbyTestSession::s_bConnected = false;
bool CLobbyTestSession::s_bCheckPasses = true;
float CLobbyTestSession::s_fMaxSpeed = 1.5f;
std::string CLobbyTestSession::s_strConnectAddress;
std::string CLobbyTestSession::s_strPlayerName;
SLobbySettings CLobbyTestSession::s_Settings;
SLobbySlot CLobbyTestSession::s_Local;
SLobbyListeners CLobbyTestSession::s_Listeners;
bool CLobbyTestSession::s_bBound = false;
std::vector<std::string> CLobbyTestSession::s_Log;

CLobbyTestSession::CLobbyTestSession() : m_OldLinks(g_LobbyLinks)
{
    using S = CLobbyTestSession;
    s_bServer = s_bClient = s_bConnected = s_bBound = false;
    s_bCheckPasses = true;
    s_fMaxSpeed = 1.5f;
    s_strConnectAddress.clear();
    s_strPlayerName = "Player";
    s_Settings = SLobbySettings{};
    s_Local = SLobbySlot{};
    s_Listeners = SLobbyListeners{};
    s_Log.clear();

    SLobbyLinks links;
    links.pfnCreateServer = [](bool bSkirmish)
    {
        s_Log.push_back(bSkirmish ? "server skirmish" : "server");
        S::s_bServer = true;
        S::s_Local = SLobbySlot{};
        S::s_Local.m_strName = "Host";
        S::s_Settings = SLobbySettings{};
        S::s_Settings.m_aSlots = {S::s_Local};
        S::s_Settings.m_nNetworkSpeed = 1;
        return true;
    };
    links.pfnCreateClient = [](const std::string& strAddress)
    {
        s_Log.push_back("client " + strAddress);
        S::s_bClient = true;
        S::s_Local = SLobbySlot{};
        S::s_Local.m_strName = "Guest";
        S::s_Local.m_nColor = 1;
        return true;
    };
    links.pfnDestroySession = []
    {
        if (S::s_bServer || S::s_bClient)
            s_Log.emplace_back("destroy");
        S::s_bServer = S::s_bClient = S::s_bConnected = false;
    };
    links.pfnBindListeners = [](const SLobbyListeners* pListeners)
    {
        S::s_bBound = pListeners != nullptr;
        S::s_Listeners = pListeners != nullptr ? *pListeners : SLobbyListeners{};
    };
    links.pfnHasServer = [] { return S::s_bServer; };
    links.pfnHasClient = [] { return S::s_bClient; };
    links.pfnIsConnected = [] { return S::s_bConnected; };
    links.pfnGetHostAddress = [] { return std::string("192.168.1.7"); };
    links.pfnGetSettings = [](SLobbySettings& settings) { settings = S::s_Settings; };
    links.pfnSetSettings = [](const SLobbySettings& settings)
    {
        const std::vector<SLobbySlot> aSlots = S::s_Settings.m_aSlots;
        S::s_Settings = settings;
        S::s_Settings.m_aSlots = aSlots;
        for (size_t n = 1; n < aSlots.size() && n < settings.m_aSlots.size(); ++n)
        {
            SLobbySlot& slot = S::s_Settings.m_aSlots[n];
            slot.m_bGone = settings.m_aSlots[n].m_bGone;
            if (slot.m_bComputer)
            {
                slot.m_nNation = settings.m_aSlots[n].m_nNation;
                slot.m_nColor = settings.m_aSlots[n].m_nColor;
            }
        }
    };
    links.pfnGetLocalPlayer = [](SLobbySlot& slot) { slot = S::s_Local; };
    links.pfnSetLocalPlayer = [](const SLobbySlot& slot) { S::s_Local = slot; };
    links.pfnAddComputerPlayer = [](const std::string& strName, int32_t nColor)
    {
        if (S::s_Settings.m_aSlots.size() >= 10)
            return false;
        SLobbySlot slot;
        slot.m_strName = strName;
        slot.m_bReady = slot.m_bComputer = true;
        slot.m_nColor = nColor;
        S::s_Settings.m_aSlots.push_back(slot);
        return true;
    };
    links.pfnSendSettings = []
    {
        if (S::s_bServer && !S::s_Settings.m_aSlots.empty())
            S::s_Settings.m_aSlots[0] = S::s_Local;
        s_Log.emplace_back("send");
    };
    links.pfnSendChat = [](const std::u16string& strText)
    { s_Log.push_back("chat " + Platform::WideToUtf8(strText)); };
    links.pfnEnumHosts = [](const std::string& strAddress)
    {
        s_Log.push_back("enum " + strAddress);
        return true;
    };
    links.pfnStopEnumHosts = [] { s_Log.emplace_back("stop enum"); };
    links.pfnConnect = [](const SLobbyHost& host)
    {
        s_Log.push_back("connect " + host.m_strAddress);
        S::s_bConnected = true;
        return true;
    };
    links.pfnCheckConnection = []
    {
        s_Log.emplace_back("check");
        return S::s_bCheckPasses;
    };
    links.pfnStartServerGame = [] { s_Log.emplace_back("start game"); };
    links.pfnIsGameStarted = [] { return false; };
    links.pfnReportChanged = [] { s_Log.emplace_back("report"); };
    links.pfnReportMaxPlayers = [](int32_t n) { s_Log.push_back("report max " + std::to_string(n)); };
    links.pfnReportStarted = [] { s_Log.emplace_back("report started"); };
    links.pfnGetMaxGameSpeed = [] { return S::s_Settings.m_nNetworkSpeed == 1 ? 1.0f : S::s_fMaxSpeed; };
    links.pfnGetPlayerColor = [](int32_t nColor) { return 0xFF000000u | static_cast<uint32_t>(nColor); };
    links.pfnGetConnectAddress = [] { return S::s_strConnectAddress; };
    links.pfnClearConnectAddress = []
    {
        s_Log.emplace_back("clear connect");
        S::s_strConnectAddress.clear();
    };
    links.pfnGetPlayerName = [] { return S::s_strPlayerName; };
    links.pfnSetPlayerName = [](const std::string& strName)
    {
        s_Log.push_back("name " + strName);
        S::s_strPlayerName = strName;
    };
    g_LobbyLinks = links;
}

CLobbyTestSession::~CLobbyTestSession()
{
    g_LobbyLinks = m_OldLinks;
}

void CLobbyTestSession::AddHuman(const std::string& strName, bool bReady, bool bConnected)
{
    SLobbySlot slot;
    slot.m_strName = strName;
    slot.m_bReady = bReady;
    slot.m_bConnected = bConnected;
    slot.m_nColor = static_cast<int32_t>(s_Settings.m_aSlots.size());
    s_Settings.m_aSlots.push_back(slot);
}

} // namespace MenuTests
