#include "water/CWater.h"

#include "core/CMatrix3.h"
#include "landscape/CLandscape.h"
#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <algorithm>
#include <cmath>

namespace
{

// Converts a 0..1 opacity scaled to bytes; values a file pushed out of range land on the ends.
uint32_t ToByte(float f)
{
    if (!(f > 0.0f))
        return 0;
    return f >= 255.0f ? 255u : static_cast<uint32_t>(f);
}

CVector3 Normalized(const CVector3& v)
{
    const float fLength2 = v.LengthSquared();
    return fLength2 > 0.0f ? v * (1.0f / std::sqrt(fLength2)) : CVector3();
}

} // namespace

SWaterCamera SWaterCamera::FromWrapper(const D3DWrapper& wrapper)
{
    SWaterCamera camera;
    camera.vPosition = wrapper.m_vCameraPos;
    camera.vForward = wrapper.m_vForward;
    camera.vRight = wrapper.m_vRight;
    camera.vUp = wrapper.m_vUp;
    camera.fHalfWidth = 0.5f * static_cast<float>(wrapper.m_nWidth);
    camera.fHalfHeight = 0.5f * static_cast<float>(wrapper.m_nHeight);
    camera.fPixelTanX = wrapper.m_fPixelTanX;
    camera.fPixelTanY = wrapper.m_fPixelTanY;
    camera.fFar = wrapper.m_fFarPlane;
    return camera;
}

void CWater::LoadSurfaceTexture()
{
    ReleaseSurfaceTexture();
    // The name was checked when it was read; checked again because the field is public.
    if (IsBareFileName(SurfaceTexture))
        m_pSurfaceTexture = LoadSkyTexture((CStr("Water\\") + SurfaceTexture).GetString());
}

void CWater::ReleaseSurfaceTexture()
{
    ReleaseSkyTexture(&m_pSurfaceTexture);
}

bool CWater::IsInView(const D3DWrapper& wrapper) const
{
    const float fHalfHeight = std::max(WaveAmplitude, 0.01f);
    const CMatrix3 axes;
    for (const SIntRect& r : m_aArea)
    {
        // In floats: the rectangles are bounded, so neither sum nor difference can overflow.
        const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
        const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
        const CVector3 vCentre(0.5f * (x0 + x1), 0.5f * (y0 + y1), BaseLevel);
        const CVector3 vHalf(0.5f * (x1 - x0), 0.5f * (y1 - y0), fHalfHeight);
        if (wrapper.IsBoxInFrustum(vCentre, axes, vHalf))
            return true;
    }
    return false;
}

bool CWater::ComputeGridEdges(const SWaterCamera& camera, SWaterGridEdges& edges) const
{
    const CVector3& c = camera.vPosition;
    const CVector3& f = camera.vForward;
    const float fPlane = BaseLevel - c.z;
    const float hy = camera.fHalfHeight * camera.fPixelTanY;
    const float fHalfTanX = camera.fHalfWidth * camera.fPixelTanX;

    // Near edge: the bottom of the screen on the wave tops, or on the troughs when that ray
    // points backwards (a camera looking steeply down), so the grid covers every wave.
    const CVector3 dB = f - camera.vUp * hy;
    const float a = f.x * dB.x + f.y * dB.y < 0.0f ? -WaveAmplitude : WaveAmplitude;
    const float tB = (BaseLevel + a - c.z) / dB.z;
    // A camera at or under the surface, or a bottom ray that does not reach the plane ahead,
    // would put the near edge behind the camera or at infinity: nothing sensible to draw.
    if (!(fPlane < 0.0f) || !(tB > 0.0f) || !std::isfinite(tB))
        return false;
    edges.vNear = CVector3(dB.x * tB, dB.y * tB, fPlane);
    edges.fNearHalfWidth = edges.vNear.Dot(f) * fHalfTanX;

    // Far edge: the top of the screen on the troughs while it looks down, else the horizon at the
    // far distance.
    const CVector3 dT = f + camera.vUp * hy;
    float tT = -1.0f;
    if (dT.z < 0.001f)
        tT = (BaseLevel - WaveAmplitude - c.z) / dT.z;
    if (dT.z >= 0.001f || !(tT >= 0.0f) || !std::isfinite(tT))
        tT = std::sqrt(dT.x * dT.x + dT.y * dT.y) * camera.fFar;
    edges.vFar = CVector3(dT.x * tT, dT.y * tT, fPlane);
    edges.fFarHalfWidth = edges.vFar.Dot(f) * fHalfTanX;
    return true;
}

float CWater::DepthFactor(float fDepth) const
{
    if (!(fDepth >= 0.0f))
        return 0.0f;
    if (TransparencyDepth < 0.00001f || fDepth >= TransparencyDepth)
        return 1.0f;
    return fDepth * m_fTransparencyScale;
}

uint32_t CWater::OpacityAlpha(float k, float fFacing) const
{
    if (std::fabs(k - 1.0f) < 0.0001f)
        return ToByte(MaxOpacity * 255.0f);
    // Looking straight down the shallow water shows the ground; at grazing angles the surface
    // covers it.
    const float g = std::clamp(-fFacing * 5.0f, 0.0f, 1.0f);
    float o = MinOpacity + (MaxOpacity - MinOpacity) * (1.0f - (1.0f - k) * g);
    o = std::min(std::max(o, MinOpacity), MaxOpacity);
    return ToByte(o * 255.9f);
}

