/*
 * Builds and reads the host's messages about single units. Each builder starts from a zeroed array
 * of the type's size, puts the unit id right after the header and the payload behind it; the
 * header stays zero here. The parser goes the other way: the type byte gives the expected size, a
 * length that differs is refused, and then a switch fills the part of the event that the type
 * carries. The AI and health records travel as raw memory copies, the other fields one by one in
 * little-endian order.
 */
#include "net/UnitEventMessages.h"

#include "net/NetMessages.h"
#include "net/WireBytes.h"

#include <cstring>

namespace
{
constexpr size_t TYPE_BYTE = 1;
constexpr size_t ID_AT = NET_MESSAGE_HEADER_SIZE;
// Bytes 12 to 15 stay zero in front of the AI record, which leaves it 152 - 16 = 136 bytes.
constexpr size_t AI_RECORD_AT = 16;
constexpr size_t HEALTH_RECORD_AT = 12;
} // namespace

// ParseUnitEvent relies on these sizes for its bounds, so each must cover the last offset it reads
// for the type; a new type needs a case in both switches.
size_t GetUnitEventSize(int32_t nType)
{
    switch (nType)
    {
    case MSG_SET_TEAM_NUMBER:
        return 16;
    case MSG_UPDATE_AI:
        return UPDATE_AI_SIZE;
    case MSG_UPDATE_SOUL:
        return UPDATE_SOUL_SIZE;
    case MSG_CHANGE_UNIT_TYPE:
        return CHANGE_UNIT_TYPE_SIZE;
    case MSG_SET_RESOURCE_QUANTITY:
        return SET_RESOURCE_QUANTITY_SIZE;
    case MSG_SHOW_FLYING_HITS:
        return SHOW_FLYING_HITS_SIZE;
    case MSG_SET_ENTITY_POSITION:
        return SET_ENTITY_POSITION_SIZE;
    case MSG_SET_ADD_INFO_FOR_CLIENT_AI:
        return SET_ADD_INFO_FOR_CLIENT_AI_SIZE;
    case MSG_WALK_TO:
        return WALK_TO_SIZE;
    case MSG_WALK_TO_POS:
    case MSG_SET_SPEC_WALK_ANIM:
    case MSG_SET_AI_DEAD:
        return UNIT_AI_SMALL_SIZE;
    default:
        return 0;
    }
}

std::array<uint8_t, UPDATE_AI_SIZE> BuildUpdateAI(uint32_t dwId, const SClientAIInfo& info)
{
    std::array<uint8_t, UPDATE_AI_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwId);
    // The struct's memory layout is the wire layout here, so host and client must agree on it:
    // adding or moving a member changes the message.
    std::memcpy(aMessage.data() + AI_RECORD_AT, &info, sizeof(info));
    return aMessage;
}

std::array<uint8_t, UPDATE_SOUL_SIZE> BuildUpdateSoul(uint32_t dwId, const SClientHealth& health)
{
    std::array<uint8_t, UPDATE_SOUL_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwId);
    // Copied raw like the AI record; at most 28 - 12 = 16 bytes fit.
    std::memcpy(aMessage.data() + HEALTH_RECORD_AT, &health, sizeof(health));
    return aMessage;
}

std::array<uint8_t, CHANGE_UNIT_TYPE_SIZE> BuildChangeUnitType(uint32_t dwOldId, int32_t nNewType,
                                                               uint32_t dwNewId)
{
    std::array<uint8_t, CHANGE_UNIT_TYPE_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwOldId);
    PutWireU32(aMessage.data() + 12, static_cast<uint32_t>(nNewType));
    PutWireU32(aMessage.data() + 16, dwNewId);
    return aMessage;
}

std::array<uint8_t, WALK_TO_SIZE> BuildWalkTo(uint32_t dwId, const SServerWalkTo& walk, uint8_t byOwnerHigh)
{
    std::array<uint8_t, WALK_TO_SIZE> aMessage{};
    uint8_t* p = aMessage.data();
    PutWireU32(p + ID_AT, dwId);
    p[12] = walk.m_byFlags;
    // The owner is split: three bytes here and its high part at 22, behind the 16-bit words; byte
    // 23 stays zero.
    p[13] = walk.m_abyOwner[0];
    p[14] = walk.m_abyOwner[1];
    p[15] = walk.m_abyOwner[2];
    PutWireU16(p + 16, walk.m_wSpeed);
    PutWireU16(p + 18, walk.m_wX);
    PutWireU16(p + 20, walk.m_wY);
    p[22] = byOwnerHigh;
    return aMessage;
}

std::array<uint8_t, UNIT_AI_SMALL_SIZE> BuildWalkToPos(uint32_t dwId, const SPackedMapPos& position)
{
    std::array<uint8_t, UNIT_AI_SMALL_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwId);
    PutWireU16(aMessage.data() + 12, position.m_wX);
    PutWireU16(aMessage.data() + 14, position.m_wY);
    return aMessage;
}

