#pragma once

#include "ui/CGUIWindow.h"
#include "ui/CSprite.h"

// A window showing one picture, at its own size or stretched between two corners, with timed fades
// on the application clock (a frame far longer than the interface's step delays them). Clicks and exact hit
// tests count only on its opaque pixels, so a hole in the picture lets them through to what lies below.
class CGUIStaticSpriteWindow : public CGUIWindow
{
public:
    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& sprite);

    // From transparent to the window's alpha over the time.
    void FadeIn(double dSeconds);
    // From the window's alpha to transparent; the window destroys itself at the first update after.
    void FadeOut(double dSeconds);
    // The drawing colour at the application time: m_dwColor with the fade's alpha.
    uint32_t GetFadedColor(double dNow) const;
    // Whether the screen point lies on an opaque pixel of the picture.
    bool IsOpaqueAtScreen(int32_t nX, int32_t nY);

    void Update(float fSeconds) override;
    void Draw() override;
    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_STATIC_SPRITE; }

    SAnchoredPoint m_ptBottomRight;
    bool m_bStretched = false;
    CSprite m_Sprite;
    double m_dFadeStart = 0.0; // application time in seconds; both 0: no fade
    double m_dFadeEnd = 0.0;
    double m_dFadeSeenAt = 0.0; // application time the fade was last moved on to
};
