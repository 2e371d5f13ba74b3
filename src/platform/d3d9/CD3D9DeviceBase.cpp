/*
 * Carries the part of a device that does not depend on how pixels are produced: it checks
 * arguments, completes present parameters, creates resources, tracks device loss and hands the
 * remaining work to On... hooks. Live resources sit in a linked list, which Shutdown empties to
 * detach survivors, Reset searches for default-pool objects and the memory queries add up. A
 * constructed device needs Init before use, because the m_PresentParams stored there decide the
 * back buffer's size, format and lockability for later calls. Releasing the last reference runs
 * Shutdown and then deletes the device.
 */
#include "platform/d3d9/CD3D9DeviceBase.h"

#include "platform/d3d9/CD3D9BufferData.h"
#include "platform/d3d9/CD3D9CubeTexture.h"
#include "platform/d3d9/CD3D9IndexBuffer.h"
#include "platform/d3d9/CD3D9Surface.h"
#include "platform/d3d9/CD3D9Texture.h"
#include "platform/d3d9/CD3D9VertexBuffer.h"
#include "platform/d3d9/D3D9Formats.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Platform
{

// The adapter object is referenced here and released in the destructor, so it lives at least as
// long as the device. m_Caps is a separate copy, which lets the ordinal be set without altering
// the description.
CD3D9DeviceBase::CD3D9DeviceBase(IDirect3D9* pD3D, const SAdapterDescription& desc, uint32_t nAdapter,
                                 void* hFocusWindow, uint32_t dwBehaviorFlags)
    : m_Desc(desc), m_dwBehaviorFlags(dwBehaviorFlags), m_hFocusWindow(hFocusWindow), m_pD3D(pD3D),
      m_nAdapter(nAdapter)
{
    m_pD3D->AddRef();
    m_Caps = desc.m_Caps;
    m_Caps.AdapterOrdinal = nAdapter;
    m_bSoftwareVP = (dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    std::memset(&m_Stats, 0, sizeof(m_Stats));
    std::fill(std::begin(m_apTextures), std::end(m_apTextures), nullptr);
    for (uint32_t i = 0; i < 256; ++i)
    {
        // A factor of 257 stretches 8 bits over the full 16-bit range and gives a linear ramp: 0
        // stays 0, 128 becomes 32896 and 255 becomes 65535.
        const uint16_t nValue = static_cast<uint16_t>(i * 257);
        m_GammaRamp.red[i] = m_GammaRamp.green[i] = m_GammaRamp.blue[i] = nValue;
    }
    SetDefaultStates();
}

CD3D9DeviceBase::~CD3D9DeviceBase()
{
    m_pD3D->Release();
}

HRESULT CD3D9DeviceBase::Init(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    if (!pPresentationParameters)
    {
        return D3DERR_INVALIDCALL;
    }
    // Work goes on in a copy, so a caller whose parameters are refused finds its structure
    // unchanged. The completed values are written back only after OnInit has succeeded.
    D3DPRESENT_PARAMETERS params = *pPresentationParameters;
    if (!params.hDeviceWindow)
    {
        params.hDeviceWindow = m_hFocusWindow;
    }
    HRESULT hr = CompletePresentParameters(params);
    if (FAILED(hr))
    {
        return hr;
    }
    m_PresentParams = params;
    SetDefaultStates();
    hr = OnInit(m_PresentParams);
    if (FAILED(hr))
    {
        return hr;
    }
    *pPresentationParameters = m_PresentParams;
    return D3D_OK;
}

// No other interface can be reached from the device: whatever the id, the output is nulled and the
// reference count stays as it was.
HRESULT CD3D9DeviceBase::QueryInterface(REFIID, void** ppvObject)
{
    if (ppvObject)
    {
        *ppvObject = nullptr;
    }
    return E_NOINTERFACE;
}

uint32_t CD3D9DeviceBase::AddRef()
{
    return ++m_nRefCount;
}

uint32_t CD3D9DeviceBase::Release()
{
    if (m_nRefCount == 0)
    {
        return 0;
    }
    if (--m_nRefCount == 0)
    {
        // Shutdown has to come before the delete, because a virtual hook called from the base
        // destructor would no longer reach the derived class.
        Shutdown();
        delete this;
        return 0;
    }
    return m_nRefCount;
}

// The count of 1 matters for nested calls: an object that takes and drops a device reference while
// dying moves it 1, 2, 1, whereas from 0 it would go 0, 1, 0 and start a second Shutdown. Bindings
// go first, so that objects held only by the device are destroyed while it still works.
void CD3D9DeviceBase::Shutdown()
{
    // Keep the device alive while bound objects go: their destruction calls back here.
    m_nRefCount = 1;
    ReleaseBindings();
    // Objects the caller still holds live on without the device.
    while (m_pFirstResource)
    {
        CD3D9ResourceCore* pResource = m_pFirstResource;
        // Unlinking moves m_pFirstResource on to the next entry, which is what ends the loop.
        UnregisterResource(pResource);
        pResource->Detach();
    }
    m_pBackBufferSurface = nullptr;
    OnShutdown();
    m_nRefCount = 0;
}

// Puts the resource at the head of a doubly linked list whose links live in the resource itself,
// so adding and removing need no allocation and no search. The list takes no reference. A resource
// must not be registered twice, as its links would be overwritten.
void CD3D9DeviceBase::RegisterResource(CD3D9ResourceCore* pResource)
{
    pResource->m_pPrevResource = nullptr;
    pResource->m_pNextResource = m_pFirstResource;
    if (m_pFirstResource)
    {
        m_pFirstResource->m_pPrevResource = pResource;
    }
    m_pFirstResource = pResource;
    ++m_nLiveResources;
}

// The resource must be in the list. A null previous link is taken to mean the head, so an object
// with both links already null would empty the list and lower the count wrongly.
void CD3D9DeviceBase::UnregisterResource(CD3D9ResourceCore* pResource)
{
    if (pResource->m_pPrevResource)
    {
        pResource->m_pPrevResource->m_pNextResource = pResource->m_pNextResource;
    }
    else
    {
        m_pFirstResource = pResource->m_pNextResource;
    }
    if (pResource->m_pNextResource)
    {
        pResource->m_pNextResource->m_pPrevResource = pResource->m_pPrevResource;
    }
    pResource->m_pPrevResource = pResource->m_pNextResource = nullptr;
    --m_nLiveResources;
}

// The device caches its back buffer surface without holding a reference, so the pointer has to be
// cleared when that surface goes away. Passing another surface leaves the cache alone.
void CD3D9DeviceBase::ForgetBackBufferSurface(CD3D9Surface* pSurface)
{
    if (m_pBackBufferSurface == pSurface)
    {
        m_pBackBufferSurface = nullptr;
    }
}

// Lets go of the bound textures, stream, indices, declaration, shader and render target. The core
// and element pointers are cleared along with them, since they would otherwise still refer to
// objects the device has released. The serial moves because the vertex format changes too.
void CD3D9DeviceBase::ReleaseBindings()
{
    for (IDirect3DBaseTexture9*& pTexture : m_apTextures)
    {
        Bind<IDirect3DBaseTexture9>(pTexture, nullptr);
    }
    Bind<IDirect3DVertexBuffer9>(m_pStream, nullptr);
    Bind<IDirect3DIndexBuffer9>(m_pIndices, nullptr);
    m_pStreamCore = nullptr;
    m_pIndicesCore = nullptr;
    Bind<IDirect3DVertexDeclaration9>(m_pDecl, nullptr);
    Bind<IDirect3DVertexShader9>(m_pVertexShader, nullptr);
    m_pDeclElements = nullptr;
    m_pShaderCore = nullptr;
    ++m_nVertexFormatSerial;
    // The member is cleared before the release, so that a call back into the device during the
    // surface's destruction finds no target instead of a dying one.
    CD3D9Surface* pTarget = m_pRenderTarget;
    m_pRenderTarget = nullptr;
    if (pTarget)
    {
        pTarget->Release();
    }
    m_nStreamOffset = m_nStreamStride = 0;
    m_dwFVF = 0;
    m_aFVFElements.clear();
}

bool CD3D9DeviceBase::IsFormatIn(const std::vector<D3DFORMAT>& aFormats, D3DFORMAT format) const
{
    return std::find(aFormats.begin(), aFormats.end(), format) != aFormats.end();
}

// Fills in what the caller left at zero or unknown and refuses what the description does not
// offer. It edits params in place and may still fail afterwards, which is why Init and Reset pass
// a local copy.
HRESULT CD3D9DeviceBase::CompletePresentParameters(D3DPRESENT_PARAMETERS& params) const
{
    if (params.BackBufferCount == 0)
    {
        params.BackBufferCount = 1;
    }
    if (params.BackBufferCount > 3 || params.SwapEffect < D3DSWAPEFFECT_DISCARD ||
        params.SwapEffect > D3DSWAPEFFECT_COPY || params.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES)
    {
        return D3DERR_INVALIDCALL;
    }
    if ((params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) && params.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        return D3DERR_INVALIDCALL;
    }
    if (params.Windowed)
    {
        if (params.BackBufferFormat == D3DFMT_UNKNOWN)
        {
            params.BackBufferFormat = m_Desc.m_DesktopMode.Format;
        }
        // Width and height are filled in separately: 800 by 0 in a window 600 high becomes 800 by
        // 600. The minimum of 1 keeps a window reported with size 0 from giving an empty back
        // buffer.
        if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0)
        {
            uint32_t nWidth = 0;
            uint32_t nHeight = 0;
            const_cast<CD3D9DeviceBase*>(this)->GetWindowSize(params.hDeviceWindow, &nWidth, &nHeight);
            if (params.BackBufferWidth == 0)
            {
                params.BackBufferWidth = std::max<uint32_t>(1, nWidth);
            }
            if (params.BackBufferHeight == 0)
            {
                params.BackBufferHeight = std::max<uint32_t>(1, nHeight);
            }
        }
        if (params.FullScreen_RefreshRateInHz != 0 ||
            !IsFormatIn(m_Desc.m_aBackBufferFormats, params.BackBufferFormat))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    else
    {
        bool bFound = false;
        // Full screen needs a listed mode, and neither size nor format is filled in. A refresh
        // rate of 0 matches any rate: with modes of 60 and 85 Hz, 0 and 85 are accepted and 75 is
        // refused.
        for (const D3DDISPLAYMODE& mode : m_Desc.m_aModes)
        {
            if (mode.Width == params.BackBufferWidth && mode.Height == params.BackBufferHeight &&
                mode.Format == params.BackBufferFormat &&
                (params.FullScreen_RefreshRateInHz == 0 ||
                 mode.RefreshRate == params.FullScreen_RefreshRateInHz))
            {
                bFound = true;
                break;
            }
        }
        if (!bFound)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    if (params.EnableAutoDepthStencil)
    {
        if (!IsFormatIn(m_Desc.m_aDepthFormats, params.AutoDepthStencilFormat))
        {
            return D3DERR_INVALIDCALL;
        }
        // A depth format can be supported on its own and still not go with this back buffer
        // format; the description lists such pairs.
        for (const SFormatPair& pair : m_Desc.m_aDepthMismatches)
        {
            if (pair.m_RenderTarget == params.BackBufferFormat &&
                pair.m_Depth == params.AutoDepthStencilFormat)
            {
                return D3DERR_INVALIDCALL;
            }
        }
    }
    return D3D_OK;
}

// m_nLostTests is the number of polls that still report a loss. With 2, two calls return
// D3DERR_DEVICELOST, and the third returns D3DERR_DEVICENOTRESET and moves the state on; with 0
// the first call does so. Reset refuses elsLost, so a caller has to poll up to that step before
// resetting.
HRESULT CD3D9DeviceBase::TestCooperativeLevel()
{
    switch (m_LossState)
    {
    case elsOk:
        return D3D_OK;
    case elsLost:
        if (m_nLostTests > 0)
        {
            --m_nLostTests;
            return D3DERR_DEVICELOST;
        }
        m_LossState = elsNotReset;
        return D3DERR_DEVICENOTRESET;
    case elsNotReset:
        break;
    }
    return D3DERR_DEVICENOTRESET;
}

// Takes effect at once: until a Reset succeeds, Present and GetRenderTargetData fail and a valid
// Clear returns success without clearing.
void CD3D9DeviceBase::SimulateDeviceLoss(uint32_t nLostTests)
{
    m_LossState = elsLost;
    m_nLostTests = nLostTests;
}

// The live resource figures are filled in at the time of the call, the default-pool one by walking
// the list. Counters such as m_nPresents are raised where the event happens.
void CD3D9DeviceBase::GetStats(SD3DDeviceStats* pStats)
{
    if (!pStats)
    {
        return;
    }
    m_Stats.m_nLiveResources = m_nLiveResources;
    uint32_t nDefault = 0;
    for (CD3D9ResourceCore* p = m_pFirstResource; p; p = p->m_pNextResource)
    {
        nDefault += p->IsDefaultPool() ? 1 : 0;
    }
    m_Stats.m_nLiveDefaultPoolResources = nDefault;
    *pStats = m_Stats;
}

// Adds up default and managed textures, cube textures included. Textures in system memory or
// scratch are left out, as are buffers and plain surfaces, so none of these lower
// GetAvailableTextureMem.
uint64_t CD3D9DeviceBase::GetTextureBytesInUse() const
{
    uint64_t nBytes = 0;
    for (CD3D9ResourceCore* p = m_pFirstResource; p; p = p->m_pNextResource)
    {
        const bool bTexture =
            p->GetResourceType() == D3DRTYPE_TEXTURE || p->GetResourceType() == D3DRTYPE_CUBETEXTURE;
        if (bTexture && (p->GetPool() == D3DPOOL_DEFAULT || p->GetPool() == D3DPOOL_MANAGED))
        {
            nBytes += p->GetTextureData()->GetTotalBytes();
        }
    }
    return nBytes;
}

uint32_t CD3D9DeviceBase::GetAvailableTextureMem()
{
    const uint64_t nUsed = GetTextureBytesInUse();
    // The comparison comes first because the unsigned difference would wrap to a huge value once
    // textures exceed the configured memory. Adding half a megabyte below rounds to the nearest
    // whole one: 10.6 MB free is reported as 11 MB, 10.4 MB as 10 MB.
    const uint64_t nFree = m_Desc.m_nTextureMemory > nUsed ? m_Desc.m_nTextureMemory - nUsed : 0;
    // Reported in whole megabytes, as drivers do.
    return static_cast<uint32_t>(((nFree + (1u << 19)) >> 20) << 20);
}

HRESULT CD3D9DeviceBase::EvictManagedResources()
{
    // Managed textures keep their memory copy; nothing needs to be given back.
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetDirect3D(IDirect3D9** ppD3D9)
{
    if (!ppD3D9)
    {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives a reference of its own and has to release it.
    m_pD3D->AddRef();
    *ppD3D9 = m_pD3D;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetDeviceCaps(D3DCAPS9* pCaps)
{
    if (!pCaps)
    {
        return D3DERR_INVALIDCALL;
    }
    *pCaps = m_Caps;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetDisplayMode(uint32_t nSwapChain, D3DDISPLAYMODE* pMode)
{
    if (!pMode || nSwapChain != 0)
    {
        return D3DERR_INVALIDCALL;
    }
    // A windowed device leaves the desktop mode in place, so that is what gets reported; in full
    // screen the mode follows from the present parameters.
    if (m_PresentParams.Windowed)
    {
        *pMode = m_Desc.m_DesktopMode;
    }
    else
    {
        *pMode = D3DDISPLAYMODE{m_PresentParams.BackBufferWidth, m_PresentParams.BackBufferHeight,
                                m_PresentParams.FullScreen_RefreshRateInHz, m_PresentParams.BackBufferFormat};
    }
    return D3D_OK;
}

// The order decides what a failed reset leaves behind. A null argument or a device still lost
// changes nothing, refused parameters leave the bindings in place, and any later failure comes
// after the bindings are gone. If OnReset fails, m_PresentParams gets its old value back, and the
// caller's structure is written only on success.
HRESULT CD3D9DeviceBase::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    if (!pPresentationParameters)
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_LossState == elsLost)
    {
        return D3DERR_DEVICELOST;
    }
    D3DPRESENT_PARAMETERS params = *pPresentationParameters;
    if (!params.hDeviceWindow)
    {
        params.hDeviceWindow = m_PresentParams.hDeviceWindow;
    }
    HRESULT hr = CompletePresentParameters(params);
    if (FAILED(hr))
    {
        // Even a device that was working counts as not reset from here on, so Present fails until
        // a later Reset succeeds.
        m_LossState = elsNotReset;
        return hr;
    }
    // Every state returns to its default; the device's own references go with the bindings,
    // so only the caller's default-pool objects can still block the reset.
    m_bInScene = false;
    ReleaseBindings();
    for (CD3D9ResourceCore* p = m_pFirstResource; p; p = p->m_pNextResource)
    {
        if (p->IsDefaultPool())
        {
            m_LossState = elsNotReset;
            return D3DERR_INVALIDCALL;
        }
    }
    const D3DPRESENT_PARAMETERS oldParams = m_PresentParams;
    m_PresentParams = params;
    SetDefaultStates();
    hr = OnReset(m_PresentParams);
    if (FAILED(hr))
    {
        m_PresentParams = oldParams;
        m_LossState = elsNotReset;
        return hr;
    }
    m_LossState = elsOk;
    m_nLostTests = 0;
    ++m_Stats.m_nResets;
    ForgetCursorImage();
    *pPresentationParameters = m_PresentParams;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::Present(const RECT*, const RECT*, void*, const void*)
{
    // Waiting for a reset is reported as lost here too; TestCooperativeLevel is the call that
    // tells the two states apart.
    if (m_LossState != elsOk)
    {
        return D3DERR_DEVICELOST;
    }
    HRESULT hr = OnPresent();
    if (SUCCEEDED(hr))
    {
        ++m_Stats.m_nPresents;
    }
    return hr;
}

// Creates the surface on the first request and shares it while it lives. The cached pointer owns
// no reference: the first caller takes over the one the new object starts with, and later callers
// get theirs through AddRef.
HRESULT CD3D9DeviceBase::GetImplicitBackBuffer(IDirect3DSurface9** ppSurface)
{
    if (m_pBackBufferSurface)
    {
        m_pBackBufferSurface->AddRef();
    }
    else
    {
        m_pBackBufferSurface = new (std::nothrow)
            CD3D9Surface(this, CD3D9Surface::eskBackBuffer, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
        if (!m_pBackBufferSurface)
        {
            *ppSurface = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    *ppSurface = m_pBackBufferSurface;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetBackBuffer(uint32_t nSwapChain, uint32_t nBackBuffer, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** ppBackBuffer)
{
    if (!ppBackBuffer)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppBackBuffer = nullptr;
    // Every valid index leads to the same surface: with a BackBufferCount of 2, indices 0 and 1
    // return one object and 2 is refused.
    if (nSwapChain != 0 || nBackBuffer >= m_PresentParams.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
    {
        return D3DERR_INVALIDCALL;
    }
    return GetImplicitBackBuffer(ppBackBuffer);
}

HRESULT CD3D9DeviceBase::LockBackBuffer(CD3D9TextureData& data, D3DLOCKED_RECT* pLockedRect,
                                        const RECT* pRect, uint32_t dwFlags)
{
    if (!(m_PresentParams.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) || !pLockedRect)
    {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t nWidth = m_PresentParams.BackBufferWidth;
    const uint32_t nHeight = m_PresentParams.BackBufferHeight;
    // The memory copy is set up at the first lock and again when a Reset has changed size or
    // format; otherwise it is reused.
    if (data.GetWidth(0) != nWidth || data.GetHeight(0) != nHeight ||
        data.GetFormat() != m_PresentParams.BackBufferFormat || data.GetLevelCount() == 0)
    {
        if (!data.Init(nWidth, nHeight, 1, 1, m_PresentParams.BackBufferFormat))
        {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT hr = data.Lock(0, 0, pLockedRect, pRect, dwFlags);
    if (FAILED(hr))
    {
        return hr;
    }
    // The current picture is read in even when the caller means to write, so that pixels it leaves
    // alone keep their value when the rectangle is written back.
    const RECT whole = {0, 0, static_cast<int32_t>(nWidth), static_cast<int32_t>(nHeight)};
    hr = OnReadBackBuffer(data, pRect ? *pRect : whole);
    if (FAILED(hr))
    {
        // The caller is told that no lock exists, so the copy must not stay locked, and the
        // pointer that Lock had already handed out is taken back.
        data.Unlock(0, 0, nullptr, nullptr);
        pLockedRect->pBits = nullptr;
    }
    return hr;
}

HRESULT CD3D9DeviceBase::UnlockBackBuffer(CD3D9TextureData& data)
{
    RECT rect;
    uint32_t dwFlags = 0;
    HRESULT hr = data.Unlock(0, 0, &rect, &dwFlags);
    // Read-only locks end without a write-back; otherwise only the rectangle reported by Unlock
    // goes to the back buffer.
    if (SUCCEEDED(hr) && !(dwFlags & D3DLOCK_READONLY))
    {
        hr = OnWriteBackBuffer(data, rect);
    }
    return hr;
}

// The ramp is stored before it is passed on, because GetGammaRamp answers from the stored copy. A
// wrong swap chain or a null ramp is ignored without notice, as the method returns nothing.
void CD3D9DeviceBase::SetGammaRamp(uint32_t nSwapChain, uint32_t, const D3DGAMMARAMP* pRamp)
{
    if (nSwapChain != 0 || !pRamp)
    {
        return;
    }
    m_GammaRamp = *pRamp;
    OnGammaRamp(m_GammaRamp);
}

void CD3D9DeviceBase::GetGammaRamp(uint32_t nSwapChain, D3DGAMMARAMP* pRamp)
{
    if (nSwapChain == 0 && pRamp)
    {
        *pRamp = m_GammaRamp;
    }
}

// This hook and the three after it do nothing by default. An implementation that works straight
// from the memory copy can leave them so, while one with its own copy can create it here and
// refresh it at unlock.
HRESULT CD3D9DeviceBase::OnCreateTexture(CD3D9ResourceCore&, CD3D9TextureData&)
{
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::OnCreateBuffer(CD3D9ResourceCore&, CD3D9BufferData&, bool)
{
    return D3D_OK;
}

void CD3D9DeviceBase::OnTextureUnlocked(CD3D9ResourceCore&, CD3D9TextureData&, uint32_t, uint32_t,
                                        const RECT&)
{
}

void CD3D9DeviceBase::OnBufferUnlocked(CD3D9ResourceCore&, CD3D9BufferData&, uint32_t, uint32_t, uint32_t) {}

// pLevels goes in as the requested count and comes out with 0 replaced by the full mip chain.
// Which formats pass depends on the use: render targets have their own list and must be in the
// default pool, scratch takes any known format without depth, and the rest must be in the texture
// list.
HRESULT CD3D9DeviceBase::CheckTextureArgs(uint32_t nWidth, uint32_t nHeight, uint32_t* pLevels,
                                          uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool) const
{
    if (nWidth == 0 || nHeight == 0 || nWidth > m_Caps.MaxTextureWidth || nHeight > m_Caps.MaxTextureHeight)
    {
        return D3DERR_INVALIDCALL;
    }
    // n & (n - 1) clears the lowest set bit, so for nonzero sizes it is 0 only at powers of two:
    // 64 & 63 is 0, while 96 & 95 is 64 and is refused.
    if ((m_Caps.TextureCaps & D3DPTEXTURECAPS_POW2) && ((nWidth & (nWidth - 1)) || (nHeight & (nHeight - 1))))
    {
        return D3DERR_INVALIDCALL;
    }
    if (dwUsage & D3DUSAGE_DEPTHSTENCIL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    if (dwUsage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC))
    {
        return D3DERR_INVALIDCALL;
    }
    if (pool > D3DPOOL_SCRATCH || ((dwUsage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    if (dwUsage & D3DUSAGE_RENDERTARGET)
    {
        if (pool != D3DPOOL_DEFAULT || !IsFormatIn(m_Desc.m_aRenderTargetFormats, format))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    else if (pool == D3DPOOL_SCRATCH)
    {
        SFormatInfo info;
        if (!GetFormatInfo(format, &info) || info.m_bDepth)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    else if (!IsFormatIn(m_Desc.m_aTextureFormats, format))
    {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t nFull = GetFullMipCount(nWidth, nHeight);
    if (*pLevels == 0)
    {
        *pLevels = nFull;
    }
    return *pLevels > nFull ? D3DERR_INVALIDCALL : D3D_OK;
}

// The check receives nLevels by address, so Init sees the resolved count and not 0. Once the
// object exists, failures give it up through Release, because its lifetime runs through the
// reference count. ppTexture is written only at the end, so the callers null it beforehand.
template <class TTexture, class TInterface>
HRESULT CD3D9DeviceBase::NewTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t nFaces,
                                    uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool, TInterface** ppTexture)
{
    HRESULT hr = CheckTextureArgs(nWidth, nHeight, &nLevels, dwUsage, format, pool);
    if (FAILED(hr))
    {
        return hr;
    }
    TTexture* pTexture = new (std::nothrow) TTexture(this, pool, dwUsage);
    if (!pTexture)
    {
        return E_OUTOFMEMORY;
    }
    if (!pTexture->m_Data.Init(nWidth, nHeight, nLevels, nFaces, format))
    {
        pTexture->Release();
        return E_OUTOFMEMORY;
    }
    hr = OnCreateTexture(*pTexture, pTexture->m_Data);
    if (FAILED(hr))
    {
        pTexture->Release();
        return hr;
    }
    *ppTexture = pTexture;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::CreateTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                                       D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** ppTexture)
{
    if (!ppTexture)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppTexture = nullptr;
    return NewTexture<CD3D9Texture>(nWidth, nHeight, nLevels, 1, dwUsage, format, pool, ppTexture);
}

HRESULT CD3D9DeviceBase::CreateCubeTexture(uint32_t nEdgeLength, uint32_t nLevels, uint32_t dwUsage,
                                           D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DCubeTexture9** ppCubeTexture)
{
    if (!ppCubeTexture)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppCubeTexture = nullptr;
    // A device without cube maps answers "not available" before looking at the other arguments,
    // which keeps this case apart from a bad call.
    if (!(m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
    {
        return D3DERR_NOTAVAILABLE;
    }
    return NewTexture<CD3D9CubeTexture>(nEdgeLength, nEdgeLength, nLevels, 6, dwUsage, format, pool,
                                        ppCubeTexture);
}

HRESULT CD3D9DeviceBase::CreateVertexBuffer(uint32_t nLength, uint32_t dwUsage, uint32_t dwFVF, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** ppVertexBuffer)
{
    if (!ppVertexBuffer)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppVertexBuffer = nullptr;
    const uint32_t dwAllowed = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                               D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_NPATCHES;
    // Comparing against D3DPOOL_SYSTEMMEM shuts out the scratch pool, which textures and plain
    // surfaces may use.
    if (nLength == 0 || (dwUsage & ~dwAllowed) || pool > D3DPOOL_SYSTEMMEM ||
        ((dwUsage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    // An FVF of 0 skips this check, as the vertex size is then unknown. Otherwise at least one
    // vertex must fit: with a stride of 16, a length of 12 is refused, while 40 passes although it
    // is no multiple.
    if (dwFVF != 0)
    {
        const uint32_t nStride = GetFVFStride(dwFVF);
        if (nStride == 0 || nStride > nLength)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    CD3D9VertexBuffer* pBuffer = new (std::nothrow) CD3D9VertexBuffer(this, pool, dwUsage, dwFVF);
    if (!pBuffer)
    {
        return E_OUTOFMEMORY;
    }
    if (!pBuffer->m_Data.Init(nLength))
    {
        pBuffer->Release();
        return E_OUTOFMEMORY;
    }
    HRESULT hr = OnCreateBuffer(*pBuffer, pBuffer->m_Data, false);
    if (FAILED(hr))
    {
        pBuffer->Release();
        return hr;
    }
    *ppVertexBuffer = pBuffer;
    return D3D_OK;
}

// Goes through the same steps as CreateVertexBuffer, with a check for 16-bit or 32-bit indices in
// place of the FVF one.
HRESULT CD3D9DeviceBase::CreateIndexBuffer(uint32_t nLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** ppIndexBuffer)
{
    if (!ppIndexBuffer)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppIndexBuffer = nullptr;
    const uint32_t dwAllowed = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                               D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_NPATCHES;
    if (nLength == 0 || (dwUsage & ~dwAllowed) || pool > D3DPOOL_SYSTEMMEM ||
        ((dwUsage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9IndexBuffer* pBuffer = new (std::nothrow) CD3D9IndexBuffer(this, pool, dwUsage, format);
    if (!pBuffer)
    {
        return E_OUTOFMEMORY;
    }
    if (!pBuffer->m_Data.Init(nLength))
    {
        pBuffer->Release();
        return E_OUTOFMEMORY;
    }
    // The last argument tells the hook which kind of buffer it gets: true for indices, false for
    // vertices.
    HRESULT hr = OnCreateBuffer(*pBuffer, pBuffer->m_Data, true);
    if (FAILED(hr))
    {
        pBuffer->Release();
        return hr;
    }
    *ppIndexBuffer = pBuffer;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::CreateOffscreenPlainSurface(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                                     D3DPOOL pool, IDirect3DSurface9** ppSurface)
{
    if (!ppSurface)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppSurface = nullptr;
    SFormatInfo info;
    if (nWidth == 0 || nHeight == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH ||
        !GetFormatInfo(format, &info) || info.m_bDepth)
    {
        return D3DERR_INVALIDCALL;
    }
    // Scratch surfaces need only a known format without depth. In the other pools the format must
    // be in at least one of the texture, back buffer or render target lists.
    if (pool != D3DPOOL_SCRATCH && !IsFormatIn(m_Desc.m_aTextureFormats, format) &&
        !IsFormatIn(m_Desc.m_aBackBufferFormats, format) &&
        !IsFormatIn(m_Desc.m_aRenderTargetFormats, format))
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9Surface* pSurface = new (std::nothrow) CD3D9Surface(this, CD3D9Surface::eskOffscreen, pool, 0);
    if (!pSurface)
    {
        return E_OUTOFMEMORY;
    }
    if (!pSurface->InitOffscreen(nWidth, nHeight, format))
    {
        pSurface->Release();
        return E_OUTOFMEMORY;
    }
    *ppSurface = pSurface;
    return D3D_OK;
}

// A null target stands for the back buffer, the same convention m_pRenderTarget follows.
void CD3D9DeviceBase::GetTargetSize(CD3D9Surface* pTarget, uint32_t* pWidth, uint32_t* pHeight) const
{
    if (pTarget)
    {
        *pWidth = pTarget->GetWidth();
        *pHeight = pTarget->GetHeight();
    }
    else
    {
        *pWidth = m_PresentParams.BackBufferWidth;
        *pHeight = m_PresentParams.BackBufferHeight;
    }
}

HRESULT CD3D9DeviceBase::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                             IDirect3DSurface9* pDestSurface)
{
    CD3D9Surface* pSource = dynamic_cast<CD3D9Surface*>(GetResourceCore(pRenderTarget));
    CD3D9Surface* pDest = dynamic_cast<CD3D9Surface*>(GetResourceCore(pDestSurface));
    // The casts give null for a resource that is not a surface, and the owner test turns away
    // surfaces that do not belong to this device.
    if (!pSource || !pDest || pSource->GetOwner() != this || pDest->GetOwner() != this)
    {
        return D3DERR_INVALIDCALL;
    }
    const bool bTarget =
        pSource->GetKind() == CD3D9Surface::eskBackBuffer ||
        (pSource->GetKind() == CD3D9Surface::eskLevel && (pSource->GetUsage() & D3DUSAGE_RENDERTARGET));
    // Nothing is scaled or converted, so size and format must match exactly. The destination must
    // also be unlocked, since the hook writes straight into its memory.
    if (!bTarget || pDest->GetKind() != CD3D9Surface::eskOffscreen || pDest->GetPool() != D3DPOOL_SYSTEMMEM ||
        pDest->GetWidth() != pSource->GetWidth() || pDest->GetHeight() != pSource->GetHeight() ||
        pDest->GetFormat() != pSource->GetFormat() || pDest->GetTextureData()->IsLocked(0, 0))
    {
        return D3DERR_INVALIDCALL;
    }
    // Tested after the arguments, so a bad call is reported as such even while the device is lost.
    if (m_LossState != elsOk)
    {
        return D3DERR_DEVICELOST;
    }
    return OnReadRenderTarget(*pSource, *pDest->GetTextureData());
}

HRESULT CD3D9DeviceBase::SetRenderTarget(uint32_t nIndex, IDirect3DSurface9* pRenderTarget)
{
    CD3D9Surface* pSurface = dynamic_cast<CD3D9Surface*>(GetResourceCore(pRenderTarget));
    if (nIndex != 0 || !pSurface || pSurface->GetOwner() != this)
    {
        return D3DERR_INVALIDCALL;
    }
    // pNew stays null for the back buffer surface, so choosing it unbinds the texture level and
    // takes no reference to the surface. Other kinds are refused, as are texture levels created
    // without D3DUSAGE_RENDERTARGET.
    CD3D9Surface* pNew = nullptr;
    if (pSurface->GetKind() == CD3D9Surface::eskLevel && (pSurface->GetUsage() & D3DUSAGE_RENDERTARGET))
    {
        pNew = pSurface;
    }
    else if (pSurface->GetKind() != CD3D9Surface::eskBackBuffer)
    {
        return D3DERR_INVALIDCALL;
    }
    Bind<CD3D9Surface>(m_pRenderTarget, pNew);
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    GetTargetSize(m_pRenderTarget, &nWidth, &nHeight);
    // A new target resets the viewport to cover it: switching to a 256 by 256 level gives 0, 0,
    // 256, 256 with depth 0 to 1. A caller wanting another viewport has to set it afterwards.
    m_Viewport = D3DVIEWPORT9{0, 0, nWidth, nHeight, 0.0f, 1.0f};
    m_dwDirty |= edTarget | edViewport | edProjection;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetRenderTarget(uint32_t nIndex, IDirect3DSurface9** ppRenderTarget)
{
    if (!ppRenderTarget)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppRenderTarget = nullptr;
    if (nIndex != 0)
    {
        return D3DERR_NOTFOUND;
    }
    // On both paths the caller gets a reference to release; with no texture level bound, the
    // answer is the shared back buffer surface.
    if (m_pRenderTarget)
    {
        m_pRenderTarget->AddRef();
        *ppRenderTarget = m_pRenderTarget;
        return D3D_OK;
    }
    return GetImplicitBackBuffer(ppRenderTarget);
}

HRESULT CD3D9DeviceBase::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails until EndScene, or a Reset that reaches the
    // release of the bindings, clears the flag.
    if (m_bInScene)
    {
        return D3DERR_INVALIDCALL;
    }
    m_bInScene = true;
    ++m_Stats.m_nScenes;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::EndScene()
{
    if (!m_bInScene)
    {
        return D3DERR_INVALIDCALL;
    }
    m_bInScene = false;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::Clear(uint32_t nCount, const RECT* pRects, uint32_t dwFlags, D3DCOLOR color,
                               float fZ, uint32_t nStencil)
{
    if (dwFlags == 0 || (dwFlags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        (nCount != 0 && !pRects) || fZ < 0.0f || fZ > 1.0f)
    {
        return D3DERR_INVALIDCALL;
    }
    if ((dwFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_PresentParams.EnableAutoDepthStencil)
    {
        return D3DERR_INVALIDCALL;
    }
    const D3DFORMAT depth = m_PresentParams.AutoDepthStencilFormat;
    // Of the depth formats, these three are the ones with stencil bits; clearing stencil with
    // another format is an error and is not ignored.
    if ((dwFlags & D3DCLEAR_STENCIL) && depth != D3DFMT_D24S8 && depth != D3DFMT_D15S1 &&
        depth != D3DFMT_D24X4S4)
    {
        return D3DERR_INVALIDCALL;
    }
    const RECT viewport = {static_cast<int32_t>(m_Viewport.X), static_cast<int32_t>(m_Viewport.Y),
                           static_cast<int32_t>(m_Viewport.X + m_Viewport.Width),
                           static_cast<int32_t>(m_Viewport.Y + m_Viewport.Height)};
    std::vector<RECT> aRects;
    if (nCount == 0)
    {
        aRects.push_back(viewport);
    }
    // Each rectangle is cut down to the viewport: with a viewport of 640 by 480 at the origin,
    // 600, 400, 700, 500 becomes 600, 400, 640, 480. One that lies wholly outside is dropped.
    for (uint32_t i = 0; i < nCount; ++i)
    {
        RECT rect = {std::max(pRects[i].left, viewport.left), std::max(pRects[i].top, viewport.top),
                     std::min(pRects[i].right, viewport.right), std::min(pRects[i].bottom, viewport.bottom)};
        if (rect.left < rect.right && rect.top < rect.bottom)
        {
            aRects.push_back(rect);
        }
    }
    // Having nothing left to clear, or a device that is not ready, counts as success, but the
    // statistics keep the values of the last clear that was passed on.
    if (aRects.empty() || m_LossState != elsOk)
    {
        return D3D_OK;
    }
    ++m_Stats.m_nClears;
    m_Stats.m_dwLastClearFlags = dwFlags;
    m_Stats.m_dwLastClearColor = color;
    m_Stats.m_fLastClearZ = fZ;
    m_Stats.m_nLastClearStencil = nStencil;
    OnClear(aRects, dwFlags, color, fZ, nStencil);
    return D3D_OK;
}

// Reinterprets the bits and does not convert the number: 0x3F800000 gives 1.0. Copying the bytes
// avoids the undefined behaviour of reading an integer through a float pointer.
float CD3D9DeviceBase::AsFloat(uint32_t dwValue)
{
    float fValue;
    std::memcpy(&fValue, &dwValue, sizeof(fValue));
    return fValue;
}

} // namespace Platform
