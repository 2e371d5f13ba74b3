// The console's text: the line store with its word carry-over, the open/close slide and drawing.

#include "core/CConsole.h"

#include "core/CConsoleHost.h"
#include "core/CConsoleRenderer.h"
#include "platform/TextCodePage.h"

#include <cstring>
#include <string>

namespace
{

// Cursor glyphs of the debug font.
constexpr char CURSOR_INSERT = static_cast<char>(0xFA);
constexpr char CURSOR_OVERWRITE = static_cast<char>(0xFC);

// Screen layout of the debug-font console, in pixels.
constexpr int LEFT = 20;
constexpr int COLUMN_PITCH = 10;
constexpr int BOTTOM = 365;
constexpr int ROW_PITCH = 15;

// How fast the console slides per second of frame time: every transition ends at the next update.
constexpr float SLIDE_SPEED = 100000000.0f;

void AppendChar(CStr& str, char c)
{
    str.Insert(str.GetLength(), c);
}

char LastChar(const CStr& str)
{
    return str.IsEmpty() ? '\0' : str.GetAt(str.GetLength() - 1);
}

} // namespace

uint32_t CConsole::GetAttributeColor(uint8_t nAttribute)
{
    uint32_t nRedGreen = nAttribute;
    uint32_t nBlue = 0;
    switch (nAttribute)
    {
    case 1:
        nRedGreen = 200;
        break;
    case 2:
        nRedGreen = 170;
        nBlue = 255;
        break;
    case 3:
        nRedGreen = 168;
        break;
    case 4:
    case 16:
    case 18:
        nRedGreen = 210;
        break;
    case 5:
    case 7:
    case 14:
        nRedGreen = 0;
        break;
    case 6:
    case 8:
        nRedGreen = 0;
        nBlue = 140;
        break;
    case 9:
    case 11:
        nRedGreen = 140;
        break;
    case 10:
    case 12:
        nRedGreen = 140;
        nBlue = 140;
        break;
    case 13:
    case 15:
        nRedGreen = 0;
        nBlue = 210;
        break;
    case 17:
    case 19:
        nRedGreen = 210;
        nBlue = 210;
        break;
    default:
        break;
    }
    return 0xFF000000u | (nRedGreen << 16) | (nRedGreen << 8) | nBlue;
}

void CConsole::Print(const char* pszText)
{
    if (pszText == nullptr)
        return;
    const int nLength = static_cast<int>(std::strlen(pszText));
    const std::string sColors(static_cast<size_t>(nLength), static_cast<char>(CONSOLE_ATTR_NORMAL));
    AddChars(pszText, reinterpret_cast<const uint8_t*>(sColors.data()), nLength);
}

void CConsole::PrintColored(const CStr& strText, uint8_t nAttribute)
{
    const std::string sColors(static_cast<size_t>(strText.GetLength()), static_cast<char>(nAttribute));
    AddChars(strText.GetString(), reinterpret_cast<const uint8_t*>(sColors.data()), strText.GetLength());
}

void CConsole::PrintRemoteText(const CStr& strText)
{
    // Shown as it stands: text from another player is never tokenized or run.
    Print(strText);
}

void CConsole::AddText(const CStr& strText, const CStr& strColors)
{
    std::string sColors(strColors.GetView());
    // A short colour string is filled with the normal colour rather than read past.
    sColors.resize(static_cast<size_t>(strText.GetLength()), static_cast<char>(CONSOLE_ATTR_NORMAL));
    AddChars(strText.GetString(), reinterpret_cast<const uint8_t*>(sColors.data()), strText.GetLength());
}

void CConsole::StartLine()
{
    if (m_aLines.GetSize() >= m_nMaxLines)
    {
        delete m_aLines.RemoveAt(m_aLines.GetSize() - 1);
        delete m_aLineColors.RemoveAt(m_aLineColors.GetSize() - 1);
    }
    m_aLines.InsertAt(0, new CStr);
    m_aLineColors.InsertAt(0, new CStr);
}

