#include "ConsoleTestHost.h"

#include "core/CConsoleReader.h"
#include "core/CoreServices.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

class ConsoleTest : public ::testing::Test, public CConsoleTestBase
{
protected:
    int32_t IntValue(const char* pszName) { return Console().FindEntry(pszName)->m_Value.m_nInt; }
};

struct SLineCase
{
    const char* m_pszLine;
    const char* m_pszOutput;
};

TEST_F(ConsoleTest, TheDebugSwitchShowsHiddenEntries)
{
    int nCalls = 0;
    Console().AddCommand(
        "Secret", [](void*, void* pContext) { ++*static_cast<int*>(pContext); }, &nCalls, false);

    // The name as registered, not as typed.
    EXPECT_EQ(RunLine("debug"), "Debug is 0\n");
    EXPECT_EQ(RunLine("Secret"), "Secret: unknown command\n");
    EXPECT_EQ(nCalls, 0);
    EXPECT_EQ(RunLine("Debug 1"), "");
    EXPECT_TRUE(Console().IsDebug());
    EXPECT_EQ(RunLine("secret and the rest"), "");
    EXPECT_EQ(nCalls, 1);

    EXPECT_EQ(RunLine("Quit"), "");
    EXPECT_EQ(RunLine("EXIT"), "");
    EXPECT_EQ(m_Host.m_nCloseRequests, 2);
}

TEST_F(ConsoleTest, ACommandReadsTheRestOfItsLineWhileItRuns)
{
    std::vector<std::string> aSeen;
    Console().AddCommand(
        "Show",
        [](void*, void* pContext)
        { static_cast<std::vector<std::string>*>(pContext)->push_back(g_pConsole->GetCommandArguments()); },
        &aSeen, true);
    CConsole* pOld = g_pConsole;
    g_pConsole = &Console();
    for (const char* pszLine : {"Show", "Show 0", "show   a b  ", "Show\t1"})
        RunLine(pszLine);
    g_pConsole = pOld;
    EXPECT_EQ(aSeen, (std::vector<std::string>{"", "0", "a b  ", "1"}));
    EXPECT_STREQ(Console().GetCommandArguments(), "");
}

TEST_F(ConsoleTest, LinesThatDoNotStartWithAnEntryAreReported)
{
    for (const SLineCase& c : {SLineCase{"foo", "foo: unknown command\n"},
                               {"\"a b\" 5", "a b: unknown command\n"},
                               {"\"abc", "\"abc: command expected\n"},
                               {"#x", "#: command expected\n"},
                               {"-", "-: command expected\n"},
                               {"1234567890123456789", "1234567890123456789: command expected\n"},
                               {"= 5", "=: missing variable name\n"},
                               {"5", "5: missing variable name\n"},
                               {"2.5 x", "2.5: missing variable name\n"},
                               {"(Quit)", ""},
                               {", x", ""},
                               {"", ""},
                               {"   ", ""}})
        EXPECT_EQ(RunLine(c.m_pszLine), c.m_pszOutput) << c.m_pszLine;
    EXPECT_EQ(m_Host.m_nCloseRequests, 0);
}

TEST_F(ConsoleTest, IntegerVariablesTakeIntegralNumbersWithin32Bits)
{
    Console().AddEntry(CONSOLE_INT, "X", 7, nullptr, false, 0, 0, nullptr, true);
    struct SCase
    {
        const char* m_pszLine;
        const char* m_pszOutput;
        int32_t m_nValue;
    };
    for (const SCase& c :
         {SCase{"X = 5", "", 5},
          {"X 6", "", 6},
          {"X == 5", "=: bad value, integer number expected\n", 6},
          {"X 2.0", "", 2},
          {"X 1e3", "", 1000},
          {"X 2.5", "2.5: bad value, integer number expected\n", 1000},
          {"X -3", "", -3},
          // Numbers are read through a 32-bit float.
          {"X 16777217", "", 16777216},
          // Integral numbers beyond 32 bits are refused, not converted.
          {"X 1e10", "1e10: bad value, integer number expected\n", 16777216},
          {"X 2147483648", "2147483648: bad value, integer number expected\n", 16777216},
          {"X -2147483648", "", INT32_MIN},
          {"X 1234567890123456789", "1234567890123456789: bad value, integer number expected\n", INT32_MIN},
          {"X abc", "abc: bad value, integer number expected\n", INT32_MIN},
          {"X 5 and more", "", 5},
          {"x", "X is 5\n", 5},
          {"X =", "X is 5\n", 5}})
    {
        EXPECT_EQ(RunLine(c.m_pszLine), c.m_pszOutput) << c.m_pszLine;
        EXPECT_EQ(IntValue("X"), c.m_nValue) << c.m_pszLine;
    }

    Console().AddEntry(CONSOLE_INT, "Y", 3, nullptr, true, 0, 10, nullptr, true);
    EXPECT_EQ(RunLine("Y 11"), "11: must be in range 0...10\n");
    EXPECT_EQ(RunLine("Y -1"), "-1: must be in range 0...10\n");
    EXPECT_EQ(IntValue("Y"), 3);
    EXPECT_EQ(RunLine("Y 10"), "");
    EXPECT_EQ(IntValue("Y"), 10);
}

