#pragma once

// The settings of an effect's object spawner (section "Object" of an effect file): units of a
// named type, or further effects when no type is named, spread over the component's life time.
// "StartDeviation" is read in degrees and kept in radians.

#include "core/CStr.h"
#include "effects/CFireComponentSetting.h"

#include <cstdint>

class CObjectFXSetting : public CFireComponentSetting
{
public:
    CObjectFXSetting();
    ~CObjectFXSetting() override;

    uint16_t GetType() const override { return fctOBJECT; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;

    CStr m_strObjectName; // unit type; empty spawns m_nEffect
    int32_t m_nEffect;    // effect index; -1 none
    bool m_bMoveWithFX;
    int32_t m_nNumber;
    float m_fStartRadius;
    bool m_bUpsideDown;
    float m_fStartDeviation; // radians
    bool m_bPersistent;
    bool m_bOnGround;
    bool m_bDivideDamage;
    float m_fTargetDetectionDistance;
};
