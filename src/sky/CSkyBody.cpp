/*
 * Turns a body's azimuth, altitude and diameter into a textured quad that faces the camera, and
 * answers the lighting's questions about its direction and colour. UpdateDirection has to run
 * after those three values change, since the other methods read only the unit direction and quad
 * radius it derives. Each frame Update rotates that direction with the sky and stores the quad's
 * centre, stage textures and colour, from which Render draws. GetCelestialLight works from the
 * hour it is given and changes nothing in the body.
 */
#include "sky/CSkyBody.h"

#include "core/CMatrix3.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "sky/CSkyBuffers.h"

#include <cmath>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float DEGREES_TO_RADIANS = PI / 180.0f;
// The sprites hang this far from the eye, inside the near end of any far plane.
constexpr float BILLBOARD_DISTANCE = 10.0f;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;

// Must match D3DFVF_XYZ | D3DFVF_TEX2 in Render: three position floats, then two texture
// coordinate pairs, 7 * 4 = 28 bytes.
struct SQuadVertex
{
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(SQuadVertex) == 28, "the body quad's vertices are 28 bytes");
} // namespace

CCelestialBody::CCelestialBody(const CSky* pSky)
    : m_fAzimuth(0.0f), m_fAltitude(0.0f), m_fDiameter(5.0f), m_vBillboardCenter(0.0f, 0.0f, 100.0f),
      m_dwColor(OPAQUE_BLACK), m_fBillboardRadius(1.0f), m_pCurrentTexture(nullptr), m_pNextTexture(nullptr),
      m_dwStageBlend(0), m_vLocalDirection(1.0f, 0.0f, 0.0f), m_pSky(pSky)
{
}

CCelestialBody::~CCelestialBody()
{
    m_aStages.DeleteAll();
}

// The quad radius keeps its old value until UpdateDirection runs again.
void CCelestialBody::Reset()
{
    m_fAzimuth = 0.0f;
    m_fAltitude = 0.0f;
    m_fDiameter = 5.0f;
    m_vLocalDirection = CVector3(1.0f, 0.0f, 0.0f);
    // These textures belong to the stages deleted below, so the pointers must not outlive them.
    m_pCurrentTexture = nullptr;
    m_pNextTexture = nullptr;
    m_aStages.DeleteAll();
}

void CCelestialBody::UpdateDirection()
{
    // The tangent grows without bound towards 90 degrees, so the last degree snaps to the pole.
    if (m_fAltitude >= 89.0f)
        m_vLocalDirection = CVector3(0.0f, 0.0f, 1.0f);
    else if (m_fAltitude <= -89.0f)
        m_vLocalDirection = CVector3(0.0f, 0.0f, -1.0f);
    else
    {
        const float fAzimuth = m_fAzimuth * DEGREES_TO_RADIANS;
        // The horizontal part has length 1, so the tangent is the matching height: azimuth 0 and
        // altitude 45 give (1, 0, 1), normalised to about (0.707, 0, 0.707).
        const CVector3 v(std::cos(fAzimuth), std::sin(fAzimuth), std::tan(m_fAltitude * DEGREES_TO_RADIANS));
        const float fLengthSq = v.Dot(v);
        m_vLocalDirection = fLengthSq > 1e-12f ? v * (1.0f / std::sqrt(fLengthSq)) : CVector3();
    }
    // PI / 360 halves the angle as it converts to radians: a diameter of 5 degrees gives 10 *
    // tan(2.5 degrees), about 0.44.
    m_fBillboardRadius = BILLBOARD_DISTANCE * std::tan(m_fDiameter * (PI / 360.0f));
}

// Either output pointer may be null.
void CCelestialBody::GetCelestialLight(CVector3* pDirection, float fHour, uint32_t* pColor) const
{
    CMatrix3 mRotation;
    m_pSky->ComputeHourRotation(fHour, mRotation);
    const CVector3 vDirection = m_vLocalDirection * mRotation;
    if (pDirection != nullptr)
        *pDirection = vDirection;
    if (pColor != nullptr)
        *pColor =
            IsSkyGameState() ? MixStageColor(FindSkyStages(m_aStages, fHour), vDirection) : OPAQUE_BLACK;
}

SSkyStageLookup CCelestialBody::UpdateStage(float fHour)
{
    const SSkyStageLookup lookup = FindSkyStages(m_aStages, fHour);
    m_pCurrentTexture = lookup.m_pCurrent != nullptr ? lookup.m_pCurrent->m_pTexture : nullptr;
    m_pNextTexture = lookup.m_pNext != nullptr ? lookup.m_pNext->m_pTexture : nullptr;
    m_dwStageBlend = lookup.m_dwBlend;
    return lookup;
}

void CCelestialBody::Update(const CMatrix3& mRotation, const CVector3& vCamera, float fHour, bool bGameState)
{
    m_vWorldDirection = m_vLocalDirection * mRotation;
    m_vBillboardCenter = vCamera + m_vWorldDirection * BILLBOARD_DISTANCE;
    const SSkyStageLookup lookup = UpdateStage(fHour);
    // The colour mix needs the direction already rotated for this hour.
    m_dwColor = bGameState ? MixStageColor(lookup, m_vWorldDirection) : OPAQUE_BLACK;
}

void CCelestialBody::Render(IDirect3DVertexBuffer9* pQuad, float fHour)
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (pWrapper == nullptr || pQuad == nullptr)
        return;
    // Covers a draw before the first Update or after Reset; only textures and blend are refreshed,
    // not the position.
    if (m_pCurrentTexture == nullptr && m_pNextTexture == nullptr)
        UpdateStage(fHour);
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, m_dwStageBlend);
    SQuadVertex* pVertices = static_cast<SQuadVertex*>(LockSkyBuffer(pQuad));
    if (pVertices == nullptr)
        return;
    // Scaling the camera's own axes keeps the quad parallel to the screen.
    const CVector3 vRight = pWrapper->m_vRight * m_fBillboardRadius;
    const CVector3 vUp = pWrapper->m_vUp * m_fBillboardRadius;
    const CVector3 aCorners[4] = {m_vBillboardCenter + vRight - vUp, m_vBillboardCenter + vRight + vUp,
                                  m_vBillboardCenter - vRight + vUp, m_vBillboardCenter - vRight - vUp};
    static const float s_aUV[4][2] = {{1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
        pVertices[i] = {aCorners[i].x, aCorners[i].y, aCorners[i].z, s_aUV[i][0],
                        s_aUV[i][1],   s_aUV[i][0],   s_aUV[i][1]};
    pQuad->Unlock();
    pDevice->SetTexture(0, m_pCurrentTexture);
    pDevice->SetTexture(1, m_pNextTexture);
    pDevice->SetStreamSource(0, pQuad, 0, sizeof(SQuadVertex));
    pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2);
    pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}
