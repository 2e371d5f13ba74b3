#pragma once

// Devices for tests, benchmarks and fuzz targets: the null device (no window, no display), the
// presentation parameters the tests share, and the release of a device with its Direct3D object.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

namespace Support
{

// A windowed device with one X8R8G8B8 back buffer of the size, discarded at Present, no depth
// buffer.
D3DPRESENT_PARAMETERS WindowedParameters(uint32_t nWidth, uint32_t nHeight);

// A windowed device drawing into hWindow (the OpenGL device's window; null for the null device)
// with a back buffer of the size and format, depth and stencil of depthFormat, presenting at once.
D3DPRESENT_PARAMETERS WindowParameters(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, void* hWindow,
                                       D3DFORMAT depthFormat);

// The picture tests' device: A8R8G8B8 with a lockable back buffer, D24S8 depth and stencil.
D3DPRESENT_PARAMETERS PictureParameters(uint32_t nWidth, uint32_t nHeight, void* hWindow);

// A device on pD3D (the null or the OpenGL Direct3D object) with the parameters and vertex
// processing (D3DCREATE_HARDWARE_VERTEXPROCESSING or D3DCREATE_SOFTWARE_VERTEXPROCESSING); null
// when it cannot be made.
IDirect3DDevice9* CreateDevice(IDirect3D9* pD3D, const D3DPRESENT_PARAMETERS& params, uint32_t dwBehavior);

// A null device of the adapter description with WindowedParameters. On success both objects are
// set and the caller releases them (ReleaseDevice); on failure both are null.
bool CreateNullDevice(uint32_t nWidth, uint32_t nHeight, IDirect3D9** ppD3D, IDirect3DDevice9** ppDevice,
                      uint32_t dwBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING,
                      const SAdapterDescription& desc = Platform::MakeNullAdapterDescription());

// Releases the device, then its Direct3D object (either may be null), and nulls both.
void ReleaseDevice(IDirect3D9*& pD3D, IDirect3DDevice9*& pDevice);

} // namespace Support
