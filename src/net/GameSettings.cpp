#include "net/GameSettings.h"

#include "net/WireBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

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

// Where a record's memory is its wire form, it goes over as one copy; these hold for any compiler
// the records are meant for, and the field-by-field forms below serve any other machine.
static_assert(std::is_standard_layout_v<SPlayerInfo> && std::is_trivially_copyable_v<SPlayerInfo> &&
              std::is_standard_layout_v<SServerInfo> && std::is_trivially_copyable_v<SServerInfo>);
constexpr bool VECTORS_ARE_WIRE =
    sizeof(CVector3) == 12 && offsetof(CVector3, x) == 0 && offsetof(CVector3, y) == 4 &&
    offsetof(CVector3, z) == 8 && sizeof(CMatrix3) == 36 && offsetof(CMatrix3, m00) == 0 &&
    offsetof(CMatrix3, m01) == 4 && offsetof(CMatrix3, m02) == 8 && offsetof(CMatrix3, m10) == 12 &&
    offsetof(CMatrix3, m11) == 16 && offsetof(CMatrix3, m12) == 20 && offsetof(CMatrix3, m20) == 24 &&
    offsetof(CMatrix3, m21) == 28 && offsetof(CMatrix3, m22) == 32;
constexpr bool SLOT_IS_WIRE =
    VECTORS_ARE_WIRE && sizeof(SPlayerInfo) == PLAYER_INFO_SIZE &&
    offsetof(SPlayerInfo, m_szName) == PI_NAME && offsetof(SPlayerInfo, m_bReady) == PI_READY &&
    offsetof(SPlayerInfo, m_bGone) == PI_GONE && offsetof(SPlayerInfo, m_bComputer) == PI_COMPUTER &&
    offsetof(SPlayerInfo, m_nNation) == PI_NATION && offsetof(SPlayerInfo, m_nColor) == PI_COLOR &&
    offsetof(SPlayerInfo, m_bStarted) == PI_STARTED && offsetof(SPlayerInfo, m_nPlayerId) == PI_PLAYER &&
    offsetof(SPlayerInfo, m_nTransportId) == PI_TRANSPORT &&
    offsetof(SPlayerInfo, m_bConnected) == PI_CONNECTED &&
    offsetof(SPlayerInfo, m_bDisconnectNotice) == PI_NOTICE &&
    offsetof(SPlayerInfo, m_fStateTimer) == PI_TIMER &&
    offsetof(SPlayerInfo, m_dwStateBatches) == PI_BATCHES &&
    offsetof(SPlayerInfo, m_dwOrderEcho) == PI_ECHO &&
    offsetof(SPlayerInfo, m_dwGuaranteedSequence) == PI_SEQUENCE &&
    offsetof(SPlayerInfo, m_vCameraPosition) == PI_CAMERA &&
    offsetof(SPlayerInfo, m_mCameraOrientation) == PI_ORIENTATION &&
    offsetof(SPlayerInfo, m_nAllianceCount) == PI_ALLIANCE_COUNT &&
    offsetof(SPlayerInfo, m_anAlliances) == PI_ALLIANCES && offsetof(SPlayerInfo, m_abChatOff) == PI_CHAT_OFF;
constexpr bool SETTINGS_ARE_WIRE =
    SLOT_IS_WIRE && sizeof(SServerInfo) == SERVER_INFO_SIZE &&
    offsetof(SServerInfo, m_dwVersion) == SI_VERSION &&
    offsetof(SServerInfo, m_nUnitTableLength) == SI_UNITS &&
    offsetof(SServerInfo, m_nEffectTableLength) == SI_EFFECTS &&
    offsetof(SServerInfo, m_bFreeBuild) == SI_FREE_BUILD &&
    offsetof(SServerInfo, m_dwPlayers) == SI_PLAYERS && offsetof(SServerInfo, m_aSlots) == SI_SLOTS &&
    offsetof(SServerInfo, m_szArea) == SI_AREA && offsetof(SServerInfo, m_nGameType) == SI_GAME_TYPE &&
    offsetof(SServerInfo, m_fGameSpeed) == SI_SPEED && offsetof(SServerInfo, m_fDuration) == SI_DURATION &&
    offsetof(SServerInfo, m_nDefendingPlayer) == SI_DEFENDING &&
    offsetof(SServerInfo, m_nCondition) == SI_CONDITION &&
    offsetof(SServerInfo, m_nNetworkSpeed) == SI_NETWORK_SPEED;
