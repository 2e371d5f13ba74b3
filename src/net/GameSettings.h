#pragma once

// The game settings of a network game and their wire forms: one player slot (SPlayerInfo, 180
// bytes) and the whole settings record with its ten slots (SServerInfo, 2100 bytes). The host owns
// the settings and sends the whole record after every change (ServerInfo 111); a client sends its
// own slot's lobby choices (PlayerInfo 210) and receives its slot at the start (StartGame 112).
// The forms have every field at a fixed offset; bytes no field covers are zero. Where this machine
// lays the records out in memory as the wire does, a record goes over as one copy.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstddef>
#include <cstdint>

constexpr size_t PLAYER_INFO_SIZE = 180;
constexpr size_t SERVER_INFO_SIZE = 2100;
constexpr int NET_SLOTS = 10;
constexpr size_t PLAYER_NAME_SIZE = 32; // 31 bytes and a zero
constexpr size_t AREA_NAME_SIZE = 256;
constexpr uint32_t NET_GAME_VERSION = 0x20040603;

struct SPlayerInfo
{
    char m_szName[PLAYER_NAME_SIZE] = {};
    uint8_t m_bReady = 0;
    uint8_t m_bGone = 0;
    uint8_t m_bComputer = 0;
    int32_t m_nNation = 1; // 1 or 2
    int32_t m_nColor = 0;  // 0 to 7
    uint8_t m_bStarted = 0;
    int32_t m_nPlayerId = -1;
    int32_t m_nTransportId = -1; // host: the transport's peer of the slot
    uint8_t m_bConnected = 0;
    uint8_t m_bDisconnectNotice = 0;
    float m_fStateTimer = 0.0f;
    uint32_t m_dwStateBatches = 0;
    uint32_t m_dwOrderEcho = 0;
    uint32_t m_dwGuaranteedSequence = 0;
    CVector3 m_vCameraPosition;
    CMatrix3 m_mCameraOrientation;
    int32_t m_nAllianceCount = 0;
    int32_t m_anAlliances[NET_SLOTS] = {};
    uint8_t m_abChatOff[NET_SLOTS] = {};

    // Sets the name from text: cut at 31 bytes, codes below 32 left out.
    void SetName(const char* pszName);
    // The lobby choices of another record: name (cut and cleaned as SetName does), ready, nation,
    // colour and started, as given. The host checks a client's choices before (CNetServer).
    void CopySettings(const SPlayerInfo& from);
};

struct SServerInfo
{
    uint32_t m_dwVersion = NET_GAME_VERSION;
    int32_t m_nUnitTableLength = -1;
    int32_t m_nEffectTableLength = -1;
    uint8_t m_bFreeBuild = 0;
    uint32_t m_dwPlayers = 0;
    SPlayerInfo m_aSlots[NET_SLOTS];
    char m_szArea[AREA_NAME_SIZE] = {};
    int32_t m_nGameType = 0;
    float m_fGameSpeed = 1.0f;
    float m_fDuration = 2400.0f;
    int32_t m_nDefendingPlayer = 0;
    int32_t m_nCondition = 0;
    int32_t m_nNetworkSpeed = 0;
};

void WritePlayerInfo(const SPlayerInfo& info, uint8_t* pOut);
// Reads every field; the name is cut at 31 bytes and codes below 32 are left out, whatever the
// bytes said. Never fails: the receiver judges the values.
void ReadPlayerInfo(const uint8_t* pIn, SPlayerInfo& info);
void WriteServerInfo(const SServerInfo& info, uint8_t* pOut);
// False (info unchanged) when the slot count is over NET_SLOTS; names and the area are cleaned as
// ReadPlayerInfo cleans a name (the area cut at 255 bytes).
bool ReadServerInfo(const uint8_t* pIn, SServerInfo& info);

// The same forms written and read field by field, for any byte order and layout: the functions
// above use them where a record's memory is not its wire form.
void WritePlayerInfoByFields(const SPlayerInfo& info, uint8_t* pOut);
void ReadPlayerInfoByFields(const uint8_t* pIn, SPlayerInfo& info);
void WriteServerInfoByFields(const SServerInfo& info, uint8_t* pOut);
bool ReadServerInfoByFields(const uint8_t* pIn, SServerInfo& info);
