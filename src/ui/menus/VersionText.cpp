#include "ui/menus/VersionText.h"

#include "platform/TextCodePage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace
{
constexpr const char16_t* VERSION = u"v.1.2.5";

// Skips blanks, then returns the run of characters up to the next blank.
std::string_view NextWord(std::string_view& strText)
{
    size_t nStart = 0;
    while (nStart < strText.size() && std::isspace(static_cast<unsigned char>(strText[nStart])) != 0)
        ++nStart;
    size_t nEnd = nStart;
    while (nEnd < strText.size() && std::isspace(static_cast<unsigned char>(strText[nEnd])) == 0)
        ++nEnd;
    const std::string_view strWord = strText.substr(nStart, nEnd - nStart);
    strText.remove_prefix(nEnd);
    return strWord;
}

// A decimal number at the start of the next word, as a scanf "%d" would read it; false when the
// word does not start with one. Digits past what an int32 holds are skipped without overflowing.
bool NextNumber(std::string_view& strText, int32_t& nValue)
{
    size_t n = 0;
    while (n < strText.size() && std::isspace(static_cast<unsigned char>(strText[n])) != 0)
        ++n;
    bool bNegative = false;
    if (n < strText.size() && (strText[n] == '-' || strText[n] == '+'))
        bNegative = strText[n++] == '-';
    const size_t nDigits = n;
    int64_t nRead = 0;
    for (; n < strText.size() && std::isdigit(static_cast<unsigned char>(strText[n])) != 0; ++n)
        if (nRead < INT32_MAX)
            nRead = nRead * 10 + (strText[n] - '0');
    if (n == nDigits)
        return false;
    strText.remove_prefix(n);
    nRead = nRead > INT32_MAX ? INT32_MAX : nRead;
    nValue = static_cast<int32_t>(bNegative ? -nRead : nRead);
    return true;
}

int32_t MonthNumber(std::string_view strMonth)
{
    static constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (strMonth.size() != 3)
        return 0;
    for (size_t i = 0; i < MONTHS.size(); ++i)
    {
        bool bSame = true;
        for (size_t c = 0; c < 3 && bSame; ++c)
            bSame = std::tolower(static_cast<unsigned char>(strMonth[c])) ==
                    std::tolower(static_cast<unsigned char>(MONTHS[i][c]));
        if (bSame)
            return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

} // namespace

std::u16string GetVersionText(std::string_view strBuildDate)
{
    const int32_t nMonth = MonthNumber(NextWord(strBuildDate));
    int32_t nDay = 0;
    int32_t nYear = 2000;
    // As a scanned format would, the year is read only after a day was.
    if (NextNumber(strBuildDate, nDay))
        NextNumber(strBuildDate, nYear);
    const int64_t nShortYear = std::max<int64_t>(static_cast<int64_t>(nYear) - 2000, INT32_MIN);
    return Platform::FormatWide(u"%ls  1.%02i.%02i.%02i", VERSION, static_cast<int>(nShortYear),
                                static_cast<int>(nMonth), static_cast<int>(nDay));
}

std::u16string GetVersionText()
{
    return GetVersionText(__DATE__);
}
