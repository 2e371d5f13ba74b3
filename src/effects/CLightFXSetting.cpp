/*
 * Holds what a light's definition says: colours with optional maxima, blinking, fades, falloff,
 * and a halo record with its lens flares. Construction sets the defaults, Load overwrites just the
 * values it finds, and Prepare then settles the maxima left open. Save writes the values under the
 * keys that Load reads. GetColor gives the running light its colours for a given strength. The
 * halo borrows its glow texture from the base class, while each flare loads its own.
 */
#include "effects/CLightFXSetting.h"

#include "core/CParamFile.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

namespace
{
constexpr const char* COLOR_KEYS[CLightFXSetting::lcCOUNT] = {"Color", "AmbientColor", "SecondColor",
                                                              "SecondAmbientColor"};
constexpr const char* COLOR_MAX_KEYS[CLightFXSetting::lcCOUNT] = {"ColorMAX", "AmbientColorMAX",
                                                                  "SecondColorMAX", "SecondAmbientColorMAX"};
constexpr float TO_UNIT = 1.0f / 255.0f;

// Files give colours as 0 to 255, memory holds 0 to 1: 51 becomes 0.2. A missing key leaves vColor
// as it was, so the default stands, and the result tells Load whether a maximum was given.
bool ReadColor(const CParamFile& file, const char* pKey, CVector3& vColor)
{
    CVector3 v;
    if (!file.GetVector(pKey, v))
        return false;
    vColor = v * TO_UNIT;
    return true;
}

// The result is null for an empty name or before the device wrapper exists, so a flare may have a
// name and no texture.
IDirect3DTexture9* LoadFlareTexture(const CStr& strName)
{
    if (strName.IsEmpty() || g_pD3DWrapper == nullptr)
        return nullptr;
    CStr strPath("FX\\");
    strPath += strName;
    return g_pD3DWrapper->LoadTexture(strPath.GetString());
}
} // namespace

CLightFXSetting::CLightFXSetting()
{
    SetDefaults();
}

void CLightFXSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    m_Halo.m_fGlowSize = 1.0f;
    m_fHaloOpacity = 1.0f;
    m_avColors[lcCOLOR] = m_avColors[lcSECOND] = CVector3(1.0f, 1.0f, 1.0f);
    m_avColors[lcAMBIENT] = m_avColors[lcSECOND_AMBIENT] = CVector3(0.0f, 0.0f, 0.0f);
    // The maxima do not follow a base colour that Load changes later; the flag alone says whether
    // one counts. A red Color without ColorMAX still has white stored as its maximum, which the
    // false flag keeps out of GetColor.
    for (int i = 0; i < lcCOUNT; ++i)
    {
        m_avColorsMax[i] = m_avColors[i];
        m_abHasMax[i] = false;
    }
    // A negative period means no blinking; 0 would switch between the colour sets at every update.
    m_fBlinkingPeriod = -1.0f;
    m_fBlinkingPeriodDispersion = 0.0f;
    m_fFadeInTime = 0.0f;
    m_fFadeOutTime = 0.0f;
    m_fCenterDistance = 0.0f;
    m_fCenterAttenuation = 1.0f;
    m_fRange = 10.0f;
    m_fRangeMax = -1.0f; // the same as Range
    m_fRangeAttenuation = 0.1f;
    m_bHyperbolaAttenuation = false;
    m_bLandscapeLighting = true;
    m_Halo.m_fD1 = 150.0f;
    m_Halo.m_fD2 = 50.0f;
    m_Halo.m_fD3 = 0.0f;
}

void CLightFXSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetFloat("HaloRadius", m_Halo.m_fGlowSize);
    file.GetFloat("HaloOpacity", m_fHaloOpacity);
    for (int i = 0; i < lcCOUNT; ++i)
    {
        ReadColor(file, COLOR_KEYS[i], m_avColors[i]);
        if (ReadColor(file, COLOR_MAX_KEYS[i], m_avColorsMax[i]))
            m_abHasMax[i] = true;
    }
    file.GetFloat("BlinkingPeriod", m_fBlinkingPeriod);
    file.GetFloat("BlinkingPeriodDispersion", m_fBlinkingPeriodDispersion);
    file.GetFloat("FadeInTime", m_fFadeInTime);
    file.GetFloat("FadeOutTime", m_fFadeOutTime);
    file.GetFloat("CenterDistance", m_fCenterDistance);
    file.GetFloat("CenterAttenuation", m_fCenterAttenuation);
    file.GetFloat("Range", m_fRange);
    file.GetFloat("RangeMAX", m_fRangeMax);
    file.GetFloat("RangeAttenuation", m_fRangeAttenuation);
    file.GetBool("HyperbolaAttenuation", m_bHyperbolaAttenuation);
    file.GetBool("LandscapeLighting", m_bLandscapeLighting);
    file.GetFloat("HaloDistance", m_Halo.m_fD1);
    file.GetFloat("LensFlareDistance", m_Halo.m_fD2);
    file.GetFloat("ShineDistance", m_Halo.m_fD3);
    // This key adds a flare with its own defaults and ends the call; flare keys read by later
    // calls go to it until another is added.
    if (file.IsKey("LensFlare"))
    {
        m_Halo.m_aFlares.emplace_back();
        SLensFlare& flare = m_Halo.m_aFlares.back();
        flare.m_fPosition = 0.0f;
        flare.m_fSize = 0.1f;
        flare.m_fBrightness = 1.0f;
        return;
    }
    // The flare keys belong to the latest "LensFlare"; before the first there is none.
    if (m_Halo.m_aFlares.empty())
        return;
    SLensFlare& flare = m_Halo.m_aFlares.back();
    file.GetFloat("LensFlarePosition", flare.m_fPosition);
    file.GetFloat("LensFlareSize", flare.m_fSize);
    file.GetFloat("LensFlareOpacity", flare.m_fBrightness);
    if (file.GetString("LensFlareTexture", flare.m_strTexture))
    {
        // The flare holds a reference to its texture, which must be given back before the pointer
        // is replaced.
        if (flare.m_pTexture != nullptr)
            flare.m_pTexture->Release();
        flare.m_pTexture = LoadFlareTexture(flare.m_strTexture);
    }
}

