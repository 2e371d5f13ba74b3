// Drawing the sky: the dome fixed to the screen, stars and Milky Way, the bodies, the horizon
// band, the clouds and the rainbow, all without depth, before anything else of the world.

#include "core/AppHost.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "sky/CSkyBuffers.h"
#include "sky/CSkyRainbow.h"
#include "sky/CSkyVertices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float HALF_PI = 1.57079632679490f;
// With depth off, the distance changes nothing in how the dome looks. It only has to put the
// vertices somewhere the projection can show them.
constexpr float DOME_DISTANCE = 10.0f;
// Rows whose every point lies this far below the horizon (as a fraction of 90 degrees) are not
// drawn, except the first of them, which closes the dome under the horizon.
constexpr float BELOW_HORIZON = -0.1f;
constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFFu;

// Sets the operation and both arguments of one texture stage together, so that no argument is left
// over from an earlier pass. op is D3DTSS_COLOROP or D3DTSS_ALPHAOP, and any value but the latter
// writes the colour arguments.
void SetStage(IDirect3DDevice9* pDevice, uint32_t nStage, D3DTEXTURESTAGESTATETYPE op, uint32_t dwOp,
              uint32_t dwArg1, uint32_t dwArg2)
{
    const bool bAlpha = op == D3DTSS_ALPHAOP;
    pDevice->SetTextureStageState(nStage, op, dwOp);
    pDevice->SetTextureStageState(nStage, bAlpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1, dwArg1);
    pDevice->SetTextureStageState(nStage, bAlpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2, dwArg2);
}

void SetSamplers(IDirect3DDevice9* pDevice, uint32_t dwAddress)
{
    for (uint32_t nSampler = 0; nSampler < 2; ++nSampler)
    {
        pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSU, dwAddress);
        pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSV, dwAddress);
    }
}

void SetBlend(IDirect3DDevice9* pDevice, uint32_t dwSource, uint32_t dwDestination)
{
    pDevice->SetRenderState(D3DRS_SRCBLEND, dwSource);
    pDevice->SetRenderState(D3DRS_DESTBLEND, dwDestination);
}

// Game time in seconds, as DrawClock splits it. Without a running state it is 0, so callers need
// no null test of their own.
double GetDayTime()
{
    const CStateClock* pState = GetRunningState();
    return pState != nullptr ? pState->GetDayTime() : 0.0;
}
} // namespace

