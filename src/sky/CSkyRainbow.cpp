/*
 * Draws a rainbow as a closed ring of textured triangles whose opacity follows its age. Start
 * loads the picture, sets the age to 0 and fills the buffer; Update then turns game time into the
 * alpha byte of m_dwFactor, which Render hands to the device as the texture factor. The buffer can
 * be released and built again around a device reset without disturbing the age.
 */
#include "sky/CSkyRainbow.h"

#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <cmath>

namespace
{
constexpr float TWO_PI = 6.28318530717959f;
constexpr int ARC_STEPS = CRainbow::VERTICES / 2;
constexpr double FADE_IN_SECONDS = 5.0;
constexpr double FADE_OUT_SECONDS = 10.0;
// Full opacity is a faint alpha of 17: the rainbow is a veil over the sky.
constexpr double FULL_ALPHA = 17.85;

struct SArcVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(SArcVertex) * CRainbow::VERTICES == 4000, "the arc buffer holds 4,000 bytes");
} // namespace

CRainbow::CRainbow()
    : m_pBuffer(nullptr), m_pTexture(nullptr), m_dwFactor(0x1FFFFFFFu), m_dLastTime(0.0), m_dAge(0.0),
      m_dLifetime(LIFETIME)
{
}

CRainbow::~CRainbow()
{
    ReleaseBuffer();
    ReleaseSkyTexture(&m_pTexture);
}

void CRainbow::Start(double dGameTime)
{
    ReleaseSkyTexture(&m_pTexture);
    m_pTexture = LoadSkyTexture("Sky/Rainbow.tga");
    m_dLastTime = dGameTime;
    m_dAge = 0.0;
    BuildBuffer();
}

void CRainbow::BuildBuffer()
{
    if (!CreateSkyVertexBuffer(VERTICES * sizeof(SArcVertex), D3DFVF_XYZ | D3DFVF_TEX1, &m_pBuffer))
        return;
    SArcVertex* pVertices = static_cast<SArcVertex*>(LockSkyBuffer(m_pBuffer));
    if (pVertices == nullptr)
        return;
    for (int i = 0; i < ARC_STEPS; ++i)
    {
        // Runs from 0 at the top through the bottom to 1, where the last pair lands on the first
        // and closes the ring.
        const float t = static_cast<float>(i) * (1.0f / 99.0f);
        const float fAngle = TWO_PI * t;
        const float s = std::sin(fAngle), c = std::cos(fAngle);
        // The lower half of the arc reaches twice as far down, below the horizon.
        const float k = t > 0.25f && t < 0.75f ? 2.0f : 1.0f;
        // Outer edge, then inner. 400 * 1.3 is 520 and 400 * 0.4 is 160, so the edges are 160
        // apart at both ends: 680 and 520 at the top, 1200 and 1040 at the bottom.
        pVertices[2 * i] = {400.0f, 680.0f * s, 400.0f * (1.3f * k + 0.4f) * c, t, 0.0f};
        pVertices[2 * i + 1] = {400.0f, 520.0f * s, 520.0f * k * c, t, 1.0f};
    }
    m_pBuffer->Unlock();
}

void CRainbow::ReleaseBuffer()
{
    ReleaseSkyBuffer(&m_pBuffer);
}

void CRainbow::Update(double dGameTime)
{
    m_dAge += dGameTime - m_dLastTime;
    m_dLastTime = dGameTime;
    double f = 1.0;
    // The end of life is tested before the fade-out, so that fade cannot go below 0. With a
    // lifetime of 30, an age of 2.5 or of 25 gives 0.5.
    if (m_dAge < FADE_IN_SECONDS)
        f = m_dAge / FADE_IN_SECONDS;
    else if (m_dAge > m_dLifetime)
        f = 0.0;
    else if (m_dAge > m_dLifetime - FADE_OUT_SECONDS)
        f = (m_dLifetime - m_dAge) / FADE_OUT_SECONDS;
    // A game clock moved back (a loaded game) can give a negative age: no negative alpha.
    const double fAlpha = f > 0.0 ? f * FULL_ALPHA : 0.0;
    // The cast drops the fraction: half opacity is 8.925, which gives 0x08000000.
    m_dwFactor = static_cast<uint32_t>(fAlpha) << 24;
}

void CRainbow::Render()
{
    IDirect3DDevice9* pDevice = GetSkyDevice();
    if (pDevice == nullptr || m_pBuffer == nullptr)
        return;
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, m_dwFactor);
    pDevice->SetTexture(0, m_pTexture);
    pDevice->SetStreamSource(0, m_pBuffer, 0, sizeof(SArcVertex));
    pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, VERTICES - 2);
    // Blending stays enabled; one and zero make it a plain overwrite for later draws.
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}
