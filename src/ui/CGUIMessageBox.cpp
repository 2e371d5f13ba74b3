/*
 * Lays out and runs a message box: a framed title, wrapped text and a row of picture buttons
 * picked by flag bits. Build measures the text, creates the buttons and then places everything,
 * and Complete stores the callback afterwards. Clicks and keys both end in Fire, which hands a
 * button's code to the callback or, without one, closes the box through the manager. The host's
 * input mode is entered in the constructor and left in Destroy, so the two must stay paired.
 */
#include "ui/CGUIMessageBox.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/WidgetHost.h"

#include <algorithm>

namespace
{
// Ties a flag bit that asks for a button to the code Fire reports for it.
struct SButtonKind
{
    uint32_t m_dwFlag;
    int32_t m_nCode;
    int32_t m_nPicture; // CGUIManager::EMessageBoxPicture
    const char* m_pszTooltipKey;
};

// In the order the buttons stand, left to right.
constexpr SButtonKind BUTTON_KINDS[] = {
    {mbfOK, mbcOK, CGUIManager::mbpYES, "DialogButton_OK"},
    {mbfYES, mbcYES, CGUIManager::mbpYES, "DialogButton_Yes"},
    {mbfNO, mbcNO, CGUIManager::mbpNO, "DialogButton_No"},
    {mbfCANCEL, mbcCANCEL, CGUIManager::mbpNO, "DialogButton_Cancel"},
    {mbfQUIT, mbcQUIT, CGUIManager::mbpYES, "DialogButton_Quit"},
};

// The pixel rectangles of a button picture: neutral, normal, highlighted, pressed.
constexpr int32_t BUTTON_CUTS[4][4] = {
    {12, 11, 52, 53},
    {1, 2, 41, 43},
    {42, 2, 82, 43},
    {83, 2, 123, 43},
};

// Null when there is no manager; Build then skips measuring the text and Draw stops after the
// frame.
const CGUIFont* GetBoxFont()
{
    CGUIManager* pManager = g_pGUIManager;
    return pManager != nullptr ? &pManager->GetFont(CGUIManager::gfUI) : nullptr;
}
} // namespace

CGUIMessageBox::CGUIMessageBox(std::u16string_view strTitle, std::u16string_view strText, uint32_t dwFlags)
    : m_strTitle(strTitle), m_strText(strText), m_dwFlags(dwFlags)
{
    if (IWidgetHost* pHost = g_pWidgetHost)
        pHost->EnterMessageBoxMode(m_nSavedInputMode);
}

CGUIMessageBox::~CGUIMessageBox()
{
    // A button may outlive the box (its click is still being handled): it must not call back here.
    for (CGUIButtonWindow* pButton : m_vecButtons)
    {
        pButton->RemoveClickHandler(this, &CGUIMessageBox::OnButtonClick);
        pButton->Release();
    }
}

