// The spots' services in the game: the graphics wrapper's camera, pooled textures, fog and debug
// text, and the ground's colour as the landscape's colour morphs show it.

#include "core/CImageRGB.h"
#include "core/CMatrix3.h"
#include "landscape/CLandscape.h"
#include "lightmaps/LightmapsStorage.h"
#include "lights/CLightSpots.h"
#include "morphs/BitmapMorphManager.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <cmath>

namespace
{
// Adapts the graphics wrapper, the device and the ground's colour morphs to the interface the
// spots draw through. The object keeps no state of its own: its methods look up the wrapper or
// device again on each call, so one instance can be shared and a missing wrapper is met with a
// fallback, not a crash. The texture calls form a pair, since what TakeTexture hands out goes back
// through ReturnTexture, and SetSpotFog(true) is undone by SetSpotFog(false).
class CWrapperSpotHost : public CLightSpotHost
{
public:
    IDirect3DDevice9* GetDevice() override { return GetSkyDevice(); }

    CVector3 GetCameraPosition() override
    {
        const D3DWrapper* pWrapper = GetSkyWrapper();
        return pWrapper != nullptr ? pWrapper->m_vCameraPos : CVector3();
    }

    float GetProjectionScale() override
    {
        const D3DWrapper* pWrapper = GetSkyWrapper();
        if (pWrapper == nullptr)
            return 1.0f;
        // The field of view is in degrees, so it is halved and turned into radians. A
        // 1080-pixel-high buffer at 90 degrees gives 1080 / tan(45) = 1080, and at 60 degrees
        // about 1871.
        const float fTan = std::tan(pWrapper->m_fVerticalFOV * 0.5f * 3.14159265f / 180.0f);
        // A zero angle would divide by zero, so it yields 1 instead.
        return fTan > 0.0f ? static_cast<float>(pWrapper->m_PresentParams.BackBufferHeight) / fTan : 1.0f;
    }

    bool IsBoxInFrustum(const CVector3& vCentre, const CVector3& vHalfExtents) override
    {
        const D3DWrapper* pWrapper = GetSkyWrapper();
        return pWrapper != nullptr && pWrapper->IsBoxInFrustum(vCentre, CMatrix3(), vHalfExtents);
    }

    bool TakeTexture(uint32_t nSize, IDirect3DTexture9** ppTexture, bool* pb16Bit, uint32_t* pnSide) override
    {
        D3DWrapper* pWrapper = GetSkyWrapper();
        // Without a wrapper the outputs stay unwritten, so callers may read them only after true.
        return pWrapper != nullptr && pWrapper->TakePooledTexture(nSize, nSize, ppTexture, pb16Bit, pnSide);
    }

    void ReturnTexture(IDirect3DTexture9* pTexture, uint32_t nUsedSize) override
    {
        D3DWrapper* pWrapper = GetSkyWrapper();
        if (pWrapper == nullptr)
        {
            // With no pool to take the texture back, its reference is dropped here.
            pTexture->Release();
            return;
        }
        const RECT used = {0, 0, static_cast<int32_t>(nUsedSize), static_cast<int32_t>(nUsedSize)};
        pWrapper->ReturnPooledTexture(pTexture, used);
    }

    void SetSpotFog(bool bOn) override
    {
        D3DWrapper* pWrapper = GetSkyWrapper();
        IDirect3DDevice9* pDevice = GetSkyDevice();
        if (pWrapper == nullptr || pDevice == nullptr)
            return;
        if (bOn)
        {
            pWrapper->EnableFog();
            // Set after EnableFog so that 0 is the colour left on the device. It bypasses
            // m_dwFogColor, from which the other branch restores.
            pDevice->SetRenderState(D3DRS_FOGCOLOR, 0);
        }
        else
        {
            pWrapper->DisableFog();
            pDevice->SetRenderState(D3DRS_FOGCOLOR, pWrapper->m_dwFogColor);
        }
    }

    void DrawText(const CVector3& vWorld, uint32_t dwColor, const char* pszText) override
    {
        D3DWrapper* pWrapper = GetSkyWrapper();
        if (pWrapper == nullptr)
            return;
        const CVector3 vScreen = pWrapper->ProjectToScreen(vWorld);
        if (vScreen.z > 0.0f)
            pWrapper->DrawDebugText(static_cast<int>(vScreen.x), static_cast<int>(vScreen.y), dwColor,
                                    pszText);
    }

    int32_t GetColorImageSize() override
    {
        const CImageRGB* pImage = g_LightmapsStorage.GetBaseImage();
        return pImage != nullptr && pImage->GetPixels() != nullptr ? pImage->GetWidth() : 0;
    }

    // A colour morph under a spot shows in it: the morphs' manager blends the running ones over the
    // base colour (a copy then) or hands out the image itself where none runs.
    bool GetVisibleColor(const CLandscape* pLandscape, const SIntRect& rect, const uint8_t** ppPixels,
                         int32_t* pnPitch, bool* pbOwned) override
    {
        const BitmapMorphManager* pMorphs =
            pLandscape != nullptr ? pLandscape->m_pBitmapMorphManager : nullptr;
        uint8_t* pPixels = nullptr;
        // The pixels go through a local because uint8_t** does not convert to const uint8_t**;
        // *ppPixels is written only on success.
        if (pMorphs == nullptr || !pMorphs->GetVisibleColor(rect, &pPixels, pnPitch, pbOwned))
            return false;
        *ppPixels = pPixels;
        return true;
    }
};
} // namespace

CLightSpotHost* GetDefaultLightSpotHost()
{
    // Built on the first call and owned here, so callers must not delete it.
    static CWrapperSpotHost s_Host;
    return &s_Host;
}
