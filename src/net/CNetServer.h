#pragma once

#include "net/CNetSession.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class CEntity;
class CGeneralProxy;
class CMatrix3;
class CModel;
class CVector3;
struct SFireCreated;
enum EClientCommandVerdict : int32_t;
enum EBuildCommandVerdict : int32_t;
namespace Platform
{
class CMatchmaking;
}

// The host's session of a network game. Hosting over a transport (Host), it keeps the table of
// player slots (slot 0 is the host), numbers its guaranteed messages per slot, keeps each until the
// client confirms it and sends it again when the confirmation is late (CNetServer_Send.cpp), and
// takes the clients' messages (CNetServer_Session.cpp). A host without a transport (the unit code's
// tests) keeps what it sends in the outbox instead, headers filled, in the order sent.
//
// Threads: the transport's thread changes the slot table under m_csPlayers (connections) and
// queues messages (CNetSession.h); the main thread takes m_csPlayers wherever it reads or writes a
// slot's record.
// The four values both ends of a game must share: the version, the byte lengths of the unit and
// effect tables (-1 for a missing file) and the free-build switch.
struct SConnectionCheck
{
    uint32_t m_dwVersion = NET_GAME_VERSION;
    int32_t m_nUnitTableLength = -1;
    int32_t m_nEffectTableLength = -1;
    uint8_t m_bFreeBuild = 0;
};
// This machine's values (the data folder's files, "Debug/FreeBuild").
SConnectionCheck GetLocalConnectionCheck();
// The texts of the values a received settings record does not share with the local ones, in the
// order version, units, effects, free build; empty when all four agree.
std::vector<std::string> CompareConnectionCheck(const SServerInfo& received, const SConnectionCheck& local);

class CNetServer : public CNetSession
{
public:
    struct SMessage
    {
        int32_t m_nType;
        std::vector<uint8_t> m_aBytes; // the whole buffer, header included
        bool m_bGuaranteed;
    };

    CNetServer();
    ~CNetServer() override;

    // ---- Hosting (CNetServer_Session.cpp) ----
    // Starts hosting on the port (0: any) over the transport: the local record (the name, colour
    // 0) goes into slot 0, one slot in use, the connection-check values as given. False (nothing
    // kept) when the transport cannot listen.
    bool Host(std::unique_ptr<Platform::INetTransport> pTransport, uint16_t wPort,
              const std::string& strName);
    bool IsHosting() const { return m_pTransport != nullptr; }
    uint16_t GetPort() const { return m_pTransport != nullptr ? m_pTransport->GetLocalPort() : 0; }
    // The address to give to players who join: the first IPv4 address that is not a loopback one.
    std::string GetHostAddress() const;
    // Once a frame: changes of the slots (notices, PlayerDisconnected, the leaver's units killed),
    // in the lobby the clients let go that stayed silent SILENT_PEER_SECONDS after connecting, and
    // the received messages first (BeginFrame), what the units send next, the traffic counts and
    // the transmission pass last (EndFrame). Update runs both with nothing between.
    void BeginFrame();
    void EndFrame();
    void Update();
    // A received message from a client (its sender byte is the slot the transport heard it from).
    // Clients address the host only (destination 0): nothing a client sends needs forwarding, so a
    // message to anyone else is dropped. False when refused or of no type the host takes.
    bool HandleReceived(const uint8_t* pMessage, size_t nSize) override;
    // A computer player in the next free slot (lobby); false when the table is full.
    bool AddPlayer(const std::string& strName, int nColor);
    // Ends the lobby: a connected client that has not yet said who it is (PlayerInfo) is let go
    // without a notice, player ids in slot order (gone slots keep theirs), started flags cleared,
    // the settings to all and StartGame to each connected client slot.
    void StartGame();
    void SendServerInfo();
    // Every slot in use is gone, a computer player or started.
    bool AreAllSlotsStarted() const;
    // No connected client slot has an unconfirmed guaranteed message.
    bool AreAllConfirmed() const;
    int GetNumberOfTeams() const;

