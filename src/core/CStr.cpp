#include "core/CStr.h"

#include "core/CBinaryFile.h"
#include "platform/TextCodePage.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Formatting results are cut at this many characters (a 10000-character buffer with its NUL).
constexpr size_t FORMAT_LIMIT = 9999;

// Formats into a buffer of FORMAT_LIMIT + 1 bytes. The result is the C string it holds: cut at
// 9999 characters, or at a NUL that a %c put in.
std::string_view FormatInto(char* pBuffer, const char* pFormat, va_list args)
{
    if (std::vsnprintf(pBuffer, FORMAT_LIMIT + 1, pFormat, args) < 0)
        pBuffer[0] = '\0';
    return std::string_view(pBuffer);
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// White space as the C library's number parsers skip it in the "C" locale.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Position after the last separator; 0 when there is none.
int FileNameStart(const char* p, int nLength)
{
    for (int i = nLength - 1; i >= 0; --i)
    {
        if (IsSeparator(p[i]))
            return i + 1;
    }
    return 0;
}

// For a decimal number that does not fit a double: too large (else too small)?
bool IsTooLarge(std::string_view number)
{
    const size_t nExp = number.find_first_of("eE");
    if (nExp != std::string_view::npos)
        return nExp + 1 >= number.size() || number[nExp + 1] != '-';
    const std::string_view whole = number.substr(0, number.find('.'));
    return whole.find_first_not_of('0') != std::string_view::npos;
}

int ClampIndex(int nIndex, int nLength)
{
    if (nIndex < 0)
        return 0;
    return nIndex > nLength ? nLength : nIndex;
}
} // namespace

CStr::CStr(const CStr& other)
{
    Assign(other.m_pData, static_cast<size_t>(other.m_nLength));
}

CStr::CStr(CStr&& other) noexcept : m_pData(other.m_pData), m_nLength(other.m_nLength)
{
    other.m_pData = nullptr;
    other.m_nLength = 0;
}

CStr::CStr(const char* pText)
{
    if (pText != nullptr)
        Assign(pText, std::strlen(pText));
}

CStr::CStr(char c)
{
    Assign(&c, 1);
}

CStr::CStr(unsigned int nFourCC)
{
    const char aBytes[4] = {static_cast<char>(nFourCC & 0xFF), static_cast<char>((nFourCC >> 8) & 0xFF),
                            static_cast<char>((nFourCC >> 16) & 0xFF),
                            static_cast<char>((nFourCC >> 24) & 0xFF)};
    Assign(aBytes, 4);
}

CStr::CStr(int nValue, const char* pFormat)
{
    char aBuffer[256];
    const int n = std::snprintf(aBuffer, sizeof(aBuffer), pFormat != nullptr ? pFormat : "%d", nValue);
    if (n > 0)
        Assign(aBuffer, std::min(static_cast<size_t>(n), sizeof(aBuffer) - 1));
}

CStr::~CStr()
{
    delete[] m_pData;
}

CStr& CStr::operator=(const CStr& other)
{
    if (this != &other)
        Assign(other.m_pData, static_cast<size_t>(other.m_nLength));
    return *this;
}

CStr& CStr::operator=(CStr&& other) noexcept
{
    if (this != &other)
    {
        delete[] m_pData;
        m_pData = other.m_pData;
        m_nLength = other.m_nLength;
        other.m_pData = nullptr;
        other.m_nLength = 0;
    }
    return *this;
}

CStr& CStr::operator=(const char* pText)
{
    // The text may point into this string's own block: Assign copies before it frees.
    Assign(pText, pText != nullptr ? std::strlen(pText) : 0);
    return *this;
}

CStr& CStr::operator=(char c)
{
    Assign(&c, 1);
    return *this;
}

void CStr::Empty()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
}

void CStr::Assign(const char* pText, size_t nLength)
{
    char* pBlock = nullptr;
    if (nLength > 0)
    {
        // Lengths are 32-bit in memory and in every stored form.
        if (nLength > static_cast<size_t>(INT32_MAX) - 1)
            nLength = static_cast<size_t>(INT32_MAX) - 1;
        pBlock = new char[nLength + 1];
        std::memcpy(pBlock, pText, nLength);
        pBlock[nLength] = '\0';
    }
    delete[] m_pData;
    m_pData = pBlock;
    m_nLength = static_cast<int32_t>(nLength);
}

void CStr::Attach(char* pBlock, int nLength)
{
    delete[] m_pData;
    if (nLength <= 0)
    {
        delete[] pBlock;
        pBlock = nullptr;
        nLength = 0;
    }
    m_pData = pBlock;
    m_nLength = nLength;
}

