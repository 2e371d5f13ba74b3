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

#include <algorithm>
#include <cmath>
#include <utility>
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

// Rounds to the nearest texel and wraps it into [0, nSize). The remainder takes the sign of n, so
// negatives are lifted by one size: for 64 texels, 65 becomes 1 and -1 becomes 63.
int WrapTexel(float f, int nSize)
{
    const long n = std::lrint(f);
    const long m = n % nSize;
    return int(m < 0 ? m + nSize : m);
}

// The picking cache keeps, after the skinned positions, a box around every run of this many
// triangles of a part: a segment that passes a box by tests none of its triangles.
constexpr int CHUNK_INDICES = 16 * 3;

// The runs of a part's triangles, as the segment test walks them.
int CountChunks(const std::vector<SMeshPart>& aParts)
{
    // The loop bounds must match those in FillChunkBoxes and IntersectSegmentCore, or boxes and
    // runs fall out of step. A part of 100 indices from 0 has runs at 0, 48 and 96, holding 16, 16
    // and 1 triangles; the odd last index is ignored.
    int nChunks = 0;
    for (const SMeshPart& part : aParts)
        for (int c = part.m_nFirstIndex; c < part.m_nFirstIndex + part.m_nIndexCount - 2; c += CHUNK_INDICES)
            ++nChunks;
    return nChunks;
}

// Two corners per run. The margin covers the edge tolerance of the triangle test and the rounding
// of the box test, so a box never turns away a triangle the test would hit.
void FillChunkBoxes(const std::vector<SMeshPart>& aParts, const std::vector<uint16_t>& anIndices,
                    const CVector3* pPositions, CVector3* pBoxes)
{
    // Boxes are written part by part and run by run, with no index of their own; the segment test
    // finds them by walking in the same order.
    for (const SMeshPart& part : aParts)
    {
        const int nEnd = part.m_nFirstIndex + part.m_nIndexCount - 2;
        for (int c = part.m_nFirstIndex; c < nEnd; c += CHUNK_INDICES)
        {
            const int nChunkEnd = std::min(nEnd, c + CHUNK_INDICES);
            CVector3 vMin = pPositions[anIndices[size_t(c)]];
            CVector3 vMax = vMin;
            for (int i = c; i < nChunkEnd; i += 3)
                for (int k = 0; k < 3; ++k)
                {
                    const CVector3& p = pPositions[anIndices[size_t(i + k)]];
                    // fmin and fmax prefer the number when one operand is NaN, so a single bad
                    // coordinate does not spoil the run's box.
                    vMin = CVector3(std::fmin(vMin.x, p.x), std::fmin(vMin.y, p.y), std::fmin(vMin.z, p.z));
                    vMax = CVector3(std::fmax(vMax.x, p.x), std::fmax(vMax.y, p.y), std::fmax(vMax.z, p.z));
                }
            const CVector3 vSize = vMax - vMin;
            // The largest absolute coordinate of the box. Float rounding grows with distance from
            // the origin, so the margin must grow with it as well as with the box: size 2 at reach
            // 100 gives 0.001 + 0.102 = 0.103.
            const float fReach = std::fmax(std::fmax(std::fabs(vMin.x), std::fabs(vMax.x)),
                                           std::fmax(std::fmax(std::fabs(vMin.y), std::fabs(vMax.y)),
                                                     std::fmax(std::fabs(vMin.z), std::fabs(vMax.z))));
            const float fMargin =
                0.001f + 0.001f * (std::fmax(std::fmax(vSize.x, vSize.y), vSize.z) + fReach);
            *pBoxes++ = vMin - CVector3(fMargin, fMargin, fMargin);
            *pBoxes++ = vMax + CVector3(fMargin, fMargin, fMargin);
        }
    }
}

