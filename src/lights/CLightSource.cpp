/*
 * Keeps an effect light's device record in step with what depends on it: its place in the
 * manager's tree, its device index, its brightness and its spot on the ground. The effect sets a
 * falloff and writes colours and position into the record, then calls Changed, which fits the
 * attenuation to the device, files a moved light again and drops a spot that no longer matches.
 * Detach ends the tie to the manager and gives back what the light held.
 */
#include "lights/CLightSource.h"

#include "core/CBinaryFile.h"
#include "lights/CLightManager.h"
#include "lights/CLightSpots.h"

#include <algorithm>
#include <cmath>

// The factors are 0.59, 0.3 and 0.11 divided by 255, so 0xFFFFFF gives 1 and pure green 0.59. The
// top byte is ignored.
float ColorLuminance(uint32_t dwColor)
{
    const float r = static_cast<float>((dwColor >> 16) & 0xFF);
    const float g = static_cast<float>((dwColor >> 8) & 0xFF);
    const float b = static_cast<float>(dwColor & 0xFF);
    return g * 0.0023137254f + r * 0.0011764707f + b * 0.00043137255f;
}

CLightSource::CLightSource(CLightManager* pManager)
    : m_pManager(pManager), m_Entry{}, m_bRegistered(false), m_nStamp(0), m_dwFlags(lsDIRTY | lsCASTS_SPOT),
      m_nIndex(-1), m_Light{}, m_fBrightness(1.0f), m_pSpotA(nullptr), m_pSpotB(nullptr),
      m_fSpotLumelSize(-1.0f), m_nSpotSize(-1), m_pSpotOwner(nullptr), m_afSpotAttenuation{0.0f, 1.0f, 0.0f}
{
    m_Light.Type = D3DLIGHT_POINT;
    m_Light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    m_Light.Direction = {0.0f, 0.0f, 1.0f};
    m_Light.Range = 1.0f;
    m_Light.Attenuation1 = 1.0f;
    m_Entry.m_pLight = this;
    // A light without a manager takes no tree reference; Detach skips the null ones.
    if (m_pManager != nullptr)
    {
        m_Entry.m_apRefs[0] = CGridTree::AllocRef();
        m_pManager->InsertLight(this);
    }
}

CLightSource::~CLightSource()
{
    Detach();
}

// May run more than once: the first call clears the manager, the index and the references, so the
// destructor's call after an earlier Detach finds nothing left to give back.
void CLightSource::Detach()
{
    ReleaseSpot();
    m_pSpotOwner = nullptr;
    if (m_pManager != nullptr)
    {
        m_pManager->RemoveLight(this);
        // Lower indices are the sky lights' and do not come from the free heap. The same test
        // passes over -1, a light that was never given an index.
        if (m_nIndex >= CLightManager::FIRST_EFFECT_INDEX)
            m_pManager->FreeLightIndex(m_nIndex);
    }
    m_pManager = nullptr;
    m_nIndex = -1;
    m_dwFlags |= lsDIRTY;
    for (SGridRef*& pRef : m_Entry.m_apRefs)
        if (pRef != nullptr)
        {
            CGridTree::FreeRef(pRef);
            pRef = nullptr;
        }
}

void CLightSource::SetEnabled(bool bEnabled)
{
    m_dwFlags = bEnabled ? (m_dwFlags & ~lsDISABLED) : (m_dwFlags | lsDISABLED);
}

void CLightSource::SetCastsSpot(bool bCasts)
{
    m_dwFlags = bCasts ? (m_dwFlags | lsCASTS_SPOT) : (m_dwFlags & ~lsCASTS_SPOT);
}

// The attenuation, not the brightness, is the straight line: 0 at fNear and 1 / fIntensity at
// fRange. Near 2, range 10 and intensity 0.5 give k = 0.25 and coefficients -0.5, 0.25, 0, which
// make 2 at distance 10, so half brightness. fRange must differ from fNear and fIntensity must not
// be 0.
float CLightSource::SetLinearFalloff(float fNear, float fRange, float fIntensity)
{
    m_Light.Range = fRange;
    const float k = 1.0f / ((fRange - fNear) * fIntensity);
    m_Light.Attenuation0 = -fNear * k;
    m_Light.Attenuation1 = k;
    m_Light.Attenuation2 = 0.0f;
    return fRange;
}

bool CLightSource::SetQuadraticFalloff(float fNear, float fPeak, float fRange, float fIntensity)
{
    m_Light.Range = fRange;
    const float fSpan = fRange - fNear;
    const float g = (1.0f / fIntensity - 1.0f / fPeak) / (fSpan * fSpan);
    m_Light.Attenuation0 = 1.0f / fPeak + g * fNear * fNear;
    m_Light.Attenuation1 = -2.0f * g * fNear;
    m_Light.Attenuation2 = g;
    return fIntensity < fPeak;
}

