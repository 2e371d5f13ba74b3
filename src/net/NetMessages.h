#pragma once

// Message forms of the network game. Every message buffer begins with the network layer's header,
// which the layer fills when it sends; the payload follows it.

#include "core/CVector3.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t NET_MESSAGE_HEADER_SIZE = 8;

// Message types.
constexpr int32_t MSG_LOAD_SCENERY = 106;
constexpr int32_t MSG_CREATE_ENTITY_ON_GROUND = 200;

// The request a client sends in place of creating an entity on the ground: the header, the int32
// type index, the int32 player and the position's three floats, little endian.
constexpr size_t CREATE_ENTITY_ON_GROUND_SIZE = 28;
std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> BuildCreateEntityOnGround(int32_t nType, int32_t nPlayer,
                                                                            const CVector3& vPosition);
