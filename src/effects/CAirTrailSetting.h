#pragma once

// The settings of an "AirTrail" section: a textured ribbon drawn behind the moving emission point.
// The three angle keys are read in degrees and kept as their cosines.

#include "effects/CFireComponentSetting.h"

#include <cstdint>

class CAirTrailSetting : public CFireComponentSetting
{
public:
    CAirTrailSetting();

    uint16_t GetType() const override { return fctAIRTRAIL; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    // Also keeps TextureFrames at least 1: the frame is a divisor.
    void Prepare(const char* pFileName) override;

    float m_fWidth;            // half width of the ribbon
    float m_fTextureLength;    // world distance per texture repeat; 0 stretches, negative raw
    float m_fSegmentCos;       // a new point when the direction turns by this much
    float m_fMaxSegmentLength; // a new point when the head is this far from the one before
    float m_fElementLifeTime;  // seconds a point lives
    uint32_t m_dwColor;
    float m_fOpacity;
    float m_fOpacityStartAge; // relative age the fade-in ends
    float m_fOpacityEndAge;   // relative age the fade-out begins
    float m_fCullCosMin;      // seen within this angle of its direction a piece is not drawn
    float m_fCullCosMax;      // up to this angle it fades in
    int32_t m_nTextureFrames;
    int32_t m_nInitialTextureFrame; // negative: a random frame per trail
    float m_fTextureFrameSpeed;
};