void CLightSource::Changed(bool bMoved, bool bFalloffChanged)
{
    if (bFalloffChanged)
    {
        float& a0 = m_Light.Attenuation0;
        float& a1 = m_Light.Attenuation1;
        float& a2 = m_Light.Attenuation2;
        // The spot gets the coefficients as the effect wrote them, before the refit for the device
        // below.
        m_afSpotAttenuation[0] = a0;
        m_afSpotAttenuation[1] = a1;
        m_afSpotAttenuation[2] = a2;
        if (a0 < 0.0f || a1 < 0.0f || a2 < 0.0f)
        {
            // The device takes no negative attenuation: the nearest quadratic that never is,
            // spanning the same lowest and highest value over the light's reach.
            const float r = m_Light.Range;
            auto at = [&](float d) { return a0 + a1 * d + a2 * d * d; };
            float lo = std::min(at(0.0f), at(r));
            float hi = std::max(at(0.0f), at(r));
            // The extreme may lie inside the reach: 1.36, -0.36, 0.09 gives 1.36 at 0 and 10 at
            // 12, but its lowest value, 1, at distance 2.
            if (std::fabs(a2) > 1e-8f)
            {
                const float t = -a1 / (2.0f * a2);
                if (t >= 0.0f && t <= r)
                {
                    lo = std::min(lo, at(t));
                    hi = std::max(hi, at(t));
                }
            }
            const bool bLowWasNearZero = lo < 0.001f;
            lo = std::max(lo, 0.001f);
            hi = std::max(hi, 0.002f);
            // For -0.5, 0.25, 0 and range 10 the values run from -0.5 to 2; the refit becomes
            // 0.001, 0, 0.01999, which reaches 2 again at the range.
            a0 = lo;
            a1 = 0.0f;
            a2 = r > 0.0f ? (hi - lo) / (r * r) : 0.0f;
            if (bLowWasNearZero)
            {
                m_afSpotAttenuation[0] = a0;
                m_afSpotAttenuation[1] = a1;
                m_afSpotAttenuation[2] = a2;
            }
        }
        else if (a0 == 0.0f && a1 == 0.0f && a2 == 0.0f)
            a0 = 0.01f;
    }
    UpdateBrightness();
    // The tree finds a light by the box it was filed with, so a move reported without bMoved
    // leaves it at its old place.
    if (bMoved && m_pManager != nullptr)
    {
        m_pManager->RemoveLight(this);
        m_pManager->InsertLight(this);
    }
    m_dwFlags |= lsDIRTY;
    if (bMoved || bFalloffChanged)
        ReleaseSpot();
}

void CLightSource::ReleaseSpot()
{
    // ReleaseRasters reads m_nSpotSize to tell the pool the texture size, so the footprint may be
    // cleared only afterwards.
    if (m_pSpotOwner != nullptr)
        m_pSpotOwner->ReleaseRasters(*this);
    m_fSpotLumelSize = -1.0f;
    m_nSpotSize = -1;
}

// Diffuse and ambient are summed before the absolute value: a diffuse of -1 counts as much as +1,
// while 0.5 and -0.5 cancel out.
void CLightSource::UpdateBrightness()
{
    m_fBrightness = 0.3f * std::fabs(m_Light.Diffuse.r + m_Light.Ambient.r) +
                    0.59f * std::fabs(m_Light.Diffuse.g + m_Light.Ambient.g) +
                    0.11f * std::fabs(m_Light.Diffuse.b + m_Light.Ambient.b);
}

// The order of the fields is the file format: flags 4 bytes, light record 104, brightness 4, spot
// attenuation 12.
bool CLightSource::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Whether the device light is set yet belongs to the running frame, not to the game: a light
    // is saved as one still to set, which is what a loaded light is.
    int32_t dwFlags = m_dwFlags | lsDIRTY;
    if (!file.SaveLoadInt(dwFlags, bSave))
        return false;
    if (!bSave)
        m_dwFlags = dwFlags;
    if (bSave)
    {
        if (!file.SaveLoad(&m_Light, sizeof(m_Light), bSave))
            return false;
    }
    else
    {
        // A light record from a file is taken only whole and only with a type the device knows.
        D3DLIGHT9 light;
        // On refusal m_Light keeps its old content, though the flags have already been taken over.
        if (!file.SaveLoad(&light, sizeof(light), false) || light.Type < D3DLIGHT_POINT ||
            light.Type > D3DLIGHT_DIRECTIONAL || !std::isfinite(light.Range) || light.Range < 0.0f)
            return false;
        m_Light = light;
        m_dwFlags |= lsDIRTY;
    }
    if (!file.SaveLoadValue(m_fBrightness, bSave))
        return false;
    if (!bSave && m_pManager != nullptr)
    {
        m_pManager->RemoveLight(this);
        m_pManager->InsertLight(this);
    }
    return file.SaveLoad(m_afSpotAttenuation, sizeof(m_afSpotAttenuation), bSave);
}
