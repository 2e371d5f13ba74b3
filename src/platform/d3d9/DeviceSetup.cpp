/*
 * Asks the adapter about textures against the back buffer's real format, giving back each Direct3D
 * reference it took on the way.
 */
#include "platform/d3d9/DeviceSetup.h"

namespace Platform
{

bool IsTextureFormatSupportedOn(IDirect3DDevice9* pDevice, D3DFORMAT format)
{
    if (pDevice == nullptr)
        return false;
    IDirect3D9* pD3D = nullptr;
    if (FAILED(pDevice->GetDirect3D(&pD3D)) || pD3D == nullptr)
        return false;
    D3DFORMAT adapterFormat = D3DFMT_X8R8G8B8;
    IDirect3DSurface9* pBackBuffer = nullptr;
    if (SUCCEEDED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) &&
        pBackBuffer != nullptr)
    {
        D3DSURFACE_DESC desc = {};
        if (SUCCEEDED(pBackBuffer->GetDesc(&desc)))
            adapterFormat = desc.Format;
        pBackBuffer->Release();
    }
    const bool bSupported =
        SUCCEEDED(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, 0, D3DRTYPE_TEXTURE, format));
    // GetDirect3D added a reference; without this release the Direct3D object would outlive its
    // device.
    pD3D->Release();
    return bSupported;
}

} // namespace Platform