// Paints from back to front, since without depth only the order of the calls decides what covers
// what. The passes share one set of device states: each one starts from what the steps before it
// left, so moving a pass means checking the stages, blending, addressing and texture factor it
// relies on.
void CSky::Render()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    // Runs only while neither texture is set, and ahead of the lines below that read the blend
    // factor and the textures.
    if (m_pCurrentTexture == nullptr && m_pNextTexture == nullptr)
        UpdateStage();

    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // The top byte of m_dwStageBlend is the share of the next texture. Stage 0 passes on the
    // current texture, and stage 1 mixes the next one over it by the factor's alpha: 0x40000000
    // has alpha 64 of 255, about a quarter next and three quarters current.
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, m_dwStageBlend);
    SetStage(pDevice, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    for (uint32_t nSampler = 0; nSampler < 2; ++nSampler)
    {
        pDevice->SetSamplerState(nSampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        pDevice->SetSamplerState(nSampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // The dome's vertices carry a single pair of texture coordinates, so both stages must read
        // set 0. Stage 1 goes back to set 1 once the dome is drawn.
        pDevice->SetTextureStageState(nSampler, D3DTSS_TEXCOORDINDEX, 0);
    }
    SetSamplers(pDevice, D3DTADDRESS_CLAMP);
    // BuildDome writes positions that already include the camera's, so the dome is drawn with no
    // object transform.
    pWrapper->SetViewAsWorld();

    BuildDome();
    // A single row spans no triangles. This also skips the dome when it could not be written, as
    // BuildDome then leaves the row count at 0.
    if (m_nDomeRows > 1 && m_pDomeIndices != nullptr)
    {
        pDevice->SetTexture(0, m_pCurrentTexture);
        pDevice->SetTexture(1, m_pNextTexture);
        pDevice->SetStreamSource(0, m_pDomeBuffer, 0, sizeof(SSkyTexturedVertex));
        pDevice->SetFVF(SKY_TEXTURED_FVF);
        pDevice->SetIndices(m_pDomeIndices);
        // The kept rows are packed at the start of the buffer, so a shorter dome uses just the
        // first part of the same indices. Each pair of neighbouring rows gives DOME_COLUMNS - 1
        // cells of two triangles; 3 rows make 2 such strips.
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                      static_cast<uint32_t>(m_nDomeRows * DOME_COLUMNS), 0,
                                      static_cast<uint32_t>((m_nDomeRows - 1) * (DOME_COLUMNS - 1) * 2));
    }

    // The dome was opaque and covered what was there; from here on the layers are blended over it.
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    SetStage(pDevice, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetSamplers(pDevice, D3DTADDRESS_WRAP);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    if (m_dwStarBrightness != 0 && !m_bUnderground)
        RenderStars();

    // The stars and the Milky Way change blending and stage 0, and may have been skipped, so the
    // state for the bodies is set in full here.
    SetBlend(pDevice, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    SetStage(pDevice, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 1, D3DTSS_ALPHAOP, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
    if (!m_bUnderground)
    {
        const float fHour = DayTimeToHour(GetDayTime());
        // The order matters where bodies overlap: a later one is painted over an earlier one. All
        // of them are handed the same quad buffer.
        for (CCelestialBody* pBody : {m_pSun, m_pMoon, m_pSelena})
            if (pBody != nullptr)
                pBody->Render(m_pQuadBuffer, fHour);
    }

    // Ends the stage chain after stage 0, so that the passes below do not mix in a second texture.
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    if (m_bDrawHorizon)
        RenderHorizon();
    if (m_nCloudsQuality > 0 && !m_bUnderground)
        RenderClouds();
    if (m_pRainbow != nullptr)
        RenderRainbow();

    // Hands the device back with depth, culling and opaque blending on and no sky texture bound. A
    // state changed above and not put back here stays in force for what is drawn next.
    pWrapper->SetViewAsWorld();
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, OPAQUE_WHITE);
    pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    SetStage(pDevice, 0, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    pDevice->SetTexture(0, nullptr);
    pDevice->SetTexture(1, nullptr);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetBlend(pDevice, D3DBLEND_ONE, D3DBLEND_ZERO);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    DrawClock();
}

// Compared with memcmp: no padding may hold stray bytes.
static_assert(sizeof(CSky::SDomeView) == 14 * sizeof(float) + 2 * sizeof(int32_t));

// Gathers the camera values that BuildDome compares to decide whether its vertices still hold. The
// position belongs to them because the vertices are in world space. If the dome comes to depend on
// another value of the wrapper, it must be added here, or a change in it would leave the old dome
// on screen.
CSky::SDomeView CSky::GetDomeView(const D3DWrapper& wrapper)
{
    SDomeView view;
    view.m_vCamera = wrapper.m_vCameraPos;
    view.m_vForward = wrapper.m_vForward;
    view.m_vRight = wrapper.m_vRight;
    view.m_vUp = wrapper.m_vUp;
    view.m_fPixelTanX = wrapper.m_fPixelTanX;
    view.m_fPixelTanY = wrapper.m_fPixelTanY;
    view.m_nWidth = static_cast<int32_t>(wrapper.m_nWidth);
    view.m_nHeight = static_cast<int32_t>(wrapper.m_nHeight);
    return view;
}

// Lays a grid over the screen, turns each grid point into a world direction and looks up where
// that direction falls in the round sky texture. The work is skipped while the view is unchanged.
void CSky::BuildDome()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper != nullptr && m_bDomeBuilt && m_pDomeBuffer != nullptr)
    {
        // Bit for bit: a view that moved by any amount is written again.
        const SDomeView view = GetDomeView(*pWrapper);
        if (std::memcmp(&view, &m_DomeView, sizeof(view)) == 0)
            return;
    }
    // Cleared before the lock, so that a failure draws no dome and the next call tries again
    // instead of trusting the stored view.
    m_nDomeRows = 0;
    m_bDomeBuilt = false;
    SSkyTexturedVertex* pVertices = static_cast<SSkyTexturedVertex*>(LockSkyBuffer(m_pDomeBuffer));
    if (pWrapper == nullptr || pVertices == nullptr)
        return;
    m_DomeView = GetDomeView(*pWrapper);
    const float fWidth = static_cast<float>(pWrapper->m_nWidth + 2);
    const float fHeight = static_cast<float>(pWrapper->m_nHeight + 2);
    const CVector3 vCamera = pWrapper->m_vCameraPos;
    bool bPreviousBelow = false;
    for (int j = 0; j < DOME_ROWS; ++j)
    {
        // A row that stays below the horizon after another one is written over by the next.
        SSkyTexturedVertex* pRow = pVertices + m_nDomeRows * DOME_COLUMNS;
        bool bAbove = false;
        // The grid reaches one pixel past the screen on each side, so no edge shows: for a height
        // of 600 the rows run from -1 to 601.
        const float fY = static_cast<float>(j) * fHeight / static_cast<float>(DOME_ROWS - 1) - 1.0f;
        for (int i = 0; i < DOME_COLUMNS; ++i)
        {
            const float fX = static_cast<float>(i) * fWidth / static_cast<float>(DOME_COLUMNS - 1) - 1.0f;
            const CVector3 d = pWrapper->ScreenToWorldDir(fX, fY);
            const float h = std::sqrt(d.x * d.x + d.y * d.y);
            // Elevation as a fraction of 90 degrees: 1 straight up, 0 at the horizon, -1 straight
            // down.
            const float e = std::atan2(d.z, h) / HALF_PI;
            bAbove = bAbove || e > BELOW_HORIZON;
            float u = 0.5f, v = 0.5f;
            // Straight up or down there is no compass direction to divide by, so the point keeps
            // the texture's centre.
            if (h > 1e-6f)
            {
                // Looks up the distance from the texture's centre, interpolating between table
                // entries. At 45 degrees e is 0.5 and k is 12.25, so r lies a quarter of the way
                // from entry 12 to entry 13; the horizon falls at 24.5. The clamp keeps nK + 1
                // inside the table.
                const float k = (1.0f - e) * 24.5f;
                const int nK = std::clamp(static_cast<int>(k), 0, DOME_RADII - 2);
                const float fFraction = k - static_cast<float>(nK);
                const float r =
                    m_afDomeRadius[nK] + (m_afDomeRadius[nK + 1] - m_afDomeRadius[nK]) * fFraction;
                u = 0.5f - r * d.x / h;
                v = 0.5f - r * d.y / h;
            }
            const CVector3 p = vCamera + d * DOME_DISTANCE;
            pRow[i] = {p.x, p.y, p.z, u, v};
        }
        // Of rows that run above, above, below, below, the first three are counted; the fourth was
        // written after them but stays outside the count.
        if (bAbove || !bPreviousBelow)
            ++m_nDomeRows;
        bPreviousBelow = !bAbove;
    }
    m_pDomeBuffer->Unlock();
    m_bDomeBuilt = true;
}

// Called from Render alone, which has checked the wrapper and set the source blend to source
// alpha. With a destination factor of one the stars add their light to the dome and never darken
// it.
void CSky::RenderStars()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pWrapper->SetObjectTransform(pWrapper->m_vCameraPos, m_mRotation);
    SetStage(pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR);
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, m_dwStarBrightness);
    pDevice->SetTexture(0, nullptr);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    if (m_pStarBuffer != nullptr)
    {
        pDevice->SetStreamSource(0, m_pStarBuffer, 0, sizeof(SSkyColoredVertex));
        pDevice->SetFVF(SKY_COLORED_FVF);
        pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, STARS);
    }
    // The Milky Way shows only in the upper half of the brightness range. It must come before the
    // view is reset, because it turns with the same m_mRotation as the stars.
    if ((m_dwStarBrightness & 0xFF) > 127)
        RenderMilkyWay();
    pWrapper->SetViewAsWorld();
}

