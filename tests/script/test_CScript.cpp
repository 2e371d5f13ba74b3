/*
 * Compiles short script sources and runs them on the script machine, checking the trace output,
 * variables, stack and error log they leave. One table pins down how odd statement forms are read
 * and which reports they cause. Other tests cover arguments passed by name, the return values of
 * Run, the operator budget, and the match between the machine's integer arithmetic and the
 * evaluator. The rest fix the debug texts and log entries character by character and put deeply
 * nested source through the compiler.
 */
#include "ScriptTestBed.h"

#include <regex>

namespace
{

using ScriptTest = ScriptTestBed;

// An external that records its arguments and hands back results through the first two.
struct SCallLog
{
    // One entry per call, in call order, holding the arguments as they came in.
    std::vector<std::vector<std::string>> m_aCalls;
};

std::string RecordCall(CScript&, void* pUser, std::vector<std::string>& aArguments)
{
    // The copy is taken before the first argument is overwritten, so the log shows what the script
    // passed and not the "42" sent back.
    static_cast<SCallLog*>(pUser)->m_aCalls.push_back(aArguments);
    if (!aArguments.empty())
        aArguments[0] = "42";
    // This becomes the value of the call in the script, apart from what is written back through
    // the arguments.
    return "r";
}

// One program with everything it must print and report. Both lists are compared whole, so an extra
// trace or report fails as much as a missing one.
struct SProgramCase
{
    const char* m_pszTitle;
    const char* m_pszSource;
    // Expected texts of the script's trace calls, in the order they run.
    std::vector<std::string> m_asTraces;
    std::vector<std::string> m_asReports; // Error.log entries, compile and run
};

// Many of the programs are faulty on purpose. The compiler reports a fault and goes on, and the
// program still runs, so a case can expect traces and reports together.
TEST_F(ScriptTest, StatementFormsCompileAndRunAsWritten)
{
    // In the loop case, i = 2 skips to the step and i = 5 leaves the loop, so s collects
    // "0:1:3:4:"; the inner break at j = 1 ends the inner loop alone. In the "elsewhere" case the
    // word is read as else followed by the name where: the first assignment is skipped because its
    // if holds, so where traces as "", and the second runs and gives 2. In the block case the
    // closing brace ends the statement list of main, so "c" is not traced.
    const SProgramCase aCases[] = {
        {"an else belongs to the first if",
         "main() { a = 0; b = 1; if (a) if (b) trace(\"x\"); else trace(\"y\"); a = 1; b = 0;\n"
         "if (a) if (b) trace(\"x\"); else trace(\"z\"); }",
         {"y"},
         {}},
        {"elsewhere is else where",
         "main() { if (1) trace(\"t\"); elsewhere = 1; trace(where); if (0) ; elsewhere = 2; trace(where); }",
         {"t", "", "2"},
         {}},
        {"else if chains nest",
         "f(n) { if (n < 0) return \"neg\"; else if (n == 0) return \"zero\"; else { return \"pos\"; } }\n"
         "main() { trace(f(-1)); trace(f(0)); trace(f(3)); }",
         {"neg", "zero", "pos"},
         {}},
        {"a blank before the semicolon is part of the label, and the jump falls through",
         "main() {\n goto L ;\n trace(\"after\");\nL: trace(\"L\"); }",
         {"after", "L"},
         {"Test.dsc(2) : Undefined label 'L '."}},
        {"a block ends its statement list",
         "main() { trace(\"a\"); { trace(\"b\"); } trace(\"c\"); }",
         {"a", "b"},
         {}},
        {"a label of another function is a valid target",
         "main() { trace(\"main\"); goto other; }\ng() { trace(\"no\"); other: trace(\"in g\"); }",
         {"main", "in g"},
         {}},
        {"an empty for condition is true until a return",
         "f() { n = 0; for (;;) { n++; if (n == 5) return n; } }\nmain() { trace(f()); }",
         {"5"},
         {}},
        {"break leaves the innermost loop, continue goes to its step",
         "main() { s = \"\"; for (i = 0; i < 10; i++) { if (i == 2) continue; if (i == 5) break;\n"
         "for (j = 0; j < 9; j++) { if (j == 1) break; s = StrAdd(s, StrAdd(i, \":\")); } }\n"
         "trace(s); n = 0; while (n < 4) { n++; if (n == 2) continue; trace(n); } break; continue; }",
         {"0:1:3:4:", "1", "3", "4"},
         {"Test.dsc(3) : 'break' outside a loop", "Test.dsc(3) : 'continue' outside a loop"}},
        {"an empty parameter still counts: b is the third",
         "g(a, , b) { trace(b); }\nmain() { g(1, 2, 3); }",
         {"3"},
         {}},
        {"wait skips its text", "main() { trace(1); wait 5; trace(2); }", {"1", "2"}, {}},
        {"the text 12abc is the number text 12a and the name bc",
         "f(bc) { x = 12abc; trace(x); }\nmain() { f(1); }",
         {"12"},
         {"Test.dsc(1) : Undefined variable 'a___stack1'.",
          "Test.dsc(1) : Evaluation error: '12a___stack1' (a___stack1 = \"\")."}},
        {"a name after a name is reported and used",
         "main() { b = 1; c = 2;\na = b c; }",
         {},
         {"Test.dsc(2) : Unexpected identifier. Missing ';'?",
          "Test.dsc(2) : Evaluation error: 'b c' (b = \"1\", c = \"2\")."}},
        {"two functions of one name: calls reach the first",
         "f() { return 1; }\nf() { return 2; }\nmain() { trace(f()); }",
         {"1"},
         {"Test.dsc(2) : Duplicated function"}},
        {"a function named like an external",
         "trace(x) { }\nmain() { }",
         {},
         {"Test.dsc(1) : Duplicated function"}},
        {"a call with the wrong number of arguments still runs",
         "f(a, b) { trace(a); }\nmain() { f(7); }",
         {"7"},
         {"Test.dsc(2) : Incorrect number of arguments for 'f'."}},
        {"an unresolved call drops its arguments and yields the empty text",
         "main() { x = StrAdd(\"[\", StrAdd(Nothing(1, 2), \"]\")); trace(x); wait; }",
         {"[]"},
         {"Test.dsc(1) : Undefined function 'Nothing'."}},
        {"a lone undefined condition is true",
         "main() {\nif (u) trace(\"true\"); }",
         {"true"},
         {"Test.dsc(2) : Undefined variable 'u'."}},
        {"a condition yielding 0.0 is false, a literal \"0.0\" true",
         "main() { t = \"0.0\"; if (t) trace(1); if (0.0) trace(2); if (\"0.0\") trace(3); }",
         {"3"},
         {}},
        {"arrays are variables named by their index's text",
         "main() { a[1] = 3; a[\"x\"] = 4; trace(a[2-1]); trace(a[\"x\"]); trace(a[9]); }",
         {"3", "4", ""},
         {}},
        {"increments and built-ins",
         "main() { i = 5; i++; i++; i--; trace(i); trace(floor(-2.5)); trace(floor(1e10)); "
         "trace(floor(\"x\"));\n"
         "trace(sin(30)); trace(cos(0)); trace(StrAdd(1.0 / 3, \"!\")); trace(floor(sin(1e300))); }",
         {"6", "-3", "-2147483648", "0", "0.5", "1", "0.333333!", "0"},
         {}},
        {"compile faults are reported at their lines and compilation goes on",
         "main() {\n x = 1;\n 5;\n}\ng() {\n y;\n}\nh() {\n z[1] 2;\n}\n"
         "k() { s = \"\\q\"; t = \"open\n; }\nm() { f(1,,2); }",
         {},
         {"Test.dsc(3) : Unexpected symbol in function", "Test.dsc(6) : Unexpected id termination",
          "Test.dsc(9) : '=' expected after ']'", "Test.dsc(9) : Unexpected symbol in function",
          "Test.dsc(11) : Unrecognized character escape sequence: 'q'", "Test.dsc(11) : EOL in string.",
          "Test.dsc(13) : Argument expected", "Test.dsc(13) : Undefined function 'f'."}},
        {"headers without their parentheses or braces",
         "f x\nmain() { trace(1); }\ng() x\nh(",
         {"1"},
         // A header's faults are reported where the scan stands: the line feed after "x" is on line 2.
         {"Test.dsc(1) : '(' expected in function header", "Test.dsc(2) : '(' expected in function header",
          "Test.dsc(3) : '{' expected in function definition",
          "Test.dsc(4) : '(' expected in function header", "Test.dsc(4) : ')' expected in function header",
          "Test.dsc(4) : '{' expected in function definition"}},
        {"an open body runs to the end",
         "main() { trace(1);\n trace(2);",
         {"1", "2"},
         {"Test.dsc(2) : '}' expected."}},
    };
    for (const SProgramCase& c : aCases)
    {
        // Adds the title to each failure message, since the checks below are the same lines for
        // every case.
        SCOPED_TRACE(c.m_pszTitle);
        // Log and traces belong to the fixture and outlive a pass, so both are emptied or the
        // previous case would show up in this one.
        ClearLog();
        m_asTraces.clear();
        // A new script for each case keeps variables and functions of one program out of the next.
        CScript script;
        Compile(script, c.m_pszSource);
        RunToEnd(script);
        EXPECT_EQ(m_asTraces, c.m_asTraces);
        // Entries come in the order they were written, so faults found while compiling stand
        // before those met while running.
        EXPECT_EQ(ReadLogEntries(), c.m_asReports);
    }
}

TEST_F(ScriptTest, ParametersAndExternalsAnswerThroughPlainNames)
{
    SCallLog log;
    CScript script;
    // The log's address goes in as the user pointer and comes back to RecordCall as pUser.
    script.RegisterExternal("Out", RecordCall, &log);
    // Double(d) writes 21 * 2 = 42 back into d, because d is passed by plain name. Set(1+1) passes
    // a value instead, so the assignment to v goes to a variable called "2" and is reported.
    // Pass(p) hands its own parameter on, and the write of the external travels through v to p.
    Compile(script, "Double(v) { v = v * 2; }\n"
                    "Set(v) { v = 5; }\n"
                    "Pass(v) { Out(v); }\n"
                    "main() { d = 21; Double(d); Set(1+1);\n"
                    "Out(r, 1+1, q); Pass(p); x = Out(,,); }");
    RunToEnd(script);
    EXPECT_EQ(script.GetVariable("d"), "42");
    // An expression passed where the function assigns: the variable named by its value.
    EXPECT_EQ(script.GetVariable("2"), "5");
    // An external's writes reach the variables passed by plain name, made when absent; a
    // reference to an undefined variable reads "" without a report.
    EXPECT_EQ(script.GetVariable("r"), "42");
    // RecordCall writes to the first argument, and q is the third, so it stays empty.
    EXPECT_EQ(script.GetVariable("q"), "");
    EXPECT_EQ(script.GetVariable("p"), "42");
    // The "r" here is the text returned by RecordCall, not the variable r, which holds 42.
    EXPECT_EQ(script.GetVariable("x"), "r");
    // Two calls stand in main and one comes through Pass, which makes the call with empty
    // arguments the one at index 2.
    ASSERT_EQ(log.m_aCalls.size(), 3u);
    EXPECT_EQ(log.m_aCalls[0], (std::vector<std::string>{"", "2", ""}));
    // Empty arguments are counted but push nothing: the count says 2, and the depths below the
    // stack read "".
    EXPECT_EQ(log.m_aCalls[2], (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ReadLogEntries(),
              (std::vector<std::string>{"Test.dsc(5) : Argument expected", "Test.dsc(5) : Argument expected",
                                        "Test.dsc(2) : Reference required."}));
    // Only main's return value is left.
    EXPECT_EQ(script.GetStack().size(), 1u);
}

TEST_F(ScriptTest, RunStopsAtEachWaitAndFinishesOnce)
{
    CScript script;
    Compile(script, "f() { wait; }\nmain() { wait; f(); }");
    // Run returns the position after which it goes on when it stops at a wait, and 0 when the
    // script has ended, so a positive value means there is more to run.
    const int nFirst = script.Run();
    EXPECT_GT(nFirst, 0);
    EXPECT_EQ(script.GetPC(), nFirst);
    const int nSecond = script.Run();
    EXPECT_GT(nSecond, 0);
    // The second wait is the one inside f, at another position than the wait in main.
    EXPECT_NE(nSecond, nFirst);
    // Main is waiting for f to return, which makes one entry; the function running now is not
    // counted.
    EXPECT_EQ(script.GetCallStack().size(), 1u);
    EXPECT_FALSE(script.IsFinished());
    EXPECT_EQ(script.Run(), 0);
    EXPECT_TRUE(script.IsFinished());
    // Running a finished script again is harmless to its state and gives 0 once more.
    EXPECT_EQ(script.Run(), 0);

    CScript noMain;
    Compile(noMain, "f() { trace(1); }");
    // Without main the start position is -1 and Run returns 0 at once; the empty traces show that
    // f was not run in its place.
    EXPECT_EQ(noMain.GetMain(), -1);
    EXPECT_EQ(noMain.Run(), 0);
    EXPECT_TRUE(m_asTraces.empty());

    // The harness's budget ends a loop without a wait.
    CScript loop;
    Compile(loop, "main() { while (1) x = 1; }");
    bool bOutOfBudget = false;
    // A third outcome: -1 with the flag set means the 1000 operators were used up with neither a
    // wait nor the end reached.
    EXPECT_EQ(loop.Run(1000, bOutOfBudget), -1);
    EXPECT_TRUE(bOutOfBudget);
}

// The machine computes plain integer expressions by itself and hands the result straight to a
// store or a conditional jump; every value, report and budget count must be the evaluator's.
TEST_F(ScriptTest, IntegerExpressionsRunAsTheEvaluatorComputesThem)
{
    // Besides the operators on plain integers, the list has the cases where a shortcut could
    // differ: division by zero, a shift by 33, a sum past the largest 32-bit integer, and operands
    // that are a fraction, a text with a trailing blank, a hexadecimal number, an undefined name
    // or a number too big for 32 bits.
    const char* const apszExpressions[] = {
        "a + b",  "a - b",          "a * b",  "a / b", "a % b", "b / a",   "b % a",   "a / z",
        "a % z",  "a << 33",        "b >> 1", "a < b", "a > b", "a <= 7",  "a >= 8",  "a == 7",
        "a != 7", "a & 3",          "a ^ 3",  "a | 8", "a + f", "a + s",   "s == 12", "h + 1",
        "a + q",  "2147483647 + 1", "a",      "z",     "f",     "s",       "q",       "big + 1",
        "a < 8",  "e == 0",         "e",      "1 + 2", "7",     "a+\"x\"", "a && b",  "-a",
    };
    const std::string sSetUp = "a = 7; b = -2; z = 0; s = \"12 \"; f = 1.5; h = 0x10; e = \"\"; big = "
                               "\"4294967296\";";
    for (const char* pszExpression : apszExpressions)
    {
        SCOPED_TRACE(pszExpression);
        const std::string sExpression = pszExpression;
        CScript script;
        // The expression is compiled twice, once as the value stored in r and once as the
        // condition of the if, because the machine treats the two uses separately.
        Compile(script, "main() { " + sSetUp + " r = " + sExpression + "; if (" + sExpression +
                            ") t = 1; else t = 0; }");
        RunToEnd(script);
        const int nRunReports = script.GetReportCount();
        // Evaluate works on the variables the finished script left behind. The script's own r and
        // t do not occur in the expressions, so the operands still have their first values.
        const std::string sExpected = script.Evaluate(sExpression);
        const int nEvaluateReports = script.GetReportCount() - nRunReports;
        EXPECT_EQ(script.GetVariable("r"), sExpected);
        // For "a < b", 7 < -2 gives 0 and t becomes 0. An empty result, as from an undefined name,
        // is not "0" and counts as true.
        EXPECT_EQ(script.GetVariable("t"), sExpected == "0" ? "0" : "1");
        // The run computed the expression twice and Evaluate once, so a faulty expression must be
        // reported exactly twice as often by the run.
        EXPECT_EQ(nRunReports, 2 * nEvaluateReports);
        // At most the return value of main may be left; anything more would be an operand the
        // integer path forgot to take off.
        EXPECT_TRUE(script.GetStack().empty() || script.GetStack().size() == 1u);
    }

    // A stack slot holding an integer (a call's result) is an operand like any other.
    CScript slots;
    // The call leaves 5 on the stack: 5 + 1 stores 6 in r, and 5 - 5 is 0, so the else branch sets
    // t to 2.
    Compile(slots, "g() { return 5; }\nmain() { r = g() + 1; if (g() - 5) t = 1; else t = 2; }");
    RunToEnd(slots);
    EXPECT_EQ(slots.GetVariable("r"), "6");
    EXPECT_EQ(slots.GetVariable("t"), "2");
    EXPECT_EQ(slots.GetReportCount(), 0);

    // The budget counts every operator: one at a time, or in one run of just that many.
    const std::string sLoop = "main() { s = 0; for (i = 0; i < 20; i++) { s = s + i; if (s > 50) t = s; } }";
    CScript stepped;
    Compile(stepped, sLoop);
    int nSteps = 0;
    // With a budget of 1 each Run does a single operator, so nSteps ends as the number of
    // operators in the program. The flag starts true to enter the loop, and the bound of 10000
    // stops the test if the script never finishes.
    for (bool bOutOfBudget = true; bOutOfBudget && nSteps < 10000; ++nSteps)
        stepped.Run(1, bOutOfBudget);
    // The numbers 0 to 19 add up to 190. The last additions are past 50, so t follows s to the
    // same value.
    EXPECT_EQ(stepped.GetVariable("s"), "190");
    EXPECT_EQ(stepped.GetVariable("t"), "190");
    // Budgets one to three short must run out and give -1, and the exact number must finish with
    // 0. An operation joined from several operators but counted as one would finish too early
    // here.
    for (int nBudget = nSteps - 3; nBudget <= nSteps; ++nBudget)
    {
        CScript whole;
        Compile(whole, sLoop);
        bool bOutOfBudget = false;
        const int nResult = whole.Run(nBudget, bOutOfBudget);
        EXPECT_EQ(bOutOfBudget, nBudget < nSteps) << nBudget;
        EXPECT_EQ(nResult, nBudget < nSteps ? -1 : 0) << nBudget;
    }
}

TEST_F(ScriptTest, DebugTextsShowLinesVariablesAndCalls)
{
    CScript script;
    Compile(script,
            "f(a)\n{\n    wait;\n}\n"
            "main()\n{\n    v = \"short\";\n    long = \"0123456789abcdefgh\";\n    f(1);\n}",
            "Data\\Scripts\\Debug.dsc");
    // Forty variables make the text long enough to need more than one line. They are set before
    // the run, so they stand ahead of v and long in the list.
    for (int i = 0; i < 40; ++i)
        script.SetVariable(("n" + std::to_string(i)).c_str(), "1");
    ASSERT_GT(script.Run(), 0);
    // The number of operators is taken from the script, so the test does not depend on how many
    // the compiler makes.
    const std::string sOperators = std::to_string(script.GetOperators().size());
    EXPECT_EQ(script.GetDebugText(), "Name: 'Data\\Scripts\\Debug.dsc', current line: 4, total operators: " +
                                         sOperators + "\nStack: 4, 9\n");
    EXPECT_STREQ(script.GetCallStackText(), "\tData\\Scripts\\Debug.dsc: 4, 9\n");

    const std::string sVariables = script.GetVariablesText();
    // An entry such as n0='1', has 7 characters, so the first 56 hold eight of them, in the order
    // the variables were set.
    EXPECT_EQ(sVariables.substr(0, 56), "n0='1',n1='1',n2='1',n3='1',n4='1',n5='1',n6='1',n7='1',");
    // A long value is cut after 12 characters and marked with three dots, while "short" is shown
    // whole.
    EXPECT_NE(sVariables.find("v='short',long='0123456789ab...'\n"), std::string::npos);
    std::istringstream lines(sVariables);
    // Goes through the text line by line, as the limit of 100 characters holds for each line and
    // not for the total.
    for (std::string sLine; std::getline(lines, sLine);)
        EXPECT_LE(sLine.size(), 100u) << sLine;
    EXPECT_EQ(sVariables.back(), '\n');
}

TEST_F(ScriptTest, AnErrorLogEntryIsWrittenByteForByte)
{
    CScript script;
    Compile(script, "main() { }", "Data\\Scripts\\Log.dsc");
    // Lines are counted from 0 inside and written from 1, so 4 appears as (5). With -1 below, the
    // brackets are left out altogether.
    script.ReportError("First message", 4);
    script.ReportError("Without a line", -1);
    const std::string sLog = ReadLog();
    // The time of writing changes from run to run, so a pattern stands for it; the day may be
    // padded with a blank. The match must cover the whole log, so a stray byte before, between or
    // after the two entries fails.
    const std::regex entry("\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\t"
                           "Data\\\\Scripts\\\\Log\\.dsc\\(5\\) : First message\n"
                           "\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\t"
                           "Data\\\\Scripts\\\\Log\\.dsc : Without a line\n");
    EXPECT_TRUE(std::regex_match(sLog, entry)) << sLog;
    EXPECT_EQ(script.GetReportCount(), 2);

    // Script text is never a format.
    ClearLog();
    // The percent signs must come out as they went in. If the message were used as a format, %s
    // and %n would read arguments that were not passed.
    script.ReportError("%s%n%d", 0);
    EXPECT_EQ(ReadLogEntries(), std::vector<std::string>{"Data\\Scripts\\Log.dsc(1) : %s%n%d"});
}

TEST_F(ScriptTest, DeeplyNestedSourceCompilesWithoutExhaustingTheStack)
{
    CScript script;
    // The check here is that the process survives: a compiler that called itself once per brace
    // could run out of stack at 20000 levels.
    Compile(script, "main() { " + std::string(20000, '{') + " trace(1); }");
    // One name of 5000 letters and one opening bracket, followed by 5000 closing ones, so 4999
    // have no partner.
    Compile(script, "main() { x = " + std::string(5000, 'f') + "(" + std::string(5000, ')') + "; }");
    const std::string sCalls = []
    {
        std::string s;
        // Builds 3000 calls, each the argument of the one before, with as many closing brackets
        // after them, so this nesting is balanced.
        for (int i = 0; i < 3000; ++i)
            s += "f(";
        return s + std::string(3000, ')');
    }();
    Compile(script, "main() { x = " + sCalls + "; }");
    RunToEnd(script);
    // The function f is not defined, so reports are certain; their number does not matter here.
    EXPECT_GT(script.GetReportCount(), 0);
}

} // namespace
