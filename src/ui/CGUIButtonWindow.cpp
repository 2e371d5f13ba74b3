/*
 * Runs a push button that can also show a checked or indeterminate look. Mouse messages pass
 * through a hit test and become state requests; applying a request restarts the new state's
 * animations and, for a press, arms the repeat timer and plays the click sound. Three animation
 * sets, one per look, are indexed by the same state, so look and state change independently.
 * Handlers run on release and on each repeat, with a reference held on the button because they may
 * destroy it. The current picture also decides the button's size and its pixel-exact hits.
 */
#include "ui/CGUIButtonWindow.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

namespace
{
// The label's shadow: black copies one and two pixels down and right.
constexpr uint32_t SHADOW_COLOR = 0xFF000000u;
} // namespace

CGUIButtonWindow::~CGUIButtonWindow() = default;

void CGUIButtonWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite& neutral,
                              const CSpriteAnimation& normal, const CSpriteAnimation& highlighted,
                              const CSpriteAnimation& pressed)
{
    // The sprites go in before the rectangle is read, because GetRect takes the size from the
    // current picture. The label area is kept relative to the button's corner: a 100 by 20 picture
    // gives {0, 0, 100, 20}. SetSprites alone does not change it later.
    Attach(pParent, ptPos);
    SetSprites(neutral, normal, highlighted, pressed);
    const SRect rc = GetRectInParent();
    m_rcLabel = SRect{0, 0, rc.GetWidth(), rc.GetHeight()};
}

void CGUIButtonWindow::SetSprites(const CSprite& neutral, const CSpriteAnimation& normal,
                                  const CSpriteAnimation& highlighted, const CSpriteAnimation& pressed)
{
    m_NeutralSprite.Assign(neutral);
    m_aNormalAnims[SET_NORMAL].Assign(normal);
    m_aNormalAnims[SET_HIGHLIGHTED].Assign(highlighted);
    m_aNormalAnims[SET_PRESSED].Assign(pressed);
    // Fallback looks: a checked button shows the pressed animation in every state, an
    // indeterminate one the still neutral sprite. This overwrites whatever SetCheckedSprites or
    // SetIndeterminateSprites set, so call those afterwards.
    for (CSpriteAnimation& anim : m_aCheckedAnims)
        anim.Assign(pressed);
    m_CheckedSprite.Assign(neutral);
    for (CSpriteAnimation& anim : m_aIndeterminateAnims)
        anim.Assign(CSpriteAnimation(neutral));
    m_IndeterminateSprite.Assign(neutral);
}

void CGUIButtonWindow::SetCheckedSprites(const CSprite& sprite, const CSpriteAnimation& normal,
                                         const CSpriteAnimation& highlighted, const CSpriteAnimation& pressed)
{
    m_CheckedSprite.Assign(sprite);
    m_aCheckedAnims[SET_NORMAL].Assign(normal);
    m_aCheckedAnims[SET_HIGHLIGHTED].Assign(highlighted);
    m_aCheckedAnims[SET_PRESSED].Assign(pressed);
}

void CGUIButtonWindow::SetIndeterminateSprites(const CSprite& sprite, const CSpriteAnimation& normal,
                                               const CSpriteAnimation& highlighted,
                                               const CSpriteAnimation& pressed)
{
    m_IndeterminateSprite.Assign(sprite);
    m_aIndeterminateAnims[SET_NORMAL].Assign(normal);
    m_aIndeterminateAnims[SET_HIGHLIGHTED].Assign(highlighted);
    m_aIndeterminateAnims[SET_PRESSED].Assign(pressed);
}

void CGUIButtonWindow::SetChecked(bool bChecked)
{
    m_bChecked = bChecked;
    // The two marks exclude each other. Clearing one does not bring the other back, and no handler
    // is called.
    if (bChecked)
        m_bIndeterminate = false;
}

void CGUIButtonWindow::SetIndeterminate(bool bIndeterminate)
{
    m_bIndeterminate = bIndeterminate;
    if (bIndeterminate)
        m_bChecked = false;
}

