/*
 * Keeps the bytes of each face and mip level in memory and hands them out through locks, raw
 * pointers and surface objects. Init must succeed first, since it sets the face and level counts
 * that the other calls check against. A fill is only noted by FillLater and is written by MakeFill
 * when GetBits or Lock next needs the bytes. LockLevel and UnlockLevel wrap Lock and Unlock with
 * the owner's pool rule and the notice to its device.
 */
#include "platform/d3d9/CD3D9TextureData.h"

#include "platform/d3d9/D3D9Formats.h"

#include <algorithm>
#include <cstring>

namespace Platform
{

bool CD3D9TextureData::Init(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t nFaces,
                            D3DFORMAT format)
{
    SFormatInfo info;
    // Depth formats are refused along with unknown ones. This test comes before the members are
    // written, so bad arguments change nothing.
    if (nWidth == 0 || nHeight == 0 || nLevels == 0 || nFaces == 0 || !GetFormatInfo(format, &info) ||
        info.m_bDepth)
    {
        return false;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nLevels = nLevels;
    m_nFaces = nFaces;
    m_Format = format;
    m_nTotalBytes = 0;
    try
    {
        m_aLevels.resize(static_cast<size_t>(nLevels) * nFaces);
        for (uint32_t nFace = 0; nFace < nFaces; ++nFace)
        {
            for (uint32_t nLevel = 0; nLevel < nLevels; ++nLevel)
            {
                uint64_t nBytes = GetLevelBytes(format, GetWidth(nLevel), GetHeight(nLevel));
                // Levels lie face by face: with 5 levels per face, face 2 level 3 is entry 2 * 5 +
                // 3 = 13.
                SLevel& level = m_aLevels[nFace * nLevels + nLevel];
                level.m_aBits.assign(static_cast<size_t>(nBytes), 0);
                // A fill still waiting here would later overwrite the fresh zero bytes.
                level.m_nFillBytes = 0;
                m_nTotalBytes += nBytes;
            }
        }
    }
    catch (...)
    {
        m_aLevels.clear();
        return false;
    }
    return true;
}

uint32_t CD3D9TextureData::GetWidth(uint32_t nLevel) const
{
    return GetMipSize(m_nWidth, nLevel);
}

uint32_t CD3D9TextureData::GetHeight(uint32_t nLevel) const
{
    return GetMipSize(m_nHeight, nLevel);
}

uint32_t CD3D9TextureData::GetPitch(uint32_t nLevel) const
{
    return GetRowPitch(m_Format, GetWidth(nLevel));
}

// Makes a waiting fill first, so the caller sees current bytes. The pointer holds until Init runs
// again or the object is destroyed.
uint8_t* CD3D9TextureData::GetBits(uint32_t nFace, uint32_t nLevel)
{
    if (!IsValidLevel(nFace, nLevel))
    {
        return nullptr;
    }
    SLevel& level = m_aLevels[nFace * m_nLevels + nLevel];
    MakeFill(level);
    return level.m_aBits.data();
}

bool CD3D9TextureData::FillLater(uint32_t nFace, uint32_t nLevel, const uint8_t* pPixel, uint32_t nPixelBytes)
{
    if (!IsValidLevel(nFace, nLevel) || nPixelBytes == 0 || nPixelBytes > sizeof(SLevel::m_aFillPixel))
    {
        return false;
    }
    SLevel& level = m_aLevels[nFace * m_nLevels + nLevel];
    // The holder of a lock already has a pointer to the bytes and would not see a fill that is put
    // off.
    if (level.m_bLocked)
    {
        return false;
    }
    // The pixel is copied, so the caller's buffer need not outlive the call.
    std::memcpy(level.m_aFillPixel, pPixel, nPixelBytes);
    level.m_nFillBytes = static_cast<uint8_t>(nPixelBytes);
    return true;
}

void CD3D9TextureData::FillRun(uint8_t* p, size_t nBytes, const uint8_t* pPixel, uint32_t nPixelBytes)
{
    if (nBytes < nPixelBytes || nPixelBytes == 0)
    {
        return;
    }
    // One pixel, then the filled run copied onto what follows it, doubling each time: a few
    // block copies, not a call per pixel.
    std::memcpy(p, pPixel, nPixelBytes);
    // Bytes left over after the last whole pixel stay untouched. With nBytes 14 and a 4 byte
    // pixel, nWhole is 12: the filled part grows from 4 to 8 to 12 and the last 2 bytes keep their
    // value.
    const size_t nWhole = nBytes - nBytes % nPixelBytes;
    for (size_t nFilled = nPixelBytes; nFilled < nWhole;)
    {
        // Never more than is already filled, so source and target cannot overlap, which memcpy
        // requires.
        const size_t nCopy = std::min(nFilled, nWhole - nFilled);
        std::memcpy(p + nFilled, p, nCopy);
        nFilled += nCopy;
    }
}

void CD3D9TextureData::MakeFill(SLevel& level)
{
    if (level.m_nFillBytes == 0)
    {
        return;
    }
    FillRun(level.m_aBits.data(), level.m_aBits.size(), level.m_aFillPixel, level.m_nFillBytes);
    // Cleared so that the fill happens once; a second run would wipe out what was written since.
    level.m_nFillBytes = 0;
}

bool CD3D9TextureData::IsLocked(uint32_t nFace, uint32_t nLevel) const
{
    return IsValidLevel(nFace, nLevel) && m_aLevels[nFace * m_nLevels + nLevel].m_bLocked;
}

// Checks everything before it changes the level, so a refused lock leaves both the lock state and
// a waiting fill as they were. The pool is not looked at here; LockLevel does that.
HRESULT CD3D9TextureData::Lock(uint32_t nFace, uint32_t nLevel, D3DLOCKED_RECT* pLockedRect,
                               const RECT* pRect, uint32_t dwFlags)
{
    if (!pLockedRect || !IsValidLevel(nFace, nLevel))
    {
        return D3DERR_INVALIDCALL;
    }
    SLevel& level = m_aLevels[nFace * m_nLevels + nLevel];
    if (level.m_bLocked)
    {
        return D3DERR_INVALIDCALL;
    }
    const int32_t nWidth = static_cast<int32_t>(GetWidth(nLevel));
    const int32_t nHeight = static_cast<int32_t>(GetHeight(nLevel));
    RECT rect = {0, 0, nWidth, nHeight};
    if (pRect)
    {
        rect = *pRect;
        // Right and bottom are exclusive, so an empty or reversed rectangle is refused, as is one
        // that reaches outside the level.
        if (rect.left < 0 || rect.top < 0 || rect.right > nWidth || rect.bottom > nHeight ||
            rect.left >= rect.right || rect.top >= rect.bottom)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    SFormatInfo info;
    // The result needs no check: a valid level exists only after Init accepted this format.
    GetFormatInfo(m_Format, &info);
    size_t nOffset;
    const uint32_t nPitch = GetPitch(nLevel);
    if (info.m_nBlockBytes != 0)
    {
        // Compressed data is stored in blocks of 4 by 4 pixels. The edge exception lets a 2 by 2
        // level be locked whole, though 2 is no multiple of 4.
        auto aligned = [](int32_t v, int32_t nEdge) { return v % 4 == 0 || v == nEdge; };
        if (!aligned(rect.left, nWidth) || !aligned(rect.top, nHeight) || !aligned(rect.right, nWidth) ||
            !aligned(rect.bottom, nHeight))
        {
            return D3DERR_INVALIDCALL;
        }
        // The pitch counts one row of blocks. For left 8 and top 4 with 8 byte blocks, the offset
        // is 1 * nPitch + 2 * 8.
        nOffset = static_cast<size_t>(rect.top / 4) * nPitch +
                  static_cast<size_t>(rect.left / 4) * info.m_nBlockBytes;
    }
    else
    {
        // For left 3 and top 2 with 4 byte pixels and a pitch of 64, the offset is 2 * 64 + 3 * 4
        // = 140.
        nOffset =
            static_cast<size_t>(rect.top) * nPitch + static_cast<size_t>(rect.left) * info.m_nBytesPerPixel;
    }
    // Needed before the pointer goes out, or the caller would read the bytes from before the fill.
    MakeFill(level);
    level.m_bLocked = true;
    level.m_LockRect = rect;
    level.m_dwLockFlags = dwFlags;
    // The pitch is that of the whole level even when only a part is locked.
    pLockedRect->Pitch = static_cast<int32_t>(nPitch);
    pLockedRect->pBits = level.m_aBits.data() + nOffset;
    return D3D_OK;
}

// Either output may be null. Unlocking a level that is not locked is an error and writes neither.
HRESULT CD3D9TextureData::Unlock(uint32_t nFace, uint32_t nLevel, RECT* pRect, uint32_t* pFlags)
{
    if (!IsValidLevel(nFace, nLevel))
    {
        return D3DERR_INVALIDCALL;
    }
    SLevel& level = m_aLevels[nFace * m_nLevels + nLevel];
    if (!level.m_bLocked)
    {
        return D3DERR_INVALIDCALL;
    }
    level.m_bLocked = false;
    if (pRect)
    {
        *pRect = level.m_LockRect;
    }
    if (pFlags)
    {
        *pFlags = level.m_dwLockFlags;
    }
    return D3D_OK;
}

} // namespace Platform

#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/CD3D9Surface.h"

#include <new>

namespace Platform
{

HRESULT CD3D9TextureData::LockLevel(CD3D9ResourceCore& owner, uint32_t nFace, uint32_t nLevel,
                                    D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags)
{
    // Default-pool memory belongs to the card: only dynamic textures may be locked there.
    if (owner.GetPool() == D3DPOOL_DEFAULT && !(owner.GetUsage() & D3DUSAGE_DYNAMIC))
    {
        return D3DERR_INVALIDCALL;
    }
    return Lock(nFace, nLevel, pLockedRect, pRect, dwFlags);
}

HRESULT CD3D9TextureData::UnlockLevel(CD3D9ResourceCore& owner, uint32_t nFace, uint32_t nLevel)
{
    RECT rect;
    uint32_t dwFlags = 0;
    HRESULT hr = Unlock(nFace, nLevel, &rect, &dwFlags);
    // A read-only lock changed nothing, so the device hears only of the others. By then the level
    // is no longer locked, and rect is filled because Unlock succeeded.
    if (SUCCEEDED(hr) && !(dwFlags & D3DLOCK_READONLY) && owner.GetOwner())
    {
        owner.GetOwner()->OnTextureUnlocked(owner, *this, nFace, nLevel, rect);
    }
    return hr;
}

// Takes no face, because all faces share one set of sizes. Usage and pool come from the owner, the
// rest from the data itself.
HRESULT CD3D9TextureData::GetLevelDesc(CD3D9ResourceCore& owner, uint32_t nLevel, D3DSURFACE_DESC* pDesc)
{
    if (!pDesc || nLevel >= m_nLevels)
    {
        return D3DERR_INVALIDCALL;
    }
    pDesc->Format = m_Format;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = owner.GetUsage();
    pDesc->Pool = owner.GetPool();
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->MultiSampleQuality = 0;
    pDesc->Width = GetWidth(nLevel);
    pDesc->Height = GetHeight(nLevel);
    return D3D_OK;
}

HRESULT CD3D9TextureData::GetSurface(IDirect3DBaseTexture9* pContainer, CD3D9ResourceCore& owner,
                                     uint32_t nFace, uint32_t nLevel, IDirect3DSurface9** ppSurface)
{
    if (!ppSurface)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppSurface = nullptr;
    if (!IsValidLevel(nFace, nLevel))
    {
        return D3DERR_INVALIDCALL;
    }
    SLevel& level = m_aLevels[nFace * m_nLevels + nLevel];
    // m_pSurface holds no reference of its own, so each repeated request must add one for the
    // caller.
    if (level.m_pSurface)
    {
        level.m_pSurface->AddRef();
    }
    else
    {
        level.m_pSurface =
            new (std::nothrow) CD3D9Surface(owner.GetOwner(), pContainer, &owner, nFace, nLevel);
        if (!level.m_pSurface)
        {
            return E_OUTOFMEMORY;
        }
    }
    *ppSurface = level.m_pSurface;
    return D3D_OK;
}

// Must run before the surface's memory goes, or the next GetSurface would call AddRef on a dead
// object. After it, that request makes a new surface.
void CD3D9TextureData::ForgetSurface(uint32_t nFace, uint32_t nLevel)
{
    if (IsValidLevel(nFace, nLevel))
    {
        m_aLevels[nFace * m_nLevels + nLevel].m_pSurface = nullptr;
    }
}

} // namespace Platform