bool CWater::BuildGrid(const SWaterCamera& camera, const SWaterView& view, const CLandscape* pLandscape,
                       SWaterVertex* pVertices) const
{
    SWaterGridEdges edges;
    if (!ComputeGridEdges(camera, edges))
        return false;
    const CVector3& c = camera.vPosition;
    const float fPlane = BaseLevel - c.z;
    const CVector3 vNearDir = Normalized(edges.vNear);
    const CVector3 vFarDir = Normalized(edges.vFar);
    const CVector3 vSpan = edges.vFar - edges.vNear;
    const float fSpan2 = vSpan.LengthSquared();
    const CVector3 vRight(camera.vRight.x, camera.vRight.y, 0.0f);
    const float t = static_cast<float>(view.dTime);
    const float wu = std::sin(0.23f * t) * std::sin(0.6f * t);
    const float wv = std::sin(0.74f * t) * std::sin(0.49f * t);
    const float fWobble = SurfaceTextureDistorsion * SurfaceTextureDistorsionSize;
    const bool bRays = TransparencyViewDepth > 0.001f && pLandscape != nullptr;
    const float fMapWidth = pLandscape != nullptr ? pLandscape->m_fWidth : -1.0f;
    const float fMapHeight = pLandscape != nullptr ? pLandscape->m_fHeight : -1.0f;

    SWaterVertex* pOut = pVertices;
    for (int k = WATER_GRID_ROWS - 1; k >= 0; --k)
    {
        // Rows crowd towards the camera, where the grid is seen largest.
        const float s = std::sqrt(static_cast<float>(k) / static_cast<float>(WATER_GRID_ROWS - 1));
        const CVector3 vRay = vNearDir * (1.0f - s) + vFarDir * s;
        const CVector3 vCentre = vRay * (fPlane / vRay.z);
        const float u = fSpan2 > 0.0f ? (vCentre - edges.vNear).Dot(vSpan) / fSpan2 : 0.0f;
        const float fHalfWidth = (1.0f - u) * edges.fNearHalfWidth + u * edges.fFarHalfWidth;
        for (int nColumn = 0; nColumn < WATER_GRID_COLUMNS; ++nColumn, ++pOut)
        {
            // From -1.026 to +1.026: a little past both screen edges.
            const float x = 2.0f * (static_cast<float>(nColumn) / 38.0f - 1.0f / 76.0f) - 1.0f;
            CVector3 p = c + vCentre + vRight * (x * fHalfWidth);
            p.z = BaseLevel;
            CVector3 vNormal(0.0f, 0.0f, 1.0f);
            uint32_t dwAlpha = 0;
            if (ContainsPoint(p.x, p.y))
            {
                p.z += WaveHeightAt(p.x, p.y, view);
                float fDepth = 1.0f;
                if (p.x >= 0.0f && p.x <= fMapWidth && p.y >= 0.0f && p.y <= fMapHeight)
                    fDepth = DepthFactor(p.z - pLandscape->GetHeight(p));
                const float fX1 = p.x + 0.1f, fY1 = p.y + 0.1f;
                const CVector3 e1(fX1 - p.x, 0.0f, LevelAt(fX1, p.y, view) - p.z);
                const CVector3 e2(0.0f, fY1 - p.y, LevelAt(p.x, fY1, view) - p.z);
                vNormal = e1.Cross(e2);
                const float fNormal2 = vNormal.LengthSquared();
                vNormal = fNormal2 > 1e-12f ? vNormal * (1.0f / std::sqrt(fNormal2)) : CVector3();
                const CVector3 v = Normalized(p - c);
                // Ground close under the line of sight shows through even where the water is deep
                // below the vertex itself.
                float q = 1.0f;
                float fHit = 0.0f;
                if (fDepth > 0.001f && bRays &&
                    pLandscape->IntersectRay(p, p + v * TransparencyViewDepth, fHit, nullptr))
                    q = fHit;
                dwAlpha = OpacityAlpha(q * fDepth, v.Dot(vNormal));
            }
            pOut->vPosition = p;
            pOut->vNormal = vNormal;
            pOut->dwDiffuse = (dwAlpha << 24) | 0x00FFFFFFu;
            pOut->u = (p.x + std::sin(p.x * m_fInvDistorsionSize) * fWobble * wu) * m_fInvTextureSize;
            pOut->v = (p.y + std::sin(p.y * m_fInvDistorsionSize) * fWobble * wv) * m_fInvTextureSize;
            pOut->afReflection[0] = pOut->afReflection[1] = pOut->afReflection[2] = 0.0f;
        }
    }
    return true;
}

bool CWater::Render(IDirect3DVertexBuffer9* pGrid, const SWaterCamera& camera, const SWaterView& view,
                    const CLandscape* pLandscape)
{
    if (std::fabs(MaxOpacity) < 0.0001f)
        return false;
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr || pGrid == nullptr || !IsInView(*pWrapper))
        return false;
    SWaterGridEdges edges;
    if (!ComputeGridEdges(camera, edges))
        return false;
    auto* pVertices = static_cast<SWaterVertex*>(LockSkyBuffer(pGrid));
    if (pVertices == nullptr)
        return false;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, (ToByte(ReflectionOpacity * 255.0f) << 24) | 0x00FFFFFFu);
    pWrapper->BeginDebugDraw();
    BuildGrid(camera, view, pLandscape, pVertices);
    pWrapper->EndDebugDraw();
    pGrid->Unlock();
    pDevice->SetTexture(0, m_pSurfaceTexture);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, WATER_GRID_VERTICES, 0, WATER_GRID_TRIANGLES);
    pDevice->SetTexture(0, nullptr);
    return true;
}
