#pragma once

// A lobby session for the lobby's tests: it answers from a plain record of settings and logs what
// the lobby asks ("server", "client <address>", "destroy", "send", "chat <text>", "enum <address>",
// "stop enum", "connect <address>", "check", "start game", "report", "report max <n>", "report
// started", "clear connect", "name <name>"). Hand it to the menu manager; it must outlive the
// screens it was given to.

#include "ui/menus/ILobbySession.h"

#include <string>
#include <vector>

namespace MenuTests
{

class CLobbyTestSession : public ILobbySession
{
public:
    // A slot of another player after the present ones.
    void AddHuman(const std::string& strName, bool bReady, bool bConnected = true);

    bool CreateServer(bool bSkirmish) override;
    bool CreateClient(const std::string& strAddress) override;
    void DestroySession() override;
    void SetListener(ILobbyListener* pListener) override { m_pListener = pListener; }
    bool HasServer() const override { return m_bServer; }
    bool HasClient() const override { return m_bClient; }
    bool IsConnected() const override { return m_bConnected; }
    std::string GetHostAddress() const override { return "192.168.1.7"; }
    SLobbySettings GetSettings() const override { return m_Settings; }
    SLobbySlot GetLocalPlayer() const override { return m_Local; }
    // Keeps the slots' records but for the gone flag, and a computer player's nation and colour.
    void SetSettings(const SLobbySettings& settings) override;
    void SetLocalPlayer(const SLobbySlot& slot) override { m_Local = slot; }
    bool AddComputerPlayer(const std::string& strName, int32_t nColor) override;
    void SendSettings() override;
    void SendChat(const std::u16string& strText) override;
    uint32_t GetPlayerColor(int32_t nColor) const override
    {
        return 0xFF000000u | static_cast<uint32_t>(nColor);
    }
    bool EnumHosts(const std::string& strAddress) override;
    void StopEnumHosts() override { m_Log.emplace_back("stop enum"); }
    bool Connect(const SLobbyHost& host) override;
    bool CheckConnection() override;
    void StartServerGame() override { m_Log.emplace_back("start game"); }
    bool IsGameStarted() const override { return false; }
    void ReportChanged() override { m_Log.emplace_back("report"); }
    void ReportMaxPlayers(int32_t nMaxPlayers) override
    {
        m_Log.push_back("report max " + std::to_string(nMaxPlayers));
    }
    void ReportStarted() override { m_Log.emplace_back("report started"); }
    float GetMaxGameSpeed() const override { return m_Settings.m_nNetworkSpeed == 1 ? 1.0f : m_fMaxSpeed; }
    std::string GetPlayerName() const override { return m_strPlayerName; }
    void SetPlayerName(const std::string& strName) override;
    std::string GetConnectAddress() const override { return m_strConnectAddress; }
    void ClearConnectAddress() override;

    bool m_bServer = false;
    bool m_bClient = false;
    bool m_bConnected = false;
    bool m_bCheckPasses = true;
    float m_fMaxSpeed = 1.5f; // at network speed 0
    std::string m_strConnectAddress;
    std::string m_strPlayerName = "Player"; // the stored player name
    SLobbySettings m_Settings;
    SLobbySlot m_Local;
    ILobbyListener* m_pListener = nullptr; // the bound one
    std::vector<std::string> m_Log;
};

} // namespace MenuTests
