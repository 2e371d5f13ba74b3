/*
 * Reads, writes and completes the settings of a scorch and works out its radius. SetDefaults marks
 * the dependent radii as unset, Load overwrites what the file gives, and Prepare fills the gaps
 * from the other radii. GetRadius needs these settled values, so Prepare must run before it.
 */
#include "effects/CScorchedEarthSetting.h"

#include "core/CParamFile.h"

CScorchedEarthSetting::CScorchedEarthSetting()
{
    SetDefaults();
}

void CScorchedEarthSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    m_dwBlending = MakeBlendCode("Scor");
    m_fRadius = 1.0f;
    m_fRadiusMax = -1.0f;
    m_fEndRadius = -1.0f;
    m_fEndRadiusMax = -1.0f;
    m_fOpacity = 1.0f;
    m_fAppearTime = 0.0f;
    m_fDisappearTime = 1.0f;
    m_bMoving = false;
    m_bRandomDirection = true;
    m_bSpecifiedDirection = false;
    m_bFlipTexture = true;
    m_bUseHeightOpacityFactor = true;
    m_dwColor = 0xFFFFFFFF;
    m_dwEndColor = 0xFFFFFFFF;
    m_bHasEndColor = false;
}

void CScorchedEarthSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    file.GetFloat("Radius", m_fRadius);
    file.GetFloat("RadiusMAX", m_fRadiusMax);
    file.GetFloat("EndRadius", m_fEndRadius);
    file.GetFloat("EndRadiusMAX", m_fEndRadiusMax);
    file.GetFloat("Opacity", m_fOpacity);
    file.GetFloat("AppearTime", m_fAppearTime);
    file.GetFloat("DisappearTime", m_fDisappearTime);
    file.GetBool("Moving", m_bMoving);
    file.GetBool("RandomDirection", m_bRandomDirection);
    file.GetBool("SpecifiedDirection", m_bSpecifiedDirection);
    file.GetBool("FlipTexture", m_bFlipTexture);
    file.GetBool("UseHeightOpacityFactor", m_bUseHeightOpacityFactor);
    file.GetColor("Color", m_dwColor);
    // The flag is only ever added to here, so a second Load without the key keeps an end colour
    // read earlier.
    m_bHasEndColor |= file.GetColor("EndColor", m_dwEndColor);
}

bool CScorchedEarthSetting::Save(CParamFile& file) const
{
    bool bDone = CFireComponentSetting::Save(file) && file.WriteFloat("Radius", m_fRadius);
    // A radius equal to the one it defaults to is left out, since Prepare restores it on the next
    // load. A -1 that is still unset is written as it is and counts as unset again.
    if (m_fRadiusMax != m_fRadius)
        bDone = bDone && file.WriteFloat("RadiusMAX", m_fRadiusMax);
    if (m_fEndRadius != m_fRadius)
        bDone = bDone && file.WriteFloat("EndRadius", m_fEndRadius);
    if (m_fEndRadiusMax != m_fEndRadius)
        bDone = bDone && file.WriteFloat("EndRadiusMAX", m_fEndRadiusMax);
    bDone = bDone && file.WriteBool("RandomDirection", m_bRandomDirection) &&
            file.WriteBool("SpecifiedDirection", m_bSpecifiedDirection) &&
            file.WriteBool("FlipTexture", m_bFlipTexture) &&
            file.WriteBool("UseHeightOpacityFactor", m_bUseHeightOpacityFactor) &&
            file.WriteFloat("Opacity", m_fOpacity) && file.WriteFloat("AppearTime", m_fAppearTime) &&
            file.WriteFloat("DisappearTime", m_fDisappearTime);
    // Left out when false, which relies on SetDefaults giving the same value.
    if (m_bMoving)
        bDone = bDone && file.WriteBool("Moving", m_bMoving);
    bDone = bDone && file.WriteColor("Color", m_dwColor);
    if (m_bHasEndColor)
        bDone = bDone && file.WriteColor("EndColor", m_dwEndColor);
    return bDone;
}

void CScorchedEarthSetting::Prepare(const char* pFileName)
{
    // Written as "!(x >= 0)" so that a NaN from the file counts as not given.
    if (!(m_fRadiusMax >= 0.0f))
        m_fRadiusMax = m_fRadius;
    // EndRadius must be settled before EndRadiusMAX, which falls back to it. With only Radius 2
    // and EndRadius 4 given, the MAX values become 2 and 4.
    if (!(m_fEndRadius >= 0.0f))
        m_fEndRadius = m_fRadius;
    if (!(m_fEndRadiusMax >= 0.0f))
        m_fEndRadiusMax = m_fEndRadius;
    m_bHasEndColor = m_bHasEndColor && m_dwEndColor != m_dwColor;
    CFireComponentSetting::Prepare(pFileName);
}

float CScorchedEarthSetting::GetRadius(float f, float fStrength) const
{
    // Interpolates by strength first, then by age. Radii 1 to 3 and end radii 2 to 6 at strength
    // 0.5 give 2 and 4; at age 0.25 the result is 2.5. Neither factor is limited here.
    return (1.0f - f) * (m_fRadius + fStrength * (m_fRadiusMax - m_fRadius)) +
           f * (m_fEndRadius + fStrength * (m_fEndRadiusMax - m_fEndRadius));
}
