/*
 * Answers the spots' requests from public fields and records what they asked for, so a test sets
 * the fields before drawing and reads the counters, text and last colour rectangle afterwards. A
 * texture taken here stays with the caller until ReturnTexture releases it, while colour pixels
 * are only lent from the host's own image. Without a device each texture request fails.
 */
#pragma once

// The light spots' services for tests: a device of the test's choosing (or none), textures made
// on it, a camera the test moves, a frustum that holds everything unless told otherwise, and a
// flat base colour image.

#include "lights/CLightSpots.h"
#include "platform/d3d9/D3D9.h"

#include <cstring>
#include <string>
#include <vector>

class CTestSpotHost : public CLightSpotHost
{
public:
    explicit CTestSpotHost(int32_t nImage = 128, uint8_t byColor = 128)
        : m_nImage(nImage), m_Image(static_cast<size_t>(nImage) * nImage * 3, byColor)
    {
    }

    IDirect3DDevice9* GetDevice() override { return m_pDevice; }
    CVector3 GetCameraPosition() override { return m_vCamera; }
    float GetProjectionScale() override { return m_fProjectionScale; }
    bool IsBoxInFrustum(const CVector3&, const CVector3&) override { return m_bInFrustum; }
    // The side is the smallest power of two not below nSize: 100 gives 128, 0 gives 1. Above 256
    // the request is refused before the device is called.
    bool TakeTexture(uint32_t nSize, IDirect3DTexture9** ppTexture, bool* pb16Bit, uint32_t* pnSide) override
    {
        uint32_t nSide = 1;
        while (nSide < nSize)
            nSide <<= 1;
        if (m_pDevice == nullptr || nSide > 256 ||
            m_pDevice->CreateTexture(nSide, nSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, ppTexture) !=
                D3D_OK)
            return false;
        D3DLOCKED_RECT locked;
        if ((*ppTexture)->LockRect(0, &locked, nullptr, 0) == D3D_OK)
        {
            // Row by row, since Pitch may exceed nSide * 4 bytes.
            for (uint32_t y = 0; y < nSide; ++y)
                std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, nSide * 4);
            (*ppTexture)->UnlockRect(0);
        }
        *pb16Bit = false;
        *pnSide = nSide;
        ++m_nTaken;
        return true;
    }
    void ReturnTexture(IDirect3DTexture9* pTexture, uint32_t) override
    {
        pTexture->Release();
        ++m_nReturned;
    }
    // Paired on and off calls bring the count back to 0.
    void SetSpotFog(bool bOn) override { m_nFog += bOn ? 1 : -1; }
    void DrawText(const CVector3&, uint32_t dwColor, const char* pszText) override
    {
        m_strText += pszText;
        m_dwTextColor = dwColor;
    }
    int32_t GetColorImageSize() override { return m_nImage; }
    // The pitch is the whole image's: at size 128, a rectangle starting at (2, 1) begins at byte
    // (128 + 2) * 3 = 390 and steps 384 a row. Empty or overhanging rectangles fail and leave
    // m_LastColorRect unchanged.
    bool GetVisibleColor(const CLandscape*, const SIntRect& rect, const uint8_t** ppPixels, int32_t* pnPitch,
                         bool* pbOwned) override
    {
        if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > m_nImage || rect.y1 > m_nImage || rect.x0 >= rect.x1 ||
            rect.y0 >= rect.y1)
            return false;
        *ppPixels = m_Image.data() + (static_cast<size_t>(rect.y0) * m_nImage + rect.x0) * 3;
        *pnPitch = m_nImage * 3;
        *pbOwned = false;
        m_LastColorRect = rect;
        return true;
    }

    IDirect3DDevice9* m_pDevice = nullptr;
    CVector3 m_vCamera;
    float m_fProjectionScale = 128.0f;
    bool m_bInFrustum = true;
    int m_nTaken = 0;
    int m_nReturned = 0;
    int m_nFog = 0;
    std::string m_strText;
    uint32_t m_dwTextColor = 0;
    int32_t m_nImage;
    std::vector<uint8_t> m_Image;
    SIntRect m_LastColorRect{};
};
