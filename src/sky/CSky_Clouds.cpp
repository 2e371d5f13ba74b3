// The two cloud layers: their drift with the wind, their opacity by the camera's height and
// their drawing on the cloud dome, with the picture fixed to the world.

#include "core/AppHost.h"
#include "core/CMatrix4.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBuffers.h"
#include "sky/CSkyVertices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
CVector3 GetWind()
{
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_vWind : CVector3();
}

// An offset kept within one repeat of the picture.
void WrapOffset(float& fOffset, float fScale)
{
    // Written this way round so that NaN is turned away along with 0 and negative scales.
    if (!(fScale > 0.0f))
        return;
    // Scale 0.004 gives a period of 250, so 260 becomes 10. A whole repeat makes no visible
    // difference, and small offsets keep their float precision. fmod keeps the sign, so a negative
    // offset stays negative.
    const float fPeriod = 1.0f / fScale;
    if (fOffset < 0.0f || fOffset > fPeriod)
        fOffset = std::fmod(fOffset, fPeriod);
}
} // namespace

void CSky::UpdateClouds()
{
    const CStateClock* pState = GetRunningState();
    // Without a running state the step is 0 and the clouds stand still, but their opacity still
    // follows the camera.
    const float fStep = pState != nullptr ? static_cast<float>(pState->GetGameFrameTime()) : 0.0f;
    const float fDrift = fStep * GetWind().Length();
    for (SCloudPlane& plane : m_Clouds.m_aPlanes)
    {
        // The picture moves along v only: the texture matrix turns v into the wind's direction.
        plane.m_fOffsetV += plane.m_fWindFactor * fDrift;
        WrapOffset(plane.m_fOffsetU, plane.m_fScale);
        WrapOffset(plane.m_fOffsetV, plane.m_fScale);
    }
    const D3DWrapper* pWrapper = GetSkyWrapper();
    const float fCameraZ = pWrapper != nullptr ? pWrapper->m_vCameraPos.z : 0.0f;
    // The lower layer decides, since both layers share one dome and so one opacity. With a top of
    // 200 and the camera at 125 the result is (200 - 50 - 125) * 0.02 = 0.5.
    const float fTop =
        std::min(m_Clouds.m_aPlanes[0].m_fHeight, m_Clouds.m_aPlanes[1].m_fHeight) + m_fCloudsCenterHeight;
    // Opaque 100 units or more below the top, gone 50 below it.
    const float fAlpha = std::clamp((fTop - 50.0f - fCameraZ) * 0.02f, 0.0f, 1.0f);
    // Clamp lets NaN through, and casting NaN to the alpha byte would be undefined, so it counts
    // as opaque.
    BuildCloudDome(std::isnan(fAlpha) ? 1.0f : fAlpha);
}

void CSky::RenderClouds()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr || m_pCloudFanBuffer == nullptr || m_pCloudRingBuffer == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    // The dome's vertices carry no texture coordinates. The device takes their camera-space
    // position instead, and the texture matrix set below turns that into a place in the picture.
    pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Colour comes from the picture alone. Alpha is the picture's times the dome's, which carries
    // both the height fade and the fade towards the rim.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    const CVector3 vWind = GetWind();
    CVector3 d(vWind.x, vWind.y, 0.0f);
    const float fLengthSq = d.LengthSquared();
    d = fLengthSq > 1e-12f ? d * (1.0f / std::sqrt(fLengthSq)) : CVector3();
    // The wind direction turned a quarter to the left; u is measured along it and v along the
    // wind.
    const CVector3 p(-d.y, d.x, 0.0f);
    CMatrix4 mFromCamera;
    MatrixInverseRigid(mFromCamera, pWrapper->m_mView);
    const CVector3& vCamera = pWrapper->m_vCameraPos;
    // The quality is the number of layers drawn, from the first, and is capped at the layers there
    // are.
    for (int i = 0; i < m_nCloudsQuality && i < CCloudLayers::PLANES; ++i)
    {
        const SCloudPlane& plane = m_Clouds.m_aPlanes[i];
        // The dome follows the camera sideways but stands at the layer's own height, so one pair
        // of buffers serves both layers.
        pWrapper->SetObjectTransform(CVector3(vCamera.x, vCamera.y, plane.m_fHeight), CMatrix3());
        const float s = plane.m_fScale;
        CMatrix4 mPicture;
        // For a world point w this gives u = s * (offsetU - dot(p, w)) and v = s * (offsetV -
        // dot(d, w)). A growing offsetV therefore carries the picture downwind, by 10 units for an
        // offset of 10.
        mPicture.m[0][0] = -s * p.x;
        mPicture.m[0][1] = -s * p.y;
        mPicture.m[1][0] = -s * d.x;
        mPicture.m[1][1] = -s * d.y;
        mPicture.m[3][0] = s * plane.m_fOffsetU;
        mPicture.m[3][1] = s * plane.m_fOffsetV;
        CMatrix4 mTexture;
        // Camera space goes back to the world first and then into the picture. This order holds
        // the clouds still in the world while the dome moves with the camera.
        Matrix4Multiply(mTexture, mFromCamera, mPicture);
        pDevice->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&mTexture));
        pDevice->SetTexture(0, plane.m_pTexture);
        pDevice->SetFVF(SKY_COLORED_FVF);
        pDevice->SetStreamSource(0, m_pCloudFanBuffer, 0, sizeof(SSkyColoredVertex));
        pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, CLOUD_FAN_VERTICES - 2);
        pDevice->SetStreamSource(0, m_pCloudRingBuffer, 0, sizeof(SSkyColoredVertex));
        pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, CLOUD_RING_VERTICES - 4);
    }

    // Stage states last until changed, so the generated coordinates and the matrix would otherwise
    // carry over into the next draw.
    pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}
