#include "core/LocalizedText.h"

#include "core/CStringTable.h"
#include "platform/TextCodePage.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace
{

const CStringTable* g_pLocalizedTextTable = nullptr;

// A formatted value is cut at this length: values come from data tables and typed lines, no text
// of the interface needs more, and the bound keeps one runaway value from swelling every text built
// from it.
constexpr size_t MAX_VALUE_LENGTH = 9999;

// The argument type that a format's one conversion takes.
enum EArgument
{
    ARG_NONE, // no usable format: nothing is read from the list
    ARG_INT,
    ARG_LONG,
    ARG_LONG_LONG,
    ARG_SIZE,
    ARG_INTMAX,
    ARG_DOUBLE,
    ARG_LONG_DOUBLE,
    ARG_NARROW_TEXT,
    ARG_WIDE_TEXT,
};

// Finds the one conversion of a format and the type of the value it takes. A format with no
// conversion, more than one, a '*' width or precision, or "%n" takes nothing.
EArgument ClassifyFormat(const char* pszFormat)
{
    EArgument nArgument = ARG_NONE;
    int nConversions = 0;
    for (const char* p = pszFormat; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == '*')
            return ARG_NONE;
        int nLong = 0;
        bool bSize = false, bIntMax = false, bLongDouble = false;
        for (;; ++p)
        {
            if (*p == 'h')
                continue;
            if (*p == 'l')
                ++nLong;
            else if (*p == 'z')
                bSize = true;
            else if (*p == 'j')
                bIntMax = true;
            else if (*p == 'L')
                bLongDouble = true;
            else
                break;
        }
        switch (*p)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            nArgument = bSize        ? ARG_SIZE
                        : bIntMax    ? ARG_INTMAX
                        : nLong >= 2 ? ARG_LONG_LONG
                        : nLong == 1 ? ARG_LONG
                                     : ARG_INT;
            break;
        case 'c':
            nArgument = ARG_INT;
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            nArgument = bLongDouble ? ARG_LONG_DOUBLE : ARG_DOUBLE;
            break;
        case 's':
            nArgument = nLong > 0 ? ARG_WIDE_TEXT : ARG_NARROW_TEXT;
            break;
        case 'S':
            nArgument = ARG_WIDE_TEXT;
            break;
        default:
            return ARG_NONE;
        }
        if (++nConversions > 1)
            return ARG_NONE;
        if (*p == '\0')
            break;
    }
    return nConversions == 1 ? nArgument : ARG_NONE;
}

// Formats the one value of a triple, reading it from the list by the type its format takes.
std::u16string FormatValue(const char* pszFormat, va_list& args)
{
    const std::u16string strFormat = Platform::NarrowToWide(pszFormat);
    const char16_t* pFormat = strFormat.c_str();
    std::u16string strValue;
    switch (ClassifyFormat(pszFormat))
    {
    case ARG_INT:
        strValue = Platform::FormatWide(pFormat, va_arg(args, int));
        break;
    case ARG_LONG:
        strValue = Platform::FormatWide(pFormat, va_arg(args, long));
        break;
    case ARG_LONG_LONG:
        strValue = Platform::FormatWide(pFormat, va_arg(args, long long));
        break;
    case ARG_SIZE:
        strValue = Platform::FormatWide(pFormat, va_arg(args, size_t));
        break;
    case ARG_INTMAX:
        strValue = Platform::FormatWide(pFormat, va_arg(args, intmax_t));
        break;
    case ARG_DOUBLE:
        strValue = Platform::FormatWide(pFormat, va_arg(args, double));
        break;
    case ARG_LONG_DOUBLE:
        strValue = Platform::FormatWide(pFormat, va_arg(args, long double));
        break;
    case ARG_NARROW_TEXT:
    {
        const char* pszText = va_arg(args, const char*);
        strValue = Platform::FormatWide(pFormat, pszText != nullptr ? pszText : "");
        break;
    }
    case ARG_WIDE_TEXT:
    {
        const char16_t* pszText = va_arg(args, const char16_t*);
        strValue = Platform::FormatWide(pFormat, pszText != nullptr ? pszText : u"");
        break;
    }
    case ARG_NONE:
        break;
    }
    if (strValue.size() > MAX_VALUE_LENGTH)
        strValue.resize(MAX_VALUE_LENGTH);
    return strValue;
}

void ReplacePlaceholder(std::u16string& strText, const std::u16string& strPlaceholder,
                        const std::u16string& strValue)
{
    if (strPlaceholder.empty())
        return;
    size_t nPos = 0;
    while ((nPos = strText.find(strPlaceholder, nPos)) != std::u16string::npos)
    {
        strText.replace(nPos, strPlaceholder.size(), strValue);
        // Go on after the inserted value: a value holding the placeholder is not replaced again.
        nPos += strValue.size();
    }
}

} // namespace

void SetLocalizedTextTable(const CStringTable* pTable)
{
    g_pLocalizedTextTable = pTable;
}

const CStringTable* GetLocalizedTextTable()
{
    return g_pLocalizedTextTable;
}

std::u16string GetLocalizedText(const char* pszKey)
{
    if (g_pLocalizedTextTable != nullptr)
        return g_pLocalizedTextTable->GetText(pszKey);
    // Without a table every key reads as itself, as a missing key does.
    return Platform::NarrowToWide(pszKey != nullptr ? pszKey : "");
}

void TextFormat(std::u16string& strOut, const char* pszKey, ...)
{
    strOut = GetLocalizedText(pszKey);
    va_list args;
    va_start(args, pszKey);
    for (;;)
    {
        const char* pszPlaceholder = va_arg(args, const char*);
        if (pszPlaceholder == nullptr)
            break;
        const char* pszFormat = va_arg(args, const char*);
        const std::u16string strValue = FormatValue(pszFormat != nullptr ? pszFormat : "", args);
        ReplacePlaceholder(strOut, Platform::NarrowToWide(pszPlaceholder), strValue);
    }
    va_end(args);
}

std::u16string TextFormatInt(const char* pszKey, const char* pszPlaceholder, int nValue)
{
    std::u16string strOut;
    TextFormat(strOut, pszKey, pszPlaceholder, "%d", nValue, static_cast<const char*>(nullptr));
    return strOut;
}

std::u16string TextFormatString(const char* pszKey, const char* pszPlaceholder, std::u16string_view strValue)
{
    const std::u16string strCopy(strValue);
    std::u16string strOut;
    TextFormat(strOut, pszKey, pszPlaceholder, "%ls", strCopy.c_str(), static_cast<const char*>(nullptr));
    return strOut;
}

void RemoveTextDetail(std::u16string& strOut, std::u16string_view strText)
{
    const size_t nFirst = strText.find(u'\r');
    if (nFirst == std::u16string_view::npos || (nFirst + 1 < strText.size() && strText[nFirst + 1] == u'\r'))
    {
        strOut.assign(strText);
        return;
    }
    std::u16string strResult(strText.substr(0, nFirst));
    const size_t nNext = strText.find(u'\r', nFirst + 1);
    if (nNext != std::u16string_view::npos && nNext + 1 < strText.size() && strText[nNext + 1] == u'\r')
        strResult += strText.substr(nNext + 2);
    strOut = strResult;
}
