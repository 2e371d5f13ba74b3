// The command line, the plain-name rule for names that become paths, and the memory figure.

#include "AppTestEnvironment.h"

#include "app/RunApplication.h"
#include "core/PlainName.h"

#include <gtest/gtest.h>

// Feeds command lines to CApp and reads back the network mode, address, name and frame limit they
// set. Each line is parsed by a fresh CApp, so a field that no switch touched still shows its
// default. One test joins an argument array with BuildCommandLine and parses the result, which
// ties the two halves together. The plain-name and memory checks need no CApp object.
TEST(CommandLine, NetworkStartSwitches)
{
    struct SCase
    {
        const char* m_pszLine;
        // 0 when neither switch takes effect, 1 for -host, 2 for -connect.
        int m_nMode;
        const char* m_pszAddress;
        const char* m_pszName;
    };
    const SCase aCases[] = {
        {"-connect  10.0.0.5 -name \"Bob\"", 2, "10.0.0.5", "Bob"},
        {"-connect 10.0.0.5 -name Bob", 2, "10.0.0.5", ""},     // a name without quotes is ignored
        {"-name \"Bob\"", 0, "", ""},                           // -name alone means nothing
        {"-connect 1.2.3.4 -host -name \"A B\"", 1, "", "A B"}, // -host wins
        {"-host -name \"\"", 1, "", ""},
        {"-host -name \"Unterminated", 1, "", "Unterminated"},
        {"", 0, "", ""},
    };
    for (const SCase& c : aCases)
    {
        CApp app;
        app.ParseCommandLine(c.m_pszLine);
        EXPECT_EQ(app.m_nNetMode, c.m_nMode) << c.m_pszLine;
        EXPECT_EQ(app.m_strConnectAddress, c.m_pszAddress) << c.m_pszLine;
        EXPECT_EQ(app.m_strNetName, c.m_pszName) << c.m_pszLine;
    }
    CApp app;
    // A null line is accepted and leaves the mode at 0, like an empty one.
    app.ParseCommandLine(nullptr);
    EXPECT_EQ(app.m_nNetMode, 0);
}

TEST(CommandLine, FrameLimitOfTestRuns)
{
    CApp app;
    app.ParseCommandLine("-frames 300");
    EXPECT_EQ(app.m_nFrameLimit, 300);
    CApp other;
    other.ParseCommandLine("-host");
    EXPECT_EQ(other.m_nFrameLimit, 0);
}

TEST(CommandLine, ArgumentsBecomeOneLineWithTheNameQuoted)
{
    const char* aArgs[] = {"castelon", "-connect", "10.0.0.5", "-name", "Bob Smith"};
    // The count of 5 includes the program name, which is left out of the line. The quotes matter
    // because the parser ignores a name without them.
    const std::string sLine = BuildCommandLine(5, aArgs);
    EXPECT_EQ(sLine, "-connect 10.0.0.5 -name \"Bob Smith\"");
    CApp app;
    app.ParseCommandLine(sLine.c_str());
    EXPECT_EQ(app.m_strNetName, "Bob Smith");
}

TEST(PlainName, OnlyOneEntryOfAKnownFolder)
{
    for (const char* pszGood : {"Valley", "English", "Area_01", "Долина"})
        EXPECT_TRUE(IsPlainName(pszGood)) << pszGood;
    // Two dots are refused anywhere, as in "x..y", not just as a whole name.
    for (const char* pszBad : {"", "..", "a/b", "a\\b", "C:", "/etc", "x..y", "tab\there"})
        EXPECT_FALSE(IsPlainName(pszBad)) << pszBad;
    // The limit is inclusive: exactly MAX_PLAIN_NAME_LENGTH bytes pass and one more fails.
    EXPECT_TRUE(IsPlainName(std::string(MAX_PLAIN_NAME_LENGTH, 'a')));
    EXPECT_FALSE(IsPlainName(std::string(MAX_PLAIN_NAME_LENGTH + 1, 'a')));
}

TEST(StartupChecks, MissingMemoryIsReportedInTensOfMegabytes)
{
    EXPECT_EQ(CApp::GetMissingMemoryMegabytes(0), 850);
    EXPECT_EQ(CApp::GetMissingMemoryMegabytes(99), 50);
    EXPECT_EQ(CApp::GetMissingMemoryMegabytes(50), 450);
}
