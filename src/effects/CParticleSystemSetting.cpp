/*
 * Holds the settings of a particle emitter on their way from defaults through the file to values
 * ready for use. SetDefaults marks the optional MAX values as not given, Load overwrites what the
 * file names, and Prepare then fills the gaps, limits the ranges and works out the reciprocals.
 * GetParticleCount relies on Prepare having run. Save turns angles back into degrees and leaves
 * out MAX values that equal their partners.
 */
#include "effects/CParticleSystemSetting.h"

#include "core/CParamFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float RADIANS_TO_DEGREES = 1.0f / DEGREES_TO_RADIANS;

// A cone angle in degrees kept as radians within 0..89 degrees; NaN counts as 0.
float ConeAngle(float fDegrees)
{
    // 120 degrees is about 2.094 radians, above the limit, so MAX_CONE_ANGLE comes back; -10 gives
    // 0.
    const float fRadians = fDegrees * DEGREES_TO_RADIANS;
    return fRadians > CParticleSystemSetting::MAX_CONE_ANGLE ? CParticleSystemSetting::MAX_CONE_ANGLE
           : fRadians > 0.0f                                 ? fRadians
                                                             : 0.0f;
}

// Unlike ConeAngle this sets no limits, so negative angles and more than a full turn pass through.
// The target is left alone when the key is not found, so a default survives.
bool GetDegrees(const CParamFile& file, const char* pName, float& fRadians)
{
    float fDegrees = 0.0f;
    if (!file.GetFloat(pName, fDegrees))
        return false;
    fRadians = fDegrees * DEGREES_TO_RADIANS;
    return true;
}

// A "MAX" value that was not given, or given negative, equals its partner.
template <typename T>
void SettleMax(T& max, T base)
{
    // The negated test also catches NaN. A max of -1 with a base of 40 becomes 40, while a max of
    // 0 counts as given and stays, as does one smaller than its base.
    if (!(max >= 0))
        max = base;
}

float Clamp(float f, float fLow, float fHigh)
{
    // NaN fails both comparisons and comes out as fLow, where std::clamp would hand it on.
    return f > fHigh ? fHigh : f > fLow ? f : fLow;
}
} // namespace

CParticleSystemSetting::CParticleSystemSetting()
{
    SetDefaults();
}

CParticleSystemSetting::~CParticleSystemSetting() {}

void CParticleSystemSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    m_dwBlending = MakeBlendCode("Part");
    m_nParticles = 0;
    // -1 here and in the other MAX fields means not given; Prepare replaces it with the partner's
    // value. A default of 0 or more would be taken for a written value.
    m_nParticlesMax = -1;
    m_fParticleLifeTime = 1.0f;
    m_fParticleLifeTimeDeviation = 0.5f;
    m_fSizeStart = 0.05f;
    m_fSizeStartMax = -1.0f;
    m_fSizeEnd = 0.05f;
    m_fSizeEndMax = -1.0f;
    m_fSizeDeviation = 0.4f;
    m_fVerticalScale = 1.0f;
    m_fStartSpeed = 0.5f;
    m_fRandomStartSpeedFactor = 0.4f;
    m_fEdgeStartSpeedFactor = 0.5f;
    // Defaults of angles are in radians, as Load would leave them: 0.7 is about 40 degrees.
    m_fStartDeviation = 0.7f;
    m_fRandomSpeed = 2.0f;
    m_fG = 9.8f;
    m_fFriction = 1.0f;
    m_nEmitterShape = esCYLINDER;
    m_fStartRadius = 0.5f;
    m_fStartRadiusMax = -1.0f;
    m_fStartInternalRadius = 0.0f;
    m_fStartInternalRadiusMax = -1.0f;
    m_fStartCylinderHeight = 0.0f;
    m_fInitialPart = 0.25f;
    m_fTornado = 0.0f;
    m_fRevolution = 0.0f;
    m_fOpacity = 1.0f;
    m_fOpacityStartAge = 0.3f;
    m_fOpacityEndAge = 0.7f;
    m_fRotationSpeed = 2.0f;
    m_fChanneling = 1.0f;
    // Also in radians, so Save writes this default as about -57.3, and loading that gives -1 back.
    m_fInitialAngle = -1.0f;
    m_fWindDrift = 1.0f;
    m_fDirectional = -1.0f;
    m_nCollisions = 0;
    m_fBounceFactor = 0.9f;
    m_fBounceDeviation = 0.0f;
    m_bSticky = false;
    m_bPerpendicular = false;
    m_bLieCalmly = true;
    m_fSimplify = 1.0f;
    m_bMoveWithObject = false;
    m_bAimToTarget = false;
    m_bScreen = false;
    m_bScreenShift = false;
    m_bCollisionDamage = false;
    m_bLighting = false;
    m_bFlipping = true;
    m_bExtrusionFromGround = false;
    m_nTexturesPerRow = 3;
    m_nTextureFrames = 9;
    m_nInitialTextureFrame = 0;
    m_fTextureFrameSpeed = 1.0f;
    m_dwColor = 0xFFFFFFFF;
    m_dwColorMax = 0xFFFFFFFF;
    m_dwEndColor = 0xFFFFFFFF;
    m_dwEndColorMax = 0xFFFFFFFF;
    // These flags record that a color was given, as a color has no spare value to say so. Save
    // writes the three optional colors only when their flag is set.
    m_bHasColorMax = false;
    m_bHasEndColor = false;
    m_bHasEndColorMax = false;
    m_bSquareAligned = false;
    // Neutral values for the derived fields, good only until Prepare works them out.
    m_fInvChanneling = 1.0f;
    m_fInvTexturesPerRow = 1.0f;
    m_fRowHeight = 1.0f;
    m_fInvOpacityStart = 1.0f;
    m_fInvOpacityEnd = 1.0f;
    BuildFrameTables();
}

