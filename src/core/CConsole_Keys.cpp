// The console's input line: keys, editing, the history, completion and highlighting.

#include "core/CConsole.h"

#include "core/CConsoleHost.h"
#include "core/CConsoleReader.h"
#include "core/CSettings.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace
{

const char* const HISTORY_KEY = "Debug/Console/History%d";

// Lines scrolled by Page Up and Page Down.
constexpr int PAGE_LINES = 11;

bool StartsWithNoCase(const char* pszText, const CStr& strPrefix)
{
    for (int i = 0; i < strPrefix.GetLength(); ++i)
    {
        const char c = pszText[i];
        if (c == '\0' || std::tolower(static_cast<unsigned char>(c)) !=
                             std::tolower(static_cast<unsigned char>(strPrefix.GetAt(i))))
            return false;
    }
    return true;
}

int CommonPrefixNoCase(const char* a, const char* b)
{
    int n = 0;
    while (a[n] != '\0' && b[n] != '\0' &&
           std::tolower(static_cast<unsigned char>(a[n])) == std::tolower(static_cast<unsigned char>(b[n])))
        ++n;
    return n;
}

bool IsTypeable(char c)
{
    return std::isgraph(static_cast<unsigned char>(c)) || c == ' ';
}

// The line's text with [nStart, nEnd) replaced.
CStr Splice(const CStr& str, int nStart, int nEnd, const std::string& sInsert)
{
    std::string s(str.GetView());
    s.replace(static_cast<size_t>(nStart), static_cast<size_t>(nEnd - nStart), sInsert);
    return CStr(s.c_str());
}

} // namespace

bool CConsole::IsCtrlDown() const
{
    return m_pHost->IsKeyDown(Platform::VK_CONTROL);
}

bool CConsole::IsShiftDown() const
{
    return m_pHost->IsKeyDown(Platform::VK_SHIFT);
}

void CConsole::OnKey(uint32_t nVirtualKey, uint32_t nScanCode)
{
    const bool bCtrl = IsCtrlDown();
    const bool bShift = IsShiftDown();
    const int nLength = m_strInput.GetLength();
    switch (nVirtualKey)
    {
    case Platform::VK_BACK:
        if (bCtrl)
        {
            const int nStart = FindWordStartBefore(m_nCursor);
            const int nDelta = m_nCursor - nStart;
            DeleteInput(nStart, m_nCursor);
            m_nCursor = nStart;
            MoveColumnBack(nDelta);
        }
        else if (m_nCursor > 0)
        {
            DeleteInput(m_nCursor - 1, m_nCursor);
            --m_nCursor;
            // The column stays inside the visible part even when the line is longer than it.
            if (--m_nCursorColumn <= 0)
                m_nCursorColumn = m_nCursor < m_nWidth - 1 ? m_nCursor : m_nWidth - 1;
        }
        break;
    case Platform::VK_DELETE:
        if (bCtrl)
            DeleteInput(m_nCursor, FindWordStartAfter(m_nCursor));
        else if (m_nCursor < nLength)
            DeleteInput(m_nCursor, m_nCursor + 1);
        break;
    case Platform::VK_LEFT:
        if (bCtrl)
        {
            const int nStart = FindWordStartBefore(m_nCursor);
            const int nDelta = m_nCursor - nStart;
            m_nCursor = nStart;
            MoveColumnBack(nDelta);
        }
        else if (m_nCursor > 0)
        {
            --m_nCursor;
            MoveColumnBack(1);
        }
        break;
    case Platform::VK_RIGHT:
        if (m_nCursor >= nLength)
            Complete(bCtrl);
        else if (bCtrl)
        {
            const int nNext = FindWordStartAfter(m_nCursor);
            MoveColumnForward(nNext - m_nCursor);
            m_nCursor = nNext;
        }
        else
        {
            ++m_nCursor;
            MoveColumnForward(1);
        }
        break;
    case Platform::VK_HOME:
        if (bCtrl)
            m_nScroll = m_aLines.GetSize() - VISIBLE_ROWS > 0 ? m_aLines.GetSize() - VISIBLE_ROWS : 0;
        else
            m_nCursor = m_nCursorColumn = 0;
        break;
    case Platform::VK_END:
        if (bCtrl)
            m_nScroll = 0;
        else
        {
            MoveColumnForward(nLength - m_nCursor);
            m_nCursor = nLength;
        }
        break;
    case Platform::VK_UP:
        if (bCtrl)
            ScrollBy(1);
        else
            HistoryBack();
        break;
    case Platform::VK_DOWN:
        if (bCtrl)
        {
            if (m_nScroll > 0)
                --m_nScroll;
        }
        else
            HistoryForward();
        break;
    case Platform::VK_PRIOR:
        ScrollBy(PAGE_LINES);
        break;
    case Platform::VK_NEXT:
        m_nScroll = m_nScroll - PAGE_LINES > 0 ? m_nScroll - PAGE_LINES : 0;
        break;
    case Platform::VK_TAB:
        Complete(bCtrl);
        break;
    case Platform::VK_SPACE:
        if (bCtrl)
            Complete(true);
        else
            TypeKey(nVirtualKey, nScanCode, bShift, bCtrl);
        break;
    case Platform::VK_INSERT:
        if (bShift)
            Paste();
        else
            m_bInsert = m_bInsert != 0 ? 0 : 1;
        break;
    case 'V':
        if (bCtrl)
            Paste();
        else
            TypeKey(nVirtualKey, nScanCode, bShift, bCtrl);
        break;
    case Platform::VK_RETURN:
        OnEnter();
        break;
    case Platform::VK_ESCAPE:
    case Platform::VK_OEM_3:
        Close();
        break;
    default:
        TypeKey(nVirtualKey, nScanCode, bShift, bCtrl);
        break;
    }
    HighlightCommand();
}