// True only when the segment surely passes the box by; anything not finite keeps the box.
bool SegmentMissesBox(const CVector3& s, const CVector3& e, const CVector3& vMin, const CVector3& vMax)
{
    // The stretch of the segment inside all slabs so far, as fractions of its length. Each axis
    // narrows it, and the box is missed once it is empty: x allowing 0.4 to 0.6 and y 0.7 to 0.9
    // leaves enter 0.7 past exit 0.6.
    float fEnter = 0.0f;
    float fExit = 1.0f;
    const float aS[3] = {s.x, s.y, s.z};
    const float aD[3] = {e.x - s.x, e.y - s.y, e.z - s.z};
    const float aMin[3] = {vMin.x, vMin.y, vMin.z};
    const float aMax[3] = {vMax.x, vMax.y, vMax.z};
    for (int k = 0; k < 3; ++k)
    {
        // A segment that does not move along this axis would divide by zero; its start alone
        // decides whether it lies within the slab.
        if (aD[k] == 0.0f)
        {
            if (aS[k] < aMin[k] || aS[k] > aMax[k])
                return true;
            continue;
        }
        float t0 = (aMin[k] - aS[k]) / aD[k];
        float t1 = (aMax[k] - aS[k]) / aD[k];
        if (t0 > t1)
            std::swap(t0, t1);
        // Comparisons with NaN are false, so such a value moves neither limit and cannot by itself
        // cause a miss.
        if (t0 > fEnter)
            fEnter = t0;
        if (t1 < fExit)
            fExit = t1;
    }
    return fEnter > fExit;
}

} // namespace

// The rows are the unit first edge, the unit normal and their cross product, so for a proper
// triangle they are perpendicular and of length one. Corner order matters: a hit record and its
// later transform must build the frame from the same order for the two to be compared.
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
    // The order of the fields is the saved layout, the same for writing and reading. The chain
    // stops at the first failure, so the later fields then keep what they held.
    return file.SaveLoadInt(m_nOwnerId, bSave) && file.SaveLoadInt(m_nModelIndex, bSave) &&
           file.SaveLoadInt(m_nMeshSet, bSave) && file.SaveLoadInt(m_nPart, bSave) &&
           file.SaveLoadInt(m_nIndex, bSave) && file.SaveLoadValue(m_fU, bSave) &&
           file.SaveLoadValue(m_fV, bSave) && file.SaveLoadValue(m_mFrame, bSave);
}

// Levels run from full detail at 0 to the coarsest at the end. Tests that need no hit record use
// this one, having fewer demands on the exact triangle.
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

// A vertex follows two bones, with weight w on the first and the remaining 1 - w on the second.
// Its bone numbers index the part's palette, which in turn names the node, so the vertex must be
// skinned with the part it belongs to.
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

// Results are stored by mesh-wide vertex number, so the mesh's index list works on them directly.
// pPositions needs room for all of the mesh's vertices, and those that belong to no part are not
// written.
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

