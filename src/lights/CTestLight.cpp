/*
 * Drives a device light and the halo of its base class together: Place sets both from the same
 * values, and Update queues the halo again.
 */
#include "lights/CTestLight.h"

#include "lights/CLightSource.h"

CTestLight::CTestLight(CLightManager* pManager, CSunHalo* pHalo, const SHaloDesc* pDesc)
    : CHaloLight(pHalo, pDesc), m_pLight(std::make_unique<CLightSource>(pManager))
{
}

CTestLight::~CTestLight() = default;

void CTestLight::Place(const CVector3& vPosition, const CVector3& vColor, float fRange, float fIntensity)
{
    m_vPosition = vPosition;
    m_fHaloAlpha = fIntensity;
    m_vColor = vColor;
    D3DLIGHT9& light = m_pLight->m_Light;
    light.Position = {vPosition.x, vPosition.y, vPosition.z};
    // A red of 0.5 at intensity 0.8 gives a diffuse of 0.4; the halo keeps the unscaled colour and
    // carries the intensity as its alpha.
    light.Diffuse = {vColor.x * fIntensity, vColor.y * fIntensity, vColor.z * fIntensity, 0.0f};
    // Full strength to a fifth of the range, a tenth of it at the range.
    m_pLight->SetQuadraticFalloff(fRange * 0.2f, 1.0f, fRange, 0.1f);
    m_pLight->Changed(true, true);
    Update();
}

void CTestLight::Update()
{
    if (m_fHaloAlpha > 0.0f && m_pDesc != nullptr)
        LinkToHalo();
}
