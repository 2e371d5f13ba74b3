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
// The next capacity that holds nCount: doublings of nCapacity, at most nMost.
uint32_t GrownCapacity(uint32_t nCapacity, uint32_t nCount, uint32_t nMost)
{
    while (nCapacity < nCount && nCapacity < nMost)
        nCapacity = nCapacity * 2 < nMost ? nCapacity * 2 : nMost;
    return nCapacity;
}
} // namespace

bool CLandscape::UploadPositions(const CVector3* pVertices, uint32_t nCount)
{
    if (m_pDevice == nullptr || m_pPositionBuffer == nullptr)
        return false;
    if (nCount > m_nPositionCapacity)
    {
        const uint32_t nCapacity =
            GrownCapacity(m_nPositionCapacity, nCount, uint32_t(TERRAIN_VERTEX_CAPACITY));
        IDirect3DVertexBuffer9* pBuffer = nullptr;
        if (nCount > nCapacity ||
            m_pDevice->CreateVertexBuffer(nCapacity * sizeof(CVector3), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZ, D3DPOOL_DEFAULT, &pBuffer) != D3D_OK ||
            pBuffer == nullptr)
            return false;
        ReleaseBuffer(m_pPositionBuffer);
        m_pPositionBuffer = pBuffer;
        m_nPositionCapacity = nCapacity;
    }
    void* pData = nullptr;
    if (m_pPositionBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD) != D3D_OK || pData == nullptr)
        return false;
    std::memcpy(pData, pVertices, nCount * sizeof(CVector3));
    m_pPositionBuffer->Unlock();
    return true;
}

bool CLandscape::UploadIndices(const uint16_t* pIndices, uint32_t nCount)
{
    if (m_pDevice == nullptr || m_pIndexBuffer == nullptr)
        return false;
    if (nCount > m_nIndexCapacity)
    {
        const uint32_t nCapacity = GrownCapacity(m_nIndexCapacity, nCount, uint32_t(TERRAIN_INDEX_CAPACITY));
        IDirect3DIndexBuffer9* pBuffer = nullptr;
        if (nCount > nCapacity ||
            m_pDevice->CreateIndexBuffer(nCapacity * sizeof(uint16_t), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT, &pBuffer) != D3D_OK ||
            pBuffer == nullptr)
            return false;
        ReleaseBuffer(m_pIndexBuffer);
        m_pIndexBuffer = pBuffer;
        m_nIndexCapacity = nCapacity;
    }
    void* pData = nullptr;
    if (m_pIndexBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD) != D3D_OK || pData == nullptr)
        return false;
    std::memcpy(pData, pIndices, nCount * sizeof(uint16_t));
    m_pIndexBuffer->Unlock();
    return true;
}