TEST_F(ConsoleTest, LogicalFloatStringAndVectorVariables)
{
    Console().AddEntry(CONSOLE_BOOL, "L", 0, nullptr, false, 0, 0, nullptr, true);
    Console().AddEntry(CONSOLE_FLOAT, "F", 1.5f, nullptr, true, 0.0f, 10, nullptr, true);
    Console().AddEntry(CONSOLE_FLOAT, "G", 0, nullptr, false, 0, 0, nullptr, true);
    Console().AddEntry(CONSOLE_STRING, "S", "start", nullptr, false, 0, 0, nullptr, true);
    Console().AddEntry(CONSOLE_VECTOR, "V", new CVector3(0, 0, 0), nullptr, true, new CVector3(-10, -10, -10),
                       new CVector3(10, 10, 10), nullptr, true);
    for (const SLineCase& c : {SLineCase{"L 5", ""},
                               {"L", "L is 1\n"},
                               {"L 0", ""},
                               {"L -1", ""},
                               {"L", "L is 1\n"},
                               {"L 0.5", "0.5: bad value, 0 or 1 expected\n"},
                               {"F 2.5", ""},
                               {"F", "F is 2.500000\n"},
                               {"F 3", ""},
                               {"F abc", "abc: bad value, number expected\n"},
                               {"F 20", "20: must be in range 0.000000...10.000000\n"},
                               {"F", "F is 3.000000\n"},
                               {"G 1e10", ""},
                               {"G 1e99", "1e99: bad value, number expected\n"},
                               {"G", "G is 10000000000.000000\n"},
                               {"S", "S is start\n"},
                               {"S hello world", ""},
                               {"S", "S is hello world\n"},
                               {"S \"a b\" c", ""},
                               {"S", "S is a b\n"},
                               {"S = x", ""},
                               {"S", "S is x\n"},
                               {"S   two  blanks  ", ""},
                               {"S", "S is two  blanks  \n"},
                               {"V 1 2 3", ""},
                               {"V", "V is ( 1.000,  2.000,  3.000)\n"},
                               {"V (1, 2.5, -3) ignored", ""},
                               {"V", "V is ( 1.000,  2.500, -3.000)\n"},
                               // A missing component reports the last token read.
                               {"V 4 5", "5: bad value, number expected\n"},
                               {"V 4 x 6", "x: bad value, number expected\n"},
                               {"V 4 5 60", "60: must be in range -10.000000...10.000000\n"},
                               {"V", "V is ( 1.000,  2.500, -3.000)\n"}})
        EXPECT_EQ(RunLine(c.m_pszLine), c.m_pszOutput) << c.m_pszLine;
}