// Tells whether the hit fell on a hole of the texture. Whatever cannot be judged, such as a
// missing texture or another pixel format, gives false and the hit stands.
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
    // Texture coordinates at the hit point: u weighs the way from corner 0 to corner 1, v the way
    // from corner 0 to corner 2, the same as for positions.
    const float fU = apVertices[0]->m_fU + u * (apVertices[1]->m_fU - apVertices[0]->m_fU) +
                     v * (apVertices[2]->m_fU - apVertices[0]->m_fU);
    const float fV = apVertices[0]->m_fV + u * (apVertices[1]->m_fV - apVertices[0]->m_fV) +
                     v * (apVertices[2]->m_fV - apVertices[0]->m_fV);
    // A value that is not finite has no texel and must not reach the rounding to an integer.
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
    // In memory the pixel's bytes run blue, green, red, alpha, so alpha is the fourth.
    if (desc.Format == D3DFMT_A8R8G8B8)
        nAlpha = pBits[size_t(y) * size_t(locked.Pitch) + size_t(x) * 4 + 3];
    else
    {
        // One 4x4 block of 16 bytes; the pitch is that of a row of blocks.
        uint32_t anPixels[16];
        // Texel (6, 9) lies in block column 1 of block row 2, and there at place 1 * 4 + 2 = 6 of
        // the sixteen decoded pixels.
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

// Uses the full-detail level and skins it afresh on each call, while IntersectSegment works on the
// cached coarsest level. It costs more, so it is for hits whose triangle must be found again
// later.
bool CModel::IntersectSegmentToRecord(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                                      SModelHit& hit)
{
    return IntersectSegmentCore(vStart, vEnd, dwFlags, nullptr, nullptr, nullptr, &hit);
}

bool CModel::IntersectSegmentCore(const CVector3& vStart, const CVector3& vEnd, uint32_t dwFlags,
                                  float* pFraction, CVector3* pNormal, int* pContour, SModelHit* pHit)
{
    // Contours take precedence: a hit on them ends the test even if the mesh has a nearer
    // triangle. On a miss the contour number becomes -1, which tells a mesh hit from a contour
    // hit.
    if (dwFlags & isCONTOURS)
    {
        if (IntersectContours(vStart, vEnd, pFraction, pNormal, pContour))
            return true;
        if (pContour != nullptr)
            *pContour = -1;
    }

    const CModelMesh* pMesh = nullptr;
    const CVector3* pPositions = nullptr;
    const CVector3* pChunkBoxes = nullptr;
    if (pHit == nullptr)
    {
        pMesh = GetCoarsestLodMesh();
        if (pMesh == nullptr)
            return false;
        // The cache holds the positions, then the runs' boxes; its size is of both.
        const int nCount = pMesh->GetVertexCount();
        // With 200 vertices and 5 runs this is 210 vectors, the boxes starting at 200. A different
        // total means the buffer does not fit the present mesh and is replaced.
        const int nTotal = nCount + 2 * CountChunks(pMesh->GetParts());
        if (m_pSkinnedPositions == nullptr || m_nSkinnedPositions != nTotal)
        {
            FreeSkinnedPositions();
            m_pSkinnedPositions = new CVector3[size_t(nTotal > 0 ? nTotal : 1)];
            m_nSkinnedPositions = nTotal;
        }
        RefreshDirtyPose(); // a pose change since the fill makes the cache stale
        // This must be read after the refresh above, which is what drops the flag for a changed
        // pose. The boxes are made from the positions, so skinning comes first.
        if (!m_bSkinnedPositionsValid)
        {
            SkinMesh(*pMesh, m_pSkinnedPositions);
            FillChunkBoxes(pMesh->GetParts(), pMesh->GetIndices(), m_pSkinnedPositions,
                           m_pSkinnedPositions + nCount);
            m_bSkinnedPositionsValid = true;
        }
        pPositions = m_pSkinnedPositions;
        pChunkBoxes = m_pSkinnedPositions + nCount;
    }
    else
    {
        // The same level GetHitTransform reads; the part and index stored in the record name a
        // triangle of this mesh only.
        pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
        if (pMesh == nullptr)
            return false;
        // The buffer only grows and is shared, so its contents last until the next test of this
        // kind and two such tests must not overlap in time.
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
        for (int c = part.m_nFirstIndex; c < nEnd; c += CHUNK_INDICES)
        {
            // The pointer moves on for every run, before the run can be skipped, or later runs
            // would be held against the wrong boxes. Without a cache it stays null and all
            // triangles are tested.
            const CVector3* pBox = pChunkBoxes;
            if (pChunkBoxes != nullptr)
                pChunkBoxes += 2;
            if (pBox != nullptr && SegmentMissesBox(vStart, vEnd, pBox[0], pBox[1]))
                continue;
            const int nChunkEnd = std::min(nEnd, c + CHUNK_INDICES);
            for (int i = c; i < nChunkEnd; i += 3)
            {
                const CVector3& p0 = pPositions[anIndices[size_t(i)]];
                const CVector3& p1 = pPositions[anIndices[size_t(i + 1)]];
                const CVector3& p2 = pPositions[anIndices[size_t(i + 2)]];
                float t = 0.0f, u = 0.0f, v = 0.0f;
                if (!SegmentTriangle::Intersect(vStart, vEnd, p0, p1, p2, t, u, v) || !(t < fBest))
                    continue;
                // Comes after the distance test, to read the texture only for hits that could win,
                // and before fBest changes, so that a hole does not hide a solid triangle behind
                // it.
                if (bAlpha)
                {
                    const SMeshVertex* apVertices[3] = {&aVertices[anIndices[size_t(i)]],
                                                        &aVertices[anIndices[size_t(i + 1)]],
                                                        &aVertices[anIndices[size_t(i + 2)]]};
                    if (AlphaRejects(part, apVertices, u, v))
                        continue;
                }
                // The caller only asks whether something is in the way, so the first hit is
                // enough; the fraction and the normal are not written.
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
                // The same direction as with p2 - p0 as the second edge, since the two edges
                // differ only by p1 - p0, whose cross product with itself is zero.
                if (pNormal != nullptr)
                    *pNormal = NormalizedOrZero((p1 - p0).Cross(p2 - p1));
            }
        }
    }
    if (pFraction != nullptr)
        *pFraction = fBest;
    if (nBestPart < 0)
        return false;
    if (pHit != nullptr)
    {
        // Owner and model are kept as numbers, not pointers, so the record can be saved and
        // loaded. Without an owner they are 0 and -1.
        pHit->m_nOwnerId = m_pOwner != nullptr ? m_pOwner->GetOwnerThingId() : 0;
        pHit->m_nModelIndex = m_pOwner != nullptr ? m_pOwner->GetOwnerModelIndex(this) : -1;
        pHit->m_nMeshSet = m_nMeshSet;
        pHit->m_nPart = nBestPart;
        pHit->m_nIndex = nBestIndex;
        pHit->m_fU = fBestU;
        pHit->m_fV = fBestV;
        // For perpendicular unit rows the transpose is the inverse, so the record holds the way
        // back out of the triangle's frame as it was at the hit.
        MakeTriangleFrame(aBest[0], aBest[1], aBest[2]).GetTransposed(pHit->m_mFrame);
    }
    return true;
}

// Gives the turn of the hit triangle since the record was made and the present place of the hit
// point. The matrix is cleared first, so a failed call leaves zeros in it.
bool CModel::GetHitTransform(const SModelHit& hit, CMatrix4& out)
{
    for (auto& row : out.m)
        for (float& f : row)
            f = 0.0f;
    // Part and index mean another triangle in another mesh set, so a record made before a change
    // of set no longer applies.
    if (hit.m_nMeshSet != m_nMeshSet)
        return false;
    const CModelMesh* pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
    // A record that does not fit the mesh (a damaged save) names no triangle.
    if (pMesh == nullptr || hit.m_nPart < 0 || hit.m_nPart >= pMesh->GetPartCount())
        return false;
    const SMeshPart& part = pMesh->GetParts()[size_t(hit.m_nPart)];
    // All three indices must lie inside the part: one that starts at 30 with 12 indices takes
    // starts from 30 to 39.
    if (hit.m_nIndex < part.m_nFirstIndex || hit.m_nIndex + 3 > part.m_nFirstIndex + part.m_nIndexCount)
        return false;
    UpdatePaletteSkin(part);
    CVector3 aP[3];
    GetSkinnedTriangle(*pMesh, part, hit.m_nIndex, aP);
    CMatrix3 r;
    // The stored inverse frame times the present one leaves only the change between them; a
    // triangle that has not turned gives the identity.
    Matrix3Multiply(r, hit.m_mFrame, MakeTriangleFrame(aP[0], aP[1], aP[2]));
    // The stored u and v are fractions along the triangle's edges, so the point stays at the same
    // spot on the surface while the triangle moves and stretches.
    const CVector3 vPoint = aP[0] + (aP[1] - aP[0]) * hit.m_fU + (aP[2] - aP[0]) * hit.m_fV;
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 vRow = r.GetRow(i);
        out.m[i][0] = vRow.x;
        out.m[i][1] = vRow.y;
        out.m[i][2] = vRow.z;
    }
    // The translation goes in the last row, matching the row-wise rotation above; the last column
    // stays 0, 0, 0, 1.
    out.m[3][0] = vPoint.x;
    out.m[3][1] = vPoint.y;
    out.m[3][2] = vPoint.z;
    out.m[3][3] = 1.0f;
    return true;
}