bool CStr::operator==(const CStr& other) const
{
    if (m_nLength != other.m_nLength)
        return false;
    return m_nLength == 0 || std::memcmp(m_pData, other.m_pData, static_cast<size_t>(m_nLength)) == 0;
}

bool CStr::operator==(const char* pText) const
{
    if (pText == nullptr || pText[0] == '\0')
        return m_nLength == 0;
    if (m_nLength == 0)
        return false;
    // Byte-wise up to the NUL of the argument; the string's own NUL ends the comparison too.
    return std::strcmp(m_pData, pText) == 0 && std::strlen(pText) == static_cast<size_t>(m_nLength);
}

bool EqualNoCaseAscii(const char* pA, const char* pB)
{
    for (;; ++pA, ++pB)
    {
        if (ToLowerAscii(*pA) != ToLowerAscii(*pB))
            return false;
        if (*pA == '\0')
            return true;
    }
}

bool CStr::EqualNoCase(const CStr& other) const
{
    if (m_nLength != other.m_nLength)
        return false;
    for (int i = 0; i < m_nLength; ++i)
    {
        if (ToLowerAscii(m_pData[i]) != ToLowerAscii(other.m_pData[i]))
            return false;
    }
    return true;
}

char CStr::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nLength)
        return '\0';
    return m_pData[nIndex];
}

void CStr::SetAt(int nIndex, char c)
{
    if (nIndex >= 0 && nIndex < m_nLength)
        m_pData[nIndex] = c;
}

int CStr::GetInt() const
{
    const char* p = GetString();
    while (IsSpace(*p))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
    {
        bNegative = *p == '-';
        ++p;
    }
    int64_t nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Saturate instead of overflowing: stop growing once past the 32-bit range.
        if (nValue <= static_cast<int64_t>(INT32_MAX) + 1)
            nValue = nValue * 10 + (*p - '0');
    }
    if (bNegative)
        nValue = -nValue;
    if (nValue > INT32_MAX)
        return INT32_MAX;
    if (nValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(nValue);
}

double CStr::GetFloat() const
{
    const char* p = GetString();
    const char* pEnd = p + m_nLength;
    while (p < pEnd && IsSpace(*p))
        ++p;
    bool bNegative = false;
    if (p < pEnd && (*p == '+' || *p == '-'))
    {
        bNegative = *p == '-';
        ++p;
    }
    // Decimal digits or a point must follow: no "inf", "nan" or hexadecimal forms.
    if (p >= pEnd || !((*p >= '0' && *p <= '9') || *p == '.'))
        return 0.0;
    double dValue = 0.0;
    const std::from_chars_result result = std::from_chars(p, pEnd, dValue, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    // Out of range: from_chars leaves the value untouched; answer as strtod does (infinity for a
    // value too large, 0 for one too small).
    if (result.ec == std::errc::result_out_of_range)
        dValue = IsTooLarge(std::string_view(p, static_cast<size_t>(result.ptr - p))) ? HUGE_VAL : 0.0;
    return bNegative ? -dValue : dValue;
}

CStr& CStr::operator+=(const CStr& other)
{
    *this = *this + other;
    return *this;
}

CStr operator+(const CStr& left, const CStr& right)
{
    CStr result;
    const size_t nLeft = static_cast<size_t>(left.m_nLength);
    const size_t nRight = static_cast<size_t>(right.m_nLength);
    if (nLeft + nRight == 0)
        return result;
    // One block of the exact size for both parts.
    char* pBlock = new char[nLeft + nRight + 1];
    if (nLeft > 0)
        std::memcpy(pBlock, left.m_pData, nLeft);
    if (nRight > 0)
        std::memcpy(pBlock + nLeft, right.m_pData, nRight);
    pBlock[nLeft + nRight] = '\0';
    result.Attach(pBlock, static_cast<int>(nLeft + nRight));
    return result;
}

CStr CStr::SubString(int nStart, int nEnd) const
{
    nStart = ClampIndex(nStart, m_nLength);
    nEnd = ClampIndex(nEnd, m_nLength);
    CStr result;
    if (nEnd > nStart)
        result.Assign(m_pData + nStart, static_cast<size_t>(nEnd - nStart));
    return result;
}

void CStr::Insert(int nPos, const char* pText)
{
    InsertBytes(nPos, pText, pText != nullptr ? std::strlen(pText) : 0);
}

void CStr::Insert(int nPos, char c)
{
    InsertBytes(nPos, &c, 1);
}

void CStr::InsertBytes(int nPos, const char* pText, size_t nCount)
{
    if (nCount == 0)
        return;
    const size_t nHead = static_cast<size_t>(ClampIndex(nPos, m_nLength));
    const size_t nTail = static_cast<size_t>(m_nLength) - nHead;
    char* pBlock = new char[nHead + nCount + nTail + 1];
    std::memcpy(pBlock, GetString(), nHead);
    std::memcpy(pBlock + nHead, pText, nCount);
    std::memcpy(pBlock + nHead + nCount, GetString() + nHead, nTail);
    pBlock[nHead + nCount + nTail] = '\0';
    Attach(pBlock, static_cast<int>(nHead + nCount + nTail));
}

void CStr::Delete(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nLength)
        return;
    std::string rest(GetView());
    rest.erase(static_cast<size_t>(nIndex), 1);
    Assign(rest.data(), rest.size());
}

