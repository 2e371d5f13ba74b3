// Device creation from the settings, gamma, depth bias and the console entries.

#include "render/D3DWrapper.h"

#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9ErrorText.h"
#include "render/RenderServices.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t RESET_RETRY_MS = 1000;
// A device that stays lost this many retries (about a minute) will not come back: with no display
// nothing ever gives the device back, and the loop must not wait for ever.
constexpr uint32_t RESET_RETRIES = 60;
constexpr int KEY_F2 = 60;

bool IsNullDeviceRequested()
{
    const char* pszNull = std::getenv("CASTELON_NULL_DEVICE");
    return pszNull && std::strcmp(pszNull, "1") == 0;
}

void OnFOV(void* pValue, void* pContext)
{
    D3DWrapper* pThis = static_cast<D3DWrapper*>(pContext);
    pThis->SetProjection(*static_cast<float*>(pValue), -1.0f, pThis->m_fFarPlane, pThis->m_fNearPlane);
}

void OnDrawDebug(void* pValue, void* pContext)
{
    static_cast<D3DWrapper*>(pContext)->SetDrawDebug(*static_cast<int32_t*>(pValue) != 0);
}
} // namespace

bool CheckD3DResult(HRESULT hr, const char* pszWhat)
{
    if (SUCCEEDED(hr))
        return true;
    CriticalError(FormatString("Direct3D error: 0x%X\n%s\n%s", static_cast<unsigned>(hr),
                               Platform::GetD3DErrorText(hr), pszWhat)
                      .c_str());
}

float GetCameraZoom()
{
    return g_pRenderHost != nullptr ? g_pRenderHost->GetCameraZoom() : 1.0f;
}

D3DWrapper::D3DWrapper()
    : m_pDevice(nullptr), m_bNVidiaAdapter(false), m_bInScene(false), m_nTriangles(0), m_nWidth(0xFFFFFFFFu),
      m_nHeight(0xFFFFFFFFu), m_nRefreshRate(0), m_vCameraPos(0, 0, 0), m_vForward(0, 1, 0),
      m_vRight(1, 0, 0), m_vUp(0, 0, 1), m_nFogMode(D3DFOG_LINEAR), m_dwFogColor(0xFFFFFFFFu),
      m_fFogLinearStart(0.2f), m_fFogExpVisibility(0.05f), m_fFogExp2Visibility(0.05f), m_bTableFog(true),
      m_bWireframe(false), m_fPixelTanX(0.0f), m_fPixelTanY(0.0f), m_RenderCounters(), m_nDeviceBuffers(0),
      m_fNoticeTime(0.0f), m_pD3D(nullptr), m_nAdapter(0), m_dwBehaviorFlags(0), m_bDisableVS(false),
      m_nAutoEvictKb(0), m_nAutoEvictFrames(0), m_nStatFrames(0), m_dStatTime(0.0), m_fMinFrameTime(0.0f),
      m_fMaxFrameTime(0.0f), m_bStatSkip(true), m_fFPS(0.0f), m_bResourceStats(false),
      m_bDisplayCounters(false), m_nFrameNumber(0), m_fHorizontalFOV(70.0f), m_fVerticalFOV(-1.0f),
      m_fNearPlane(1.0f), m_fFarPlane(1000.0f), m_fFarPlaneMultiplier(1.0f), m_fObjectsFarPlane(1000.0f),
      m_bEnableDisplayDepth(false), m_bDisplayDepth(false), m_bMouseLagFix(false), m_fGamma(0.5f),
      m_nGammaDelay(0), m_nResetRetryMs(RESET_RETRY_MS), m_nResetRetries(RESET_RETRIES), m_pfnTrace(nullptr)
{
    std::memset(&m_AdapterIdentifier, 0, sizeof(m_AdapterIdentifier));
    std::memset(&m_Caps, 0, sizeof(m_Caps));
    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_szStatLine1[0] = m_szStatLine2[0] = m_szStatLine3[0] = '\0';
    UpdateScreenMatrix();
}

D3DWrapper::~D3DWrapper()
{
    if (m_pDevice)
    {
        OnDeviceLost();
        for (uint32_t i = 0; i < 8; ++i)
            m_pDevice->SetTexture(i, nullptr);
    }
    DeleteDebugText();
    ReleaseTextures();
    if (m_pDevice)
        m_pDevice->Release();
    if (m_pD3D)
        m_pD3D->Release();
}

