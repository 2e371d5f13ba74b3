#include "effects/CTorch.h"

#include "core/CBinaryFile.h"
#include "effects/CFireComponentRuntime.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/CParticleSystemSetting.h"
#include "world/CGameTables.h"

#include <algorithm>

namespace
{
// A particle record's size in the stream, markers included.
constexpr int64_t PARTICLE_RECORD_BYTES = 123;

bool SaveLoadFlag(CBinaryFile& file, bool& bFlag, bool bSave)
{
    uint8_t nByte = bFlag ? 1 : 0;
    if (!file.SaveLoadValue(nByte, bSave))
        return false;
    bFlag = nByte != 0;
    return true;
}

bool SaveLoadBits(CBinaryFile& file, CBitArray& bits, bool bSave)
{
    return bSave ? bits.Save(file) : bits.Load(file);
}

} // namespace

bool CTorch::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nIndex = m_pSetting != nullptr ? m_pSetting->m_nIndex : -1;
    // Whether the torch was drawn since its last update is the drawing's pace, not the game's: it
    // is written as "drawn" and a loaded torch is taken as drawn.
    bool bUpdated = false;
    if (!file.SaveLoadMarker("CTorchStart", bSave) || !file.SaveLoadValue(m_fDensity, bSave) ||
        !file.SaveLoadValue(m_fFade, bSave) || !file.SaveLoadInt(nIndex, bSave) ||
        !file.SaveLoadValue(m_vPosition, bSave) || !file.SaveLoadValue(m_vPrevPosition, bSave) ||
        !SaveLoadFlag(file, bUpdated, bSave) || !file.SaveLoadValue(m_vLightColour, bSave))
        return false;
    if (!bSave)
        m_bUpdated = false;
    if (!bSave)
    {
        // The definition is read again when its file changed since; the saved components must
        // still be its components.
        const CFireSettings* pLibrary = g_GameTables.m_pFireSettings;
        m_pSetting = pLibrary != nullptr ? pLibrary->GetSetting(nIndex) : nullptr;
        if (m_pSetting == nullptr)
            return false;
        m_pSetting->Load();
    }
    const int nComponents = m_pSetting != nullptr ? m_pSetting->GetComponentCount() : 0;

    // The particle counts per component: -1 for a component that is no particle system.
    if (bSave)
    {
        if (!m_aParticleCounts.Save(file) || !m_bitsActive.Save(file))
            return false;
    }
    else
    {
        int32_t nCount = 0;
        if (!file.ReadCount(nCount, MAX_SAVED_COMPONENTS, 4) || nCount != nComponents)
            return false;
        m_aParticleCounts.RemoveAll();
        for (int i = 0; i < nCount; ++i)
        {
            int32_t nParticles = 0;
            if (!file.ReadInt(nParticles))
                return false;
            const bool bSystem = GetSystemSetting(i) != nullptr;
            if (bSystem ? nParticles < 0 || nParticles > CParticleSystemSetting::MAX_PARTICLES
                        : nParticles != -1)
                return false;
            m_aParticleCounts.Add(nParticles);
        }
        if (!m_bitsActive.Load(file) || m_bitsActive.GetSize() != nComponents)
            return false;
    }
    if (!file.SaveLoadMarker("Test", bSave))
        return false;

    // The particle arrays.
    int32_t nArrays = m_aParticles.GetSize();
    int32_t nTotal = 0;
    if (bSave)
    {
        if (!file.WriteInt(nArrays))
            return false;
    }
    else
    {
        DeleteParticles();
        if (!file.ReadCount(nArrays, MAX_SAVED_COMPONENTS, 4) || nArrays != nComponents)
            return false;
    }
    for (int i = 0; i < nArrays; ++i)
    {
        int32_t nCount = bSave ? m_aParticleCounts[i] : 0;
        if (!file.SaveLoadInt(nCount, bSave))
            return false;
        CFireSmokeParticle* pParticles = nullptr;
        if (bSave)
            pParticles = m_aParticles[i];
        else
        {
            const int32_t nExpected = m_aParticleCounts[i];
            // -1 and 0 both say "none"; a system's count must be the one recorded for it.
            const bool bMatches = nExpected > 0 ? nCount == nExpected : nCount <= 0;
            if (!bMatches ||
                static_cast<int64_t>(std::max(nCount, 0)) * PARTICLE_RECORD_BYTES > file.GetRemaining())
                return false;
            if (nCount > 0)
                pParticles = new CFireSmokeParticle[static_cast<size_t>(nCount)];
            m_aParticles.Add(pParticles);
        }
        for (int32_t j = 0; j < nCount; ++j)
            if (!pParticles[j].SaveLoad(file, bSave))
                return false;
        nTotal += std::max(nCount, 0);
    }

    if (!file.SaveLoadValue(m_vCorners[0], bSave) || !file.SaveLoadValue(m_vCorners[1], bSave) ||
        !file.SaveLoadValue(m_vCorners[2], bSave) || !file.SaveLoadValue(m_vDirection, bSave) ||
        !file.SaveLoadValue(m_vUp, bSave) || !SaveLoadFlag(file, m_bHasCorners, bSave) ||
        !file.SaveLoadValue(m_fAge, bSave))
        return false;

    // The per-particle state: one bit and one timer for every particle of the arrays.
    CBitArray* apBits[] = {&m_bitsNoRespawn, &m_bitsDead,    &m_bitsWaiting,
                           &m_bitsVisible,   &m_bitsResting, &m_bitsFastAging};
    for (CBitArray* pBits : apBits)
        if (!SaveLoadBits(file, *pBits, bSave) || (!bSave && pBits->GetSize() != nTotal))
            return false;
    if (bSave ? !m_aStartTimers.Save(file) : !m_aStartTimers.Load(file) || m_aStartTimers.GetSize() != nTotal)
        return false;

    if (!SaveLoadRuntimes(file, bSave))
        return false;
    m_pCurParticles = nullptr;
    m_nCurParticle = -1;
    return file.SaveLoadMarker("CTorchEnd", bSave);
}
