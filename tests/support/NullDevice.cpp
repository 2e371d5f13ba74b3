/*
 * Builds Direct3D 9 presentation parameters in layers and makes or releases devices with them.
 * Each richer parameter set starts from the plainer one and overrides or adds fields, so a change
 * in WindowedParameters reaches the other two. CreateNullDevice joins the pieces: it makes the
 * null Direct3D object, hands it to CreateDevice and undoes the work through ReleaseDevice when
 * that fails.
 */
#include "support/NullDevice.h"

#include "render/ReleaseInterface.h"

namespace Support
{

D3DPRESENT_PARAMETERS WindowedParameters(uint32_t nWidth, uint32_t nHeight)
{
    D3DPRESENT_PARAMETERS params{}; // the fields not set are zero
    params.BackBufferWidth = nWidth;
    params.BackBufferHeight = nHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = true;
    return params;
}

D3DPRESENT_PARAMETERS WindowParameters(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, void* hWindow,
                                       D3DFORMAT depthFormat)
{
    D3DPRESENT_PARAMETERS params = WindowedParameters(nWidth, nHeight);
    params.BackBufferFormat = format;
    params.hDeviceWindow = hWindow;
    params.EnableAutoDepthStencil = true;
    params.AutoDepthStencilFormat = depthFormat;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

D3DPRESENT_PARAMETERS PictureParameters(uint32_t nWidth, uint32_t nHeight, void* hWindow)
{
    D3DPRESENT_PARAMETERS params = WindowParameters(nWidth, nHeight, D3DFMT_A8R8G8B8, hWindow, D3DFMT_D24S8);
    // Direct3D 9 lets a back buffer be locked only if it was created with this flag.
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return params;
}

IDirect3DDevice9* CreateDevice(IDirect3D9* pD3D, const D3DPRESENT_PARAMETERS& params, uint32_t dwBehavior)
{
    // A Direct3D object that could not be made arrives here as null, so CreateNullDevice needs no
    // check between its two steps.
    if (pD3D == nullptr)
        return nullptr;
    D3DPRESENT_PARAMETERS copy = params; // the device may write the chosen values back
    IDirect3DDevice9* pDevice = nullptr;
    if (FAILED(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, params.hDeviceWindow, dwBehavior, &copy, &pDevice)))
        return nullptr;
    return pDevice;
}

bool CreateNullDevice(uint32_t nWidth, uint32_t nHeight, IDirect3D9** ppD3D, IDirect3DDevice9** ppDevice,
                      uint32_t dwBehavior, const SAdapterDescription& desc)
{
    *ppD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
    *ppDevice = CreateDevice(*ppD3D, WindowedParameters(nWidth, nHeight), dwBehavior);
    if (*ppDevice == nullptr)
    {
        // The Direct3D object may exist although the device does not; without this release it
        // would leak.
        ReleaseDevice(*ppD3D, *ppDevice);
        return false;
    }
    return true;
}

void ReleaseDevice(IDirect3D9*& pD3D, IDirect3DDevice9*& pDevice)
{
    ReleaseInterface(pDevice);
    ReleaseInterface(pD3D);
}

} // namespace Support
