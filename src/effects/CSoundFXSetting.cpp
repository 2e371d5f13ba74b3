/*
 * Builds the attack, sustain and release file lists and the distance, cone and notice values of a
 * sound section, writes them back, and answers which file a phase plays for a variant. Load
 * appends to the lists, so repeated keys over successive calls form the variants in file order.
 * The lists keep names as they were read; the name check comes in GetFile, so Save still writes an
 * entry that GetFile refuses.
 */
#include "effects/CSoundFXSetting.h"

#include "core/CParamFile.h"
#include "core/PlainName.h"

#include <algorithm>

namespace
{
// Indexed by phase like m_aFiles, so the order must stay that of EPhase.
constexpr const char* FILE_KEYS[3] = {"AttackSoundFile", "SustainSoundFile", "ReleaseSoundFile"};
} // namespace

CSoundFXSetting::CSoundFXSetting()
{
    SetDefaults();
}

CSoundFXSetting::~CSoundFXSetting() {}

void CSoundFXSetting::SetDefaults()
{
    CFireComponentSetting::SetDefaults();
    // Load appends, so without this a reused object would keep its former variants ahead of the
    // new ones.
    for (std::vector<CStr>& aFiles : m_aFiles)
        aFiles.clear();
    m_fMinDistance = 1.0f;
    m_fMaxDistance = 100.0f;
    m_nInsideConeAngle = 360;
    m_nOutsideConeAngle = 360;
    m_nConeOutsideVolume = 0;
    m_fNotificationForce = 0.0f;
    m_fNotificationRadius = 0.0f;
}

void CSoundFXSetting::Load(const CParamFile& file)
{
    CFireComponentSetting::Load(file);
    // An empty value adds no entry and holds no place in the list; a full list takes no more.
    for (int i = 0; i < 3; ++i)
        if (file.IsKey(FILE_KEYS[i]) && file.GetValue()[0] != '\0' &&
            static_cast<int32_t>(m_aFiles[i].size()) < MAX_FILES)
            m_aFiles[i].emplace_back(file.GetValue());
    file.GetFloat("MinDistance", m_fMinDistance);
    file.GetFloat("MaxDistance", m_fMaxDistance);
    file.GetInt("InsideConeAngle", m_nInsideConeAngle);
    file.GetInt("OutsideConeAngle", m_nOutsideConeAngle);
    file.GetInt("ConeOutsideVolume", m_nConeOutsideVolume);
    file.GetFloat("AINotificationForce", m_fNotificationForce);
    file.GetFloat("AINotificationRadius", m_fNotificationRadius);
}

bool CSoundFXSetting::Save(CParamFile& file) const
{
    if (!CFireComponentSetting::Save(file))
        return false;
    for (int i = 0; i < 3; ++i)
        for (const CStr& strFile : m_aFiles[i])
            if (!file.WriteString(FILE_KEYS[i], strFile))
                return false;
    return file.WriteFloat("MinDistance", m_fMinDistance) && file.WriteFloat("MaxDistance", m_fMaxDistance) &&
           file.WriteInt("InsideConeAngle", m_nInsideConeAngle) &&
           file.WriteInt("OutsideConeAngle", m_nOutsideConeAngle) &&
           file.WriteInt("ConeOutsideVolume", m_nConeOutsideVolume) &&
           file.WriteFloat("AINotificationForce", m_fNotificationForce) &&
           file.WriteFloat("AINotificationRadius", m_fNotificationRadius);
}

const char* CSoundFXSetting::GetFile(int nPhase, int nVariant) const
{
    // The phase is tested before it indexes m_aFiles, which has no list for sphDONE.
    if (nPhase < sphATTACK || nPhase > sphRELEASE || nVariant < 0 ||
        nVariant >= static_cast<int>(m_aFiles[nPhase].size()))
        return "";
    const CStr& strFile = m_aFiles[nPhase][static_cast<size_t>(nVariant)];
    return IsPlainRelativeName(strFile.GetView()) ? strFile.GetString() : "";
}

// Lists of 3, 1 and 0 files give 3; variants 1 and 2 then have an attack file only.
int32_t CSoundFXSetting::GetVariantCount() const
{
    size_t nCount = 0;
    for (const std::vector<CStr>& aFiles : m_aFiles)
        nCount = std::max(nCount, aFiles.size());
    return static_cast<int32_t>(nCount);
}
