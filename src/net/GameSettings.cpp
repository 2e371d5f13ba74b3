#include "net/GameSettings.h"

#include "net/WireBytes.h"

#include <algorithm>
#include <cstring>

namespace
{

// The slot's offsets; each field sits past the one before and the last ends inside the record.
constexpr size_t PI_NAME = 0, PI_READY = 32, PI_GONE = 33, PI_COMPUTER = 34, PI_NATION = 36, PI_COLOR = 40,
                 PI_STARTED = 44, PI_PLAYER = 48, PI_TRANSPORT = 52, PI_CONNECTED = 56, PI_NOTICE = 57,
                 PI_TIMER = 60, PI_BATCHES = 64, PI_ECHO = 68, PI_SEQUENCE = 72, PI_CAMERA = 76,
                 PI_ORIENTATION = 88, PI_ALLIANCE_COUNT = 124, PI_ALLIANCES = 128, PI_CHAT_OFF = 168;
static_assert(PI_NAME + PLAYER_NAME_SIZE == PI_READY && PI_CAMERA + 12 == PI_ORIENTATION &&
              PI_ORIENTATION + 36 == PI_ALLIANCE_COUNT && PI_ALLIANCES + 4 * NET_SLOTS == PI_CHAT_OFF &&
              PI_CHAT_OFF + NET_SLOTS + 2 == PLAYER_INFO_SIZE);

constexpr size_t SI_VERSION = 0, SI_UNITS = 4, SI_EFFECTS = 8, SI_FREE_BUILD = 12, SI_PLAYERS = 16,
                 SI_SLOTS = 20, SI_AREA = 1820, SI_GAME_TYPE = 2076, SI_SPEED = 2080, SI_DURATION = 2084,
                 SI_DEFENDING = 2088, SI_CONDITION = 2092, SI_NETWORK_SPEED = 2096;
static_assert(SI_SLOTS + NET_SLOTS * PLAYER_INFO_SIZE == SI_AREA &&
              SI_AREA + AREA_NAME_SIZE == SI_GAME_TYPE && SI_NETWORK_SPEED + 4 == SERVER_INFO_SIZE);

// Copies text into a zero-ended field of nSize bytes: at most nSize - 1 bytes, stopping at the
// first zero, leaving out codes below 32 (which would steer the text drawing: colours, lines).
void CleanText(const char* pIn, size_t nInSize, char* pOut, size_t nSize)
{
    // Most texts are clean already: up to their zero (or the room) they go over in one copy.
    const size_t nRoom = std::min(nInSize, nSize - 1);
    const void* pZero = std::memchr(pIn, 0, nRoom);
    const size_t nLength =
        pZero != nullptr ? static_cast<size_t>(static_cast<const char*>(pZero) - pIn) : nRoom;
    bool bClean = true;
    for (size_t i = 0; i < nLength; ++i)
        bClean &= static_cast<uint8_t>(pIn[i]) >= 32;
    if (bClean)
    {
        std::memmove(pOut, pIn, nLength);
        std::memset(pOut + nLength, 0, nSize - nLength);
        return;
    }
    size_t nOut = 0;
    for (size_t i = 0; i < nInSize && nOut + 1 < nSize; ++i)
    {
        const auto byChar = static_cast<uint8_t>(pIn[i]);
        if (byChar == 0)
            break;
        if (byChar >= 32)
            pOut[nOut++] = static_cast<char>(byChar);
    }
    std::memset(pOut + nOut, 0, nSize - nOut);
}

void PutVector(uint8_t* p, const CVector3& v)
{
    PutWireFloat(p, v.x);
    PutWireFloat(p + 4, v.y);
    PutWireFloat(p + 8, v.z);
}

CVector3 GetVector(const uint8_t* p)
{
    return CVector3(GetWireFloat(p), GetWireFloat(p + 4), GetWireFloat(p + 8));
}

// The nine floats row by row.
void PutMatrix(uint8_t* p, const CMatrix3& m)
{
    const float afValues[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    for (size_t i = 0; i < 9; ++i)
        PutWireFloat(p + 4 * i, afValues[i]);
}

void GetMatrix(const uint8_t* p, CMatrix3& m)
{
    m.m00 = GetWireFloat(p), m.m01 = GetWireFloat(p + 4), m.m02 = GetWireFloat(p + 8);
    m.m10 = GetWireFloat(p + 12), m.m11 = GetWireFloat(p + 16), m.m12 = GetWireFloat(p + 20);
    m.m20 = GetWireFloat(p + 24), m.m21 = GetWireFloat(p + 28), m.m22 = GetWireFloat(p + 32);
}

} // namespace

void SPlayerInfo::SetName(const char* pszName)
{
    CleanText(pszName != nullptr ? pszName : "", pszName != nullptr ? std::strlen(pszName) : 0, m_szName,
              PLAYER_NAME_SIZE);
}

void SPlayerInfo::CopySettings(const SPlayerInfo& from)
{
    CleanText(from.m_szName, PLAYER_NAME_SIZE, m_szName, PLAYER_NAME_SIZE);
    m_bReady = from.m_bReady;
    m_nNation = from.m_nNation;
    m_nColor = from.m_nColor;
    m_bStarted = from.m_bStarted;
}

void WritePlayerInfo(const SPlayerInfo& info, uint8_t* p)
{
    // Every byte is a field's or one of these gaps, zeroed; one memset of the whole record costs
    // more than all the fields together.
    static_assert(PI_COMPUTER + 2 == PI_NATION && PI_STARTED + 4 == PI_PLAYER && PI_NOTICE + 3 == PI_TIMER);
    p[PI_COMPUTER + 1] = 0;
    std::memset(p + PI_STARTED + 1, 0, PI_PLAYER - PI_STARTED - 1);
    std::memset(p + PI_NOTICE + 1, 0, PI_TIMER - PI_NOTICE - 1);
    std::memset(p + PI_CHAT_OFF + NET_SLOTS, 0, PLAYER_INFO_SIZE - PI_CHAT_OFF - NET_SLOTS);
    std::memcpy(p + PI_NAME, info.m_szName, PLAYER_NAME_SIZE);
    p[PI_NAME + PLAYER_NAME_SIZE - 1] = 0;
    p[PI_READY] = info.m_bReady;
    p[PI_GONE] = info.m_bGone;
    p[PI_COMPUTER] = info.m_bComputer;
    PutWireI32(p + PI_NATION, info.m_nNation);
    PutWireI32(p + PI_COLOR, info.m_nColor);
    p[PI_STARTED] = info.m_bStarted;
    PutWireI32(p + PI_PLAYER, info.m_nPlayerId);
    PutWireI32(p + PI_TRANSPORT, info.m_nTransportId);
    p[PI_CONNECTED] = info.m_bConnected;
    p[PI_NOTICE] = info.m_bDisconnectNotice;
    PutWireFloat(p + PI_TIMER, info.m_fStateTimer);
    PutWireU32(p + PI_BATCHES, info.m_dwStateBatches);
    PutWireU32(p + PI_ECHO, info.m_dwOrderEcho);
    PutWireU32(p + PI_SEQUENCE, info.m_dwGuaranteedSequence);
    PutVector(p + PI_CAMERA, info.m_vCameraPosition);
    PutMatrix(p + PI_ORIENTATION, info.m_mCameraOrientation);
    PutWireI32(p + PI_ALLIANCE_COUNT, info.m_nAllianceCount);
    for (int i = 0; i < NET_SLOTS; ++i)
    {
        PutWireI32(p + PI_ALLIANCES + 4 * i, info.m_anAlliances[i]);
        p[PI_CHAT_OFF + i] = info.m_abChatOff[i];
    }
}

void ReadPlayerInfo(const uint8_t* p, SPlayerInfo& info)
{
    CleanText(reinterpret_cast<const char*>(p + PI_NAME), PLAYER_NAME_SIZE, info.m_szName, PLAYER_NAME_SIZE);
    info.m_bReady = p[PI_READY];
    info.m_bGone = p[PI_GONE];
    info.m_bComputer = p[PI_COMPUTER];
    info.m_nNation = GetWireI32(p + PI_NATION);
    info.m_nColor = GetWireI32(p + PI_COLOR);
    info.m_bStarted = p[PI_STARTED];
    info.m_nPlayerId = GetWireI32(p + PI_PLAYER);
    info.m_nTransportId = GetWireI32(p + PI_TRANSPORT);
    info.m_bConnected = p[PI_CONNECTED];
    info.m_bDisconnectNotice = p[PI_NOTICE];
    info.m_fStateTimer = GetWireFloat(p + PI_TIMER);
    info.m_dwStateBatches = GetWireU32(p + PI_BATCHES);
    info.m_dwOrderEcho = GetWireU32(p + PI_ECHO);
    info.m_dwGuaranteedSequence = GetWireU32(p + PI_SEQUENCE);
    info.m_vCameraPosition = GetVector(p + PI_CAMERA);
    GetMatrix(p + PI_ORIENTATION, info.m_mCameraOrientation);
    info.m_nAllianceCount = GetWireI32(p + PI_ALLIANCE_COUNT);
    for (int i = 0; i < NET_SLOTS; ++i)
    {
        info.m_anAlliances[i] = GetWireI32(p + PI_ALLIANCES + 4 * i);
        info.m_abChatOff[i] = p[PI_CHAT_OFF + i];
    }
}

void WriteServerInfo(const SServerInfo& info, uint8_t* p)
{
    // The one gap between fields; the slots and the area fill every byte of theirs.
    static_assert(SI_FREE_BUILD + 4 == SI_PLAYERS);
    std::memset(p + SI_FREE_BUILD + 1, 0, SI_PLAYERS - SI_FREE_BUILD - 1);
    PutWireU32(p + SI_VERSION, info.m_dwVersion);
    PutWireI32(p + SI_UNITS, info.m_nUnitTableLength);
    PutWireI32(p + SI_EFFECTS, info.m_nEffectTableLength);
    p[SI_FREE_BUILD] = info.m_bFreeBuild;
    PutWireU32(p + SI_PLAYERS, info.m_dwPlayers);
    for (int i = 0; i < NET_SLOTS; ++i)
        WritePlayerInfo(info.m_aSlots[i], p + SI_SLOTS + PLAYER_INFO_SIZE * i);
    std::memcpy(p + SI_AREA, info.m_szArea, AREA_NAME_SIZE);
    p[SI_AREA + AREA_NAME_SIZE - 1] = 0;
    PutWireI32(p + SI_GAME_TYPE, info.m_nGameType);
    PutWireFloat(p + SI_SPEED, info.m_fGameSpeed);
    PutWireFloat(p + SI_DURATION, info.m_fDuration);
    PutWireI32(p + SI_DEFENDING, info.m_nDefendingPlayer);
    PutWireI32(p + SI_CONDITION, info.m_nCondition);
    PutWireI32(p + SI_NETWORK_SPEED, info.m_nNetworkSpeed);
}

bool ReadServerInfo(const uint8_t* p, SServerInfo& info)
{
    const uint32_t dwPlayers = GetWireU32(p + SI_PLAYERS);
    if (dwPlayers > NET_SLOTS)
        return false;
    info.m_dwVersion = GetWireU32(p + SI_VERSION);
    info.m_nUnitTableLength = GetWireI32(p + SI_UNITS);
    info.m_nEffectTableLength = GetWireI32(p + SI_EFFECTS);
    info.m_bFreeBuild = p[SI_FREE_BUILD];
    info.m_dwPlayers = dwPlayers;
    for (int i = 0; i < NET_SLOTS; ++i)
        ReadPlayerInfo(p + SI_SLOTS + PLAYER_INFO_SIZE * i, info.m_aSlots[i]);
    CleanText(reinterpret_cast<const char*>(p + SI_AREA), AREA_NAME_SIZE, info.m_szArea, AREA_NAME_SIZE);
    info.m_nGameType = GetWireI32(p + SI_GAME_TYPE);
    info.m_fGameSpeed = GetWireFloat(p + SI_SPEED);
    info.m_fDuration = GetWireFloat(p + SI_DURATION);
    info.m_nDefendingPlayer = GetWireI32(p + SI_DEFENDING);
    info.m_nCondition = GetWireI32(p + SI_CONDITION);
    info.m_nNetworkSpeed = GetWireI32(p + SI_NETWORK_SPEED);
    return true;
}
