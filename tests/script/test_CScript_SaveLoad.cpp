/*
 * Tests CScript::SaveLoad by stopping a script in a wait, writing its whole state to a file and
 * reading that into a new script. The resumed script must go on exactly where the first stopped,
 * so the traces of both together equal those of one unbroken run. Externals and the trace sink are
 * not part of the file: Prepare has to set them up on every script before it compiles or restores.
 * ReadLayout finds the fields of a good file, which the last test then spoils one by one,
 * expecting each damaged or shortened state to be refused.
 */
#include "ScriptTestBed.h"

#include "core/CBinaryFile.h"

#include <cstring>
#include <functional>

namespace
{

// The external the saved script calls: it counts its calls and answers by its first argument.
std::string Twice(CScript&, void* pUser, std::vector<std::string>& aArguments)
{
    // The user pointer must be the int given to RegisterExternal, which in these tests is the
    // fixture's m_nCalls.
    ++*static_cast<int*>(pUser);
    const std::string sValue = aArguments.empty() ? std::string() : aArguments[0];
    // Writing to the argument changes the caller's variable: with w = 3 the script then sees w as
    // "33" and traces "twice33".
    if (!aArguments.empty())
        aArguments[0] = sValue + sValue;
    return "twice";
}

// Takes the place of Twice as the only external, and so its index. Its answer differs from both
// "twice" and an empty text, so a call that reached it by mistake would show in x.
std::string Other(CScript&, void*, std::vector<std::string>&)
{
    return "other";
}

constexpr char SOURCE[] = "Pause(label, n)\n"
                          "{\n"
                          "    trace(StrAdd(label, n));\n"
                          "    wait;\n"
                          "    trace(StrAdd(\"back in \", label));\n"
                          "    n = n + 1;\n"
                          "    return StrAdd(label, \"!\");\n"
                          "}\n"
                          "main()\n"
                          "{\n"
                          "    count = 5;\n"
                          "    a[1] = \"x\";\n"
                          "    r = Pause(\"p\", count);\n"
                          "    trace(r);\n"
                          "    trace(count);\n"
                          "    if (count > 5) trace(\"more\");\n"
                          "    w = 3;\n"
                          "    x = Twice(w);\n"
                          "    trace(StrAdd(x, w));\n"
                          "}\n";

class ScriptSaveTest : public ScriptTestBed
{
protected:
    // All scripts of a test trace into the one m_asTraces, so a resumed script continues the list
    // of the script that was saved.
    void Prepare(CScript& script, bool bWithTwice = true)
    {
        if (bWithTwice)
            script.RegisterExternal("Twice", Twice, &m_nCalls);
        else
            script.RegisterExternal("Other", Other, nullptr);
        script.SetTraceSink(CollectTrace, &m_asTraces);
    }

    bool Save(CScript& script, const std::string& sPath)
    {
        CBinaryFile file;
        // The order is needed: nothing is saved unless the file opened, and the save counts as
        // done only if the close succeeds as well.
        return file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) && script.SaveLoad(file, true) &&
               file.Close();
    }

    bool Restore(CScript& script, const std::string& sPath)
    {
        CBinaryFile file;
        return file.Open(sPath.c_str(), CBinaryFile::OPEN_READ) && script.SaveLoad(file, false);
    }

    // Scripts keep its address as their user pointer; being a fixture member it outlives the
    // scripts, which are locals of the tests.
    int m_nCalls = 0;
};

