#pragma once

// Small device chores shared by the game's texture code.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

namespace Platform
{

// Whether the device can make textures of the format, asked of its adapter for the device's back
// buffer format (X8R8G8B8 when that cannot be read).
bool IsTextureFormatSupportedOn(IDirect3DDevice9* pDevice, D3DFORMAT format);

} // namespace Platform
