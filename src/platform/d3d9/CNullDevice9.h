#pragma once

// The null device: keeps every state and resource, checks every call as the OpenGL device
// does, and draws nothing. Clearing the colour buffer does fill the target's memory (when it is next
// looked at, for a whole-target clear), so that read-backs and screenshots see the clear colour. Internal;
// made by Direct3DCreate9Null.

#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/CD3D9TextureData.h"

namespace Platform
{

class CNullDevice9 : public CD3D9DeviceBase
{
public:
    using CD3D9DeviceBase::CD3D9DeviceBase;

protected:
    ~CNullDevice9() override = default;

    HRESULT OnInit(D3DPRESENT_PARAMETERS& params) override;
    HRESULT OnReset(D3DPRESENT_PARAMETERS& params) override;
    void OnShutdown() override {}
    void GetWindowSize(void* hWindow, uint32_t* pWidth, uint32_t* pHeight) override;
    void OnClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                 uint32_t nStencil) override;
    void OnDraw(const SDrawCall&) override {}
    HRESULT OnPresent() override { return D3D_OK; }
    void OnGammaRamp(const D3DGAMMARAMP&) override {}
    HRESULT OnReadBackBuffer(CD3D9TextureData& data, const RECT& rect) override;
    HRESULT OnWriteBackBuffer(CD3D9TextureData& data, const RECT& rect) override;
    HRESULT OnReadRenderTarget(CD3D9Surface& target, CD3D9TextureData& dest) override;

private:
    // The texture data of a target (the back buffer's, or the texture's) and its face and level.
    CD3D9TextureData* TargetData(CD3D9Surface* pTarget, uint32_t* pFace, uint32_t* pLevel);
    // The memory of a target: the back buffer's or the texture level's.
    uint8_t* TargetBits(CD3D9Surface* pTarget, uint32_t* pPitch, D3DFORMAT* pFormat);
    // Same size and format on both sides.
    static void CopyRect(CD3D9TextureData& source, CD3D9TextureData& dest, const RECT& rect);

    CD3D9TextureData m_BackBuffer;
};

} // namespace Platform
