// What the interface reads of the selection: the panel's figures for mixed and single selections,
// a resource source's texts and stock, an entity without hit points; and the unit table dump, which
// writes a line per type and leaves the world as it found it.

#include "OrdersTestGame.h"

#include "control/SSelectionInfo.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/Random.h"
#include "things/CThingRegistry.h"
#include "units/CSoul.h"
#include "world/CGameTables.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
class CommandInputInfo : public OrdersTest
{
protected:
    static std::u16string Text(const char* pszKey) { return g_pStringTable->GetText(pszKey); }
    SSelectionInfo Info()
    {
        SSelectionInfo info;
        Input().GetSelectionInfo(info);
        return info;
    }
};

TEST_F(CommandInputInfo, MixedHitPointsAreUnsharedButTheTypeStays)
{
    SSelectionInfo info = Info();
    EXPECT_EQ(info.m_nType, -1) << "nothing selected";
    EXPECT_EQ(info.m_nHP, -1);
    EXPECT_EQ(info.m_pSelection, &Input().m_Selection);

    CEntity* pA = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pB = Spawn("Aldor_Knight", PLAYER, 3.0f, 0.0f);
    ASSERT_NE(pB->m_pSoul, nullptr);
    Select({pA, pB});
    info = Info();
    EXPECT_EQ(info.m_nType, pA->m_nType);
    EXPECT_EQ(info.m_nHP, static_cast<int>(pA->GetHP() + 0.5f));
    EXPECT_EQ(info.m_nMaxHP, static_cast<int>(pA->GetMaxHP() + 0.5f));
    EXPECT_EQ(info.m_bStaticOnly, 0);
    EXPECT_EQ(info.m_sName, Text("UnitName_Aldor_Knight"));
    EXPECT_EQ(info.m_sDescription, Text("UnitDescription_Aldor_Knight"));

    pB->m_pSoul->SetHP(pB->GetHP() - 10.0f);
    info = Info();
    EXPECT_EQ(info.m_nHP, -1);
    EXPECT_EQ(info.m_nType, pA->m_nType);
    EXPECT_NE(info.m_nMaxHP, -1);

    CEntity* pWorker = Spawn("Aldor_Worker", PLAYER, 6.0f, 0.0f);
    Select({pA, pWorker});
    info = Info();
    EXPECT_EQ(info.m_nType, -1);
    EXPECT_TRUE(info.m_sName.empty()) << "no common type, no name";
}

// A tree alone shows the wood source's texts and what it holds; an entity without a life shows -1
// for both hit point fields.
TEST_F(CommandInputInfo, ATreeShowsItsWoodAndAThingWithoutLifeNoHitPoints)
{
    CEntity* pTree = Spawn("Tree_Pine", -1, 0.0f, 0.0f);
    Input().DeselectAll();
    Input().m_Selection.Add(pTree); // trees are not selectable by the player; the panel reads the list
    SSelectionInfo info = Info();
    EXPECT_EQ(info.m_sName, Text("UnitNameUniversal_WoodSource"));
    EXPECT_EQ(info.m_sDescription, Text("UnitDescriptionUniversal_WoodSource"));
    EXPECT_EQ(info.m_nResourceKind, 1);
    // What the tree still holds, not the kind a worker would carry from it.
    EXPECT_EQ(info.m_nResourceAmount, pTree->m_wResourceQuantity);
    EXPECT_GT(info.m_nResourceAmount, 0);
    EXPECT_EQ(info.m_nResourceCapacity, pTree->GetDescription()->m_nResourceQuantity);
    EXPECT_GT(info.m_nResourceCapacity, 0);
    Input().m_Selection.RemoveAll();

    CEntity* pBox = Spawn("TestBox", -1, 5.0f, 0.0f);
    ASSERT_FLOAT_EQ(pBox->GetMaxHP(), 0.0f);
    Input().m_Selection.Add(pBox);
    info = Info();
    EXPECT_EQ(info.m_nHP, -1);
    EXPECT_EQ(info.m_nMaxHP, -1);
    Input().m_Selection.RemoveAll();
}

// "DumpUnits": the header and one line for each type that can be made; a knight's rear armour,
// equal to its front, leaves those columns empty. Nothing of the world changes: no thing id is
// taken, no entity is left and the generator stands where it stood.
TEST_F(CommandInputInfo, TheUnitDumpWritesEveryTypeAndLeavesTheWorldAlone)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    Select({pKnight});
    std::remove("Units.csv");
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    ASSERT_NE(pRegistry, nullptr);
    const uint32_t nNextId = pRegistry->GetNextId();
    const int nThings = pRegistry->GetCount();
    const uint32_t nSeed = GetRandomSeed();

    ASSERT_TRUE(Input().DumpUnits());
    EXPECT_EQ(pRegistry->GetNextId(), nNextId);
    EXPECT_EQ(pRegistry->GetCount(), nThings);
    EXPECT_EQ(GetRandomSeed(), nSeed);
    ASSERT_EQ(Input().m_Selection.GetSize(), 1) << "the player's selection is kept";
    EXPECT_EQ(Input().m_Selection.GetAt(0), pKnight);

    std::ifstream file("Units.csv");
    ASSERT_TRUE(file.good());
    std::vector<std::string> aLines;
    for (std::string strLine; std::getline(file, strLine);)
        aLines.push_back(strLine);
    file.close();
    std::remove("Units.csv");
    ASSERT_GE(aLines.size(), 2u);
    EXPECT_EQ(aLines[0].rfind("Name;Nationality;Class;MaxHP;", 0), 0u);
    const CUnitDescriptionManager* pTable = g_GameTables.m_pUnitDescriptions;
    // A line for each type that can be made (a type without a model gives none), each type once.
    EXPECT_LE(static_cast<int>(aLines.size()) - 1, pTable->GetCount());
    std::set<std::string> names;
    for (size_t i = 1; i < aLines.size(); ++i)
        EXPECT_TRUE(names.insert(aLines[i].substr(0, aLines[i].find(';'))).second) << aLines[i];
    for (const char* pszType : {"Aldor_Worker", "Aldor_House", "Aldor_LightTower", "KeepWall01"})
        EXPECT_EQ(names.count(pszType), 1u) << pszType;
    std::string strKnight;
    for (const std::string& strLine : aLines)
        if (strLine.rfind("Aldor_Knight;", 0) == 0)
            strKnight = strLine;
    ASSERT_FALSE(strKnight.empty());
    std::vector<std::string> aColumns;
    size_t nStart = 0;
    for (size_t nAt; (nAt = strKnight.find(';', nStart)) != std::string::npos; nStart = nAt + 1)
        aColumns.push_back(strKnight.substr(nStart, nAt - nStart));
    aColumns.push_back(strKnight.substr(nStart));
    ASSERT_EQ(aColumns.size(), 25u) << strKnight;
    EXPECT_EQ(aColumns[1], "ALDOR");
    EXPECT_EQ(aColumns[3], std::to_string(static_cast<int>(pKnight->GetMaxHP() + 0.5f)));
    EXPECT_EQ(aColumns[8], "") << "rear absolute armour as the front";
    EXPECT_EQ(aColumns[9], "") << "rear relative armour as the front";
}
} // namespace
