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

// ShowFlyingHits (108), host to clients: a hit number to show over a unit. After the header: the
// unit's int32 thing id, the int16 change of its whole hit points (positive for damage, limited to
// -32767..32767), the uint8 share of its maximum hit points left (0 to 255) and a zero byte.
constexpr int32_t MSG_SHOW_FLYING_HITS = 108;
constexpr size_t SHOW_FLYING_HITS_SIZE = 16;
std::array<uint8_t, SHOW_FLYING_HITS_SIZE> BuildShowFlyingHits(uint32_t dwThingId, int16_t nChange,
                                                               uint8_t byHealth);
