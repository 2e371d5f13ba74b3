/*
 * Drives one light of a torch from its start to its own deletion. Update advances the age, then
 * works out position, colours and light source in that order, because the light source copies the
 * other two. Render runs on application time and serves the halo alone: its visibility, its fade
 * and its place in the sun halo's queue. The two meet in the halo fade, since Update deletes the
 * light only while that fade is zero. The settings are read through g_pCurrentFireComponent, which
 * must point at this light's settings before Start, Stop, Update or Render.
 */
#include "effects/CLightFX.h"

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CLightFXSetting.h"
#include "effects/CTorch.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThingGrid.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// The halo shows in 0.3 s and goes in 0.5 s.
constexpr float HALO_FADE_IN = 10.0f / 3.0f;
constexpr float HALO_FADE_OUT = 2.0f;
// Marks a falloff value not yet given to the light source: it is so far from a usable setting that
// Differs reports a change.
constexpr float UNAPPLIED = -1e20f;

const CLightFXSetting& CurrentSetting()
{
    return *static_cast<const CLightFXSetting*>(g_pCurrentFireComponent);
}

// Renders until the next occlusion ray: 3 to 6, so that many lights do not cast in the same frame.
int32_t VisibilityCountdownOf(int nRandom)
{
    // A draw of 0 gives 0.75 * 5 = 3.75, cut to 3; a draw of 32767 gives about 1.25 * 5 = 6.25,
    // cut to 6.
    return static_cast<int32_t>((static_cast<float>(nRandom) / 65535.0f + 0.75f) * 5.0f);
}

// The countdown a new light starts with comes from the simulation's generator, in the order
// effects are made.
int32_t DrawVisibilityCountdown()
{
    return VisibilityCountdownOf(NextRandom());
}

// The countdown after each occlusion ray depends on the camera, so it must not move the
// simulation's generator (a recorded game plays back whatever the view was): it comes from a
// generator of the view's own, of the same kind and range.
int32_t ViewVisibilityCountdown()
{
    static uint32_t s_nViewSeed = 1;
    s_nViewSeed = s_nViewSeed * 214013u + 2531011u;
    return VisibilityCountdownOf(static_cast<int>((s_nViewSeed >> 16) & 0x7fff));
}

CLightManager* GetLightManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pLightManager : nullptr;
}

CSunHalo* GetHalo()
{
    const CLightManager* pManager = GetLightManager();
    return pManager != nullptr ? pManager->GetHalo() : nullptr;
}

float Length(const CVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The comparison is negated so that a NaN on either side counts as a difference.
bool Differs(float a, float b, float fBy)
{
    return !(std::fabs(a - b) <= fBy);
}
} // namespace

// The light starts black, with no component (-1) and outside the torch's list, until Start. The
// countdown takes a number from the simulation's generator, so making one light more or less
// shifts all later draws.
CLightFX::CLightFX(CTorch* pTorch)
    : CFireComponentRuntime(pTorch, -1), CHaloLight(GetHalo(), nullptr), m_vAmbient(0.0f, 0.0f, 0.0f),
      m_fAge(0.0f), m_fBlinkPeriod(0.0f), m_bBlinkOn(true), m_fNextBlink(0.0f), m_fHaloFade(0.0f),
      m_bStopping(false), m_fStopEnd(0.0f), m_pLightSource(nullptr), m_bHaloVisible(false),
      m_nVisibilityCountdown(DrawVisibilityCountdown()), m_dLastRenderTime(ReadWorldClock().dAppTime),
      m_fAppliedCenterDistance(UNAPPLIED), m_fAppliedCenterAttenuation(UNAPPLIED),
      m_fAppliedRangeAttenuation(UNAPPLIED), m_bAppliedHyperbola(false)
{
    m_vColor = CVector3(0.0f, 0.0f, 0.0f);
}

CLightFX::~CLightFX()
{
    if (m_pTorch != nullptr)
        Unlink(m_pTorch->m_apRuntimes[CTorch::rlLIGHT]);
    UnlinkFromHalo();
    DeleteLightSource();
}

void CLightFX::DeleteLightSource()
{
    delete m_pLightSource;
    m_pLightSource = nullptr;
}

void CLightFX::UpdatePosition()
{
    m_vPosition = m_pTorch->m_vPosition + m_pTorch->GetEmitDirection() * CurrentSetting().m_fStartHeight;
}

