/*
 * Presents one mip chain as a Direct3D texture. Calls pass straight to m_Data with face 0, the
 * only face a 2D texture has, and with the texture itself as owner, so that pool, usage and device
 * can be looked up. Whoever makes the texture must also run m_Data.Init: until then the level
 * count is 0 and level calls return D3DERR_INVALIDCALL.
 */
#pragma once

// A 2D texture with its mip chain. Internal to the device implementations.

#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CD3D9TextureData.h"

namespace Platform
{

class CD3D9Texture : public TD3D9Resource<IDirect3DTexture9>
{
public:
    CD3D9Texture(CD3D9DeviceBase* pDevice, D3DPOOL pool, uint32_t dwUsage)
        : TD3D9Resource<IDirect3DTexture9>(pDevice, D3DRTYPE_TEXTURE, pool, dwUsage)
    {
    }

    CD3D9TextureData* GetTextureData() override { return &m_Data; }

    uint32_t GetLevelCount() override { return m_Data.GetLevelCount(); }
    HRESULT GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc) override
    {
        return m_Data.GetLevelDesc(*this, nLevel, pDesc);
    }
    HRESULT GetSurfaceLevel(uint32_t nLevel, IDirect3DSurface9** ppSurface) override
    {
        // The texture goes in twice: as the container a surface reports and as the owner whose
        // pool and device it uses.
        return m_Data.GetSurface(this, *this, 0, nLevel, ppSurface);
    }
    HRESULT LockRect(uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     uint32_t dwFlags) override
    {
        return m_Data.LockLevel(*this, 0, nLevel, pLockedRect, pRect, dwFlags);
    }
    HRESULT UnlockRect(uint32_t nLevel) override { return m_Data.UnlockLevel(*this, 0, nLevel); }

    CD3D9TextureData m_Data;

protected:
    // Protected, so outside code cannot delete a reference-counted texture directly.
    ~CD3D9Texture() override = default;
};

} // namespace Platform