// Values are mostly taken as written and settled later in Prepare, because a partner or limit may
// depend on another key. Only the cone angles and the random speed are limited at once.
void CParticleSystemSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetInt("Particles", m_nParticles);
    file.GetInt("ParticlesMAX", m_nParticlesMax);
    file.GetFloat("ParticleLifeTime", m_fParticleLifeTime);
    file.GetFloat("ParticleLifeTimeDeviation", m_fParticleLifeTimeDeviation);
    file.GetFloat("ParticleSizeStart", m_fSizeStart);
    file.GetFloat("ParticleSizeStartMAX", m_fSizeStartMax);
    file.GetFloat("ParticleSizeEnd", m_fSizeEnd);
    file.GetFloat("ParticleSizeEndMAX", m_fSizeEndMax);
    file.GetFloat("ParticleSizeDeviation", m_fSizeDeviation);
    file.GetFloat("ParticleVerticalScale", m_fVerticalScale);
    file.GetFloat("ParticleStartSpeed", m_fStartSpeed);
    file.GetFloat("ParticleRandomStartSpeedFactor", m_fRandomStartSpeedFactor);
    file.GetFloat("EdgeStartSpeedFactor", m_fEdgeStartSpeedFactor);
    // One local serves several keys. Each use is guarded by the result of its own read, so a
    // number left from an earlier key is not picked up.
    float fDegrees = 0.0f;
    if (file.GetFloat("ParticleStartDeviation", fDegrees))
        m_fStartDeviation = ConeAngle(fDegrees);
    // Cut at zero but with no upper limit, as it is a speed and not a cone: 720 gives about 12.57,
    // while a negative number or NaN gives 0.
    if (file.GetFloat("ParticleRandomSpeed", fDegrees))
        m_fRandomSpeed = fDegrees > 0.0f ? fDegrees * DEGREES_TO_RADIANS : 0.0f;
    file.GetFloat("G", m_fG);
    file.GetFloat("ParticleFriction", m_fFriction);
    if (file.IsKey("EmitterShape"))
    {
        // Compared exactly: other spellings leave the shape as it was.
        if (std::strcmp(file.GetValue(), "Cylinder") == 0)
            m_nEmitterShape = esCYLINDER;
        else if (std::strcmp(file.GetValue(), "Sphere") == 0)
            m_nEmitterShape = esSPHERE;
    }
    file.GetFloat("StartRadius", m_fStartRadius);
    file.GetFloat("StartRadiusMAX", m_fStartRadiusMax);
    file.GetFloat("StartInternalRadius", m_fStartInternalRadius);
    file.GetFloat("StartInternalRadiusMAX", m_fStartInternalRadiusMax);
    file.GetFloat("StartCylinderHeight", m_fStartCylinderHeight);
    file.GetFloat("InitialPart", m_fInitialPart);
    GetDegrees(file, "Tornado", m_fTornado);
    GetDegrees(file, "Revolution", m_fRevolution);
    file.GetFloat("Opacity", m_fOpacity);
    file.GetFloat("OpacityStartAge", m_fOpacityStartAge);
    file.GetFloat("OpacityEndAge", m_fOpacityEndAge);
    file.GetFloat("RotationSpeed", m_fRotationSpeed);
    file.GetFloat("Channeling", m_fChanneling);
    GetDegrees(file, "InitialAngle", m_fInitialAngle);
    file.GetFloat("WindDrift", m_fWindDrift);
    file.GetFloat("Directional", m_fDirectional);
    file.GetInt("Collisions", m_nCollisions);
    file.GetFloat("BounceFactor", m_fBounceFactor);
    if (file.GetFloat("BounceDeviation", fDegrees))
        m_fBounceDeviation = ConeAngle(fDegrees);
    file.GetBool("Sticky", m_bSticky);
    file.GetBool("Perpendicular", m_bPerpendicular);
    file.GetBool("LieCalmly", m_bLieCalmly);
    file.GetFloat("Simplify", m_fSimplify);
    file.GetBool("MoveWithObject", m_bMoveWithObject);
    file.GetBool("AimToTarget", m_bAimToTarget);
    file.GetBool("Screen", m_bScreen);
    file.GetBool("ScreenShift", m_bScreenShift);
    file.GetBool("CollisionDamage", m_bCollisionDamage);
    file.GetBool("Lighting", m_bLighting);
    file.GetBool("Flipping", m_bFlipping);
    file.GetBool("ExtrusionFromGround", m_bExtrusionFromGround);
    file.GetInt("TexturesPerRow", m_nTexturesPerRow);
    file.GetInt("TextureFrames", m_nTextureFrames);
    file.GetInt("InitialTextureFrame", m_nInitialTextureFrame);
    file.GetFloat("TextureFrameSpeed", m_fTextureFrameSpeed);
    file.GetColor("Color", m_dwColor);
    // The flags are or-ed in so that a further Load without the key keeps what an earlier one
    // found. The read is still made each time, since |= does not short-circuit.
    m_bHasColorMax |= file.GetColor("ColorMAX", m_dwColorMax);
    m_bHasEndColor |= file.GetColor("EndColor", m_dwEndColor);
    m_bHasEndColorMax |= file.GetColor("EndColorMAX", m_dwEndColorMax);
}

