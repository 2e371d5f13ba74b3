#include "ui/menus/VersionText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{
struct SVersionCase
{
    std::string_view m_strDate;
    const char16_t* m_pszExpected;
};

TEST(MainMenuVersionTest, BuildDateGivesTheVersionLine)
{
    const SVersionCase aCases[] = {
        {"Jun  9 2004", u"v.1.2.5  1.04.06.09"},
        {"Dec 31 2026", u"v.1.2.5  1.26.12.31"},
        {"jan  1 2010", u"v.1.2.5  1.10.01.01"}, // the month matches without case
        {"JUL 14 1999", u"v.1.2.5  1.-1.07.14"},
        // Malformed: an unknown or longer month reads 0; what cannot be read counts as 0.
        {"June 9 2004", u"v.1.2.5  1.04.00.09"},
        {"Foo 12 2020", u"v.1.2.5  1.20.00.12"},
        {"Jun", u"v.1.2.5  1.00.06.00"},
        {"Jun x 2004", u"v.1.2.5  1.00.06.00"},
        {"Jun 9", u"v.1.2.5  1.00.06.09"},
        {"", u"v.1.2.5  1.00.00.00"},
        {"   ", u"v.1.2.5  1.00.00.00"},
    };
    for (const SVersionCase& c : aCases)
        EXPECT_EQ(GetVersionText(c.m_strDate), c.m_pszExpected) << c.m_strDate;
}

TEST(MainMenuVersionTest, ReadsNoFurtherThanTheGivenText)
{
    // The view ends inside a longer buffer: the digits after it must not be read.
    const char szBuffer[] = "Jun  9 200499";
    EXPECT_EQ(GetVersionText(std::string_view(szBuffer, 11)), u"v.1.2.5  1.04.06.09");
    EXPECT_EQ(GetVersionText(std::string_view(szBuffer, 2)), u"v.1.2.5  1.00.00.00");
    // A day too long for any integer does not overflow.
    EXPECT_EQ(GetVersionText("Jun 99999999999999999999 2004"), u"v.1.2.5  1.04.06.2147483647");
}

TEST(MainMenuVersionTest, ThisBuildHasAKnownMonth)
{
    const std::u16string strText = GetVersionText();
    ASSERT_EQ(strText.size(), std::u16string(u"v.1.2.5  1.04.06.09").size());
    EXPECT_NE(strText.substr(14, 2), u"00");
}
} // namespace