    // ---- The players of a started game (CNetServer_Players.cpp) ----
    // A slot other than the host's holds a person who has not left (connected or still awaited).
    bool HoldsOtherPeople() const;
    // Every player of the area whose general no slot holds (a town of the area that no person or
    // lobby computer took) gets a computer slot of its own, named as the lobby names one: the
    // game-over rules count it, the statistics list it and the clients learn its name. Runs on
    // the started game each frame; the settings go to the clients when a slot was added.
    void AdoptComputerPlayers();
    // A copy of a slot's record, taken under the player lock.
    SPlayerInfo GetSlot(int nSlot) const;
    // Kills every unit of the player who left (the world's units by owner); tests replace it.
    std::function<void(int nPlayer)> m_pfnKillPlayerUnits;

    // Transport thread (NetTransport.h).
    bool OnPeerConnecting(uint32_t dwPeer) override;
    void OnPeerConnected(uint32_t dwPeer) override;
    void OnPeerDisconnected(uint32_t dwPeer) override;
    void OnReceive(uint32_t dwPeer, const uint8_t* pData, size_t nSize) override;
    bool OnHostQuery(uint32_t& dwSessionId, std::string& strName) override;
    // The matchmaking report of the hosted game, when a service is set (any thread).
    std::string GetHostReport() override;
    // The matchmaking service the discovery answer reports through; null for none. Set before
    // Host, not owned.
    Platform::CMatchmaking* m_pMatchmaking = nullptr;

    // ---- The lobby's changes (CNetServer_Lobby.cpp), each under the player lock ----
    // A copy of the whole settings record.
    SServerInfo CopyServerInfo() const;
    // The host's choices of a settings record: area, game type, speed, duration, defending player,
    // condition and network speed (the slots are not touched).
    void SetGameChoices(const SServerInfo& choices);
    // A slot after the host's: its gone flag, and a computer player's nation (1 or 2) and colour
    // (0 to 7); values out of range are not taken. False for a slot not in use.
    bool SetSlotChoices(int nSlot, bool bGone, int nNation, int nColor);
    // The local record becomes slot 0's.
    void PublishLocalPlayer();

    // ---- Flow control (CNetServer_FlowControl.cpp) ----
    // The values the clients compare with theirs (Host leaves the defaults: tables missing).
    void SetConnectionCheck(const SConnectionCheck& check);
    // Once a game frame: holds the game (true) while some client has been overloaded (transport
    // queue or unconfirmed messages over 300) for more than 5 s, until both are down to 10; tells
    // the others who is waited for every 3 s, and "Server resumed." once when the last is let go.
    // Nothing while the loading or black screen shows.
    bool FlowControl(double dFrameTime);
    bool IsWaitingFor(int nSlot) const { return nSlot > 0 && nSlot < MAX_SLOTS && m_abWaiting[nSlot]; }
    // A notice of the host's: the local log and a chat line of slot 0 to every connected client
    // not waited for.
    void SendNotice(const std::u16string& strText);