bool CParticleSystemSetting::Save(CParamFile& file) const
{
    bool bDone = CFireComponentSetting::Save(file) && file.WriteInt("Particles", m_nParticles);
    // Leaving the key out loses nothing: on loading, the default -1 stays and Prepare copies the
    // partner again. Before Prepare has run, a -1 differs from its partner and is written, which
    // also reads back as not given.
    if (m_nParticlesMax != m_nParticles)
        bDone = bDone && file.WriteInt("ParticlesMAX", m_nParticlesMax);
    // A MAX key is written only when it differs from its partner.
    auto writeFloatMax = [&](const char* pName, float fMax, float fBase)
    { return fMax == fBase || file.WriteFloat(pName, fMax); };
    const char* pShape = m_nEmitterShape == esSPHERE ? "Sphere" : "Cylinder";
    // The chain stops at the first failed write. A MAX value that is left out counts as success,
    // so the keys after it are still written. Angles go out in degrees because Load converts them
    // again: 0.7 is written as about 40.1.
    bDone =
        bDone && file.WriteFloat("ParticleLifeTime", m_fParticleLifeTime) &&
        file.WriteFloat("ParticleLifeTimeDeviation", m_fParticleLifeTimeDeviation) &&
        file.WriteFloat("ParticleSizeStart", m_fSizeStart) &&
        writeFloatMax("ParticleSizeStartMAX", m_fSizeStartMax, m_fSizeStart) &&
        file.WriteFloat("ParticleSizeEnd", m_fSizeEnd) &&
        writeFloatMax("ParticleSizeEndMAX", m_fSizeEndMax, m_fSizeEnd) &&
        file.WriteFloat("ParticleSizeDeviation", m_fSizeDeviation) &&
        file.WriteFloat("ParticleVerticalScale", m_fVerticalScale) &&
        file.WriteFloat("ParticleStartSpeed", m_fStartSpeed) &&
        file.WriteFloat("ParticleRandomStartSpeedFactor", m_fRandomStartSpeedFactor) &&
        file.WriteFloat("EdgeStartSpeedFactor", m_fEdgeStartSpeedFactor) &&
        file.WriteFloat("ParticleStartDeviation", m_fStartDeviation * RADIANS_TO_DEGREES) &&
        file.WriteFloat("ParticleRandomSpeed", m_fRandomSpeed * RADIANS_TO_DEGREES) &&
        file.WriteFloat("G", m_fG) && file.WriteFloat("ParticleFriction", m_fFriction) &&
        file.WriteText("EmitterShape", pShape) && file.WriteFloat("StartRadius", m_fStartRadius) &&
        writeFloatMax("StartRadiusMAX", m_fStartRadiusMax, m_fStartRadius) &&
        file.WriteFloat("StartInternalRadius", m_fStartInternalRadius) &&
        writeFloatMax("StartInternalRadiusMAX", m_fStartInternalRadiusMax, m_fStartInternalRadius) &&
        file.WriteFloat("StartCylinderHeight", m_fStartCylinderHeight) &&
        file.WriteFloat("InitialPart", m_fInitialPart) &&
        file.WriteFloat("Tornado", m_fTornado * RADIANS_TO_DEGREES) &&
        file.WriteFloat("Revolution", m_fRevolution * RADIANS_TO_DEGREES) &&
        file.WriteFloat("Opacity", m_fOpacity) && file.WriteFloat("OpacityStartAge", m_fOpacityStartAge) &&
        file.WriteFloat("OpacityEndAge", m_fOpacityEndAge) &&
        file.WriteFloat("RotationSpeed", m_fRotationSpeed) && file.WriteFloat("Channeling", m_fChanneling) &&
        file.WriteFloat("InitialAngle", m_fInitialAngle * RADIANS_TO_DEGREES) &&
        file.WriteFloat("WindDrift", m_fWindDrift) && file.WriteFloat("Directional", m_fDirectional) &&
        file.WriteInt("Collisions", m_nCollisions) && file.WriteFloat("BounceFactor", m_fBounceFactor) &&
        file.WriteFloat("BounceDeviation", m_fBounceDeviation * RADIANS_TO_DEGREES) &&
        file.WriteBool("Sticky", m_bSticky) && file.WriteBool("Perpendicular", m_bPerpendicular) &&
        file.WriteBool("LieCalmly", m_bLieCalmly) && file.WriteFloat("Simplify", m_fSimplify) &&
        file.WriteBool("MoveWithObject", m_bMoveWithObject) &&
        file.WriteBool("AimToTarget", m_bAimToTarget) && file.WriteBool("Screen", m_bScreen) &&
        file.WriteBool("ScreenShift", m_bScreenShift) &&
        file.WriteBool("CollisionDamage", m_bCollisionDamage) && file.WriteBool("Lighting", m_bLighting) &&
        file.WriteBool("Flipping", m_bFlipping) &&
        file.WriteBool("ExtrusionFromGround", m_bExtrusionFromGround) &&
        file.WriteInt("TexturesPerRow", m_nTexturesPerRow) &&
        file.WriteInt("TextureFrames", m_nTextureFrames) &&
        file.WriteInt("InitialTextureFrame", m_nInitialTextureFrame) &&
        file.WriteFloat("TextureFrameSpeed", m_fTextureFrameSpeed) && file.WriteColor("Color", m_dwColor);
    // Equality is not the test here, unlike the other MAX values: a color that was given is
    // written even if it matches its partner.
    if (m_bHasColorMax)
        bDone = bDone && file.WriteColor("ColorMAX", m_dwColorMax);
    if (m_bHasEndColor)
        bDone = bDone && file.WriteColor("EndColor", m_dwEndColor);
    if (m_bHasEndColorMax)
        bDone = bDone && file.WriteColor("EndColorMAX", m_dwEndColorMax);
    return bDone;
}