// The position must be known before UpdateLight copies it. With a delay of 2 the age starts at -2,
// the colours stay black and no light source is made until Update has brought the age to 0.
void CLightFX::Start(int32_t nComponent)
{
    m_nComponent = nComponent;
    m_pDesc = &CurrentSetting().m_Halo;
    UpdatePosition();
    LinkAtHead(m_pTorch->m_apRuntimes[CTorch::rlLIGHT]);
    m_fAge = -CurrentSetting().m_fDelay;
    UpdateColors();
    UpdateLight();
}

void CLightFX::Stop()
{
    // A second stop must not push the end back: stopped at age 10 with a FadeOutTime of 2, the
    // light ends at 12 however often this is called.
    if (m_bStopping)
        return;
    m_bStopping = true;
    m_fStopEnd = m_fAge + CurrentSetting().m_fFadeOutTime;
}

bool CLightFX::Update(float fDt)
{
    const CLightFXSetting& setting = CurrentSetting();
    m_pDesc = &setting.m_Halo; // a definition read again moves its record
    m_fAge += fDt;
    // The stop comes before the removal test, so a light with no fade-out and no halo showing ends
    // in this same update.
    if (m_fAge >= setting.m_fLifeTime && !m_bStopping)
        Stop();
    // Both fades must be over: the colours' by age and the halo's, which only Render lowers. Until
    // then the light stays in the list, though already dark.
    if (m_bStopping && !(m_fHaloFade > 0.0f) && m_fStopEnd <= m_fAge)
    {
        delete this;
        return false;
    }
    UpdatePosition();
    UpdateColors();
    UpdateLight();
    return true;
}

void CLightFX::UpdateColors()
{
    if (m_fAge < 0.0f)
        return;
    const CLightFXSetting& setting = CurrentSetting();
    // The two fades multiply, so a stop during the fade-in causes no jump: with 2 seconds each and
    // a stop at age 1, age 1 gives 0.5 * 1 and age 2 gives 1 * 0.5. An age of 0 or more below
    // FadeInTime also means that the divisor is above 0.
    float fFade = m_fAge < setting.m_fFadeInTime ? m_fAge / setting.m_fFadeInTime : 1.0f;
    if (m_bStopping && setting.m_fFadeOutTime > 0.0f)
        fFade *= m_fAge < m_fStopEnd ? (m_fStopEnd - m_fAge) / setting.m_fFadeOutTime : 0.0f;
    // A fade of no time stops at once: dark from the stop on.
    if (m_bStopping && !(setting.m_fFadeOutTime > 0.0f) && m_fStopEnd <= m_fAge)
        fFade = 0.0f;

    float w = 1.0f;
    // The weight w of the first colours is a triangle wave: it falls from 1 to 0 over one period
    // while m_bBlinkOn is set and rises back over the next, so a full blink takes two periods. A
    // negative period keeps w at 1.
    if (!(setting.m_fBlinkingPeriod < 0.0f))
    {
        if (m_fAge < m_fNextBlink)
        {
            w = (m_fNextBlink - m_fAge) / m_fBlinkPeriod;
            if (!m_bBlinkOn)
                w = 1.0f - w;
        }
        else
        {
            // Each stretch draws its own length: a period of 2 with a dispersion of 0.5 gives 1.5
            // to 2.5 seconds. A new light comes here first, as m_fNextBlink is 0, and flips to
            // off, so blinking begins at the second colours.
            const float fDispersion = setting.m_fBlinkingPeriodDispersion;
            m_fBlinkPeriod =
                setting.m_fBlinkingPeriod *
                (1.0f - fDispersion / 2.0f + fDispersion * static_cast<float>(NextRandom()) / 32767.0f);
            m_fNextBlink = m_fAge + m_fBlinkPeriod;
            m_bBlinkOn = !m_bBlinkOn;
            w = m_bBlinkOn ? 1.0f : 0.0f;
        }
    }
    const float s = m_pTorch->m_pFire != nullptr ? m_pTorch->m_pFire->m_fStrength : 0.0f;
    m_vColor = (setting.GetColor(CLightFXSetting::lcCOLOR, s) * w +
                setting.GetColor(CLightFXSetting::lcSECOND, s) * (1.0f - w)) *
               fFade;
    m_vAmbient = (setting.GetColor(CLightFXSetting::lcAMBIENT, s) * w +
                  setting.GetColor(CLightFXSetting::lcSECOND_AMBIENT, s) * (1.0f - w)) *
                 fFade;
}

