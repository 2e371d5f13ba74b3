/*
 * Answers Direct3D 9 style queries about one display adapter, number 0, from a stored description,
 * and creates devices on it. The queries compare their arguments with the description's lists of
 * modes and formats and its capability bits, without asking a graphics driver here. A wrong
 * adapter number or a missing output pointer gives D3DERR_INVALIDCALL, while a well-formed request
 * the description does not support gives D3DERR_NOTAVAILABLE. CreateDevice checks its flags
 * against the same capabilities before it makes and initialises a device. The object is reference
 * counted and deletes itself on the last Release.
 */
#include "platform/d3d9/CD3D9Adapter.h"

#include "platform/d3d9/CD3D9DeviceBase.h"

#include <algorithm>

namespace Platform
{

CD3D9Adapter::CD3D9Adapter(const SAdapterDescription& desc) : m_Desc(desc) {}

// No other interface can be reached from here: whatever is asked for, the output is nulled and the
// call fails.
HRESULT CD3D9Adapter::QueryInterface(REFIID, void** ppvObject)
{
    if (ppvObject)
    {
        *ppvObject = nullptr;
    }
    return E_NOINTERFACE;
}

uint32_t CD3D9Adapter::AddRef()
{
    return ++m_nRefCount;
}

uint32_t CD3D9Adapter::Release()
{
    // Tested before the decrement so that a surplus call cannot take the count below zero.
    if (m_nRefCount == 0)
    {
        return 0;
    }
    if (--m_nRefCount == 0)
    {
        // The members are gone after this, so the zero is returned as a literal and not read back
        // from m_nRefCount.
        delete this;
        return 0;
    }
    return m_nRefCount;
}

bool CD3D9Adapter::IsFormatIn(const std::vector<D3DFORMAT>& aFormats, D3DFORMAT format) const
{
    return std::find(aFormats.begin(), aFormats.end(), format) != aFormats.end();
}

// The desktop's format counts even when it is not among the back buffer formats.
bool CD3D9Adapter::IsDisplayFormat(D3DFORMAT format) const
{
    return format == m_Desc.m_DesktopMode.Format || IsFormatIn(m_Desc.m_aBackBufferFormats, format);
}

HRESULT CD3D9Adapter::GetAdapterIdentifier(uint32_t nAdapter, uint32_t, D3DADAPTER_IDENTIFIER9* pIdentifier)
{
    if (nAdapter != 0 || !pIdentifier)
    {
        return D3DERR_INVALIDCALL;
    }
    *pIdentifier = m_Desc.m_Identifier;
    return D3D_OK;
}

// Gives the range for EnumAdapterModes: valid mode indices for a format run from 0 to this count
// minus 1.
uint32_t CD3D9Adapter::GetAdapterModeCount(uint32_t nAdapter, D3DFORMAT format)
{
    if (nAdapter != 0)
    {
        return 0;
    }
    return static_cast<uint32_t>(std::count_if(m_Desc.m_aModes.begin(), m_Desc.m_aModes.end(),
                                               [format](const D3DDISPLAYMODE& mode)
                                               { return mode.Format == format; }));
}

HRESULT CD3D9Adapter::EnumAdapterModes(uint32_t nAdapter, D3DFORMAT format, uint32_t nMode,
                                       D3DDISPLAYMODE* pMode)
{
    if (nAdapter != 0 || !pMode)
    {
        return D3DERR_INVALIDCALL;
    }
    uint32_t nSeen = 0;
    for (const D3DDISPLAYMODE& mode : m_Desc.m_aModes)
    {
        // nMode counts only modes of the requested format, and the && keeps nSeen still for the
        // others. With formats A, B, A in the list, asking for A with nMode 1 skips the first A
        // (nSeen 0), ignores B and returns the third entry. An index past the last match falls out
        // of the loop and fails.
        if (mode.Format == format && nSeen++ == nMode)
        {
            *pMode = mode;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT CD3D9Adapter::GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode)
{
    if (nAdapter != 0 || !pMode)
    {
        return D3DERR_INVALIDCALL;
    }
    *pMode = m_Desc.m_DesktopMode;
    return D3D_OK;
}

HRESULT CD3D9Adapter::CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat, bool bWindowed)
{
    if (nAdapter != 0)
    {
        return D3DERR_INVALIDCALL;
    }
    if (devType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    if (!IsDisplayFormat(adapterFormat) || !IsFormatIn(m_Desc.m_aBackBufferFormats, backBufferFormat))
    {
        return D3DERR_NOTAVAILABLE;
    }
    // A windowed device may pair any listed back buffer format with any display format; only full
    // screen needs them to agree.
    if (!bWindowed)
    {
        // Full screen shows the back buffer as it is: the same colour layout, alpha aside.
        const bool bSame = backBufferFormat == adapterFormat ||
                           (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8) ||
                           (adapterFormat == D3DFMT_X1R5G5B5 && backBufferFormat == D3DFMT_A1R5G5B5);
        // A matching layout is not enough: without at least one listed mode in that format there
        // is nothing to switch the screen to.
        if (!bSame || GetAdapterModeCount(nAdapter, adapterFormat) == 0)
        {
            return D3DERR_NOTAVAILABLE;
        }
    }
    return D3D_OK;
}

HRESULT CD3D9Adapter::CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                        uint32_t dwUsage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (nAdapter != 0)
    {
        return D3DERR_INVALIDCALL;
    }
    if (devType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
    {
        return D3DERR_NOTAVAILABLE;
    }
    bool bOk = false;
    // Depth is tested first, so a usage with both the depth and the render target bit is judged as
    // depth alone. Other usage bits do not affect the answer.
    if (dwUsage & D3DUSAGE_DEPTHSTENCIL)
    {
        // Depth formats are offered on plain surfaces only; asking for a depth texture is refused.
        bOk = (resourceType == D3DRTYPE_SURFACE) && IsFormatIn(m_Desc.m_aDepthFormats, checkFormat);
    }
    else if (dwUsage & D3DUSAGE_RENDERTARGET)
    {
        // Cube maps need the capability bit as well as a listed format; surfaces and plain
        // textures need just the format.
        bOk = (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE ||
               (resourceType == D3DRTYPE_CUBETEXTURE &&
                (m_Desc.m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))) &&
              IsFormatIn(m_Desc.m_aRenderTargetFormats, checkFormat);
    }
    else
    {
        // Resource types without a case, such as volume textures, keep bOk false and are reported
        // as unavailable.
        switch (resourceType)
        {
        case D3DRTYPE_TEXTURE:
            bOk = IsFormatIn(m_Desc.m_aTextureFormats, checkFormat);
            break;
        case D3DRTYPE_CUBETEXTURE:
            bOk = (m_Desc.m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) &&
                  IsFormatIn(m_Desc.m_aTextureFormats, checkFormat);
            break;
        case D3DRTYPE_SURFACE:
            bOk = IsFormatIn(m_Desc.m_aTextureFormats, checkFormat) ||
                  IsFormatIn(m_Desc.m_aBackBufferFormats, checkFormat);
            break;
        case D3DRTYPE_VERTEXBUFFER:
            // The format is not looked at for vertex buffers.
            bOk = true;
            break;
        case D3DRTYPE_INDEXBUFFER:
            bOk = checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32;
            break;
        }
    }
    return bOk ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CD3D9Adapter::CheckDepthStencilMatch(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (nAdapter != 0)
    {
        return D3DERR_INVALIDCALL;
    }
    if (devType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat) ||
        !IsFormatIn(m_Desc.m_aDepthFormats, depthStencilFormat) ||
        (!IsFormatIn(m_Desc.m_aBackBufferFormats, renderTargetFormat) &&
         !IsFormatIn(m_Desc.m_aRenderTargetFormats, renderTargetFormat)))
    {
        return D3DERR_NOTAVAILABLE;
    }
    // The list holds exceptions: a pair of individually supported formats is taken to work
    // together unless it is named here.
    for (const SFormatPair& pair : m_Desc.m_aDepthMismatches)
    {
        if (pair.m_RenderTarget == renderTargetFormat && pair.m_Depth == depthStencilFormat)
        {
            return D3DERR_NOTAVAILABLE;
        }
    }
    return D3D_OK;
}

HRESULT CD3D9Adapter::GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE devType, D3DCAPS9* pCaps)
{
    if (nAdapter != 0 || !pCaps)
    {
        return D3DERR_INVALIDCALL;
    }
    if (devType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    *pCaps = m_Desc.m_Caps;
    return D3D_OK;
}

HRESULT CD3D9Adapter::CreateDevice(uint32_t nAdapter, D3DDEVTYPE devType, void* hFocusWindow,
                                   uint32_t dwBehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                                   IDirect3DDevice9** ppReturnedDeviceInterface)
{
    // Checked apart from the other arguments because the pointer is cleared next, so that each
    // later failure leaves the caller with null.
    if (!ppReturnedDeviceInterface)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppReturnedDeviceInterface = nullptr;
    if (nAdapter != 0 || !pPresentationParameters)
    {
        return D3DERR_INVALIDCALL;
    }
    if (devType != D3DDEVTYPE_HAL)
    {
        return D3DERR_NOTAVAILABLE;
    }
    // Masking out the other flags lets the comparisons below demand exactly one processing mode.
    // Software and hardware together equal none of the three single values and are rejected, as is
    // a call with none set.
    const uint32_t dwProcessing =
        dwBehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                           D3DCREATE_MIXED_VERTEXPROCESSING);
    if (dwProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        dwProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        dwProcessing != D3DCREATE_MIXED_VERTEXPROCESSING)
    {
        return D3DERR_INVALIDCALL;
    }
    const bool bHardwareTnL = (m_Desc.m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Mixed processing needs hardware transform and lighting too, since part of its work may run
    // there.
    if (dwProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !bHardwareTnL)
    {
        return D3DERR_INVALIDCALL;
    }
    // A pure device has no software fallback for vertices, so it goes with hardware processing
    // only, not mixed, and needs its own capability bit.
    if ((dwBehaviorFlags & D3DCREATE_PUREDEVICE) && (dwProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING ||
                                                     !(m_Desc.m_Caps.DevCaps & D3DDEVCAPS_PUREDEVICE)))
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9DeviceBase* pDevice = NewDevice(hFocusWindow, dwBehaviorFlags);
    if (!pDevice)
    {
        return E_OUTOFMEMORY;
    }
    // Init receives the caller's own parameter block, not a copy. If it fails, the device is given
    // up through Release and its error code is passed on unchanged.
    HRESULT hr = pDevice->Init(pPresentationParameters);
    if (FAILED(hr))
    {
        pDevice->Release();
        return hr;
    }
    *ppReturnedDeviceInterface = pDevice;
    return D3D_OK;
}

HRESULT CD3D9Adapter::GetAdapterDescription(uint32_t nAdapter, SAdapterDescription* pDescription)
{
    if (nAdapter != 0 || !pDescription)
    {
        return D3DERR_INVALIDCALL;
    }
    // Copying the description's vectors can allocate and throw; the exception is turned into a
    // result code so callers need to handle only HRESULTs.
    try
    {
        *pDescription = m_Desc;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

} // namespace Platform
