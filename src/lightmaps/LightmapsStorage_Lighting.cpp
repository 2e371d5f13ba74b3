// The lighting computation: the light table of an hour, a sample point lit through shadow rays,
// lumels as the average of their samples, whole rectangles with smoothing, and the check of a
// stage against a fresh computation. Things shadow the ground through their model shadows
// (LightmapsStorage_Shadows.cpp), which the shadow rays' per-thing test reads.
//
// A sample's normal is the blend of the terrain's vertex normals when the caller has them (a
// CLandscapeRect), else the normal of the triangle under it: the blend keeps lumels from showing
// the triangulation's facets.

#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"
#include "lightmaps/ModelShadowTest.h"

#include "core/Raster.h"
#include "landscape/CLandscapeRect.h"
#include "lightmaps/CLightmapStage.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

SLightingLinks g_LightingLinks;

namespace
{

void UnpackColor(uint32_t dwColor, float afColor[3])
{
    afColor[0] = float((dwColor >> 16) & 0xFF);
    afColor[1] = float((dwColor >> 8) & 0xFF);
    afColor[2] = float(dwColor & 0xFF);
}

void GetExtent(float& fWidth, float& fHeight)
{
    fWidth = 1.0f;
    fHeight = 1.0f;
    if (g_LightingLinks.pfnGetExtent != nullptr)
        g_LightingLinks.pfnGetExtent(fWidth, fHeight);
}

} // namespace

void LightmapsStorage::SetupLights(double dHour, int32_t nShadowMask)
{
    m_afAmbient[0] = m_afAmbient[1] = m_afAmbient[2] = float(m_nAmbient);
    m_nLights = 0;
    auto addLight = [&](const CVector3& vDirection, const float afColor[3])
    {
        if (m_nLights >= MAX_LIGHTS)
            return;
        SLight& light = m_aLights[m_nLights++];
        light.m_vDirection = vDirection;
        for (int c = 0; c < 3; ++c)
            light.m_afColor[c] = afColor[c];
    };
    for (int nBody = 0; nBody < 3 && g_LightingLinks.pfnGetBodyLight != nullptr; ++nBody)
    {
        CVector3 vDirection;
        uint32_t dwColor = 0;
        if (g_LightingLinks.pfnGetBodyLight(nBody, dHour, vDirection, dwColor) && (dwColor & 0xFFFFFF) != 0)
        {
            float afColor[3];
            UnpackColor(dwColor, afColor);
            addLight(vDirection, afColor);
        }
    }
    const uint32_t dwSky =
        g_LightingLinks.pfnGetSkyColor != nullptr ? g_LightingLinks.pfnGetSkyColor(dHour) : 0;
    if ((dwSky & 0xFFFFFF) != 0)
    {
        float afSky[3];
        UnpackColor(dwSky, afSky);
        float afLight[3];
        for (int c = 0; c < 3; ++c)
        {
            m_afAmbient[c] += m_fSkyAmbientFactor * afSky[c];
            afLight[c] = m_fSkyColorFactor * afSky[c];
        }
        addLight(CVector3(0.0f, 0.0f, 1.0f), afLight);
    }
    // Lights at or near the zenith (the sky's light always) cast no shadow rays.
    for (int i = 0; i < m_nLights; ++i)
    {
        SLight& light = m_aLights[i];
        light.m_nShadowMask = light.m_vDirection.z < 0.999f ? nShadowMask : 0;
        light.m_vRay = light.m_vDirection * m_fShadowDistance;
        // A point's depth along the light as a fraction of the shadow distance, for the model
        // shadows' test of how far a thing stands from the point.
        light.m_vDepth = m_fShadowDistance != 0.0f ? light.m_vDirection * (-1.0f / m_fShadowDistance)
                                                   : CVector3(0.0f, 0.0f, 0.0f);
    }
}

int32_t LightmapsStorage::GetSampleCount() const
{
    return m_nSubsampling < m_nQualityCap ? m_nSubsampling : m_nQualityCap;
}

void LightmapsStorage::LightPoint(const CVector3& vPoint, const CVector3& vNormal, float afColor[3])
{
    for (int c = 0; c < 3; ++c)
        afColor[c] = m_afAmbient[c];
    m_vSamplePoint = vPoint;
    for (int i = 0; i < m_nLights; ++i)
    {
        m_nTestedLight = i;
        const SLight& light = m_aLights[i];
        float d = vNormal.Dot(light.m_vDirection);
        if (d <= 0.0f)
            continue;
        float t = 1.0f;
        ModelShadows::SetCurrentLight(i);
        // An occluder next to the point shadows fully, one near the ray's far end hardly at all.
        if (light.m_nShadowMask != 0 && g_LightingLinks.pfnCastShadowRay != nullptr &&
            g_LightingLinks.pfnCastShadowRay(vPoint, vPoint + light.m_vRay, uint32_t(light.m_nShadowMask), t))
            d *= t * t * t;
        for (int c = 0; c < 3; ++c)
            afColor[c] += d * light.m_afColor[c];
    }
}