TEST_F(ScriptSaveTest, AScriptSavedInAWaitInsideACalledFunctionResumesThere)
{
    CScript whole;
    Prepare(whole);
    whole.CompileSource("Saved.dsc", SOURCE);
    RunToEnd(whole);
    // A copy, because the list is cleared before the second run.
    const std::vector<std::string> asWhole = m_asTraces;
    EXPECT_EQ(asWhole, (std::vector<std::string>{"p5", "back in p", "p!", "6", "more", "twice33"}));
    ASSERT_TRUE(ReadLogEntries().empty());

    m_asTraces.clear();
    CScript first;
    Prepare(first);
    first.CompileSource("Saved.dsc", SOURCE);
    // A result above 0 means that the script stopped in its wait and is not finished.
    ASSERT_GT(first.Run(), 0);
    ASSERT_EQ(first.GetCallStack().size(), 1u);
    ASSERT_TRUE(Save(first, m_Folder / "first.bin"));

    CScript resumed;
    Prepare(resumed);
    ASSERT_TRUE(Restore(resumed, m_Folder / "first.bin"));
    // Arguments, count and return index came back with it.
    EXPECT_EQ(resumed.GetCallStack(), first.GetCallStack());
    // Entry 0 holds the number of arguments of Pause("p", count), and entries 1 and 2 hold the
    // arguments in order.
    EXPECT_EQ(resumed.GetStackValue(0, false, true), "2");
    EXPECT_EQ(resumed.GetStackValue(1, true, true), "p");
    EXPECT_EQ(resumed.GetStackValue(2, true, true), "5");
    EXPECT_EQ(resumed.GetVariable("a[1]"), "x");
    ASSERT_TRUE(Save(resumed, m_Folder / "again.bin"));
    // Saving the restored script again gives the same bytes, so no saved field is lost or altered
    // on the way in.
    EXPECT_EQ(ReadBytes(m_Folder / "again.bin"), ReadBytes(m_Folder / "first.bin"));
    EXPECT_EQ(resumed.GetDebugText(), first.GetDebugText());
    EXPECT_EQ(resumed.GetVariablesText(), first.GetVariablesText());

    RunToEnd(resumed);
    // The list was not cleared after the first script traced "p5"; the resumed one added the other
    // five.
    EXPECT_EQ(m_asTraces, asWhole);
    EXPECT_TRUE(resumed.IsFinished());
    EXPECT_TRUE(ReadLogEntries().empty());
}

// A saved name ends at its first NUL, as a name given to SetVariable does: "a<NUL>b" and "a" are
// one variable, the later value kept, whichever comes first.
TEST_F(ScriptSaveTest, ASavedNameEndsAtItsFirstNul)
{
    // The pair is saved in both orders, since the rule is about which value comes later and not
    // about which name is the clean one.
    for (const bool bNulFirst : {true, false})
    {
        CScript first;
        Prepare(first);
        first.CompileSource("Names.dsc", "main() { wait; }");
        ASSERT_GT(first.Run(), 0);
        first.SetVariable(bNulFirst ? "ab" : "a", "1");
        first.SetVariable(bNulFirst ? "a" : "ab", "2");
        first.SetVariable("c", "3");
        ASSERT_TRUE(Save(first, m_Folder / "names.bin"));
        std::string sBytes = ReadBytes(m_Folder / "names.bin");
        // The name as stored: the length 2 in four bytes, low byte first, then "ab". The size 6 is
        // passed because the literal contains NULs, at which a plain conversion would stop.
        const std::string sStored = std::string("\x02\0\0\0ab", 6);
        // The search runs from the end, as the variables are stored behind the operators and the
        // script's name.
        const size_t nAt = sBytes.rfind(sStored);
        ASSERT_NE(nAt, std::string::npos);
        // Overwrites the 'b' only. The length stays 2, so the file still reads correctly but the
        // name is now "a" and a NUL.
        sBytes[nAt + 5] = '\0';
        WriteBytes(m_Folder / "names.bin", sBytes);

        CScript loaded;
        Prepare(loaded);
        ASSERT_TRUE(Restore(loaded, m_Folder / "names.bin"));
        // Three variables were saved; two of them fall together, leaving "a" and "c".
        EXPECT_EQ(loaded.GetVariableCount(), 2) << bNulFirst;
        EXPECT_EQ(loaded.GetVariable("a"), "2") << bNulFirst;
        EXPECT_EQ(loaded.GetVariableAt(0).m_strName.GetView(), "a") << bNulFirst;
        EXPECT_EQ(loaded.GetVariable("c"), "3") << bNulFirst;
    }
}

TEST_F(ScriptSaveTest, ACallOfAnExternalNoLongerRegisteredBecomesANoOp)
{
    CScript first;
    Prepare(first);
    first.CompileSource("Saved.dsc", SOURCE);
    ASSERT_GT(first.Run(), 0);
    ASSERT_TRUE(Save(first, m_Folder / "first.bin"));

    m_asTraces.clear();
    CScript resumed;
    Prepare(resumed, false);
    ASSERT_TRUE(Restore(resumed, m_Folder / "first.bin"));
    // The report comes while the state is restored, before the script runs on to the call.
    EXPECT_EQ(ReadLogEntries(),
              std::vector<std::string>{"Saved.dsc(18) : External function 'Twice' not found."});
    const int nCallsBefore = m_nCalls;
    RunToEnd(resumed);
    EXPECT_EQ(m_nCalls, nCallsBefore);
    // The list starts after the wait because it was cleared. In the last trace x is empty and w is
    // still 3, so neither an answer nor a changed argument came from the call.
    EXPECT_EQ(m_asTraces, (std::vector<std::string>{"back in p", "p!", "6", "more", "3"}));
    // Another external of the same index is never reached.
    EXPECT_EQ(resumed.GetVariable("x"), "");
}

