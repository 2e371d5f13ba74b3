#include "landscape/CLandscape.h"
#include "landscape/TerrainMesh.h"
#include "platform/d3d9/D3D9.h"

#include <cstring>

namespace
{
// The work arrays of software vertex processing live as long as the program: they are large, and a
// device reset must not lose the remap records' all-0xFF state.
CVector3 s_aSourceVertices[TERRAIN_VERTEX_CAPACITY];
SVertexRemap s_aVertexRemap[TERRAIN_VERTEX_CAPACITY];
bool s_bRemapFilled = false;
// With hardware vertex processing the tessellation writes its positions into s_aSourceVertices
// (unused then) and the emission its indices here; only what a frame made goes to the device.
uint16_t s_awStagingIndices[TERRAIN_INDEX_CAPACITY];

template <class T>
void ReleaseBuffer(T*& pBuffer)
{
    if (pBuffer != nullptr)
        pBuffer->Release();
    pBuffer = nullptr;
}
} // namespace

CVector3* GetTerrainStagingVertices()
{
    return s_aSourceVertices;
}

uint16_t* GetTerrainStagingIndices()
{
    return s_awStagingIndices;
}

void CLandscape::SetDevice(IDirect3DDevice9* pDevice, bool bSoftwareVertexProcessing)
{
    if (pDevice != m_pDevice)
        OnDeviceLost();
    m_pDevice = pDevice;
    g_bSoftwareVertexProcessing = pDevice != nullptr && bSoftwareVertexProcessing ? 1 : 0;
    if (g_bSoftwareVertexProcessing)
    {
        if (!s_bRemapFilled)
        {
            std::memset(s_aVertexRemap, 0xFF, sizeof(s_aVertexRemap));
            s_bRemapFilled = true;
        }
        g_pSourceVertices = s_aSourceVertices;
        g_pVertexRemap = s_aVertexRemap;
    }
    else
    {
        g_pSourceVertices = nullptr;
        g_pVertexRemap = nullptr;
    }
}

void CLandscape::OnDeviceReset()
{
    if (m_pDevice == nullptr)
        return;
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    m_pDevice->GetDeviceCaps(&caps);
    const uint32_t nTextures = caps.MaxSimultaneousTextures;
    m_nTextureLayers = nTextures < 2 ? 1 : 2;
    m_nTextureStages = nTextures >= 3 ? 3 : (nTextures == 2 ? 2 : 1);
    m_bSingleTexture = m_nTextureStages == 1 ? 1 : 0;

    const bool bSoftware = g_bSoftwareVertexProcessing != 0;
    // A buffer that cannot be made stays null: the frame's tessellation then finds nothing to lock
    // and draws no terrain.
    if (m_pPositionBuffer == nullptr)
    {
        const uint32_t dwUsage = bSoftware ? D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING
                                           : D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
        // Software processing writes and reads the whole buffer in place.
        if (bSoftware)
            m_nPositionCapacity = TERRAIN_VERTEX_CAPACITY;
        if (m_pDevice->CreateVertexBuffer(m_nPositionCapacity * sizeof(CVector3), dwUsage, D3DFVF_XYZ,
                                          bSoftware ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT,
                                          &m_pPositionBuffer) != D3D_OK)
            m_pPositionBuffer = nullptr;
    }
    if (m_pIndexBuffer == nullptr &&
        m_pDevice->CreateIndexBuffer(m_nIndexCapacity * sizeof(uint16_t),
                                     D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                     &m_pIndexBuffer) != D3D_OK)
        m_pIndexBuffer = nullptr;
    if (!bSoftware)
        return;
    if (m_pTransformedBuffer == nullptr)
    {
        // The single-texture passes read the transformed buffer back to fill the diffuse one.
        uint32_t dwUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING;
        if (!m_bSingleTexture)
            dwUsage |= D3DUSAGE_WRITEONLY;
        if (m_pDevice->CreateVertexBuffer(TERRAIN_TRANSFORMED_BUFFER_BYTES, dwUsage,
                                          D3DFVF_XYZRHW | D3DFVF_TEX2, D3DPOOL_DEFAULT,
                                          &m_pTransformedBuffer) != D3D_OK)
            m_pTransformedBuffer = nullptr;
    }
    if (m_bSingleTexture && m_pDiffuseBuffer == nullptr &&
        m_pDevice->CreateVertexBuffer(
            TERRAIN_DIFFUSE_BUFFER_BYTES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING,
            D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, D3DPOOL_DEFAULT, &m_pDiffuseBuffer) != D3D_OK)
        m_pDiffuseBuffer = nullptr;
}

