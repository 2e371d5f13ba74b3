#pragma once

// A cube texture: six faces in the order positive x, negative x, positive y, negative y,
// positive z, negative z, each with its mip chain. Internal to the device implementations.

#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CD3D9TextureData.h"

namespace Platform
{

class CD3D9CubeTexture : public TD3D9Resource<IDirect3DCubeTexture9>
{
public:
    CD3D9CubeTexture(CD3D9DeviceBase* pDevice, D3DPOOL pool, uint32_t dwUsage)
        : TD3D9Resource<IDirect3DCubeTexture9>(pDevice, D3DRTYPE_CUBETEXTURE, pool, dwUsage)
    {
    }

    CD3D9TextureData* GetTextureData() override { return &m_Data; }

    uint32_t GetLevelCount() override { return m_Data.GetLevelCount(); }
    HRESULT GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc) override
    {
        return m_Data.GetLevelDesc(*this, nLevel, pDesc);
    }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t nLevel, IDirect3DSurface9** ppSurface) override
    {
        return m_Data.GetSurface(this, *this, face, nLevel, ppSurface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     uint32_t dwFlags) override
    {
        return m_Data.LockLevel(*this, face, nLevel, pLockedRect, pRect, dwFlags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t nLevel) override
    {
        return m_Data.UnlockLevel(*this, face, nLevel);
    }

    CD3D9TextureData m_Data;

protected:
    ~CD3D9CubeTexture() override = default;
};

} // namespace Platform