// Where the fields of a saved state sit.
struct SSavedLayout
{
    size_t m_nOperators = 0; // the operator count
    // Entry i of this list, of m_aOperands and of m_aCodeValues belongs to operator i.
    std::vector<size_t> m_aCodes;
    std::vector<size_t> m_aOperands;
    std::vector<int32_t> m_aCodeValues;
    size_t m_nExternals = 0;
    // The return indices follow the count, so the first is 4 bytes further on.
    size_t m_nCalls = 0;
    // The first entry begins 4 bytes further on with its reference flag, a single byte.
    size_t m_nStack = 0;
    size_t m_nVariables = 0;
    size_t m_nFirstVariable = 0;
    size_t m_nPC = 0;
    size_t m_nFinished = 0;
};

int32_t ReadInt32(const std::string& s, size_t n)
{
    int32_t v = 0;
    std::memcpy(&v, s.data() + n, 4);
    return v;
}

void WriteInt32(std::string& s, size_t n, int32_t v)
{
    std::memcpy(s.data() + n, &v, 4);
}

// Texts of varying length lie between the fields, so offsets can only be found by walking from the
// start. Bounds are not checked, so only an undamaged state may be passed.
SSavedLayout ReadLayout(const std::string& s)
{
    SSavedLayout layout;
    // The first 4 bytes are the start marker.
    size_t n = 4;
    layout.m_nOperators = n;
    const int32_t nCount = ReadInt32(s, n);
    n += 4;
    for (int32_t i = 0; i < nCount; ++i)
    {
        layout.m_aCodes.push_back(n);
        layout.m_aCodeValues.push_back(ReadInt32(s, n));
        // Moves over code, text length and text to the operand. For an operator at 8 with a 5-byte
        // text the operand is at 21, and the next operator starts 8 bytes later at 29.
        n += 8 + static_cast<size_t>(ReadInt32(s, n + 4));
        layout.m_aOperands.push_back(n);
        n += 8;
    }
    n += 4 + static_cast<size_t>(ReadInt32(s, n)); // the name
    layout.m_nExternals = n;
    const int32_t nNames = ReadInt32(s, n);
    n += 4;
    for (int32_t i = 0; i < nNames; ++i)
        n += 4 + static_cast<size_t>(ReadInt32(s, n));
    layout.m_nCalls = n;
    n += 4 + 4 * static_cast<size_t>(ReadInt32(s, n));
    layout.m_nStack = n;
    const int32_t nEntries = ReadInt32(s, n);
    n += 4;
    // A stack entry is a flag byte, a length and a text, so "p" takes 1 + 4 + 1 = 6 bytes.
    for (int32_t i = 0; i < nEntries; ++i)
        n += 1 + 4 + static_cast<size_t>(ReadInt32(s, n + 1));
    layout.m_nVariables = n;
    const int32_t nVariables = ReadInt32(s, n);
    n += 4;
    layout.m_nFirstVariable = n;
    // Each variable is two texts, name and value, hence twice the count.
    for (int32_t i = 0; i < 2 * nVariables; ++i)
        n += 4 + static_cast<size_t>(ReadInt32(s, n));
    layout.m_nPC = n;
    layout.m_nFinished = n + 4;
    return layout;
}

