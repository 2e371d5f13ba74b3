/*
 * Tests how a script source becomes runnable operators: compiled from its text, or read back from
 * the .csc cache that a compile leaves on disk. Several checks rest on the report count, since
 * compiling the shared SOURCE reports its undefined label while a load from the cache reports
 * nothing, so the number tells which path was taken. The damage test walks the stored bytes to
 * find the fields it spoils, then expects a fresh compile and a rewritten cache each time. Loads
 * that must depend on the disk alone use a new CScript.
 */
#include "ScriptTestBed.h"

#include "core/CBinaryFile.h"
#include "core/Scramble.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

namespace
{

using ScriptLoadTest = ScriptTestBed;

// Having it registered under a name is what lets a call of that name compile without a report; its
// empty answer is not examined by these tests.
std::string NoOp(CScript&, void*, std::vector<std::string>&)
{
    return std::string();
}

int32_t ReadInt32(const std::string& sBytes, size_t nOffset)
{
    // Fields follow texts of varying length, so an offset need not be aligned; memcpy works at any
    // address. There is no bounds check: the caller must know that 4 bytes exist at nOffset.
    int32_t n = 0;
    std::memcpy(&n, sBytes.data() + nOffset, 4);
    return n;
}

void WriteInt32(std::string& sBytes, size_t nOffset, int32_t n)
{
    std::memcpy(sBytes.data() + nOffset, &n, 4);
}

// Where each stored operator's fields sit in a cache or a saved state.
struct SStoredOperator
{
    int32_t m_nCode;
    // The length of the operator's text sits 4 bytes further on, which the damage cases use to
    // spoil that length.
    size_t m_nCodeOffset;
    size_t m_nOperandOffset;
};

// Reads nCount stored operators from nOffset; returns the offset after them.
size_t ReadStoredOperators(const std::string& sBytes, size_t nOffset, int32_t nCount,
                           std::vector<SStoredOperator>& aOperators)
{
    // The count is trusted as given and the bytes are not checked for length, so this is only for
    // a cache known to be whole.
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SStoredOperator op{ReadInt32(sBytes, nOffset), nOffset, 0};
        const size_t nText = static_cast<size_t>(ReadInt32(sBytes, nOffset + 4));
        aOperators.push_back(op);
        aOperators.back().m_nOperandOffset = nOffset + 8 + nText;
        // A record is code, text length, text, operand and 4 more bytes. With a 3-byte text at
        // offset 20 the operand is at 20 + 8 + 3 = 31 and the next record starts at 20 + 16 + 3 =
        // 39.
        nOffset += 16 + nText;
    }
    return nOffset;
}

size_t FindOperator(const std::vector<SStoredOperator>& aOperators, int32_t nCode)
{
    for (size_t i = 0; i < aOperators.size(); ++i)
        if (aOperators[i].m_nCode == nCode)
            return i;
    // ADD_FAILURE marks the test failed but does not leave it, so an index still has to be
    // returned; 0 fits any list that is not empty.
    ADD_FAILURE() << "no operator of code " << nCode;
    return 0;
}

// A source whose compilation reports exactly once: a load that reports nothing came from the cache.
constexpr char SOURCE[] = "main()\n{\n    trace(StrAdd(\"sum \", 1 + 2));\n    Ext(1);\n    f();\n}\n"
                          "f()\n{\n    goto nowhere;\n}\n";

// The shift is taken from the file's own time rather than from now, so the new time is sure to
// differ from the one stored in the cache.
void Touch(const std::string& sPath, int nSeconds)
{
    std::filesystem::last_write_time(sPath, std::filesystem::last_write_time(sPath) +
                                                std::chrono::seconds(nSeconds));
}

