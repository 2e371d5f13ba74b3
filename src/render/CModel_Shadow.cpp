#include "render/CModel.h"

#include "render/CModelManager.h"
#include "render/CModelTemplate.h"

bool CModel::RenderShadow(const SShadowProjection& projection, int nSide, IDirect3DSurface9** ppSurface)
{
    if (ppSurface != nullptr)
        *ppSurface = nullptr;
    if (m_pTemplate == nullptr || m_pTemplate->GetManager() == nullptr || nSide < 1)
        return false;
    // Row vectors: column i of the matrix is projection row i, the offsets in the fourth row.
    CMatrix4 m;
    for (int i = 0; i < 3; ++i)
    {
        m.m[0][i] = projection.m_avAxis[i].x;
        m.m[1][i] = projection.m_avAxis[i].y;
        m.m[2][i] = projection.m_avAxis[i].z;
        m.m[3][i] = projection.m_afOffset[i];
    }
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    m.m[3][3] = 1.0f;
    int nLevel = 0;
    while (nLevel < 30 && (1 << nLevel) < nSide)
        ++nLevel;
    return m_pTemplate->GetManager()->RenderSilhouette(this, m, nLevel, ppSurface);
}
