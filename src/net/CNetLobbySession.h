#pragma once

#include "ui/menus/ILobbySession.h"

class CNetClient;
class CNetServer;
class CNetSession;
class CNetworkManager;

// The lobby's session over the network manager's host and client sessions: it makes and throws
// away the manager's session, turns the session's records into the lobby's slots and settings and
// back (clamping what the host may choose), publishes the lobby's changes and chat, searches for
// hosts and joins one, and reports the hosted game to the matchmaking service. The port and the
// broadcast address come from the settings ("Net/Port", "Net/BroadcastAddress").
//
// What is not the network's stays open: the player's name, the command line's connect address and
// the game speed the computer players' power allows are the application's answers (a test's or a
// fuzz target's in their own subclass). The manager is read from the slot given at construction at
// each call, so the owner may make or replace it later; while the slot is null there is no session
// and every call answers false or nothing. Main thread only.
class CNetLobbySession : public ILobbySession
{
public:
    explicit CNetLobbySession(CNetworkManager* const& rpManager) : m_rpManager(rpManager) {}
    CNetLobbySession(const CNetLobbySession&) = delete;
    CNetLobbySession& operator=(const CNetLobbySession&) = delete;

    bool CreateServer(bool bSkirmish) override;
    bool CreateClient(const std::string& strAddress) override;
    void DestroySession() override;
    void SetListener(ILobbyListener* pListener) override;
    bool HasServer() const override;
    bool HasClient() const override;
    bool IsConnected() const override;
    std::string GetHostAddress() const override;

    SLobbySettings GetSettings() const override;
    SLobbySlot GetLocalPlayer() const override;
    void SetSettings(const SLobbySettings& settings) override;
    void SetLocalPlayer(const SLobbySlot& slot) override;
    bool AddComputerPlayer(const std::string& strName, int32_t nColor) override;
    void SendSettings() override;
    void SendChat(const std::u16string& strText) override;
    uint32_t GetPlayerColor(int32_t nColor) const override;

    bool EnumHosts(const std::string& strAddress) override;
    void StopEnumHosts() override;
    bool Connect(const SLobbyHost& host) override;
    bool CheckConnection() override;

    void StartServerGame() override;
    bool IsGameStarted() const override;

    void ReportChanged() override;
    void ReportMaxPlayers(int32_t nMaxPlayers) override;
    void ReportStarted() override;

    float GetMaxGameSpeed() const override;

protected:
    // The highest game speed the computer players' power allows, for any game but one hosted at
    // network speed 1.
    virtual float GetPowerSpeedLimit() const = 0;

private:
    CNetServer* Server() const;
    CNetClient* Client() const;
    CNetSession* Session() const;

    CNetworkManager* const& m_rpManager;
};
