#pragma once

// A session door whose answers a test sets by hand, and a scope that puts a door in place and the
// one before it back.

#include "core/GameSession.h"

class CFakeSession : public IGameSession
{
public:
    bool IsClient() const override { return m_bClient; }
    bool IsHost() const override { return m_bHost; }
    bool IsShared() const override { return m_bShared; }
    bool IsGameRunning() const override { return m_bGameRunning; }
    bool IsHeldForSlowClient() const override { return m_bHeld; }
    float GetGameSpeed() const override { return m_fSpeed; }
    int32_t GetNetworkSpeed() const override { return m_nNetworkSpeed; }
    bool IsPlayedByPerson(int nPlayer) const override
    {
        return m_bHost && nPlayer >= 0 && nPlayer < 32 && (m_dwPersonPlayers & (1u << nPlayer)) != 0;
    }

    // A network game this machine hosts, with other people in it.
    void MakeNetworkHost()
    {
        m_bHost = true;
        m_bShared = true;
        m_bGameRunning = true;
    }

    bool m_bClient = false;
    bool m_bHost = false;
    bool m_bShared = false;
    bool m_bGameRunning = false;
    bool m_bHeld = false;
    float m_fSpeed = 1.0f;
    int32_t m_nNetworkSpeed = 0;
    uint32_t m_dwPersonPlayers = 0; // bit n: a person plays player n (a host's answer)
};

class CSessionDoorScope
{
public:
    explicit CSessionDoorScope(IGameSession* pSession) : m_pOld(g_pGameSession) { g_pGameSession = pSession; }
    ~CSessionDoorScope() { g_pGameSession = m_pOld; }
    CSessionDoorScope(const CSessionDoorScope&) = delete;
    CSessionDoorScope& operator=(const CSessionDoorScope&) = delete;

private:
    IGameSession* m_pOld;
};