void CGUIButtonWindow::SetText(const std::u16string& strText, CGUIFont* pFont, bool bShadow, bool bOutline)
{
    m_strLabel = strText;
    // One font serves every colour slot, so a call here replaces the fonts given by SetFonts. With
    // a null font Draw leaves the label out.
    for (CGUIFont*& pLabelFont : m_apLabelFont)
        pLabelFont = pFont;
    m_bLabelShadow = bShadow;
    m_bLabelOutline = bOutline;
}

// The array must have LABEL_COLORS entries, in the order of GetColorIndex; a null entry hides the
// label in that state only.
void CGUIButtonWindow::SetFonts(CGUIFont* const apFonts[LABEL_COLORS])
{
    for (int32_t i = 0; i < LABEL_COLORS; ++i)
        m_apLabelFont[i] = apFonts[i];
}

void CGUIButtonWindow::GetTextColors(uint32_t adwColors[LABEL_COLORS]) const
{
    for (int32_t i = 0; i < LABEL_COLORS; ++i)
        adwColors[i] = m_adwLabelColor[i];
}

void CGUIButtonWindow::SetTextColors(const uint32_t adwColors[LABEL_COLORS])
{
    for (int32_t i = 0; i < LABEL_COLORS; ++i)
        m_adwLabelColor[i] = adwColors[i];
}

const CSpriteAnimation* CGUIButtonWindow::GetCurrentSet() const
{
    if (m_bChecked)
        return m_aCheckedAnims;
    if (m_bIndeterminate)
        return m_aIndeterminateAnims;
    return m_aNormalAnims;
}

// Ignores m_bInactive, unlike GetCurrentFrame: the state's animation keeps running under an
// inactive button while the neutral sprite is shown.
CSpriteAnimation& CGUIButtonWindow::GetCurrentAnimation()
{
    // The sets are members of this button; only the constness differs.
    return const_cast<CSpriteAnimation*>(GetCurrentSet())[m_nState - bsNORMAL];
}

const CSprite* CGUIButtonWindow::GetCurrentFrame() const
{
    if (m_bInactive)
        return &m_NeutralSprite;
    return GetCurrentSet()[m_nState - bsNORMAL].GetFrame();
}

// Index 0 belongs to the inactive look; otherwise the state value is the index itself, without the
// bsNORMAL offset that the animation sets subtract.
int32_t CGUIButtonWindow::GetColorIndex() const
{
    return m_bInactive ? 0 : m_nState;
}

// Rewinds the state's animation in all three looks, so the one on show starts from the beginning
// even if the look was switched since the state was last entered.
void CGUIButtonWindow::RestartAnimations(int32_t nSet)
{
    m_aNormalAnims[nSet].m_fTime = 0.0f;
    m_aCheckedAnims[nSet].m_fTime = 0.0f;
    m_aIndeterminateAnims[nSet].m_fTime = 0.0f;
}

void CGUIButtonWindow::RequestState(int32_t nState)
{
    m_nRequestedState = nState;
    ApplyRequestedState();
}

void CGUIButtonWindow::ApplyRequestedState()
{
    // Asking for the present state does nothing: no animation restarts, the timer keeps running
    // and no second click sound is heard.
    if (m_nRequestedState == m_nState)
        return;
    switch (m_nRequestedState)
    {
    case bsHIGHLIGHTED:
        m_nState = bsHIGHLIGHTED;
        RestartAnimations(SET_HIGHLIGHTED);
        break;
    case bsNORMAL:
        m_nState = bsNORMAL;
        RestartAnimations(SET_NORMAL);
        break;
    case bsPRESSED:
    {
        m_nState = bsPRESSED;
        RestartAnimations(SET_PRESSED);
        m_fRepeatTimer = REPEAT_DELAY;
        if (!m_bInactive)
        {
            // The sound is placed at the button's middle: edges at 100 and 180 give 140.
            const SRect rc = GetScreenRect();
            PlayClickSound((rc.m_nLeft + rc.m_nRight) / 2);
        }
        break;
    }
    default:
        // Requests come only from this class; anything else leaves the state as it is.
        m_nRequestedState = m_nState;
        break;
    }
}