void CSky::RenderMilkyWay()
{
    IDirect3DDevice9* pDevice = GetSkyDevice();
    if (m_pMilkyWayBuffer == nullptr)
        return;
    // Starts faint at the threshold: brightness 128 gives alpha 1, and 255 gives 128, about half
    // opaque at most.
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, ((m_dwStarBrightness & 0xFF) - 127) << 24);
    SetBlend(pDevice, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    SetStage(pDevice, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    pDevice->SetTexture(0, m_pMilkyWayTexture);
    pDevice->SetStreamSource(0, m_pMilkyWayBuffer, 0, sizeof(SSkyTexturedVertex));
    pDevice->SetFVF(SKY_TEXTURED_FVF);
    pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, BAND_VERTICES - 2);
}

void CSky::RenderHorizon()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    if (m_pHorizonBuffer == nullptr)
        return;
    pWrapper->SetObjectTransform(pWrapper->m_vCameraPos, CMatrix3());
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, m_dwSkyColor);
    SetStage(pDevice, 0, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    SetStage(pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    // Clamping V keeps the band's top and bottom edges from blending with each other under linear
    // filtering, while U still wraps. The wrap is put back below, since Render sets it only once
    // for the later passes.
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    pDevice->SetTexture(0, m_pHorizonTexture);
    pDevice->SetStreamSource(0, m_pHorizonBuffer, 0, sizeof(SSkyTexturedVertex));
    pDevice->SetFVF(SKY_TEXTURED_FVF);
    pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, BAND_VERTICES - 2);
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, OPAQUE_WHITE);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    SetBlend(pDevice, D3DBLEND_ONE, D3DBLEND_ZERO);
}

