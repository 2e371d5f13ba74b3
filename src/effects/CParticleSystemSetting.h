#pragma once

// The settings of a particle system (section "System" of an effect file). Angles are read in
// degrees and kept in radians. Keys ending in "MAX" give the value for a fire of strength 1; one
// that is not given (or is negative) equals its base key after Prepare.

#include "core/CDynArray.h"
#include "effects/CFireComponentSetting.h"

#include <cstdint>

class CParticleSystemSetting : public CFireComponentSetting
{
public:
    // The most particles one system runs; the torch's passes and the fire manager's buffers are
    // sized for it.
    static constexpr int32_t MAX_PARTICLES = 500;
    // A sheet's row and column are kept to a byte each, so no sheet has more cells than this.
    static constexpr int32_t MAX_TEXTURES_PER_ROW = 256;
    static constexpr int32_t MAX_TEXTURE_FRAMES = 256 * 256;
    // Cone angles beyond this turn a direction backwards.
    static constexpr float MAX_CONE_ANGLE = 89.0f * 0.017453292f;

    enum EEmitterShape : int32_t
    {
        esCYLINDER = 0,
        esSPHERE = 1,
    };

    CParticleSystemSetting();
    ~CParticleSystemSetting() override;

    uint16_t GetType() const override { return fctSYSTEM; }
    void SetDefaults() override;
    void Load(const CParamFile& file) override;
    bool Save(CParamFile& file) const override;
    void Prepare(const char* pFileName) override;

    // The particle count for a fire of strength s: the two counts interpolated, rounded and limited
    // to 0..MAX_PARTICLES.
    int32_t GetParticleCount(float fStrength) const;

    int32_t m_nParticles;
    int32_t m_nParticlesMax; // -1 unset
    float m_fParticleLifeTime;
    float m_fParticleLifeTimeDeviation;
    float m_fSizeStart;
    float m_fSizeStartMax; // negative unset
    float m_fSizeEnd;
    float m_fSizeEndMax; // negative unset
    float m_fSizeDeviation;
    float m_fVerticalScale;
    float m_fStartSpeed;
    float m_fRandomStartSpeedFactor;
    float m_fEdgeStartSpeedFactor;
    float m_fStartDeviation; // radians, 0..MAX_CONE_ANGLE
    float m_fRandomSpeed;    // radians, not negative
    float m_fG;
    float m_fFriction;
    int32_t m_nEmitterShape;
    float m_fStartRadius;
    float m_fStartRadiusMax; // negative unset
    float m_fStartInternalRadius;
    float m_fStartInternalRadiusMax; // negative unset
    float m_fStartCylinderHeight;
    float m_fInitialPart;
    float m_fTornado;    // radians
    float m_fRevolution; // radians
    float m_fOpacity;
    float m_fOpacityStartAge;
    float m_fOpacityEndAge;
    float m_fRotationSpeed;
    float m_fChanneling;
    float m_fInitialAngle; // radians; negative: a random angle
    float m_fWindDrift;
    float m_fDirectional;
    int32_t m_nCollisions;
    float m_fBounceFactor;
    float m_fBounceDeviation; // radians, 0..MAX_CONE_ANGLE
    bool m_bSticky;
    bool m_bPerpendicular;
    bool m_bLieCalmly;
    float m_fSimplify;
    bool m_bMoveWithObject;
    bool m_bAimToTarget;
    bool m_bScreen;
    bool m_bScreenShift;
    bool m_bCollisionDamage;
    bool m_bLighting;
    bool m_bFlipping;
    bool m_bExtrusionFromGround;
    int32_t m_nTexturesPerRow; // 1..MAX_TEXTURES_PER_ROW after Prepare
    int32_t m_nTextureFrames;  // 1..MAX_TEXTURE_FRAMES after Prepare
    int32_t m_nInitialTextureFrame;
    float m_fTextureFrameSpeed;
    uint32_t m_dwColor; // opaque ARGB
    uint32_t m_dwColorMax;
    uint32_t m_dwEndColor;
    uint32_t m_dwEndColorMax;
    bool m_bHasColorMax;
    bool m_bHasEndColor;
    bool m_bHasEndColorMax;

    // The values Prepare derives for the particle routines (after the limits): the colour flags,
    // the square alignment, the channeling and frame sizes and the frame tables.
    void PrepareDerived();
    // The frame tables of TexturesPerRow and TextureFrames (each taken as at least 1).
    void BuildFrameTables();
    // The four (u, v) corners of a frame, eight floats; the frame is wrapped into the table.
    const float* GetFrameUV(int nFrame, bool bFlipped) const;

    // Derived by Prepare.
    bool m_bSquareAligned;
    float m_fInvChanneling;
    float m_fInvTexturesPerRow;
    float m_fRowHeight;
    float m_fInvOpacityStart;
    float m_fInvOpacityEnd;
    // Per texture frame four (u, v) corners; the second table mirrored.
    CDynArray<float> m_aFrameUV;
    CDynArray<float> m_aFrameUVFlipped;
};