uint32_t LightmapsStorage::ComputeLumel(int32_t x, int32_t y, int32_t n, float fCellX, float fCellY,
                                        const CLandscapeRect* pNormals)
{
    float afSum[3] = {};
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
        {
            const float fX = (float(x) + (float(i) + 0.5f) / float(n)) * fCellX;
            const float fY = (float(y) + (float(j) + 0.5f) / float(n)) * fCellY;
            const float fZ =
                (g_LightingLinks.pfnGetHeight != nullptr ? g_LightingLinks.pfnGetHeight(fX, fY) : 0.0f) +
                0.1f;
            CVector3 vNormal(0.0f, 0.0f, 1.0f);
            if (pNormals != nullptr)
                vNormal = pNormals->GetBlendedNormal(fX, fY);
            else if (g_LightingLinks.pfnGetNormal != nullptr)
                g_LightingLinks.pfnGetNormal(fX, fY, vNormal);
            float afColor[3];
            LightPoint(CVector3(fX, fY, fZ), vNormal, afColor);
            for (int c = 0; c < 3; ++c)
                afSum[c] += afColor[c];
        }
    const float fScale = 1.0f / float(n * n);
    uint32_t dwPacked = 0;
    for (int c = 0; c < 3; ++c)
    {
        float f = afSum[c] * fScale;
        // Bright lights adding up stop at 255; a negative ambient from an area file stops at 0.
        const uint32_t nValue = f <= 0.0f ? 0u : (f >= 255.0f ? 255u : uint32_t(f));
        dwPacked |= nValue << (16 - 8 * c);
    }
    return dwPacked;
}

void LightmapsStorage::ComputeLumels(double dTime, const SIntRect& r, uint32_t* pOut, int32_t nPitch,
                                     int32_t nStart, int32_t nMax, int32_t* pNext, bool bRetry,
                                     int32_t* pModels, int32_t* pShadows, const CLandscapeRect* pNormals)
{
    *pNext = nStart;
    if (pModels != nullptr)
        *pModels = 0;
    if (pShadows != nullptr)
        *pShadows = 0;
    const int32_t R = GetLightmapResolution();
    if (r.IsEmpty() || pOut == nullptr || nStart < 0)
        return;
    SetupLights(dTime, 7);
    SelectShadowCache(dTime, !bRetry);
    const ModelShadows::SState& state = ModelShadows::GetState();
    const int32_t n = GetSampleCount() > 0 ? GetSampleCount() : 1;
    float fWidth, fHeight;
    GetExtent(fWidth, fHeight);
    const float fCellX = fWidth / float(R);
    const float fCellY = fHeight / float(R);
    const int32_t nWidth = r.GetWidth();
    const int64_t nTotal = int64_t{nWidth} * r.GetHeight();
    int32_t nCount = 0;
    for (int64_t nIndex = nStart; nIndex < nTotal && nCount < nMax; ++nIndex)
    {
        const int32_t x = r.x0 + int32_t(nIndex % nWidth);
        const int32_t y = r.y0 + int32_t(nIndex / nWidth);
        uint32_t* pRow =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pOut) + size_t(y - r.y0) * nPitch);
        pRow[x - r.x0] = ComputeLumel(x, y, n, fCellX, fCellY, pNormals);
        // A lumel that wanted a second new shadow, or whose shadow could not be kept, is not
        // counted: the next call computes it again with its shadows cached.
        if (!bRetry && state.m_nShadows > 1)
            break;
        if (state.m_bAbort)
            break;
        ++nCount;
        // One new shadow per call: the costly step is spread over frames.
        if (state.m_nShadows > 0)
            break;
    }
    *pNext = nStart + nCount;
    if (pModels != nullptr)
        *pModels = state.m_nModels;
    if (pShadows != nullptr)
        *pShadows = state.m_nShadows;
}

