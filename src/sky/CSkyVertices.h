#pragma once

#include "platform/d3d9/D3D9.h"

#include <cstdint>

// The sky's vertex forms.

// Dome, bands and rainbow: a position and one texture coordinate pair.
struct SSkyTexturedVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(SSkyTexturedVertex) == 20, "textured sky vertices are 20 bytes");
constexpr uint32_t SKY_TEXTURED_FVF = D3DFVF_XYZ | D3DFVF_TEX1;

// Stars and the cloud dome: a position and a colour.
struct SSkyColoredVertex
{
    float x, y, z;
    uint32_t dwColor;
};
static_assert(sizeof(SSkyColoredVertex) == 16, "coloured sky vertices are 16 bytes");
constexpr uint32_t SKY_COLORED_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
