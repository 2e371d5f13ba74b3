/*
 * Runs one scorch mark from its start to its own deletion. Start links it into the torch's list
 * and fixes its start time, height factor and angle; Update then derives colour, radius and box
 * from its age, and Render draws the landscape patch with the colour Update left. The settings are
 * looked up through the torch and the component index at each use, so no pointer to them is kept.
 * Since Update deletes the object when its time is up, it must come from new.
 */
#include "effects/CScorchedEarth.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix4.h"
#include "core/Math.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CScorchedEarthSetting.h"
#include "effects/CTorch.h"
#include "effects/FireRuntimeSupport.h"
#include "landscape/CLandscape.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cmath>

namespace
{
constexpr float TWO_PI = 6.2831853f;
} // namespace

CScorchedEarth::CScorchedEarth(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), m_fStartTime(0.0f), m_dwColor(0), m_fX(0.0f), m_fY(0.0f),
      m_fRadius(0.0f), m_fHeightFactor(1.0f), m_fAngle(0.0f)
{
}

const CScorchedEarthSetting* CScorchedEarth::GetSetting() const
{
    return FindComponentSettingOf<CScorchedEarthSetting>(m_pTorch, m_nComponent, fctSCORCHEDEARTH);
}

void CScorchedEarth::UpdateBounds()
{
    // The height range is asked for over the x and y set here, so these come first; without a
    // landscape the box stays flat at z = 0.
    m_Box.m_vMin = CVector3(m_fX - m_fRadius, m_fY - m_fRadius, 0.0f);
    m_Box.m_vMax = CVector3(m_fX + m_fRadius, m_fY + m_fRadius, 0.0f);
    if (const CLandscape* pLandscape = GetEffectLandscape())
        pLandscape->GetHeightRange(m_Box.m_vMin, m_Box.m_vMax, true, m_Box.m_vMin.z, m_Box.m_vMax.z);
}

// Links before looking up the setting, so a scorch whose index names no scorch section is still in
// the list, and the next Update frees it.
void CScorchedEarth::Start(int32_t nComponent)
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlSCORCHEDEARTH]);
    m_nComponent = nComponent;
    const CScorchedEarthSetting* pSetting = GetSetting();
    if (pSetting == nullptr)
        return;
    m_fRadius = pSetting->GetRadius(0.0f, GetEffectStrength(m_pTorch));
    m_fX = m_pTorch->m_vPosition.x;
    m_fY = m_pTorch->m_vPosition.y;
    UpdateBounds();
    // A delay puts the start time in the future; the age in Update is negative until then.
    m_fStartTime = GetEffectClock(m_pTorch) + pSetting->m_fDelay;
    m_fHeightFactor = 1.0f;
    if (pSetting->m_bUseHeightOpacityFactor)
    {
        const CLandscape* pLandscape = GetEffectLandscape();
        // With a radius of 2, a torch 1 above the ground gives 0.5, while one 1.5 above gives
        // 0.25, which is below the least factor and becomes 0.
        const float fGround = pLandscape != nullptr ? pLandscape->GetHeight(m_pTorch->m_vPosition) : 0.0f;
        // A radius of 0 (or a NaN one) makes no usable factor: such a scorch is not seen.
        const float h = 1.0f - (m_pTorch->m_vPosition.z - fGround) / m_fRadius;
        m_fHeightFactor = h >= LEAST_HEIGHT_FACTOR ? h : 0.0f;
    }
    m_fAngle = pSetting->m_bRandomDirection ? TWO_PI * static_cast<float>(NextRandom()) / 32768.0f : 0.0f;
}

void CScorchedEarth::Relink()
{
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlSCORCHEDEARTH]);
}

void CScorchedEarth::Unlink()
{
    CFireComponentRuntime::Unlink(m_pTorch->m_apRuntimes[CTorch::rlSCORCHEDEARTH]);
}

// After a false return the object is gone. A caller walking the list must have taken the next
// entry beforehand.
bool CScorchedEarth::Update()
{
    const CScorchedEarthSetting* pSetting = GetSetting();
    const float t = GetEffectClock(m_pTorch) - m_fStartTime;
    // Written so that a NaN age ends the scorch too.
    if (pSetting == nullptr || !(t < pSetting->m_fLifeTime))
    {
        Unlink();
        delete this;
        return false;
    }
    // Still waiting for its delay: colour 0 makes Render skip it.
    if (t < 0.0f)
    {
        m_dwColor = 0;
        return true;
    }
    const float fLifeTime = pSetting->m_fLifeTime;
    float o = pSetting->m_fOpacity;
    // The fade-out is tested first and wins where the two fades overlap. With a lifetime of 10, a
    // disappear time of 4 and opacity 1, age 9 gives 0.25. A fade time of 0 never reaches its
    // division, because the age is below the lifetime and not negative here.
    if (t > fLifeTime - pSetting->m_fDisappearTime)
        o = (fLifeTime - t) / pSetting->m_fDisappearTime * pSetting->m_fOpacity;
    else if (t < pSetting->m_fAppearTime)
        o = pSetting->m_fOpacity * t / pSetting->m_fAppearTime;
    o *= m_fHeightFactor;
    // Limits the opacity to 0..1 for the byte conversion below; a NaN fails both comparisons and
    // becomes 0.
    o = o > 1.0f ? 1.0f : o > 0.0f ? o : 0.0f;
    const float f = t / fLifeTime;
    const uint32_t dwColor = pSetting->m_bHasEndColor
                                 ? LerpColor(pSetting->m_dwColor, pSetting->m_dwEndColor, f)
                                 : pSetting->m_dwColor;
    // The setting's own alpha is replaced by the opacity: 0.5 gives 127 in the top byte.
    m_dwColor = (dwColor & 0x00FFFFFFu) | (static_cast<uint32_t>(static_cast<int32_t>(o * 255.0f)) << 24);
    if (pSetting->m_bMoving)
    {
        m_fX = m_pTorch->m_vPosition.x;
        m_fY = m_pTorch->m_vPosition.y;
    }
    // The box depends on both place and radius, so it is renewed after the two have changed.
    m_fRadius = pSetting->GetRadius(f, GetEffectStrength(m_pTorch));
    UpdateBounds();
    return true;
}

