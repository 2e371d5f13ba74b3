// The frame bracket: device checks and recovery, clearing, the end-of-frame hooks and present.

#include "render/D3DWrapper.h"

#include "core/AppHost.h"
#include "core/CPerfCounters.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "render/CDebugText.h"
#include "render/RenderServices.h"

namespace
{
// Brackets each frame between BeginFrame, which checks the device, clears and opens the scene, and
// EndFrame, which draws the last overlays, serves picture requests and presents. The flag
// m_bInScene links the two: it is set only once the scene is open, and EndFrame does nothing
// without it. A lost or just reset device therefore costs a skipped frame. The optional depth view
// relies on stencil counts gathered while the scene is drawn, and m_nFrameNumber lets
// FlushTripleBuffer work out how many frames to add.
constexpr uint32_t WIREFRAME_CLEAR_COLOR = 0xFF3B6EA6u;
// Before the world has made its sky.
constexpr uint32_t NO_SKY_CLEAR_COLOR = 0xFF000000u;
constexpr uint32_t NOTICE_COLOR = 0xFFFFFF00u;

// A pre-transformed vertex with a colour.
struct SScreenVertex
{
    // The order and size of these fields must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE, with x and y
    // in pixels.
    float x, y, z, rhw;
    uint32_t dwColor;
};

// The sky's colour of the hour, behind everything.
uint32_t GetBackgroundColor()
{
    return g_pRenderHost != nullptr ? g_pRenderHost->GetClearColor(NO_SKY_CLEAR_COLOR) : NO_SKY_CLEAR_COLOR;
}
} // namespace

bool D3DWrapper::BeginFrame()
{
    if (!m_pDevice)
        return false;
    const HRESULT hr = m_pDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
        return false;
    if (hr == D3DERR_DEVICENOTRESET)
    {
        // The desktop may have changed its format while the device was away.
        if (m_PresentParams.Windowed)
            ChooseWindowedFormats();
        // The result is not needed here: this frame is skipped either way, and the next BeginFrame
        // tests the device again.
        ResetDevice();
        return false;
    }

    // OnDeviceReset sets the delay to 10, so the ramp is applied again on the tenth frame that
    // gets past the device checks. At 0 the countdown rests.
    if (m_nGammaDelay > 0 && --m_nGammaDelay == 0)
        ApplyGammaRamp(m_fGamma);
    // The limit is in kilobytes and the device answers in bytes. The product is formed in 64 bits
    // because 4194304 KB times 1024 would already wrap to 0 in 32.
    if (m_nAutoEvictKb != 0 && static_cast<int64_t>(m_pDevice->GetAvailableTextureMem()) <=
                                   static_cast<int64_t>(m_nAutoEvictKb) * 1024)
        m_pDevice->EvictManagedResources();
    const CStateClock* pState = GetRunningState();
    // Zero switches this off and is tested first, which also keeps the modulo from dividing by
    // zero.
    if (m_nAutoEvictFrames != 0 && pState && pState->m_nFrameCount % m_nAutoEvictFrames == 0)
        m_pDevice->EvictManagedResources();

    // The video draws itself over the whole screen: only the depth buffer is cleared under it.
    uint32_t dwFlags = D3DCLEAR_ZBUFFER;
    if (GetRunningStateKind() != askVIDEO)
        dwFlags |= D3DCLEAR_TARGET;
    // The counts must start from 0 each frame. The flag is added only for the depth view, since
    // Clear fails if asked for a stencil buffer the depth format does not have.
    if (m_bDisplayDepth && m_bEnableDisplayDepth)
        dwFlags |= D3DCLEAR_STENCIL;
    m_pDevice->Clear(0, nullptr, dwFlags, m_bWireframe ? WIREFRAME_CLEAR_COLOR : GetBackgroundColor(), 1.0f,
                     0);
    if (FAILED(m_pDevice->BeginScene()))
        return false;
    m_bInScene = true;
    return true;
}