TEST_F(ScriptLoadTest, TheCacheSparesTheCompilerUntilTheSourceOrTheExternalsChange)
{
    m_Folder.Write("Scripts/T.dsc", SOURCE);
    // Every call builds its own script, so only the files on disk carry over from one call to the
    // next. The externals are registered before Load because the cache is checked against them.
    // The script is also run, which shows that cached operators work as compiled ones do.
    const auto Load = [this](std::initializer_list<const char*> externals)
    {
        CScript script;
        for (const char* pszName : externals)
            script.RegisterExternal(pszName, NoOp, nullptr);
        script.SetTraceSink(CollectTrace, &m_asTraces);
        EXPECT_TRUE(script.Load("Scripts/T.dsc"));
        RunToEnd(script);
        return script.GetReportCount();
    };
    // Ext is registered, so the only thing left to report is the label 'nowhere'.
    EXPECT_EQ(Load({"Ext", "Other"}), 1);
    ASSERT_TRUE(std::filesystem::exists(m_Folder / "Scripts/T.csc"));
    const auto written = std::filesystem::last_write_time(m_Folder / "Scripts/T.csc");
    EXPECT_EQ(Load({"Ext", "Other"}), 0);
    // An unchanged time shows that a load from the cache does not write the cache again.
    EXPECT_EQ(std::filesystem::last_write_time(m_Folder / "Scripts/T.csc"), written);

    Touch(m_Folder / "Scripts/T.dsc", 2);
    EXPECT_EQ(Load({"Ext", "Other"}), 1);
    EXPECT_EQ(Load({"Ext", "Other"}), 0);
    // Another count of externals, and the same count in another order.
    EXPECT_EQ(Load({"Ext"}), 1);
    EXPECT_EQ(Load({"Ext"}), 0);
    EXPECT_EQ(Load({"Other", "Ext"}), 1);
    EXPECT_EQ(Load({"Other", "Ext"}), 0);
    // Eight successful loads ran above, four compiled and four cached, and each traced 1 + 2
    // joined to "sum ".
    EXPECT_EQ(m_asTraces, std::vector<std::string>(8, "sum 3"));

    // The source missing: the load fails without a report.
    CScript missing;
    EXPECT_FALSE(missing.Load("Scripts/Missing.dsc"));
    EXPECT_EQ(missing.GetReportCount(), 0);
}

TEST_F(ScriptLoadTest, TracesWithoutASinkGoToTheScriptLogNotTheTerminal)
{
    m_Folder.Write("Scripts/T.dsc", "main()\n{\n    trace(\"one\");\n    trace(StrAdd(\"two \", 2));\n}\n");
    CScript script;
    ASSERT_TRUE(script.Load("Scripts/T.dsc"));
    // Capturing starts after the load, so only what the run itself prints would be seen.
    // GetCapturedStderr ends the capture.
    testing::internal::CaptureStderr();
    RunToEnd(script);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadBytes(m_Folder / CScript::cszTraceLog), "'T.dsc': one\n'T.dsc': two 2\n");
}

