#pragma once

// The message catalogue: one row per message type, giving its name, exact size (header
// included), who sends it, its guarantee and the fields of its payload at their offsets. The
// sessions refuse any message whose size is not its type's (a state batch has its own bounds,
// at least its fixed part); the generic codec below packs and unpacks every type from this one
// table, and the typed builders and parsers of the other message headers must agree with it
// (tests check each against the table).
//
// Field values travel as 32-bit words: integers as they are (a 16-bit field zero-extended, a
// signed one sign-extended), floats as their bit patterns. A record field (a player's slot, the
// game settings, a mirror the unit code packs) is a span of bytes its own reader checks.

#include <cstddef>
#include <cstdint>
#include <span>

enum ENetFieldKind : uint8_t
{
    nfU8,
    nfU16,
    nfI16,
    nfU32,
    nfI32,
    nfF32,
    nfRECORD, // m_wCount bytes, read and written by the record's own form
};

struct SNetField
{
    uint16_t m_wOffset;
    ENetFieldKind m_eKind;
    uint16_t m_wCount; // elements; bytes for a record
};

enum ENetGuarantee : uint8_t
{
    ngALWAYS,
    ngNEVER,
    ngCALLER, // the sender chooses
};

enum ENetDirection : uint8_t
{
    ndHOST_TO_CLIENT,
    ndCLIENT_TO_HOST,
};

struct SNetMessageSpec
{
    int32_t m_nType;
    const char* m_pszName;
    uint16_t m_wSize; // exact size; for the state batch (5) the size of its fixed part
    bool m_bVariable;
    ENetGuarantee m_eGuarantee;
    ENetDirection m_eDirection;
    std::span<const SNetField> m_Fields;
};

constexpr int32_t MSG_STATE_UPDATE = 5;
constexpr int32_t MSG_SET_MESH_SET = 13;
constexpr int32_t MSG_SET_CAMERA_POSITION = 109;
constexpr int32_t MSG_PLAYER_LOST = 110;
constexpr int32_t MSG_SERVER_INFO = 111;
constexpr int32_t MSG_START_GAME = 112;
constexpr int32_t MSG_PLAYER_DISCONNECTED = 114;
constexpr int32_t MSG_CHAT = 115;
constexpr int32_t MSG_GAME_OVER = 116;
constexpr int32_t MSG_PLAYER_INFO = 210;
constexpr int32_t MSG_PLAYER_STATE = 211;
constexpr int32_t MSG_CLIENT_CHAT = 216;
constexpr int32_t MSG_CHANGE_ALLIANCE = 219;
constexpr int32_t MSG_CHANGE_CHAT = 220;
constexpr int32_t MSG_CONFIRMATION = 224;

constexpr size_t STATE_UPDATE_FIXED_SIZE = 20; // header, order echo, P, A of an empty batch
constexpr size_t CONFIRMATION_SIZE = 12;
constexpr size_t SERVER_INFO_MESSAGE_SIZE = 2108;
constexpr size_t PLAYER_INFO_MESSAGE_SIZE = 188;
constexpr size_t PLAYER_STATE_SIZE = 56;
constexpr size_t CHAT_MESSAGE_SIZE = 268;
constexpr size_t CHAT_TEXT_UNITS = 128;
constexpr size_t SLOT_MESSAGE_SIZE = 12; // 110, 114, 219, 220: +8 a slot index
constexpr size_t GAME_OVER_SIZE = 288;

// Every catalogue row, in type order.
std::span<const SNetMessageSpec> GetNetCatalogue();
// The row of the type; null for an id that carries no message.
const SNetMessageSpec* FindNetMessageSpec(int32_t nType);
// True when a message of the type may have this size: exactly its size, or for the state batch
// at least its fixed part.
bool IsNetMessageSizeValid(int32_t nType, size_t nSize);

// The largest number of words a message's fields unpack to (the chat's 1 + 128).
constexpr size_t NET_MAX_FIELD_WORDS = 160;

// A message's fields, unpacked: the words in field order, and each record field's bytes (pointers
// into the message, valid while it is).
struct SNetUnpacked
{
    int32_t m_nType = 0;
    uint32_t m_adwWords[NET_MAX_FIELD_WORDS] = {};
    size_t m_nWords = 0;
    const uint8_t* m_apRecords[4] = {};
    size_t m_nRecords = 0;
};

// Writes a whole message of the type from the words (in field order) and records: a zero-filled
// block of the type's size with its fields, the header's type byte set and the rest of the header
// zero. False (nothing written) for an unknown or variable type, a word count other than the
// fields', a record missing or an output shorter than the size.
bool PackNetMessage(int32_t nType, std::span<const uint32_t> aWords, std::span<const uint8_t* const> aRecords,
                    uint8_t* pOut, size_t nOutSize);
// Reads a whole message (its type byte names the row). False for an unknown or variable type or a
// size that is not exactly the type's.
bool UnpackNetMessage(const uint8_t* pMessage, size_t nSize, SNetUnpacked& out);
