/*
 * Gives three kinds of surface one interface by choosing, on m_Kind, where size, format and memory
 * come from. A texture level forwards to its container's texture data, a back buffer asks the
 * device, and an off-screen surface uses m_OwnData alone. Locks and unlocks take the same route,
 * so each unlock reaches the memory its lock opened. A back buffer depends on a live device and
 * answers with zeros or an error once that has gone.
 */
#include "platform/d3d9/CD3D9Surface.h"

#include "platform/d3d9/CD3D9DeviceBase.h"

namespace Platform
{

// pContainer and pContainerCore are two views of one texture. Only the first is counted, and that
// reference keeps both pointers valid; neither may be null.
CD3D9Surface::CD3D9Surface(CD3D9DeviceBase* pDevice, IDirect3DBaseTexture9* pContainer,
                           CD3D9ResourceCore* pContainerCore, uint32_t nFace, uint32_t nLevel)
    : TD3D9Resource<IDirect3DSurface9>(pDevice, D3DRTYPE_SURFACE, pContainerCore->GetPool(),
                                       pContainerCore->GetUsage()),
      m_Kind(eskLevel), m_pContainer(pContainer), m_pContainerCore(pContainerCore), m_nFace(nFace),
      m_nLevel(nLevel)
{
    m_pContainer->AddRef();
}

CD3D9Surface::CD3D9Surface(CD3D9DeviceBase* pDevice, ESurfaceKind kind, D3DPOOL pool, uint32_t dwUsage)
    : TD3D9Resource<IDirect3DSurface9>(pDevice, D3DRTYPE_SURFACE, pool, dwUsage), m_Kind(kind)
{
}

CD3D9Surface::~CD3D9Surface()
{
    if (m_Kind == eskLevel)
    {
        // Forget first: releasing the container may destroy it and its memory.
        m_pContainerCore->GetTextureData()->ForgetSurface(m_nFace, m_nLevel);
        m_pContainer->Release();
    }
    else if (m_Kind == eskBackBuffer && GetOwner())
    {
        GetOwner()->ForgetBackBufferSurface(this);
    }
}

bool CD3D9Surface::InitOffscreen(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format)
{
    // Off-screen memory is addressed as face 0, level 0, which matches the defaults of m_nFace and
    // m_nLevel.
    return m_OwnData.Init(nWidth, nHeight, 1, 1, format);
}

CD3D9TextureData* CD3D9Surface::GetTextureData()
{
    // For a back buffer this is m_OwnData, whose contents are only meaningful around a lock.
    return m_Kind == eskLevel ? m_pContainerCore->GetTextureData() : &m_OwnData;
}

uint32_t CD3D9Surface::GetWidth()
{
    // The size is read from the present parameters on each call, not stored, so it follows any
    // change the device makes to them.
    if (m_Kind == eskBackBuffer)
    {
        return GetOwner() ? GetOwner()->GetPresentParameters().BackBufferWidth : 0;
    }
    return GetTextureData()->GetWidth(m_nLevel);
}

uint32_t CD3D9Surface::GetHeight()
{
    if (m_Kind == eskBackBuffer)
    {
        return GetOwner() ? GetOwner()->GetPresentParameters().BackBufferHeight : 0;
    }
    return GetTextureData()->GetHeight(m_nLevel);
}

D3DFORMAT CD3D9Surface::GetFormat()
{
    if (m_Kind == eskBackBuffer)
    {
        return GetOwner() ? GetOwner()->GetPresentParameters().BackBufferFormat : D3DFMT_UNKNOWN;
    }
    return GetTextureData()->GetFormat();
}

HRESULT CD3D9Surface::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
    {
        return D3DERR_INVALIDCALL;
    }
    pDesc->Format = GetFormat();
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = GetUsage();
    pDesc->Pool = GetPool();
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->MultiSampleQuality = 0;
    // Only a back buffer with a live device reports its own multisample type. Without the device
    // the call still succeeds, with size 0 by 0 and D3DFMT_UNKNOWN.
    if (m_Kind == eskBackBuffer && GetOwner())
    {
        pDesc->MultiSampleType = GetOwner()->GetPresentParameters().MultiSampleType;
    }
    pDesc->Width = GetWidth();
    pDesc->Height = GetHeight();
    return D3D_OK;
}

HRESULT CD3D9Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags)
{
    switch (m_Kind)
    {
    // The container's core goes along with face and level, since the texture data is locked on
    // behalf of the texture, not of this surface.
    case eskLevel:
        return m_pContainerCore->GetTextureData()->LockLevel(*m_pContainerCore, m_nFace, m_nLevel,
                                                             pLockedRect, pRect, dwFlags);
    case eskBackBuffer:
        if (!GetOwner())
        {
            return D3DERR_INVALIDCALL;
        }
        // The device does the lock but works on this surface's m_OwnData, so UnlockRect must hand
        // it the same object.
        return GetOwner()->LockBackBuffer(m_OwnData, pLockedRect, pRect, dwFlags);
    // Off-screen surfaces leave the switch and lock their own memory below, without consulting the
    // device.
    case eskOffscreen:
        break;
    }
    return m_OwnData.Lock(0, 0, pLockedRect, pRect, dwFlags);
}

HRESULT CD3D9Surface::UnlockRect()
{
    switch (m_Kind)
    {
    case eskLevel:
        return m_pContainerCore->GetTextureData()->UnlockLevel(*m_pContainerCore, m_nFace, m_nLevel);
    case eskBackBuffer:
        // A back buffer locked before the device went away can no longer be unlocked through it,
        // and the call fails.
        if (!GetOwner())
        {
            return D3DERR_INVALIDCALL;
        }
        return GetOwner()->UnlockBackBuffer(m_OwnData);
    case eskOffscreen:
        break;
    }
    return m_OwnData.Unlock(0, 0, nullptr, nullptr);
}

} // namespace Platform