TEST_F(ConsoleTest, CallbacksSeeNewValuesAndBoundVariablesAreWrittenInPlace)
{
    struct SSeen
    {
        int m_nCalls = 0;
        int32_t m_nValue = 0;
    } seen;
    Console().AddEntry(
        CONSOLE_INT, "AddWood", 0,
        [](void* pValue, void* pContext)
        {
            SSeen* pSeen = static_cast<SSeen*>(pContext);
            ++pSeen->m_nCalls;
            pSeen->m_nValue = *static_cast<int32_t*>(pValue);
        },
        false, 0, 0, &seen, true);
    EXPECT_EQ(RunLine("AddWood 100"), "");
    EXPECT_EQ(seen.m_nCalls, 1);
    EXPECT_EQ(seen.m_nValue, 100);
    // The name alone only shows the last value.
    EXPECT_EQ(RunLine("AddWood"), "AddWood is 100\n");
    EXPECT_EQ(seen.m_nCalls, 1);

    float fMaxFPS = 0.0f;
    int32_t nCount = 4;
    bool bFlag = false;
    CStr strName("nobody");
    CVector3 vPlace(1, 2, 3);
    Console().AddVariable(CONSOLE_FLOAT, "MaxFPS", &fMaxFPS, false, 0.0f, 0.0f, true);
    Console().AddVariable(CONSOLE_INT, "Count", &nCount, true, 1, 9, true);
    Console().AddVariable(CONSOLE_BOOL, "Flag", &bFlag, false, 0, 0, true);
    Console().AddVariable(CONSOLE_STRING, "Name", &strName, false, 0, 0, true);
    Console().AddVariable(CONSOLE_VECTOR, "Place", &vPlace, false, nullptr, nullptr, true);
    // A second registration of a name is ignored, whatever its case; vectors handed over go.
    float fOther = 0.0f;
    Console().AddVariable(CONSOLE_FLOAT, "maxfps", &fOther, false, 0.0f, 0.0f, true);
    Console().AddEntry(CONSOLE_VECTOR, "PLACE", new CVector3, nullptr, true, new CVector3, new CVector3,
                       nullptr, true);

    EXPECT_EQ(RunLine("MaxFPS 30"), "");
    EXPECT_EQ(fMaxFPS, 30.0f);
    EXPECT_EQ(fOther, 0.0f);
    EXPECT_EQ(RunLine("Count"), "Count is 4\n");
    EXPECT_EQ(RunLine("Count 12"), "12: must be in range 1...9\n");
    EXPECT_EQ(RunLine("Count 7"), "");
    EXPECT_EQ(nCount, 7);
    nCount = 8;
    EXPECT_EQ(RunLine("Count"), "Count is 8\n") << "shown from the variable itself";
    EXPECT_EQ(RunLine("Flag 1"), "");
    EXPECT_TRUE(bFlag);
    EXPECT_EQ(RunLine("Name Bob Smith"), "");
    EXPECT_EQ(strName, "Bob Smith");
    EXPECT_EQ(RunLine("Place 4, 5, 6"), "");
    EXPECT_EQ(vPlace.x, 4.0f);
    EXPECT_EQ(vPlace.z, 6.0f);
    EXPECT_EQ(RunLine("Place"), "Place is ( 4.000,  5.000,  6.000)\n");

    Console().RemoveEntry("maxFPS");
    EXPECT_FALSE(Console().HasEntry("MaxFPS"));
    EXPECT_EQ(RunLine("MaxFPS 5"), "MaxFPS: unknown command\n");
    EXPECT_EQ(fMaxFPS, 30.0f);
}

TEST_F(ConsoleTest, CommandsListsTheVisibleEntriesSortedWithoutCase)
{
    Console().AddEntry(CONSOLE_INT, "Zeta", 3, nullptr, false, 0, 0, nullptr, true);
    Console().AddEntry(CONSOLE_FLOAT, "alpha", 1.5f, nullptr, false, 0, 0, nullptr, false);
    Console().AddCommand("Beta", nullptr, nullptr, true);
    const std::string sHeader = "Name                  Type     Value\n" + std::string(50, '=') + "\n";
    EXPECT_EQ(RunLine("Commands"), sHeader + "Beta                  command  \n"
                                             "Commands              command  \n"
                                             "Exit                  command  \n"
                                             "Quit                  command  \n"
                                             "Zeta                  integer  3\n");
    // The entry's name is drawn as a name, the padding as normal text.
    const CStr& strColors = Console().GetLineColors(1);
    EXPECT_EQ(static_cast<uint8_t>(strColors.GetAt(0)), CONSOLE_ATTR_NAME);
    EXPECT_EQ(static_cast<uint8_t>(strColors.GetAt(5)), CONSOLE_ATTR_NORMAL);

    RunLine("Debug 1");
    EXPECT_EQ(RunLine("Commands"), sHeader + "alpha                 float    1.500000\n"
                                             "Beta                  command  \n"
                                             "Commands              command  \n"
                                             "Debug                 logical  1\n"
                                             "Exit                  command  \n"
                                             "Quit                  command  \n"
                                             "Zeta                  integer  3\n");
}

