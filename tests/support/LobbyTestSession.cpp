/*
 * Plays a lobby session in memory, with no network: calls change plain members, and the requests a
 * test may want to check in order add a line to m_Log. The local player is held in m_Local, apart
 * from the slot list, and on a server is copied into slot 0 when settings are sent. The listener
 * is never called here, so a test raises events on it itself.
 */
#include "support/LobbyTestSession.h"

#include "platform/TextCodePage.h"

namespace MenuTests
{

bool CLobbyTestSession::CreateServer(bool bSkirmish)
{
    m_Log.push_back(bSkirmish ? "server skirmish" : "server");
    m_bServer = true;
    m_Local = SLobbySlot{};
    m_Local.m_strName = "Host";
    m_Settings = SLobbySettings{};
    m_Settings.m_aSlots = {m_Local};
    m_Settings.m_nNetworkSpeed = 1;
    return true;
}

bool CLobbyTestSession::CreateClient(const std::string& strAddress)
{
    m_Log.push_back("client " + strAddress);
    m_bClient = true;
    m_Local = SLobbySlot{};
    m_Local.m_strName = "Guest";
    m_Local.m_nColor = 1;
    return true;
}

void CLobbyTestSession::DestroySession()
{
    // Logged only if something was open, so a second call adds no second line. The settings and
    // the local player stay readable afterwards.
    if (m_bServer || m_bClient)
        m_Log.emplace_back("destroy");
    m_bServer = m_bClient = m_bConnected = false;
}

void CLobbyTestSession::SetSettings(const SLobbySettings& settings)
{
    // The session's own slots are put back after the copy, so a caller cannot add, remove or
    // rename players through the settings.
    const std::vector<SLobbySlot> aSlots = m_Settings.m_aSlots;
    m_Settings = settings;
    m_Settings.m_aSlots = aSlots;
    // Slot 0 is skipped because SendSettings fills it from m_Local. The loop ends with the shorter
    // list: with 4 kept slots and 3 incoming, slots 1 and 2 are updated and slot 3 stays as it
    // was.
    for (size_t n = 1; n < aSlots.size() && n < settings.m_aSlots.size(); ++n)
    {
        SLobbySlot& slot = m_Settings.m_aSlots[n];
        slot.m_bGone = settings.m_aSlots[n].m_bGone;
        if (slot.m_bComputer)
        {
            slot.m_nNation = settings.m_aSlots[n].m_nNation;
            slot.m_nColor = settings.m_aSlots[n].m_nColor;
        }
    }
}

bool CLobbyTestSession::AddComputerPlayer(const std::string& strName, int32_t nColor)
{
    // The limit counts people and computers together: with 9 slots a tenth is added, with 10 the
    // call fails and the list is unchanged.
    if (m_Settings.m_aSlots.size() >= 10)
        return false;
    SLobbySlot slot;
    slot.m_strName = strName;
    slot.m_bReady = slot.m_bComputer = true;
    slot.m_nColor = nColor;
    m_Settings.m_aSlots.push_back(slot);
    return true;
}

void CLobbyTestSession::SendSettings()
{
    // SetLocalPlayer changes m_Local alone, so without this copy slot 0 would keep the host's old
    // colour or ready state. A client's list is left alone, but the send is logged either way.
    if (m_bServer && !m_Settings.m_aSlots.empty())
        m_Settings.m_aSlots[0] = m_Local;
    m_Log.emplace_back("send");
}

void CLobbyTestSession::SendChat(const std::u16string& strText)
{
    m_Log.push_back("chat " + Platform::WideToUtf8(strText));
}

bool CLobbyTestSession::EnumHosts(const std::string& strAddress)
{
    m_Log.push_back("enum " + strAddress);
    return true;
}

bool CLobbyTestSession::Connect(const SLobbyHost& host)
{
    m_Log.push_back("connect " + host.m_strAddress);
    m_bConnected = true;
    return true;
}

bool CLobbyTestSession::CheckConnection()
{
    m_Log.emplace_back("check");
    return m_bCheckPasses;
}

void CLobbyTestSession::SetPlayerName(const std::string& strName)
{
    m_Log.push_back("name " + strName);
    m_strPlayerName = strName;
}

void CLobbyTestSession::ClearConnectAddress()
{
    m_Log.emplace_back("clear connect");
    m_strConnectAddress.clear();
}

void CLobbyTestSession::AddHuman(const std::string& strName, bool bReady, bool bConnected)
{
    SLobbySlot slot;
    slot.m_strName = strName;
    slot.m_bReady = bReady;
    slot.m_bConnected = bConnected;
    // The colour is the new slot's index, taken before the push: with two slots present the added
    // player gets 2.
    slot.m_nColor = static_cast<int32_t>(m_Settings.m_aSlots.size());
    m_Settings.m_aSlots.push_back(slot);
}

} // namespace MenuTests
