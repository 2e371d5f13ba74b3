// Display modes, the device reset and the word to the holders of device resources.

#include "render/D3DWrapper.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "render/CDebugText.h"
#include "render/DeviceListeners.h"
#include "render/RenderServices.h"

namespace
{
// Lets the window system deliver what it has while the device waits to come back. A quit message
// is put back for the main loop.
void PumpWindowMessages()
{
    Platform::CWindow* pWindow = Platform::g_pMainWindow;
    if (!pWindow)
        return;
    Platform::SWindowMessage msg = {};
    while (pWindow->PeekMessage(msg))
    {
        if (msg.m_nMessage == Platform::WM_QUIT)
        {
            Platform::CWindow::PostQuitMessage(static_cast<int>(msg.m_nWParam));
            return;
        }
        g_pAppHost->WindowProc(msg.m_nMessage, msg.m_nWParam, msg.m_nLParam);
    }
}
} // namespace

void D3DWrapper::NotifyDeviceHolders(bool bReset)
{
    if (g_pAppHost == nullptr)
        return;
    // The wrapper's own debug text goes first, then the holders above render in their ranks.
    if (m_pDebugText != nullptr)
    {
        bReset ? m_pDebugText->CreateBuffers() : m_pDebugText->ReleaseBuffers();
        Trace("CDebugText");
    }
    CDeviceListener::NotifyAll(bReset ? deRESET : deLOST, [this](const char* pszName) { Trace(pszName); });
}

void D3DWrapper::OnDeviceLost()
{
    NotifyDeviceHolders(false);
}

void D3DWrapper::OnDeviceReset()
{
    SetProjection(m_fHorizontalFOV, m_fVerticalFOV, m_fFarPlane, m_fNearPlane);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pDevice->SetRenderState(D3DRS_LOCALVIEWER, 0);
    NotifyDeviceHolders(true);
    ApplyGammaRamp(m_fGamma);
    // Some drivers take the ramp only a while after a reset: it is applied once more later.
    m_nGammaDelay = 10;
}

bool D3DWrapper::ResetDevice()
{
    OnDeviceLost();
    HRESULT hr = m_pDevice->Reset(&m_PresentParams);
    for (uint32_t nRetries = 0; hr == D3DERR_DEVICELOST; ++nRetries)
    {
        if (nRetries >= m_nResetRetries)
            CheckD3DResult(hr, "Reset()");
        PumpWindowMessages();
        Platform::Sleep(m_nResetRetryMs);
        hr = m_pDevice->Reset(&m_PresentParams);
    }
    if (FAILED(hr))
        return false;
    OnDeviceReset();
    m_pDevice->SetRenderState(D3DRS_FOGCOLOR, m_dwFogColor);
    m_nFrameNumber = 0;
    return true;
}

bool D3DWrapper::SetDisplayMode(uint32_t nWidth, uint32_t nHeight, uint32_t nRefreshRate)
{
    if ((nWidth == m_nWidth && nHeight == m_nHeight && nRefreshRate == m_nRefreshRate) ||
        g_pSettings->GetBool("Debug/DisableVideoMode", false))
        return true;

    const D3DPRESENT_PARAMETERS saved = m_PresentParams;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nRefreshRate = nRefreshRate;
    m_PresentParams.BackBufferWidth = nWidth;
    m_PresentParams.BackBufferHeight = nHeight;
    m_PresentParams.FullScreen_RefreshRateInHz = nRefreshRate;
    // The device keeps the windowed or full-screen form it was created with.
    if (m_PresentParams.Windowed)
    {
        ChooseWindowedFormats();
        m_nRefreshRate = 0;
        m_PresentParams.FullScreen_RefreshRateInHz = 0;
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    }
    else
    {
        D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
        if (ChooseDepthStencilFormat(m_pD3D, m_nAdapter, m_PresentParams.BackBufferFormat, ReadDepthRequest(),
                                     &depthFormat) == edcFOUND)
            m_PresentParams.AutoDepthStencilFormat = depthFormat;
        m_pD3D->CheckDeviceType(m_nAdapter, D3DDEVTYPE_HAL, m_PresentParams.BackBufferFormat,
                                m_PresentParams.BackBufferFormat, false);
    }

    EndFrame(false);
    if (ResetDevice())
    {
        SetProjection(m_fHorizontalFOV, -1.0f, m_fFarPlane, m_fNearPlane);
        return true;
    }
    m_PresentParams = saved;
    m_nWidth = saved.BackBufferWidth;
    m_nHeight = saved.BackBufferHeight;
    m_nRefreshRate = saved.FullScreen_RefreshRateInHz;
    return false;
}

SDisplayModeList D3DWrapper::EnumerateDisplayModes()
{
    SDisplayModeList list;
    if (!m_pD3D ||
        FAILED(::EnumerateDisplayModes(m_pD3D, m_nAdapter, m_PresentParams.BackBufferFormat,
                                       ReadDepthRequest(), m_nWidth, m_nHeight, m_nRefreshRate, &list)))
    {
        list.m_aResolutions.assign(1, SDisplayResolution{m_nWidth, m_nHeight, {m_nRefreshRate}});
        list.m_nCurrent = 0;
        list.m_nCurrentRefresh = 0;
    }
    return list;
}

bool D3DWrapper::FitsDesktop(uint32_t nWidth, uint32_t nHeight)
{
    D3DDISPLAYMODE desktop = {};
    if (!m_pD3D || FAILED(m_pD3D->GetAdapterDisplayMode(m_nAdapter, &desktop)))
        return false;
    return nWidth > 0 && nHeight > 0 && nWidth <= desktop.Width && nHeight <= desktop.Height;
}

bool D3DWrapper::HasDisplayMode(uint32_t nWidth, uint32_t nHeight)
{
    // A window has no display modes of its own (and a virtual X server lists only its screen):
    // any size that fits the desktop can be shown.
    if (m_PresentParams.Windowed)
        return FitsDesktop(nWidth, nHeight);
    const SDisplayModeList list = EnumerateDisplayModes();
    for (const SDisplayResolution& res : list.m_aResolutions)
        if (res.m_nWidth == nWidth && res.m_nHeight == nHeight)
            return true;
    return false;
}

std::vector<uint32_t> D3DWrapper::GetDisplayModes(uint32_t nWidth, uint32_t nHeight)
{
    if (m_PresentParams.Windowed)
        return {0u};
    SDisplayModeList list = EnumerateDisplayModes();
    for (SDisplayResolution& res : list.m_aResolutions)
        if (res.m_nWidth == nWidth && res.m_nHeight == nHeight)
            return std::move(res.m_anRefreshRates);
    return {0u};
}