void CLandscape::OnDeviceLost()
{
    if (m_bPositionBufferLocked && m_pPositionBuffer != nullptr)
        m_pPositionBuffer->Unlock();
    m_bPositionBufferLocked = 0;
    g_pVertexWrite = nullptr;
    ReleaseBuffer(m_pPositionBuffer);
    m_dFillTime = -1.0;
    ReleaseBuffer(m_pIndexBuffer);
    ReleaseBuffer(m_pTransformedBuffer);
    ReleaseBuffer(m_pDiffuseBuffer);
}

namespace
{
// Copies nCount elements of nStride bytes into pBuffer, first replacing it by one of a doubled
// capacity (at most nMost, made by create) where they do not fit.
template <class TBuffer, class TCreate>
bool UploadStaged(TBuffer*& pBuffer, uint32_t& nCapacity, uint32_t nMost, const void* pData, uint32_t nCount,
                  uint32_t nStride, TCreate create)
{
    if (pBuffer == nullptr)
        return false;
    if (nCount > nCapacity)
    {
        uint32_t nGrown = nCapacity;
        while (nGrown < nCount && nGrown < nMost)
            nGrown = nGrown * 2 < nMost ? nGrown * 2 : nMost;
        TBuffer* pGrown = nullptr;
        if (nCount > nGrown || !create(nGrown * nStride, &pGrown) || pGrown == nullptr)
            return false;
        ReleaseBuffer(pBuffer);
        pBuffer = pGrown;
        nCapacity = nGrown;
    }
    void* pLocked = nullptr;
    if (pBuffer->Lock(0, 0, &pLocked, D3DLOCK_DISCARD) != D3D_OK || pLocked == nullptr)
        return false;
    std::memcpy(pLocked, pData, static_cast<size_t>(nCount) * nStride);
    pBuffer->Unlock();
    return true;
}
} // namespace

bool CLandscape::UploadPositions(const CVector3* pVertices, uint32_t nCount)
{
    IDirect3DDevice9* pDevice = m_pDevice;
    return pDevice != nullptr &&
           UploadStaged(m_pPositionBuffer, m_nPositionCapacity, uint32_t(TERRAIN_VERTEX_CAPACITY), pVertices,
                        nCount, uint32_t(sizeof(CVector3)),
                        [pDevice](uint32_t nBytes, IDirect3DVertexBuffer9** ppBuffer)
                        {
                            return pDevice->CreateVertexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                               D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                                               ppBuffer) == D3D_OK;
                        });
}

bool CLandscape::UploadIndices(const uint16_t* pIndices, uint32_t nCount)
{
    IDirect3DDevice9* pDevice = m_pDevice;
    return pDevice != nullptr &&
           UploadStaged(m_pIndexBuffer, m_nIndexCapacity, uint32_t(TERRAIN_INDEX_CAPACITY), pIndices, nCount,
                        uint32_t(sizeof(uint16_t)),
                        [pDevice](uint32_t nBytes, IDirect3DIndexBuffer9** ppBuffer)
                        {
                            return pDevice->CreateIndexBuffer(nBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                              D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                              ppBuffer) == D3D_OK;
                        });
}
