#pragma once

// A surface: one level of a texture (it keeps its texture alive), the device's back buffer, or
// an off-screen plain surface with its own memory. Internal to the device implementations.

#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CD3D9TextureData.h"

namespace Platform
{

class CD3D9Surface : public TD3D9Resource<IDirect3DSurface9>
{
public:
    enum ESurfaceKind
    {
        eskLevel,
        eskBackBuffer,
        eskOffscreen,
    };

    // Level nLevel of face nFace of a texture; adds a reference to pContainer.
    CD3D9Surface(CD3D9DeviceBase* pDevice, IDirect3DBaseTexture9* pContainer,
                 CD3D9ResourceCore* pContainerCore, uint32_t nFace, uint32_t nLevel);
    // The back buffer (its memory is filled at each lock) or an off-screen surface (call
    // InitOffscreen before use).
    CD3D9Surface(CD3D9DeviceBase* pDevice, ESurfaceKind kind, D3DPOOL pool, uint32_t dwUsage);

    bool InitOffscreen(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format);

    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) override;
    HRESULT UnlockRect() override;

    ESurfaceKind GetKind() const { return m_Kind; }
    uint32_t GetFace() const { return m_nFace; }
    uint32_t GetLevel() const { return m_nLevel; }
    // The texture of a level surface; null for the others.
    CD3D9ResourceCore* GetContainerCore() const { return m_pContainerCore; }
    // The memory the surface reads and writes: the texture's for a level, its own otherwise.
    CD3D9TextureData* GetTextureData() override;
    uint32_t GetWidth();
    uint32_t GetHeight();
    D3DFORMAT GetFormat();

protected:
    ~CD3D9Surface() override;

private:
    ESurfaceKind m_Kind;
    IDirect3DBaseTexture9* m_pContainer = nullptr;
    CD3D9ResourceCore* m_pContainerCore = nullptr;
    uint32_t m_nFace = 0;
    uint32_t m_nLevel = 0;
    CD3D9TextureData m_OwnData;
};

} // namespace Platform
