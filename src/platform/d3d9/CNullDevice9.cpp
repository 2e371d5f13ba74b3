/*
 * Keeps a back buffer that the processor can address and carries out clears and copies on it
 * directly. A null surface stands for that buffer: TargetData turns either case into storage, face
 * and level, and both clearing and reading a target rest on it. OnInit or OnReset has to size the
 * buffer before the other operations touch it.
 */
#include "platform/d3d9/CNullDevice9.h"

#include "platform/d3d9/CD3D9Surface.h"
#include "platform/d3d9/D3D9Formats.h"

#include <cstring>

namespace Platform
{

HRESULT CNullDevice9::OnInit(D3DPRESENT_PARAMETERS& params)
{
    return m_BackBuffer.Init(params.BackBufferWidth, params.BackBufferHeight, 1, 1, params.BackBufferFormat)
               ? D3D_OK
               : E_OUTOFMEMORY;
}

HRESULT CNullDevice9::OnReset(D3DPRESENT_PARAMETERS& params)
{
    return OnInit(params);
}

// The window is ignored and the desktop mode's size is given instead.
void CNullDevice9::GetWindowSize(void*, uint32_t* pWidth, uint32_t* pHeight)
{
    *pWidth = m_Desc.m_DesktopMode.Width;
    *pHeight = m_Desc.m_DesktopMode.Height;
}

CD3D9TextureData* CNullDevice9::TargetData(CD3D9Surface* pTarget, uint32_t* pFace, uint32_t* pLevel)
{
    *pFace = pTarget ? pTarget->GetFace() : 0;
    *pLevel = pTarget ? pTarget->GetLevel() : 0;
    return pTarget ? pTarget->GetTextureData() : &m_BackBuffer;
}

uint8_t* CNullDevice9::TargetBits(CD3D9Surface* pTarget, uint32_t* pPitch, D3DFORMAT* pFormat)
{
    uint32_t nFace = 0;
    uint32_t nLevel = 0;
    CD3D9TextureData* pData = TargetData(pTarget, &nFace, &nLevel);
    *pPitch = pData->GetPitch(nLevel);
    *pFormat = pData->GetFormat();
    return pData->GetBits(nFace, nLevel);
}

// Only colour is cleared; the depth and stencil values are unused.
void CNullDevice9::OnClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float, uint32_t)
{
    if (!(dwFlags & D3DCLEAR_TARGET))
    {
        return;
    }
    uint32_t nFace = 0;
    uint32_t nLevel = 0;
    CD3D9TextureData* pData = TargetData(GetRenderTargetSurface(), &nFace, &nLevel);
    const D3DFORMAT format = pData->GetFormat();
    SFormatInfo info;
    uint8_t aPixel[8];
    // The order matters: the pixel size is read only after GetFormatInfo has succeeded, and
    // PackColor runs only when a pixel fits the 8 bytes of aPixel.
    if (!pData->IsValidLevel(nFace, nLevel) || !GetFormatInfo(format, &info) || info.m_nBytesPerPixel == 0 ||
        info.m_nBytesPerPixel > sizeof(aPixel) || !PackColor(format, color, aPixel))
    {
        return;
    }
    const int32_t nWidth = static_cast<int32_t>(pData->GetWidth(nLevel));
    const int32_t nHeight = static_cast<int32_t>(pData->GetHeight(nLevel));
    const uint32_t nPitch = pData->GetPitch(nLevel);
    for (const RECT& rect : aRects)
    {
        // A negative width would turn into a huge size_t below.
        if (rect.top >= rect.bottom || rect.left >= rect.right)
        {
            continue;
        }
        // The whole target is filled when its memory is next looked at, if ever.
        if (rect.left == 0 && rect.top == 0 && rect.right == nWidth && rect.bottom == nHeight &&
            pData->FillLater(nFace, nLevel, aPixel, info.m_nBytesPerPixel))
        {
            continue;
        }
        // Fetched for each rectangle, since an earlier one covering the whole target may have left
        // its fill pending.
        uint8_t* pBits = pData->GetBits(nFace, nLevel);
        if (!pBits)
        {
            return;
        }
        // The first row filled, then copied down.
        const size_t nOffset = static_cast<size_t>(rect.left) * info.m_nBytesPerPixel;
        const size_t nRowBytes = static_cast<size_t>(rect.right - rect.left) * info.m_nBytesPerPixel;
        // With 4 bytes per pixel and a pitch of 256, left 10 and top 2 start at 2 * 256 + 40 =
        // 552. Rectangles are not clipped here, so they must already lie inside the target.
        uint8_t* pFirst = pBits + static_cast<size_t>(rect.top) * nPitch + nOffset;
        CD3D9TextureData::FillRun(pFirst, nRowBytes, aPixel, info.m_nBytesPerPixel);
        for (int32_t y = rect.top + 1; y < rect.bottom; ++y)
        {
            std::memcpy(pBits + static_cast<size_t>(y) * nPitch + nOffset, pFirst, nRowBytes);
        }
    }
}

HRESULT CNullDevice9::OnReadBackBuffer(CD3D9TextureData& data, const RECT& rect)
{
    CopyRect(m_BackBuffer, data, rect);
    return D3D_OK;
}

HRESULT CNullDevice9::OnWriteBackBuffer(CD3D9TextureData& data, const RECT& rect)
{
    CopyRect(data, m_BackBuffer, rect);
    return D3D_OK;
}

// One offset serves both sides, so source and dest must share pitch and format, and the pixels
// keep their position.
void CNullDevice9::CopyRect(CD3D9TextureData& source, CD3D9TextureData& dest, const RECT& rect)
{
    SFormatInfo info;
    GetFormatInfo(source.GetFormat(), &info);
    const uint32_t nPitch = source.GetPitch(0);
    const size_t nRowBytes = static_cast<size_t>(rect.right - rect.left) * info.m_nBytesPerPixel;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
    {
        const size_t nOffset =
            static_cast<size_t>(y) * nPitch + static_cast<size_t>(rect.left) * info.m_nBytesPerPixel;
        std::memcpy(dest.GetBits(0, 0) + nOffset, source.GetBits(0, 0) + nOffset, nRowBytes);
    }
}

HRESULT CNullDevice9::OnReadRenderTarget(CD3D9Surface& target, CD3D9TextureData& dest)
{
    uint32_t nPitch = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // The back buffer's surface is mapped to null so that TargetBits reads m_BackBuffer.
    CD3D9Surface* pTarget = target.GetKind() == CD3D9Surface::eskBackBuffer ? nullptr : &target;
    const uint8_t* pBits = TargetBits(pTarget, &nPitch, &format);
    // Equal pitches are required because all rows, padding included, go across in a single copy.
    if (!pBits || nPitch != dest.GetPitch(0))
    {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(dest.GetBits(0, 0), pBits, static_cast<size_t>(nPitch) * dest.GetHeight(0));
    return D3D_OK;
}

} // namespace Platform