void CSky::RenderRainbow()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    // The arc stands opposite the sun, upright.
    CVector3 vAway;
    if (m_pSun != nullptr)
        vAway = CVector3(-m_pSun->m_vWorldDirection.x, -m_pSun->m_vWorldDirection.y, 0.0f);
    const float fLengthSq = vAway.LengthSquared();
    // A sun straight overhead leaves almost no horizontal part, and the test avoids dividing by
    // that length. Otherwise a sun at (0.6, 0, 0.8) gives (-0.6, 0, 0), scaled to (-1, 0, 0), and
    // the second axis becomes (0, 1, 0).
    vAway = fLengthSq > 1e-12f ? vAway * (1.0f / std::sqrt(fLengthSq)) : CVector3();
    CMatrix3 mAxes;
    mAxes.SetRow(0, vAway);
    mAxes.SetRow(1, CVector3(vAway.y, -vAway.x, 0.0f));
    mAxes.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    pWrapper->SetObjectTransform(pWrapper->m_vCameraPos, mAxes);
    SetStage(pWrapper->m_pDevice, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetStage(pWrapper->m_pDevice, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    m_pRainbow->Render();
}

void CSky::DrawClock() const
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr || !pWrapper->IsDrawDebugOn())
        return;
    // The clock counts in floats, as the hour does; a clock out of any sensible range (a damaged
    // saved game) is not shown rather than overflowing the conversion.
    const float t = static_cast<float>(GetDayTime());
    // Written as a negated range so that a NaN, which fails both comparisons, is turned away too.
    if (!(t >= 0.0f && t < 2.0e9f))
        return;
    const int nSeconds = static_cast<int>(t);
    char szText[96];
    // A time of 93784 seconds with a blend of 0x40000000 prints as 1d 2:03:04 (0.25). Dividing by
    // 2 to the 32nd turns the whole blend value into a fraction below 1.
    std::snprintf(szText, sizeof(szText), "%id %i:%2.2d:%2.2d (%2.2g)", static_cast<int>(t / 86400.0f),
                  (nSeconds % 86400) / 3600, (nSeconds % 3600) / 60, nSeconds % 60,
                  static_cast<double>(m_dwStageBlend) / 4294967296.0);
    pWrapper->DrawDebugText(10, 120, D3DCOLOR_XRGB(0, 255, 0), szText);
}
