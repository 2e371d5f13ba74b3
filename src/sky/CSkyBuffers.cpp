/*
 * Gives the sky code one way to reach the device and to make, fill and free its buffers and
 * textures. GetSkyWrapper is the gate for the create and load calls, so without a wrapper or a
 * device they report failure instead of using a null pointer. A caller creates a buffer, then
 * locks, fills and unlocks it, and has to release it through here so that the live-buffer count
 * stays right.
 */
#include "sky/CSkyBuffers.h"

#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

D3DWrapper* GetSkyWrapper()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    return pWrapper != nullptr && pWrapper->m_pDevice != nullptr ? pWrapper : nullptr;
}

IDirect3DDevice9* GetSkyDevice()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    return pWrapper != nullptr ? pWrapper->m_pDevice : nullptr;
}

// *ppBuffer must hold null or a live buffer on entry. An existing buffer also gives true, without
// its size being compared to nBytes, so true does not mean new.
bool CreateSkyVertexBuffer(uint32_t nBytes, uint32_t dwFVF, IDirect3DVertexBuffer9** ppBuffer)
{
    if (*ppBuffer != nullptr)
        return true;
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr ||
        FAILED(pWrapper->m_pDevice->CreateVertexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, dwFVF,
                                                       D3DPOOL_DEFAULT, ppBuffer)))
    {
        *ppBuffer = nullptr;
        return false;
    }
    ++pWrapper->m_nDeviceBuffers;
    return true;
}

bool CreateSkyIndexBuffer(uint32_t nBytes, IDirect3DIndexBuffer9** ppBuffer)
{
    if (*ppBuffer != nullptr)
        return true;
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr ||
        FAILED(pWrapper->m_pDevice->CreateIndexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                      D3DFMT_INDEX16, D3DPOOL_DEFAULT, ppBuffer)))
    {
        *ppBuffer = nullptr;
        return false;
    }
    ++pWrapper->m_nDeviceBuffers;
    return true;
}

namespace
{
template <typename TBuffer>
void ReleaseCounted(TBuffer** ppBuffer)
{
    if (*ppBuffer == nullptr)
        return;
    (*ppBuffer)->Release();
    *ppBuffer = nullptr;
    // Reads the global itself and not GetSkyWrapper, so the count still falls when the wrapper has
    // no device.
    if (g_pD3DWrapper != nullptr)
        --g_pD3DWrapper->m_nDeviceBuffers;
}
} // namespace

void ReleaseSkyBuffer(IDirect3DVertexBuffer9** ppBuffer)
{
    ReleaseCounted(ppBuffer);
}

void ReleaseSkyBuffer(IDirect3DIndexBuffer9** ppBuffer)
{
    ReleaseCounted(ppBuffer);
}

IDirect3DTexture9* LoadSkyTexture(const char* pszName)
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr || pszName == nullptr || *pszName == '\0')
        return nullptr;
    return pWrapper->LoadTexture(pszName);
}

void ReleaseSkyTexture(IDirect3DTexture9** ppTexture)
{
    if (*ppTexture != nullptr)
        (*ppTexture)->Release();
    *ppTexture = nullptr;
}

// Discard drops the old contents, so the caller has to write every vertex it will draw and then
// call Unlock.
void* LockSkyBuffer(IDirect3DVertexBuffer9* pBuffer)
{
    void* pData = nullptr;
    if (pBuffer == nullptr || FAILED(pBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD)))
        return nullptr;
    return pData;
}
