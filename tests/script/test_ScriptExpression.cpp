/*
 * Evaluates script expressions from plain texts and compares the outcome, the value printed as
 * text and the messages sent to the host. Most tests go through a small host that serves names
 * from a table and records what the evaluator asks of it, so no script is needed. The last test
 * compiles a real script instead and reads the log, which shows how a failed evaluation is
 * reported. Values are compared as text, so a real 7.0 and an integer 7 look alike unless the type
 * is checked too.
 */
#include "ScriptTestBed.h"

#include "script/ScriptExpression.h"

#include <map>

namespace
{

// Names resolve from a table; a missing one reads "" and is remembered, as the machine reports it.
class CTableHost : public IExprHost
{
public:
    // A missing name is parsed as an empty text, which gives an empty string and succeeds, so an
    // undefined variable alone does not fail an expression. A stored text that cannot be parsed
    // does.
    bool LookupName(const SExprToken& token, SExprValue& value) override
    {
        const auto it = m_Variables.find(token.m_sName);
        if (it == m_Variables.end())
            m_asUndefined.push_back(token.m_sName);
        return ParseExprValueText(it == m_Variables.end() ? std::string() : it->second, value);
    }
    // Repeats are kept, so a test can count how often a fault was reported.
    void ReportExprMessage(const std::string& sMessage) override { m_asMessages.push_back(sMessage); }

