/*
 * Reads, completes, writes and interpolates the values of a damage section. One table ties a base
 * key, its MAX key and their two members together, and Load, Prepare and Save all walk it. Load
 * notes which MAX keys were present, and Prepare has to run after it to fill in the others, since
 * GetValues relies on both ends being set.
 */
#include "effects/CDamageFXSetting.h"

#include "core/CParamFile.h"
#include "effects/FireEffectNames.h"

#include <iterator>

namespace
{
struct SScalarKey
{
    const char* m_pBase;
    const char* m_pMax;
    float CDamageFXSetting::*m_pfBase;
    float CDamageFXSetting::*m_pfMax;
};
// A row's position is also its bit in m_dwGivenMax, so the table can have at most 32 rows.
constexpr SScalarKey SCALAR_KEYS[] = {
    {"Radius", "RadiusMAX", &CDamageFXSetting::m_fRadius, &CDamageFXSetting::m_fRadiusMax},
    {"Interval", "IntervalMAX", &CDamageFXSetting::m_fInterval, &CDamageFXSetting::m_fIntervalMax},
    {"BurningRadius", "BurningRadiusMAX", &CDamageFXSetting::m_fBurningRadius,
     &CDamageFXSetting::m_fBurningRadiusMax},
    {"BurningInterval", "BurningIntervalMAX", &CDamageFXSetting::m_fBurningInterval,
     &CDamageFXSetting::m_fBurningIntervalMax},
};

float Lerp(float fBase, float fMax, float s)
{
    // From 2 to 6 at s = 0.25 this gives 3. Nothing clamps s, so a value outside 0..1 goes beyond
    // the two ends.
    return fBase + s * (fMax - fBase);
}
} // namespace

CDamageFXSetting::CDamageFXSetting()
{
    SetDefaults();
}

CDamageFXSetting::~CDamageFXSetting() {}

void CDamageFXSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    m_fRadius = m_fRadiusMax = 0.0f;
    m_fInterval = m_fIntervalMax = 1.0f;
    m_fBurningRadius = m_fBurningRadiusMax = 0.0f;
    m_fBurningInterval = m_fBurningIntervalMax = 1.0f;
    m_nBurningEffect = -1;
    m_fBurningDamage = 0.0f;
    m_dwGivenMax = 0;
}

void CDamageFXSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    for (size_t i = 0; i < std::size(SCALAR_KEYS); ++i)
    {
        file.GetFloat(SCALAR_KEYS[i].m_pBase, this->*SCALAR_KEYS[i].m_pfBase);
        // IntervalMAX stands in row 1 and sets the bit of value 2.
        if (file.GetFloat(SCALAR_KEYS[i].m_pMax, this->*SCALAR_KEYS[i].m_pfMax))
            m_dwGivenMax |= 1u << i;
    }
    GetEffectIndex(file, "BurningEffect", m_nBurningEffect);
    file.GetFloat("BurningDamage", m_fBurningDamage);
}

void CDamageFXSetting::Prepare(const char* pFileName)
{
    CFireComponentSetting::Prepare(pFileName);
    // This waits until the whole section is read, so a base key that follows its MAX key still
    // counts.
    for (size_t i = 0; i < std::size(SCALAR_KEYS); ++i)
        if ((m_dwGivenMax & (1u << i)) == 0)
            this->*SCALAR_KEYS[i].m_pfMax = this->*SCALAR_KEYS[i].m_pfBase;
}

bool CDamageFXSetting::Save(CParamFile& file) const
{
    if (!CFireComponentSetting::Save(file))
        return false;
    for (const SScalarKey& key : SCALAR_KEYS)
    {
        const float fBase = this->*key.m_pfBase;
        const float fMax = this->*key.m_pfMax;
        // A maximum equal to its base is left out, and Prepare restores it after the next load.
        if (!file.WriteFloat(key.m_pBase, fBase) || (fMax != fBase && !file.WriteFloat(key.m_pMax, fMax)))
            return false;
    }
    return WriteEffectName(file, "BurningEffect", m_nBurningEffect) &&
           (m_fBurningDamage < 0.0f || file.WriteFloat("BurningDamage", m_fBurningDamage));
}

CDamageFXSetting::SValues CDamageFXSetting::GetValues(float s) const
{
    return SValues{Lerp(m_fRadius, m_fRadiusMax, s), Lerp(m_fInterval, m_fIntervalMax, s),
                   Lerp(m_fBurningRadius, m_fBurningRadiusMax, s),
                   Lerp(m_fBurningInterval, m_fBurningIntervalMax, s)};
}