bool CLightFXSetting::Save(CParamFile& file) const
{
    // The writes are chained, so after the first failure nothing more is written and the result is
    // false.
    bool bDone = CFireComponentSetting::Save(file) && file.WriteFloat("HaloRadius", m_Halo.m_fGlowSize) &&
                 file.WriteFloat("HaloOpacity", m_fHaloOpacity);
    for (int i = 0; i < lcCOUNT; ++i)
        bDone = bDone && file.WriteVector(COLOR_KEYS[i], m_avColors[i] * 255.0f);
    for (int i = 0; i < lcCOUNT; ++i)
        if (m_abHasMax[i])
            bDone = bDone && file.WriteVector(COLOR_MAX_KEYS[i], m_avColorsMax[i] * 255.0f);
    bDone = bDone && file.WriteFloat("BlinkingPeriod", m_fBlinkingPeriod) &&
            file.WriteFloat("BlinkingPeriodDispersion", m_fBlinkingPeriodDispersion) &&
            file.WriteFloat("FadeInTime", m_fFadeInTime) && file.WriteFloat("FadeOutTime", m_fFadeOutTime) &&
            file.WriteFloat("CenterDistance", m_fCenterDistance) &&
            file.WriteFloat("CenterAttenuation", m_fCenterAttenuation) && file.WriteFloat("Range", m_fRange);
    // After Prepare a maximum that was never given equals Range and is left out. Read back, it is
    // -1 again, which Prepare turns into Range once more.
    if (m_fRangeMax != m_fRange)
        bDone = bDone && file.WriteFloat("RangeMAX", m_fRangeMax);
    bDone = bDone && file.WriteFloat("RangeAttenuation", m_fRangeAttenuation) &&
            file.WriteBool("HyperbolaAttenuation", m_bHyperbolaAttenuation) &&
            file.WriteBool("LandscapeLighting", m_bLandscapeLighting) &&
            file.WriteFloat("HaloDistance", m_Halo.m_fD1) &&
            file.WriteFloat("LensFlareDistance", m_Halo.m_fD2) &&
            file.WriteFloat("ShineDistance", m_Halo.m_fD3);
    // The LensFlare line has to precede its values, because Load gives them to the latest flare.
    for (const SLensFlare& flare : m_Halo.m_aFlares)
        bDone = bDone && file.WriteNewLine() && file.WriteLine("LensFlare") &&
                file.WriteFloat("LensFlarePosition", flare.m_fPosition) &&
                file.WriteFloat("LensFlareSize", flare.m_fSize) &&
                file.WriteFloat("LensFlareOpacity", flare.m_fBrightness) &&
                file.WriteString("LensFlareTexture", flare.m_strTexture);
    return bDone;
}

void CLightFXSetting::LoadTexture()
{
    // The base must load first, since the halo only copies its name and pointer.
    CFireComponentSetting::LoadTexture();
    m_Halo.m_strGlowTexture = m_strTexture;
    m_Halo.m_pGlowTexture = m_pTexture; // the base holds the reference
}

void CLightFXSetting::ReleaseTexture()
{
    // The halo's uncounted pointer is cleared before the base lets go, so it never outlives the
    // reference it relies on.
    m_Halo.m_pGlowTexture = nullptr;
    CFireComponentSetting::ReleaseTexture();
}

void CLightFXSetting::Prepare(const char* pFileName)
{
    // This belongs after all reading: once the maximum is filled in, a later change of Range alone
    // no longer moves it.
    if (m_fRangeMax < 0.0f)
        m_fRangeMax = m_fRange;
    for (int i = 0; i < lcCOUNT; ++i)
    {
        const CVector3& a = m_avColors[i];
        const CVector3& b = m_avColorsMax[i];
        // A maximum equal to its base in all three components loses its flag, so GetColor skips
        // the blend and Save omits the key.
        m_abHasMax[i] = m_abHasMax[i] && (a.x != b.x || a.y != b.y || a.z != b.z);
    }
    CFireComponentSetting::Prepare(pFileName);
}

CVector3 CLightFXSetting::GetColor(int nColor, float s) const
{
    const CVector3& vBase = m_avColors[nColor];
    return m_abHasMax[nColor] ? vBase + (m_avColorsMax[nColor] - vBase) * s : vBase;
}
