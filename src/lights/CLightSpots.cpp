/*
 * Draws the pools of light that effect lights throw on the terrain, as textures added over the
 * ground. Begin computes the distance factors and sets the device states, DrawSpot then runs for a
 * light, and End puts states back for what follows. DrawSpot picks a lumel size from the camera
 * distance, lets ChooseFootprint fix the square, fills up to two textures through Rasterize and
 * has DrawRasters lay them on the ground. The textures stay with the light between frames and are
 * built again only after a release, so whatever changes the light's place, falloff or ground has
 * to release them.
 */
#include "lights/CLightSpots.h"

#include "core/CConsole.h"
#include "core/CMatrix4.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "landscape/TerrainRenderStates.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "platform/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

// Below 0 the processor flag g_bSSE decides; 0 forces the plain path and anything above 0 the SIMD
// one.
int CLightSpots::s_nSimdChoice = -1;

namespace
{
const char* const SPOT_VARIABLES[] = {"SpotMinLumelPar", "SpotWorstDistPar", "SpotBestDistPar", "SpotQuality",
                                      "SpotDebug"};
constexpr int MAX_RASTER = 254; // lumels a side: the texture with its border stays at 256
constexpr uint32_t SPOT_DEBUG_COLOR = 0xFFFFFF00;

CConsole* Console()
{
    return g_pConsole;
}

// Truncates after scaling by 255.999, so 1.0 gives 255 and 0.5 gives 127. Negative values and NaN
// fail both comparisons and become 0, larger ones stop at 255. DrawSpot takes a result of 0 as a
// part that needs no raster and no drawing.
uint32_t PackColor(const D3DCOLORVALUE& c)
{
    auto channel = [](float f)
    {
        const float v = f * 255.999f;
        return v >= 255.0f ? 255u : (v > 0.0f ? static_cast<uint32_t>(v) : 0u);
    };
    return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// Next power of two: 62 gives 64, 65 gives 128. DrawRasters scales its texture coordinates by
// this, so the textures the host hands out must have the same side.
uint32_t TextureSide(uint32_t nSize)
{
    uint32_t n = 1;
    while (n < nSize)
        n <<= 1;
    return n;
}
} // namespace

CLightSpots::CLightSpots()
    : m_fMinLumelFactor(0.0f), m_fBestDistFactor(0.0f), m_fWorstDistFactor(0.0f), m_fSpotMinLumelPar(30.0f),
      m_fSpotWorstDistPar(10.0f), m_fSpotBestDistPar(10.0f), m_fSpotQuality(1.0f), m_bSpotDebug(0),
      m_pHost(nullptr), m_pLandscape(nullptr)
{
}

bool CLightSpots::UsesSimd()
{
    if (s_nSimdChoice >= 0)
        return s_nSimdChoice != 0;
    return g_bSSE != 0;
}

void CLightSpots::RegisterVariables()
{
    CConsole* pConsole = Console();
    if (pConsole == nullptr)
        return;
    pConsole->AddVariable(CONSOLE_FLOAT, "SpotMinLumelPar", &m_fSpotMinLumelPar, false, {}, {}, false);
    pConsole->AddVariable(CONSOLE_FLOAT, "SpotWorstDistPar", &m_fSpotWorstDistPar, false, {}, {}, false);
    pConsole->AddVariable(CONSOLE_FLOAT, "SpotBestDistPar", &m_fSpotBestDistPar, false, {}, {}, false);
    pConsole->AddVariable(CONSOLE_FLOAT, "SpotQuality", &m_fSpotQuality, false, {}, {}, false);
    pConsole->AddVariable(CONSOLE_BOOL, "SpotDebug", &m_bSpotDebug, false, {}, {}, false);
}

void CLightSpots::UnregisterVariables()
{
    CConsole* pConsole = Console();
    if (pConsole == nullptr)
        return;
    // Same order as SPOT_VARIABLES, since the loop pairs a name with its field by index.
    const void* apBound[] = {&m_fSpotMinLumelPar, &m_fSpotWorstDistPar, &m_fSpotBestDistPar, &m_fSpotQuality,
                             &m_bSpotDebug};
    for (size_t i = 0; i < std::size(SPOT_VARIABLES); ++i)
        CLightManager::RemoveConsoleEntries(&SPOT_VARIABLES[i], 1, nullptr, apBound[i], nullptr);
}

void CLightSpots::Begin()
{
    // The negated comparison also catches NaN, and a quality of 0 would divide by zero two lines
    // on.
    if (!(m_fSpotQuality >= 0.001f))
        m_fSpotQuality = 0.001f;
    const float P = m_pHost != nullptr ? m_pHost->GetProjectionScale() : 1.0f;
    // With the default 30 and quality 1 the finest lumel is range / 15: a light of range 15 gets
    // lumels of 1 unit, 30 across its diameter. Doubling the quality halves the lumel.
    m_fMinLumelFactor = 2.0f / (m_fSpotMinLumelPar * m_fSpotQuality);
    m_fBestDistFactor = 0.5f * P * m_fSpotQuality / m_fSpotBestDistPar;
    m_fWorstDistFactor = P * m_fSpotQuality / m_fSpotWorstDistPar;

    IDirect3DDevice9* pDevice = m_pHost != nullptr ? m_pHost->GetDevice() : nullptr;
    if (pDevice == nullptr)
        return;
    // The terrain's own depth, culling and fixed-function states, then the spot's: no depth
    // writes, unlit texels left out, and the spot added to the frame.
    SetTerrainBaseStates(pDevice);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);

