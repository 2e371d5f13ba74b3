#include "core/CParamFile.h"

#include "core/CVector3.h"
#include "core/Scramble.h"
#include "core/TextValues.h"

#include <cstring>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool EqualNoCase(const char* pLeft, const char* pRight)
{
    for (;; ++pLeft, ++pRight)
    {
        const char l = (*pLeft >= 'A' && *pLeft <= 'Z') ? char(*pLeft - 'A' + 'a') : *pLeft;
        const char r = (*pRight >= 'A' && *pRight <= 'Z') ? char(*pRight - 'A' + 'a') : *pRight;
        if (l != r)
            return false;
        if (l == '\0')
            return true;
    }
}

// The first c with an even number of double quotes before it, that is outside any quoted text.
char* FindOutsideQuotes(char* pText, char c)
{
    bool bInQuotes = false;
    for (char* p = pText; *p != '\0'; ++p)
    {
        if (*p == '"')
            bInQuotes = !bInQuotes;
        else if (*p == c && !bInQuotes)
            return p;
    }
    return nullptr;
}

// Copies [pBegin, pEnd) without the blanks and tabs at both ends into pOut (which holds the whole
// line, so the copy always fits).
void CopyTrimmed(char* pOut, const char* pBegin, const char* pEnd)
{
    while (pBegin < pEnd && IsBlank(*pBegin))
        ++pBegin;
    while (pEnd > pBegin && IsBlank(pEnd[-1]))
        --pEnd;
    std::memcpy(pOut, pBegin, size_t(pEnd - pBegin));
    pOut[pEnd - pBegin] = '\0';
}
} // namespace

CParamFile::~CParamFile()
{
    Close();
}

bool CParamFile::Open(const char* pPath, const char* pHeader, bool bWrite)
{
    Close();
    m_sPath = pPath;
    m_bNextLine = true;
    if (pPath == nullptr || pHeader == nullptr)
        return false;
    if (bWrite)
    {
        if (!m_File.Open(pPath, CBinaryFile::OPEN_WRITE) || !m_File.Printf("%s\n", pHeader))
        {
            m_File.Close();
            return false;
        }
        m_bOpen = true;
        return true;
    }

    if (!m_File.Open(pPath, CBinaryFile::OPEN_READ))
        return false;
    if (!ReadHeader(pHeader))
    {
        // Not the plain header: a scrambled file starts with "==" and holds it after unscrambling.
        char aMarker[SCRAMBLED_FILE_MARKER_LENGTH];
        if (!m_File.Seek(0) || !m_File.Read(aMarker, sizeof(aMarker)) ||
            !IsScrambledText(aMarker, sizeof(aMarker)))
        {
            m_File.Close();
            return false;
        }
        m_bScrambled = true;
        // The key count starts at the byte after the marker, whatever this object read before.
        m_nKeyPos = 0;
        if (!ReadHeader(pHeader))
        {
            m_File.Close();
            m_bScrambled = false;
            return false;
        }
    }
    m_bOpen = true;
    m_bValid = true;
    return true;
}

void CParamFile::Close()
{
    m_File.Close();
    m_bOpen = false;
    m_bValid = false;
    m_bScrambled = false;
}

bool CParamFile::ReadHeader(const char* pHeader)
{
    return ReadLine() && std::strcmp(m_szLine, pHeader) == 0;
}

bool CParamFile::ReadLine()
{
    if (m_bScrambled)
        return ReadScrambledLine();
    if (!m_File.ReadLine(m_sCurrentLine))
        return false;
    // A NUL inside the line ends it for every reader below, as it would in the file's text.
    const std::string_view line = m_sCurrentLine.GetView();
    const size_t nLength = line.size() < MAX_LINE_LENGTH ? line.size() : MAX_LINE_LENGTH;
    std::memcpy(m_szLine, line.data(), nLength);
    m_szLine[nLength] = '\0';
    return true;
}

bool CParamFile::ReadScrambledLine()
{
    size_t nLength = 0;
    bool bAny = false;
    uint8_t nByte = 0;
    // Carriage returns are dropped wherever they stand; a line feed or the end of the file ends the
    // line, and at the longest line the rest is left for the next call.
    while (nLength < MAX_LINE_LENGTH && m_File.Read(&nByte, 1))
    {
        bAny = true;
        const char c = static_cast<char>(ScrambleByte(nByte, m_nKeyPos++));
        if (c == '\n')
            break;
        if (c != '\r')
            m_szLine[nLength++] = c;
    }
    m_szLine[nLength] = '\0';
    m_sCurrentLine = m_szLine;
    return bAny;
}

bool CParamFile::NextLine()
{
    if (!m_bValid)
        return false;
    for (;;)
    {
        if (m_bNextLine && !ReadLine())
        {
            m_bValid = false;
            return false;
        }
        ParseLine();
        if (m_szKey[0] != '\0')
            return true;
    }
}

