#pragma once

// What the game asks of the session it runs in: whether this machine plays alone, hosts or joins,
// whether other people share the game, the session's game speed, and the players' slots (their
// colours) and the computer players' power, which need no network. The network layer fills the
// door with the real session at start-up; a test or a headless host puts its own behind it. A null
// door is single play: no host, no client, nobody else. Main thread only.

#include <cstdint>

class IGameSession
{
public:
    virtual ~IGameSession() = default;

    // This machine runs a client session: it is joining a host or has joined one.
    virtual bool IsClient() const = 0;
    // This machine hosts a session.
    virtual bool IsHost() const = 0;
    // The session holds other people: this machine is connected to a host, or hosts a game in which
    // a slot other than its own holds a person who has not left. A host whose other slots are all
    // computer players, or gone, plays a game on one machine.
    virtual bool IsShared() const = 0;
    // A session's game runs: the game state runs and this machine hosts or is connected.
    virtual bool IsGameRunning() const = 0;
    // The host holds the game while a client cannot keep up.
    virtual bool IsHeldForSlowClient() const = 0;
    // The session's chosen game speed (the host's settings, or a client's copy of them).
    virtual float GetGameSpeed() const = 0;
    // The network speed the session started with: the host's setting, or a client's choice of LAN
    // speed; 0 with no session.
    virtual int32_t GetNetworkSpeed() const = 0;
    // On a host: a slot holds the player and a person plays it (the host did not give the slot to a
    // computer player). False with no hosted session.
    virtual bool IsPlayedByPerson(int nPlayer) const = 0;
};

extern IGameSession* g_pGameSession;

// The players' slots and the computer players' strength. The application sets them from its
// settings; the session's slot records overwrite the slots when a session's game starts.
struct SSession
{
    uint8_t aPlayerSlots[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    float fAIPower = 0.5f; // 0 to 1
};

extern SSession g_Session;

// IsSessionClient's answer held for a scope (see CSessionClientPin); -1 when none is held.
extern int8_t g_nHeldSessionClient;

// The door's answers, single play for a null door.
inline bool IsSessionClient()
{
    if (g_nHeldSessionClient >= 0)
        return g_nHeldSessionClient != 0;
    return g_pGameSession != nullptr && g_pGameSession->IsClient();
}

// Holds IsSessionClient's answer, asked once, for its scope: a unit's step asks it dozens of times
// (which of the host's or the client's records to read), and the session neither connects nor
// leaves while the world steps. Scopes nest; the outer answer comes back at the end.
class CSessionClientPin
{
public:
    CSessionClientPin() : m_nOuter(g_nHeldSessionClient) { g_nHeldSessionClient = IsSessionClient() ? 1 : 0; }
    ~CSessionClientPin() { g_nHeldSessionClient = m_nOuter; }
    CSessionClientPin(const CSessionClientPin&) = delete;
    CSessionClientPin& operator=(const CSessionClientPin&) = delete;

private:
    int8_t m_nOuter;
};
inline bool IsSessionHost()
{
    return g_pGameSession != nullptr && g_pGameSession->IsHost();
}
inline int32_t GetSessionNetworkSpeed()
{
    return g_pGameSession != nullptr ? g_pGameSession->GetNetworkSpeed() : 0;
}
bool IsSessionShared();
bool IsSessionGame();
// A game over the network runs: a session's game that other people share. A game on one machine
// saves, loads and takes console commands as a single-player game does.
bool IsNetworkGame();
// The slot (colour) of a player: its own number in a single game, the session's slot in a
// session's game.
int GetPlayerSlot(int nPlayer);
float GetAIPower();
// The colour of a player slot (0 to 7), white for any other.
uint32_t GetPlayerColor(int nSlot);
