#pragma once

#include "net/CNetLobbySession.h"

class CApp;

// The lobby's session as the application hands it to the menus: the network manager's sessions
// (CNetLobbySession) with the application's answers, the player's name (the command line's -name,
// else the "PlayerName" setting), the command line's connect address and the game speed the
// computer players' power allows.
class CAppLobbySession final : public CNetLobbySession
{
public:
    explicit CAppLobbySession(CApp& app);

    std::string GetPlayerName() const override;
    void SetPlayerName(const std::string& strName) override;
    std::string GetConnectAddress() const override;
    void ClearConnectAddress() override;

protected:
    float GetPowerSpeedLimit() const override;

private:
    CApp& m_App;
};