    // ---- Send queues (CNetServer_Send.cpp) ----
    // Queues one message (header filled but for the flag and sequence, which this sets) for the
    // slot: nothing for a slot not connected, or gone once the game started. A guaranteed one takes
    // the slot's next sequence number and stays until confirmed; another carries that number
    // unchanged and lives until the next pass.
    bool Send(int nSlot, const uint8_t* pMessage, size_t nSize, bool bGuaranteed);
    // Sends what is due: new guaranteed messages, a late one again (at most one a slot a pass, a
    // second apart, held back while the slot's transport queue is long), this frame's others to
    // slots whose queue is short; drops what belongs to slots no longer connected.
    void TransmissionPass();
    // A client's Confirmation: its record leaves the queue; nothing for a number not pending.
    void HandleConfirmation(int nSlot, uint32_t dwSequence);
    size_t GetPendingGuaranteedCount() const { return m_PendingGuaranteed.size(); }
    size_t GetPendingOtherCount() const { return m_PendingOther.size(); }
    // Messages and bytes of the last whole second, by kind (state batches apart).
    struct STraffic
    {
        uint32_t m_dwStateMessages = 0, m_dwStateBytes = 0;
        uint32_t m_dwGuaranteedMessages = 0, m_dwGuaranteedBytes = 0;
        uint32_t m_dwOtherMessages = 0, m_dwOtherBytes = 0;
    };
    const STraffic& GetTrafficThisSecond() const { return m_TrafficNow; }
    const STraffic& GetTrafficLastSecond() const { return m_TrafficLast; }
    // Adds the frame time; past a second the counts of this second become the last second's.
    void CountTrafficTime(double dFrameTime);
    // This pass's first sends, repeats and other sends of a slot.
    struct SPassCounts
    {
        uint32_t m_dwFirst = 0, m_dwRepeats = 0, m_dwOther = 0, m_dwWaiting = 0;
    };
    const SPassCounts& GetPassCounts(int nSlot) const { return m_aPassCounts[nSlot]; }

    // The game type of the session's game settings.
    int GetGameType() const { return m_nGameType; }

    // Sends the buffer (its first bytes are the header, which this fills: flags with the guaranteed
    // bit, type, sender slot 0, destination 255, every client) to every client slot; false for a
    // null buffer or a length shorter than the header.
    bool SendToAll(int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed);
    // The same to one client slot (1 to MAX_SLOTS - 1, the destination byte); false for a slot out
    // of that range too.
    bool SendToSlot(int nSlot, int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed);
    // Once a frame: the state of every occupied client slot's general goes to that slot when it
    // changed since the last one sent (message 104).
    void SendGeneralStates(CGeneralProxy& proxy);
    const std::vector<SMessage>& GetOutbox() const { return m_aOutbox; }
    void ClearOutbox() { m_aOutbox.clear(); }

    // LoadScenery (106) to every client: the area's scenery takes the ids from nFirstId on, as
    // here.
    void SendLoadScenery(uint32_t dwFirstId);
    // Sends message 109 "SetCameraPosition" to every client.
    void SendCameraPosition(const CVector3& vTarget, const CVector3& vPosition, bool bFlag);
    // The same to one client slot: the scripts' camera of that slot's player. The slot counts as
    // placed until the next StartGame.
    void SendCameraPositionTo(int nSlot, const CVector3& vTarget, const CVector3& vPosition);
    // The same to every client slot no script placed since StartGame: the host's own view, so
    // that each client starts somewhere on the map (and counts as started) even when the area's
    // script places only the host.
    void SendCameraPositionToUnplaced(const CVector3& vTarget, const CVector3& vPosition);

    // Unit events (NetMessages.h gives their layouts); none is sent for thing id 0.
    void SendEntityCreated(int32_t nType, uint32_t dwId, const CVector3& vPosition,
                           const CMatrix3& mOrientation, bool bOption1, bool bOption2, bool bOption3);
    void SendEntityRemoved(uint32_t dwId);
    void SendAttach(uint32_t dwId, uint32_t dwParentId, int32_t nBone, int32_t nOwnBone);
    void SendDetach(uint32_t dwId);
    void SendTeamNumber(uint32_t dwId, int32_t nOwner, bool bGuaranteed);
    // ShowFlyingHits (108): a hit number over a unit, the change of its whole hit points (limited to
    // -32767..32767 here) and its health byte.
    // Messages 14 to 16: a fire made (nothing for a fire id of 0), stopped and removed. A stop
    // goes out whatever the id: the clients ignore an id they do not know.
    void SendFireCreated(const SFireCreated& fire);
    void SendFireStopped(uint32_t dwFireId);
    void SendFireRemoved(uint32_t dwFireId);
    void SendShowFlyingHits(uint32_t dwId, int nChange, uint8_t byHealth, bool bGuaranteed);

