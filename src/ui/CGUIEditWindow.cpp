/*
 * Lets the user type one line of text and reports to listeners whether it was accepted or
 * cancelled. Taking the focus registers a static callback with the widget host, which hands key
 * presses to OnKey; that edits the text kept by the static text base and moves the caret, an index
 * into it. Enter goes through Validate, which calls the listeners or shows a message box, and
 * Escape calls them with false. The box borrows the focus and holds a reference to the field until
 * it closes. Focus must be given up before the field goes away, as the host keeps a raw pointer to
 * it.
 */
#include "ui/CGUIEditWindow.h"

#include "core/LocalizedText.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"
#include "ui/WidgetHost.h"

#include <algorithm>

namespace
{
// What undecodable input becomes at the window's text conversion: never typed on purpose.
constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

bool IsSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

char16_t ToUpperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Only strText is folded, so strName must be given in upper case.
bool EqualsNoCase(std::u16string_view strText, std::u16string_view strName)
{
    if (strText.size() != strName.size())
        return false;
    for (size_t i = 0; i < strText.size(); ++i)
        if (ToUpperAscii(strText[i]) != strName[i])
            return false;
    return true;
}
} // namespace

CGUIEditWindow::~CGUIEditWindow()
{
    // Does nothing for an unfocused field; otherwise it takes the pointer to this object back from
    // the host and enables the desktop again.
    SetFocus(false);
}

void CGUIEditWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, int32_t nMaxTextWidth,
                            const std::u16string& strText, const CGUIFont* pFont)
{
    // The starting text is not measured against nMaxTextWidth; that limit applies to typed
    // characters.
    CGUIStaticTextWindow::Create(pParent, ptPos, strText, pFont);
    m_CaretSprite.Load(CARET_PICTURE, 0, 0, CARET_SIZE, CARET_SIZE);
    m_nMaxTextWidth = nMaxTextWidth;
    m_nCaret = 0;
}

void CGUIEditWindow::SetFocus(bool bFocus)
{
    // Without this return, destroying an unfocused field would clear the callback of another field
    // that has the focus.
    if (bFocus == m_bFocused)
        return;
    // While the field has the focus no window takes the mouse.
    if (CGUIManager* pManager = g_pGUIManager; pManager != nullptr && pManager->m_pDesktop != nullptr)
        pManager->m_pDesktop->m_bDisabled = bFocus;
    if (IWidgetHost* pHost = g_pWidgetHost)
        pHost->SetTextCallback(bFocus ? &CGUIEditWindow::KeyCallback : nullptr, this);
    // Each change of focus drops the selection and puts the caret at the end, so a selection meant
    // to last is set after the focus.
    m_bFocused = bFocus;
    m_bAllSelected = false;
    m_nCaret = static_cast<int32_t>(GetTypedText().size());
}

// Compares the whole text in any ASCII case: "com7" is reserved, while "COM0" and "COM10" are not.
bool CGUIEditWindow::IsReservedName(std::u16string_view strText)
{
    static constexpr std::u16string_view NAMES[] = {u"CON", u"PRN", u"AUX", u"CLOCK$", u"NUL"};
    for (std::u16string_view strName : NAMES)
        if (EqualsNoCase(strText, strName))
            return true;
    // COM1 to COM9 and LPT1 to LPT9.
    if (strText.size() == 4 && strText[3] >= u'1' && strText[3] <= u'9')
        return EqualsNoCase(strText.substr(0, 3), u"COM") || EqualsNoCase(strText.substr(0, 3), u"LPT");
    return false;
}

// Tests for reserved names only, since InsertChar turns away refused characters as they are typed.
// An empty name passes here and is left to Validate.
bool CGUIEditWindow::IsValidFileName() const
{
    return !IsReservedName(GetTypedText());
}

bool CGUIEditWindow::IsRefusedInFileName(char16_t c)
{
    switch (c)
    {
    case u'"':
    case u'.':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'\\':
    case u'|':
        return true;
    default:
        return false;
    }
}

void CGUIEditWindow::KeyCallback(uint32_t nVirtualKey, uint32_t, uint32_t nChar, bool bDown, bool,
                                 void* pUser)
{
    if (pUser != nullptr)
        static_cast<CGUIEditWindow*>(pUser)->OnKey(nVirtualKey, nChar, bDown);
}