    std::map<std::string, std::string> m_Variables;
    std::vector<std::string> m_asUndefined;
    std::vector<std::string> m_asMessages;
};

struct SExpressionCase
{
    const char* m_pszText;
    bool m_bOk;
    const char* m_pszValue; // the value as a text (on failure: what the evaluation held, or null)
};

TEST(ScriptExpressionTest, ComputesTextsWithTheLanguagesRules)
{
    // Integer division rounds down and the remainder follows it: 7 / -2 is -4, so 7 % -2 is 7 - 8
    // = -1. Sums wrap at 32 bits, and a shift uses the low five bits of its count: 33 shifts by 1,
    // -1 by 31. A leading 0 means octal, so 010 is 8 and 08 fails. A string equals a number only
    // as the number is written: "5" differs from 5.0, although that real prints as 5. A comma or a
    // spare closing bracket ends the expression, while a second operand such as in "1 2" is an
    // error.
    const SExpressionCase aCases[] = {
        {"1 + 2 * 3", true, "7"},
        {"(1 + 2) * 3", true, "9"},
        {"2 - 3 - 4", true, "-5"},
        {"-2 * 3", true, "-6"},
        {"7 / 2", true, "3"},
        {"7 / -2", true, "-4"},
        {"7 % -2", true, "-1"},
        {"-7 / 2", true, "-4"},
        {"-7 % 2", true, "1"},
        {"7.0 / 2", true, "3.5"},
        {"1.0 / 3", true, "0.333333"},
        {"10.0 / 4", true, "2.5"},
        {"1 / 0", false, "1"},
        {"1.0 / 0", false, "1"},
        {"5 % 0", false, "5"},
        {"-2147483648 / -1", true, "-2147483648"},
        {"-2147483648 % -1", true, "0"},
        {"2147483647 + 1", true, "-2147483648"},
        {"010", true, "8"},
        {"0x1F", true, "31"},
        {"08", false, nullptr},
        {"1 << 33", true, "2"},
        {"-8 >> 1", true, "-4"},
        {"1 << -1", true, "-2147483648"},
        {"\"abc\" < \"abd\"", true, "1"},
        {"\"5\" == 5", true, "1"},
        {"\"5\" == 5.0", true, "0"},
        {"\"5.0\" == 5.0", true, "1"},
        {"\"a\" == 1", true, "0"},
        {"\"a\" + 1", false, "a"},
        {"0 && 1/0", true, "0"},
        {"1 || 1/0", true, "1"},
        {"1 ? 2 : 3", true, "2"},
        {"0 ? 1 : 0 ? 2 : 3", true, "3"},
        {"0 ? 1/0 : 4", true, "4"},
        {"1 : 2", false, nullptr},
        {"1 2", false, nullptr},
        {"1, 2", true, "1"},
        {"1)", true, "1"},
        {"(1", false, nullptr},
        {"!2.5", true, "0"},
        {"!0.0", true, "1"},
        {"~5", true, "-6"},
        {"~5.0", false, nullptr},
        {"5.0 % 2", false, nullptr},
        {"4294967295", true, "-1"},
        {"4294967296", false, nullptr},
        {"1e400", false, nullptr},
        {"1e5", true, "100000"},
        {"1e6", true, "1e+06"},
        {".5 + 1", true, "1.5"},
        {"3.0 * 2", true, "6"},
        {"$", false, nullptr},
        {"a = 1", false, nullptr},
        {"+", false, nullptr},
        {"", false, nullptr},
        {"\"tab\\there\"", true, "tab\there"},
    };
    for (const SExpressionCase& c : aCases)
    {
        CTableHost host;
        SExprValue value;
        EXPECT_EQ(EvalExpressionText(c.m_pszText, host, value), c.m_bOk) << c.m_pszText;
        // The value is checked after some failures too: 1 / 0 fails but leaves its left operand,
        // 1. Rows with null check only the result.
        if (c.m_pszValue != nullptr)
        {
            EXPECT_EQ(ExprValueText(value), c.m_pszValue) << c.m_pszText;
        }
    }
}

TEST(ScriptExpressionTest, SkippedOperandsAreReadAndTheirNamesLookedUp)
{
    CTableHost host;
    SExprValue value;
    // The left side already decides the result, yet x is still looked up, so a misspelt name shows
    // even in a branch that does not count.
    EXPECT_TRUE(EvalExpressionText("1 || x", host, value));
    EXPECT_EQ(ExprValueText(value), "1");
    EXPECT_EQ(host.m_asUndefined, std::vector<std::string>{"x"});

    // A skipped operand is not checked for types, but it must still read.
    EXPECT_TRUE(EvalExpressionText("0 && \"a\" + 1", host, value));
    EXPECT_FALSE(EvalExpressionText("0 && (1", host, value));
}

TEST(ScriptExpressionTest, VariablesAreTypedAnewFromTheirTexts)
{
    struct SCase
    {
        const char* m_pszText;
        bool m_bOk;
        int32_t m_nType;
        const char* m_pszValue;
    };
    // Leading space is accepted, but anything after the number, even a space, makes the text a
    // string. A number out of range is an error and does not fall back to a string: 4294967295
    // wraps to -1, 4294967296 fails.
    const SCase aCases[] = {
        {"12", true, etINTEGER, "12"},         {" 7", true, etINTEGER, "7"},
        {"-0x10", true, etINTEGER, "-16"},     {"+010", true, etINTEGER, "8"},
        {"4294967295", true, etINTEGER, "-1"}, {"1.5", true, etREAL, "1.5"},
        {"-1e3", true, etREAL, "-1000"},       {"0.0", true, etREAL, "0"},
        {"12 ", true, etSTRING, "12 "},        {"12abc", true, etSTRING, "12abc"},
        {"1.5 ", true, etSTRING, "1.5 "},      {"", true, etSTRING, ""},
        {"nan", true, etSTRING, "nan"},        {"inf", true, etSTRING, "inf"},
        {"0x", true, etSTRING, "0x"},          {"4294967296", false, etSTRING, nullptr},
        {"1e400", false, etSTRING, nullptr},   {"1e-400", false, etSTRING, nullptr},
    };
    for (const SCase& c : aCases)
    {
        SExprValue value;
        EXPECT_EQ(ParseExprValueText(c.m_pszText, value), c.m_bOk) << c.m_pszText;
        // After a failure the type and value are not examined, so those columns do not count in
        // the failing rows.
        if (!c.m_bOk)
            continue;
        EXPECT_EQ(value.m_nType, c.m_nType) << c.m_pszText;
        EXPECT_EQ(ExprValueText(value), c.m_pszValue) << c.m_pszText;
    }

    // The same text in a variable and in the expression: "0.0" is the real 0 from a variable, a
    // string when written as a literal.
    CTableHost host;
    host.m_Variables["t"] = "0.0";
    host.m_Variables["v"] = "5.0";
    SExprValue value;
    EXPECT_TRUE(EvalExpressionText("!t", host, value));
    EXPECT_EQ(ExprValueText(value), "1");
    EXPECT_FALSE(EvalExpressionText("!\"0.0\"", host, value));
    // Two numbers compare by value across types, so the real 5.0 from the variable equals the
    // integer 5.
    EXPECT_TRUE(EvalExpressionText("v == 5", host, value));
    EXPECT_EQ(ExprValueText(value), "1");
}

TEST(ScriptExpressionTest, StringLiteralsReportTheirFaultsEachTimeTheyAreRead)
{
    struct SCase
    {
        const char* m_pszText;
        const char* m_pszValue;
        const char* m_pszMessage;
    };
    // Each fault still yields the text read so far; an unknown escape loses only its backslash. A
    // backslash before a line end joins the lines and drops the next line's indentation.
    const SCase aCases[] = {
        {"\"a\\qb\"", "aqb", "Unrecognized character escape sequence: 'q'"},
        {"\"open\n", "open", "EOL in string."},
        {"\"end\\", "end", "EOF in escape sequence."},
        {"\"joined \\\n    here\"", "joined here", nullptr},
    };
    for (const SCase& c : aCases)
    {
        CTableHost host;
        // Built once and evaluated twice without a host at construction: the fault must be
        // reported on each run, so exactly two messages are expected.
        const CScriptExpression expression(c.m_pszText);
        for (int nRun = 0; nRun < 2; ++nRun)
        {
            SExprValue value;
            expression.Evaluate(host, value);
            EXPECT_EQ(ExprValueText(value), c.m_pszValue) << c.m_pszText;
        }
        if (c.m_pszMessage != nullptr)
        {
            EXPECT_EQ(host.m_asMessages, (std::vector<std::string>{c.m_pszMessage, c.m_pszMessage}))
                << c.m_pszText;
        }
        else
        {
            EXPECT_TRUE(host.m_asMessages.empty()) << c.m_pszText;
        }
    }
}

TEST(ScriptExpressionTest, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    CTableHost host;
    SExprValue value;
    EXPECT_FALSE(EvalExpressionText(std::string(100000, '(') + "1", host, value));
    // Unlike the unclosed brackets above, this text is well formed, so only a limit on depth can
    // make it fail. The limit must cover unary operators as well as brackets, and still admit 100
    // levels.
    EXPECT_FALSE(EvalExpressionText(std::string(100000, '-') + "1", host, value));
    EXPECT_TRUE(EvalExpressionText(std::string(100, '(') + "1" + std::string(100, ')'), host, value));
}

using ScriptEvaluationTest = ScriptTestBed;

TEST_F(ScriptEvaluationTest, AFailureIsReportedWithTheNamesLookedUp)
{
    CScript script;
    Compile(script, "main() { wait; }");
    // "x" is typed as a string and "1" as an integer, a pair that + refuses.
    script.SetVariable("a", "x");
    script.SetVariable("b", "1");
    // The value of a failing binary operator is its left operand.
    EXPECT_EQ(script.Evaluate("a + b"), "x");
    // The division fails before a is reached, so a is never looked up and the report's list of
    // names is empty. A skipped operand, by contrast, is still read.
    EXPECT_EQ(script.Evaluate("1 / 0 + a"), "1");
    EXPECT_EQ(ReadLogEntries(),
              (std::vector<std::string>{"Test.dsc(1) : Evaluation error: 'a + b' (a = \"x\", b = \"1\").",
                                        "Test.dsc(1) : Evaluation error: '1 / 0 + a' ()."}));
}

} // namespace
