#include "effects/CAirTrailSetting.h"

#include "core/CParamFile.h"
#include "effects/FireVertex.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;

void GetAngleCosine(const CParamFile& file, const char* pKey, float& fCosine)
{
    float fDegrees = 0.0f;
    if (file.GetFloat(pKey, fDegrees))
        fCosine = std::cos(fDegrees * DEGREES_TO_RADIANS);
}

// Degrees to two decimals, as the key is written by hand.
float ToDegrees(float fCosine)
{
    const float fDegrees = std::acos(std::clamp(fCosine, -1.0f, 1.0f)) * RADIANS_TO_DEGREES;
    return std::floor(fDegrees * 100.0f + 0.5f) * 0.01f;
}
} // namespace

CAirTrailSetting::CAirTrailSetting()
{
    SetDefaults();
}

void CAirTrailSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    m_fWidth = 0.2f;
    m_fTextureLength = 1.0f;
    m_fSegmentCos = std::cos(3.0f * DEGREES_TO_RADIANS);
    m_fMaxSegmentLength = 1.0f;
    m_fElementLifeTime = 1.0f;
    m_dwColor = 0xFFFFFFFF;
    m_fOpacity = 1.0f;
    m_fOpacityStartAge = 0.3f;
    m_fOpacityEndAge = 0.7f;
    m_fCullCosMin = std::cos(15.0f * DEGREES_TO_RADIANS);
    m_fCullCosMax = std::cos(25.0f * DEGREES_TO_RADIANS);
    m_nTextureFrames = 1;
    m_nInitialTextureFrame = 0;
    m_fTextureFrameSpeed = 1.0f;
    m_dwBlending = MakeBlendCode('T', 'r', 'a', 'i');
}

void CAirTrailSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetFloat("Width", m_fWidth);
    file.GetFloat("TextureLength", m_fTextureLength);
    GetAngleCosine(file, "SegmentAngle", m_fSegmentCos);
    file.GetFloat("MaxSegmentLength", m_fMaxSegmentLength);
    file.GetFloat("ElementLifeTime", m_fElementLifeTime);
    file.GetColor("Color", m_dwColor);
    file.GetFloat("Opacity", m_fOpacity);
    file.GetFloat("OpacityStartAge", m_fOpacityStartAge);
    file.GetFloat("OpacityEndAge", m_fOpacityEndAge);
    GetAngleCosine(file, "CullAngleMin", m_fCullCosMin);
    GetAngleCosine(file, "CullAngleMax", m_fCullCosMax);
    file.GetInt("TextureFrames", m_nTextureFrames);
    file.GetInt("InitialTextureFrame", m_nInitialTextureFrame);
    file.GetFloat("TextureFrameSpeed", m_fTextureFrameSpeed);
}

bool CAirTrailSetting::Save(CParamFile& file) const
{
    return CFireComponentSetting::Save(file) && file.WriteFloat("Width", m_fWidth) &&
           file.WriteFloat("TextureLength", m_fTextureLength) &&
           file.WriteFloat("SegmentAngle", ToDegrees(m_fSegmentCos)) &&
           file.WriteFloat("MaxSegmentLength", m_fMaxSegmentLength) &&
           file.WriteFloat("ElementLifeTime", m_fElementLifeTime) && file.WriteColor("Color", m_dwColor) &&
           file.WriteFloat("Opacity", m_fOpacity) && file.WriteFloat("OpacityStartAge", m_fOpacityStartAge) &&
           file.WriteFloat("OpacityEndAge", m_fOpacityEndAge) &&
           file.WriteFloat("CullAngleMin", ToDegrees(m_fCullCosMin)) &&
           file.WriteFloat("CullAngleMax", ToDegrees(m_fCullCosMax)) &&
           file.WriteInt("TextureFrames", m_nTextureFrames) &&
           file.WriteInt("InitialTextureFrame", m_nInitialTextureFrame) &&
           file.WriteFloat("TextureFrameSpeed", m_fTextureFrameSpeed);
}

void CAirTrailSetting::Prepare(const char* pFileName)
{
    m_nTextureFrames = std::max(m_nTextureFrames, 1);
    CFireComponentSetting::Prepare(pFileName);
}
