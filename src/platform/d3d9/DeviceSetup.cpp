#include "platform/d3d9/DeviceSetup.h"

#include <cstring>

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
    pD3D->Release();
    return bSupported;
}

bool CreateNullDevice(const SAdapterDescription& desc, uint32_t nWidth, uint32_t nHeight, IDirect3D9** ppD3D,
                      IDirect3DDevice9** ppDevice)
{
    *ppDevice = nullptr;
    *ppD3D = Direct3DCreate9Null(D3D_SDK_VERSION, desc);
    if (*ppD3D == nullptr)
        return false;
    D3DPRESENT_PARAMETERS params;
    std::memset(&params, 0, sizeof(params));
    params.BackBufferWidth = nWidth;
    params.BackBufferHeight = nHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = true;
    if (FAILED((*ppD3D)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &params, ppDevice)) ||
        *ppDevice == nullptr)
    {
        *ppDevice = nullptr;
        (*ppD3D)->Release();
        *ppD3D = nullptr;
        return false;
    }
    return true;
}

} // namespace Platform
