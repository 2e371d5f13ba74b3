/*
 * Draws additive screen-space sprites for the sun and for queued lights: a glow at the source, a
 * row of flares on the line through the screen centre, and a glare when the source nears that
 * centre. Update stores the frame time, and Render uses it to move the sun's intensity toward what
 * five sample directions report. Each source becomes an SFlareSource, ComputeFlares turns that
 * into quads without touching the device, and DrawFlares sends them one at a time through a shared
 * four-vertex buffer. Init has to come before Render, and each Render leaves the light queue
 * empty.
 */
#include "lights/CSunHalo.h"

#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "lights/CHaloLight.h"
#include "lights/CLightManager.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "sky/CSkyBuffers.h"
#include "things/CThingGrid.h"
#include "things/IThingWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// The member order has to match HALO_FVF: position with rhw, diffuse colour, then one texture
// coordinate pair.
struct SHaloVertex
{
    float x, y, z, rhw;
    uint32_t dwColor;
    float u, v;
};
static_assert(sizeof(SHaloVertex) == 28, "the quad buffer's stride");
constexpr uint32_t HALO_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr const char* SHINE_TEXTURE = "FX\\Halo\\SunShine.tga";

struct SSunFlare
{
    float fPosition, fSize, fBrightness;
    const char* pszTexture;
};
// Entry 0 is the glow on the sun itself and keeps its full strength; ComputeFlares weakens the
// later ones near the screen centre. With the sun 100 pixels right of the centre on a screen 1000
// wide, the last entry sits at 500 - 1.8 * 100 = 320 and has a half size of 750 pixels.
constexpr SSunFlare SUN_FLARES[CSunHalo::SUN_FLARES] = {
    {1.0f, 0.3f, 1.0f, "FX\\Halo\\HaloSun.tga"},
    {0.5f, 0.07f, 0.5f, "FX\\Halo\\LensFlare.tga"},
    {0.2f, 0.25f, 0.4f, "FX\\Halo\\flare_new1.tga"},
    {-0.1f, 0.07f, 1.0f, "FX\\Halo\\LensFlare.tga"},
    {-0.4f, 0.4f, 0.5f, "FX\\Halo\\SmallRing.tga"},
    {-0.7f, 0.15f, 0.5f, "FX\\Halo\\LensFlareHexagon.tga"},
    {-1.8f, 1.5f, 0.3f, "FX\\Halo\\LensFlareRing.tga"},
};

// Puts an opacity of 0 to 1 in the top byte of a colour. The factor just under 256 keeps 1.0 at
// 255, while 0.5 gives 127.
uint32_t Alpha(float f)
{
    return static_cast<uint32_t>(FloorToIndex(f * 255.999f, 0, 255)) << 24;
}
} // namespace

SLensFlare::SLensFlare() : m_fPosition(0.0f), m_fSize(0.1f), m_fBrightness(1.0f), m_pTexture(nullptr) {}

SLensFlare::~SLensFlare()
{
    ReleaseSkyTexture(&m_pTexture);
}

// Copies share the texture, so each one takes its own reference for its destructor to give back.
SLensFlare::SLensFlare(const SLensFlare& other)
    : m_fPosition(other.m_fPosition), m_fSize(other.m_fSize), m_fBrightness(other.m_fBrightness),
      m_strTexture(other.m_strTexture), m_pTexture(other.m_pTexture)
{
    if (m_pTexture != nullptr)
        m_pTexture->AddRef();
}

SLensFlare& SLensFlare::operator=(const SLensFlare& other)
{
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is dropped: if both flares share a texture,
    // releasing first could destroy it.
    if (other.m_pTexture != nullptr)
        other.m_pTexture->AddRef();
    ReleaseSkyTexture(&m_pTexture);
    m_fPosition = other.m_fPosition;
    m_fSize = other.m_fSize;
    m_fBrightness = other.m_fBrightness;
    m_strTexture = other.m_strTexture;
    m_pTexture = other.m_pTexture;
    return *this;
}

CSunHalo::CSunHalo()
    : m_pFirstQueuedLight(nullptr), m_bDrawSunHalo(true), m_fIntensity(0.0f), m_dFrameTime(0.0),
      m_pWorld(nullptr), m_pQuadBuffer(nullptr), m_pShineTexture(nullptr)
{
}

