#pragma once

// The settings of a scorch laid on the ground (section "ScorchedEarth" of an effect file). The
// radius keys that default to others hold -1 until Prepare settles them.

#include "effects/CFireComponentSetting.h"

#include <cstdint>

class CScorchedEarthSetting : public CFireComponentSetting
{
public:
    CScorchedEarthSetting();

    uint16_t GetType() const override { return fctSCORCHEDEARTH; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    void Prepare(const char* pFileName) override;

    // The half side at relative age f (0..1) for a fire of strength s.
    float GetRadius(float f, float fStrength) const;

    float m_fRadius;
    float m_fRadiusMax;    // negative unset
    float m_fEndRadius;    // negative unset
    float m_fEndRadiusMax; // negative unset
    float m_fOpacity;
    float m_fAppearTime;
    float m_fDisappearTime;
    bool m_bMoving;
    bool m_bRandomDirection;
    bool m_bSpecifiedDirection;
    bool m_bFlipTexture;
    bool m_bUseHeightOpacityFactor;
    uint32_t m_dwColor;
    uint32_t m_dwEndColor;
    // Set only when "EndColor" was read and differs from "Color".
    bool m_bHasEndColor;
};