void CGUIButtonWindow::PlayClickSound(int32_t nScreenX)
{
    // The sound manager owns the click and lets it go when it has played.
    CSoundManager* pManager = g_pSoundManager;
    if (pManager == nullptr || m_strClickSound.empty())
        return;
    pManager->PlaySound2D(m_strClickSound, static_cast<float>(nScreenX));
}

void CGUIButtonWindow::Click()
{
    // A handler may destroy the button (a menu leaving its screen): the button stays alive until
    // the whole list has been called.
    AddRef();
    m_ClickHandlers.Call(this);
    Release();
}

void CGUIButtonWindow::CallHoverHandlers(bool bOver)
{
    AddRef();
    m_HoverHandlers.Call(this, bOver);
    Release();
}

// The cursor is over the button when the point lies in its client rectangle, on no visible child
// that takes the mouse, the button is the topmost window there in an exact hit test (nothing covers
// it), and, when pixel-exact, the current picture is opaque there.
bool CGUIButtonWindow::IsCursorOver(int32_t nX, int32_t nY)
{
    const SRect rc = GetScreenClientRect();
    if (!rc.Contains(nX, nY))
        return false;
    for (CGUIWindow* pChild : GetChildren())
        if (!pChild->IsHidden() && !pChild->m_bMouseTransparent && pChild->GetScreenRect().Contains(nX, nY))
            return false;
    if (g_pGUIManager == nullptr || g_pGUIManager->GetWindowAt(nX, nY, true) != this)
        return false;
    if (!m_bPixelExact)
        return true;
    const CSprite* pFrame = GetCurrentFrame();
    return pFrame != nullptr && pFrame->IsOpaqueAt(nX - rc.m_nLeft, nY - rc.m_nTop);
}

bool CGUIButtonWindow::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    // True when either the state or the pending request is one of the two given.
    const auto StateOrRequestIs = [this](int32_t nA, int32_t nB)
    { return m_nState == nA || m_nState == nB || m_nRequestedState == nA || m_nRequestedState == nB; };

    switch (nKind)
    {
    case GM_MOUSEMOVE:
    {
        if (IsCursorOver(msg.m_nX, msg.m_nY))
        {
            bool bChanged = false;
            // m_bHeld is set only by a press on this button and survives the cursor leaving it,
            // which tells a returning press from a plain hover.
            if (!m_bHeld && m_nState == bsNORMAL)
            {
                RequestState(bsHIGHLIGHTED);
                bChanged = true;
            }
            else if (m_bHeld && StateOrRequestIs(bsNORMAL, bsHIGHLIGHTED))
            {
                // Coming back over the button while held presses it again, with a short wait
                // before the next repeat.
                RequestState(bsPRESSED);
                // Must follow RequestState, which has just set the longer-lived REPEAT_DELAY as
                // part of entering the pressed state.
                m_fRepeatTimer = REPEAT_INTERVAL;
                bChanged = true;
            }
            if (bChanged)
                CallHoverHandlers(true);
        }
        else if (StateOrRequestIs(bsHIGHLIGHTED, bsPRESSED))
        {
            // Leaving the button drops the press, so a release out there finds the state normal
            // and gives no click.
            RequestState(bsNORMAL);
            CallHoverHandlers(false);
        }
        return false;
    }
    case GM_BUTTON:
    {
        if (msg.m_bDown)
        {
            if (!IsCursorOver(msg.m_nX, msg.m_nY))
                return false;
            if (StateOrRequestIs(bsNORMAL, bsHIGHLIGHTED))
            {
                RequestState(bsPRESSED);
                m_bHeld = true;
                m_fRepeatTimer = REPEAT_DELAY;
            }
            return true;
        }
        m_bHeld = false;
        if (m_bInactive || !StateOrRequestIs(bsPRESSED, bsPRESSED))
            return false;
        // The state changes before the handlers run, so they see a released button, and no member
        // is touched after Click, which may have destroyed it.
        RequestState(bsHIGHLIGHTED);
        Click();
        return true;
    }
    case GM_HITTEST:
    {
        if (!msg.m_bExact)
            return CGUIWindow::OnMessage(nKind, msg);
        const SRect rc = GetScreenClientRect();
        bool bHit = rc.Contains(msg.m_nX, msg.m_nY);
        if (bHit && m_bPixelExact)
        {
            // The offset is taken from the client corner because Draw puts the picture there: with
            // the corner at 40, 30, the point 45, 32 tests pixel 5, 2.
            const CSprite* pFrame = GetCurrentFrame();
            bHit = pFrame != nullptr && pFrame->IsOpaqueAt(msg.m_nX - rc.m_nLeft, msg.m_nY - rc.m_nTop);
        }
        if (bHit)
            msg.m_pResult = this;
        return bHit;
    }
    default:
        return false;
    }
}

