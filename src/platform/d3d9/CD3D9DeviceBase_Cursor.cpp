/*
 * Keeps the cursor state of the device in m_Cursor: a packed copy of the picture, its hot spot,
 * the position, the shown flag and counts of the images and positions set. Every change is written
 * to m_Cursor first and only then announced through OnCursorImage, OnCursorPosition or
 * OnCursorShow, so a hook finds the new state already in place.
 */
#include "platform/d3d9/CD3D9DeviceBase.h"

#include "platform/d3d9/CD3D9Surface.h"

#include <cstring>

namespace Platform
{

namespace
{
// n & (n - 1) clears the lowest set bit: 32 & 31 is 0, but 48 & 47 leaves 32. Zero would pass that
// test too, so it is ruled out first.
bool IsPowerOfTwo(uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}
} // namespace

HRESULT CD3D9DeviceBase::SetCursorProperties(uint32_t nHotSpotX, uint32_t nHotSpotY,
                                             IDirect3DSurface9* pCursorBitmap)
{
    CD3D9Surface* pSurface = dynamic_cast<CD3D9Surface*>(GetResourceCore(pCursorBitmap));
    if (pSurface == nullptr || pSurface->GetOwner() != this ||
        pSurface->GetKind() == CD3D9Surface::eskBackBuffer)
        return D3DERR_INVALIDCALL;
    CD3D9TextureData* pData = pSurface->GetTextureData();
    const uint32_t nFace = pSurface->GetFace(), nLevel = pSurface->GetLevel();
    if (pData == nullptr || !pData->IsValidLevel(nFace, nLevel) || pData->IsLocked(nFace, nLevel))
        return D3DERR_INVALIDCALL;
    const uint32_t nWidth = pData->GetWidth(nLevel), nHeight = pData->GetHeight(nLevel);
    if (pData->GetFormat() != D3DFMT_A8R8G8B8 || !IsPowerOfTwo(nWidth) || !IsPowerOfTwo(nHeight) ||
        nWidth > D3D_MAX_CURSOR_SIZE || nHeight > D3D_MAX_CURSOR_SIZE || nHotSpotX >= nWidth ||
        nHotSpotY >= nHeight)
        return D3DERR_INVALIDCALL;
    const uint8_t* pBits = pData->GetBits(nFace, nLevel);
    const uint32_t nPitch = pData->GetPitch(nLevel);
    m_Cursor.m_adwPixels.resize(size_t(nWidth) * nHeight);
    // Rows lie nPitch bytes apart in the surface but are packed in the copy, so each is copied on
    // its own.
    for (uint32_t y = 0; y < nHeight; ++y)
        std::memcpy(&m_Cursor.m_adwPixels[size_t(y) * nWidth], pBits + size_t(y) * nPitch,
                    size_t(nWidth) * 4);
    m_Cursor.m_bHasImage = true;
    m_Cursor.m_nWidth = nWidth;
    m_Cursor.m_nHeight = nHeight;
    m_Cursor.m_nHotSpotX = nHotSpotX;
    m_Cursor.m_nHotSpotY = nHotSpotY;
    ++m_Cursor.m_nImagesSet;
    OnCursorImage();
    return D3D_OK;
}

void CD3D9DeviceBase::SetCursorPosition(int32_t nX, int32_t nY, uint32_t)
{
    m_Cursor.m_nX = nX;
    m_Cursor.m_nY = nY;
    ++m_Cursor.m_nPositionsSet;
    OnCursorPosition(nX, nY);
}

bool CD3D9DeviceBase::ShowCursor(bool bShow)
{
    const bool bWas = m_Cursor.m_bShown;
    m_Cursor.m_bShown = bShow;
    OnCursorShow();
    return bWas;
}

void CD3D9DeviceBase::GetCursorState(SD3DCursorState* pState)
{
    if (pState != nullptr)
        *pState = m_Cursor;
}

void CD3D9DeviceBase::ForgetCursorImage()
{
    // The position, the shown flag and the counters outlive the picture.
    m_Cursor.m_bHasImage = false;
    m_Cursor.m_nWidth = m_Cursor.m_nHeight = 0;
    m_Cursor.m_nHotSpotX = m_Cursor.m_nHotSpotY = 0;
    m_Cursor.m_adwPixels.clear();
    OnCursorImage();
}

} // namespace Platform