void CParamFile::ParseLine()
{
    if (char* pComment = FindOutsideQuotes(m_szLine, '#'))
        *pComment = '\0';
    // A ',' outside quotes ends this pair; the text after it waits for the next call.
    const char* pRest = nullptr;
    if (char* pComma = FindOutsideQuotes(m_szLine, ','))
    {
        *pComma = '\0';
        pRest = pComma + 1;
    }
    m_bNextLine = pRest == nullptr;

    char* pEnd = m_szLine + std::strlen(m_szLine);
    char* pEquals = std::strchr(m_szLine, '=');
    if (pEquals == nullptr)
    {
        // A key alone (a section line or a block name): value and number keep their contents.
        CopyTrimmed(m_szKey, m_szLine, pEnd);
    }
    else
    {
        CopyTrimmed(m_szKey, m_szLine, pEquals);
        const char* pQuote = std::strchr(m_szLine, '"');
        const char* pClose = pQuote != nullptr ? std::strchr(pQuote + 1, '"') : nullptr;
        if (pClose != nullptr)
        {
            std::memcpy(m_szValue, pQuote + 1, size_t(pClose - pQuote - 1));
            m_szValue[pClose - pQuote - 1] = '\0';
        }
        else
        {
            CopyTrimmed(m_szValue, pEquals + 1, pEnd);
            double dNumber = 0.0;
            if (ParseDecimalFloat(m_szValue, dNumber))
                m_fNumber = static_cast<float>(dNumber);
        }
    }

    if (pRest != nullptr)
    {
        // The rest becomes the next value of the same key: it moves to just behind the '='. A line
        // without '=' has no key to repeat, so its rest is read as a line of its own.
        char* pTarget = pEquals != nullptr ? pEquals + 1 : m_szLine;
        std::memmove(pTarget, pRest, std::strlen(pRest) + 1);
    }
}

bool CParamFile::IsKey(const char* pName) const
{
    return EqualNoCase(m_szKey, pName);
}

bool CParamFile::GetFloat(const char* pName, float& fValue) const
{
    return Take(pName, [&] { fValue = m_fNumber; });
}

bool CParamFile::GetInt(const char* pName, int32_t& nValue) const
{
    // Truncation toward zero, kept inside the integer's range.
    const float fLimit = 2147483520.0f; // the largest float below 2^31
    return Take(pName,
                [&] {
                    nValue = static_cast<int32_t>(m_fNumber > fLimit    ? fLimit
                                                  : m_fNumber < -fLimit ? -fLimit
                                                                        : m_fNumber);
                });
}

bool CParamFile::GetBool(const char* pName, bool& bValue) const
{
    return Take(pName, [&] { bValue = m_fNumber != 0.0f; });
}

bool CParamFile::GetText(const char* pName, char* pBuffer, size_t nBufferSize) const
{
    if (pBuffer == nullptr || nBufferSize == 0)
        return false;
    return Take(pName,
                [&]
                {
                    const size_t nLength = std::strlen(m_szValue);
                    const size_t nCopy = nLength < nBufferSize ? nLength : nBufferSize - 1;
                    std::memcpy(pBuffer, m_szValue, nCopy);
                    pBuffer[nCopy] = '\0';
                });
}

bool CParamFile::GetString(const char* pName, CStr& str) const
{
    return Take(pName, [&] { str = m_szValue; });
}

bool CParamFile::GetColor(const char* pName, uint32_t& nColor) const
{
    return Take(pName, [&] { nColor = ParseColorBytes(m_szValue) | 0xFF000000u; });
}

bool CParamFile::GetVector(const char* pName, CVector3& v) const
{
    float aValues[3] = {0.0f, 0.0f, 0.0f};
    return Take(pName,
                [&]
                {
                    ParseFloatList(m_szValue, aValues, 3);
                    v = CVector3(aValues[0], aValues[1], aValues[2]);
                });
}

bool CParamFile::GetVector2(const char* pName, float& fX, float& fY) const
{
    float aValues[2] = {0.0f, 0.0f};
    return Take(pName,
                [&]
                {
                    ParseFloatList(m_szValue, aValues, 2);
                    fX = aValues[0];
                    fY = aValues[1];
                });
}

bool CParamFile::WriteLine(const char* pText)
{
    const size_t nLength = std::strlen(pText);
    return m_File.Write(pText, nLength) && m_File.Printf("\n");
}

bool CParamFile::WriteNewLine()
{
    return m_File.Printf("\n");
}

bool CParamFile::WriteInt(const char* pName, int32_t nValue)
{
    return m_File.Printf("%s = %d\n", pName, nValue);
}

bool CParamFile::WriteBool(const char* pName, bool bValue)
{
    return m_File.Printf("%s = %d\n", pName, bValue ? 1 : 0);
}

bool CParamFile::WriteFloat(const char* pName, float fValue)
{
    return m_File.Printf("%s = %g\n", pName, static_cast<double>(fValue));
}

bool CParamFile::WriteText(const char* pName, const char* pText)
{
    // The text goes out whole: the formatter's 999-character cut would lose the end of a long
    // value, closing quote included.
    const char* pValue = pText != nullptr ? pText : "";
    // The format has no escapes: a quote or a line end inside the text would be read back as
    // something else (another pair, another line), so such a text is not written at all.
    if (std::strpbrk(pValue, "\"\r\n") != nullptr)
        return false;
    return m_File.Printf("%s = \"", pName) && m_File.Write(pValue, std::strlen(pValue)) &&
           m_File.Printf("\"\n");
}

bool CParamFile::WriteString(const char* pName, const CStr& str)
{
    return WriteText(pName, str.GetString());
}

bool CParamFile::WriteColor(const char* pName, uint32_t nColor)
{
    return m_File.Printf("%s = %u; %u; %u\n", pName, (nColor >> 16) & 0xFFu, (nColor >> 8) & 0xFFu,
                         nColor & 0xFFu);
}

bool CParamFile::WriteVector(const char* pName, const CVector3& v)
{
    return m_File.Printf("%s = %g; %g; %g\n", pName, static_cast<double>(v.x), static_cast<double>(v.y),
                         static_cast<double>(v.z));
}

bool CParamFile::WriteVector2(const char* pName, float fX, float fY)
{
    return m_File.Printf("%s = %g; %g\n", pName, static_cast<double>(fX), static_cast<double>(fY));
}
