// The unit table: loading, lookups by index and name, and the type-name lists of scenery files.

#include "UnitTableFixture.h"

#include "core/CBinaryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The four units take indices 0 to 3 in file order, and the tests below hard-code those numbers,
// so adding or moving a unit shifts them. "Plain" appears twice and "Knight" and "knight" differ
// only in case, which the name lookups depend on.
const char* const FIXTURE = R"(
Unit { Type = "Plain" }
Unit
{
    Type = "Knight"
    AI = "Keeper"
    National = "Tesmar"
    AISetIntoMap = 1
    ArtifactChest = 1
    ResourceQuantity = 250
    BricksToBuild = 12.5
    AmbientLightOnly = 1
    ShadowType = "DYNAMIC"
    Model { MeshSet { Mesh = "knight.geo" }  Idle = "idle.anm" }
    Model { MeshSet { Mesh = "knight2.geo" }  Idle = "idle.anm" }
    Effects { Idle { Bone = "Weapon" } }
}
Unit { Type = "Plain"  National = "Barbarian" }
Unit { Type = "knight" }
)";

TEST_F(UnitTable, TypesKeepFileOrderAndTheirKeys)
{
    ASSERT_TRUE(Load(FIXTURE));
    ASSERT_EQ(m_Manager.GetCount(), 4);
    const SUnitDescription* pPlain = m_Manager.GetDescription(0);
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(pPlain->m_strType, "Plain");
    // The first unit sets nothing but Type, so these values are the defaults for absent keys.
    EXPECT_EQ(pPlain->m_strAI, "None");
    EXPECT_EQ(pPlain->m_nNational, 0);
    EXPECT_EQ(pPlain->m_bAISetIntoMap, 0);
    EXPECT_EQ(pPlain->m_nShadowType, 1);
    EXPECT_EQ(pPlain->m_Model.m_strName, "Plain");
    EXPECT_TRUE(pPlain->m_Model.m_aVariants.empty());

    const SUnitDescription* pKnight = m_Manager.GetDescription(1);
    ASSERT_NE(pKnight, nullptr);
    EXPECT_EQ(pKnight->m_strAI, "Keeper");
    EXPECT_EQ(pKnight->m_nNational, 2);
    EXPECT_EQ(pKnight->m_bAISetIntoMap, 1);
    EXPECT_EQ(pKnight->m_bArtifactChest, 1);
    EXPECT_EQ(pKnight->m_nResourceQuantity, 250);
    // 12.5 has an exact binary form, so comparing floats for equality works here.
    EXPECT_EQ(pKnight->m_fBricksToBuild, 12.5f);
    EXPECT_TRUE(pKnight->m_bAmbientLightOnly);
    EXPECT_EQ(pKnight->m_nShadowType, 2);
    EXPECT_EQ(pKnight->m_Model.m_strName, "Knight");
    ASSERT_EQ(pKnight->m_Model.m_aVariants.size(), 2u);
    // Looking at the second variant proves that repeated Model blocks add up in order instead of
    // replacing each other.
    EXPECT_EQ(pKnight->m_Model.m_aVariants[1].m_aMeshSets.at(0).m_aLevels.at(0).m_strMesh, "knight2.geo");
    EXPECT_EQ(pKnight->m_Model.m_aEvents.size(), 1u);

    // Valid indices run from 0 to 3, so these probe just outside both ends.
    EXPECT_EQ(m_Manager.GetDescription(-1), nullptr);
    EXPECT_EQ(m_Manager.GetDescription(4), nullptr);
}

TEST_F(UnitTable, NamesAreCaseSensitiveAndTheLaterOfTwoWins)
{
    ASSERT_TRUE(Load(FIXTURE));
    EXPECT_EQ(m_Manager.GetIndexByName("Knight"), 1);
    EXPECT_EQ(m_Manager.GetIndexByName("knight"), 3);
    EXPECT_EQ(m_Manager.GetIndexByName("KNIGHT"), -1);
    // Index 0 is also a "Plain", but the name leads to the later one; the earlier stays reachable
    // by index only.
    EXPECT_EQ(m_Manager.GetIndexByName("Plain"), 2);
    EXPECT_EQ(m_Manager.GetIndexByName(""), -1);
    // The view holds seven characters with a null after "Plain". A lookup that stopped at the null
    // would wrongly return 2.
    EXPECT_EQ(m_Manager.GetIndexByName(std::string_view("Plain\0x", 7)), -1);
    EXPECT_EQ(m_Manager.FindDescription("Plain"), m_Manager.GetDescription(2));
    EXPECT_EQ(m_Manager.FindDescription("Plain")->m_nNational, 3);
    EXPECT_EQ(m_Manager.FindDescription("plain"), nullptr);
}

TEST_F(UnitTable, NationAndShadowNames)
{
    // Each row sets one key, so the other column shows its default: nation 0, shadow 1. Nation
    // names must match in case ("aldor" gives 0), while "none" and "None" both give shadow 0.
    // Unknown or empty shadow names give 1, the same as static.
    struct
    {
        const char* pszKeys;
        int nNational;
        int nShadow;
    } const aCases[] = {
        {"National = Aldor", 1, 1},     {"National = aldor", 0, 1},     {"National = Tesmar", 2, 1},
        {"National = Barbarian", 3, 1}, {"National = \"\"", 0, 1},      {"ShadowType = static", 0, 1},
        {"ShadowType = STATIC", 0, 1},  {"ShadowType = Foo", 0, 1},     {"ShadowType = none", 0, 0},
        {"ShadowType = None", 0, 0},    {"ShadowType = dynamic", 0, 2}, {"ShadowType = \"\"", 0, 1},
    };
    for (const auto& c : aCases)
    {
        ASSERT_TRUE(Load(std::string("Unit { Type = T\n") + c.pszKeys + "\n}"));
        const SUnitDescription* p = m_Manager.GetDescription(0);
        ASSERT_NE(p, nullptr) << c.pszKeys;
        EXPECT_EQ(p->m_nNational, c.nNational) << c.pszKeys;
        EXPECT_EQ(p->m_nShadowType, c.nShadow) << c.pszKeys;
    }
}

