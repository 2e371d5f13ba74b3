/*
 * Shows a text in a borrowed font and takes the window's size from that text. The setters only
 * mark the measured size as stale; GetTextSize measures again when GetRect next needs it, and
 * later layout and hit-test calls reuse the result. Draw paints into the client rectangle, which
 * by default comes from the same GetRect. The window holds no reference to the font, so the font
 * must outlive its use here.
 */
#include "ui/CGUIStaticTextWindow.h"

#include "platform/TextCodePage.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

#include <cstdarg>

void CGUIStaticTextWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos,
                                  const std::u16string& strText, const CGUIFont* pFont)
{
    Attach(pParent, ptPos);
    m_strText = strText;
    m_pFont = pFont;
    // The wrap width is not reset here, so one set before Create still applies.
    m_bShadow = false;
    m_bOutline = false;
    m_bSizeKnown = false;
}

void CGUIStaticTextWindow::SetText(const std::u16string& strText)
{
    // Setting the same text every frame costs a comparison and keeps the measured size.
    if (strText == m_strText)
        return;
    m_strText = strText;
    m_bSizeKnown = false;
}

void CGUIStaticTextWindow::SetTextFormat(const char16_t* pszFormat, ...)
{
    if (pszFormat == nullptr)
        return;
    va_list args;
    va_start(args, pszFormat);
    std::u16string strText = Platform::FormatWideV(pszFormat, args, MAX_FORMATTED);
    va_end(args);
    // Goes through the virtual SetText, so an override sees formatted texts too.
    SetText(strText);
}

void CGUIStaticTextWindow::SetWrapWidth(int32_t nWidth)
{
    if (nWidth == m_nWrapWidth)
        return;
    m_nWrapWidth = nWidth;
    m_bSizeKnown = false;
}

void CGUIStaticTextWindow::SetFont(const CGUIFont* pFont)
{
    m_pFont = pFont;
    m_bSizeKnown = false;
}

void CGUIStaticTextWindow::GetTextSize(int32_t& nWidth, int32_t& nHeight)
{
    if (!m_bSizeKnown)
    {
        m_nTextWidth = 0;
        m_nTextHeight = 0;
        if (m_pFont != nullptr && m_nWrapWidth > 0)
        {
            // A wrapped text is as wide as its wrap width even when its lines are shorter; only
            // the height is measured.
            m_nTextWidth = m_nWrapWidth;
            if (g_pGUIManager != nullptr)
                g_pGUIManager->DrawWrappedText(SRect{0, 0, m_nWrapWidth, 0}, m_strText, *m_pFont, m_dwColor,
                                               gtmJUSTIFY, &m_nTextHeight);
        }
        else if (m_pFont != nullptr)
        {
            const SGUITextSize size = m_pFont->MeasureText(m_strText);
            m_nTextWidth = size.m_nWidth;
            m_nTextHeight = size.m_nHeight;
            // The height the block takes as it is drawn at that width (an empty line takes a whole
            // line's height there), so that a frame fitted to the window holds all of it.
            if (g_pGUIManager != nullptr && m_nTextWidth > 0)
                g_pGUIManager->DrawWrappedText(SRect{0, 0, m_nTextWidth, 0}, m_strText, *m_pFont, m_dwColor,
                                               gtmJUSTIFY, &m_nTextHeight);
        }
        // Without a font the size is kept as 0 by 0.
        m_bSizeKnown = true;
    }
    nWidth = m_nTextWidth;
    nHeight = m_nTextHeight;
}

void CGUIStaticTextWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    int32_t nWidth = 0, nHeight = 0;
    GetTextSize(nWidth, nHeight);
    if (m_bShadow || m_bOutline)
    {
        // Added outside the kept size, so the two public flags can change without a new
        // measurement: 100 by 12 becomes 102 by 14, also with both flags set.
        nWidth += 2;
        nHeight += 2;
    }
    ptTopLeft = m_ptPos;
    // Both corners carry the same anchor, so a change of the parent's size can move the window but
    // not stretch it.
    ptBottomRight = SAnchoredPoint{m_ptPos.m_nX + nWidth, m_ptPos.m_nY + nHeight, m_ptPos.m_nAnchor};
}

void CGUIStaticTextWindow::Draw()
{
    if (m_strText.empty() || m_pFont == nullptr || g_pGUIManager == nullptr)
        return;
    g_pGUIManager->DrawText(GetScreenClientRect(), m_strText, *m_pFont, m_dwColor, m_bShadow, m_bOutline);
}
