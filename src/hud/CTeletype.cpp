#include "hud/CTeletype.h"

#include "platform/TextCodePage.h"

void CTeletype::Create(CGUIWindow* pParent, const CGUIFont* pFont)
{
    SAnchoredPoint pt;
    pt.m_nX = 12;
    pt.m_nY = 40;
    CGUIStaticTextWindow::Create(pParent, pt, std::u16string(), pFont);
    m_bShadow = true;
    m_bMouseTransparent = true;
}

void CTeletype::AddLine(const std::u16string& strText, const std::string& strSpeaker, float fSeconds)
{
    std::u16string strLine = Platform::NarrowToWide(strSpeaker);
    if (!strLine.empty())
        strLine += u": ";
    strLine += strText;
    if (m_aLines.size() == MAX_LINES)
        m_aLines.erase(m_aLines.begin());
    m_aLines.push_back({std::move(strLine), fSeconds});
    Compose();
}

void CTeletype::Update(float fSeconds)
{
    CGUIStaticTextWindow::Update(fSeconds);
    const size_t nBefore = m_aLines.size();
    for (SLine& line : m_aLines)
        line.m_fLeft -= fSeconds;
    std::erase_if(m_aLines, [](const SLine& line) { return line.m_fLeft <= 0.0f; });
    if (m_aLines.size() != nBefore)
        Compose();
}

void CTeletype::Compose()
{
    std::u16string strText;
    for (const SLine& line : m_aLines)
    {
        if (!strText.empty())
            strText += u'\n';
        strText += line.m_strText;
    }
    SetText(strText);
}