CSunHalo::~CSunHalo()
{
    static const char* const s_apszVariables[] = {"SunHalo"};
    // The console holds the address of m_bDrawSunHalo, so the entry has to go before the object
    // does.
    CLightManager::RemoveConsoleEntries(s_apszVariables, 1, nullptr, &m_bDrawSunHalo, nullptr);
    // Queued lights belong to their effects: they only lose their place in the queue.
    while (m_pFirstQueuedLight != nullptr)
        m_pFirstQueuedLight->UnlinkFromHalo();
    // The flares' own destructors pass their pointers to ReleaseSkyTexture again after this body,
    // so that helper has to leave them null.
    ReleaseTextures();
    ReleaseSkyBuffer(&m_pQuadBuffer);
}

void CSunHalo::ReleaseTextures()
{
    ReleaseSkyTexture(&m_pShineTexture);
    for (SLensFlare& flare : m_aFlares)
        ReleaseSkyTexture(&flare.m_pTexture);
}

void CSunHalo::Init()
{
    m_pShineTexture = LoadSkyTexture(SHINE_TEXTURE);
    // Without settings the constructor's value, true, stays.
    if (g_pSettings != nullptr)
        m_bDrawSunHalo = g_pSettings->GetBool("Debug/DrawSunHalo", true);
    if (CConsole* pConsole = g_pConsole)
        pConsole->AddVariable(CONSOLE_BOOL, "SunHalo", &m_bDrawSunHalo, false, nullptr, nullptr, false);
    LoadFlares();
    CreateSkyVertexBuffer(4 * sizeof(SHaloVertex), HALO_FVF, &m_pQuadBuffer);
}

// Can be called again to reload: each flare drops its old texture before it takes the new one.
void CSunHalo::LoadFlares()
{
    for (int i = 0; i < SUN_FLARES; ++i)
    {
        SLensFlare& flare = m_aFlares[i];
        // The leading :: picks the table above; a plain SUN_FLARES in a member function means the
        // class's count.
        flare.m_fPosition = ::SUN_FLARES[i].fPosition;
        flare.m_fSize = ::SUN_FLARES[i].fSize;
        flare.m_fBrightness = ::SUN_FLARES[i].fBrightness;
        flare.m_strTexture = ::SUN_FLARES[i].pszTexture;
        ReleaseSkyTexture(&flare.m_pTexture);
        flare.m_pTexture = LoadSkyTexture(flare.m_strTexture.GetString());
    }
}

// Only the vertex buffer goes; the textures stay loaded. Render's null test covers the time until
// OnDeviceReset makes the buffer again.
void CSunHalo::OnDeviceLost()
{
    ReleaseSkyBuffer(&m_pQuadBuffer);
}

void CSunHalo::OnDeviceReset()
{
    CreateSkyVertexBuffer(4 * sizeof(SHaloVertex), HALO_FVF, &m_pQuadBuffer);
}

void CSunHalo::Update()
{
    // Real time: the sun fades the same at any game speed.
    m_dFrameTime = g_AppClock.dFrameTime;
}

// Each sample is worth a fifth, and below a height of 0.25 the result fades in proportion,
// reaching 0 at the horizon. Three samples at height 0.125 give 0.6 * 0.5 = 0.3.
float CSunHalo::VisibilityTarget(int nVisible, float fSunZ)
{
    float v = static_cast<float>(nVisible) * 0.2f;
    if (fSunZ < 0.25f)
        v *= std::max(0.0f, fSunZ * 4.0f);
    return v;
}

// A full fade in takes 0.3 seconds and a full fade out 0.5. From 0.5, a frame of 0.1 seconds gives
// 0.833 toward 1 and 0.3 toward 0.
float CSunHalo::StepIntensity(float fCurrent, float fTarget, double dFrameTime)
{
    if (fCurrent < fTarget)
        return std::min(fTarget, fCurrent + static_cast<float>(3.333333 * dFrameTime));
    return std::max(fTarget, fCurrent - static_cast<float>(2.0 * dFrameTime));
}