void CScorchedEarth::Render()
{
    const CScorchedEarthSetting* pSetting = GetSetting();
    CLandscape* pLandscape = GetEffectLandscape();
    if (m_dwColor == 0 || pSetting == nullptr || pLandscape == nullptr || g_pD3DWrapper == nullptr ||
        !(m_fRadius > 0.0f))
        return;
    D3DWrapper* pWrapper = g_pD3DWrapper;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    if (pDevice == nullptr)
        return;
    const CFire* pFire = m_pTorch->m_pFire;
    const bool bInHeap = pFire != nullptr && (pFire->m_dwFlags & tfGROUND_HEAP) != 0;
    CFireManager* pManager = GetEffectFireManager();
    // Whoever draws the sorted heap brackets its patches and sets their depth bias.
    const bool bBias = !bInHeap && pManager != nullptr && pManager->m_bDepthBias;
    if (bBias)
        pWrapper->SetDepthBias(1);
    if (pManager != nullptr)
        pManager->SetBlending(pSetting->m_dwBlending);
    // The texture is tinted and faded by the scorch's colour of this frame.
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, m_dwColor);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);

    // Only the texture turns by this angle; the patch drawn below stays a square along the world
    // axes.
    float fTheta = m_fAngle;
    if (pSetting->m_bSpecifiedDirection)
        fTheta += std::atan2(m_pTorch->m_vUp.y, m_pTorch->m_vUp.x);
    const float c = std::cos(fTheta), s = std::sin(fTheta), k = 0.5f / m_fRadius;
    // u and v as linear forms of world x and y: the texture covers the square once.
    float fUx = k * c, fUy = -k * s, fVx = k * s, fVy = k * c;
    // This form has the opposite handedness, so it shows the mirror image. At angle 0, u follows
    // -y and v follows -x, where the other form has u follow x and v follow y.
    if (!pSetting->m_bFlipTexture)
    {
        fUx = k * s;
        fUy = -k * c;
        fVx = -k * c;
        fVy = -k * s;
    }
    CMatrix4 m;
    m.m[0][0] = fUx;
    m.m[1][0] = fUy;
    // The offset puts the scorch's centre at (0.5, 0.5). With radius 2 at x = 10, angle 0 and
    // FlipTexture set, k is 0.25, so u is 0 at x = 8 and 1 at x = 12.
    m.m[3][0] = 0.5f - fUx * m_fX - fUy * m_fY;
    m.m[0][1] = fVx;
    m.m[1][1] = fVy;
    m.m[3][1] = 0.5f - fVx * m_fX - fVy * m_fY;

    pDevice->SetTexture(0, pSetting->m_pTexture);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    const CVector3 vMin(m_fX - m_fRadius, m_fY - m_fRadius, 0.0f);
    const CVector3 vMax(m_fX + m_fRadius, m_fY + m_fRadius, 0.0f);
    if (!bInHeap)
        pLandscape->BeginPatchDrawing();
    pLandscape->DrawPatch(&vMin, &vMax, false, &m, false, nullptr, false);
    if (!bInHeap)
        pLandscape->EndPatchDrawing();
    // Takes back the texture, stage arguments, factor and mip filter set above, so that they do
    // not leak into later drawing.
    pDevice->SetTexture(0, nullptr);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    if (bBias)
        pWrapper->SetDepthBias(0);
}

bool CScorchedEarth::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The index is read first because GetSetting needs it to check the section. The remaining
    // fields follow in one fixed order for both directions; changing it breaks existing saves.
    if (!file.SaveLoadMarker("CScorchedEarthStart", bSave) || !file.SaveLoadInt(m_nComponent, bSave))
        return false;
    if (!bSave && GetSetting() == nullptr)
        return false;
    return file.SaveLoadValue(m_Box, bSave) && file.SaveLoadValue(m_fStartTime, bSave) &&
           file.SaveLoadInt(m_dwColor, bSave) && file.SaveLoadValue(m_fX, bSave) &&
           file.SaveLoadValue(m_fY, bSave) && file.SaveLoadValue(m_fRadius, bSave) &&
           file.SaveLoadValue(m_fHeightFactor, bSave) && file.SaveLoadValue(m_fAngle, bSave) &&
           file.SaveLoadMarker("CScorchedEarthEnd", bSave);
}