void CStr::Trim()
{
    int nStart = 0;
    while (nStart < m_nLength && IsBlank(m_pData[nStart]))
        ++nStart;
    int nEnd = m_nLength;
    while (nEnd > nStart && (IsBlank(m_pData[nEnd - 1]) || m_pData[nEnd - 1] == '\0'))
        --nEnd;
    if (nStart == 0 && nEnd == m_nLength)
        return;
    Assign(m_pData + nStart, static_cast<size_t>(nEnd - nStart));
}

void CStr::MakeLower()
{
    for (int i = 0; i < m_nLength; ++i)
        m_pData[i] = ToLowerAscii(m_pData[i]);
}

CStr CStr::GetLetters() const
{
    std::string letters;
    for (int i = 0; i < m_nLength; ++i)
    {
        if (IsAsciiLetter(m_pData[i]))
            letters.push_back(m_pData[i]);
    }
    CStr result;
    result.Assign(letters.data(), letters.size());
    return result;
}

void CStr::Format(const char* pFormat, ...)
{
    // A buffer of the caller's own: several threads may format at once.
    char aBuffer[FORMAT_LIMIT + 1];
    va_list args;
    va_start(args, pFormat);
    const std::string_view text = FormatInto(aBuffer, pFormat, args);
    va_end(args);
    Assign(text.data(), text.size());
}

CStr CStr::ChangeExtension(const char* pExtension) const
{
    const std::string_view text = GetView();
    const size_t nDot = text.rfind('.');
    std::string result(nDot == std::string_view::npos ? text : text.substr(0, nDot));
    result.push_back('.');
    if (pExtension != nullptr)
        result.append(pExtension);
    CStr out;
    out.Assign(result.data(), result.size());
    return out;
}

CStr CStr::GetFileName() const
{
    return SubString(FileNameStart(GetString(), m_nLength), m_nLength);
}

CStr CStr::GetFileTitle() const
{
    const int nStart = FileNameStart(GetString(), m_nLength);
    int nEnd = nStart;
    while (nEnd < m_nLength && m_pData[nEnd] != '.')
        ++nEnd;
    return SubString(nStart, nEnd);
}

CStr CStr::GetDirectory() const
{
    return SubString(0, FileNameStart(GetString(), m_nLength));
}

bool CStr::Save(CBinaryFile& file) const
{
    return file.WriteString(*this);
}

bool CStr::Load(CBinaryFile& file)
{
    Empty();
    return file.ReadString(*this);
}

bool CStr::ReadFromMemory(const void* pBuffer, size_t nSize, const uint8_t*& pNext)
{
    Empty();
    if (pBuffer == nullptr || nSize < 4)
        return false;
    const uint8_t* pBytes = static_cast<const uint8_t*>(pBuffer);
    int32_t nLength = 0;
    std::memcpy(&nLength, pBytes, 4);
    if (nLength < 0 || static_cast<size_t>(nLength) > nSize - 4)
        return false;
    Assign(reinterpret_cast<const char*>(pBytes + 4), static_cast<size_t>(nLength));
    pNext = pBytes + 4 + nLength;
    return true;
}

std::string FormatString(const char* pFormat, ...)
{
    char aBuffer[FORMAT_LIMIT + 1];
    va_list args;
    va_start(args, pFormat);
    const std::string_view text = FormatInto(aBuffer, pFormat, args);
    va_end(args);
    return std::string(text);
}

std::u16string FormatWideString(const char16_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::u16string result = Platform::FormatWideV(pFormat, args, FORMAT_LIMIT);
    va_end(args);
    // As a C string: a NUL put in by %c ends the text.
    const size_t nNul = result.find(u'\0');
    if (nNul != std::u16string::npos)
        result.resize(nNul);
    return result;
}
