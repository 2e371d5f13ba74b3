#pragma once

// The settings of a "Light" section: a point light with two colour sets it blinks between, fades,
// a range and its attenuation, and a halo with lens flares. The halo part is kept as the record the
// sun halo reads (SHaloDesc): its glow texture is the section's "Texture", its size "HaloRadius",
// its distances "HaloDistance", "LensFlareDistance" and "ShineDistance", its flares the "LensFlare"
// records. Colours are read as 0..255 and kept as 0..1.

#include "core/CVector3.h"
#include "effects/CFireComponentSetting.h"
#include "lights/CHaloLight.h"

#include <cstdint>

class CLightFXSetting : public CFireComponentSetting
{
public:
    // The four colour sets, each with a value for strength 0 and one for strength 1.
    enum EColor
    {
        lcCOLOR = 0,
        lcAMBIENT = 1,
        lcSECOND = 2,
        lcSECOND_AMBIENT = 3,
        lcCOUNT = 4,
    };

    CLightFXSetting();

    uint16_t GetType() const override { return fctLIGHT; }
    // Leaves the flares and the blend code as they are.
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    void LoadTexture() override;
    void ReleaseTexture() override;
    void Prepare(const char* pFileName) override;

    // A colour at strength s: its MAX value blended in only when one was given that differs.
    CVector3 GetColor(int nColor, float s) const;
    // The range at strength s.
    float GetRange(float s) const { return m_fRange + s * (m_fRangeMax - m_fRange); }
    float GetHaloRadius() const { return m_Halo.m_fGlowSize; }
    float GetHaloDistance() const { return m_Halo.m_fD1; }

    float m_fHaloOpacity; // 0 turns the halo and its visibility tests off
    CVector3 m_avColors[lcCOUNT];
    CVector3 m_avColorsMax[lcCOUNT];
    bool m_abHasMax[lcCOUNT];
    float m_fBlinkingPeriod; // a half-wave; negative: no blinking
    float m_fBlinkingPeriodDispersion;
    float m_fFadeInTime;
    float m_fFadeOutTime;
    float m_fCenterDistance;
    float m_fCenterAttenuation;
    float m_fRange; // 0 or less: no light source
    float m_fRangeMax;
    float m_fRangeAttenuation;
    bool m_bHyperbolaAttenuation;
    bool m_bLandscapeLighting;
    SHaloDesc m_Halo;
};