TEST_F(ConsoleTest, TheLineStoreWrapsAt61CharactersCarryingWordsThatFit)
{
    struct SCase
    {
        std::string m_sText;
        std::vector<std::string> m_aLines; // oldest first
    };
    const std::string a61(61, 'a');
    for (const SCase& c :
         {SCase{std::string(70, 'a'), {a61 + "\n", std::string(9, 'a')}},
          // A 30-character word that does not fit moves whole; blanks keep the old line's length.
          SCase{std::string(40, 'x') + " " + std::string(30, 'y'),
                {std::string(40, 'x') + std::string(21, ' '), std::string(30, 'y')}},
          SCase{"ab " + std::string(60, 'c'), {"ab" + std::string(59, ' '), std::string(60, 'c')}},
          // A 61-character word is cut where the line is full.
          SCase{"ab " + std::string(61, 'c'), {"ab " + std::string(58, 'c') + "\n", "ccc"}},
          // A blank or line feed at a full line ends it; the blank is dropped.
          SCase{a61 + " b", {a61 + "\n", "b"}}, SCase{a61 + "\nb", {a61 + "\n", "b"}},
          SCase{"one\ntwo", {"one\n", "two"}}})
    {
        StartConsole();
        Console().Print(c.m_sText.c_str());
        std::vector<std::string> aLines;
        for (int i = Console().GetLineCount() - 1; i >= 0; --i)
            aLines.emplace_back(Console().GetLine(i).GetString());
        EXPECT_EQ(aLines, c.m_aLines) << c.m_sText;
        for (int i = 0; i < Console().GetLineCount(); ++i)
            EXPECT_EQ(Console().GetLine(i).GetLength(), Console().GetLineColors(i).GetLength());
    }

    // The log keeps the newest 300 lines.
    StartConsole();
    for (int i = 0; i < 400; ++i)
        Console().Print(FormatString("L%d\n", i).c_str());
    ASSERT_EQ(Console().GetLineCount(), CConsole::MAX_LINES);
    EXPECT_EQ(Console().GetLine(1), "L399\n");
    EXPECT_EQ(Console().GetLine(CConsole::MAX_LINES - 1), "L101\n");

    // New output scrolls back to the newest line.
    Key(Platform::VK_PRIOR);
    EXPECT_EQ(Console().GetScroll(), 11);
    Key(Platform::VK_HOME, true);
    EXPECT_EQ(Console().GetScroll(), CConsole::MAX_LINES - CConsole::VISIBLE_ROWS);
    Key(Platform::VK_UP, true);
    EXPECT_EQ(Console().GetScroll(), CConsole::MAX_LINES - CConsole::VISIBLE_ROWS);
    Key(Platform::VK_NEXT);
    EXPECT_EQ(Console().GetScroll(), CConsole::MAX_LINES - CConsole::VISIBLE_ROWS - 11);
    Console().Print("x");
    EXPECT_EQ(Console().GetScroll(), 0);
}

