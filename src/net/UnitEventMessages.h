#pragma once

// The host's messages about one unit (types 100 to 108, 113 and 117 to 122) that the unit code writes and a
// network client applies. Each has one exact size, header included; its payload starts with the unit's thing
// id at byte 8. A client drops a message of another size or for an id it does not know.

#include "net/NetMessages.h"
#include "unitai/SAddInfoForClientAI.h"
#include "unitai/SServerWalkTo.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t MSG_UPDATE_AI = 102;
constexpr int32_t MSG_UPDATE_SOUL = 103;
constexpr int32_t MSG_CHANGE_UNIT_TYPE = 105;
constexpr int32_t MSG_SET_RESOURCE_QUANTITY = 107;

// The unit AI's walk messages.
constexpr int32_t MSG_WALK_TO = 117;
constexpr int32_t MSG_SET_SPEC_WALK_ANIM = 118;
constexpr int32_t MSG_SET_AI_DEAD = 120;
constexpr int32_t MSG_WALK_TO_POS = 122;

constexpr size_t UPDATE_AI_SIZE = 152;
constexpr size_t WALK_TO_SIZE = 24;
constexpr size_t UNIT_AI_SMALL_SIZE = 16; // 118, 120, 121 and 122
constexpr size_t UPDATE_SOUL_SIZE = 28;
constexpr size_t SET_RESOURCE_QUANTITY_SIZE = 16;
constexpr size_t CHANGE_UNIT_TYPE_SIZE = 20;

// The exact size of a unit event of the type; 0 for a type that is no unit event (101, 104 and 106
// carry no unit).
size_t GetUnitEventSize(int32_t nType);
// True for the types GetUnitEventSize knows.
inline bool IsUnitEvent(int32_t nType)
{
    return GetUnitEventSize(nType) != 0;
}

// Message 102: the id, four zero bytes, the AI mirror.
std::array<uint8_t, UPDATE_AI_SIZE> BuildUpdateAI(uint32_t dwId, const SClientAIInfo& info);
// Message 103: the id, the health mirror.
std::array<uint8_t, UPDATE_SOUL_SIZE> BuildUpdateSoul(uint32_t dwId, const SClientHealth& health);
// Message 105: the old id, the new type index, the new id.
std::array<uint8_t, CHANGE_UNIT_TYPE_SIZE> BuildChangeUnitType(uint32_t dwOldId, int32_t nNewType,
                                                               uint32_t dwNewId);
// Message 117: the id, the 10-byte walk record, the owner's id bits 24-27 (0xFF the landscape), a
// zero byte.
std::array<uint8_t, WALK_TO_SIZE> BuildWalkTo(uint32_t dwId, const SServerWalkTo& walk, uint8_t byOwnerHigh);
// Message 122: the id, the two 16-bit map fractions.
std::array<uint8_t, UNIT_AI_SMALL_SIZE> BuildWalkToPos(uint32_t dwId, const SPackedMapPos& position);
// Message 118: the id, the walk animation set (0, 1 or 2), three zero bytes.
std::array<uint8_t, UNIT_AI_SMALL_SIZE> BuildSetSpecWalkAnim(uint32_t dwId, uint8_t bySet);
// Message 120: the id, the byte 1, three zero bytes.
std::array<uint8_t, UNIT_AI_SMALL_SIZE> BuildSetAIDead(uint32_t dwId);
// Message 107: the id, the 16-bit quantity, two zero bytes.
std::array<uint8_t, SET_RESOURCE_QUANTITY_SIZE> BuildSetResourceQuantity(uint32_t dwId, uint16_t wQuantity);

// A received unit event, read: the type and id, and the record or values its type carries.
struct SUnitEvent
{
    int32_t m_nType = 0;
    uint32_t m_dwId = 0;
    // 100: owner; 105: new type and new id; 107: quantity; 108: amount, kind; 118: the set; 120: the
    // dead byte.
    int32_t m_anValues[2] = {0, 0};
    SClientAIInfo m_AIInfo;        // 102
    SClientHealth m_Health;        // 103
    CVector3 m_vPosition;          // 113
    uint8_t m_byFlags = 0;         // 113: ESetEntityPositionFlags
    SAddInfoForClientAI m_AddInfo; // 121
    SServerWalkTo m_WalkTo;        // 117
    uint8_t m_byOwnerHigh = 0;     // 117
    SPackedMapPos m_MapPos;        // 122
};
// Reads a whole message (header included; its type byte names the event). False for a type that
// is no unit event or a size that is not the type's.
bool ParseUnitEvent(const uint8_t* pMessage, size_t nSize, SUnitEvent& event);
