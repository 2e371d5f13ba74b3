#pragma once

// The settings of an effect's sound (section "Sound" of an effect file): the attack, sustain and
// release files of each variant, the 3D distances and cone, and the notice that nearby units get.
// The n-th entries of the three lists form variant n; a list may be shorter than the others, and
// its missing entries skip that phase. File names are relative to "FX\" of the sound folder.

#include "core/CStr.h"
#include "effects/CFireComponentSetting.h"

#include <cstdint>
#include <vector>

class CSoundFXSetting : public CFireComponentSetting
{
public:
    enum EPhase : int32_t
    {
        sphATTACK = 0,
        sphSUSTAIN = 1,
        sphRELEASE = 2,
        sphDONE = 3,
    };
    // More variants than this in one section come from a damaged file.
    static constexpr int32_t MAX_FILES = 1000;

    CSoundFXSetting();
    ~CSoundFXSetting() override;

    uint16_t GetType() const override { return fctSOUND; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;

    // The file of a phase's variant; empty for sphDONE, a variant past the list's end and an entry
    // that is not a plain relative name (an absolute path, a drive or a ".." part).
    const char* GetFile(int nPhase, int nVariant) const;
    // The number of variants: the longest of the three lists.
    int32_t GetVariantCount() const;

    std::vector<CStr> m_aFiles[3]; // attack, sustain, release
    float m_fMinDistance;
    float m_fMaxDistance;
    int32_t m_nInsideConeAngle;  // degrees
    int32_t m_nOutsideConeAngle; // degrees
    int32_t m_nConeOutsideVolume;
    float m_fNotificationForce;
    float m_fNotificationRadius;
};