void CConsole::AddChars(const char* pText, const uint8_t* pColors, int nLength)
{
    // New output always scrolls the view to the newest line.
    m_nScroll = 0;
    if (m_aLines.GetSize() == 0 || LastChar(*m_aLines[0]) == '\n' || m_aLines[0]->GetLength() >= m_nWidth)
        StartLine();

    for (int i = 0; i < nLength; ++i)
    {
        const char c = pText[i];
        const char a = static_cast<char>(pColors[i]);
        CStr& strLine = *m_aLines[0];
        CStr& strColors = *m_aLineColors[0];
        if (strLine.GetLength() < m_nWidth)
        {
            AppendChar(strLine, c);
            AppendChar(strColors, a);
            if (c == '\n')
                StartLine();
            continue;
        }

        // The line is full.
        if (c == '\n' || c == ' ')
        {
            AppendChar(strLine, '\n');
            AppendChar(strColors, static_cast<char>(CONSOLE_ATTR_NORMAL));
            StartLine();
            continue;
        }
        if (LastChar(strLine) == ' ')
        {
            AppendChar(strLine, '\n');
            AppendChar(strColors, static_cast<char>(CONSOLE_ATTR_NORMAL));
            StartLine();
            AppendChar(*m_aLines[0], c);
            AppendChar(*m_aLineColors[0], a);
            continue;
        }
        int nLastSpace = strLine.GetLength() - 1;
        while (nLastSpace >= 0 && strLine.GetAt(nLastSpace) != ' ')
            --nLastSpace;
        int nWordEnd = i;
        while (nWordEnd < nLength && pText[nWordEnd] != ' ' && pText[nWordEnd] != '\n')
            ++nWordEnd;
        if (nLastSpace >= 0 && nWordEnd - i <= nLastSpace)
        {
            // Carry the word over: its start moves to a new line and leaves spaces behind, so the
            // old line keeps its length and gets no line feed.
            CStr strWord = strLine.SubString(nLastSpace + 1, strLine.GetLength());
            CStr strWordColors = strColors.SubString(nLastSpace + 1, strColors.GetLength());
            for (int j = nLastSpace + 1; j < strLine.GetLength(); ++j)
            {
                strLine.SetAt(j, ' ');
                strColors.SetAt(j, static_cast<char>(CONSOLE_ATTR_NORMAL));
            }
            StartLine();
            *m_aLines[0] = strWord;
            *m_aLineColors[0] = strWordColors;
            AppendChar(*m_aLines[0], c);
            AppendChar(*m_aLineColors[0], a);
            continue;
        }
        // No space to break at, or a word too long to carry: cut it here.
        AppendChar(strLine, '\n');
        AppendChar(strColors, static_cast<char>(CONSOLE_ATTR_NORMAL));
        StartLine();
        AppendChar(*m_aLines[0], c);
        AppendChar(*m_aLineColors[0], a);
    }
}

void CConsole::Open()
{
    if (m_nState != STATE_OPEN && m_nState != STATE_OPENING)
        m_nState = STATE_OPENING;
    m_pHost->SetKeyCallback(this);
}

void CConsole::Close()
{
    if (m_nState != STATE_CLOSED)
        m_nState = STATE_CLOSING;
    m_pHost->SetKeyCallback(nullptr);
}

void CConsole::Update()
{
    const float fStep = SLIDE_SPEED * m_pHost->GetFrameTime();
    if (m_nState == STATE_OPENING)
    {
        m_fSlide += fStep;
        if (m_fSlide >= 1.0f)
        {
            m_fSlide = 1.0f;
            m_nState = STATE_OPEN;
        }
    }
    else if (m_nState == STATE_CLOSING)
    {
        m_fSlide -= fStep;
        if (m_fSlide <= 0.0f)
        {
            m_fSlide = 0.0f;
            m_nState = STATE_CLOSED;
        }
    }
}

void CConsole::KeyCallback(uint32_t nVirtualKey, uint32_t nScanCode, uint32_t nChar, bool bDown,
                           bool /*bRepeat*/, void* pUser)
{
    // Auto-repeats count as presses; releases are ignored.
    if (!bDown || pUser == nullptr)
        return;
    if (nVirtualKey == 0)
        static_cast<CConsole*>(pUser)->OnChar(static_cast<char16_t>(nChar));
    else
        static_cast<CConsole*>(pUser)->OnKey(nVirtualKey, nScanCode);
}