void CLightFX::UpdateLight()
{
    const CLightFXSetting& setting = CurrentSetting();
    CLightManager* pManager = GetLightManager();
    // The world the light was filed in was cleared: it lets go of that light and files a new one.
    if (m_pLightSource != nullptr && m_pLightSource->m_pManager != pManager)
    {
        DeleteLightSource();
        // The new light starts with the default falloff: it is set again below.
        m_fAppliedCenterDistance = UNAPPLIED;
        m_fAppliedCenterAttenuation = UNAPPLIED;
        m_fAppliedRangeAttenuation = UNAPPLIED;
    }
    // The test uses the base Range, not the one for the fire's strength. Without a world no source
    // is made, and the next update tries again.
    if (setting.m_fRange > 0.0f && m_fAge >= 0.0f && m_pLightSource == nullptr && pManager != nullptr)
        m_pLightSource = new CLightSource(pManager);
    const float s = m_pTorch->m_pFire != nullptr ? m_pTorch->m_pFire->m_fStrength : 0.0f;
    const float fRange = setting.GetRange(s);
    m_Box = SBoundingBox();
    m_Box.AddCube(m_vPosition, fRange);
    if (setting.m_fHaloOpacity > 0.0f)
        m_Box.AddCube(m_vPosition, setting.GetHaloRadius());
    if (m_pLightSource == nullptr)
        return;
    // A nearly black light is switched off but kept. Its position and falloff may grow stale
    // meanwhile; the comparisons below catch up once it is lit again.
    if (!(Length(m_vColor) > 0.001f) && !(Length(m_vAmbient) > 0.001f))
    {
        m_pLightSource->SetEnabled(false);
        return;
    }
    m_pLightSource->SetEnabled(true);
    D3DLIGHT9& light = m_pLightSource->m_Light;
    light.Diffuse = {m_vColor.x, m_vColor.y, m_vColor.z, 0.0f};
    light.Ambient = {m_vAmbient.x, m_vAmbient.y, m_vAmbient.z, 0.0f};
    // The old place is the one last written, not last frame's, so slow drift adds up: at 0.004 a
    // frame the light moves on the third frame, at 0.012.
    const CVector3 vOld(light.Position.x, light.Position.y, light.Position.z);
    const bool bMoved = Length(m_vPosition - vOld) > 0.01f;
    if (bMoved)
        light.Position = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    // The range is compared as well as the settings, because it is asked for by the fire's
    // strength and can change while the settings stand still.
    const bool bFalloff = Differs(setting.m_fCenterDistance, m_fAppliedCenterDistance, 0.001f) ||
                          Differs(setting.m_fCenterAttenuation, m_fAppliedCenterAttenuation, 0.001f) ||
                          Differs(setting.m_fRangeAttenuation, m_fAppliedRangeAttenuation, 0.001f) ||
                          setting.m_bHyperbolaAttenuation != m_bAppliedHyperbola ||
                          Differs(light.Range, fRange, 0.01f);
    if (bFalloff)
    {
        if (setting.m_bHyperbolaAttenuation)
            m_pLightSource->SetLinearFalloff(setting.m_fCenterDistance, fRange, setting.m_fRangeAttenuation);
        else
            m_pLightSource->SetQuadraticFalloff(setting.m_fCenterDistance, setting.m_fCenterAttenuation,
                                                fRange, setting.m_fRangeAttenuation);
        m_fAppliedCenterDistance = setting.m_fCenterDistance;
        m_fAppliedCenterAttenuation = setting.m_fCenterAttenuation;
        m_fAppliedRangeAttenuation = setting.m_fRangeAttenuation;
        m_bAppliedHyperbola = setting.m_bHyperbolaAttenuation;
    }
    m_pLightSource->SetCastsSpot(setting.m_bLandscapeLighting);
    m_pLightSource->Changed(bMoved, bFalloff);
}

// Without a camera or a grid there is nothing to cast against, and the light counts as seen.
bool CLightFX::IsInSight() const
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pWrapper == nullptr || pGrid == nullptr)
        return true;
    return !pGrid->RayCast(pWrapper->m_vCameraPos, m_vPosition, RAY_LANDSCAPE | RAY_THINGS | RAY_FIRST_HIT,
                           nullptr, nullptr, nullptr, nullptr);
}