// The order matters: the wrap width needs the title's size, the button row needs the text's
// height, and the position on the parent needs the final frame size.
void CGUIMessageBox::Build(CGUIWindow* pParent)
{
    // The pictures are the manager's, loaded once: the pieces are cut from textures held already.
    CGUIManager* pManager = g_pGUIManager;
    const auto Picture = [pManager](int32_t nPicture)
    { return pManager != nullptr ? pManager->GetMessageBoxPicture(nPicture).GetTexture() : nullptr; };
    CSprite aPieces[PIECES];
    CutTooltipPieces(Picture(CGUIManager::mbpFRAME), aPieces);
    Create(pParent, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP}, aPieces);

    const CGUIFont* pFont = GetBoxFont();
    if (pFont != nullptr)
    {
        const SGUITextSize title = pFont->MeasureText(m_strTitle);
        m_nTitleWidth = title.m_nWidth;
        m_nTitleHeight = title.m_nHeight;
    }
    const bool bWide = (m_dwFlags & mbfWIDE) != 0 || m_strText.size() > LONG_TEXT;
    m_nWrapWidth = bWide ? WIDE_WRAP_WIDTH : WRAP_WIDTH;
    // A long title widens the whole box, and the text then wraps at the title's width.
    if (m_nTitleWidth > m_nWrapWidth)
        m_nWrapWidth = m_nTitleWidth;
    m_nTextWidth = m_nWrapWidth;
    m_nTextHeight = 0;
    // Passing a height pointer makes this call measure without drawing. Only the rectangle's width
    // counts here, so its zero height does no harm.
    if (pManager != nullptr && pFont != nullptr)
        pManager->DrawWrappedText(SRect{0, 0, m_nWrapWidth, 0}, m_strText, *pFont, TEXT_COLOR, gtmJUSTIFY,
                                  &m_nTextHeight);
    const int32_t nTextBottom = m_nTitleHeight + GAP + m_nTextHeight;
    m_nContentWidth = m_nWrapWidth;
    m_nContentHeight = nTextBottom;
    FitToSize(m_nContentWidth, m_nContentHeight);

    int32_t nRowHeight = 0;
    m_nRowWidth = 0;
    for (const SButtonKind& kind : BUTTON_KINDS)
    {
        if ((m_dwFlags & kind.m_dwFlag) == 0)
            continue;
        CSprite aCuts[4];
        IDirect3DTexture9* pTexture = Picture(kind.m_nPicture);
        for (int32_t i = 0; i < 4; ++i)
            aCuts[i].Load(pTexture, BUTTON_CUTS[i][0], BUTTON_CUTS[i][1], BUTTON_CUTS[i][2],
                          BUTTON_CUTS[i][3]);
        auto* pButton = new CGUIButtonWindow;
        pButton->Create(this, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP}, aCuts[0],
                        CSpriteAnimation(aCuts[1]), CSpriteAnimation(aCuts[2]), CSpriteAnimation(aCuts[3]));
        pButton->SetTooltip(GetLocalizedText(kind.m_pszTooltipKey));
        pButton->AddClickHandler(this, &CGUIMessageBox::OnButtonClick);
        // Spacing goes between buttons only: three buttons 40 wide make a row of 120 plus two
        // spacings.
        if (!m_vecButtons.empty())
            m_nRowWidth += BUTTON_SPACING;
        int32_t nWidth = 0, nHeight = 0;
        pButton->GetSize(nWidth, nHeight);
        m_nRowWidth += nWidth;
        nRowHeight = std::max(nRowHeight, nHeight);
        // The two lists grow together, because OnButtonClick uses a button's index to find its
        // code. The reference kept here is the one the destructor releases.
        m_vecButtons.push_back(pButton);
        m_aCodes.push_back(kind.m_nCode);
    }

    // Without buttons the row height is 0, but the gap below the text stays.
    m_nContentHeight = nTextBottom + GAP + nRowHeight;
    FitToSize(m_nContentWidth, m_nContentHeight);

    if (pParent != nullptr)
    {
        const SRect rcParent = pParent->GetScreenClientRect();
        const int32_t nWidth = GetFrameWidth();
        const int32_t nHeight = GetFrameHeight();
        // Centred by integer halves: a frame 301 wide in a parent 800 wide starts at 249. A frame
        // larger than its parent gets a negative position.
        m_ptPos.m_nX = (rcParent.GetWidth() - nWidth) / 2;
        m_ptPos.m_nY = (m_dwFlags & mbfBOTTOM) != 0 ? rcParent.GetHeight() - nHeight
                                                    : (rcParent.GetHeight() - nHeight) / 2;
    }

    // The row is centred in the content: a row 130 wide in a content width of 300 starts at 85.
    int32_t nX = (m_nContentWidth - m_nRowWidth) / 2;
    const int32_t nY = nTextBottom + GAP;
    for (CGUIButtonWindow* pButton : m_vecButtons)
    {
        pButton->m_ptPos = SAnchoredPoint{nX, nY, SAnchoredPoint::apLEFT_TOP};
        int32_t nWidth = 0, nHeight = 0;
        pButton->GetSize(nWidth, nHeight);
        nX += nWidth + BUTTON_SPACING;
    }
}

void CGUIMessageBox::Complete(PFNMessageBoxCallback pfnCallback, intptr_t nUser)
{
    m_pfnCallback = pfnCallback;
    m_nUser = nUser;
    // The cursor takes the interface's shape now rather than at the next frame.
    if (IWidgetHost* pHost = g_pWidgetHost)
        pHost->UpdateCursor();
}