IDirect3D9* D3DWrapper::CreateDirect3D()
{
    if (IsNullDeviceRequested())
        return Platform::Direct3DCreate9Null(D3D_SDK_VERSION, Platform::MakeNullAdapterDescription());
    return Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
}

SDepthRequest D3DWrapper::ReadDepthRequest()
{
    CSettings& settings = *g_pSettings;
    SDepthRequest request;
    request.m_bStencilShadows = settings.GetBool("Graphics/StencilShadows", false);
    request.m_nDepthBits = settings.GetInt("Graphics/ZBufferDepth", 16);
    request.m_bDisplayDepth = m_bEnableDisplayDepth;
    return request;
}

void D3DWrapper::ChooseWindowedFormats()
{
    D3DDISPLAYMODE mode = {};
    CheckD3DResult(m_pD3D->GetAdapterDisplayMode(m_nAdapter, &mode), "GetAdapterDisplayMode()");
    m_PresentParams.BackBufferFormat = mode.Format;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    const EDepthChoice choice =
        ChooseDepthStencilFormat(m_pD3D, m_nAdapter, mode.Format, ReadDepthRequest(), &depthFormat);
    if (choice != edcFOUND)
        CriticalError(GetDepthChoiceError(choice));
    m_PresentParams.AutoDepthStencilFormat = depthFormat;
    CheckD3DResult(m_pD3D->CheckDeviceType(m_nAdapter, D3DDEVTYPE_HAL, mode.Format, mode.Format, true),
                   "CheckDeviceType()");
}

bool D3DWrapper::ChooseFullScreenFormats()
{
    CSettings& settings = *g_pSettings;
    SFullScreenRequest request;
    request.m_nWidth = m_nWidth;
    request.m_nHeight = m_nHeight;
    request.m_nColorBits = settings.GetInt("Graphics/ColorBits", 32);
    request.m_nRefreshRate = m_nRefreshRate;
    const SFullScreenChoice choice = ChooseFullScreenMode(m_pD3D, m_nAdapter, request, ReadDepthRequest());
    CheckD3DResult(choice.m_hrEnumeration, "EnumAdapterModes()");
    if (choice.m_DepthError != edcFOUND)
        CriticalError(GetDepthChoiceError(choice.m_DepthError));
    m_PresentParams.BackBufferFormat = choice.m_BackBufferFormat;
    m_PresentParams.AutoDepthStencilFormat = choice.m_DepthFormat;
    m_nRefreshRate = choice.m_nRefreshRate;
    m_PresentParams.FullScreen_RefreshRateInHz = m_nRefreshRate;
    m_PresentParams.PresentationInterval =
        settings.GetBool("Graphics/VSync", false) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    return choice.m_bFound;
}

void D3DWrapper::StartWindowedInstead()
{
    // The display has no mode of the wanted size (a desktop that runs only its own resolution):
    // a full-screen device of that size cannot be made, a window of it can. The settings keep
    // asking for full screen, so a display that offers the mode later gets it.
    std::fprintf(stderr,
                 "No full-screen display mode of %u x %u qualifies on this display: starting in a window of "
                 "that size.\n",
                 m_nWidth, m_nHeight);
    m_PresentParams.Windowed = true;
    Platform::g_bMainWindowed = true;
    if (Platform::g_pMainWindow)
        Platform::g_pMainWindow->SetCaptioned(true);
}