    // The host's lists of units: those whose placement goes out every frame, and those whose
    // resource quantity, AI state and health it refreshes now and then. Each holds a counted
    // reference; a unit with a thing id joins once, and a removed one is dropped by the walk that
    // finds it.
    void AddToStateList(CEntity* pEntity);
    void AddToRefreshList(CEntity* pEntity);
    const std::vector<CEntity*>& GetStateList() const { return m_aStateList; }
    // The walk that drops a removed unit from the list lets go of its reference through
    // DropFromRefreshList.
    const std::vector<CEntity*>& GetRefreshList() const { return m_aRefreshList; }
    void DropFromRefreshList(size_t nIndex);
    // Lets go of every unit of both lists (at a world clear).
    void ClearUnitLists();

    // ---- State batches (CNetServer_State.cpp) ----
    // Once a frame while the game runs and every slot has started (nothing while the loading or
    // black screen shows): one state batch to each connected client slot, with the placement of
    // the state list's units and their models' animation states. A record goes to a slot when its
    // bytes differ from those last sent there or a second has passed, which mends lost batches.
    // At network speed 1 a unit walking a path is left to the walk messages. A slot whose
    // transport queue holds more than one message gets a batch every 3 s only.
    void SendStateUpdates(double dFrameTime);
    // The last batch sent to a slot: its size and record counts (for the debug lines).
    struct SStateBatchInfo
    {
        uint32_t m_dwSize = 0, m_dwPositions = 0, m_dwAnimations = 0;
    };
    const SStateBatchInfo& GetLastStateBatch(int nSlot) const { return m_aLastBatch[nSlot]; }

    // Drops the units of the refresh list that left the world, then lets every other one whose
    // time has come send what changed (CEntity::RefreshToClients), at the game time
    // (CNetServer_Refresh.cpp). The list keeps the order in which units joined, so the walk (and
    // the random draws of their next times) is the same on every run.
    void RefreshUnits(double dGameTime);

    // The player of a slot in the running game; -1 for a slot out of range or without one.
    static constexpr int MAX_SLOTS = 10;
    // A client says who it is the frame after it connects; one silent this long only holds a place.
    static constexpr double SILENT_PEER_SECONDS = 10.0;
    int GetSlotPlayer(int nSlot) const;
    void SetSlotPlayer(int nSlot, int nPlayer);
    // The first slot that holds the player; -1 when none (and for -1).
    int FindPlayerSlot(int nPlayer) const;
    // Whether the host filled the slot with a computer player; a person's slot (the host's own or a
    // connected client's) is not marked, nor is a slot out of range. The mark belongs to the slot
    // and stays whatever player id the slot is given.
    bool IsSlotComputer(int nSlot) const;
    void SetSlotComputer(int nSlot, bool bComputer);

    // A unit command a client sent from the slot (CNetServer_Commands.cpp): judged first
    // (ClientCommandCheck.h), and only an accepted one acts. The verdict.
    EClientCommandVerdict HandleClientCommand(int nSlot, const uint8_t* pMessage, size_t nSize);
    // SetSpeedTogether (217) from the slot: the slot's player's general takes the flag. False,
    // changing nothing, for a message of another size, a flag other than 0 or 1, or a slot whose
    // player has no general.
    bool HandleSpeedTogether(int nSlot, const uint8_t* pMessage, size_t nSize);
    // Any client message from the slot, by its type: the unit commands, the placing commands and
    // 217. False when it was refused or is of no type the host takes.
    bool HandleMessage(int nSlot, const uint8_t* pMessage, size_t nSize);

    // ---- Placing commands (CNetServer_Build.cpp) ----
    // BuildBuilding (208) or BuildWall (218) from the slot: judged first (BuildCommandCheck.h); an
    // accepted one builds for the slot's player and sends the listed workers to it. The verdict.
    EBuildCommandVerdict HandleBuildCommand(int nSlot, const uint8_t* pMessage, size_t nSize);

