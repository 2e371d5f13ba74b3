#pragma once

// Message forms of the network game. Every message buffer begins with the network layer's header,
// which the layer fills when it sends; the payload follows it.

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "effects/WorldEvents.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t NET_MESSAGE_HEADER_SIZE = 8;

// The header: byte 0 flags (bit 0 guaranteed), 1 type, 2 sender slot, 3 destination (0 the host,
// 1-9 a slot, 255 every slot), 4-7 the sequence number (0 until the transport numbers it).
constexpr uint8_t NET_HEADER_GUARANTEED = 0x1;
constexpr uint8_t NET_DESTINATION_ALL = 255;
void FillNetHeader(uint8_t* pMessage, int32_t nType, bool bGuaranteed, uint8_t bySender,
                   uint8_t byDestination);

// Message types.
constexpr int32_t MSG_ENTITY_CREATED = 2;
constexpr int32_t MSG_ENTITY_REMOVED = 4;
constexpr int32_t MSG_ATTACH_TO_BONE = 7;
constexpr int32_t MSG_FIRE_CREATED = 14;
constexpr int32_t MSG_FIRE_STOPPED = 15;
constexpr int32_t MSG_FIRE_REMOVED = 16;
constexpr int32_t MSG_DETACH = 8;
constexpr int32_t MSG_SET_TEAM_NUMBER = 100;
constexpr int32_t MSG_LOAD_SCENERY = 106;
constexpr int32_t MSG_CREATE_ENTITY_ON_GROUND = 200;

// The request a client sends in place of creating an entity on the ground: the header, the int32
// type index, the int32 player and the position's three floats, little endian.
constexpr size_t CREATE_ENTITY_ON_GROUND_SIZE = 28;
std::array<uint8_t, CREATE_ENTITY_ON_GROUND_SIZE> BuildCreateEntityOnGround(int32_t nType, int32_t nPlayer,
                                                                            const CVector3& vPosition);

// SetEntityPosition (113), host to clients: where the host put a unit. +8 int32 thing id, +12 x,
// +16 y, +20 z (floats), +24 flags byte (ESetEntityPositionFlags, effects/WorldEvents.h), +25..+27 zero.
constexpr int32_t MSG_SET_ENTITY_POSITION = 113;
constexpr size_t SET_ENTITY_POSITION_SIZE = 28;
std::array<uint8_t, SET_ENTITY_POSITION_SIZE> BuildSetEntityPosition(uint32_t dwId, const CVector3& vPosition,
                                                                     uint8_t byFlags);

// Message 2, a unit made on the host: +8 int32 type, +12 id, +16 position, +28 orientation (nine
// floats, row by row), +64..+66 the three creation options as bytes, +67 zero.
constexpr size_t ENTITY_CREATED_SIZE = 68;
std::array<uint8_t, ENTITY_CREATED_SIZE> BuildEntityCreated(int32_t nType, uint32_t dwId,
                                                            const CVector3& vPosition,
                                                            const CMatrix3& mOrientation, bool bOption1,
                                                            bool bOption2, bool bOption3);
// Messages 4 (a unit left the world) and 8 (a unit let go of its parent): +8 the unit's id.
constexpr size_t ID_MESSAGE_SIZE = 12;
std::array<uint8_t, ID_MESSAGE_SIZE> BuildIdMessage(uint32_t dwId);
// Message 7, a unit hung at a bone: +8 id, +12 parent id, +16 int32 bone on the parent, +20 int32
// the unit's own bone.
constexpr size_t ATTACH_TO_BONE_SIZE = 24;
std::array<uint8_t, ATTACH_TO_BONE_SIZE> BuildAttachToBone(uint32_t dwId, uint32_t dwParentId, int32_t nBone,
                                                           int32_t nOwnBone);
// Message 100, a unit's new owner: +8 id, +12 int32 owner player.
constexpr size_t SET_TEAM_NUMBER_SIZE = 16;
std::array<uint8_t, SET_TEAM_NUMBER_SIZE> BuildSetTeamNumber(uint32_t dwId, int32_t nOwner);

// ShowFlyingHits (108), host to clients: a hit number to show over a unit. After the header: the
// unit's int32 thing id, the int16 change of its whole hit points (positive for damage, limited to
// -32767..32767), the uint8 share of its maximum hit points left (0 to 255) and a zero byte.
constexpr int32_t MSG_SHOW_FLYING_HITS = 108;
constexpr size_t SHOW_FLYING_HITS_SIZE = 16;
std::array<uint8_t, SHOW_FLYING_HITS_SIZE> BuildShowFlyingHits(uint32_t dwThingId, int16_t nChange,
                                                               uint8_t byHealth);

// SetAddInfoForClientAI (121), host to clients: a unit's heading, distance to its steering point
// and needed altitude. After the header: the unit's int32 thing id and the 4-byte record.
constexpr int32_t MSG_SET_ADD_INFO_FOR_CLIENT_AI = 121;
constexpr size_t SET_ADD_INFO_FOR_CLIENT_AI_SIZE = 16;
std::array<uint8_t, SET_ADD_INFO_FOR_CLIENT_AI_SIZE> BuildSetAddInfoForClientAI(uint32_t dwThingId,
                                                                                const uint8_t abyInfo[4]);

// Message 14, a fire made on the host. Kind 0 (at a place): +12 position, +24 direction, +36 up
// vector. Kind 1 (on a thing's bone): +12 the thing's id, +16 int32 bone; +20 to +47 zero. Both:
// +8 int32 kind, +48 int32 effect index, +52 target thing's id (0 none), +56 1 when a target point
// follows (+57..+59 zero), +60 target point (zeros when none), +72 author's id (0 none), +76 the
// fire's id, +80 float strength. Every byte not named is zero.
constexpr size_t FIRE_CREATED_SIZE = 84;
std::array<uint8_t, FIRE_CREATED_SIZE> BuildFireCreated(const SFireCreated& fire);
// Messages 15 (a fire stopped) and 16 (a fire removed) are ID_MESSAGE_SIZE bytes: +8 the fire's id.
