/*
 * Holds the parameters of a lightning component and moves them between a parameter file and
 * memory. The constructor fills in defaults, Load reads the file's values over them, and Prepare
 * then bounds the two counts that CLightning relies on without checking them itself. Angles are
 * degrees in the file and radians in memory, so Load and Save convert in opposite directions.
 */
#include "effects/CLightningSetting.h"

#include "core/CParamFile.h"

#include <algorithm>

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;
constexpr float MAX_DEGREES = 89.0f;

// Degrees clamped to 0..89 and kept in radians; NaN counts as 0.
bool GetClampedAngle(const CParamFile& file, const char* pName, float& fRadians)
{
    float fDegrees = 0.0f;
    // A missing key leaves fRadians untouched, so the default stays in force.
    if (!file.GetFloat(pName, fDegrees))
        return false;
    // NaN fails both comparisons and ends at 0. An entry of 120 becomes 89, about 1.553 radians,
    // and -5 becomes 0.
    fDegrees = fDegrees > MAX_DEGREES ? MAX_DEGREES : fDegrees > 0.0f ? fDegrees : 0.0f;
    fRadians = fDegrees * DEGREES_TO_RADIANS;
    return true;
}
} // namespace

CLightningSetting::CLightningSetting()
{
    // A virtual call in a constructor runs this class's version, not one from a class derived from
    // it.
    SetDefaults();
}

void CLightningSetting::SetDefaults()
{
    // The base goes first, so that the blend code set below is the one that remains.
    CFireComponentSetting::SetDefaults();
    m_dwBlending = MakeBlendCode("Ligh");
    m_fRebuildPeriod = 0.2f;
    m_fTremorPeriod = 0.05f;
    // The offshoot, segment, split step and tremor values are fractions of the bolt's length, not
    // units: on a bolt of 10 units, 0.15 means 1.5.
    m_fOffshootLength = 0.15f;
    m_fMainSegmentLength = 0.1f;
    m_fOffshootSegmentLength = 0.05f;
    m_fSplitStep = 0.1f;
    m_fSplitProbability = 0.1f;
    m_fTremorAmplitude = 0.02f;
    // Widths, texture length, length and dispersion are plain world units and do not grow with the
    // bolt.
    m_fWidthStart = 0.2f;
    m_fWidthEnd = 0.1f;
    m_fTextureLength = 1.0f;
    m_fLength = 10.0f;
    m_fTargetDispersion = 1.0f;
    // A single target leaves nothing to fork towards, so a bolt with the defaults has no side
    // branches.
    m_nTargets = 1;
    m_fDeviation = 45.0f * DEGREES_TO_RADIANS;
    m_fSplitDeviation = 30.0f * DEGREES_TO_RADIANS;
    m_dwColorStart = 0xFFFFFFFF;
    m_dwColorEnd = 0xFF9B9B9B;
    m_nTextureFrames = 1;
    // A negative value makes CLightning::Start pick a random frame. At speed 1 the frames are run
    // through once in a lifetime.
    m_nInitialTextureFrame = 0;
    m_fTextureFrameSpeed = 1.0f;
    m_bAimToTarget = false;
    m_strSourceEffect = "";
    m_strTargetEffect = "";
}

void CLightningSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetFloat("RebuildPeriod", m_fRebuildPeriod);
    file.GetFloat("TremorPeriod", m_fTremorPeriod);
    file.GetFloat("OffshootLength", m_fOffshootLength);
    file.GetFloat("MainSegmentLength", m_fMainSegmentLength);
    file.GetFloat("OffshootSegmentLength", m_fOffshootSegmentLength);
    file.GetFloat("SplitStep", m_fSplitStep);
    // Save writes the same spelling of this key; changing it in one place would lose the value on
    // the next load.
    file.GetFloat("SplitPropability", m_fSplitProbability);
    file.GetFloat("TremorAmplitude", m_fTremorAmplitude);
    file.GetFloat("WidthStart", m_fWidthStart);
    file.GetFloat("WidthEnd", m_fWidthEnd);
    file.GetFloat("TextureLength", m_fTextureLength);
    file.GetFloat("Length", m_fLength);
    file.GetFloat("TargetDispersion", m_fTargetDispersion);
    file.GetInt("Targets", m_nTargets);
    GetClampedAngle(file, "Deviation", m_fDeviation);
    GetClampedAngle(file, "SplitDeviation", m_fSplitDeviation);
    file.GetColor("ColorStartTime", m_dwColorStart);
    file.GetColor("ColorEndTime", m_dwColorEnd);
    file.GetInt("TextureFrames", m_nTextureFrames);
    file.GetInt("InitialTextureFrame", m_nInitialTextureFrame);
    file.GetFloat("TextureFrameSpeed", m_fTextureFrameSpeed);
    file.GetBool("AimToTarget", m_bAimToTarget);
    file.GetString("SourceEffect", m_strSourceEffect);
    file.GetString("TargetEffect", m_strTargetEffect);
}

bool CLightningSetting::Save(CParamFile& file) const
{
    // The chain stops at the first failed write, and nothing after it is written. Angles go
    // through two rounded factors, so a saved value can differ slightly from the one read.
    bool bDone =
        CFireComponentSetting::Save(file) && file.WriteFloat("RebuildPeriod", m_fRebuildPeriod) &&
        file.WriteFloat("TremorPeriod", m_fTremorPeriod) &&
        file.WriteFloat("OffshootLength", m_fOffshootLength) &&
        file.WriteFloat("MainSegmentLength", m_fMainSegmentLength) &&
        file.WriteFloat("OffshootSegmentLength", m_fOffshootSegmentLength) &&
        file.WriteFloat("SplitStep", m_fSplitStep) &&
        file.WriteFloat("SplitPropability", m_fSplitProbability) &&
        file.WriteFloat("TremorAmplitude", m_fTremorAmplitude) &&
        file.WriteFloat("WidthStart", m_fWidthStart) && file.WriteFloat("WidthEnd", m_fWidthEnd) &&
        file.WriteFloat("TextureLength", m_fTextureLength) && file.WriteFloat("Length", m_fLength) &&
        file.WriteFloat("TargetDispersion", m_fTargetDispersion) && file.WriteInt("Targets", m_nTargets) &&
        file.WriteFloat("Deviation", m_fDeviation * RADIANS_TO_DEGREES) &&
        file.WriteFloat("SplitDeviation", m_fSplitDeviation * RADIANS_TO_DEGREES) &&
        file.WriteColor("ColorStartTime", m_dwColorStart) && file.WriteColor("ColorEndTime", m_dwColorEnd) &&
        file.WriteInt("TextureFrames", m_nTextureFrames) &&
        file.WriteInt("InitialTextureFrame", m_nInitialTextureFrame) &&
        file.WriteFloat("TextureFrameSpeed", m_fTextureFrameSpeed) &&
        file.WriteBool("AimToTarget", m_bAimToTarget);
    // An empty name means no effect, and its key is left out.
    if (!m_strSourceEffect.IsEmpty())
        bDone = bDone && file.WriteString("SourceEffect", m_strSourceEffect);
    if (!m_strTargetEffect.IsEmpty())
        bDone = bDone && file.WriteString("TargetEffect", m_strTargetEffect);
    return bDone;
}

// Has to run before a bolt uses the setting: CLightning::Update divides by the frame count.
void CLightningSetting::Prepare(const char* pFileName)
{
    // Frames are divided by: a sheet has at least one. The target count sizes a ring of points.
    m_nTextureFrames = std::max(m_nTextureFrames, 1);
    // A count of 0 or less becomes 1, so the main target exists. The upper bound is the one
    // CLightning::SaveLoad accepts; with more targets, a saved bolt would be refused on load.
    m_nTargets = std::clamp(m_nTargets, 1, MAX_TARGETS);
    CFireComponentSetting::Prepare(pFileName);
}
