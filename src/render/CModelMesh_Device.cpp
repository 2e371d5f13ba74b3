// The mesh's ties to the rest of the renderer: textures, shared device buffers and the model
// manager's table. Everything here is skipped while the application has no wrapper or model
// manager (tests and tools read meshes without them).

#include "render/CModelMesh.h"

#include "platform/d3d9/D3D9.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cstring>

namespace
{

CModelManager* GetModelManager()
{
    return g_pModelManager;
}

D3DWrapper* GetWrapper()
{
    return g_pD3DWrapper;
}

} // namespace

// The device ranges are given back while the vertex and index counts can still be asked; the
// members die only after this body. A mesh flagged MESH_PRIVATE leaves the manager's table alone.
CModelMesh::~CModelMesh()
{
    ReleaseTextures();
    ReleaseDeviceData();
    if ((m_dwFlags & MESH_PRIVATE) == 0)
        if (CModelManager* pManager = GetModelManager())
            pManager->RemoveMesh(this);
}

// The texture pointers are overwritten without a release, so ReleaseTextures must come before a
// second call. Without bBump the bump pointers stay as they are.
void CModelMesh::LoadTextures(bool bBump)
{
    D3DWrapper* pWrapper = GetWrapper();
    if (pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    for (SMeshPart& part : m_aParts)
    {
        // A missing texture becomes the default texture; a missing bump texture leaves none.
        part.m_pTexture = pWrapper->LoadTexture(part.m_strTexture.GetString());
        if (bBump)
            part.m_pBumpTexture =
                pWrapper->LoadTexture(GetBumpTextureName(part.m_strTexture.GetString()).GetString(), true);
    }
}

// The pointers are nulled after the release, so a second call, such as the destructor's after an
// explicit one, releases nothing twice.
void CModelMesh::ReleaseTextures()
{
    for (SMeshPart& part : m_aParts)
    {
        if (part.m_pTexture != nullptr)
            part.m_pTexture->Release();
        if (part.m_pBumpTexture != nullptr)
            part.m_pBumpTexture->Release();
        part.m_pTexture = nullptr;
        part.m_pBumpTexture = nullptr;
    }
}

// Copies the mesh's vertices and indices into ranges of the manager's shared buffers. m_bUploaded
// stops a second call from taking new ranges and losing the numbers of the old ones.
void CModelMesh::UploadDeviceData()
{
    CModelManager* pManager = GetModelManager();
    if (pManager == nullptr || m_bUploaded || m_aVertices.empty())
        return;
    const int nVertices = GetVertexCount();
    const int nIndices = GetIndexCount();
    IDirect3DVertexBuffer9* pVertexBuffer =
        pManager->AllocVertices(nVertices, m_nVertexBuffer, m_nFirstDeviceVertex);
    void* pData = nullptr;
    // Lock wants bytes while AllocVertices hands out a vertex number, so offset and length are
    // both scaled. Only this mesh's range is locked, because other meshes share the buffer.
    if (pVertexBuffer != nullptr &&
        SUCCEEDED(pVertexBuffer->Lock(uint32_t(m_nFirstDeviceVertex) * GeometryFormat::MESH_VERTEX_BYTES,
                                      uint32_t(nVertices) * GeometryFormat::MESH_VERTEX_BYTES, &pData, 0)))
    {
        std::memcpy(pData, m_aVertices.data(), size_t(nVertices) * GeometryFormat::MESH_VERTEX_BYTES);
        pVertexBuffer->Unlock();
    }
    if (nIndices != 0)
    {
        IDirect3DIndexBuffer9* pIndexBuffer =
            pManager->AllocIndices(nIndices, m_nIndexBuffer, m_nFirstDeviceIndex);
        if (pIndexBuffer != nullptr &&
            SUCCEEDED(pIndexBuffer->Lock(uint32_t(m_nFirstDeviceIndex) * GeometryFormat::MESH_INDEX_BYTES,
                                         uint32_t(nIndices) * GeometryFormat::MESH_INDEX_BYTES, &pData, 0)))
        {
            std::memcpy(pData, m_anIndices.data(), size_t(nIndices) * GeometryFormat::MESH_INDEX_BYTES);
            pIndexBuffer->Unlock();
        }
    }
    m_bUploaded = true;
}

// The ranges are queued for freeing, not freed here. The counts are asked again, so they must
// still be those of the upload, or a range of the wrong size goes back.
void CModelMesh::ReleaseDeviceData()
{
    if (!m_bUploaded)
        return;
    m_bUploaded = false;
    CModelManager* pManager = GetModelManager();
    if (pManager == nullptr)
        return;
    pManager->QueueVertexFree(m_nVertexBuffer, m_nFirstDeviceVertex, GetVertexCount());
    // A mesh without indices never got an index range in UploadDeviceData, so there is none to
    // return.
    if (GetIndexCount() != 0)
        pManager->QueueIndexFree(m_nIndexBuffer, m_nFirstDeviceIndex, GetIndexCount());
}