void CGUIMessageBox::OnButtonClick(CGUIButtonWindow* pButton)
{
    for (size_t i = 0; i < m_vecButtons.size(); ++i)
        if (m_vecButtons[i] == pButton)
        {
            Fire(m_aCodes[i]);
            return;
        }
}

// With a callback set, the box does not close itself; it stays open until something calls for the
// close. Leaving the game on mbcQUIT likewise happens only without a callback.
void CGUIMessageBox::Fire(int32_t nCode)
{
    // The callback or the close may let the box's last reference go; it lives until this returns.
    AddRef();
    if (m_pfnCallback != nullptr)
        m_pfnCallback(nCode, m_nUser);
    else
    {
        Close();
        if (nCode == mbcQUIT)
        {
            if (g_pMenuHost != nullptr)
                g_pMenuHost->EndSinglePlayerGame();
            if (g_pMenuHost != nullptr)
                g_pMenuHost->ExitToMainMenu();
        }
    }
    Release();
}

// The order of the codes decides, not the order of the buttons. With {mbcCANCEL, mbcOK, mbcNO}, a
// Yes/No box fires mbcNO, while a box with OK and No fires mbcOK.
bool CGUIMessageBox::FireFirstOf(std::initializer_list<int32_t> codes)
{
    for (int32_t nCode : codes)
        for (int32_t nHas : m_aCodes)
            if (nHas == nCode)
            {
                Fire(nCode);
                return true;
            }
    return false;
}

void CGUIMessageBox::Close()
{
    // Only the manager's open box: a box the manager no longer holds is already closed.
    CGUIManager* pManager = g_pGUIManager;
    if (pManager != nullptr && pManager->m_pMessageBox == this)
        pManager->CloseMessageBox();
}

// Acts on the press and swallows the release too. A box with buttons but none of the given codes
// stays open; one without buttons closes and its callback is not called.
bool CGUIMessageBox::OnKey(bool bDown, std::initializer_list<int32_t> codes)
{
    if (!bDown)
        return true;
    // The close may let the box's last reference go.
    AddRef();
    if (m_vecButtons.empty())
        Close();
    else
        FireFirstOf(codes);
    Release();
    return true;
}

bool CGUIMessageBox::OnAcceptKey(bool bDown)
{
    return OnKey(bDown, {mbcOK, mbcYES});
}

// Unlike OnAcceptKey, this leaves a Yes/No box unanswered.
bool CGUIMessageBox::OnOkKey(bool bDown)
{
    return OnKey(bDown, {mbcOK});
}

bool CGUIMessageBox::OnCancelKey(bool bDown)
{
    return OnKey(bDown, {mbcCANCEL, mbcOK, mbcNO});
}

void CGUIMessageBox::Destroy()
{
    // A mode someone else set while the box was open is theirs to keep.
    if (IWidgetHost* pHost = g_pWidgetHost)
        pHost->LeaveMessageBoxMode(m_nSavedInputMode);
    CGUIFrameWindow::Destroy();
}

void CGUIMessageBox::Draw()
{
    CGUIFrameWindow::Draw();
    CGUIManager* pManager = g_pGUIManager;
    const CGUIFont* pFont = GetBoxFont();
    if (pManager == nullptr || pFont == nullptr)
        return;
    const SRect rcClient = GetScreenClientRect();
    if (!m_strTitle.empty())
        pManager->DrawWrappedText(rcClient, m_strTitle, *pFont, TEXT_COLOR, gtmCENTER);
    const int32_t nTop = rcClient.m_nTop + m_nTitleHeight + GAP;
    // Width, font and mode must match the measuring call in Build, or the lines would break
    // differently from the height reserved above the buttons.
    pManager->DrawWrappedText(
        SRect{rcClient.m_nLeft, nTop, rcClient.m_nLeft + m_nTextWidth, nTop + m_nTextHeight}, m_strText,
        *pFont, TEXT_COLOR, gtmJUSTIFY);
}

bool CGUIMessageBox::OnMessage(int32_t nKind, SGUIMessage& msg)
{
    // A box without buttons goes on a release anywhere; the dispatch holds it meanwhile.
    if (nKind == GM_BUTTON && !msg.m_bDown && m_vecButtons.empty())
        Close();
    // Everything is swallowed, but no hit test finds the box itself.
    return true;
}