// Samples the sun's centre and four points around it, so a partly covered sun gets a partial
// target. Needs the sky and its sun, which Render checks first.
void CSunHalo::UpdateVisibility()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    CSky* pSky = m_pSky;
    const CVector3 s = pSky->m_pSun->m_vWorldDirection;
    const CVector3& c = pWrapper->m_vCameraPos;
    CVector3 p = PerpendicularVector(s);
    p.Normalize();
    CVector3 q = p.Cross(s);
    q.Normalize();
    const float fOffset = 0.05f * pSky->m_pSun->m_fBillboardRadius;
    p *= fOffset;
    q *= fOffset;
    const CVector3 aSamples[5] = {s, s + p, s - p, s + q, s - q};
    // A direction has no depth, so the frustum test gets a point halfway between the near and far
    // planes, where the screen edges decide the result.
    const float fMid = 0.5f * (pWrapper->m_fFarPlane + pWrapper->m_fNearPlane);
    // A ray off the view axis needs more length to reach the far plane's depth; for unit
    // directions, 1.5 is enough up to about 48 degrees.
    const float fCast = 1.5f * pWrapper->m_fFarPlane;
    int nVisible = 5;
    for (const CVector3& d : aSamples)
    {
        // A sample off the screen counts as hidden and skips the ray cast, so it is subtracted
        // once. The halo therefore fades as the sun leaves the view.
        if (!pWrapper->IsPointInFrustum(c + d * fMid))
        {
            --nVisible;
            continue;
        }
        // Without a grid no ray is cast and the sample stays visible.
        CThingGrid* pGrid = m_pWorld != nullptr ? m_pWorld->GetThingGrid(GRID_KEY_MAIN, false) : nullptr;
        if (pGrid != nullptr &&
            pGrid->RayCast(c, c + d * fCast, RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM | RAY_FIRST_HIT,
                           nullptr, nullptr, nullptr, nullptr))
            --nVisible;
    }
    m_fIntensity = StepIntensity(m_fIntensity, VisibilityTarget(nVisible, s.z), m_dFrameTime);
}

// Appends to aQuads without clearing it. The width must be above 0, and a source that is not the
// sun must carry its light.
void CSunHalo::ComputeFlares(const SFlareSource& source, float fWidth, float fHeight,
                             std::vector<SHaloQuad>& aQuads) const
{
    float fIntensity = source.m_fIntensity;
    const float mx = fWidth * 0.5f;
    const float my = fHeight * 0.5f;
    const float vx = source.m_fScreenX - mx;
    const float vy = source.m_fScreenY - my;
    // Strength of the flares after the first: 0 with the source at the screen centre, 1 from half
    // a screen width away. At 250 pixels on a screen 1000 wide it is 0.5.
    float e = std::min(1.0f, std::sqrt(vx * vx + vy * vy) / (fWidth * 0.5f));
    float g = 1.0f;
    uint32_t dwRGB = 0xFFFFFF;
    int nCount = SUN_FLARES;
    const SHaloDesc* pDesc = source.m_bSun ? nullptr : source.m_pLight->m_pDesc;
    const float fD = source.m_fDistance;
    if (pDesc != nullptr)
    {
        // Three ranges for a light: d1 limits all its sprites, d2 the flares after the glow, d3
        // the glare. Each fade is linear and starts at 60, 50 and 5 percent of its range. With d1
        // = 100, a distance of 80 gives 20 / 40 = 0.5. A range of 0 never reaches a division,
        // because any distance above it takes the first branch.
        const float d1 = pDesc->m_fD1, d2 = pDesc->m_fD2, d3 = pDesc->m_fD3;
        if (fD > d1)
            fIntensity = 0.0f;
        else if (fD > 0.6f * d1)
            fIntensity *= (d1 - fD) / (0.4f * d1);
        if (fD > d2)
            e = 0.0f;
        else if (fD > 0.5f * d2)
            e *= (d2 - fD) / (0.5f * d2);
        if (fD > d3)
            g = 0.0f;
        else if (fD > 0.05f * d3)
            g = (d3 - fD) / (0.95f * d3);
        dwRGB = 0;
        const CVector3& vColor = source.m_pLight->m_vColor;
        const float afColor[3] = {vColor.x, vColor.y, vColor.z};
        for (int i = 0; i < 3; ++i)
        {
            // The clamp keeps a component above 1 from spilling into the neighbouring channel. Red
            // lands in the high byte: (1, 0.5, 0) becomes 0xFF7F00.
            const float f = std::clamp(afColor[i] * 255.0f, 0.0f, 255.0f);
            dwRGB |= static_cast<uint32_t>(f) << (16 - 8 * i);
        }
        // One more than the description's list, because sprite 0 is the glow.
        nCount = static_cast<int>(pDesc->m_aFlares.size()) + 1;
    }
    else if (!source.m_bSun)
        return; // a light without a description has no flares
    if (fIntensity <= 0.0f)
        return;
    for (int k = 0; k < nCount; ++k)
    {
        // With the source at the centre, or a light beyond d2, the remaining flares would be fully
        // transparent.
        if (k > 0 && e == 0.0f)
            break;
        SHaloQuad quad{};
        float a;
        float fBrightness;
        if (source.m_bSun)
        {
            const SLensFlare& flare = m_aFlares[k];
            a = flare.m_fPosition;
            fBrightness = flare.m_fBrightness;
            quad.m_fHalf = fWidth * flare.m_fSize * 0.5f;
            quad.m_pTexture = flare.m_pTexture;
        }
        else if (k == 0)
        {
            a = 1.0f;
            fBrightness = 1.0f;
            // The distance was divided by the zoom, so multiplying by it restores the real one. A
            // glow size of 2 at distance 50, zoom 1 and factor 0.001 gives a half size of 40
            // pixels. Capping the size at the distance stops the glow growing without limit close
            // up, and a distance of 0 gives size 0 instead of a division by zero.
            const float fDen = source.m_fZoom * fD * source.m_fPixelFactor;
            quad.m_fHalf = fDen > 0.0f ? std::min(pDesc->m_fGlowSize, fD) / fDen : 0.0f;
            quad.m_pTexture = pDesc->m_pGlowTexture;
        }
        else
        {
            const SLensFlare& flare = pDesc->m_aFlares[k - 1];
            a = flare.m_fPosition;
            fBrightness = flare.m_fBrightness;
            quad.m_fHalf = fWidth * flare.m_fSize * 0.5f;
            quad.m_pTexture = flare.m_pTexture;
        }
        quad.m_fX = mx + vx * a;
        quad.m_fY = my + vy * a;
        // Exactly 0 and 1 show the whole texture once; DrawFlares tells the glare apart by other
        // values here.
        quad.m_fLow = 0.0f;
        quad.m_fHigh = 1.0f;
        // Strength goes into alpha because the blend multiplies the colour by it. Intensity 0.8,
        // brightness 0.5 and e = 0.5 give 0.2, an alpha of 51.
        quad.m_dwColor = Alpha(fIntensity * fBrightness * (k > 0 ? e : 1.0f)) | dwRGB;
        aQuads.push_back(quad);
    }
    SHaloQuad shine{};
    if (g != 0.0f &&
        ComputeShine(source.m_fScreenX, source.m_fScreenY, g * fIntensity, fWidth, fHeight, shine))
        aQuads.push_back(shine);
}