void CGUIButtonWindow::Update(float fSeconds)
{
    CGUIWindow::Update(fSeconds);
    GetCurrentAnimation().Advance(fSeconds);
    if (m_nState == bsPRESSED && m_bAutoRepeat && !m_bInactive)
    {
        // The timer is reset rather than carried over, so a long frame gives one click at most.
        // The release still clicks too: two repeats and then a release over the button make three
        // clicks.
        m_fRepeatTimer -= fSeconds;
        if (m_fRepeatTimer <= 0.0f)
        {
            m_fRepeatTimer = REPEAT_INTERVAL;
            // The tree walk holds the button, so it outlives a handler that destroys it.
            Click();
        }
    }
    ApplyRequestedState();
}

void CGUIButtonWindow::Draw()
{
    CGUIManager* pManager = g_pGUIManager;
    if (pManager == nullptr)
        return;
    const SRect rc = GetScreenClientRect();
    if (const CSprite* pFrame = GetCurrentFrame())
        pManager->DrawSprite(rc.m_nLeft, rc.m_nTop, *pFrame, m_dwColor);
    const int32_t nColor = GetColorIndex();
    const CGUIFont* pFont = m_apLabelFont[nColor];
    if (m_strLabel.empty() || pFont == nullptr)
        return;
    // The label is placed from the whole window's rectangle, the picture from the client
    // rectangle.
    const SRect rcScreen = GetScreenRect();
    const SRect rcLabel{rcScreen.m_nLeft + m_rcLabel.m_nLeft, rcScreen.m_nTop + m_rcLabel.m_nTop,
                        rcScreen.m_nLeft + m_rcLabel.m_nRight, rcScreen.m_nTop + m_rcLabel.m_nBottom};
    if (!m_bLabelShadow)
    {
        pManager->DrawTextCentered(rcLabel, m_strLabel, *pFont, m_adwLabelColor[nColor], false,
                                   m_bLabelOutline);
        return;
    }
    // The shadows are drawn first so that the label lies on top. m_bLabelOutline counts only for a
    // label without a shadow.
    for (int32_t nOffset = 1; nOffset <= 2; ++nOffset)
    {
        const SRect rcShadow{rcLabel.m_nLeft + nOffset, rcLabel.m_nTop + nOffset, rcLabel.m_nRight + nOffset,
                             rcLabel.m_nBottom + nOffset};
        pManager->DrawTextCenteredOrLeft(rcShadow, m_strLabel, *pFont, SHADOW_COLOR, false, false, true);
    }
    pManager->DrawTextCenteredOrLeft(rcLabel, m_strLabel, *pFont, m_adwLabelColor[nColor]);
}

void CGUIButtonWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    // Both corners share the anchor, so the size stays that of the picture: 100 by 20 at 40, 30
    // ends at 140, 50. Without a picture the rectangle is empty, and pictures of different sizes
    // resize the button as its state changes.
    ptTopLeft = m_ptPos;
    const CSprite* pFrame = GetCurrentFrame();
    const int32_t nWidth = pFrame != nullptr ? pFrame->m_nWidth : 0;
    const int32_t nHeight = pFrame != nullptr ? pFrame->m_nHeight : 0;
    ptBottomRight = SAnchoredPoint{m_ptPos.m_nX + nWidth, m_ptPos.m_nY + nHeight, m_ptPos.m_nAnchor};
}
