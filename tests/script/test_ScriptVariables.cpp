#include "script/ScriptVariables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string NameOf(int i)
{
    return "a[" + std::to_string(i) + "]";
}

// Names that share a hash (forced here) or a probe run must each find their own record, through
// every growth of the index, and keep their creation order and their place in memory.
TEST(ScriptVariableTable, EveryNameFindsItsOwnRecordThroughGrowth)
{
    const struct
    {
        const char* pszWhat;
        bool bSameHash;
    } aCases[] = {{"own hashes", false}, {"one hash for all", true}};
    for (const auto& c : aCases)
    {
        CScriptVariableTable table;
        const int nCount = c.bSameHash ? 300 : 5000;
        std::vector<SScriptVariable*> apMade;
        for (int i = 0; i < nCount; ++i)
        {
            const std::string sName = NameOf(i);
            const uint32_t nHash = c.bSameHash ? 7u : HashScriptName(sName);
            ASSERT_EQ(table.Find(sName, nHash), nullptr) << c.pszWhat << " " << sName;
            SScriptVariable* pVariable = table.Add(CStr(sName.c_str()), nHash);
            pVariable->SetInt(i);
            apMade.push_back(pVariable);
        }
        ASSERT_EQ(table.GetSize(), nCount) << c.pszWhat;
        for (int i = 0; i < nCount; ++i)
        {
            const std::string sName = NameOf(i);
            const uint32_t nHash = c.bSameHash ? 7u : HashScriptName(sName);
            EXPECT_EQ(table.Find(sName, nHash), apMade[static_cast<size_t>(i)]) << c.pszWhat << " " << sName;
            EXPECT_EQ(table[i], apMade[static_cast<size_t>(i)]) << c.pszWhat;
            EXPECT_EQ(apMade[static_cast<size_t>(i)]->GetValue(), std::to_string(i)) << c.pszWhat;
        }
        // An absent name, its hash shared with every present one in the forced case.
        EXPECT_EQ(table.Find("a[-1]", c.bSameHash ? 7u : HashScriptName("a[-1]")), nullptr) << c.pszWhat;
    }
}

TEST(ScriptVariableTable, ClearAndSwapLeaveEachTableWhole)
{
    CScriptVariableTable first;
    CScriptVariableTable second;
    first.Add(CStr("x"), HashScriptName("x"))->SetValue(std::string_view("1"));
    second.Reserve(1000);
    for (int i = 0; i < 100; ++i)
        second.Add(CStr(NameOf(i).c_str()), HashScriptName(NameOf(i)));
    first.Swap(second);
    EXPECT_EQ(first.GetSize(), 100);
    EXPECT_NE(first.Find("a[99]", HashScriptName("a[99]")), nullptr);
    EXPECT_EQ(first.Find("x", HashScriptName("x")), nullptr);
    ASSERT_NE(second.Find("x", HashScriptName("x")), nullptr);
    EXPECT_EQ(second.Find("x", HashScriptName("x"))->GetValue(), "1");
    first.Clear();
    EXPECT_EQ(first.GetSize(), 0);
    EXPECT_EQ(first.Find("a[0]", HashScriptName("a[0]")), nullptr);
    // A cleared table takes names again.
    first.Add(CStr("a[0]"), HashScriptName("a[0]"));
    EXPECT_NE(first.Find("a[0]", HashScriptName("a[0]")), nullptr);
}

} // namespace
