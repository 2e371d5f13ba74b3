// Segment tests against a model instance's present pose, and hit records that follow the animated
// surface afterwards.

#include "render/CModel.h"

#include "core/CBinaryFile.h"
#include "core/DxtDecoder.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/ModelBounds.h"
#include "render/SModelHit.h"
#include "render/SegmentTriangle.h"

#include <cmath>
#include <vector>

using GeometryFormat::SMeshVertex;
using SegmentTriangle::NormalizedOrZero;

namespace
{

// Texels with less alpha than this are holes for the alpha test.
constexpr uint32_t MIN_HIT_ALPHA = 10;

// Positions of the full-detail level for tests that fill a hit record, shared by every instance.
// It grows to the largest mesh tested: a fixed size would write past its end on a larger mesh.
std::vector<CVector3> g_aHitScratch;

int WrapTexel(float f, int nSize)
{
    const long n = std::lrint(f);
    const long m = n % nSize;
    return int(m < 0 ? m + nSize : m);
}

} // namespace

CMatrix3 MakeTriangleFrame(const CVector3& p0, const CVector3& p1, const CVector3& p2)
{
    const CVector3 a = NormalizedOrZero(p1 - p0);
    const CVector3 n = NormalizedOrZero(a.Cross(p2 - p0));
    CMatrix3 m;
    m.SetRow(0, a);
    m.SetRow(1, n);
    m.SetRow(2, a.Cross(n));
    return m;
}

bool SModelHit::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadInt(m_nOwnerId, bSave) && file.SaveLoadInt(m_nModelIndex, bSave) &&
           file.SaveLoadInt(m_nMeshSet, bSave) && file.SaveLoadInt(m_nPart, bSave) &&
           file.SaveLoadInt(m_nIndex, bSave) && file.SaveLoadValue(m_fU, bSave) &&
           file.SaveLoadValue(m_fV, bSave) && file.SaveLoadValue(m_mFrame, bSave);
}

CModelMesh* CModel::GetCoarsestLodMesh() const
{
    const int nLevels = m_pTemplate->GetLevelCount(m_nMeshSet);
    return nLevels > 0 ? m_pTemplate->GetLevels(m_nMeshSet)[nLevels - 1].m_pMesh : nullptr;
}

void CModel::UpdatePaletteSkin(const SMeshPart& part)
{
    for (uint16_t nNode : part.m_anPalette)
        if (int(nNode) < m_pTemplate->GetNodeCount())
            GetNodeSkinMatrix(nNode);
}

CVector3 CModel::GetSkinnedVertex(const CModelMesh& mesh, const SMeshPart& part, int nVertex)
{
    const SMeshVertex& vertex = mesh.GetVertices()[size_t(nVertex)];
    auto skin = [&](int nBone) -> CVector3
    {
        // Palette entries the skeleton lacks stay at the bind pose (as the drawing does).
        if (size_t(nBone) >= part.m_anPalette.size() || part.m_anPalette[size_t(nBone)] >= GetNodeCount())
            return vertex.m_vPosition;
        return GetNodeSkinMatrix(part.m_anPalette[size_t(nBone)]).TransformPoint(vertex.m_vPosition);
    };
    const float w = vertex.m_fWeight;
    return skin(vertex.m_anBones[0]) * w + skin(vertex.m_anBones[1]) * (1.0f - w);
}

void CModel::GetSkinnedTriangle(const CModelMesh& mesh, const SMeshPart& part, int nIndex, CVector3 aOut[3])
{
    const std::vector<uint16_t>& anIndices = mesh.GetIndices();
    for (int i = 0; i < 3; ++i)
        aOut[i] = GetSkinnedVertex(mesh, part, anIndices[size_t(nIndex + i)]);
}

void CModel::SkinMesh(const CModelMesh& mesh, CVector3* pPositions)
{
    // The skin transforms once per node, then every vertex of each part by its palette.
    const int nNodes = GetNodeCount();
    SMatrix34 aSkin[CModelTemplate::MAX_NODES];
    for (int n = 0; n < nNodes; ++n)
        aSkin[n] = GetNodeSkinMatrix(n);
    const std::vector<SMeshVertex>& aVertices = mesh.GetVertices();
    for (const SMeshPart& part : mesh.GetParts())
        for (int v = part.m_nFirstVertex; v < part.m_nFirstVertex + part.m_nVertexCount; ++v)
            pPositions[v] = ModelBounds::SkinPosition(aVertices[size_t(v)], part, aSkin, nNodes);
}

