/*
 * Derives the camera matrices that terrain passes use to turn camera-space positions into grid and
 * texture coordinates, and issues the draw call for one fan. SetCamera has to run before
 * GridTextureMatrix, which reads the grid matrix it leaves.
 */
#include "landscape/TerrainDrawState.h"

#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "platform/d3d9/D3D9.h"

STerrainDrawState g_TerrainDraw;

void STerrainDrawState::SetCamera(const CMatrix4& mView)
{
    MatrixInverseRigid(m_mCameraToWorld, mView);
    m_mCameraToGrid = m_mCameraToWorld;
    // Vectors are rows here, so scaling a column scales one output coordinate; row 3, the
    // translation, must be scaled too.
    for (int nRow = 0; nRow < 4; ++nRow)
    {
        m_mCameraToGrid.m[nRow][0] *= g_fInvGridScale;
        m_mCameraToGrid.m[nRow][1] *= g_fInvGridScale;
        m_mCameraToGrid.m[nRow][2] *= g_fInvHeightScale;
    }
}

CMatrix4 STerrainDrawState::GridTextureMatrix(float fScale, float fOffsetX, float fOffsetY) const
{
    CMatrix4 m;
    for (int nRow = 0; nRow < 4; ++nRow)
    {
        m.m[nRow][0] = m_mCameraToGrid.m[nRow][0] * fScale;
        m.m[nRow][1] = m_mCameraToGrid.m[nRow][1] * fScale;
    }
    // Added after scaling, so the offsets are in texture units.
    m.m[3][0] += fOffsetX;
    m.m[3][1] += fOffsetY;
    return m;
}

void DrawTerrainFan(IDirect3DDevice9* pDevice, int32_t nFan)
{
    const int32_t nStart = g_aFanStart[nFan];
    // A fan of n indices makes n - 2 triangles: starts 10 and 16 give 6 indices and 4 triangles.
    const int32_t nTriangles = g_aFanStart[nFan + 1] - nStart - 2;
    if (nTriangles > 0)
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, 0, static_cast<uint32_t>(g_nVertexCount),
                                      static_cast<uint32_t>(nStart), static_cast<uint32_t>(nTriangles));
}
