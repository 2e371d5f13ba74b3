/*
 * Works out which stages of a list apply at an hour and what colour they give. FindSkyStages picks
 * the current and next stage and a blend word, BlendStageColors mixes the two colours by it, and
 * MixStageColor then fades the result near the horizon. The list should be in order of end time,
 * because the first stage whose change is not yet over is taken. A stage holds its own texture
 * reference and releases it when destroyed.
 */
#include "sky/CSkyStage.h"

#include "core/CVector3.h"
#include "core/Math.h"
#include "core/PlainName.h"
#include "sky/CSkyBuffers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this height of the direction (about 10 degrees) a body's light fades towards the horizon.
constexpr float HORIZON_FADE_Z = 0.176f;
constexpr float HORIZON_FADE_SCALE = 5.681818f;
constexpr float BLEND_WORD_SCALE = 1.0f / 4294967296.0f;

float StageEnd(const SSkyStage& stage)
{
    return stage.m_fEndTime + stage.m_fSubstitutionTime * 0.5f;
}
} // namespace

SSkyStage::~SSkyStage()
{
    ReleaseTexture();
}

void SSkyStage::ReleaseTexture()
{
    ReleaseSkyTexture(&m_pTexture);
}

void SSkyStage::SetTexture(const char* pszName)
{
    // The old picture goes first, so an empty or refused name leaves the stage with none.
    ReleaseTexture();
    m_strTexture = pszName != nullptr ? pszName : "";
    if (m_strTexture.IsEmpty())
        return;
    if (!IsPlainName(m_strTexture.GetView()))
    {
        DebugTrace("Sky texture name \"%s\" is not a plain file name: ignored\n", m_strTexture.GetString());
        m_strTexture.Empty();
        return;
    }
    m_pTexture = LoadSkyTexture((CStr("Sky\\") + m_strTexture).GetString());
}

float DayTimeToHour(double dDayTime)
{
    // Takes off whole days: 90000 s is 25 - 24 = 1. Floor rounds down, so -3600 s gives 23.
    return static_cast<float>(dDayTime / 3600.0 - std::floor(dDayTime / 86400.0) * 24.0);
}

SSkyStageLookup FindSkyStages(const CSkyStageList& aStages, float fHour)
{
    SSkyStageLookup lookup;
    const int n = aStages.GetSize();
    if (n == 0)
        return lookup;
    if (n == 1)
    {
        lookup.m_pCurrent = aStages[0];
        return lookup;
    }
    float h = fHour;
    int nIndex = 0;
    // The last change can run past midnight. With end time 23.5 and change time 2 it ends at 24.5,
    // so hour 0.25 becomes 24.25 and still belongs to the last stage.
    if (h <= StageEnd(*aStages[n - 1]) - 24.0f)
    {
        h += 24.0f;
        nIndex = n - 1;
    }
    else
    {
        nIndex = -1;
        for (int i = 0; i < n && nIndex < 0; ++i)
            if (h < StageEnd(*aStages[i]))
                nIndex = i;
        if (nIndex < 0)
        {
            // The last change is over, so the first stage holds already. The hour is counted back
            // from midnight to compare with that stage's times: 23.5 becomes -0.5.
            h -= 24.0f;
            nIndex = 0;
        }
    }
    const SSkyStage& current = *aStages[nIndex];
    lookup.m_nIndex = nIndex;
    lookup.m_pCurrent = &current;
    lookup.m_pNext = aStages[nIndex + 1 < n ? nIndex + 1 : 0];
    const float fStart = current.m_fEndTime - current.m_fSubstitutionTime * 0.5f;
    if (h > fStart)
    {
        // Area files may give a zero or negative change time, or times out of order: the byte is
        // kept to 0..255 rather than letting the division run away.
        const float fRaw = current.m_fSubstitutionTime > 0.0f
                               ? (h - fStart) / current.m_fSubstitutionTime * 255.999f
                               : 255.0f;
        // With end time 6 and change time 2, hour 6 gives 1 / 2 * 255.999, so the byte is 127 and
        // the word 0x7F7F7F7F.
        const uint32_t nByte = fRaw >= 255.0f ? 255u : (fRaw > 0.0f ? static_cast<uint32_t>(fRaw) : 0u);
        lookup.m_dwBlend = nByte * 0x01010101u;
    }
    return lookup;
}

uint32_t BlendStageColors(const SSkyStageLookup& lookup)
{
    if (lookup.m_pCurrent == nullptr)
        return 0;
    if (lookup.m_pNext == nullptr)
        return lookup.m_pCurrent->m_dwColor;
    // The full word 0xFFFFFFFF rounds up to 2^32 as a float, so the factor does reach 1.
    return LerpColor(lookup.m_pCurrent->m_dwColor, lookup.m_pNext->m_dwColor,
                     static_cast<float>(lookup.m_dwBlend) * BLEND_WORD_SCALE);
}

uint32_t MixStageColor(const SSkyStageLookup& lookup, const CVector3& vDirection)
{
    uint32_t dwColor = BlendStageColors(lookup);
    if (vDirection.z < HORIZON_FADE_Z)
    {
        // The scale is 1 / 0.176, which keeps the factor within 0 to 1 so that no byte spills into
        // its neighbour. A z of 0.1 gives 0.568 and turns a byte of 200 into 113.
        const float fFactor = std::max(0.0f, vDirection.z * HORIZON_FADE_SCALE);
        uint32_t dwFaded = 0;
        for (int nShift = 0; nShift < 32; nShift += 8)
        {
            const float fByte = static_cast<float>((dwColor >> nShift) & 0xFF) * fFactor;
            dwFaded |= static_cast<uint32_t>(fByte) << nShift;
        }
        dwColor = dwFaded;
    }
    return dwColor;
}