// Blends from m_nParticles at strength 0 to m_nParticlesMax at strength 1, with 0.5 added to
// round. 10 and 20 at strength 0.25 make 12.5, plus 0.5 is 13. Call it after Prepare, or a maximum
// of -1 would enter the blend. The limits are tested on the float because converting one that does
// not fit an int32_t is undefined.
int32_t CParticleSystemSetting::GetParticleCount(float fStrength) const
{
    const float fCount = static_cast<float>(m_nParticles) * (1.0f - fStrength) +
                         static_cast<float>(m_nParticlesMax) * fStrength + 0.5f;
    // Truncated; NaN and everything out of range end inside 0..MAX_PARTICLES.
    return fCount >= static_cast<float>(MAX_PARTICLES) ? MAX_PARTICLES
           : fCount >= 1.0f                            ? static_cast<int32_t>(fCount)
                                                       : 0;
}

void CParticleSystemSetting::Prepare(const char* pFileName)
{
    // Limited before the maximum is settled, so a copied maximum is in range too: 0 particles and
    // no maximum become 1 and 1. A written maximum has no upper limit here; GetParticleCount cuts
    // the result instead.
    m_nParticles = std::clamp(m_nParticles, 1, MAX_PARTICLES);
    SettleMax(m_nParticlesMax, m_nParticles);
    SettleMax(m_fSizeStartMax, m_fSizeStart);
    SettleMax(m_fSizeEndMax, m_fSizeEnd);
    SettleMax(m_fStartRadiusMax, m_fStartRadius);
    SettleMax(m_fStartInternalRadiusMax, m_fStartInternalRadius);
    // Frames are divided by and used as a modulus: a sheet has at least one of each. Each frame
    // gets a table row, so a written count past what a sheet can hold is cut to that.
    m_nTexturesPerRow = std::clamp(m_nTexturesPerRow, 1, MAX_TEXTURES_PER_ROW);
    m_nTextureFrames = std::clamp(m_nTextureFrames, 1, MAX_TEXTURE_FRAMES);

    // The opacity ramps take the ages as written; the clamps come after.
    m_fInvOpacityStart = m_fOpacityStartAge > 0.001f ? 1.0f / m_fOpacityStartAge : 1.0f;
    // The reciprocal of the time left after the end age: 0.7 gives about 3.33. An end age within
    // 0.001 of 1 leaves no ramp and would divide by almost nothing, so the factor is 1.
    m_fInvOpacityEnd = std::fabs(m_fOpacityEndAge - 1.0f) > 0.001f ? 1.0f / (1.0f - m_fOpacityEndAge) : 1.0f;
    // The floor keeps the opacity above zero, even for a written 0 or NaN. The limited values
    // replace the loaded ones, so a later Save writes these.
    m_fOpacity = Clamp(m_fOpacity, 1e-10f, 1.0f);
    m_fOpacityStartAge = Clamp(m_fOpacityStartAge, 0.0f, 1.0f);
    m_fOpacityEndAge = Clamp(m_fOpacityEndAge, 0.0f, 1.0f);
    // Comes after the limits above, so that whatever it derives starts from settled counts, ages
    // and MAX values.
    PrepareDerived();

    CFireComponentSetting::Prepare(pFileName);
}