std::array<uint8_t, UNIT_AI_SMALL_SIZE> BuildSetSpecWalkAnim(uint32_t dwId, uint8_t bySet)
{
    std::array<uint8_t, UNIT_AI_SMALL_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwId);
    aMessage[12] = bySet;
    return aMessage;
}

std::array<uint8_t, UNIT_AI_SMALL_SIZE> BuildSetAIDead(uint32_t dwId)
{
    std::array<uint8_t, UNIT_AI_SMALL_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwId);
    aMessage[12] = 1;
    return aMessage;
}

std::array<uint8_t, SET_RESOURCE_QUANTITY_SIZE> BuildSetResourceQuantity(uint32_t dwId, uint16_t wQuantity)
{
    std::array<uint8_t, SET_RESOURCE_QUANTITY_SIZE> aMessage{};
    PutWireU32(aMessage.data() + ID_AT, dwId);
    PutWireU16(aMessage.data() + 12, wQuantity);
    return aMessage;
}

bool ParseUnitEvent(const uint8_t* pMessage, size_t nSize, SUnitEvent& event)
{
    if (pMessage == nullptr || nSize <= TYPE_BYTE)
        return false;
    const int32_t nType = pMessage[TYPE_BYTE];
    const size_t nExpected = GetUnitEventSize(nType);
    // Everything below reads at fixed offsets without further checks, so the length has to match
    // first.
    if (nExpected == 0 || nSize != nExpected)
        return false;
    SUnitEvent read;
    read.m_nType = nType;
    read.m_dwId = GetWireU32(pMessage + ID_AT);
    switch (nType)
    {
    case MSG_SET_TEAM_NUMBER:
        read.m_anValues[0] = GetWireI32(pMessage + 12);
        break;
    case MSG_UPDATE_AI:
        std::memcpy(&read.m_AIInfo, pMessage + AI_RECORD_AT, sizeof(read.m_AIInfo));
        break;
    case MSG_UPDATE_SOUL:
        std::memcpy(&read.m_Health, pMessage + HEALTH_RECORD_AT, sizeof(read.m_Health));
        break;
    case MSG_CHANGE_UNIT_TYPE:
        read.m_anValues[0] = GetWireI32(pMessage + 12);
        // The new id is stored as a signed value; casting it back to uint32_t restores the same
        // bits, even for ids from 0x80000000 up.
        read.m_anValues[1] = GetWireI32(pMessage + 16);
        break;
    case MSG_SET_RESOURCE_QUANTITY:
        // Stays unsigned when widened: 0xFFFF becomes 65535.
        read.m_anValues[0] = GetWireU16(pMessage + 12);
        break;
    case MSG_SHOW_FLYING_HITS:
        // The cast to int16_t before widening keeps the sign: bytes F6 FF give 0xFFF6, so -10 and
        // not 65526.
        read.m_anValues[0] = static_cast<int16_t>(GetWireU16(pMessage + 12));
        read.m_anValues[1] = pMessage[14];
        break;
    case MSG_SET_ENTITY_POSITION:
        read.m_vPosition =
            CVector3(GetWireFloat(pMessage + 12), GetWireFloat(pMessage + 16), GetWireFloat(pMessage + 20));
        read.m_byFlags = pMessage[24];
        break;
    case MSG_SET_ADD_INFO_FOR_CLIENT_AI:
        read.m_AddInfo.m_byAltitude = pMessage[12];
        read.m_AddInfo.m_byHeading = pMessage[13];
        read.m_AddInfo.m_wDistToPoint = GetWireU16(pMessage + 14);
        break;
    case MSG_WALK_TO:
        read.m_WalkTo.m_byFlags = pMessage[12];
        read.m_WalkTo.m_abyOwner[0] = pMessage[13];
        read.m_WalkTo.m_abyOwner[1] = pMessage[14];
        read.m_WalkTo.m_abyOwner[2] = pMessage[15];
        read.m_WalkTo.m_wSpeed = GetWireU16(pMessage + 16);
        read.m_WalkTo.m_wX = GetWireU16(pMessage + 18);
        read.m_WalkTo.m_wY = GetWireU16(pMessage + 20);
        read.m_byOwnerHigh = pMessage[22];
        break;
    case MSG_WALK_TO_POS:
        read.m_MapPos.m_wX = GetWireU16(pMessage + 12);
        read.m_MapPos.m_wY = GetWireU16(pMessage + 14);
        break;
    case MSG_SET_SPEC_WALK_ANIM:
    case MSG_SET_AI_DEAD:
        read.m_anValues[0] = pMessage[12];
        break;
    default:
        break;
    }
    // The caller's event changes only here, after the checks, and is replaced whole: members the
    // type does not carry fall back to those of a fresh SUnitEvent.
    event = read;
    return true;
}