void D3DWrapper::EndFrame(bool bShowStatistics)
{
    if (!m_bInScene)
        return;
    DrawStatistics(!bShowStatistics);
    // The grab comes after the statistics but before the notice, so a picture includes the former
    // and not this frame's notice.
    GrabFrame();
    if (g_pRenderHost != nullptr && g_pRenderHost->IsCapturing())
        g_pRenderHost->CaptureFrame();

    if (m_fNoticeTime > 0.0f)
    {
        if (g_pRenderHost != nullptr)
            g_pRenderHost->DrawNotice(m_strNotice, static_cast<int32_t>(m_nWidth),
                                      static_cast<int32_t>(m_nHeight), NOTICE_COLOR);
        const CStateClock* pState = GetRunningState();
        // With no running state no time is taken off, and the notice stays up.
        m_fNoticeTime -= pState ? static_cast<float>(pState->GetSmoothFrameTime()) : 0.0f;
    }

    if (m_pDebugText)
        m_pDebugText->FlushText();
    if (m_bDisplayDepth && m_bEnableDisplayDepth)
        DrawDepthComplexity();

    if (m_bMouseLagFix)
    {
        // Reading one pixel makes the driver finish this frame before it queues the next, so the
        // cursor drawn with the picture does not lag behind the mouse.
        IDirect3DSurface9* pBackBuffer = nullptr;
        if (SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
        {
            const RECT rcPixel = {0, 0, 1, 1};
            D3DLOCKED_RECT locked = {};
            if (SUCCEEDED(pBackBuffer->LockRect(&locked, &rcPixel, D3DLOCK_READONLY)))
                pBackBuffer->UnlockRect();
            pBackBuffer->Release();
        }
    }

    ++m_nFrameNumber;
    m_pDevice->EndScene();
    HRESULT hrPresent = D3D_OK;
    {
        CPerfSection presentTimer(PERF_PRESENT);
        hrPresent = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    if (hrPresent == D3DERR_DEVICELOST)
        ApplyGammaRamp(0.5f);
    m_bInScene = false;
}

void D3DWrapper::GrabFrame()
{
    IRenderHost* pHost = g_pRenderHost;
    if (pHost == nullptr)
        return;
    const bool bSavePicture = pHost->IsSavePictureAwaited();
    const bool bScreenshot = pHost->IsScreenshotRequested();
    if (!bScreenshot && !bSavePicture)
        return;
    if (bSavePicture)
        pHost->ShowWaitCursor();
    // The picture shows what the player sees, overlays included.
    if (m_pDebugText)
        m_pDebugText->FlushText();
    // GetBackBuffer adds a reference, which must be released on every path after it succeeds: a
    // back buffer still held makes a later device Reset fail.
    IDirect3DSurface9* pBackBuffer = nullptr;
    if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
        return;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // Rows may be padded, hence the pitch. The pixel pointer is valid only until UnlockRect.
        pHost->GrabFrame(locked.Pitch, static_cast<const uint8_t*>(locked.pBits));
        pBackBuffer->UnlockRect();
    }
    pBackBuffer->Release();
}

void D3DWrapper::FlushTripleBuffer()
{
    // Each frame drawn here is presented: an open scene is ended first and counts as one.
    const bool bTriple = g_pSettings->GetBool("Graphics/TripleBuffer", false);
    const uint32_t nChain = bTriple ? 3 : 2;
    // Frames are added until the count is a multiple of the chain length. With three buffers and
    // frame number 4, two are drawn and it ends at 6; with two buffers and number 5, one is
    // enough. The limit of two also ends the loop when BeginFrame fails and nothing is counted.
    for (int i = 0; i < 2 && m_nFrameNumber % nChain != 0; ++i)
    {
        if (!m_bInScene)
            BeginFrame();
        EndFrame(true);
        if (!bTriple)
            break;
    }
}

void D3DWrapper::SetDepthCountingState()
{
    m_pDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_pDevice->SetRenderState(D3DRS_STENCILREF, 0);
    m_pDevice->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    m_pDevice->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    // Both depth results add one, so hidden pixels count as well as visible ones. The saturating
    // form stops at the maximum, where a wrapping one would make heavy overdraw look light.
    m_pDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    m_pDevice->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
}

void D3DWrapper::DrawDepthComplexity()
{
    // The stencil buffer holds how often each pixel was drawn this frame: each count gets its
    // colour, nine and more the last one.
    static const uint32_t s_adwColors[10] = {0xFFFF8000u, 0xFF008000u, 0xFFD0C000u, 0xFF4B4B4Bu, 0xFF646464u,
                                             0xFF7D7D7Du, 0xFF969696u, 0xFFAFAFAFu, 0xFFC8C8C8u, 0xFFFF0000u};
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // The quads below must only read the counts; if they changed them, later passes would match
    // the wrong pixels.
    m_pDevice->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    m_pDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);

    const float fWidth = static_cast<float>(m_nWidth);
    const float fHeight = static_cast<float>(m_nHeight);
    const SScreenVertex aQuad[4] = {{0.0f, fHeight, 0.0f, 1.0f, 0},
                                    {fWidth, fHeight, 0.0f, 1.0f, 0},
                                    {fWidth, 0.0f, 0.0f, 1.0f, 0},
                                    {0.0f, 0.0f, 0.0f, 1.0f, 0}};
    for (uint32_t i = 0; i < 10; ++i)
    {
        m_pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, s_adwColors[i]);
        // The reference stands on the left of the comparison: the last pass takes pixels where 9
        // <= count. A pixel drawn 3 times matches only pass 3, one drawn 12 times only pass 9.
        m_pDevice->SetRenderState(D3DRS_STENCILFUNC, i == 9 ? D3DCMP_LESSEQUAL : D3DCMP_EQUAL);
        m_pDevice->SetRenderState(D3DRS_STENCILREF, i);
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, aQuad, sizeof(SScreenVertex));
    }
    // Puts back the counting operations, depth test, lighting and colour argument changed above,
    // ready for the next frame.
    SetDepthCountingState();
}