bool CModel::AlphaRejects(const SMeshPart& part, const SMeshVertex* apVertices[3], float u, float v) const
{
    IDirect3DTexture9* pTexture = part.m_pTexture;
    if (pTexture == nullptr)
        return false;
    D3DSURFACE_DESC desc{};
    if (FAILED(pTexture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
        return false;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_DXT5)
        return false;
    const float fU = apVertices[0]->m_fU + u * (apVertices[1]->m_fU - apVertices[0]->m_fU) +
                     v * (apVertices[2]->m_fU - apVertices[0]->m_fU);
    const float fV = apVertices[0]->m_fV + u * (apVertices[1]->m_fV - apVertices[0]->m_fV) +
                     v * (apVertices[2]->m_fV - apVertices[0]->m_fV);
    if (!std::isfinite(fU) || !std::isfinite(fV))
        return false;
    const int x = WrapTexel(float(desc.Width) * fU + 0.5f, int(desc.Width));
    const int y = WrapTexel(float(desc.Height) * fV + 0.5f, int(desc.Height));

    // Every texture keeps its levels in memory: a read-only lock reads that copy and never
    // touches the device. A texture that cannot be read lets the hit stand.
    D3DLOCKED_RECT locked{};
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    const uint8_t* pBits = static_cast<const uint8_t*>(locked.pBits);
    uint32_t nAlpha = 255;
    if (desc.Format == D3DFMT_A8R8G8B8)
        nAlpha = pBits[size_t(y) * size_t(locked.Pitch) + size_t(x) * 4 + 3];
    else
    {
        // One 4x4 block of 16 bytes; the pitch is that of a row of blocks.
        uint32_t anPixels[16];
        DecodeDxtBlock(D3DFMT_DXT5, pBits + size_t(y / 4) * size_t(locked.Pitch) + size_t(x / 4) * 16,
                       anPixels);
        nAlpha = anPixels[(y % 4) * 4 + x % 4] >> 24;
    }
    pTexture->UnlockRect(0);
    return nAlpha < MIN_HIT_ALPHA;
}

bool CModel::IntersectSegment(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                              float* pFraction, CVector3* pNormal, int* pContour)
{
    return IntersectSegmentCore(vStart, vEnd, dwFlags, pFraction, pNormal, pContour, nullptr);
}

bool CModel::IntersectSegmentToRecord(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                                      SModelHit& hit)
{
    return IntersectSegmentCore(vStart, vEnd, dwFlags, nullptr, nullptr, nullptr, &hit);
}

bool CModel::IntersectSegmentCore(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                                  float* pFraction, CVector3* pNormal, int* pContour, SModelHit* pHit)
{
    if (dwFlags & isCONTOURS)
    {
        if (IntersectContours(vStart, vEnd, pFraction, pNormal, pContour))
            return true;
        if (pContour != nullptr)
            *pContour = -1;
    }

    const CModelMesh* pMesh = nullptr;
    const CVector3* pPositions = nullptr;
    if (pHit == nullptr)
    {
        pMesh = GetCoarsestLodMesh();
        if (pMesh == nullptr)
            return false;
        const int nCount = pMesh->GetVertexCount();
        if (m_pSkinnedPositions == nullptr || m_nSkinnedPositions != nCount)
        {
            FreeSkinnedPositions();
            m_pSkinnedPositions = new CVector3[size_t(nCount > 0 ? nCount : 1)];
            m_nSkinnedPositions = nCount;
        }
        RefreshDirtyPose(); // a pose change since the fill makes the cache stale
        if (!m_bSkinnedPositionsValid)
        {
            SkinMesh(*pMesh, m_pSkinnedPositions);
            m_bSkinnedPositionsValid = true;
        }
        pPositions = m_pSkinnedPositions;
    }
    else
    {
        pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
        if (pMesh == nullptr)
            return false;
        if (g_aHitScratch.size() < size_t(pMesh->GetVertexCount()))
            g_aHitScratch.resize(size_t(pMesh->GetVertexCount()));
        SkinMesh(*pMesh, g_aHitScratch.data());
        pPositions = g_aHitScratch.data();
    }

    const std::vector<uint16_t>& anIndices = pMesh->GetIndices();
    const std::vector<SMeshVertex>& aVertices = pMesh->GetVertices();
    const std::vector<SMeshPart>& aParts = pMesh->GetParts();
    float fBest = 2.0f;
    int nBestPart = -1;
    int nBestIndex = 0;
    float fBestU = 0.0f, fBestV = 0.0f;
    CVector3 aBest[3];
    for (size_t p = 0; p < aParts.size(); ++p)
    {
        const SMeshPart& part = aParts[p];
        const bool bAlpha = (dwFlags & isALPHA_TEST) != 0 && part.m_pTexture != nullptr;
        const int nEnd = part.m_nFirstIndex + part.m_nIndexCount - 2;
        for (int i = part.m_nFirstIndex; i < nEnd; i += 3)
        {
            const CVector3& p0 = pPositions[anIndices[size_t(i)]];
            const CVector3& p1 = pPositions[anIndices[size_t(i + 1)]];
            const CVector3& p2 = pPositions[anIndices[size_t(i + 2)]];
            float t = 0.0f, u = 0.0f, v = 0.0f;
            if (!SegmentTriangle::Intersect(vStart, vEnd, p0, p1, p2, t, u, v) || !(t < fBest))
                continue;
            if (bAlpha)
            {
                const SMeshVertex* apVertices[3] = {&aVertices[anIndices[size_t(i)]],
                                                    &aVertices[anIndices[size_t(i + 1)]],
                                                    &aVertices[anIndices[size_t(i + 2)]]};
                if (AlphaRejects(part, apVertices, u, v))
                    continue;
            }
            if (dwFlags & isANY_HIT)
                return true;
            fBest = t;
            nBestPart = int(p);
            nBestIndex = i;
            fBestU = u;
            fBestV = v;
            aBest[0] = p0;
            aBest[1] = p1;
            aBest[2] = p2;
            if (pNormal != nullptr)
                *pNormal = NormalizedOrZero((p1 - p0).Cross(p2 - p1));
        }
    }
    if (pFraction != nullptr)
        *pFraction = fBest;
    if (nBestPart < 0)
        return false;
    if (pHit != nullptr)
    {
        pHit->m_nOwnerId = m_pOwner != nullptr ? m_pOwner->GetOwnerThingId() : 0;
        pHit->m_nModelIndex = m_pOwner != nullptr ? m_pOwner->GetOwnerModelIndex(this) : -1;
        pHit->m_nMeshSet = m_nMeshSet;
        pHit->m_nPart = nBestPart;
        pHit->m_nIndex = nBestIndex;
        pHit->m_fU = fBestU;
        pHit->m_fV = fBestV;
        MakeTriangleFrame(aBest[0], aBest[1], aBest[2]).GetTransposed(pHit->m_mFrame);
    }
    return true;
}

bool CModel::GetHitTransform(const SModelHit& hit, CMatrix4& out)
{
    for (auto& row : out.m)
        for (float& f : row)
            f = 0.0f;
    if (hit.m_nMeshSet != m_nMeshSet)
        return false;
    const CModelMesh* pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
    // A record that does not fit the mesh (a damaged save) names no triangle.
    if (pMesh == nullptr || hit.m_nPart < 0 || hit.m_nPart >= pMesh->GetPartCount())
        return false;
    const SMeshPart& part = pMesh->GetParts()[size_t(hit.m_nPart)];
    if (hit.m_nIndex < part.m_nFirstIndex || hit.m_nIndex + 3 > part.m_nFirstIndex + part.m_nIndexCount)
        return false;
    UpdatePaletteSkin(part);
    CVector3 aP[3];
    GetSkinnedTriangle(*pMesh, part, hit.m_nIndex, aP);
    CMatrix3 r;
    Matrix3Multiply(r, hit.m_mFrame, MakeTriangleFrame(aP[0], aP[1], aP[2]));
    const CVector3 vPoint = aP[0] + (aP[1] - aP[0]) * hit.m_fU + (aP[2] - aP[0]) * hit.m_fV;
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 vRow = r.GetRow(i);
        out.m[i][0] = vRow.x;
        out.m[i][1] = vRow.y;
        out.m[i][2] = vRow.z;
    }
    out.m[3][0] = vPoint.x;
    out.m[3][1] = vPoint.y;
    out.m[3][2] = vPoint.z;
    out.m[3][3] = 1.0f;
    return true;
}