TEST_F(ScriptSaveTest, ADamagedSavedStateIsRefused)
{
    CScript first;
    Prepare(first);
    first.CompileSource("Saved.dsc", SOURCE);
    ASSERT_GT(first.Run(), 0);
    ASSERT_TRUE(Save(first, m_Folder / "first.bin"));
    const std::string sGood = ReadBytes(m_Folder / "first.bin");
    const SSavedLayout layout = ReadLayout(sGood);
    // Behind the finished flag, one byte, come only the 4 bytes of the end marker. If the walk
    // went wrong anywhere, this sum would not meet the file's size.
    ASSERT_EQ(layout.m_nFinished + 1 + 4, sGood.size());
    const int32_t nCount = ReadInt32(sGood, layout.m_nOperators);
    size_t nExternal = 0;
    size_t nJump = 0;
    // Keeps the first operator of each kind. 0 means none found yet, and the checks after the loop
    // make sure that both indices were set.
    for (size_t i = 0; i < layout.m_aCodeValues.size(); ++i)
    {
        if (layout.m_aCodeValues[i] == CScript::soCALL_EXTERNAL && nExternal == 0)
            nExternal = i;
        if (layout.m_aCodeValues[i] == CScript::soJUMP_IF_FALSE && nJump == 0)
            nJump = i;
    }
    ASSERT_NE(nExternal, 0u);
    ASSERT_NE(nJump, 0u);

    struct SDamage
    {
        const char* m_pszTitle;
        std::function<void(std::string&)> m_fnDamage;
    };
    // Each case spoils one rule of the format. Indices are set just outside their range, flags to
    // 2 where only 0 and 1 have a meaning, and counts to 1 << 28 or 1 << 30, far more entries than
    // the file has bytes for.
    const SDamage aDamages[] = {
        {"another start marker", [](std::string& s) { s[0] ^= 1; }},
        {"another end marker", [](std::string& s) { s[s.size() - 1] ^= 1; }},
        {"an operator code of 0", [&](std::string& s) { WriteInt32(s, layout.m_aCodes[0], 0); }},
        {"an operator code of 14", [&](std::string& s) { WriteInt32(s, layout.m_aCodes[0], 14); }},
        {"a jump past the end", [&](std::string& s) { WriteInt32(s, layout.m_aOperands[nJump], nCount); }},
        {"an external beyond the saved names", [&](std::string& s)
         { WriteInt32(s, layout.m_aOperands[nExternal], ReadInt32(s, layout.m_nExternals)); }},
        {"an operator count beyond the file",
         [&](std::string& s) { WriteInt32(s, layout.m_nOperators, 1 << 30); }},
        {"a return index past the end", [&](std::string& s) { WriteInt32(s, layout.m_nCalls + 4, nCount); }},
        {"a negative return index", [&](std::string& s) { WriteInt32(s, layout.m_nCalls + 4, -1); }},
        {"a call count beyond the file", [&](std::string& s) { WriteInt32(s, layout.m_nCalls, 1 << 28); }},
        {"a stack count beyond the file", [&](std::string& s) { WriteInt32(s, layout.m_nStack, 1 << 28); }},
        {"a reference flag of 2", [&](std::string& s) { s[layout.m_nStack + 4] = 2; }},
        {"a variable count beyond the file",
         [&](std::string& s) { WriteInt32(s, layout.m_nVariables, 1 << 28); }},
        {"two variables of one name",
         [&](std::string& s)
         {
             // The first variable ("count") takes the second one's name ("a[1]").
             ASSERT_EQ(s.substr(layout.m_nFirstVariable + 4, 5), "count");
             // The length drops from 5 to 4 together with the text, which makes the file one byte
             // shorter but leaves all that follows readable. Only the repeated name is then wrong.
             WriteInt32(s, layout.m_nFirstVariable, 4);
             s.replace(layout.m_nFirstVariable + 4, 5, "a[1]");
         }},
        {"a program counter past the end", [&](std::string& s) { WriteInt32(s, layout.m_nPC, nCount + 1); }},
        {"a negative program counter", [&](std::string& s) { WriteInt32(s, layout.m_nPC, -1); }},
        {"a finished flag of 2", [&](std::string& s) { s[layout.m_nFinished] = 2; }},
    };
    for (const SDamage& damage : aDamages)
    {
        SCOPED_TRACE(damage.m_pszTitle);
        std::string sBytes = sGood;
        damage.m_fnDamage(sBytes);
        WriteBytes(m_Folder / "damaged.bin", sBytes);
        CScript script;
        Prepare(script);
        EXPECT_FALSE(Restore(script, m_Folder / "damaged.bin"));
    }
    // Every cut is refused.
    for (size_t nSize = 0; nSize < sGood.size(); ++nSize)
    {
        WriteBytes(m_Folder / "damaged.bin", sGood.substr(0, nSize));
        CScript script;
        Prepare(script);
        EXPECT_FALSE(Restore(script, m_Folder / "damaged.bin")) << nSize;
    }
}

} // namespace