    // Stage 0 multiplies its texture by the texture factor, where DrawRasters puts the light's
    // colour. Stage 1 multiplies that by the raster and doubles it, so a raster value of one half
    // leaves the stage 0 colour unchanged.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    pDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Only the raster's alpha leaves the last stage, so the alpha test judges the lumel and not
    // the texture of stage 0.
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Unfiltered in debug mode, so that the single lumels can be seen on the ground.
    const uint32_t dwFilter = m_bSpotDebug ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    // Clamped because the ground patch can reach past the spot's square; wrapping would repeat the
    // spot there.
    pDevice->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pDevice->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    pDevice->SetSamplerState(1, D3DSAMP_MINFILTER, dwFilter);
    pDevice->SetSamplerState(1, D3DSAMP_MAGFILTER, dwFilter);
    pDevice->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    pDevice->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pHost->SetSpotFog(true);
}

void CLightSpots::End()
{
    IDirect3DDevice9* pDevice = m_pHost != nullptr ? m_pHost->GetDevice() : nullptr;
    if (pDevice == nullptr)
        return;
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    for (uint32_t nSampler = 0; nSampler < 2; ++nSampler)
    {
        pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        pDevice->SetSamplerState(nSampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        pDevice->SetSamplerState(nSampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // A bound texture is referenced by the device, so the last raster is unbound before it can go
    // back to its pool.
    pDevice->SetTexture(0, nullptr);
    pDevice->SetTexture(1, nullptr);
    m_pHost->SetSpotFog(false);
}

// Finds the square on the ground that the light can reach and divides it into whole lumels.
// Returns false and leaves the light's footprint as it was when the square misses the map or the
// ground is out of reach.
bool CLightSpots::ChooseFootprint(CLightSource& light, float fLumelSize) const
{
    const D3DLIGHT9& l = light.m_Light;
    const float R = l.Range;
    const float X = l.Position.x, Y = l.Position.y, Z = l.Position.z;
    const float fWidth = m_pLandscape->m_fWidth, fHeight = m_pLandscape->m_fHeight;
    float r = R, dz = 0.0f;
    // The first pass takes the heights under the full range, the second under the smaller circle
    // that is left. With range 10 and a light 6 above the highest ground, r becomes 8; if the
    // ground within 8 is lower and the light stands 8 above it, r shrinks to 6. A light between
    // the lowest and highest ground keeps its full range.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        if (X - r >= fWidth || Y - r >= fHeight || X + r <= 0.0f || Y + r <= 0.0f)
            return false;
        float fMin = 0.0f, fMax = 0.0f;
        m_pLandscape->GetHeightRange(CVector3(X - r, Y - r, 0.0f), CVector3(X + r, Y + r, 0.0f), true, fMin,
                                     fMax);
        dz = Z < fMin ? fMin - Z : (Z > fMax ? Z - fMax : 0.0f);
        if (!(dz < R - 0.01f))
            return false; // the terrain lies beyond the light's reach
        r = std::sqrt(R * R - dz * dz);
        if (dz == 0.0f)
            break;
    }
    // Where the attenuation reaches 100 the light is down to 1 %: the spot ends there too.
    const float a0 = light.m_afSpotAttenuation[0], a1 = light.m_afSpotAttenuation[1],
                a2 = light.m_afSpotAttenuation[2];
    // Solves a0 + a1 * q + a2 * q * q = 100 for the distance q. Coefficients 0, 0, 1 give q = 10,
    // and with the ground 6 below, the radius is at most 8. An a2 near zero would blow up the
    // division, so such a light is bounded by its range alone.
    const float fDiscriminant = a1 * a1 - 4.0f * a2 * (a0 - 100.0f);
    if (std::fabs(a2) > 0.0001f && fDiscriminant >= 0.0f)
    {
        const float q = (std::sqrt(fDiscriminant) - a1) / (2.0f * a2);
        if (q > 0.0f)
        {
            if (q <= dz)
                return false;
            r = std::min(r, std::sqrt(q * q - dz * dz));
        }
    }
    // The count is rounded up and the lumel fitted to it: r = 8 with lumels of 3 gives 5.33, so 6
    // lumels of 2.67. At the cap of 254 the lumel comes out coarser than asked instead. Comparing
    // as float first keeps a huge count out of the integer conversion.
    const float fCount = 2.0f * r / fLumelSize;
    const int32_t n = fCount >= static_cast<float>(MAX_RASTER)
                          ? MAX_RASTER
                          : std::max(1, static_cast<int32_t>(std::ceil(fCount > 0.0f ? fCount : 1.0f)));
    light.m_nSpotSize = n;
    light.m_fSpotLumelSize = 2.0f * r / static_cast<float>(n);
    return true;
}

// Draws one light's spot and builds its missing rasters on the way. A spot that cannot be built
// now is simply tried again at the next call, as its texture pointers are still null.
void CLightSpots::DrawSpot(CLightSource& light)
{
    if (m_pHost == nullptr || m_pLandscape == nullptr || m_pHost->GetDevice() == nullptr)
        return;
    const D3DLIGHT9& l = light.m_Light;
    const float R = l.Range;
    const CVector3 vLight(l.Position.x, l.Position.y, l.Position.z);
    const float s2 = (m_pHost->GetCameraPosition() - vLight).LengthSquared();

    // The lumel size the spot's distance calls for: finest near, one lumel across far away.
    const float L = std::min(R * m_fMinLumelFactor, 2.0f * R);
    // With a projection scale of 800, the default parameters and range 15, L is 1, dBest 40 and
    // dWorst 1200. A camera 620 away is halfway between them and gets lumels of 1 + 29 * 0.5 =
    // 15.5.
    const float dBest = L * m_fBestDistFactor, dWorst = R * m_fWorstDistFactor;
    float fSize;
    if (s2 <= dBest * dBest)
        fSize = L;
    else if (s2 >= dWorst * dWorst)
        fSize = 2.0f * R;
    else
        fSize = L + (2.0f * R - L) * (std::sqrt(s2) - dBest) / (dWorst - dBest);

    // Finer only when at least twice as fine is wanted, never coarser: small camera moves
    // rebuild nothing.
    const bool bHasRaster = light.m_pSpotA != nullptr || light.m_pSpotB != nullptr;
    // A raster with lumels of 4 stays until less than 2 is wanted. One already 254 lumels wide
    // cannot get finer and fails the last test, otherwise it would be rebuilt at every call.
    if (bHasRaster && 2.0f * fSize < light.m_fSpotLumelSize && light.m_nSpotSize + 2 < 256)
    {
        // Released before the size is cleared, because the size goes back to the pool with the
        // texture.
        ReleaseRasters(light);
        light.m_nSpotSize = -1;
        light.m_fSpotLumelSize = -1.0f;
    }

    const uint32_t dwAmbient = PackColor(l.Ambient);
    const uint32_t dwDiffuse = PackColor(l.Diffuse);
    // The rasters hold no light colour, which comes in as the texture factor when drawing. A light
    // that changes colour therefore keeps its rasters, and a part is built only once its colour is
    // not black.
    const bool bNeedA = light.m_pSpotA == nullptr && dwAmbient != 0;
    const bool bNeedB = light.m_pSpotB == nullptr && dwDiffuse != 0;
    // If one raster exists, the other is built on the same footprint, since DrawRasters places
    // both with one size and one lumel.
    if ((bNeedA || bNeedB) && light.m_pSpotA == nullptr && light.m_pSpotB == nullptr)
        if (!ChooseFootprint(light, fSize))
            return;
    const int32_t n = light.m_nSpotSize;
    if (n <= 0)
        return;
    const float h = static_cast<float>(n) * light.m_fSpotLumelSize * 0.5f;
    // Only spots in view are built. The extra 0.01 keeps the box from being flat over level
    // ground.
    if (bNeedA || bNeedB)
    {
        float fMin = 0.0f, fMax = 0.0f;
        m_pLandscape->GetHeightRange(CVector3(vLight.x - h, vLight.y - h, 0.0f),
                                     CVector3(vLight.x + h, vLight.y + h, 0.0f), true, fMin, fMax);
        const CVector3 vCentre(vLight.x, vLight.y, (fMin + fMax) * 0.5f);
        if (!m_pHost->IsBoxInFrustum(vCentre, CVector3(h, h, (fMax - fMin) * 0.5f + 0.01f)))
            return;

        IDirect3DTexture9* apTextures[2] = {nullptr, nullptr};
        SSpotRaster aRasters[2] = {};
        bool b16Bit = false;
        bool abNeeded[2] = {bNeedA, bNeedB};
        for (int i = 0; i < 2; ++i)
        {
            if (!abNeeded[i])
                continue;
            uint32_t nSide = 0;
            bool b16 = false;
            // Two more than n, for a border of one texel on either side. Rasterize takes a single
            // format flag for both rasters, so the host has to hand out the same format for each.
            if (!m_pHost->TakeTexture(static_cast<uint32_t>(n + 2), &apTextures[i], &b16, &nSide))
            {
                abNeeded[i] = false;
                continue;
            }
            b16Bit = b16;
            // Starting at texel 1 makes pBits point at lumel (0, 0), with the border outside the
            // lock. For n = 62 the lumels fill texels 1 to 62 of 64.
            const RECT rect = {1, 1, n + 1, n + 1};
            D3DLOCKED_RECT locked{};
            if (FAILED(apTextures[i]->LockRect(0, &locked, &rect, 0)))
            {
                m_pHost->ReturnTexture(apTextures[i], static_cast<uint32_t>(n + 2));
                apTextures[i] = nullptr;
                abNeeded[i] = false;
                continue;
            }
            aRasters[i] = {static_cast<uint8_t*>(locked.pBits), locked.Pitch};
        }
        Rasterize(light, abNeeded[0] ? &aRasters[0] : nullptr, abNeeded[1] ? &aRasters[1] : nullptr, b16Bit);
        for (int i = 0; i < 2; ++i)
            if (abNeeded[i])
                apTextures[i]->UnlockRect(0);
        if (apTextures[0] != nullptr)
            light.m_pSpotA = apTextures[0];
        if (apTextures[1] != nullptr)
            light.m_pSpotB = apTextures[1];
        // Remembered so that CLightSource::ReleaseSpot can return the textures to this pool.
        light.m_pSpotOwner = this;
    }
    if (dwAmbient != 0 || dwDiffuse != 0)
        DrawRasters(light, dwAmbient, dwDiffuse);
}

// Lays the existing rasters over the ground, the ambient and the diffuse part in separate draws
// that the blending adds up. Relies on the states set in Begin.
void CLightSpots::DrawRasters(const CLightSource& light, uint32_t dwAmbient, uint32_t dwDiffuse)
{
    IDirect3DDevice9* pDevice = m_pHost->GetDevice();
    const int32_t n = light.m_nSpotSize;
    const float fLumel = light.m_fSpotLumelSize;
    const D3DLIGHT9& l = light.m_Light;
    const float h = static_cast<float>(n) * fLumel * 0.5f;
    const float x0 = l.Position.x - h, x1 = l.Position.x + h;
    const float y0 = l.Position.y - h, y1 = l.Position.y + h;
    // The raster sits one texel in from the texture's corner: world (x, y) to texel units, then
    // to the texture's [0, 1].
    const float W = static_cast<float>(TextureSide(static_cast<uint32_t>(n + 2)));
    CMatrix4 m;
    // Maps x0 to texel 1 and x1 to texel n + 1: with n = 62 and a side of 64, u runs from 1/64 to
    // 63/64.
    m.m[0][0] = static_cast<float>(n) / ((x1 - x0) * W);
    m.m[1][1] = static_cast<float>(n) / ((y1 - y0) * W);
    m.m[3][0] = (1.0f - static_cast<float>(n) * x0 / (x1 - x0)) / W;
    m.m[3][1] = (1.0f - static_cast<float>(n) * y0 / (y1 - y0)) / W;
    const CVector3 vMin(x0, y0, 0.0f), vMax(x1, y1, 0.0f);
    const std::pair<IDirect3DTexture9*, uint32_t> aDraws[2] = {{light.m_pSpotA, dwAmbient},
                                                               {light.m_pSpotB, dwDiffuse}};
    for (const auto& draw : aDraws)
    {
        if (draw.first == nullptr || draw.second == 0)
            continue;
        pDevice->SetTexture(1, draw.first);
        pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, draw.second);
        const_cast<CLandscape*>(m_pLandscape)->DrawPatch(&vMin, &vMax, true, nullptr, false, &m, false);
    }
    if (m_bSpotDebug)
    {
        char szText[32];
        std::snprintf(szText, sizeof(szText), "%i x %i", n, n);
        CVector3 vAt(l.Position.x, l.Position.y, 0.0f);
        vAt.z = m_pLandscape->GetHeight(vAt);
        m_pHost->DrawText(vAt, SPOT_DEBUG_COLOR, szText);
    }
}

// Gives the textures back but leaves the footprint alone; the caller clears that afterwards, as
// the size is needed here.
void CLightSpots::ReleaseRasters(CLightSource& light)
{
    // The same n + 2 that DrawSpot asked for when taking the texture; 256, the largest possible,
    // when the light has no footprint.
    const uint32_t nUsed = light.m_nSpotSize > 0 ? static_cast<uint32_t>(light.m_nSpotSize + 2) : 256u;
    for (IDirect3DTexture9** ppTexture : {&light.m_pSpotA, &light.m_pSpotB})
    {
        if (*ppTexture == nullptr)
            continue;
        if (m_pHost != nullptr)
            m_pHost->ReturnTexture(*ppTexture, nUsed);
        else
            (*ppTexture)->Release();
        *ppTexture = nullptr;
    }
}

// Gathers what the rasterizer needs into one job: the part of the raster that lies on the map, the
// ground's colours under it and the light in units of grid cells. Either raster may be null. It
// writes nothing when there is no height field, no footprint or no overlap with the map's inner
// cells.
void CLightSpots::Rasterize(const CLightSource& light, const SSpotRaster* pA, const SSpotRaster* pB,
                            bool b16Bit)
{
    const int32_t n = light.m_nSpotSize;
    const float fLumel = light.m_fSpotLumelSize;
    const int32_t N = g_nGridCells;
    if ((pA == nullptr && pB == nullptr) || n <= 0 || !(fLumel > 0.0f) || N <= 2 || g_pHeights == nullptr ||
        m_pHost == nullptr)
        return;
    const float HS = g_fGridScale, hu = g_fHeightScale;
    const float fWidth = static_cast<float>(N) * HS;
    const D3DLIGHT9& l = light.m_Light;
    const float X = l.Position.x, Y = l.Position.y, Z = l.Position.z;
    const float fHalf = static_cast<float>(n) * 0.5f;

    // The window: lumels whose centres lie a cell inside the low edges and 1.001 cells inside
    // the high ones, where every lumel has its four vertices and their neighbours.
    auto window = [&](float fLight, int32_t& n0, int32_t& n1)
    {
        // Lumel i has its centre at fLight + (i + 0.5 - fHalf) * fLumel, solved here for i. With
        // cells and lumels of 1, the light at 3 and n = 10, the low bound is ceil(2.5) = 3, whose
        // centre is at 1.5; lumel 2 at 0.5 would lie in the edge cell.
        float f0 = std::ceil((HS - fLight) / fLumel + fHalf - 0.5f);
        float f1 = std::floor((fWidth - 1.001f * HS - fLight) / fLumel + fHalf - 0.5f);
        // Tested while still float, so that NaN or a window wholly beside the raster never reaches
        // the integer conversion.
        if (!(f0 <= f1) || f1 < 0.0f || f0 >= static_cast<float>(n))
            return false;
        f0 = std::max(f0, 0.0f);
        f1 = std::min(f1, static_cast<float>(n - 1));
        n0 = static_cast<int32_t>(f0);
        // One past the last lumel, so columns and rows are half-open ranges.
        n1 = static_cast<int32_t>(f1) + 1;
        return true;
    };
    SSpotRasterJob job{};
    if (!window(X, job.m_nColumn0, job.m_nColumn1) || !window(Y, job.m_nRow0, job.m_nRow1))
        return;

    const int32_t nImage = m_pHost->GetColorImageSize();
    if (nImage <= 0)
        return;
    const float fFirstX = X + (0.5f - fHalf) * fLumel; // world centre of lumel (0, 0)
    const float fFirstY = Y + (0.5f - fHalf) * fLumel;
    // Converts lumels to texels of the colour image, whose centres lie at halves. An image of 512
    // over a map 1024 wide with lumels of 2 steps one texel a lumel, and a first centre at 101
    // lands on texel 50.
    job.m_fColorPerLumel = static_cast<float>(nImage) / fWidth * fLumel;
    job.m_fColorX0 = fFirstX / fWidth * static_cast<float>(nImage) - 0.5f;
    job.m_fColorY0 = fFirstY / fWidth * static_cast<float>(nImage) - 0.5f;
    auto colorSpan = [&](float fFirst, int32_t n0, int32_t n1, int32_t& c0, int32_t& c1)
    {
        // The end is exclusive and takes in the texel to the right for blending: a span from 10.3
        // to 20.6 gives 10 to 22, so texels 10 to 21. At least one texel is always kept.
        const float fStart = fFirst + static_cast<float>(n0) * job.m_fColorPerLumel;
        const float fEnd = fFirst + static_cast<float>(n1 - 1) * job.m_fColorPerLumel;
        c0 = FloorToIndex(fStart, 0, nImage - 1);
        c1 = std::clamp(FloorToIndex(fEnd + 0.1f, 0, nImage) + 2, c0 + 1, nImage);
    };
    SIntRect rect{};
    colorSpan(job.m_fColorX0, job.m_nColumn0, job.m_nColumn1, rect.x0, rect.x1);
    colorSpan(job.m_fColorY0, job.m_nRow0, job.m_nRow1, rect.y0, rect.y1);
    const uint8_t* pColor = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    // Asks only for the colours under the window. When bOwned comes back true the buffer belongs
    // to this call and is freed at the end, so a return added in between would have to free it
    // too.
    if (!m_pHost->GetVisibleColor(m_pLandscape, rect, &pColor, &nPitch, &bOwned) || pColor == nullptr)
        return;
    job.m_pColor = pColor;
    job.m_nColorPitch = nPitch;
    job.m_nColorX0 = rect.x0;
    job.m_nColorY0 = rect.y0;
    job.m_nColorX1 = rect.x1;
    job.m_nColorY1 = rect.y1;

    // From here horizontal lengths are in cells and the light's height is in raw height units,
    // with m_fHeightToCells to bring the two together. With cells of 2, a range of 10 becomes 25
    // squared cells, and m_fCellSizeSq turns that back into 100.
    job.m_fCellsPerLumel = fLumel / HS;
    job.m_fGridX0 = fFirstX / HS;
    job.m_fGridY0 = fFirstY / HS;
    job.m_fLightX = X / HS;
    job.m_fLightY = Y / HS;
    job.m_fLightZ = Z / hu;
    job.m_fHeightToCells = hu / HS;
    job.m_fRangeSq = (l.Range / HS) * (l.Range / HS);
    job.m_fCellSizeSq = HS * HS;
    job.m_fCellSize = HS;
    // A height difference across two cells spans 2 * HS; dividing by hu puts it in raw height
    // units, so slopes can be taken from the heights unscaled. Cells of 2 and a height unit of 0.1
    // give 40.
    job.m_fNormalZ = 2.0f * HS / hu;
    for (int i = 0; i < 3; ++i)
        job.m_afAttenuation[i] = light.m_afSpotAttenuation[i];
    job.m_pHeights = g_pHeights;
    job.m_nHeightStride = g_nHeightSide;
    job.m_nLastInnerCell = N - 2;
    if (pA != nullptr)
        job.m_A = *pA;
    if (pB != nullptr)
        job.m_B = *pB;

    int nFlags = 0;
    if (pA != nullptr)
        nFlags |= srfRASTER_A;
    if (pB != nullptr)
        nFlags |= srfRASTER_B;
    if (b16Bit)
        nFlags |= srf16BIT;
    // Without the linear term the attenuation depends on the squared distance alone, and no square
    // root is needed.
    if (std::fabs(job.m_afAttenuation[1]) < 0.001f)
        nFlags |= srfNO_LINEAR;
    if (UsesSimd())
        nFlags |= srfSIMD;
    RunSpotRasterizer(nFlags, job);
    // Freed only now, as the job pointed into this buffer while the rasterizer ran.
    if (bOwned)
        std::free(const_cast<uint8_t*>(pColor));
}
