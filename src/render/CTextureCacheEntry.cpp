#include "render/CTextureCacheEntry.h"

#include "platform/d3d9/D3D9Formats.h"
#include "render/D3DWrapper.h"

uint32_t GetSurfaceSize(const D3DSURFACE_DESC& desc)
{
    switch (desc.Format)
    {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return static_cast<uint32_t>(Platform::GetLevelBytes(desc.Format, desc.Width, desc.Height));
    default:
        return 0;
    }
}

int GetTextureCounterSlot(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
        return 0;
    case D3DFMT_A8R8G8B8:
        return 1;
    case D3DFMT_DXT1:
        return 2;
    case D3DFMT_DXT5:
        return 3;
    default:
        return -1;
    }
}

CTextureCacheEntry::CTextureCacheEntry(D3DWrapper* pOwner, const CStr& strName, IDirect3DTexture9* pTexture,
                                       D3DFORMAT format, uint32_t nBytes)
    : CTextureCacheRecord(pOwner, strName), m_pTexture(pTexture), m_Format(format), m_nBytes(nBytes)
{
    const int nSlot = GetTextureCounterSlot(format);
    if (nSlot >= 0)
    {
        ++m_pOwner->m_anTextureCounters[nSlot * 2];
        m_pOwner->m_anTextureCounters[nSlot * 2 + 1] += nBytes;
    }
}

CTextureCacheEntry::~CTextureCacheEntry()
{
    RemoveFromTable(m_pOwner->m_TextureCache, this);
    const int nSlot = GetTextureCounterSlot(m_Format);
    if (nSlot >= 0)
    {
        --m_pOwner->m_anTextureCounters[nSlot * 2];
        m_pOwner->m_anTextureCounters[nSlot * 2 + 1] -= m_nBytes;
    }
}
