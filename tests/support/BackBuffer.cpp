/*
 * Copies pixels from a Direct3D 9 surface into plain memory, as a whole picture or one at a time.
 * The back buffer versions fetch the surface, hand it to the surface versions and release it
 * afterwards. Failures are not reported separately: they come back as an empty picture or as 0,
 * which a black transparent pixel also gives.
 */
#include "support/BackBuffer.h"

#include <cstring>

namespace Support
{

namespace
{
// A successful GetBackBuffer call adds a reference, so the caller must release the surface.
IDirect3DSurface9* GetBackBuffer(IDirect3DDevice9* pDevice)
{
    IDirect3DSurface9* pSurface = nullptr;
    if (pDevice == nullptr || FAILED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pSurface)))
        return nullptr;
    return pSurface;
}
} // namespace

SPicture ReadSurface(IDirect3DSurface9* pSurface)
{
    SPicture picture;
    D3DSURFACE_DESC desc = {};
    if (pSurface == nullptr || FAILED(pSurface->GetDesc(&desc)) ||
        (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8))
        return picture;
    D3DLOCKED_RECT locked = {};
    if (FAILED(pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return picture;
    picture.m_nWidth = desc.Width;
    picture.m_nHeight = desc.Height;
    picture.m_aPixels.resize(size_t(desc.Width) * desc.Height);
    // Rows are copied one by one because the pitch may be larger than the width times 4.
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::memcpy(&picture.m_aPixels[size_t(y) * desc.Width],
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                    size_t(desc.Width) * 4);
    pSurface->UnlockRect();
    return picture;
}

SPicture ReadBackBuffer(IDirect3DDevice9* pDevice)
{
    IDirect3DSurface9* pSurface = GetBackBuffer(pDevice);
    if (pSurface == nullptr)
        return SPicture();
    SPicture picture = ReadSurface(pSurface);
    pSurface->Release();
    return picture;
}

uint32_t ReadSurfacePixel(IDirect3DSurface9* pSurface, int nX, int nY)
{
    uint32_t dwColor = 0;
    D3DLOCKED_RECT locked;
    const RECT rect = {nX, nY, nX + 1, nY + 1};
    if (pSurface != nullptr && SUCCEEDED(pSurface->LockRect(&locked, &rect, D3DLOCK_READONLY)))
    {
        // pBits points at the start of the locked rectangle, so no offset for nX and nY is added.
        std::memcpy(&dwColor, locked.pBits, sizeof(dwColor));
        pSurface->UnlockRect();
    }
    return dwColor;
}

uint32_t ReadBackBufferPixel(IDirect3DDevice9* pDevice, int nX, int nY)
{
    IDirect3DSurface9* pSurface = GetBackBuffer(pDevice);
    if (pSurface == nullptr)
        return 0;
    const uint32_t dwColor = ReadSurfacePixel(pSurface, nX, nY);
    pSurface->Release();
    return dwColor;
}

} // namespace Support
