#include "render/SurfacePixels.h"

#include "core/DxtDecoder.h"
#include "platform/d3d9/D3D9Formats.h"
#include "render/ImageDecoder.h"
#include "render/ImageFilter.h"

#include <cstring>

namespace
{
uint32_t Expand(uint32_t nValue, uint32_t nBits)
{
    const uint32_t nMax = (1u << nBits) - 1;
    return nValue * 255 / nMax;
}

// One pixel of an uncompressed colour format as 0xAARRGGBB; false for the formats not read.
bool UnpackColor(D3DFORMAT format, const uint8_t* p, uint32_t& dwColor)
{
    const uint32_t n16 = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        std::memcpy(&dwColor, p, 4);
        return true;
    case D3DFMT_X8R8G8B8:
        std::memcpy(&dwColor, p, 4);
        dwColor |= 0xFF000000u;
        return true;
    case D3DFMT_R8G8B8:
        dwColor = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        return true;
    case D3DFMT_R5G6B5:
        dwColor =
            0xFF000000u | Expand(n16 >> 11, 5) << 16 | Expand((n16 >> 5) & 63, 6) << 8 | Expand(n16 & 31, 5);
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        const uint32_t a = format == D3DFMT_X1R5G5B5 || (n16 & 0x8000) ? 0xFFu : 0u;
        dwColor = a << 24 | Expand((n16 >> 10) & 31, 5) << 16 | Expand((n16 >> 5) & 31, 5) << 8 |
                  Expand(n16 & 31, 5);
        return true;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    {
        const uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFFu : Expand(n16 >> 12, 4);
        dwColor = a << 24 | Expand((n16 >> 8) & 15, 4) << 16 | Expand((n16 >> 4) & 15, 4) << 8 |
                  Expand(n16 & 15, 4);
        return true;
    }
    case D3DFMT_A8:
        dwColor = uint32_t(p[0]) << 24;
        return true;
    case D3DFMT_L8:
        dwColor = 0xFF000000u | p[0] * 0x010101u;
        return true;
    case D3DFMT_A8L8:
        dwColor = uint32_t(p[1]) << 24 | p[0] * 0x010101u;
        return true;
    default:
        return false;
    }
}
} // namespace