void D3DWrapper::ChooseBehaviorFlags()
{
    CSettings& settings = *g_pSettings;
    m_dwBehaviorFlags = settings.GetBool("Graphics/CursorHW", true) ? D3DCREATE_MULTITHREADED : 0;
    if (settings.GetBool("Graphics/VertexProcessing/SoftwareVertexProcessing", false) ||
        !(m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        m_dwBehaviorFlags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    else if (settings.GetBool("Graphics/VertexProcessing/MixedVertexProcessing", false) ||
             m_Caps.VertexShaderVersion < D3DVS_VERSION(1, 1) || m_bDisableVS)
        m_dwBehaviorFlags |= D3DCREATE_MIXED_VERTEXPROCESSING;
    else
    {
        m_dwBehaviorFlags |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
        if (!settings.GetBool("Graphics/VertexProcessing/NoPureDevice", true) &&
            (m_Caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
            m_dwBehaviorFlags |= D3DCREATE_PUREDEVICE;
    }
}

void D3DWrapper::ReadCameraSettings()
{
    CSettings& settings = *g_pSettings;
    m_fHorizontalFOV = settings.GetFloat("Graphics/HorizontalFOV", m_fHorizontalFOV);
    m_fVerticalFOV = settings.GetFloat("Graphics/VerticalFOV", m_fVerticalFOV);
    m_fNearPlane = settings.GetFloat("Graphics/NearPlane", m_fNearPlane);
    m_fFarPlaneMultiplier = settings.GetFloat("Graphics/FarPlaneMultiplier", 1.0f);
    m_fObjectsFarPlane = settings.GetFloat("Graphics/ObjectsFarPlane", m_fObjectsFarPlane);
    m_fGamma = static_cast<float>(settings.GetInt("Options/Video/Gamma", 50)) * 0.01f;
}

bool D3DWrapper::CreateDevice(int, int)
{
    CSettings& settings = *g_pSettings;
    m_bDisableVS = settings.GetBool("Graphics/VertexProcessing/DisableVS", false);
    m_nAutoEvictKb = settings.GetInt("Debug/AutoEvictKb", 0);
    m_nAutoEvictFrames = settings.GetInt("Debug/AutoEvictFrames", 0);

    m_pD3D = CreateDirect3D();
    if (!m_pD3D)
        CriticalError("Incorrect DirectX version");
    m_pD3D->GetAdapterIdentifier(0, 0, &m_AdapterIdentifier);
    m_bNVidiaAdapter = m_AdapterIdentifier.VendorId == 0x10DE;

    m_nAdapter = static_cast<uint32_t>(settings.GetInt("Graphics/AdapterNumber", 0));
    D3DPRESENT_PARAMETERS& pp = m_PresentParams;
    pp.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(settings.GetInt("Graphics/MultiSampling", 0));
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = true;
    pp.Flags = settings.GetBool("Debug/DisableCapture", false) ? 0 : D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    m_bEnableDisplayDepth = settings.GetBool("Debug/EnableDisplayDepth", false);
    // Without a display there is no screen to take over: the picture is drawn off screen as in a
    // window. The null device draws nowhere and may pretend to be full screen.
    bool bWindowed =
        settings.GetBool("Graphics/Windowed", true) || (!IsNullDeviceRequested() && !Platform::HasDisplay());
    m_nWidth = static_cast<uint32_t>(settings.GetInt("Graphics/ScreenWidth", 800));
    m_nHeight = static_cast<uint32_t>(settings.GetInt("Graphics/ScreenHeight", 600));
    m_nRefreshRate = static_cast<uint32_t>(settings.GetInt("Graphics/Refresh", 0));
    pp.BackBufferWidth = m_nWidth;
    pp.BackBufferHeight = m_nHeight;
    pp.FullScreen_RefreshRateInHz = m_nRefreshRate;
    pp.hDeviceWindow = Platform::g_pMainWindow ? Platform::g_pMainWindow->GetNativeHandle() : nullptr;
    pp.Windowed = bWindowed;
    pp.BackBufferCount = settings.GetBool("Graphics/TripleBuffer", false) ? 2 : 1;

    if (!bWindowed && !ChooseFullScreenFormats())
    {
        StartWindowedInstead();
        bWindowed = true;
    }
    if (bWindowed)
    {
        ChooseWindowedFormats();
        m_nRefreshRate = 0;
        pp.FullScreen_RefreshRateInHz = 0;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }

    m_pD3D->GetDeviceCaps(m_nAdapter, D3DDEVTYPE_HAL, &m_Caps);
    ChooseBehaviorFlags();

    ResetFpuMode();
    const HRESULT hr = m_pD3D->CreateDevice(m_nAdapter, D3DDEVTYPE_HAL, pp.hDeviceWindow, m_dwBehaviorFlags,
                                            &pp, &m_pDevice);
    SetFpuMode();
    CheckD3DResult(hr, "CreateDevice()");
    m_pDevice->GetDeviceCaps(&m_Caps);

    ReadCameraSettings();
    OpenTexturePack();
    CreateDebugText();
    OnDeviceReset();
    return true;
}

void D3DWrapper::SetWireframe(bool bOn)
{
    m_bWireframe = bOn;
    if (m_pDevice)
        m_pDevice->SetRenderState(D3DRS_FILLMODE, bOn ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void D3DWrapper::RegisterDebugVariables()
{
    CConsole* pConsole = g_pConsole;
    if (!pConsole)
        return;
    AttachConsoleRenderer(pConsole);
    pConsole->AddVariable(CONSOLE_BOOL, "DisplayDepth", &m_bDisplayDepth, false, SConsoleValue(),
                          SConsoleValue(), false);
    pConsole->AddEntry(CONSOLE_FLOAT, "FOV", m_fHorizontalFOV, OnFOV, false, SConsoleValue(), SConsoleValue(),
                       this, false);
    pConsole->AddEntry(
        CONSOLE_BOOL, "Wireframe", m_bWireframe,
        [](void* pValue, void* pContext)
        { static_cast<D3DWrapper*>(pContext)->SetWireframe(*static_cast<uint8_t*>(pValue) != 0); },
        false, SConsoleValue(), SConsoleValue(), this, false);
    pConsole->AddVariable(CONSOLE_BOOL, "ResourceStats", &m_bResourceStats, false, SConsoleValue(),
                          SConsoleValue(), false);
    pConsole->AddVariable(CONSOLE_BOOL, "DisplayCounters", &m_bDisplayCounters, false, SConsoleValue(),
                          SConsoleValue(), false);
    pConsole->AddEntry(CONSOLE_INT, "DrawDebug", IsDrawDebugOn() ? 1 : 0, OnDrawDebug, false, SConsoleValue(),
                       SConsoleValue(), this, false);
}

void D3DWrapper::RegisterDebugKeys(const AddKeyHandlerFn& addKeyHandler)
{
    if (!addKeyHandler || !g_pSettings->GetBool("Debug/DebugKeys", false))
        return;
    addKeyHandler(
        KEY_F2, [](int nValue, void* pUser) { static_cast<D3DWrapper*>(pUser)->SetWireframe(nValue != 0); },
        this);
}

bool D3DWrapper::IsTextureFormatSupported(D3DFORMAT format)
{
    return m_pD3D &&
           SUCCEEDED(m_pD3D->CheckDeviceFormat(m_nAdapter, D3DDEVTYPE_HAL, m_PresentParams.BackBufferFormat,
                                               0, D3DRTYPE_TEXTURE, format));
}

D3DFORMAT D3DWrapper::GetBackBufferFormat()
{
    IDirect3DSurface9* pSurface = nullptr;
    D3DSURFACE_DESC desc = {};
    desc.Format = m_PresentParams.BackBufferFormat;
    if (m_pDevice && SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pSurface)))
    {
        pSurface->GetDesc(&desc);
        pSurface->Release();
    }
    return desc.Format;
}

void D3DWrapper::BuildGammaRamp(float fGamma, D3DGAMMARAMP& ramp)
{
    const double dExponent = fGamma > 0.5f ? 1.0 / ((fGamma - 0.5) * 4.0 + 1.0) : (0.5 - fGamma) * 2.0 + 1.0;
    for (int i = 0; i < 256; ++i)
    {
        // The small bias keeps exact entries (i x 257 at the neutral value) from truncating one
        // below through rounding of the division.
        const double dValue = std::pow(i / 255.0, dExponent) * 65535.0 + 1e-6;
        const uint16_t nEntry = static_cast<uint16_t>(dValue <= 0.0       ? 0.0
                                                      : dValue >= 65535.0 ? 65535.0
                                                                          : dValue);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = nEntry;
    }
}

void D3DWrapper::ApplyGammaRamp(float fGamma)
{
    if (!m_pDevice || Platform::g_bMainWindowed || !(m_Caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA))
        return;
    D3DGAMMARAMP ramp = {};
    m_pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    BuildGammaRamp(fGamma, ramp);
    m_pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

void D3DWrapper::SetGamma(float fGamma)
{
    if (fGamma == m_fGamma)
        return;
    m_fGamma = fGamma;
    if (m_pDevice && m_pDevice->TestCooperativeLevel() != D3DERR_DEVICELOST)
        ApplyGammaRamp(fGamma);
}

void D3DWrapper::SetDepthBias(int nLevel)
{
    if (!m_pDevice)
        return;
    uint32_t dwBias = 0;
    if (nLevel == 1)
        dwBias = m_bNVidiaAdapter ? 1u : std::bit_cast<uint32_t>(1.0f);
    else if (nLevel >= 2)
        dwBias = m_bNVidiaAdapter ? 2u : std::bit_cast<uint32_t>(5.0f);
    m_pDevice->SetRenderState(D3DRS_DEPTHBIAS, dwBias);
}

void D3DWrapper::EvictManagedResources()
{
    if (m_pDevice)
        m_pDevice->EvictManagedResources();
}

void D3DWrapper::Trace(const char* pszWhat) const
{
    if (m_pfnTrace)
        m_pfnTrace(pszWhat);
}