bool CSunHalo::ComputeShine(float fX, float fY, float fIntensity, float fWidth, float fHeight,
                            SHaloQuad& quad) const
{
    const float dx = fX - fWidth * 0.5f;
    const float dy = fY - fHeight * 0.5f;
    // Falls linearly from 1 at the screen centre to 0 at a fifth of the width. On a screen 1000
    // wide, 50 pixels away gives 0.75.
    const float f = 1.0f - std::sqrt(dx * dx + dy * dy) / (0.2f * fWidth);
    if (f <= 0.0f)
        return false;
    // Used as the half size, the longer side covers the whole screen even with the source at the
    // edge of its 0.2 width reach.
    const float m = std::max(fWidth, fHeight);
    // Scales the coordinates so the texture itself reaches 0.4 of the width from the source. At
    // 1000 x 800, r is 1.25 and the coordinates run from -0.75 to 1.75. Since r is at least 1.25,
    // they never equal the 0 and 1 of an ordinary sprite.
    const float r = 0.5f * m / (0.4f * fWidth);
    quad = {fX, fY, m, 0.5f - r, 0.5f + r, Alpha(f * fIntensity) | 0xFFFFFF, m_pShineTexture};
    return true;
}

void CSunHalo::DrawQuad(const SHaloQuad& quad)
{
    IDirect3DDevice9* pDevice = GetSkyDevice();
    // Each sprite overwrites the same four vertices, so it has to be drawn before the next one is
    // written. A failed lock skips the sprite.
    auto* pVertices = static_cast<SHaloVertex*>(LockSkyBuffer(m_pQuadBuffer));
    if (pVertices == nullptr)
        return;
    const float h = quad.m_fHalf, l = quad.m_fLow, u = quad.m_fHigh;
    // Corners run clockwise from the top left, the order the two-triangle fan needs. Positions are
    // already pixels, hence rhw 1.
    pVertices[0] = {quad.m_fX - h, quad.m_fY - h, 0.0f, 1.0f, quad.m_dwColor, l, l};
    pVertices[1] = {quad.m_fX + h, quad.m_fY - h, 0.0f, 1.0f, quad.m_dwColor, u, l};
    pVertices[2] = {quad.m_fX + h, quad.m_fY + h, 0.0f, 1.0f, quad.m_dwColor, u, u};
    pVertices[3] = {quad.m_fX - h, quad.m_fY + h, 0.0f, 1.0f, quad.m_dwColor, l, u};
    m_pQuadBuffer->Unlock();
    pDevice->SetTexture(0, quad.m_pTexture);
    pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    // A bound texture is referenced by the device; unbinding it lets a later release free it.
    pDevice->SetTexture(0, nullptr);
}