bool LightmapsStorage::RelightRect(double dTime, int32_t nMask, bool bSingleSample, const SIntRect& r,
                                   uint32_t* pOut, int32_t nPitch, bool bSmooth, bool bMakeNormals,
                                   const CLandscapeRect* pNormals)
{
    const int32_t R = GetLightmapResolution();
    if (r.IsEmpty() || !r.IsInside({0, 0, R, R}) || pOut == nullptr)
        return false;
    SetupLights(dTime, nMask);
    if (nMask & 4)
        SelectShadowCache(dTime, false);
    const int32_t n = bSingleSample || m_nSubsampling < 1 ? 1 : m_nSubsampling;
    float fWidth, fHeight;
    GetExtent(fWidth, fHeight);
    const float fCellX = fWidth / float(R);
    const float fCellY = fHeight / float(R);
    // With smoothing the rectangle grows by a lumel wherever the map goes on.
    SIntRect grown = r;
    if (bSmooth)
        grown = {r.x0 > 0 ? r.x0 - 1 : 0, r.y0 > 0 ? r.y0 - 1 : 0, r.x1 < R ? r.x1 + 1 : R,
                 r.y1 < R ? r.y1 + 1 : R};
    const int32_t nGrownWidth = grown.GetWidth();
    std::vector<uint32_t> aTemporary;
    uint32_t* pTarget = pOut;
    int32_t nTargetPitch = nPitch;
    if (bSmooth)
    {
        aTemporary.assign(size_t(nGrownWidth) * size_t(grown.GetHeight()), 0);
        pTarget = aTemporary.data();
        nTargetPitch = nGrownWidth * 4;
    }
    std::unique_ptr<CLandscapeRect> pMadeNormals;
    if (bMakeNormals && pNormals == nullptr && g_LightingLinks.pfnMakeNormals != nullptr)
    {
        pMadeNormals.reset(g_LightingLinks.pfnMakeNormals(
            CVector3(float(grown.x0) * fCellX, float(grown.y0) * fCellY, 0.0f),
            CVector3(float(grown.x1) * fCellX, float(grown.y1) * fCellY, 0.0f)));
        pNormals = pMadeNormals.get();
    }
    // Without subsamples, normals or shadows this is the quick relight of morphed ground: one sample
    // at each lumel's centre on the triangle's normal, which the general loop does with n = 1.
    for (int32_t y = grown.y0; y < grown.y1; ++y)
    {
        uint32_t* pRow = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pTarget) +
                                                     size_t(y - grown.y0) * nTargetPitch);
        for (int32_t x = grown.x0; x < grown.x1; ++x)
            pRow[x - grown.x0] = ComputeLumel(x, y, n, fCellX, fCellY, pNormals);
    }
    if (bSmooth)
        SmoothRasterEdges(r.GetWidth(), r.GetHeight(),
                          aTemporary.data() + size_t(r.y0 - grown.y0) * nGrownWidth + size_t(r.x0 - grown.x0),
                          nTargetPitch, pOut, nPitch, r.x0 == 0, r.x1 == R, r.y1 == R, r.y0 == 0, m_fBlur,
                          m_fBlurMinDifference);
    return true;
}

bool LightmapsStorage::CheckLightmap(int nStage)
{
    if (nStage < 0 || nStage >= GetStageCount())
        return true;
    CLightmapStage& stage = *m_apStages[nStage];
    const int32_t R = GetLightmapResolution();
    std::vector<uint32_t> aFresh(size_t(R) * size_t(R));
    // As the landscape's full relight computes it: every shadow, subsampled, on the blended
    // vertex normals, smoothed.
    if (!RelightRect(stage.GetLightingTime(), 7, false, {0, 0, R, R}, aFresh.data(), R * 4, true, true))
        return false;
    uint8_t* pStored = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    if (!stage.GetRaster().ReadRect({0, 0, R, R}, &pStored, &nPitch, &bOwned))
        return false;
    bool bSame = true;
    for (int32_t y = 0; y < R && bSame; ++y)
        for (int32_t x = 0; x < R && bSame; ++x)
        {
            const uint32_t dwFresh = aFresh[size_t(y) * R + size_t(x)];
            const uint8_t* p = pStored + size_t(y) * size_t(nPitch) + size_t(x) * 3;
            // Stored bytes: blue, green, red.
            for (int c = 0; c < 3; ++c)
                if (std::abs(int((dwFresh >> (8 * c)) & 0xFF) - int(p[c])) > 1)
                    bSame = false;
        }
    if (bOwned)
        std::free(pStored);
    return bSame;
}

SIntRect LightmapsStorage::GridRectToLumels(const SIntRect& cells, int32_t nCells, int32_t nResolution)
{
    SIntRect r = cells;
    if (r.x0 > 0)
        --r.x0;
    if (r.y0 > 0)
        --r.y0;
    if (r.x1 > nCells)
        r.x1 = nCells;
    if (r.y1 > nCells)
        r.y1 = nCells;
    if (nCells <= 0)
        return {0, 0, 0, 0};
    const double k = double(nResolution) / double(nCells);
    SIntRect out = {int32_t(std::floor(k * r.x0)), int32_t(std::floor(k * r.y0)),
                    int32_t(std::ceil(k * r.x1)), int32_t(std::ceil(k * r.y1))};
    if (out.x0 < 0)
        out.x0 = 0;
    if (out.y0 < 0)
        out.y0 = 0;
    if (out.x1 > nResolution)
        out.x1 = nResolution;
    if (out.y1 > nResolution)
        out.y1 = nResolution;
    return out;
}
