#pragma once

// Reading pictures back from a device: the back buffer after a frame, or any 32-bit surface a test
// copied a render target into.

#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace Support
{

// The pixels of a 32-bit surface as it holds them (0xAARRGGBB, or X8R8G8B8 with its fourth byte as
// the device left it), row 0 at the top.
struct SPicture
{
    std::vector<uint32_t> m_aPixels;
    uint32_t m_nWidth = 0, m_nHeight = 0;

    bool IsEmpty() const { return m_aPixels.empty(); }
    uint32_t At(uint32_t nX, uint32_t nY) const { return m_aPixels[size_t(nY) * m_nWidth + nX]; }
};

// The whole surface; empty when it cannot be locked for reading or is not A8R8G8B8 or X8R8G8B8.
SPicture ReadSurface(IDirect3DSurface9* pSurface);
// The device's back buffer (which must be lockable: the null device's is, the OpenGL device's when
// made so or on the window's framebuffer); empty when it cannot be read.
SPicture ReadBackBuffer(IDirect3DDevice9* pDevice);

// Pixel (x, y) of a 32-bit surface, locking that pixel alone; 0 when it cannot be read.
uint32_t ReadSurfacePixel(IDirect3DSurface9* pSurface, int nX, int nY);
// The same for the back buffer.
uint32_t ReadBackBufferPixel(IDirect3DDevice9* pDevice, int nX, int nY);

} // namespace Support