constexpr bool COPY_SLOTS = WIRE_IS_NATIVE && SLOT_IS_WIRE;
constexpr bool COPY_SETTINGS = WIRE_IS_NATIVE && SETTINGS_ARE_WIRE;

// The index of the first byte below 32 (a zero or a code) among the nRoom bytes at p; nRoom when
// there is none.
size_t FindFirstBelowSpace(const char* p, size_t nRoom)
{
    size_t i = 0;
    if constexpr (WIRE_IS_NATIVE)
        if (nRoom >= 8)
        {
            // Eight bytes at a time: a byte below 32 sets its high bit in the flags. A borrow can
            // flag a byte above a flagged one too, never below, so on a little-endian machine the
            // lowest flag is the first such byte. The last word may overlap bytes checked before;
            // they hold no flag, so its lowest flag is still exact.
            constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
            const auto Flags = [](const char* pWord)
            {
                uint64_t qwWord = 0;
                std::memcpy(&qwWord, pWord, sizeof(qwWord));
                return (qwWord - 32 * ONES) & ~qwWord & HIGHS;
            };
            for (; i + 8 <= nRoom; i += 8)
                if (const uint64_t qwFlags = Flags(p + i); qwFlags != 0)
                    return i + static_cast<size_t>(std::countr_zero(qwFlags)) / 8;
            if (i < nRoom)
                if (const uint64_t qwFlags = Flags(p + nRoom - 8); qwFlags != 0)
                    return nRoom - 8 + static_cast<size_t>(std::countr_zero(qwFlags)) / 8;
            return nRoom;
        }
    for (; i < nRoom; ++i)
        if (static_cast<uint8_t>(p[i]) < 32)
            return i;
    return nRoom;
}

// 1 for the codes a text keeps: none below 32 (they would steer the text drawing: colours, lines).
constexpr std::array<uint8_t, 256> KEPT_CODES = []
{
    std::array<uint8_t, 256> aKept{};
    for (size_t i = 32; i < aKept.size(); ++i)
        aKept[i] = 1;
    return aKept;
}();

// Zeroes the bytes of a field of nSize bytes from nFrom on. Where the wire is native, a word at a time,
// and only a word that holds a byte to clear is stored: a text's tail is zero already as a rule.
void ZeroTail(char* p, size_t nFrom, size_t nSize)
{
    if constexpr (WIRE_IS_NATIVE)
        if (nSize % 8 == 0)
        {
            for (size_t i = nFrom & ~size_t(7); i < nSize; i += 8)
            {
                const size_t nKept = nFrom > i ? nFrom - i : 0; // below 8
                const uint64_t qwKept = (uint64_t(1) << (8 * nKept)) - 1;
                uint64_t qwWord = 0;
                std::memcpy(&qwWord, p + i, sizeof(qwWord));
                if ((qwWord & ~qwKept) != 0)
                {
                    qwWord &= qwKept;
                    std::memcpy(p + i, &qwWord, sizeof(qwWord));
                }
            }
            return;
        }
    std::memset(p + nFrom, 0, nSize - nFrom);
}

