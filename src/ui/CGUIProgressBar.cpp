/*
 * Turns a fraction into pixel positions along the bar and draws the fill and background pictures
 * to match. Init supplies the pictures and measures, and Draw then takes one of two paths. The
 * hard edge lays the fill over the whole background up to GetFilledLength, while the soft edge
 * draws three strips split at the two ends from GetSoftEdge. Both length methods clamp the
 * fraction again, because the field is public.
 */
#include "ui/CGUIProgressBar.h"

#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t ALPHA_MASK = 0xFF000000u;
constexpr uint32_t RGB_MASK = 0x00FFFFFFu;

// DrawSpritePart's corner order: bottom-left, bottom-right, top-right, top-left.
void SetCorners(uint32_t adwCorners[4], uint32_t dwLeft, uint32_t dwRight)
{
    // The two left corners share one value and the two right corners the other, so the colour
    // changes only horizontally.
    adwCorners[0] = dwLeft;
    adwCorners[1] = dwRight;
    adwCorners[2] = dwRight;
    adwCorners[3] = dwLeft;
}

// The owner may write the fraction directly: anything outside 0..1 is held there, and what is not a
// number counts as 0.
float Clamped(float fFraction)
{
    // The test comes first because std::clamp hands a NaN straight back.
    return std::isnan(fFraction) ? 0.0f : std::clamp(fFraction, 0.0f, 1.0f);
}

void SetDestinationBlend(uint32_t dwBlend)
{
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr)
        g_pD3DWrapper->m_pDevice->SetRenderState(D3DRS_DESTBLEND, dwBlend);
}
} // namespace

void CGUIProgressBar::Init(const CSprite& background, const CSpriteAnimation& fill, int32_t nMode,
                           uint32_t nEdgeLength, uint32_t nStart, uint32_t nWidth, bool bFadeToClear,
                           bool bSubPixel)
{
    m_Background.Assign(background);
    m_FillAnim.Assign(fill);
    m_nMode = nMode;
    m_nEdgeLength = nEdgeLength;
    m_nStart = nStart;
    m_nWidth = nWidth;
    m_bFadeToClear = bFadeToClear;
    m_bSubPixel = bSubPixel;
}

void CGUIProgressBar::SetFraction(float fFraction)
{
    m_fFraction = Clamped(fFraction);
}

float CGUIProgressBar::GetFilledLength() const
{
    // A start beyond the width counts as the width: the bar is then always full.
    const float fWidth = static_cast<float>(m_nWidth);
    const float fStart = std::min(static_cast<float>(m_nStart), fWidth);
    // With start 10 and width 110, a fraction of 0.5 gives 10 + 0.5 * 100 = 60 pixels.
    return std::min(fStart + Clamped(m_fFraction) * (fWidth - fStart), fWidth);
}

void CGUIProgressBar::GetSoftEdge(float& fLeft, float& fRight) const
{
    const float fWidth = static_cast<float>(m_nWidth);
    const float fStart = std::min(static_cast<float>(m_nStart), fWidth);
    const float fEdge = static_cast<float>(m_nEdgeLength);
    // The reach travels one edge length past the width, so the edge has slid out completely at 1.
    // With start 10, width 110 and edge 20, a fraction of 0.5 reaches 70 and the edge spans 50 to
    // 70; at 1 both ends are 110, at 0 both are 10.
    const float fReach = fStart + Clamped(m_fFraction) * (fWidth - fStart + fEdge);
    fLeft = std::max(fReach - fEdge, fStart);
    fRight = std::min(fReach, fWidth);
}

void CGUIProgressBar::Draw(CGUIManager& manager, float fX, float fY, uint32_t dwColor)
{
    if (!m_bSubPixel)
    {
        fX = std::floor(fX);
        fY = std::floor(fY);
    }
    const CSprite* pFill = m_FillAnim.GetFrame();
    const float fFillHeight = pFill != nullptr ? static_cast<float>(pFill->m_nHeight) : 0.0f;
    const float fBackWidth = static_cast<float>(m_Background.m_nWidth);
    const float fBackHeight = static_cast<float>(m_Background.m_nHeight);
    uint32_t adwCorners[4];

    if (m_nMode == MODE_HARD_EDGE)
    {
        // The background takes only the alpha of the colour and keeps its own tint; the fill takes
        // the whole colour.
        manager.DrawSpriteSmooth(fX, fY, m_Background, RGB_MASK | (dwColor & ALPHA_MASK));
        SetCorners(adwCorners, dwColor, dwColor);
        if (pFill != nullptr)
            manager.DrawSpritePart(fX, fY, 0.0f, 0.0f, GetFilledLength(), fFillHeight, *pFill, adwCorners);
        return;
    }

    float fLeft = 0.0f, fRight = 0.0f;
    GetSoftEdge(fLeft, fRight);
    SetCorners(adwCorners, dwColor, dwColor);
    if (pFill != nullptr)
        manager.DrawSpritePart(fX, fY, 0.0f, 0.0f, fLeft, fFillHeight, *pFill, adwCorners);
    manager.DrawSpritePart(fX, fY, fRight, 0.0f, fBackWidth, fBackHeight, m_Background, adwCorners);

    // The edge: the fill fades out towards its right end while the background fades in.
    const uint32_t dwFillEnd = m_bFadeToClear ? (dwColor & RGB_MASK) : (dwColor & ALPHA_MASK);
    // For a colour of 0x80FFFFFF the right end is 0x00FFFFFF when fading to clear and 0x80000000
    // when fading to black.
    SetCorners(adwCorners, dwColor, dwFillEnd);
    if (pFill != nullptr)
        manager.DrawSpritePart(fX, fY, fLeft, 0.0f, fRight, fFillHeight, *pFill, adwCorners);
    SetCorners(adwCorners, dwColor & RGB_MASK, dwColor);
    // Faded to black, the fill leaves room for the background to be added on top of it.
    if (!m_bFadeToClear)
        SetDestinationBlend(D3DBLEND_ONE);
    manager.DrawSpritePart(fX, fY, fLeft, 0.0f, fRight, fBackHeight, m_Background, adwCorners);
    // Puts back the factor of ordinary alpha blending, or sprites drawn later would be added to
    // the screen too.
    if (!m_bFadeToClear)
        SetDestinationBlend(D3DBLEND_INVSRCALPHA);
}
