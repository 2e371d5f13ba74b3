// The data tool's check of its descriptions: a value written without quotes that runs on into the
// next key is found, with its line; everything the reader keeps apart is left alone.

#include "datatool/DescriptionFile.h"

#include <gtest/gtest.h>

#include <string>

TEST(DescriptionFile, FindsAValueThatRunsOnIntoTheNextKey)
{
    struct SCase
    {
        const char* m_pszText;
        int m_nLine; // 0: nothing found
        const char* m_pszValue;
    };
    const SCase cases[] = {
        {"Layer { Inset = 0  Cell = 2 }", 1, "0  Cell"},
        {"Width = 4\r\nHeight = 4\r\nWave { Seconds = 0.45 Frequency = 392 }\r\n", 3, "0.45 Frequency"},
        {"Target = \"a b\"  Shape = Tone  Seconds = 1 }", 1, "Tone  Seconds"},
        // Quoted values, values on their own lines, values before ',' or '}' and blanks inside a
        // last value are what the reader reads as written.
        {"Layer { Inset = \"0\"  Cell = 2 }", 0, ""},
        {"Inset = 0\nCell = 2\n", 0, ""},
        {"Colors = 0, 1, 2  }", 0, ""},
        {"Name = two words }", 0, ""},
        {"Text = \"a = b\"  Size = \"16\"", 0, ""},
        {"Path = \"a\\\"b c\"  Size = 1", 0, ""},
        {"# a b = c\nSize = 1", 0, ""},
        {"Inset = 0\t Cell = 2", 0, ""},
        {"", 0, ""},
        // A string without its closing quote ends at the line end; the next line is read afresh.
        {"Text = \"open\nA = 1 B = 2", 2, "1 B"},
    };
    for (const SCase& c : cases)
    {
        std::string sValue;
        EXPECT_EQ(DescriptionFile::FindRunOnValue(c.m_pszText, sValue), c.m_nLine) << c.m_pszText;
        EXPECT_EQ(sValue, c.m_pszValue) << c.m_pszText;
    }
}