TEST_F(ScriptLoadTest, ADamagedCacheIsCompiledAgainSilently)
{
    m_Folder.Write("Scripts/T.dsc", SOURCE);
    // The operators of the first, clean compile, against which every compile after a damaged cache
    // is compared.
    std::vector<std::pair<int32_t, int32_t>> aExpected; // code, operand
    {
        CScript script;
        script.RegisterExternal("Ext", NoOp, nullptr);
        ASSERT_TRUE(script.Load("Scripts/T.dsc"));
        for (const SScriptOperator& op : script.GetOperators())
            aExpected.emplace_back(op.m_nCode, op.m_nOperand);
    }
    const std::string sGood = ReadBytes(m_Folder / "Scripts/T.csc");
    // The header holds the externals' count at 0, the source time from 4, the index of main at 12
    // and the operator count at 16; the operators start at 20.
    const int32_t nCount = ReadInt32(sGood, 16);
    std::vector<SStoredOperator> aStored;
    // The walk must end exactly at the 4-byte trailer. If the format and the offsets used here
    // ever disagree, the test stops before it spoils the wrong fields.
    ASSERT_EQ(ReadStoredOperators(sGood, 20, nCount, aStored) + 4, sGood.size());
    const size_t nJump = FindOperator(aStored, CScript::soJUMP);
    const size_t nCall = FindOperator(aStored, CScript::soCALL);
    const size_t nExternal = FindOperator(aStored, CScript::soCALL_EXTERNAL);

    struct SDamage
    {
        const char* m_pszTitle;
        std::function<void(std::string&)> m_fnDamage;
    };
    // Each case changes one thing in a good cache, often just over a limit: operator indices end
    // at nCount - 1, so nCount is the first wrong target, and -2 is used for main because -1
    // stands for a source without one. The cut at 10 bytes falls inside the source time; the cut
    // at code offset + 6 leaves two of the four bytes of a text length.
    const SDamage aDamages[] = {
        {"empty", [](std::string& s) { s.clear(); }},
        {"cut in the header", [](std::string& s) { s.resize(10); }},
        {"cut in the operators", [&](std::string& s) { s.resize(aStored[3].m_nCodeOffset + 6); }},
        {"without the trailer", [](std::string& s) { s.resize(s.size() - 4); }},
        {"another names hash", [](std::string& s) { s[s.size() - 1] ^= 1; }},
        {"another source time", [](std::string& s) { s[4] ^= 1; }},
        {"a code beyond the table", [&](std::string& s) { WriteInt32(s, aStored[0].m_nCodeOffset, 14); }},
        {"a code of 0", [&](std::string& s) { WriteInt32(s, aStored[0].m_nCodeOffset, 0); }},
        {"a jump past the end",
         [&](std::string& s) { WriteInt32(s, aStored[nJump].m_nOperandOffset, nCount); }},
        {"a negative jump", [&](std::string& s) { WriteInt32(s, aStored[nJump].m_nOperandOffset, -1); }},
        {"a call past the end",
         [&](std::string& s) { WriteInt32(s, aStored[nCall].m_nOperandOffset, nCount); }},
        {"an external beyond the count",
         [&](std::string& s) { WriteInt32(s, aStored[nExternal].m_nOperandOffset, ReadInt32(s, 0)); }},
        {"main past the end", [&](std::string& s) { WriteInt32(s, 12, nCount); }},
        {"main below -1", [&](std::string& s) { WriteInt32(s, 12, -2); }},
        {"an operator count beyond the file", [&](std::string& s) { WriteInt32(s, 16, nCount + 1000); }},
        {"a text longer than the file",
         [&](std::string& s) { WriteInt32(s, aStored[0].m_nCodeOffset + 4, 1 << 20); }},
    };
    for (const SDamage& damage : aDamages)
    {
        SCOPED_TRACE(damage.m_pszTitle);
        std::string sBytes = sGood;
        damage.m_fnDamage(sBytes);
        WriteBytes(m_Folder / "Scripts/T.csc", sBytes);
        CScript script;
        // The same external as in the clean compile, so the damage alone can make the cache unfit.
        script.RegisterExternal("Ext", NoOp, nullptr);
        ASSERT_TRUE(script.Load("Scripts/T.dsc"));
        // Compiled again (its one report), with the operators of a clean compile, and the cache
        // written afresh.
        EXPECT_EQ(script.GetReportCount(), 1);
        ASSERT_EQ(script.GetOperators().size(), aExpected.size());
        for (size_t i = 0; i < aExpected.size(); ++i)
        {
            EXPECT_EQ(script.GetOperators()[i].m_nCode, aExpected[i].first);
            EXPECT_EQ(script.GetOperators()[i].m_nOperand, aExpected[i].second);
        }
        // Byte equality holds because the source file is not touched in the loop, so the stored
        // source time is the same too.
        EXPECT_EQ(ReadBytes(m_Folder / "Scripts/T.csc"), sGood);
    }
}

