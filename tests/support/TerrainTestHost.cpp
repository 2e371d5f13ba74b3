/*
 * Gives a landscape one fixed camera to be drawn with: LookAt builds its view matrix, five planes
 * and projection, and the landscape reads them back through the links Attach sets. m_pDevice must
 * be set before LookAt and before either world transform call, as they use it directly. The
 * overlay calls draw nothing and only update counts and extents.
 */
#include "support/TerrainTestHost.h"

#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The view link is a plain function with no object argument, so the attached host is kept here.
CTerrainTestHost* s_pAttached = nullptr;

bool GetAttachedView(SPlane* pPlanes, CVector3& vCamera)
{
    if (s_pAttached == nullptr)
        return false;
    std::memcpy(pPlanes, s_pAttached->m_aPlanes, sizeof(s_pAttached->m_aPlanes));
    vCamera = s_pAttached->m_vCamera;
    return true;
}
} // namespace

void CTerrainTestHost::SetLandscapeViewAsWorld()
{
    // Scaling the first three rows puts the scale before the view, so vertices can be in cells and
    // height units: with a grid scale of 2, x = 5 counts as 10. Row 3, the translation, stays as
    // it is.
    CMatrix4 m = m_mView;
    for (int j = 0; j < 4; ++j)
    {
        m.m[0][j] *= g_fGridScale;
        m.m[1][j] *= g_fGridScale;
        m.m[2][j] *= g_fHeightScale;
    }
    m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m));
    ++m_nLandscapeViews;
}

void CTerrainTestHost::SetViewAsWorld()
{
    m_pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m_mView));
    ++m_nPlainViews;
}

IDirect3DTexture9* const* CTerrainTestHost::GetLightmapPages(int32_t nStage, int32_t& nCount)
{
    nCount = 0;
    if (nStage < 0 || nStage > 1 || m_aPages[nStage].empty())
        return nullptr;
    nCount = static_cast<int32_t>(m_aPages[nStage].size());
    return m_aPages[nStage].data();
}

void CTerrainTestHost::DrawLine2D(float fX0, float, float fX1, float, uint32_t)
{
    ++m_nLines;
    m_fMinX = std::min({m_fMinX, fX0, fX1});
    m_fMaxX = std::max({m_fMaxX, fX0, fX1});
}

void CTerrainTestHost::LookAt(const CVector3& vEye, const CVector3& vTarget, float fFar, float fTanY)
{
    CVector3 vForward = vTarget - vEye;
    vForward = vForward * (1.0f / std::sqrt(vForward.Dot(vForward)));
    const CVector3 vWorldUp(0.0f, 0.0f, 1.0f);
    // The view must not point straight up or down, where this product has no length to divide by.
    // Looking along +y gives right +x and up +z.
    CVector3 vRight = vForward.Cross(vWorldUp);
    vRight = vRight * (1.0f / std::sqrt(vRight.Dot(vRight)));
    const CVector3 vUp = vRight.Cross(vForward);
    const CVector3* apAxes[3] = {&vRight, &vUp, &vForward};
    for (int j = 0; j < 3; ++j)
    {
        const float* p = &apAxes[j]->x;
        for (int i = 0; i < 3; ++i)
            m_mView.m[i][j] = p[i];
        m_mView.m[3][j] = -apAxes[j]->Dot(vEye);
        m_mView.m[j][3] = 0.0f;
    }
    m_mView.m[3][3] = 1.0f;
    m_vCamera = vEye;
    const float fNear = 1.0f;
    const CVector3 vFar = vEye + vForward * fFar;
    const CVector3 vSide = vRight * fFar, vRise = vUp * (fFar * fTanY);
    const CVector3 vTopLeft = vFar - vSide + vRise, vBottomLeft = vFar - vSide - vRise;
    const CVector3 vTopRight = vFar + vSide + vRise, vBottomRight = vFar + vSide - vRise;
    m_aPlanes[0].Set(vEye, vTopLeft, vBottomLeft, 0);
    m_aPlanes[1].Set(vEye, vBottomRight, vTopRight, 0);
    m_aPlanes[2].Set(vEye, vBottomLeft, vBottomRight, 0);
    m_aPlanes[3].Set(vEye, vTopRight, vTopLeft, 0);
    m_aPlanes[4].Set(vEye + vForward * fNear, vRight, vUp, 1);

    D3DMATRIX projection = {};
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.0f / fTanY;
    // Depth runs from 0 at the near plane to 1 at fFar: with fFar 101, z = 1 gives 1.01 - 1.01 = 0
    // and z = 101 gives (102.01 - 1.01) / 101 = 1.
    projection.m[2][2] = fFar / (fFar - fNear);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -fNear * fFar / (fFar - fNear);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
}

void CTerrainTestHost::Attach()
{
    s_pAttached = this;
    g_LandscapeLinks.pDrawHost = this;
    g_LandscapeLinks.pfnGetView = &GetAttachedView;
}

void CTerrainTestHost::Detach()
{
    s_pAttached = nullptr;
    g_LandscapeLinks.pDrawHost = nullptr;
    g_LandscapeLinks.pfnGetView = nullptr;
}