// Handles a selection first, then the plain key. Nothing may touch the field after the Enter and
// Escape cases, because a listener may have destroyed it.
void CGUIEditWindow::OnKey(uint32_t nVirtualKey, uint32_t nChar, bool bDown)
{
    if (!bDown)
        return;
    const auto nLength = static_cast<int32_t>(GetTypedText().size());
    m_nCaret = std::clamp(m_nCaret, 0, nLength);
    if (m_bAllSelected)
    {
        switch (nVirtualKey)
        {
        case 0:
        {
            // The selection goes only for a character the field takes.
            const std::u16string strKept = GetTypedText();
            // Emptied first so that InsertChar measures the new character alone. With "abc"
            // selected, a typed x leaves "x" and the caret at 1. The base's SetText is called
            // because this class's own would clear the selection too early.
            CGUIStaticTextWindow::SetText(std::u16string());
            m_nCaret = 0;
            if (nChar <= 0xFFFF && InsertChar(static_cast<char16_t>(nChar)))
                m_bAllSelected = false;
            else
            {
                // A refused character brings "abc" back, still selected, with the caret at 3.
                CGUIStaticTextWindow::SetText(strKept);
                m_nCaret = nLength;
            }
            return;
        }
        case ekBACKSPACE:
        case ekDELETE:
            CGUIStaticTextWindow::SetText(std::u16string());
            m_nCaret = 0;
            m_bAllSelected = false;
            return;
        case ekEND:
        case ekHOME:
        case ekLEFT:
        case ekRIGHT:
            // Leaves only this switch: the one below still moves the caret, so Left with the caret
            // at 3 goes to 2.
            m_bAllSelected = false;
            break;
        default:
            break;
        }
    }
    switch (nVirtualKey)
    {
    case 0:
        // A character message; codes past 16 bits cannot be one.
        if (nChar <= 0xFFFF)
            InsertChar(static_cast<char16_t>(nChar));
        break;
    case ekBACKSPACE:
        if (m_nCaret > 0)
        {
            // Steps back before erasing: with "abc" and the caret at 2, b goes and the caret stays
            // at 1 in "ac".
            --m_nCaret;
            EraseAt(m_nCaret);
        }
        break;
    case ekENTER:
        Validate();
        break;
    case ekESCAPE:
        CallListeners(false);
        break;
    case ekEND:
        m_nCaret = nLength;
        break;
    case ekHOME:
        m_nCaret = 0;
        break;
    case ekLEFT:
        if (m_nCaret > 0)
            --m_nCaret;
        break;
    case ekRIGHT:
        if (m_nCaret < nLength)
            ++m_nCaret;
        break;
    case ekDELETE:
        if (m_nCaret < nLength)
            EraseAt(m_nCaret);
        break;
    default:
        // Other keys type through their character message.
        break;
    }
}

// The index must lie inside the text, which both callers check first.
void CGUIEditWindow::EraseAt(int32_t nIndex)
{
    std::u16string strText = GetTypedText();
    strText.erase(static_cast<size_t>(nIndex), 1);
    CGUIStaticTextWindow::SetText(strText);
}

// Returns false with text and caret unchanged when the character is refused. The caret must
// already lie within the text, as OnKey makes sure.
bool CGUIEditWindow::InsertChar(char16_t c)
{
    // Codes below 32 include 8 and 13, Backspace and Enter, which OnKey handles as keys.
    if (c < 32 || IsSurrogate(c) || c == REPLACEMENT_CHARACTER)
        return false;
    const CGUIFont* pFont = GetFont();
    if (pFont == nullptr || !pFont->HasGlyph(c))
        return false;
    if (m_bFileName && IsRefusedInFileName(c))
        return false;
    std::u16string strText;
    strText.reserve(GetTypedText().size() + 1);
    strText = GetTypedText();
    strText.insert(strText.begin() + m_nCaret, c);
    // The whole new string is measured, and a width equal to the limit still fits.
    if (MeasureWidth(strText) > m_nMaxTextWidth)
        return false;
    CGUIStaticTextWindow::SetText(strText);
    ++m_nCaret;
    return true;
}

int32_t CGUIEditWindow::MeasureWidth(std::u16string_view strText) const
{
    const CGUIFont* pFont = GetFont();
    return pFont != nullptr ? pFont->MeasureText(strText).m_nWidth : 0;
}

