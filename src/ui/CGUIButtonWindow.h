#pragma once

#include "ui/CGUICallback.h"
#include "ui/CGUIWindow.h"
#include "ui/CSprite.h"

#include <string>

class CGUIFont;

// A push or check button: an animation for each of its states (normal, highlighted, pressed) in
// three sets (plain, checked, indeterminate), a label, a click sound and handler lists.
//
// A click needs the press and the release on the button: leaving it while held returns it to normal
// and cancels the click. The sound plays at the press; the click handlers run at the release, and
// with auto-repeat every REPEAT_INTERVAL while held once REPEAT_DELAY has passed. An inactive button
// shows its neutral picture, makes no sound and never clicks.
//
// State changes are requested and applied at once, and again at the end of every update; entering
// a state restarts that state's animations of all three sets.
//
// A handler may destroy the button or change its handlers: the button stays alive until its call
// of the handlers returns.
class CGUIButtonWindow : public CGUIWindow
{
public:
    enum EState : int32_t
    {
        bsNORMAL = 1,
        bsHIGHLIGHTED = 2,
        bsPRESSED = 3,
    };
    // Indexes of the animation sets and of the label colours and fonts (0 is the inactive label).
    enum ESet : int32_t
    {
        SET_NORMAL = 0,
        SET_HIGHLIGHTED = 1,
        SET_PRESSED = 2,
        SET_STATES = 3,
    };
    static constexpr int32_t LABEL_COLORS = 4;
    static constexpr float REPEAT_DELAY = 0.35f;
    static constexpr float REPEAT_INTERVAL = 0.05f;
    static constexpr const char* DEFAULT_CLICK_SOUND = "UI\\ButtonPressed.wav";

    using ClickHandlers = CGUICallbackList<CGUIButtonWindow*>;
    // Called with true when the cursor comes over the button and false when it leaves.
    using HoverHandlers = CGUICallbackList<CGUIButtonWindow*, bool>;

    CGUIButtonWindow() = default;
    ~CGUIButtonWindow() override;

    // Attaches the button, sets its pictures, and makes the label cover the whole button.
    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& neutral,
                const CSpriteAnimation& normal, const CSpriteAnimation& highlighted,
                const CSpriteAnimation& pressed);
    // The neutral picture and the plain set; the checked set becomes the pressed animation in all
    // three states, the indeterminate set the neutral picture.
    void SetSprites(const CSprite& neutral, const CSpriteAnimation& normal,
                    const CSpriteAnimation& highlighted, const CSpriteAnimation& pressed);
    // Replace one set; the sprite is kept with the set and not drawn.
    void SetCheckedSprites(const CSprite& sprite, const CSpriteAnimation& normal,
                           const CSpriteAnimation& highlighted, const CSpriteAnimation& pressed);
    void SetIndeterminateSprites(const CSprite& sprite, const CSpriteAnimation& normal,
                                 const CSpriteAnimation& highlighted, const CSpriteAnimation& pressed);
    // Checked and indeterminate exclude each other: setting one clears the other.
    void SetChecked(bool bChecked);
    void SetIndeterminate(bool bIndeterminate);
    bool IsChecked() const { return m_bChecked; }
    bool IsIndeterminate() const { return m_bIndeterminate; }

    // The label with one font for every colour index (null: no label drawn).
    void SetText(const std::u16string& strText, CGUIFont* pFont, bool bShadow, bool bOutline);
    const std::u16string& GetText() const { return m_strLabel; }
    void SetFonts(CGUIFont* const apFonts[LABEL_COLORS]);
    void GetTextColors(uint32_t adwColors[LABEL_COLORS]) const;
    void SetTextColors(const uint32_t adwColors[LABEL_COLORS]);

    // A handler without an object or a method is not added.
    template <typename TObject>
    void AddClickHandler(TObject* pObject, void (TObject::*pMethod)(CGUIButtonWindow*))
    {
        m_ClickHandlers.Add(pObject, pMethod);
    }
    // 0 when a handler bound to both was removed, 1 when none matched.
    template <typename TObject>
    int32_t RemoveClickHandler(const TObject* pObject, void (TObject::*pMethod)(CGUIButtonWindow*))
    {
        return m_ClickHandlers.Remove(pObject, pMethod) ? 0 : 1;
    }
    HoverHandlers& GetHoverHandlers() { return m_HoverHandlers; }

    int32_t GetState() const { return m_nState; }
    int32_t GetRequestedState() const { return m_nRequestedState; }
    bool IsHeld() const { return m_bHeld; }
    // The picture drawn now (null when the animation has no frames) and the label's colour index.
    const CSprite* GetCurrentFrame() const;
    int32_t GetColorIndex() const;
    // Whether the screen point counts as over the button: inside it, on no visible child that takes
    // the mouse, not covered by another window, and with pixel-exact hits on an opaque pixel.
    bool IsCursorOver(int32_t nX, int32_t nY);

    void Update(float fSeconds) override;
    void Draw() override;
    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_BUTTON; }

    CSprite m_NeutralSprite;
    CSpriteAnimation m_aNormalAnims[SET_STATES];
    CSpriteAnimation m_aCheckedAnims[SET_STATES];
    CSpriteAnimation m_aIndeterminateAnims[SET_STATES];
    CSprite m_CheckedSprite;
    CSprite m_IndeterminateSprite;
    std::u16string m_strLabel;
    bool m_bLabelShadow = false;
    bool m_bLabelOutline = false;
    uint32_t m_adwLabelColor[LABEL_COLORS] = {0xFF808080u, 0xFFDCDCDCu, 0xFFFFFFFFu, 0xFFC8C8C8u};
    CGUIFont* m_apLabelFont[LABEL_COLORS] = {};
    SRect m_rcLabel = {}; // relative to the button's top-left
    std::string m_strClickSound = DEFAULT_CLICK_SOUND;
    bool m_bInactive = false;
    bool m_bPixelExact = true; // hits count only on the current picture's opaque pixels
    bool m_bAutoRepeat = false;
    float m_fRepeatTimer = 0.0f;

protected:
    // Plays the click sound (the sound manager's, panned by the screen column); a missing sound is
    // silence.
    virtual void PlayClickSound(int32_t nScreenX);
    void RequestState(int32_t nState);
    // Calls the click handlers with the button held alive meanwhile.
    void Click();

    ClickHandlers m_ClickHandlers;
    HoverHandlers m_HoverHandlers;

private:
    void ApplyRequestedState();
    void RestartAnimations(int32_t nSet);
    // The set of the check marks and the animation of the state in it.
    const CSpriteAnimation* GetCurrentSet() const;
    CSpriteAnimation& GetCurrentAnimation();
    void CallHoverHandlers(bool bOver);

    int32_t m_nState = bsNORMAL;
    int32_t m_nRequestedState = bsNORMAL;
    bool m_bChecked = false;
    bool m_bIndeterminate = false;
    bool m_bHeld = false;
};