void CSunHalo::DrawFlares(const SFlareSource& source)
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    m_aQuads.clear();
    ComputeFlares(source, static_cast<float>(pWrapper->m_nWidth), static_cast<float>(pWrapper->m_nHeight),
                  m_aQuads);
    IDirect3DDevice9* pDevice = GetSkyDevice();
    for (const SHaloQuad& quad : m_aQuads)
    {
        // The glare stretches its texture over the screen: its edges must not wrap round.
        const bool bShine = quad.m_fLow != 0.0f || quad.m_fHigh != 1.0f;
        if (bShine)
        {
            pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
        DrawQuad(quad);
        ++m_nSpritesDrawn;
        if (bShine)
        {
            // Back to the mode Render set, for the sprites of the next source.
            pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
    }
}

bool CSunHalo::MakeSunSource(SFlareSource& source) const
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    const CVector3 vPoint = pWrapper->m_vCameraPos + m_pSky->m_pSun->m_vWorldDirection;
    // A point behind the camera could still project onto the screen, mirrored, so it is rejected
    // before projection.
    if ((vPoint - pWrapper->m_vCameraPos).Dot(pWrapper->m_vForward) <= 0.0f)
        return false;
    const CVector3 vScreen = pWrapper->ProjectToScreen(vPoint);
    // The distance, zoom and pixel factor are fillers: ComputeFlares uses them for lights alone.
    source = {m_fIntensity, vScreen.x, vScreen.y, true, nullptr, 0.0f, 1.0f, 1.0f};
    return true;
}

bool CSunHalo::MakeLightSource(const CHaloLight& light, SFlareSource& source) const
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if ((light.m_vPosition - pWrapper->m_vCameraPos).Dot(pWrapper->m_vForward) <= 0.0f)
        return false;
    const CVector3 vScreen = pWrapper->ProjectToScreen(light.m_vPosition);
    const float fZoom = GetCameraZoom();
    // Zooming in counts as coming closer: 100 units at zoom 2 become 50, so the fade ranges reach
    // twice as far.
    const float fDistance = (pWrapper->m_vCameraPos - light.m_vPosition).Length() / fZoom;
    source = {light.m_fHaloAlpha,    vScreen.x, vScreen.y, false, &light, fDistance, fZoom,
              pWrapper->m_fPixelTanX};
    return true;
}

// Sets the device states once for all sprites, draws the sun, then empties the light queue.
void CSunHalo::Render(bool bDrawSky)
{
    IDirect3DDevice9* pDevice = GetSkyDevice();
    m_nSpritesDrawn = 0;
    if (pDevice == nullptr || m_pQuadBuffer == nullptr)
    {
        // Nothing to draw with: the queue still empties, as a frame's render would leave it.
        while (m_pFirstQueuedLight != nullptr)
            m_pFirstQueuedLight->UnlinkFromHalo();
        return;
    }
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Sprites ignore depth and lie over the world; the sun's ray casts stand in for the depth
    // test.
    pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // Additive: the sprite times its alpha is added to the picture, so it can only brighten.
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // At stage 0 the current colour is the vertex's diffuse colour, which carries the tint and the
    // strength.
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pDevice->SetStreamSource(0, m_pQuadBuffer, 0, sizeof(SHaloVertex));
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(HALO_FVF);

    CSky* pSky = m_pSky;
    const bool bGameState = GetRunningStateKind() == askGAME;
    SFlareSource source{};
    if (bDrawSky && m_bDrawSunHalo && bGameState && pSky != nullptr && pSky->m_pSun != nullptr &&
        !pSky->m_bUnderground)
    {
        // Runs before the test for a sun behind the camera, so the intensity keeps fading while
        // the sun is out of view.
        UpdateVisibility();
        if (MakeSunSource(source))
            DrawFlares(source);
    }
    // Takes the head each time round. The unlink has to happen for lights behind the camera too,
    // or the loop would not end; a light must queue again to show in the next frame.
    while (CHaloLight* pLight = m_pFirstQueuedLight)
    {
        if (MakeLightSource(*pLight, source))
            DrawFlares(source);
        pLight->UnlinkFromHalo();
    }

    // Leaves fixed values for the drawing that follows, not the states found on entry.
    pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
}