TEST_F(ConsoleTest, TabCompletesEntryNamesAndListsSeveralCandidates)
{
    Type("qu");
    Key(Platform::VK_TAB);
    EXPECT_EQ(Console().GetInput(), "Quit ");
    EXPECT_EQ(Console().GetCursor(), 5);
    EXPECT_EQ(Console().GetCursorColumn(), 5);
    // The recognised name is highlighted, the added blank marked as completed.
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(0)), CONSOLE_ATTR_NAME);
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(4)), CONSOLE_ATTR_COMPLETED);
    Key(Platform::VK_RETURN);

    // One candidate: nothing is listed.
    const std::string sBefore = Output();
    Type("e");
    Key(Platform::VK_TAB, true);
    EXPECT_EQ(Console().GetInput(), "Exit ");
    EXPECT_EQ(Output(), sBefore);
    Key(Platform::VK_ESCAPE);

    // Several: the common beginning, with the first candidate's letters; Ctrl lists them first.
    StartConsole();
    Console().AddCommand("DrawDebug", nullptr, nullptr, true);
    Console().AddCommand("DrawBounds", nullptr, nullptr, true);
    Console().AddCommand("DrawHidden", nullptr, nullptr, false);
    Type("dr");
    Key(Platform::VK_TAB, true);
    EXPECT_EQ(Console().GetInput(), "Draw");
    EXPECT_EQ(Output(), "\n1 DrawDebug\n2 DrawBounds\n");
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(1)), CONSOLE_ATTR_NORMAL);
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(2)), CONSOLE_ATTR_COMPLETED);
    // Right at the end of the line completes too; a full name ending at the cursor still completes.
    Type("d");
    Key(Platform::VK_RIGHT);
    EXPECT_EQ(Console().GetInput(), "DrawDebug ");

    // After an entry name, the unit types are offered.
    StartConsole();
    m_Host.m_aUnitTypes = {"Knight", "Archer", "Knave"};
    Console().AddEntry(CONSOLE_STRING, "Spawn", "", nullptr, false, 0, 0, nullptr, true);
    Type("Spawn kn");
    Key(Platform::VK_TAB);
    EXPECT_EQ(Console().GetInput(), "Spawn Kn");
    Type("i");
    Key(Platform::VK_TAB);
    EXPECT_EQ(Console().GetInput(), "Spawn Knight ");
    EXPECT_EQ(Console().GetCursor(), 13);

    // No candidate: nothing changes.
    Key(Platform::VK_ESCAPE);
    StartConsole();
    Type("zz");
    Key(Platform::VK_TAB);
    EXPECT_EQ(Console().GetInput(), "zz");
    EXPECT_EQ(Console().GetCursor(), 2);
}

TEST_F(ConsoleTest, EditingKeysMoveByCharactersAndWords)
{
    Type("abc def");
    EXPECT_EQ(Console().GetCursor(), 7);
    Key(Platform::VK_LEFT);
    EXPECT_EQ(Console().GetCursor(), 6);
    Key(Platform::VK_LEFT, true);
    EXPECT_EQ(Console().GetCursor(), 4);
    EXPECT_EQ(Console().GetCursorColumn(), 4);
    Key(Platform::VK_RIGHT, true);
    EXPECT_EQ(Console().GetCursor(), 7);
    Key(Platform::VK_HOME);
    EXPECT_EQ(Console().GetCursor(), 0);
    EXPECT_EQ(Console().GetCursorColumn(), 0);
    Key(Platform::VK_RIGHT, true);
    EXPECT_EQ(Console().GetCursor(), 4);
    Key(Platform::VK_END);
    EXPECT_EQ(Console().GetCursor(), 7);
    EXPECT_EQ(Console().GetCursorColumn(), 7);

    Key(Platform::VK_BACK);
    EXPECT_EQ(Console().GetInput(), "abc de");
    Key(Platform::VK_BACK, true);
    EXPECT_EQ(Console().GetInput(), "abc ");
    EXPECT_EQ(Console().GetCursor(), 4);
    Type("def");
    Key(Platform::VK_HOME);
    Key(Platform::VK_DELETE, true);
    EXPECT_EQ(Console().GetInput(), "def");
    Key(Platform::VK_DELETE);
    EXPECT_EQ(Console().GetInput(), "ef");

    // Overwrite mode replaces; Insert switches back.
    Key(Platform::VK_INSERT);
    EXPECT_FALSE(Console().IsInsertMode());
    Type("XYZ");
    EXPECT_EQ(Console().GetInput(), "XYZ");
    Key(Platform::VK_HOME);
    Key(Platform::VK_INSERT);
    Type("a");
    EXPECT_EQ(Console().GetInput(), "aXYZ");

    // Paste takes what could be typed: line breaks and tabs are skipped.
    m_Host.m_sClipboard = "b\nc\td!";
    Key('V', true);
    EXPECT_EQ(Console().GetInput(), "abcd!XYZ");
    Key(Platform::VK_INSERT, false, true);
    EXPECT_EQ(Console().GetInput(), "abcd!bcd!XYZ");
    EXPECT_EQ(Console().GetCursor(), 9);
    // Ctrl gives no character.
    m_Host.m_cNextChar = 'q';
    Key('Q', true);
    EXPECT_EQ(Console().GetInput(), "abcd!bcd!XYZ");
}