    // ---- Alliances (CNetServer_Alliances.cpp) ----
    // Slot a offers slot b an alliance, or withdraws its offer or alliance: both slots under the
    // slots in use and different (anything else does nothing, false). An alliance stands when each
    // lists the other; the computer players' alliance list follows. The settings go to all and,
    // unless quiet, the text ("AllianceProposed", "AllianceFormed", "AllianceDissolved") goes out
    // as a chat line of slot a.
    bool ChangeAlliance(int nSlotA, int nSlotB, bool bQuiet);
    // Slot a's chat to slot b goes off, or on again; the same bounds as ChangeAlliance.
    bool ToggleChat(int nSlotA, int nSlotB);
    // A client's chat line: the listeners hear it and every connected client slot the sender has not
    // switched off gets it (the sender too, unless switched off towards itself).
    void RelayChat(int nSenderSlot, const std::u16string& strText);
    void SendChatToAll(int nSenderSlot, std::u16string_view strText);
    // A line the host's player typed into the console: the host's ticker shows it and every
    // connected client the host has not switched off gets it.
    void SendConsoleChat(std::u16string_view strText);
    void SendChatTo(int nSlot, int nSenderSlot, std::u16string_view strText);
    // A client's alliance request: the players of the sender's slot and of the other slot become
    // allies (or part). False, changing nothing, when either slot has no player, both hold the same
    // player, or there is no world.
    bool SetSlotsAllied(int nSenderSlot, int nOtherSlot, bool bAllied);

    int m_nGameType;

    // ---- hosts: the host's network flag ----
    // While it is clear the host steps its units often (the unit AI's update period row); the
    // session sets it once the game settles. Clear at the start.
    bool IsNetworkFlagSet() const { return m_bNetworkFlag != 0; }
    void SetNetworkFlag(bool bSet) { m_bNetworkFlag = bSet ? 1 : 0; }

private:
    struct SPending
    {
        int m_nSlot;
        std::vector<uint8_t> m_aBytes;
        double m_dLastSent; // application time; 0 never sent
        double m_dQueued;
    };

    bool IsLoadingHoldActive() const override;
    bool HandlePlayerInfo(int nSlot, const uint8_t* pMessage);
    void HandleSlotChanges();
    // Under m_csPlayers: the connected client slots that have not said who they are, all of them or
    // those silent past SILENT_PEER_SECONDS, are freed as if never joined (no notice, no player);
    // their transport peers are added to the list, to be dropped once the lock is let go.
    void FreeSilentSlotsLocked(bool bAll, std::vector<uint32_t>& aPeers);
    void DropPeers(const std::vector<uint32_t>& aPeers);
    // Under m_csPlayers.
    bool SendLocked(int nSlot, std::vector<uint8_t> aMessage, bool bGuaranteed);
    bool SendToSlotLocked(int nSlot, int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed);
    int FindFreeSlotLocked() const;

