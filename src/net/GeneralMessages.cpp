/*
 * Turns a player's general state and the common-speed flag into fixed-size byte messages and back.
 * A builder zeroes the whole message and writes the payload after the header, whose bytes it
 * leaves zero; a parser demands the exact size and the type in byte 1 before it looks at the
 * payload. Values are read into locals and handed over after the checks, so a refused message
 * leaves the caller's data as it was.
 */
#include "net/GeneralMessages.h"

#include "net/NetMessages.h"
#include "net/WireBytes.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr size_t TYPE_BYTE = 1;

// The low half goes first: 0x0000000100000002 puts 2 at p and 1 at p + 4. GetWireU64 has to join
// the halves in the same order.
void PutWireU64(uint8_t* p, uint64_t qwValue)
{
    PutWireU32(p, static_cast<uint32_t>(qwValue));
    PutWireU32(p + 4, static_cast<uint32_t>(qwValue >> 32));
}

uint64_t GetWireU64(const uint8_t* p)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return uint64_t(GetWireU32(p)) | (uint64_t(GetWireU32(p + 4)) << 32);
}
} // namespace

void WriteGeneralState(const SGeneralState& state, uint8_t* pOut)
{
    // Clears bytes 89 to 95 too, which no field below writes.
    std::memset(pOut, 0, SGeneralState::WIRE_SIZE);
    for (int i = 0; i < SGeneralState::UNIT_COUNT_VALUES; ++i)
        PutWireU32(pOut + 4 * i, state.aUnitCounts[i]);
    PutWireI32(pOut + 24, state.nWood);
    PutWireI32(pOut + 28, state.nStone);
    PutWireI32(pOut + 32, state.nIron);
    PutWireI32(pOut + 36, state.nNation);
    PutWireU64(pOut + 40, state.qwUnavailableClasses);
    PutWireU64(pOut + 48, state.qwClassesBelowLimit);
    PutWireU64(pOut + 56, state.qwBuildableTypes);
    PutWireU64(pOut + 64, state.qwUpgrades0);
    PutWireU64(pOut + 72, state.qwUpgrades1);
    // The day time travels as its bit pattern, held in an integer so that it takes the same byte
    // order as the other 64-bit fields.
    uint64_t qwDayTime = 0;
    std::memcpy(&qwDayTime, &state.dDayTime, sizeof(qwDayTime));
    PutWireU64(pOut + 80, qwDayTime);
    pOut[88] = state.bSpeedTogether;
}

bool ReadGeneralState(const uint8_t* pIn, SGeneralState& state)
{
    SGeneralState read;
    for (int i = 0; i < SGeneralState::UNIT_COUNT_VALUES; ++i)
        read.aUnitCounts[i] = GetWireU32(pIn + 4 * i);
    read.nWood = GetWireI32(pIn + 24);
    read.nStone = GetWireI32(pIn + 28);
    read.nIron = GetWireI32(pIn + 32);
    read.nNation = GetWireI32(pIn + 36);
    read.qwUnavailableClasses = GetWireU64(pIn + 40);
    read.qwClassesBelowLimit = GetWireU64(pIn + 48);
    read.qwBuildableTypes = GetWireU64(pIn + 56);
    read.qwUpgrades0 = GetWireU64(pIn + 64);
    read.qwUpgrades1 = GetWireU64(pIn + 72);
    const uint64_t qwDayTime = GetWireU64(pIn + 80);
    std::memcpy(&read.dDayTime, &qwDayTime, sizeof(read.dDayTime));
    read.bSpeedTogether = pIn[88];
    // A NaN needs the finite test, since NaN < 0.0 is false.
    if (!std::isfinite(read.dDayTime) || read.dDayTime < 0.0 || read.bSpeedTogether > 1)
        return false;
    state = read;
    return true;
}

std::array<uint8_t, UPDATE_GENERAL_SIZE> BuildUpdateGeneral(const SGeneralState& state)
{
    std::array<uint8_t, UPDATE_GENERAL_SIZE> aMessage{};
    WriteGeneralState(state, aMessage.data() + NET_MESSAGE_HEADER_SIZE);
    return aMessage;
}

bool ParseUpdateGeneral(const uint8_t* pMessage, size_t nSize, SGeneralState& state)
{
    if (pMessage == nullptr || nSize != UPDATE_GENERAL_SIZE || pMessage[TYPE_BYTE] != MSG_UPDATE_GENERAL)
        return false;
    return ReadGeneralState(pMessage + NET_MESSAGE_HEADER_SIZE, state);
}

std::array<uint8_t, SET_SPEED_TOGETHER_SIZE> BuildSetSpeedTogether(bool bTogether)
{
    std::array<uint8_t, SET_SPEED_TOGETHER_SIZE> aMessage{};
    aMessage[NET_MESSAGE_HEADER_SIZE] = bTogether ? 1 : 0;
    return aMessage;
}

bool ParseSetSpeedTogether(const uint8_t* pMessage, size_t nSize, bool& bTogether)
{
    if (pMessage == nullptr || nSize != SET_SPEED_TOGETHER_SIZE ||
        pMessage[TYPE_BYTE] != MSG_SET_SPEED_TOGETHER)
        return false;
    const uint8_t byFlag = pMessage[NET_MESSAGE_HEADER_SIZE];
    if (byFlag > 1)
        return false;
    bTogether = byFlag != 0;
    return true;
}