void CConsole::TypeKey(uint32_t nVirtualKey, uint32_t nScanCode, bool bShift, bool bCtrl)
{
    const bool bAlt = m_pHost->IsKeyDown(Platform::VK_MENU);
    TypeChar(m_pHost->TranslateKey(nVirtualKey, nScanCode, bShift, bCtrl, bAlt));
}

void CConsole::OnChar(char16_t nChar)
{
    if (nChar < 0x20 || nChar == 0x7F)
        return; // control characters come with their keys (Enter, Backspace, Tab, Ctrl+letter)
    // A character the code page lacks is not typed (it would come out as '?').
    const char c = Platform::WideToCodePage(nChar);
    if (c == '?' && nChar != u'?')
        return;
    TypeChar(c);
    HighlightCommand();
}

void CConsole::TypeChar(char c)
{
    if (c == '\0')
        return;
    // In a chat line any character the chat font can draw may be typed.
    if (!IsTypeable(c) && !(m_pHost->IsNetworkGame() &&
                            m_pHost->HasFontGlyph(Platform::CodePageToWide(static_cast<unsigned char>(c)))))
        return;
    InsertText(std::string(1, c));
}

void CConsole::InsertText(const std::string& sText)
{
    if (sText.empty())
        return;
    const int nCount = static_cast<int>(sText.size());
    const std::string sColors(sText.size(), static_cast<char>(CONSOLE_ATTR_NORMAL));
    // Insert mode, or at the end of the line: insert; else overwrite, appending what runs past the end.
    const int nReplace = m_bInsert != 0 ? 0 : std::min(nCount, m_strInput.GetLength() - m_nCursor);
    m_strInput = Splice(m_strInput, m_nCursor, m_nCursor + nReplace, sText);
    m_strInputColors = Splice(m_strInputColors, m_nCursor, m_nCursor + nReplace, sColors);
    m_nCursor += nCount;
    MoveColumnForward(nCount);
}

void CConsole::Paste()
{
    CStr strClipboard;
    if (!m_pHost->GetClipboardText(strClipboard))
        return;
    // Only what could be typed: line breaks and other control characters are skipped.
    std::string sText;
    for (int i = 0; i < strClipboard.GetLength(); ++i)
        if (IsTypeable(strClipboard.GetAt(i)))
            sText += strClipboard.GetAt(i);
    InsertText(sText);
}

void CConsole::DeleteInput(int nStart, int nEnd)
{
    if (nStart < 0)
        nStart = 0;
    if (nEnd > m_strInput.GetLength())
        nEnd = m_strInput.GetLength();
    if (nStart >= nEnd)
        return;
    m_strInput = Splice(m_strInput, nStart, nEnd, std::string());
    m_strInputColors = Splice(m_strInputColors, nStart, nEnd, std::string());
}

int CConsole::FindWordStartBefore(int nPos)
{
    CConsoleReader reader(m_strInput);
    int nStart = 0;
    while (NextToken(reader) != TOKEN_END && m_nTokenStart < nPos)
        nStart = m_nTokenStart;
    return nStart;
}

int CConsole::FindWordStartAfter(int nPos)
{
    CConsoleReader reader(m_strInput);
    while (NextToken(reader) != TOKEN_END)
        if (m_nTokenStart > nPos)
            return m_nTokenStart;
    return m_strInput.GetLength();
}

void CConsole::MoveColumnBack(int nDelta)
{
    m_nCursorColumn -= nDelta;
    // Reaching the left edge scrolls the view back a quarter of a line, as far as the text goes.
    if (m_nCursorColumn <= 0)
    {
        const int nQuarter = (m_nWidth - 1) / 4;
        m_nCursorColumn = m_nCursor < nQuarter ? m_nCursor : nQuarter;
    }
}