void CConsole::Render()
{
    if (m_nState == STATE_CLOSED || m_pRenderer == nullptr)
        return;

    // A trailing empty line is what a finished line leaves behind; it is not shown.
    if (m_aLines.GetSize() > 0 && m_aLines[0]->IsEmpty())
    {
        delete m_aLines.RemoveAt(0);
        delete m_aLineColors.RemoveAt(0);
    }

    int nChatX = 0, nChatY = 0;
    const bool bNetwork = m_pHost->IsNetworkGame();
    if (bNetwork && m_pRenderer->GetChatOrigin(nChatX, nChatY))
        RenderChatFont(nChatX, nChatY);
    else
        RenderDebugFont();
}

// Calls draw(row, column, character, attribute) for every character to show.
template <typename TDraw>
static void ForEachConsoleCell(const CStr& strInput, const CStr& strInputColors, int nCursor,
                               int nCursorColumn, const CDynArray<CStr*>& aLines,
                               const CDynArray<CStr*>& aLineColors, int nScroll, int nWidth, int nRows,
                               char cCursor, TDraw draw)
{
    draw(0, 0, '>', CONSOLE_ATTR_PROMPT);
    int nStart = nCursor - nCursorColumn;
    if (nStart < 0)
        nStart = 0;
    for (int k = 0; k < nWidth - 1 && nStart + k < strInput.GetLength(); ++k)
        draw(0, k + 1, strInput.GetAt(nStart + k), static_cast<uint8_t>(strInputColors.GetAt(nStart + k)));
    for (int nRow = 1; nRow <= nRows; ++nRow)
    {
        const int nLine = nScroll + nRow - 1;
        if (nLine < 0 || nLine >= aLines.GetSize())
            break;
        const CStr& strLine = *aLines[nLine];
        const CStr& strColors = *aLineColors[nLine];
        for (int k = 0; k < nWidth && k < strLine.GetLength(); ++k)
            draw(nRow, k, strLine.GetAt(k), static_cast<uint8_t>(strColors.GetAt(k)));
    }
    draw(0, nCursorColumn + 1, cCursor, CONSOLE_ATTR_NORMAL);
}

void CConsole::RenderDebugFont()
{
    CConsoleRenderer* pRenderer = m_pRenderer;
    const char cCursor = m_pHost->IsNetworkGame() ? '|' : (m_bInsert != 0 ? CURSOR_INSERT : CURSOR_OVERWRITE);
    pRenderer->BeginConsole();
    ForEachConsoleCell(m_strInput, m_strInputColors, m_nCursor, m_nCursorColumn, m_aLines, m_aLineColors,
                       m_nScroll, m_nWidth, VISIBLE_ROWS, cCursor,
                       [pRenderer](int nRow, int nColumn, char c, uint8_t nAttribute)
                       {
                           if (c == ' ' || c == '\n')
                               return;
                           pRenderer->DrawDebugChar(LEFT + COLUMN_PITCH * nColumn, BOTTOM - ROW_PITCH * nRow,
                                                    GetAttributeColor(nAttribute), c);
                       });
    pRenderer->EndConsole();
}

void CConsole::RenderChatFont(int nChatX, int nChatY)
{
    CConsoleRenderer* pRenderer = m_pRenderer;
    int nWidthW = 0, nHeightW = 0;
    pRenderer->GetGlyphSize(u'W', nWidthW, nHeightW);
    const int nPitch = nWidthW * 2 / 3;
    pRenderer->BeginConsole();
    ForEachConsoleCell(m_strInput, m_strInputColors, m_nCursor, m_nCursorColumn, m_aLines, m_aLineColors,
                       m_nScroll, m_nWidth, VISIBLE_ROWS, '|',
                       [&](int nRow, int nColumn, char c, uint8_t nAttribute)
                       {
                           if (c == ' ' || c == '\n')
                               return;
                           const char16_t w = Platform::CodePageToWide(static_cast<unsigned char>(c));
                           int nGlyphWidth = 0, nGlyphHeight = 0;
                           pRenderer->GetGlyphSize(w, nGlyphWidth, nGlyphHeight);
                           // Each character is centred in its column; row 0 lies below the chat
                           // position, the output rows above it.
                           pRenderer->DrawFontChar(nChatX + nColumn * nPitch + (nPitch - nGlyphWidth) / 2,
                                                   nChatY - nHeightW * (nRow - 1),
                                                   GetAttributeColor(nAttribute), w);
                       });
    pRenderer->EndConsole();
}