    // What one unit of the state list last sent to one slot: the fields a slot's decision reads
    // together, side by side. The animation bytes live in the slot's byte store.
    struct SStateSent
    {
        uint8_t m_abyPosition[12] = {};
        uint32_t m_dwAnimationAt = 0;  // in the slot's byte store
        uint16_t m_wAnimationSize = 0; // 0 never sent (a packed state holds its count byte)
        uint16_t m_wAnimationRoom = 0; // bytes held for it at m_dwAnimationAt
        double m_dPositionTime = -1.0; // application time; below 0 never sent
        double m_dAnimationTime = -1.0;
        // The game time of that send, and the model that packed it (by its serial): a playing
        // animation is sent again only when it stops playing on from there.
        double m_dAnimationGameTime = 0.0;
        uint64_t m_qwAnimationModel = 0;
    };
    // A client slot's sent records, index for index with the state list, and the bytes of the
    // animation states they last sent. A state keeps its room while it fits, so an unchanged one
    // is only compared; a grown one moves to the end, and the store is packed again once more
    // than half of it is left behind.
    struct SSlotSent
    {
        std::vector<SStateSent> m_aRecords;
        std::vector<uint8_t> m_aBytes;
        size_t m_nUnused = 0;
    };
    // What a unit's placement needs of the last frame: the angle bytes of the orientation last
    // packed, and that orientation's nine values, so that the angles are worked out again only for
    // an orientation that changed.
    struct SStateAngles
    {
        float m_afOf[9] = {};
        uint8_t m_aby[3] = {};
        bool m_bPacked = false;
    };
    void DropFromStateList(size_t nIndex);
    // One unit's records of the frame, made once for all slots.
    struct SStateNow
    {
        uint8_t m_abyPosition[12];
        bool m_bPosition;
        uint16_t m_wAnimationSize; // 0 no animation record
        uint32_t m_dwId;
        size_t m_nAnimationAt;
        const CModel* m_pModel;
        uint64_t m_qwModel;
    };
    // Writes one slot's batch: decides each record, writes those due into the message and notes
    // them as sent, in one walk.
    std::vector<uint8_t> BuildStateBatch(int nSlot, uint32_t dwEcho, bool bFirst, double dNow,
                                         double dGameNow, uint32_t& dwPositions, uint32_t& dwAnimations);
    void PackSentBytes(SSlotSent& slot);

    uint8_t m_bNetworkFlag = 0;
    mutable std::mutex m_csPlayers;
    int m_anPeerSlot[NET_SLOTS + 1]; // transport peer -> slot, -1 none
    // Per slot: the client has sent its PlayerInfo; when the main thread first saw it connected
    // (application time, below 0 not yet seen).
    bool m_abIntroduced[NET_SLOTS] = {};
    double m_adConnectedAt[NET_SLOTS] = {};
    std::atomic<bool> m_bPlayersChanged{false};
    // Queuing order. Kept together in memory: every frame's pass walks all of it, while
    // confirmations mostly take from the front.
    std::deque<SPending> m_PendingGuaranteed;
    std::vector<SPending> m_PendingOther;
    uint32_t m_dwPasses = 0;
    bool m_abWaiting[NET_SLOTS] = {};
    bool m_abCameraPlaced[NET_SLOTS] = {}; // since StartGame, main thread
    double m_adOverloadTime[NET_SLOTS] = {};
    double m_dLastWaitNotice = -1e9;
    SPassCounts m_aPassCounts[MAX_SLOTS];
    double m_dTrafficTime = 0.0;
    STraffic m_TrafficNow;
    STraffic m_TrafficLast;
    // Buildings whose cost a client's ReturnResourcesFromBuilding has had back, by thing id: a
    // building is refunded once.
    std::set<uint32_t> m_RefundedBuildings;
    // Each list keeps the order units joined in; the sets only answer "already there?" so that
    // joining costs the same however long the list is.
    std::vector<CEntity*> m_aStateList;
    std::vector<CEntity*> m_aRefreshList;
    std::vector<SStateAngles> m_aStateAngles;
    SSlotSent m_aSlotSent[NET_SLOTS]; // slot 0 (the host) unused
    // The frame's records, index for index with the list, and their animation bytes (the first
    // m_nStateNowBytes of the store): remade each frame, kept for their room; how many of them
    // have a position record.
    std::vector<SStateNow> m_aStateNow;
    std::vector<uint8_t> m_aStateNowBytes;
    size_t m_nStateNowBytes = 0;
    size_t m_nStatePositions = 0;
    SStateBatchInfo m_aLastBatch[MAX_SLOTS];
    std::unordered_set<uint32_t> m_StateMembers; // thing ids
    std::unordered_set<uint32_t> m_RefreshMembers;
    std::vector<SMessage> m_aOutbox;
};