void CConsole::MoveColumnForward(int nDelta)
{
    if (nDelta < 0)
    {
        MoveColumnBack(-nDelta);
        return;
    }
    m_nCursorColumn += nDelta;
    if (m_nCursorColumn > m_nWidth - 1)
        m_nCursorColumn = m_nWidth - 1;
}

void CConsole::ScrollBy(int nDelta)
{
    const int nMax = m_aLines.GetSize() - VISIBLE_ROWS;
    m_nScroll += nDelta;
    if (m_nScroll > nMax)
        m_nScroll = nMax;
    if (m_nScroll < 0)
        m_nScroll = 0;
}

void CConsole::OnEnter()
{
    for (int i = 0; i < m_strInputColors.GetLength(); ++i)
        if (static_cast<uint8_t>(m_strInputColors.GetAt(i)) != CONSOLE_ATTR_NAME)
            m_strInputColors.SetAt(i, static_cast<char>(CONSOLE_ATTR_NORMAL));

    const CStr strLine = m_strInput;
    AddText(CStr(">") + strLine + "\n", CStr(static_cast<char>(CONSOLE_ATTR_PROMPT)) + m_strInputColors +
                                            CStr(static_cast<char>(CONSOLE_ATTR_NORMAL)));
    if (m_pHost->IsNetworkGame())
        RunNetworkLine(strLine);
    else
        Execute(strLine.GetString());

    // Parse errors too: the line is kept for correcting.
    if (!strLine.IsEmpty())
        EnterHistory(strLine);
    m_strInput.Empty();
    m_strInputColors.Empty();
    m_nCursor = m_nCursorColumn = 0;
}

void CConsole::RunNetworkLine(const CStr& strLine)
{
    m_pHost->SendChat(strLine);
    // Only the local player's own "cheat ..." lines run, and only here on this machine.
    const bool bCheat =
        strLine.GetLength() >= 5 && strLine.SubString(0, 5).EqualNoCase(CStr("cheat")) &&
        (strLine.GetLength() == 5 || std::isspace(static_cast<unsigned char>(strLine.GetAt(5))));
    if (!bCheat)
        return;
    const CStr strCommand = strLine.SubString(6, strLine.GetLength());
    const CStr strSaved = m_strInput;
    m_strInput = strCommand;
    Execute(strCommand.GetString());
    m_strInput = strSaved;
}

void CConsole::EnterHistory(const CStr& strLine)
{
    m_bBrowsing = 0;
    if (m_aHistory.GetSize() > 1 && *m_aHistory[1] == strLine)
        return;
    if (m_aHistory.GetSize() >= MAX_HISTORY)
        delete m_aHistory.RemoveAt(m_aHistory.GetSize() - 1);
    m_aHistory.InsertAt(1, new CStr(strLine));
    SaveHistory();
}

void CConsole::LoadHistory()
{
    if (m_pSettings == nullptr)
        return;
    for (int i = 0; i < SAVED_HISTORY && m_aHistory.GetSize() < MAX_HISTORY; ++i)
    {
        const CStr strLine = m_pSettings->GetString(FormatString(HISTORY_KEY, i).c_str(), "");
        if (!strLine.IsEmpty())
            m_aHistory.Add(new CStr(strLine));
    }
}

void CConsole::SaveHistory()
{
    if (m_pSettings == nullptr)
        return;
    for (int i = 0; i < SAVED_HISTORY; ++i)
        m_pSettings->SetString(FormatString(HISTORY_KEY, i).c_str(),
                               i + 1 < m_aHistory.GetSize() ? m_aHistory[i + 1]->GetString() : "");
}

void CConsole::HistoryBack()
{
    const int nSize = m_aHistory.GetSize();
    if (m_bBrowsing == 0)
    {
        if (nSize <= 1)
            return;
        *m_aHistory[0] = m_strInput;
        m_bBrowsing = 1;
        m_nHistoryIndex = 1;
        ShowHistoryElement(1);
        return;
    }
    if (m_nHistoryIndex < nSize)
        ++m_nHistoryIndex;
    if (m_nHistoryIndex >= nSize)
    {
        // Past the oldest line: an empty input.
        m_strInput.Empty();
        m_strInputColors.Empty();
        m_nCursor = m_nCursorColumn = 0;
    }
    else
        ShowHistoryElement(m_nHistoryIndex);
}

void CConsole::HistoryForward()
{
    if (m_bBrowsing == 0)
        return;
    if (--m_nHistoryIndex <= 0)
    {
        m_bBrowsing = 0;
        ShowHistoryElement(0);
    }
    else
        ShowHistoryElement(m_nHistoryIndex);
}

