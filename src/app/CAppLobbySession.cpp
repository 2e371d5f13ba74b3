#include "app/CAppLobbySession.h"

#include "app/CApp.h"

CAppLobbySession::CAppLobbySession(CApp& app) : CNetLobbySession(app.m_pNetworkManager), m_App(app) {}

std::string CAppLobbySession::GetPlayerName() const
{
    if (!m_App.m_strNetName.IsEmpty())
        return m_App.m_strNetName.GetString();
    return m_App.GetPlayerName().GetString();
}

void CAppLobbySession::SetPlayerName(const std::string& strName)
{
    m_App.SetPlayerName(strName.c_str());
    // The stored name is the one shown from now on, also in a game started with -name.
    m_App.m_strNetName = "";
}

std::string CAppLobbySession::GetConnectAddress() const
{
    return m_App.m_nNetMode != 0 ? std::string(m_App.m_strConnectAddress.GetString()) : std::string();
}

void CAppLobbySession::ClearConnectAddress()
{
    m_App.m_strConnectAddress = "";
}

float CAppLobbySession::GetPowerSpeedLimit() const
{
    return m_App.GetAIPowerFactor();
}
