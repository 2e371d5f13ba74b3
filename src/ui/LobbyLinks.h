#pragma once

// What the lobby screen asks of the network session and of the application: the session lives in
// the network layer above the menus, so the screen reaches it through these links, which the
// application fills at start-up and a test fills with its own. A null link answers false, 0 or
// nothing and does nothing. Main thread only.

#include <cstdint>
#include <functional>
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
struct SLobbyListeners
{
    std::function<void()> m_pfnServerInfoChanged;
    std::function<void(int nSlot, const std::u16string& strText)> m_pfnChat;
    std::function<void(const std::vector<SLobbyHost>& aHosts)> m_pfnHostsEnumerated; // client
    std::function<void()> m_pfnStartGame;                                            // client
};

struct SLobbyLinks
{
    // ---- Sessions ----
    // Throws away any session, then hosts (the skirmish flag given; the settings' network speed 1)
    // or creates a client session that searches at the address (empty: the local network). False
    // when the session could not start; it has reported why.
    bool (*pfnCreateServer)(bool bSkirmish) = nullptr;
    bool (*pfnCreateClient)(const std::string& strAddress) = nullptr;
    // Destroys whichever session exists.
    void (*pfnDestroySession)() = nullptr;
    // Binds the lobby's listeners to the session (null unbinds them all).
    void (*pfnBindListeners)(const SLobbyListeners* pListeners) = nullptr;
    bool (*pfnHasServer)() = nullptr;
    bool (*pfnHasClient)() = nullptr;
    // A client's connection to its host stands.
    bool (*pfnIsConnected)() = nullptr;
    // The host's address for the players who join.
    std::string (*pfnGetHostAddress)() = nullptr;

    // ---- Settings ----
    void (*pfnGetSettings)(SLobbySettings& settings) = nullptr;
    // Host: the choices and, for the slots after the host's, the gone flag and a computer
    // player's nation and colour.
    void (*pfnSetSettings)(const SLobbySettings& settings) = nullptr;
    void (*pfnGetLocalPlayer)(SLobbySlot& slot) = nullptr;
    // The own name, nation, colour and ready flag.
    void (*pfnSetLocalPlayer)(const SLobbySlot& slot) = nullptr;
    // Host: a computer player in the next free slot; false when the table is full.
    bool (*pfnAddComputerPlayer)(const std::string& strName, int32_t nColor) = nullptr;
    // Publishes a change: the host copies its own record into slot 0 and sends the settings to
    // every client; a connected client sends its own record.
    void (*pfnSendSettings)() = nullptr;
    // A chat line: the host to every client as slot 0, a connected client to the host.
    void (*pfnSendChat)(const std::u16string& strText) = nullptr;

    // ---- Joining ----
    bool (*pfnEnumHosts)(const std::string& strAddress) = nullptr;
    void (*pfnStopEnumHosts)() = nullptr;
    // Connects to the host (closing any earlier connection); false when it could not start, after
    // the session reported it.
    bool (*pfnConnect)(const SLobbyHost& host) = nullptr;
    // The host's settings header equals this program's; the session shows a box for each value
    // that differs.
    bool (*pfnCheckConnection)() = nullptr;

    // ---- Start ----
    // Host: player ids, the settings and StartGame to every client.
    void (*pfnStartServerGame)() = nullptr;
    bool (*pfnIsGameStarted)() = nullptr;

    // ---- Matchmaking ----
    // The reported state changed; the maximum of players; the game started.
    void (*pfnReportChanged)() = nullptr;
    void (*pfnReportMaxPlayers)(int32_t nMaxPlayers) = nullptr;
    void (*pfnReportStarted)() = nullptr;
    bool (*pfnHasMatchmaking)() = nullptr;

    // ---- The application ----
    // The highest game speed the computer players' power allows (1 while hosting at network
    // speed 1).
    float (*pfnGetMaxGameSpeed)() = nullptr;
    uint32_t (*pfnGetPlayerColor)(int32_t nColor) = nullptr;
    // The command line's connect address and its reset (so that the automatic join happens once).
    std::string (*pfnGetConnectAddress)() = nullptr;
    void (*pfnClearConnectAddress)() = nullptr;
    std::string (*pfnGetPlayerName)() = nullptr;
    void (*pfnSetPlayerName)(const std::string& strName) = nullptr;
};

extern SLobbyLinks g_LobbyLinks;