void CConsole::ShowHistoryElement(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_aHistory.GetSize())
        return;
    m_strInput = *m_aHistory[nIndex];
    m_strInputColors =
        std::string(static_cast<size_t>(m_strInput.GetLength()), static_cast<char>(CONSOLE_ATTR_NORMAL))
            .c_str();
    m_nCursor = m_strInput.GetLength();
    m_nCursorColumn = m_nCursor < m_nWidth - 1 ? m_nCursor : m_nWidth - 1;
}

void CConsole::Complete(bool bList)
{
    const CStr strBefore = m_strInput.SubString(0, m_nCursor);
    CConsoleReader reader(strBefore);
    bool bEntryBefore = false;
    int nLastType = TOKEN_END;
    int nLastStart = 0, nLastEnd = 0;
    CStr strWord;
    for (int nType = NextToken(reader); nType != TOKEN_END; nType = NextToken(reader))
    {
        // An entry name before the word makes the word an argument: unit types are offered then.
        if (nLastType == TOKEN_ENTRY)
            bEntryBefore = true;
        nLastType = nType;
        nLastStart = m_nTokenStart;
        nLastEnd = reader.GetPos();
        strWord = m_strToken;
    }
    if (!(nLastType == TOKEN_WORD || (nLastType == TOKEN_ENTRY && nLastEnd == m_nCursor)))
        return;

    CDynArray<const char*> aCandidates(10);
    if (bEntryBefore)
    {
        for (int i = 0; i < m_pHost->GetUnitTypeCount(); ++i)
        {
            const char* pszName = m_pHost->GetUnitTypeName(i);
            if (pszName != nullptr && StartsWithNoCase(pszName, strWord))
                aCandidates.Add(pszName);
        }
    }
    else
    {
        for (const SConsoleEntry* pEntry : m_aEntries)
            if (IsListed(pEntry) && StartsWithNoCase(pEntry->m_strName.GetString(), strWord))
                aCandidates.Add(pEntry->m_strName.GetString());
    }
    if (aCandidates.GetSize() == 0)
        return;

    std::string sCommon(aCandidates[0]);
    for (int i = 1; i < aCandidates.GetSize(); ++i)
        sCommon.resize(static_cast<size_t>(CommonPrefixNoCase(sCommon.c_str(), aCandidates[i])));
    const bool bSingle = aCandidates.GetSize() == 1;

    if (bList && !bSingle)
    {
        Print("\n");
        for (int i = 0; i < aCandidates.GetSize(); ++i)
        {
            if (i < 9)
                PrintColored(CStr(static_cast<char>('1' + i)), CONSOLE_ATTR_NUMBER);
            else
                Print(" ");
            PrintColored(CStr(" ") + aCandidates[i] + "\n", CONSOLE_ATTR_NAME);
        }
    }

    const int nWordLength = strWord.GetLength();
    std::string sInsert = sCommon;
    if (bSingle)
        sInsert += ' ';
    std::string sColors(sInsert.size(), static_cast<char>(CONSOLE_ATTR_COMPLETED));
    for (size_t i = 0; i < sColors.size() && static_cast<int>(i) < nWordLength; ++i)
        sColors[i] = static_cast<char>(CONSOLE_ATTR_NORMAL);
    const int nWordEnd = nLastStart + nWordLength;
    m_strInput = Splice(m_strInput, nLastStart, nWordEnd, sInsert);
    m_strInputColors = Splice(m_strInputColors, nLastStart, nWordEnd, sColors);
    const int nNewCursor = nLastStart + static_cast<int>(sInsert.size());
    MoveColumnForward(nNewCursor - m_nCursor);
    m_nCursor = nNewCursor;
}

void CConsole::HighlightCommand()
{
    for (int i = 0; i < m_strInputColors.GetLength(); ++i)
        if (static_cast<uint8_t>(m_strInputColors.GetAt(i)) == CONSOLE_ATTR_NAME)
            m_strInputColors.SetAt(i, static_cast<char>(CONSOLE_ATTR_NORMAL));

    CConsoleReader reader(m_strInput);
    for (int nType = NextToken(reader); nType != TOKEN_END; nType = NextToken(reader))
    {
        if (nType != TOKEN_ENTRY)
            continue;
        // A name inside quotes is text, not a command.
        bool bSingle = false, bDouble = false;
        for (int i = 0; i < m_nTokenStart; ++i)
        {
            const char c = m_strInput.GetAt(i);
            if (c == '\'' && !bDouble)
                bSingle = !bSingle;
            else if (c == '"' && !bSingle)
                bDouble = !bDouble;
        }
        if (!bSingle && !bDouble)
        {
            const CStr& strName = m_pTokenEntry->m_strName;
            for (int i = 0; i < strName.GetLength(); ++i)
            {
                m_strInput.SetAt(m_nTokenStart + i, strName.GetAt(i));
                m_strInputColors.SetAt(m_nTokenStart + i, static_cast<char>(CONSOLE_ATTR_NAME));
            }
        }
        return;
    }
}
