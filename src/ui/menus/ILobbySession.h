#pragma once

// What the lobby screens ask of the network session and of the application. The network layer
// above the menus implements it (net/CNetLobbySession.h), the application completes it with the
// player's name and its command line, and hands it to the menu manager, which gives it to every
// lobby and multiplayer screen it makes; a test hands a fake of its own. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

// One player slot as the lobby shows and changes it.
struct SLobbySlot
{
    std::string m_strName; // narrow text, at most 31 bytes
    bool m_bReady = false;
    bool m_bGone = false;
    bool m_bComputer = false;
    bool m_bConnected = false;
    int32_t m_nNation = 1; // 1 or 2
    int32_t m_nColor = 0;  // 0 to 7
};

// The game settings of the session: the slots in use (their count is the player count) and the
// host's choices.
struct SLobbySettings
{
    std::vector<SLobbySlot> m_aSlots;
    std::string m_strArea;
    int32_t m_nGameType = 0;
    float m_fGameSpeed = 1.0f;
    float m_fDuration = 2400.0f;
    int32_t m_nDefendingPlayer = 0;
    int32_t m_nCondition = 0;
    int32_t m_nNetworkSpeed = 0;
};

// One host a client's search found.
struct SLobbyHost
{
    std::string m_strName; // cleaned of codes below 32 by the transport
    std::string m_strAddress;
    uint16_t m_wPort = 0;
    uint32_t m_dwSessionId = 0;
};

// What the session tells the lobby, called from the session's per-frame update on the main thread.
class ILobbyListener
{
public:
    // The host's settings or a slot changed.
    virtual void OnServerInfoChanged() = 0;
    virtual void OnChat(int nSlot, const std::u16string& strText) = 0;
    // A client's search heard a new list of hosts.
    virtual void OnHostsEnumerated(const std::vector<SLobbyHost>& aHosts) = 0;
    // A client's host started the game.
    virtual void OnStartGame() = 0;

protected:
    ~ILobbyListener() = default;
};

class ILobbySession
{
public:
    virtual ~ILobbySession() = default;

    // ---- Sessions ----
    // Throws away any session, then hosts (the skirmish flag given; the settings' network speed 1)
    // or creates a client session that searches at the address (empty: the local network). False
    // when the session could not start; it has reported why.
    virtual bool CreateServer(bool bSkirmish) = 0;
    virtual bool CreateClient(const std::string& strAddress) = 0;
    // Destroys whichever session exists.
    virtual void DestroySession() = 0;
    // The listener the session's news go to from now on (null: nobody's). The listener stays
    // bound until it is replaced, so a screen unbinds itself before it goes.
    virtual void SetListener(ILobbyListener* pListener) = 0;
    virtual bool HasServer() const = 0;
    virtual bool HasClient() const = 0;
    // A client's connection to its host stands.
    virtual bool IsConnected() const = 0;
    // The host's address for the players who join.
    virtual std::string GetHostAddress() const = 0;

    // ---- Settings ----
    // The session's settings (empty without a session) and this machine's own record.
    virtual SLobbySettings GetSettings() const = 0;
    virtual SLobbySlot GetLocalPlayer() const = 0;
    // Host: the choices and, for the slots after the host's, the gone flag and a computer
    // player's nation and colour.
    virtual void SetSettings(const SLobbySettings& settings) = 0;
    // The own name, nation, colour and ready flag.
    virtual void SetLocalPlayer(const SLobbySlot& slot) = 0;
    // Host: a computer player in the next free slot; false when the table is full.
    virtual bool AddComputerPlayer(const std::string& strName, int32_t nColor) = 0;
    // Publishes a change: the host copies its own record into slot 0 and sends the settings to
    // every client; a connected client sends its own record.
    virtual void SendSettings() = 0;
    // A chat line: the host to every client as slot 0, a connected client to the host.
    virtual void SendChat(const std::u16string& strText) = 0;
    // The colour of a player colour (0 to 7) as the game draws it.
    virtual uint32_t GetPlayerColor(int32_t nColor) const = 0;

    // ---- Joining ----
    virtual bool EnumHosts(const std::string& strAddress) = 0;
    virtual void StopEnumHosts() = 0;
    // Connects to the host (closing any earlier connection); false when it could not start, after
    // the session reported it.
    virtual bool Connect(const SLobbyHost& host) = 0;
    // The host's settings header equals this program's; the session shows a box for each value
    // that differs.
    virtual bool CheckConnection() = 0;

    // ---- Start ----
    // Host: player ids, the settings and StartGame to every client.
    virtual void StartServerGame() = 0;
    virtual bool IsGameStarted() const = 0;

    // ---- Matchmaking ----
    // The reported state changed; the maximum of players; the game started.
    virtual void ReportChanged() = 0;
    virtual void ReportMaxPlayers(int32_t nMaxPlayers) = 0;
    virtual void ReportStarted() = 0;

    // ---- The application ----
    // The highest game speed: 1 while hosting at network speed 1, else what the computer players'
    // power allows.
    virtual float GetMaxGameSpeed() const = 0;
    // The name this machine's player goes by (the command line's, else the stored one), and the
    // stored one's change.
    virtual std::string GetPlayerName() const = 0;
    virtual void SetPlayerName(const std::string& strName) = 0;
    // The command line's connect address, and its reset (so that the automatic join happens once).
    virtual std::string GetConnectAddress() const = 0;
    virtual void ClearConnectAddress() = 0;
};

// The session of a menu that was given none: every question answers false, 0 or nothing, and
// every change does nothing.
ILobbySession& GetAbsentLobbySession();