void CLightFX::UpdateHaloVisibility(float fDt)
{
    const CLightFXSetting& setting = CurrentSetting();
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    bool bVisible = false;
    // Distance is divided by the zoom, so at zoom 2 a light 200 away is judged as if at 100. The
    // countdown runs only while this test holds. Once it fails, m_bHaloVisible is cleared below,
    // so a light coming back into view waits for a new ray instead of showing an old answer.
    if (!(m_bStopping && m_fAge > m_fStopEnd) && pWrapper != nullptr &&
        pWrapper->IsPointInFrustum(m_vPosition) &&
        Length(pWrapper->m_vCameraPos - m_vPosition) / GetCameraZoom() < setting.GetHaloDistance())
    {
        if (--m_nVisibilityCountdown < 1)
        {
            m_bHaloVisible = IsInSight();
            m_nVisibilityCountdown = ViewVisibilityCountdown();
        }
        bVisible = m_bHaloVisible; // between rays the last answer holds
    }
    m_bHaloVisible = bVisible;
    // The rates are per second: 0.03 s adds 0.1 or takes off 0.06. The limits hold the fade at 1
    // or 0 after a long gap between renders.
    m_fHaloFade = bVisible ? std::min(m_fHaloFade + fDt * HALO_FADE_IN, 1.0f)
                           : std::max(m_fHaloFade - HALO_FADE_OUT * fDt, 0.0f);
}

void CLightFX::Render()
{
    const CLightFXSetting& setting = CurrentSetting();
    m_pDesc = &setting.m_Halo;
    const double dNow = ReadWorldClock().dAppTime;
    const float fDt = static_cast<float>(dNow - m_dLastRenderTime);
    m_dLastRenderTime = dNow;
    if (setting.m_fHaloOpacity > 0.0f && setting.GetHaloRadius() > 0.0f)
    {
        UpdateHaloVisibility(fDt);
        m_fHaloAlpha = m_fHaloFade * setting.m_fHaloOpacity;
    }
    if (m_fHaloAlpha > 0.0f)
        LinkToHalo();
}

// The same calls write and read, so their order is the layout of the saved game. The flags travel
// as bytes and are copied back only when the whole group has succeeded.
bool CLightFX::SaveLoad(CBinaryFile& file, bool bSave)
{
    float fUnused = 1.0f;
    uint8_t nBlinkOn = m_bBlinkOn ? 1 : 0;
    uint8_t nStopping = m_bStopping ? 1 : 0;
    uint8_t nHyperbola = m_bAppliedHyperbola ? 1 : 0;
    if (!file.SaveLoadMarker("CLightFXStart", bSave) || !file.SaveLoadInt(m_nComponent, bSave) ||
        !file.SaveLoadValue(m_Box, bSave) || !file.SaveLoadValue(m_vPosition, bSave) ||
        !file.SaveLoadValue(m_fHaloAlpha, bSave) || !file.SaveLoadValue(m_vColor, bSave) ||
        !file.SaveLoadValue(m_vAmbient, bSave) || !file.SaveLoadValue(fUnused, bSave) ||
        !file.SaveLoadValue(m_fAge, bSave) || !file.SaveLoadValue(m_fBlinkPeriod, bSave) ||
        !file.SaveLoadValue(nBlinkOn, bSave) || !file.SaveLoadValue(m_fNextBlink, bSave) ||
        !file.SaveLoadValue(m_fHaloFade, bSave) || !file.SaveLoadValue(nStopping, bSave) ||
        !file.SaveLoadValue(m_fStopEnd, bSave) || !file.SaveLoadValue(m_fAppliedCenterDistance, bSave) ||
        !file.SaveLoadValue(m_fAppliedCenterAttenuation, bSave) ||
        !file.SaveLoadValue(m_fAppliedRangeAttenuation, bSave) || !file.SaveLoadValue(nHyperbola, bSave))
        return false;
    m_bBlinkOn = nBlinkOn != 0;
    m_bStopping = nStopping != 0;
    m_bAppliedHyperbola = nHyperbola != 0;
    int32_t nHasSource = m_pLightSource != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nHasSource, bSave))
        return false;
    // A load replaces the light source, or drops it if the save had none, before the source reads
    // its own state. The applied falloff values read above belong to that state, so the two must
    // be loaded together.
    if (!bSave)
    {
        DeleteLightSource();
        if (nHasSource != 0)
            m_pLightSource = new CLightSource(GetLightManager());
    }
    if (m_pLightSource != nullptr && !m_pLightSource->SaveLoad(file, bSave))
        return false;
    return file.SaveLoadValue(m_dLastRenderTime, bSave) && file.SaveLoadMarker("CLightFXEnd", bSave);
}