TEST_F(UnitTable, AMissingOrBrokenTableLeavesItEmpty)
{
    // Filling the table first makes the zero count below prove that a failed load also drops the
    // earlier units.
    ASSERT_TRUE(Load(FIXTURE));
    EXPECT_FALSE(m_Manager.LoadUnitDescriptions((m_Temp / "missing.dat").c_str(), nullptr, nullptr));
    EXPECT_EQ(m_Manager.GetCount(), 0);
    EXPECT_EQ(m_Manager.GetIndexByName("Knight"), -1);

    // The closing brace is missing, and the unit already begun must not be kept.
    EXPECT_FALSE(Load("Unit { Type = A\n"));
    EXPECT_EQ(m_Manager.GetCount(), 0);
    // Well-formed text without any Unit block still loads, so success does not imply a non-empty
    // table.
    EXPECT_TRUE(Load("Other { Type = A }"));
    EXPECT_EQ(m_Manager.GetCount(), 0);
}

// A type-name list as a scenery file stores it.
class TypeNameTable : public UnitTable
{
protected:
    void SetUp() override { ASSERT_TRUE(Load(FIXTURE)); }

    static void AppendInt(std::string& s, int32_t n) { s.append(reinterpret_cast<const char*>(&n), 4); }
    static void AppendName(std::string& s, const std::string& sName)
    {
        // The length prefix replaces a terminator: "Knight" takes 4 + 6 = 10 bytes.
        AppendInt(s, int32_t(sName.size()));
        s += sName;
    }
    bool Read(const std::string& sBytes, CDynArray<int32_t>& aTypes)
    {
        m_Temp.Write("types.bin", sBytes);
        CBinaryFile file((m_Temp / "types.bin").c_str(), CBinaryFile::OPEN_READ);
        // ASSERT_TRUE would not compile here, since it returns without a value and this function
        // returns bool.
        EXPECT_TRUE(file.IsOpen());
        return m_Manager.LoadTypeNameTable(file, aTypes);
    }
};

TEST_F(TypeNameTable, NamesMapToTheCurrentTypeIndices)
{
    std::string s;
    AppendInt(s, 4);
    for (const char* pszName : {"Knight", "Gone", "knight", ""})
        AppendName(s, pszName);
    CDynArray<int32_t> aTypes(10);
    ASSERT_TRUE(Read(s, aTypes));
    ASSERT_EQ(aTypes.GetSize(), 4);
    EXPECT_EQ(aTypes[0], 1);
    // An unknown name keeps its slot as -1, so later entries stay at their positions in the list.
    EXPECT_EQ(aTypes[1], -1);
    EXPECT_EQ(aTypes[2], 3);
    EXPECT_EQ(aTypes[3], -1);

    std::string sEmpty;
    // A stored count of zero is a valid list, unlike a file with no count at all.
    AppendInt(sEmpty, 0);
    CDynArray<int32_t> aNone(10);
    EXPECT_TRUE(Read(sEmpty, aNone));
    EXPECT_EQ(aNone.GetSize(), 0);
}

TEST_F(TypeNameTable, BrokenListsFailAndAddNothing)
{
    std::string sTwoNames;
    AppendName(sTwoNames, "Knight");
    AppendName(sTwoNames, "Plain");
    std::string sShort;
    AppendInt(sShort, 3);
    sShort += sTwoNames;
    std::string sCutName;
    AppendInt(sCutName, 2);
    // Cutting two bytes leaves "Pla" behind a length of 5. "Knight" before it is intact, so a
    // reader that appended names as it went would leave an entry behind.
    sCutName += sTwoNames.substr(0, sTwoNames.size() - 2);
    std::string sHuge;
    AppendInt(sHuge, 0x7FFFFFFF);
    sHuge += sTwoNames;
    std::string sNegative;
    AppendInt(sNegative, -1);
    std::string sLongName;
    AppendInt(sLongName, 1);
    // The name claims 1 << 30 bytes, but three follow.
    AppendInt(sLongName, 1 << 30);
    sLongName += "abc";

    struct
    {
        const char* pszCase;
        std::string sBytes;
    } const aCases[] = {
        {"empty file", ""},
        {"half a count", "\x01\x00"},
        {"fewer names than counted", sShort},
        {"a cut name", sCutName},
        {"an oversized count", sHuge},
        {"a negative count", sNegative},
        {"an oversized name", sLongName},
    };
    for (const auto& c : aCases)
    {
        CDynArray<int32_t> aTypes(10);
        // This existing entry must survive each failed read unchanged. The expected size of 1 also
        // shows that the constructor's 10 adds no elements.
        aTypes.Add(42);
        EXPECT_FALSE(Read(c.sBytes, aTypes)) << c.pszCase;
        ASSERT_EQ(aTypes.GetSize(), 1) << c.pszCase;
        EXPECT_EQ(aTypes[0], 42) << c.pszCase;
    }
}

} // namespace