TEST_F(ScriptLoadTest, AScrambledSourceCompilesLikeItsPlainForm)
{
    std::string sScrambled = SOURCE;
    // Scrambled in place with its length unchanged; the "==" put before it below stays plain and
    // marks the form.
    ScrambleData(sScrambled.data(), sScrambled.size());
    m_Folder.Write("Scripts/Plain.dsc", SOURCE);
    m_Folder.Write("Scripts/Scrambled.dsc", "==" + sScrambled);
    CScript plain;
    CScript scrambled;
    ASSERT_TRUE(plain.Load("Scripts/Plain.dsc"));
    ASSERT_TRUE(scrambled.Load("Scripts/Scrambled.dsc"));
    ASSERT_EQ(plain.GetOperators().size(), scrambled.GetOperators().size());
    for (size_t i = 0; i < plain.GetOperators().size(); ++i)
    {
        const SScriptOperator& a = plain.GetOperators()[i];
        const SScriptOperator& b = scrambled.GetOperators()[i];
        EXPECT_EQ(a.m_nCode, b.m_nCode);
        EXPECT_EQ(a.m_sText, b.m_sText);
        EXPECT_EQ(a.m_nOperand, b.m_nOperand);
        EXPECT_EQ(a.m_nLine, b.m_nLine);
    }
    // Lines count from after the "==".
    EXPECT_EQ(ReadLogEntries(),
              (std::vector<std::string>{"Scripts/Plain.dsc(4) : Undefined function 'Ext'.",
                                        "Scripts/Plain.dsc(9) : Undefined label 'nowhere'.",
                                        "Scripts/Scrambled.dsc(4) : Undefined function 'Ext'.",
                                        "Scripts/Scrambled.dsc(9) : Undefined label 'nowhere'."}));
}

TEST_F(ScriptLoadTest, AMissingMainIsReportedOnceThenSilentFromTheCache)
{
    m_Folder.Write("Scripts/NoMain.dsc", "f() { }\n");
    m_Folder.Write("Scripts/Empty.dsc", "");
    // The second pass finds the caches of the first, so each file has a single entry in the log
    // although it is loaded twice.
    for (int i = 0; i < 2; ++i)
    {
        CScript noMain;
        ASSERT_TRUE(noMain.Load("Scripts/NoMain.dsc"));
        EXPECT_EQ(noMain.GetMain(), -1);
        EXPECT_EQ(noMain.Run(), 0);
        CScript empty;
        // An empty source is not a failed load: it gives a script with no operators whose Run
        // returns 0 at once.
        ASSERT_TRUE(empty.Load("Scripts/Empty.dsc"));
        EXPECT_TRUE(empty.GetOperators().empty());
        EXPECT_EQ(empty.Run(), 0);
    }
    EXPECT_EQ(ReadLogEntries(), (std::vector<std::string>{"Scripts/NoMain.dsc : Function 'main' not found",
                                                          "Scripts/Empty.dsc : Function 'main' not found"}));
}

TEST_F(ScriptLoadTest, ACacheThatCannotBeWrittenBesideGoesToTheCacheFolder)
{
    m_Folder.Write("Scripts/T.dsc", SOURCE);
    // A folder where the cache would go: nothing can be written there.
    std::filesystem::create_directories(m_Folder / "Scripts/T.csc");
    // The script's own relative path is kept below the cache folder, hence "Scripts" twice.
    const std::string sFallback = m_Folder / "cache/Tarvel/Castelon/Scripts/Scripts/T.csc";
    for (int i = 0; i < 2; ++i)
    {
        CScript script;
        ASSERT_TRUE(script.Load("Scripts/T.dsc"));
        // Ext is not registered here, so a compile reports both the function and the label; the
        // second load is served by the fallback cache.
        EXPECT_EQ(script.GetReportCount(), i == 0 ? 2 : 0);
        EXPECT_TRUE(std::filesystem::exists(sFallback));
    }
    // Nowhere writable: the script still loads, compiled each time.
    std::filesystem::remove(sFallback);
    std::filesystem::create_directories(sFallback);
    for (int i = 0; i < 2; ++i)
    {
        CScript script;
        ASSERT_TRUE(script.Load("Scripts/T.dsc"));
        EXPECT_EQ(script.GetReportCount(), 2);
    }
    // A path that climbs out of the cache folder gets no cache there.
    m_Folder.Write("Up/U.dsc", "main() { }");
    std::filesystem::create_directories(m_Folder / "Up/U.csc");
    ASSERT_TRUE(Platform::SetWorkingFolder(m_Folder / "Scripts"));
    CScript up;
    // A failure here must not leave the test, or the working folder would not be set back on the
    // next line.
    EXPECT_TRUE(up.Load("../Up/U.dsc"));
    ASSERT_TRUE(Platform::SetWorkingFolder(m_Folder.Path()));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cache/Tarvel/Castelon/Scripts/Up"));
}

} // namespace