// Copies text into a zero-ended field of nSize bytes: at most nSize - 1 bytes, stopping at the
// first zero, leaving out codes below 32. The text may be the field itself (cleaned in place).
void CleanText(const char* pIn, size_t nInSize, char* pOut, size_t nSize)
{
    // Most texts are clean already: up to their zero (or the room) they go over in one copy.
    const size_t nRoom = std::min(nInSize, nSize - 1);
    const size_t nClean = FindFirstBelowSpace(pIn, nRoom);
    if (pOut != pIn)
        std::memmove(pOut, pIn, nClean);
    size_t nOut = nClean;
    if (nClean < nRoom && pIn[nClean] != 0)
    {
        // Codes are left out, so the text may take bytes past the room, up to its own end. Each
        // byte is written and the count moves on only for a kept one; writing never passes
        // reading, so this works in place too.
        for (size_t i = nClean; i < nInSize && nOut + 1 < nSize; ++i)
        {
            const auto byChar = static_cast<uint8_t>(pIn[i]);
            if (byChar == 0)
                break;
            pOut[nOut] = static_cast<char>(byChar);
            nOut += KEPT_CODES[byChar];
        }
    }
    ZeroTail(pOut, nOut, nSize);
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

// The bytes of a copied slot that no field covers, and the name's last byte: zeroed after the copy,
// whatever the record's padding held.
void ZeroSlotGaps(uint8_t* p)
{
    static_assert(PI_COMPUTER + 2 == PI_NATION && PI_STARTED + 4 == PI_PLAYER && PI_NOTICE + 3 == PI_TIMER);
    p[PI_NAME + PLAYER_NAME_SIZE - 1] = 0;
    p[PI_COMPUTER + 1] = 0;
    std::memset(p + PI_STARTED + 1, 0, PI_PLAYER - PI_STARTED - 1);
    std::memset(p + PI_NOTICE + 1, 0, PI_TIMER - PI_NOTICE - 1);
    std::memset(p + PI_CHAT_OFF + NET_SLOTS, 0, PLAYER_INFO_SIZE - PI_CHAT_OFF - NET_SLOTS);
}

// True when the nSize bytes at p from nFrom on are all zero.
bool IsZeroFrom(const char* p, size_t nFrom, size_t nSize)
{
    if constexpr (WIRE_IS_NATIVE)
        if (nSize % 8 == 0)
        {
            // The word holding nFrom under a mask, then whole words folded into one: loads only.
            size_t i = nFrom & ~size_t(7);
            if (i >= nSize)
                return true;
            uint64_t qwWord = 0;
            std::memcpy(&qwWord, p + i, sizeof(qwWord));
            uint64_t qwAny = qwWord & ~((uint64_t(1) << (8 * (nFrom - i))) - 1);
            for (i += 8; i < nSize; i += 8)
            {
                std::memcpy(&qwWord, p + i, sizeof(qwWord));
                qwAny |= qwWord;
            }
            return qwAny == 0;
        }
    for (size_t i = nFrom; i < nSize; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// A text field of nSize bytes at pOut holds a copy of the incoming field at pIn: cleaned as
// CleanText cleans it. Judged on the incoming bytes, so a clean text (the rule) costs loads only.
template <size_t nSize>
void CleanCopiedText(const char* pIn, char* pOut)
{
    const size_t nClean = FindFirstBelowSpace(pIn, nSize - 1);
    if (IsZeroFrom(pIn, nClean, nSize))
        return;
    CleanText(pIn, nSize, pOut, nSize);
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

void WritePlayerInfoByFields(const SPlayerInfo& info, uint8_t* p)
{
    // Every byte is a field's or one of the gaps, zeroed last; one memset of the whole record costs
    // more than all the fields together.
    std::memcpy(p + PI_NAME, info.m_szName, PLAYER_NAME_SIZE);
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
    ZeroSlotGaps(p);
}

void ReadPlayerInfoByFields(const uint8_t* p, SPlayerInfo& info)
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

void WriteServerInfoByFields(const SServerInfo& info, uint8_t* p)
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
        WritePlayerInfoByFields(info.m_aSlots[i], p + SI_SLOTS + PLAYER_INFO_SIZE * i);
    std::memcpy(p + SI_AREA, info.m_szArea, AREA_NAME_SIZE);
    p[SI_AREA + AREA_NAME_SIZE - 1] = 0;
    PutWireI32(p + SI_GAME_TYPE, info.m_nGameType);
    PutWireFloat(p + SI_SPEED, info.m_fGameSpeed);
    PutWireFloat(p + SI_DURATION, info.m_fDuration);
    PutWireI32(p + SI_DEFENDING, info.m_nDefendingPlayer);
    PutWireI32(p + SI_CONDITION, info.m_nCondition);
    PutWireI32(p + SI_NETWORK_SPEED, info.m_nNetworkSpeed);
}

bool ReadServerInfoByFields(const uint8_t* p, SServerInfo& info)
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
        ReadPlayerInfoByFields(p + SI_SLOTS + PLAYER_INFO_SIZE * i, info.m_aSlots[i]);
    CleanText(reinterpret_cast<const char*>(p + SI_AREA), AREA_NAME_SIZE, info.m_szArea, AREA_NAME_SIZE);
    info.m_nGameType = GetWireI32(p + SI_GAME_TYPE);
    info.m_fGameSpeed = GetWireFloat(p + SI_SPEED);
    info.m_fDuration = GetWireFloat(p + SI_DURATION);
    info.m_nDefendingPlayer = GetWireI32(p + SI_DEFENDING);
    info.m_nCondition = GetWireI32(p + SI_CONDITION);
    info.m_nNetworkSpeed = GetWireI32(p + SI_NETWORK_SPEED);
    return true;
}

void WritePlayerInfo(const SPlayerInfo& info, uint8_t* p)
{
    if constexpr (COPY_SLOTS)
    {
        std::memcpy(p, &info, PLAYER_INFO_SIZE);
        ZeroSlotGaps(p);
    }
    else
        WritePlayerInfoByFields(info, p);
}

void ReadPlayerInfo(const uint8_t* p, SPlayerInfo& info)
{
    if constexpr (COPY_SLOTS)
    {
        std::memcpy(&info, p, PLAYER_INFO_SIZE);
        CleanCopiedText<PLAYER_NAME_SIZE>(reinterpret_cast<const char*>(p + PI_NAME), info.m_szName);
    }
    else
        ReadPlayerInfoByFields(p, info);
}

void WriteServerInfo(const SServerInfo& info, uint8_t* p)
{
    if constexpr (COPY_SETTINGS)
    {
        std::memcpy(p, &info, SERVER_INFO_SIZE);
        std::memset(p + SI_FREE_BUILD + 1, 0, SI_PLAYERS - SI_FREE_BUILD - 1);
        for (int i = 0; i < NET_SLOTS; ++i)
            ZeroSlotGaps(p + SI_SLOTS + PLAYER_INFO_SIZE * i);
        p[SI_AREA + AREA_NAME_SIZE - 1] = 0;
    }
    else
        WriteServerInfoByFields(info, p);
}

bool ReadServerInfo(const uint8_t* p, SServerInfo& info)
{
    if constexpr (COPY_SETTINGS)
    {
        if (GetWireU32(p + SI_PLAYERS) > NET_SLOTS)
            return false;
        std::memcpy(&info, p, SERVER_INFO_SIZE);
        for (int i = 0; i < NET_SLOTS; ++i)
            CleanCopiedText<PLAYER_NAME_SIZE>(
                reinterpret_cast<const char*>(p + SI_SLOTS + PLAYER_INFO_SIZE * i + PI_NAME),
                info.m_aSlots[i].m_szName);
        CleanCopiedText<AREA_NAME_SIZE>(reinterpret_cast<const char*>(p + SI_AREA), info.m_szArea);
        return true;
    }
    else
        return ReadServerInfoByFields(p, info);
}