// An empty text is no reserved name, so it reaches the second test and is accepted only with
// m_bAllowEmpty.
void CGUIEditWindow::Validate()
{
    if (m_bFileName && !IsValidFileName())
        ShowInvalidBox("GUI_InvalidFileName");
    else if (!GetTypedText().empty() || m_bAllowEmpty)
        CallListeners(true);
    else
        ShowInvalidBox("GUI_InvalidEmptyString");
}

void CGUIEditWindow::ShowInvalidBox(const char* pszTextKey)
{
    CGUIManager* pManager = g_pGUIManager;
    // With another box open this one is not shown: the field keeps its focus rather than wait for
    // a callback that never comes.
    if (pManager == nullptr || pManager->m_pMessageBox != nullptr)
        return;
    // The box's callback holds the window.
    AddRef();
    pManager->ShowMessageBox(u"", GetLocalizedText(pszTextKey), mbfOK, &CGUIEditWindow::OnInvalidBoxClosed,
                             reinterpret_cast<intptr_t>(this));
    // Enables the desktop again, without which the box could not be clicked.
    SetFocus(false);
}

void CGUIEditWindow::OnInvalidBoxClosed(int32_t, intptr_t nUser)
{
    auto* pEdit = reinterpret_cast<CGUIEditWindow*>(nUser);
    if (CGUIManager* pManager = g_pGUIManager)
        pManager->CloseMessageBox();
    // A field its owner destroyed meanwhile does not take the focus.
    if (pEdit->GetParent() != nullptr)
        pEdit->SetFocus(true);
    // Pairs with the AddRef in ShowInvalidBox and comes last, since it may free the field.
    pEdit->Release();
}

void CGUIEditWindow::CallListeners(bool bAccepted)
{
    // A listener may drop the owner's reference; this one keeps the field and its list alive until
    // the call returns.
    AddRef();
    m_Listeners.Call(this, bAccepted);
    Release();
}

// Takes the text without InsertChar's checks. The caret moves only if it would lie past the end:
// from 5 to 3 for "abc".
void CGUIEditWindow::SetText(const std::u16string& strText)
{
    CGUIStaticTextWindow::SetText(strText);
    m_nCaret = std::min(m_nCaret, static_cast<int32_t>(strText.size()));
    m_bAllSelected = false;
}

// Wraps a reserved name, so "nul" is returned as "_nul_"; GetTypedText gives what the field really
// holds.
std::u16string CGUIEditWindow::GetText() const
{
    std::u16string strText = GetTypedText();
    if (m_bFileName && IsReservedName(strText))
        return u"_" + strText + u"_";
    return strText;
}

void CGUIEditWindow::Destroy()
{
    // Other references may keep the object alive after this, and it must not go on receiving keys
    // or keep the desktop disabled.
    SetFocus(false);
    CGUIStaticTextWindow::Destroy();
}

void CGUIEditWindow::Draw()
{
    CGUIManager* pManager = g_pGUIManager;
    const std::u16string& strText = GetTypedText();
    if (m_bFocused && m_bAllSelected && pManager != nullptr)
    {
        // The band goes under the text, as wide as the text and as high as the window.
        const SRect rcClient = GetScreenClientRect();
        const SRect rcBand{rcClient.m_nLeft, rcClient.m_nTop, rcClient.m_nLeft + MeasureWidth(strText),
                           rcClient.m_nBottom};
        pManager->DrawSpriteStretched(rcBand, CSprite(), SELECTION_COLOR);
    }
    CGUIStaticTextWindow::Draw();
    if (!m_bFocused || pManager == nullptr)
        return;
    // Limits the caret for drawing only; m_nCaret itself is corrected at the next key press.
    const size_t nCaret = std::min(static_cast<size_t>(std::max(m_nCaret, 0)), strText.size());
    const SRect rc = GetScreenClientRect();
    // The caret stands after the text before it: with the left edge at 40 and "ab" 14 wide, index
    // 2 is drawn at 54.
    pManager->DrawSprite(rc.m_nLeft + MeasureWidth(std::u16string_view(strText).substr(0, nCaret)), rc.m_nTop,
                         m_CaretSprite, CARET_COLOR);
}
