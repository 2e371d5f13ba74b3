#pragma once

// The settings of an effect's damage area (section "Damage" of an effect file): the reach and the
// mean intervals of hits and ignitions, and the effect that sets a unit on fire. The amount is the
// owning fire's damage. A "MAX" key gives the value at strength 1; one that is not given equals its
// base key, wherever in the section the two stand.

#include "effects/CFireComponentSetting.h"

#include <cstdint>

class CDamageFXSetting : public CFireComponentSetting
{
public:
    CDamageFXSetting();
    ~CDamageFXSetting() override;

    uint16_t GetType() const override { return fctDAMAGE; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    void Prepare(const char* pFileName) override;

    // The four values interpolated for a fire of strength s (0..1).
    struct SValues
    {
        float m_fRadius;
        float m_fInterval;
        float m_fBurningRadius;
        float m_fBurningInterval;
    };
    SValues GetValues(float fStrength) const;

    float m_fRadius;
    float m_fRadiusMax;
    float m_fInterval;
    float m_fIntervalMax;
    float m_fBurningRadius;
    float m_fBurningRadiusMax;
    float m_fBurningInterval;
    float m_fBurningIntervalMax;
    int32_t m_nBurningEffect; // effect index; -1 none
    float m_fBurningDamage;

private:
    // Which MAX keys the section gave (bit per value in the order above).
    uint32_t m_dwGivenMax;
};
