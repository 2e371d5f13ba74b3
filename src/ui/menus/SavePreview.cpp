/*
 * Makes a private copy of a picture and paints a saved game's picture into its colours.
 * CopyPictureTexture loads the source, creates a texture of the same size and has CopyLevel fill
 * it; CopyPictureToTexture then writes into a rectangle of such a texture. Both work on four-byte
 * pixels and step between rows by the locked pitch, which can be larger than the bytes of a row.
 */
#include "ui/menus/SavePreview.h"

#include "core/SavedGameHeader.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cstring>

namespace
{
// Copies level 0 of the source into the new texture row by row; a source of another format leaves
// an opaque black copy (the picture is written over it anyway, and no mask means no shape).
void CopyLevel(IDirect3DTexture9* pSource, const D3DSURFACE_DESC& desc, IDirect3DTexture9* pCopy)
{
    D3DLOCKED_RECT to = {};
    if (FAILED(pCopy->LockRect(0, &to, nullptr, 0)))
        return;
    D3DLOCKED_RECT from = {};
    // The format is tested first, so a source of another format is never locked. bSame therefore
    // also tells whether the source has to be unlocked at the end.
    const bool bSame =
        desc.Format == D3DFMT_A8R8G8B8 &&
        SUCCEEDED(pSource->LockRect(0, &from, nullptr, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE));
    const size_t nRowBytes = static_cast<size_t>(desc.Width) * 4;
    for (uint32_t y = 0; y < desc.Height; ++y)
    {
        auto* pTo = static_cast<uint8_t*>(to.pBits) + static_cast<size_t>(y) * static_cast<size_t>(to.Pitch);
        if (bSame)
            std::memcpy(pTo,
                        static_cast<const uint8_t*>(from.pBits) +
                            static_cast<size_t>(y) * static_cast<size_t>(from.Pitch),
                        nRowBytes);
        else
            for (uint32_t x = 0; x < desc.Width; ++x)
                reinterpret_cast<uint32_t*>(pTo)[x] = 0xFF000000u;
    }
    if (bSame)
        pSource->UnlockRect(0);
    pCopy->UnlockRect(0);
}
} // namespace

IDirect3DTexture9* CopyPictureTexture(const char* pszPicture)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || pWrapper->m_pDevice == nullptr || pszPicture == nullptr)
        return nullptr;
    IDirect3DTexture9* pSource = pWrapper->LoadTexture(pszPicture);
    if (pSource == nullptr)
        return nullptr;
    D3DSURFACE_DESC desc = {};
    IDirect3DTexture9* pCopy = nullptr;
    // The source's size is needed before the copy can be created. The managed pool lets the
    // texture be locked and keeps its content through a device reset.
    if (SUCCEEDED(pSource->GetLevelDesc(0, &desc)) && desc.Width > 0 && desc.Height > 0 &&
        SUCCEEDED(pWrapper->m_pDevice->CreateTexture(desc.Width, desc.Height, 1, 0, D3DFMT_A8R8G8B8,
                                                     D3DPOOL_MANAGED, &pCopy)) &&
        pCopy != nullptr)
        CopyLevel(pSource, desc, pCopy);
    // Gives back the reference from LoadTexture whether or not a copy was made.
    pSource->Release();
    return pCopy;
}

void CopyPictureToTexture(IDirect3DTexture9* pTexture, const SRect& rc, bool bLarge, const uint8_t* pHeader,
                          size_t nHeaderBytes)
{
    // The large picture needs the whole header block, the thumbnail just its preview part.
    if (pTexture == nullptr || pHeader == nullptr ||
        nHeaderBytes < (bLarge ? SavedGameHeader::SIZE : SavedGameHeader::PREVIEW_SIZE))
        return;
    D3DSURFACE_DESC desc = {};
    if (FAILED(pTexture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8)
        return;
    // Taken from the uncut rectangle, because the scaling below divides by them.
    const int32_t nWidth = rc.GetWidth(), nHeight = rc.GetHeight();
    // The picture is scaled to the whole rectangle; only its part on the texture is written.
    const int32_t nLeft = std::max(rc.m_nLeft, 0), nTop = std::max(rc.m_nTop, 0);
    // On a texture 64 wide, a rectangle from -10 to 90 is written from 0 to 64.
    const int32_t nRight = std::min(rc.m_nRight, static_cast<int32_t>(desc.Width));
    const int32_t nBottom = std::min(rc.m_nBottom, static_cast<int32_t>(desc.Height));
    // Also keeps zero out of the divisions below, and returns before anything is locked.
    if (nWidth <= 0 || nHeight <= 0 || nLeft >= nRight || nTop >= nBottom)
        return;
    D3DLOCKED_RECT locked = {};
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
        return;
    const int32_t nPictureWidth =
        bLarge ? SavedGameHeader::LARGE_PICTURE_WIDTH : SavedGameHeader::SMALL_PICTURE_SIDE;
    const int32_t nPictureHeight =
        bLarge ? SavedGameHeader::LARGE_PICTURE_HEIGHT : SavedGameHeader::SMALL_PICTURE_SIDE;
    const uint8_t* pPicture =
        pHeader + (bLarge ? SavedGameHeader::LARGE_PICTURE : SavedGameHeader::SMALL_PICTURE);
    for (int32_t y = nTop; y < nBottom; ++y)
    {
        // Measured from the rectangle's own top, so a cut rectangle shows the matching part of the
        // picture. The offset is below nHeight, so the row stays inside: for 64 picture rows over
        // a height of 100, offset 99 gives 63.
        const int32_t nRow = (y - rc.m_nTop) * nPictureHeight / nHeight;
        auto* pTexel = reinterpret_cast<uint8_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                  static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch));
        for (int32_t x = nLeft; x < nRight; ++x)
        {
            const int32_t nColumn = (x - rc.m_nLeft) * nPictureWidth / nWidth;
            // The picture's rows follow one another without padding, so its width serves as the
            // row step, unlike the texture's pitch.
            const uint8_t* pPixel = pPicture + (static_cast<size_t>(nRow) * nPictureWidth + nColumn) * 4;
            // Blue, green and red from the picture; the mask's alpha stays.
            std::memcpy(pTexel + static_cast<size_t>(x) * 4, pPixel, 3);
        }
    }
    pTexture->UnlockRect(0);
}
