/*
 * Turns the loaded particle settings into values ready for lookup: settled colour flags,
 * reciprocals and two tables of texture corners. PrepareDerived ends by building the tables,
 * because their mirrored half depends on the square alignment it has just set. GetFrameUV hands
 * out pointers into these tables, so a pointer holds only until the next build.
 */
#include "effects/CParticleSystemSetting.h"

#include <algorithm>
#include <cmath>

void CParticleSystemSetting::PrepareDerived()
{
    if (m_bHasEndColor && m_dwEndColor == m_dwColor)
        m_bHasEndColor = false;
    if (m_bHasColorMax && m_dwColorMax == m_dwColor)
        m_bHasColorMax = false;
    if (m_bHasEndColorMax && m_dwEndColorMax == m_dwEndColor)
        m_bHasEndColorMax = false;
    // End colours that vary with strength need an end colour to vary from.
    if (m_bHasEndColorMax && !m_bHasEndColor)
    {
        // An EndColor equal to Color was dropped above; if EndColorMax differs from it, the end
        // colour comes back here with the value of Color.
        m_dwEndColor = m_dwColor;
        m_bHasEndColor = true;
    }
    // True for a particle that does not spin and starts within 2 degrees of 45.
    m_bSquareAligned = m_fRotationSpeed == 0.0f && std::fabs(m_fInitialAngle - 0.7853982f) < 0.034906585f;
    // A channeling of almost 0 gets a huge finite reciprocal in place of a division by zero.
    m_fInvChanneling = std::fabs(m_fChanneling) <= 0.00001f ? 1e10f : 1.0f / m_fChanneling;
    BuildFrameTables();
}

void CParticleSystemSetting::BuildFrameTables()
{
    // A sheet has at least one frame in at least one column: both are divisors.
    const int32_t nPerRow = std::clamp(m_nTexturesPerRow, 1, MAX_TEXTURES_PER_ROW);
    const int32_t nFrames = std::clamp(m_nTextureFrames, 1, MAX_TEXTURE_FRAMES);
    m_fInvTexturesPerRow = 1.0f / static_cast<float>(nPerRow);
    m_fRowHeight = static_cast<float>(nPerRow) / static_cast<float>(nFrames);
    m_aFrameUV.RemoveAll();
    m_aFrameUVFlipped.RemoveAll();
    // If either table gets no memory both stay empty, and GetFrameUV falls back to the whole
    // texture.
    if (!m_aFrameUV.SetCapacity(nFrames * 8) || !m_aFrameUVFlipped.SetCapacity(nFrames * 8))
        return;
    for (int32_t f = 0; f < nFrames; ++f)
    {
        // With 4 per row and 16 frames, frame 6 gives 1.5: row 1, column 2, so u runs from 0.5 to
        // 0.75 and v from 0.25 to 0.5.
        const float fPlace = static_cast<float>(f) * m_fInvTexturesPerRow;
        const int32_t nRowWhole = static_cast<int32_t>(fPlace);
        const int32_t nColumn =
            static_cast<int32_t>((fPlace - static_cast<float>(nRowWhole)) * static_cast<float>(nPerRow)) &
            0xFF;
        const int32_t nRow = nRowWhole & 0xFF;
        const float ul = static_cast<float>(nColumn) * m_fInvTexturesPerRow;
        const float ur = ul + m_fInvTexturesPerRow;
        const float vt = static_cast<float>(nRow) * m_fRowHeight;
        const float vb = vt + m_fRowHeight;
        for (float c : {ur, vb, ur, vt, ul, vt, ul, vb})
            m_aFrameUV.Add(c);
        // The aligned table swaps the first and third corners, a mirroring across the diagonal;
        // the other one swaps left and right.
        if (m_bSquareAligned)
            for (float c : {ul, vt, ur, vt, ur, vb, ul, vb})
                m_aFrameUVFlipped.Add(c);
        else
            for (float c : {ul, vb, ul, vt, ur, vt, ur, vb})
                m_aFrameUVFlipped.Add(c);
    }
}

const float* CParticleSystemSetting::GetFrameUV(int nFrame, bool bFlipped) const
{
    const CDynArray<float>& aTable = bFlipped ? m_aFrameUVFlipped : m_aFrameUV;
    const int nFrames = aTable.GetSize() / 8;
    if (nFrames == 0)
    {
        static const float s_aWhole[8] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        return s_aWhole;
    }
    // Every quad of every frame asks: a frame in range skips the two divisions of the wrap.
    if (nFrame >= 0 && nFrame < nFrames)
        return &aTable[nFrame * 8];
    // The remainder keeps the sign of nFrame, hence the added nFrames: of 16 frames, -1 becomes 15
    // and 17 becomes 1.
    const int nWrapped = ((nFrame % nFrames) + nFrames) % nFrames;
    return &aTable[nWrapped * 8];
}
