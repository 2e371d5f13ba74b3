#pragma once

// Small device chores shared by the game's texture code, the tests, the benchmarks and the fuzz
// targets.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

namespace Platform
{

// Whether the device can make textures of the format, asked of its adapter for the device's back
// buffer format (X8R8G8B8 when that cannot be read).
bool IsTextureFormatSupportedOn(IDirect3DDevice9* pDevice, D3DFORMAT format);

// A windowed null device of the given adapter description with an X8R8G8B8 back buffer. On
// success both objects are set and the caller releases them (device first); on failure both are null.
bool CreateNullDevice(const SAdapterDescription& desc, uint32_t nWidth, uint32_t nHeight, IDirect3D9** ppD3D,
                      IDirect3DDevice9** ppDevice);

} // namespace Platform