TEST_F(ConsoleTest, TheCursorColumnStaysInsideTheVisibleLine)
{
    Type(std::string(200, 'a'));
    EXPECT_EQ(Console().GetCursorColumn(), CConsole::LINE_WIDTH - 1);
    // Moving left to the view's edge scrolls it back a quarter of a line.
    for (int i = 0; i < 60; ++i)
        Key(Platform::VK_LEFT);
    EXPECT_EQ(Console().GetCursor(), 140);
    EXPECT_EQ(Console().GetCursorColumn(), 15);

    // Backspace at the view's edge of a long line: the column stays within the line width.
    Key(Platform::VK_END);
    for (int i = 0; i < 59; ++i)
        Key(Platform::VK_LEFT);
    EXPECT_EQ(Console().GetCursorColumn(), 1);
    Key(Platform::VK_BACK);
    EXPECT_EQ(Console().GetCursor(), 140);
    EXPECT_LE(Console().GetCursorColumn(), CConsole::LINE_WIDTH - 1);
    EXPECT_GE(Console().GetCursor() - Console().GetCursorColumn(), 0);

    Console().Open();
    CRecordingConsoleRenderer renderer;
    Console().SetRenderer(&renderer);
    Console().Render();
    for (const CRecordingConsoleRenderer::SChar& c : renderer.m_aChars)
        EXPECT_LE(c.m_nX, 20 + 10 * CConsole::LINE_WIDTH);
}

TEST_F(ConsoleTest, TheFirstEntryNameIsHighlightedUnlessQuoted)
{
    Console().AddCommand("DrawDebug", nullptr, nullptr, true);
    Type("x drawdebug");
    EXPECT_EQ(Console().GetInput(), "x DrawDebug");
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(2)), CONSOLE_ATTR_NAME);
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(0)), CONSOLE_ATTR_NORMAL);
    // The name changed into something else: the highlight goes.
    Type("x");
    EXPECT_EQ(static_cast<uint8_t>(Console().GetInputColors().GetAt(2)), CONSOLE_ATTR_NORMAL);
    Key(Platform::VK_ESCAPE);
    StartConsole();
    Console().AddCommand("DrawDebug", nullptr, nullptr, true);
    Type("\"drawdebug\"");
    EXPECT_EQ(Console().GetInput(), "\"drawdebug\"");
}

TEST_F(ConsoleTest, HistoryIsBrowsedAndSurvivesARestart)
{
    Enter("first");
    Enter("second");
    Enter("second");
    // Errors are echoed and kept too.
    EXPECT_NE(Output().find(">first\nfirst: unknown command\n"), std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(Console().GetLineColors(2).GetAt(0)), CONSOLE_ATTR_PROMPT);
    ASSERT_EQ(Console().GetHistoryCount(), 2);
    EXPECT_EQ(m_pSettings->GetString("Debug/Console/History0", "?"), "second");
    EXPECT_EQ(m_pSettings->GetString("Debug/Console/History1", "?"), "first");
    EXPECT_EQ(m_pSettings->GetString("Debug/Console/History2", "?"), "");

    Type("draft");
    Key(Platform::VK_UP);
    EXPECT_EQ(Console().GetInput(), "second");
    EXPECT_EQ(Console().GetCursor(), 6);
    Key(Platform::VK_UP);
    EXPECT_EQ(Console().GetInput(), "first");
    Key(Platform::VK_UP);
    EXPECT_EQ(Console().GetInput(), "");
    Key(Platform::VK_UP);
    EXPECT_EQ(Console().GetInput(), "");
    Key(Platform::VK_DOWN);
    EXPECT_EQ(Console().GetInput(), "first");
    Key(Platform::VK_DOWN);
    Key(Platform::VK_DOWN);
    EXPECT_EQ(Console().GetInput(), "draft");
    Key(Platform::VK_DOWN);
    EXPECT_EQ(Console().GetInput(), "draft");
    Key(Platform::VK_ESCAPE);

    StartConsole();
    ASSERT_EQ(Console().GetHistoryCount(), 2);
    Key(Platform::VK_UP);
    EXPECT_EQ(Console().GetInput(), "second");
    Key(Platform::VK_RETURN);
    EXPECT_EQ(Console().GetHistoryCount(), 2);

    // The ten newest lines are saved.
    for (int i = 0; i < 11; ++i)
        Enter(FormatString("(%d", i));
    EXPECT_EQ(m_pSettings->GetString("Debug/Console/History0", "?"), "(10");
    EXPECT_EQ(m_pSettings->GetString("Debug/Console/History9", "?"), "(1");
}

