#pragma once

// The settings of a forked lightning bolt (section "Lightning" of an effect file). Lengths marked
// "x d" are fractions of the bolt's distance from its start to its main target. The two angles are
// read in degrees, clamped to 0..89 and kept in radians. The two effects are kept by name and
// looked up when a bolt is grown, so a file may name itself without reading itself again.

#include "core/CStr.h"
#include "effects/CFireComponentSetting.h"

#include <cstdint>

class CLightningSetting : public CFireComponentSetting
{
public:
    // Fewer targets than one make no bolt; more than this are not drawn for.
    static constexpr int32_t MAX_TARGETS = 64;

    CLightningSetting();

    uint16_t GetType() const override { return fctLIGHTNING; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    void Prepare(const char* pFileName) override;

    float m_fRebuildPeriod;
    float m_fTremorPeriod;
    float m_fOffshootLength;        // x d
    float m_fMainSegmentLength;     // x d
    float m_fOffshootSegmentLength; // x d
    float m_fSplitStep;             // x d
    float m_fSplitProbability;
    float m_fTremorAmplitude; // x d
    float m_fWidthStart;
    float m_fWidthEnd;
    float m_fTextureLength;
    float m_fLength;
    float m_fTargetDispersion;
    int32_t m_nTargets;
    float m_fDeviation;      // radians, 0..89 degrees
    float m_fSplitDeviation; // radians, 0..89 degrees
    uint32_t m_dwColorStart;
    uint32_t m_dwColorEnd;
    int32_t m_nTextureFrames;
    int32_t m_nInitialTextureFrame; // negative: a random one
    float m_fTextureFrameSpeed;
    bool m_bAimToTarget;
    CStr m_strSourceEffect; // empty for none
    CStr m_strTargetEffect; // empty for none
};
