#pragma once

// The vertex every effect draws with, and the blend codes of the effect files.

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// Position, diffuse colour, one texture coordinate: the byte layout the device reads for
// FIRE_VERTEX_FVF, so the struct may be copied into a locked buffer as it is.
struct SFireVertex
{
    float x, y, z;
    D3DCOLOR dwColor;
    float u, v;
};
static_assert(sizeof(SFireVertex) == 24, "effect vertices are 24 bytes");
constexpr uint32_t FIRE_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A blend code: up to four characters of the "Blending" key, the first in the lowest byte and
// missing ones zero. Built byte by byte so the value does not depend on the machine's byte order.
constexpr uint32_t MakeBlendCode(char c0, char c1, char c2, char c3)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(c0)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c3)) << 24);
}
// The fourth character of a code (its highest byte).
constexpr char GetBlendCodeLastChar(uint32_t dwCode)
{
    return static_cast<char>(dwCode >> 24);
}