TEST_F(ConsoleTest, TheHistoryKeepsTheNewest99Lines)
{
    // Without a settings store: nothing is loaded or saved, the history still works.
    m_pConsole = std::make_unique<CConsole>();
    Console().Init(nullptr, &m_Host);
    for (int i = 0; i < 120; ++i)
        Enter(FormatString("(%d", i));
    EXPECT_EQ(Console().GetHistoryCount(), CConsole::MAX_HISTORY - 1);
    EXPECT_EQ(Console().GetHistoryLine(0), "(119");
    EXPECT_EQ(Console().GetHistoryLine(CConsole::MAX_HISTORY - 2), "(21");
}

TEST_F(ConsoleTest, InANetworkGameLinesAreChatAndOnlyCheatLinesRun)
{
    std::vector<int32_t> aWood;
    Console().AddEntry(
        CONSOLE_INT, "AddWood", 0,
        [](void* pValue, void* pContext)
        { static_cast<std::vector<int32_t>*>(pContext)->push_back(*static_cast<int32_t*>(pValue)); },
        false, 0, 0, &aWood, true);
    m_Host.m_bNetwork = true;

    Enter("cheat AddWood 100");
    Enter("AddWood 5");
    Enter("CHEAT AddWood 7");
    Enter("cheatAddWood 9");
    EXPECT_EQ(m_Host.m_aChat, (std::vector<std::string>{"cheat AddWood 100", "AddWood 5", "CHEAT AddWood 7",
                                                        "cheatAddWood 9"}));
    EXPECT_EQ(aWood, (std::vector<int32_t>{100, 7}));

    // Text from another player is shown, never run.
    Console().PrintRemoteText("Quit");
    Console().PrintRemoteText("AddWood 1000");
    EXPECT_EQ(m_Host.m_nCloseRequests, 0);
    EXPECT_EQ(aWood.size(), 2u);
    EXPECT_NE(Output().find("AddWood 1000"), std::string::npos);

    // A chat line may hold any character the chat font has.
    m_Host.m_aGlyphs = {u'\u0410'};
    Type(std::string(1, static_cast<char>(0xC0)) + "\x01");
    EXPECT_EQ(Console().GetInput(), std::string(1, static_cast<char>(0xC0)).c_str());
    m_Host.m_bNetwork = false;
    Type(std::string(1, static_cast<char>(0xC0)));
    EXPECT_EQ(Console().GetInput().GetLength(), 1);
}

TEST_F(ConsoleTest, OpeningAndClosingMoveTheKeyCallbackAndSlide)
{
    EXPECT_EQ(Console().GetState(), CConsole::STATE_CLOSED);
    Console().Open();
    EXPECT_EQ(Console().GetState(), CConsole::STATE_OPENING);
    EXPECT_EQ(m_Host.m_pKeyCallbackConsole, &Console());
    Console().Update();
    EXPECT_EQ(Console().GetState(), CConsole::STATE_OPEN);
    Console().Open();
    EXPECT_EQ(Console().GetState(), CConsole::STATE_OPEN);

    // Presses and auto-repeats reach the console; releases do not.
    m_Host.m_cNextChar = 'z';
    CConsole::KeyCallback(Platform::VK_OEM_1, 0, 'z', true, false, &Console());
    CConsole::KeyCallback(Platform::VK_OEM_1, 0, 'z', true, true, &Console());
    CConsole::KeyCallback(Platform::VK_OEM_1, 0, 'z', false, false, &Console());
    EXPECT_EQ(Console().GetInput(), "zz");

    CConsole::KeyCallback(Platform::VK_OEM_3, 0, '`', true, false, &Console());
    EXPECT_EQ(Console().GetState(), CConsole::STATE_CLOSING);
    EXPECT_EQ(m_Host.m_pKeyCallbackConsole, nullptr);
    Console().Update();
    EXPECT_EQ(Console().GetState(), CConsole::STATE_CLOSED);
}

