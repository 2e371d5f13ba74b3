#pragma once

// Message forms of the network game. Every message buffer begins with the network layer's header,
// which the layer fills when it sends; the payload follows it.

#include <cstddef>
#include <cstdint>

constexpr size_t NET_MESSAGE_HEADER_SIZE = 8;

// Message types.
constexpr int32_t MSG_LOAD_SCENERY = 106;
constexpr int32_t MSG_CREATE_ENTITY_ON_GROUND = 200;
