#pragma once

#include "ui/CSprite.h"

#include <cstdint>

class CGUIManager;

// A fraction shown as a filled bar: the fill animation's current frame over the empty background
// picture, both read from their left edges. The filled length runs from m_nStart pixels at 0 to
// m_nWidth at 1. In hard-edge mode the fill simply stops there; in any other mode it ends in a soft
// edge m_nEdgeLength pixels long that blends the fill into the background (fading the fill to
// transparent with m_bFadeToClear, else to black with the background added on top).
//
// Not a window: the owner places it (CGUIProgressWindow does) and sets the fraction.
class CGUIProgressBar
{
public:
    static constexpr int32_t MODE_HARD_EDGE = 1;

    void Init(const CSprite& background, const CSpriteAnimation& fill, int32_t nMode, uint32_t nEdgeLength,
              uint32_t nStart, uint32_t nWidth, bool bFadeToClear, bool bSubPixel);
    // The bar's top-left at the point (rounded down to whole pixels unless sub-pixel), modulated by
    // the colour.
    void Draw(CGUIManager& manager, float fX, float fY, uint32_t dwColor);

    // Clamped to 0..1; not a number counts as 0.
    void SetFraction(float fFraction);
    float GetFraction() const { return m_fFraction; }
    // The hard edge's filled length in pixels at the current fraction.
    float GetFilledLength() const;
    // Where the soft edge begins and ends, in pixels from the bar's left.
    void GetSoftEdge(float& fLeft, float& fRight) const;

    CSpriteAnimation m_FillAnim;
    CSprite m_Background;
    int32_t m_nMode = MODE_HARD_EDGE;
    uint32_t m_nEdgeLength = 0;
    uint32_t m_nWidth = 0;
    uint32_t m_nStart = 0;
    bool m_bFadeToClear = false;
    bool m_bSubPixel = false;
    float m_fFraction = 0.0f;
};