TEST_F(ConsoleTest, RenderLaysCharactersOutOnTheDebugFontGrid)
{
    CRecordingConsoleRenderer renderer;
    Console().SetRenderer(&renderer);
    Console().Print("hi\n");
    Type("ab");
    Console().Render();
    EXPECT_TRUE(renderer.m_aChars.empty()) << "a closed console draws nothing";

    Console().Open();
    Console().Render();
    EXPECT_EQ(renderer.m_nBegins, 1);
    EXPECT_EQ(renderer.m_nEnds, 1);
    // The empty line a finished line leaves behind is dropped, not shown.
    EXPECT_EQ(Console().GetLineCount(), 1);
    struct SCell
    {
        int m_nX, m_nY;
        char16_t m_c;
        uint32_t m_nColor;
    };
    for (const SCell& c : {SCell{20, 365, u'>', 0xFFC8C800u},
                           {30, 365, u'a', 0xFFFFFF00u},
                           {40, 365, u'b', 0xFFFFFF00u},
                           {50, 365, 0xFA, 0xFFFFFF00u},
                           {20, 350, u'h', 0xFFFFFF00u},
                           {30, 350, u'i', 0xFFFFFF00u}})
    {
        const CRecordingConsoleRenderer::SChar* pChar = renderer.Find(c.m_nX, c.m_nY);
        ASSERT_NE(pChar, nullptr) << c.m_nX << "," << c.m_nY;
        EXPECT_EQ(pChar->m_c, c.m_c);
        EXPECT_EQ(pChar->m_nColor, c.m_nColor);
        EXPECT_FALSE(pChar->m_bFont);
    }
    EXPECT_EQ(renderer.m_aChars.size(), 6u) << "line feeds and blanks are not drawn";

    renderer.m_aChars.clear();
    Key(Platform::VK_INSERT);
    Console().Render();
    EXPECT_EQ(renderer.Find(50, 365)->m_c, 0xFC);

    // In a network game the chat font draws, centred in columns of two thirds of a W.
    renderer.m_aChars.clear();
    m_Host.m_bNetwork = true;
    Console().Render();
    const CRecordingConsoleRenderer::SChar* pPrompt = renderer.Find(101, 416);
    ASSERT_NE(pPrompt, nullptr);
    EXPECT_EQ(pPrompt->m_c, u'>');
    EXPECT_TRUE(pPrompt->m_bFont);
    ASSERT_NE(renderer.Find(101, 400), nullptr);
    EXPECT_EQ(renderer.Find(101, 400)->m_c, u'h');
    ASSERT_NE(renderer.Find(125, 416), nullptr);
    EXPECT_EQ(renderer.Find(125, 416)->m_c, u'|');
}

TEST(ConsoleColorTest, AttributesMapToTheirColours)
{
    EXPECT_EQ(CConsole::GetAttributeColor(1), 0xFFC8C800u);
    EXPECT_EQ(CConsole::GetAttributeColor(2), 0xFFAAAAFFu);
    EXPECT_EQ(CConsole::GetAttributeColor(11), 0xFF8C8C00u);
    EXPECT_EQ(CConsole::GetAttributeColor(12), 0xFF8C8C8Cu);
    EXPECT_EQ(CConsole::GetAttributeColor(17), 0xFFD2D2D2u);
    EXPECT_EQ(CConsole::GetAttributeColor(0), 0xFF000000u);
    EXPECT_EQ(CConsole::GetAttributeColor(100), 0xFF646400u);
    EXPECT_EQ(CConsole::GetAttributeColor(255), 0xFFFFFF00u);
}

TEST(ConsoleReaderTest, TokensAreReadFromTheLine)
{
    CConsole console;
    console.AddCommand("Go", nullptr, nullptr, true);
    CConsoleReader reader("  Go 'x y' -1.25e1 7 (,)=+ x_1 go2");
    std::vector<int> aTypes;
    for (int nType = console.NextToken(reader); nType != TOKEN_END; nType = console.NextToken(reader))
        aTypes.push_back(nType);
    EXPECT_EQ(aTypes,
              (std::vector<int>{TOKEN_ENTRY, TOKEN_STRING, TOKEN_FLOAT, TOKEN_INT, TOKEN_OPEN, TOKEN_COMMA,
                                TOKEN_CLOSE, TOKEN_EQUALS, TOKEN_BAD_NUMBER, TOKEN_WORD, TOKEN_WORD}));
}

} // namespace
