#include "landscape/CLandscape.h"

#include "core/CMatrix4.h"

#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "platform/d3d9/D3D9.h"

#include <cstring>

namespace
{
// A patch matrix in world metres read on grid positions: x and y rows scaled by the grid scale,
// the height row by the height scale, in the two columns that give u and v.
CMatrix4 ToGridMatrix(const CMatrix4& m, bool bGrid)
{
    CMatrix4 out = m;
    if (!bGrid)
        for (int nColumn = 0; nColumn < 2; ++nColumn)
        {
            out.m[0][nColumn] *= g_fGridScale;
            out.m[1][nColumn] *= g_fGridScale;
            out.m[2][nColumn] *= g_fHeightScale;
        }
    return out;
}

void WriteSet(uint8_t* pVertex, const float* pPosition, const CMatrix4& m)
{
    const float x = pPosition[0], y = pPosition[1], z = pPosition[2];
    const float uv[2] = {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                         x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1]};
    std::memcpy(pVertex, uv, sizeof(uv));
}
} // namespace

void CLandscape::WritePatchTexCoords(const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1,
                                     bool bGrid1)
{
    IDirect3DVertexBuffer9* pTarget = m_bUseDiffuseBuffer ? m_pDiffuseBuffer : m_pTransformedBuffer;
    // Set 1 and set 2 sit behind the position (and the colour in the diffuse buffer).
    const uint32_t nStride = m_bUseDiffuseBuffer ? 36 : 32;
    const uint32_t nSet1 = m_bUseDiffuseBuffer ? 20 : 16;
    const uint32_t nCount = static_cast<uint32_t>(g_nVertexCount);
    if (pTarget == nullptr || m_pPositionBuffer == nullptr || nCount == 0)
        return;
    void* pOut = nullptr;
    void* pIn = nullptr;
    if (FAILED(pTarget->Lock(0, nCount * nStride, &pOut, 0)) || pOut == nullptr)
        return;
    if (FAILED(m_pPositionBuffer->Lock(0, nCount * 12, &pIn, D3DLOCK_READONLY)) || pIn == nullptr)
    {
        pTarget->Unlock();
        return;
    }
    const CMatrix4 m0 = pMatrix0 != nullptr ? ToGridMatrix(*pMatrix0, bGrid0) : CMatrix4();
    const CMatrix4 m1 = pMatrix1 != nullptr ? ToGridMatrix(*pMatrix1, bGrid1) : CMatrix4();
    uint8_t* pVertex = static_cast<uint8_t*>(pOut);
    const float* pPosition = static_cast<const float*>(pIn);
    for (uint32_t i = 0; i < nCount; ++i, pVertex += nStride, pPosition += 3)
    {
        if (pMatrix0 != nullptr)
            WriteSet(pVertex + nSet1, pPosition, m0);
        if (pMatrix1 != nullptr)
            WriteSet(pVertex + nSet1 + 8, pPosition, m1);
    }
    m_pPositionBuffer->Unlock();
    pTarget->Unlock();
}
