#pragma once

// What the multiplayer mission scripts ask of the network session: the game settings the players
// chose, whether every client confirmed what the host sent, and the host's messages that take a
// player out or end the game. Answered by the application from start-up; a null door is a session
// that is absent (single play, a test without one). Main thread only.

#include "players/SGameOverStats.h"

#include <cstdint>
#include <string>

struct SMultiplayerSlot
{
    std::string m_strName; // at most 31 bytes, no codes below 32
    bool m_bGone = false;
    bool m_bComputer = false;
    bool m_bStarted = false;
    int32_t m_nNation = 0;
    int32_t m_nPlayerId = -1; // -1: a free slot, or before the game started
};

struct SMultiplayerSettings
{
    bool m_bServer = false;   // this machine hosts (else the settings are a client's copy)
    uint32_t m_dwPlayers = 0; // slots in use, 0 to 10
    SMultiplayerSlot m_aSlots[GAME_OVER_SLOTS];
    float m_fGameDuration = 2400.0f;
    int32_t m_nDefendingSlot = 0;
    int32_t m_nVictoryCondition = 0;
};

class IMultiplayerSession
{
public:
    // The session's game settings: the host's when this machine hosts, else the client's. False,
    // settings untouched, when there is no session.
    virtual bool GetSettings(SMultiplayerSettings& settings) = 0;
    // True when no connected client has an unconfirmed guaranteed message (and on a client).
    virtual bool AllClientsConfirmed() = 0;
    // Host: tells every client that the slot's player lost.
    virtual void SendPlayerLost(int nSlot) = 0;
    // Host: sends the results to every client and shows them here.
    virtual void EndGame(const SGameOverStats& stats) = 0;

protected:
    ~IMultiplayerSession() = default;
};

extern IMultiplayerSession* g_pMultiplayerSession;