std::unique_ptr<CImageRGBA> ReadSurfacePixels(IDirect3DSurface9* pSurface)
{
    D3DSURFACE_DESC desc;
    Platform::SFormatInfo info;
    if (pSurface == nullptr || FAILED(pSurface->GetDesc(&desc)) ||
        !Platform::GetFormatInfo(desc.Format, &info) || info.m_bDepth)
        return nullptr;
    uint32_t dwProbe;
    const uint8_t aZero[4] = {};
    if (info.m_nBlockBytes == 0 && !UnpackColor(desc.Format, aZero, dwProbe))
        return nullptr;
    std::unique_ptr<CImageRGBA> pImage = MakeImage(desc.Width, desc.Height);
    D3DLOCKED_RECT locked;
    if (!pImage || FAILED(pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return nullptr;
    const uint8_t* pBits = static_cast<const uint8_t*>(locked.pBits);
    if (info.m_nBlockBytes != 0)
        DecodeDxtLevel(desc.Format, pBits, static_cast<size_t>(locked.Pitch), desc.Width, desc.Height,
                       pImage->GetPixels());
    else
        for (uint32_t y = 0; y < desc.Height; ++y)
        {
            const uint8_t* pRow = pBits + size_t(y) * locked.Pitch;
            uint32_t* pTarget = pImage->GetPixels() + size_t(y) * desc.Width;
            // The 32-bit formats are the picture's own layout: the common case is one copy a row.
            if (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8)
            {
                std::memcpy(pTarget, pRow, size_t(desc.Width) * 4);
                if (desc.Format == D3DFMT_X8R8G8B8)
                    for (uint32_t x = 0; x < desc.Width; ++x)
                        pTarget[x] |= 0xFF000000u;
            }
            else
                for (uint32_t x = 0; x < desc.Width; ++x)
                    UnpackColor(desc.Format, pRow + x * info.m_nBytesPerPixel, pTarget[x]);
        }
    pSurface->UnlockRect();
    return pImage;
}

HRESULT WriteSurfacePixels(IDirect3DSurface9* pSurface, const CImageRGBA& image)
{
    D3DSURFACE_DESC desc;
    Platform::SFormatInfo info;
    uint8_t aProbe[8];
    if (pSurface == nullptr || image.GetPixels() == nullptr || FAILED(pSurface->GetDesc(&desc)) ||
        desc.Width != uint32_t(image.GetWidth()) || desc.Height != uint32_t(image.GetHeight()) ||
        !Platform::GetFormatInfo(desc.Format, &info) || info.m_nBlockBytes != 0 ||
        !Platform::PackColor(desc.Format, 0, aProbe))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked;
    const HRESULT hr = pSurface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    const bool bRaw = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8;
    for (uint32_t y = 0; y < desc.Height; ++y)
    {
        uint8_t* pRow = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        const uint32_t* pSource = image.GetPixels() + size_t(y) * desc.Width;
        if (bRaw)
            std::memcpy(pRow, pSource, size_t(desc.Width) * 4);
        else
            for (uint32_t x = 0; x < desc.Width; ++x)
                Platform::PackColor(desc.Format, pSource[x], pRow + x * info.m_nBytesPerPixel);
    }
    return pSurface->UnlockRect();
}

HRESULT LoadSurfaceFromSurface(IDirect3DSurface9* pTarget, IDirect3DSurface9* pSource)
{
    D3DSURFACE_DESC desc;
    if (pTarget == nullptr || FAILED(pTarget->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    std::unique_ptr<CImageRGBA> pImage = ReadSurfacePixels(pSource);
    if (!pImage)
        return D3DERR_INVALIDCALL;
    if (uint32_t(pImage->GetWidth()) != desc.Width || uint32_t(pImage->GetHeight()) != desc.Height)
    {
        pImage = ResizeImage(*pImage, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height));
        if (!pImage)
            return E_OUTOFMEMORY;
    }
    return WriteSurfacePixels(pTarget, *pImage);
}

HRESULT WriteMipChain(IDirect3DTexture9* pTexture, const CImageRGBA& level0, uint32_t nFirstLevel)
{
    const uint32_t nLevels = pTexture->GetLevelCount();
    std::unique_ptr<CImageRGBA> pHalved;
    const CImageRGBA* pLevel = &level0;
    for (uint32_t i = 0; i < nLevels; ++i)
    {
        if (i > 0)
        {
            pHalved = HalveImage(*pLevel);
            if (!pHalved)
                return E_OUTOFMEMORY;
            pLevel = pHalved.get();
        }
        if (i < nFirstLevel)
            continue;
        IDirect3DSurface9* pSurface = nullptr;
        HRESULT hr = pTexture->GetSurfaceLevel(i, &pSurface);
        if (SUCCEEDED(hr))
        {
            hr = WriteSurfacePixels(pSurface, *pLevel);
            pSurface->Release();
        }
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

HRESULT FilterTextureLevels(IDirect3DTexture9* pTexture)
{
    if (pTexture == nullptr)
        return D3DERR_INVALIDCALL;
    if (pTexture->GetLevelCount() <= 1)
        return D3D_OK;
    IDirect3DSurface9* pSurface = nullptr;
    const HRESULT hr = pTexture->GetSurfaceLevel(0, &pSurface);
    if (FAILED(hr))
        return hr;
    std::unique_ptr<CImageRGBA> pLevel0 = ReadSurfacePixels(pSurface);
    pSurface->Release();
    if (!pLevel0)
        return D3DERR_INVALIDCALL;
    return WriteMipChain(pTexture, *pLevel0, 1);
}
