#pragma once

// The general proxy's messages: UpdateGeneral (104, host to one client: the player's general
// state) and SetSpeedTogether (217, client to host: the common-speed flag). The refund request
// (207) is a unit command (UnitCommandMessages.h). A message of another size, or whose values
// are out of range, is not read.

#include "players/SGeneralState.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t MSG_UPDATE_GENERAL = 104;
constexpr int32_t MSG_SET_SPEED_TOGETHER = 217;
constexpr size_t UPDATE_GENERAL_SIZE = 104;
constexpr size_t SET_SPEED_TOGETHER_SIZE = 12;

// The 96-byte wire form of the state, and back. The read refuses a day time that is no finite
// number or is negative (the client's clock would take it) and a common-speed byte above 1.
void WriteGeneralState(const SGeneralState& state, uint8_t* pOut);
bool ReadGeneralState(const uint8_t* pIn, SGeneralState& state);

// Message 104: the header, then the state at offset 8.
std::array<uint8_t, UPDATE_GENERAL_SIZE> BuildUpdateGeneral(const SGeneralState& state);
// False (state unchanged) unless the whole message is a 104 of its size with a readable state.
bool ParseUpdateGeneral(const uint8_t* pMessage, size_t nSize, SGeneralState& state);

// Message 217: the header, the flag byte at offset 8 (0 or 1), three zero bytes.
std::array<uint8_t, SET_SPEED_TOGETHER_SIZE> BuildSetSpeedTogether(bool bTogether);
// False (flag unchanged) unless the whole message is a 217 of its size whose byte is 0 or 1.
bool ParseSetSpeedTogether(const uint8_t* pMessage, size_t nSize, bool& bTogether);
