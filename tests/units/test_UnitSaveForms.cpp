// The save forms of the unit types: the saved game's type list and its remap, the requirement
// record and the two lab products. Each reads what it wrote; cut or overcounted streams fail.

#include "UnitTableFixture.h"

#include "core/CBinaryFile.h"

#include <fstream>
#include <iterator>

namespace
{

class UnitSaveForms : public UnitTable
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Load(R"(Unit { Type = "Bomb" }  Unit { Type = "Ladder" }  Unit { Type = "Bomb" }
                            Unit { Type = "Carried" })"));
    }
    std::string Path() const { return m_Temp / "save.bin"; }
    std::string Bytes() const
    {
        std::ifstream in(Path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Saves through fn, loads the bytes back through fn into a fresh record, saves that again:
    // the two saves must match. Then every cut of the stream must fail.
    template <typename TRecord, typename TFn>
    void ExpectRoundTrip(TRecord& record, TFn fn)
    {
        {
            CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(fn(record, file, true));
        }
        const std::string sFirst = Bytes();
        TRecord loaded;
        {
            CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
            ASSERT_TRUE(fn(loaded, file, false));
            EXPECT_EQ(file.GetRemaining(), 0);
        }
        {
            CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(fn(loaded, file, true));
        }
        EXPECT_EQ(Bytes(), sFirst);
        for (size_t n = 0; n < sFirst.size(); ++n)
        {
            m_Temp.Write("save.bin", sFirst.substr(0, n));
            TRecord cut;
            CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
            EXPECT_FALSE(fn(cut, file, false)) << n;
        }
    }
    bool LoadBytes(const std::string& s, SRequirements& requirements)
    {
        m_Temp.Write("save.bin", s);
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
        return requirements.SaveLoad(file, false);
    }
    static void AppendInt(std::string& s, int32_t n) { s.append(reinterpret_cast<const char*>(&n), 4); }
};

SRequirements MakeRequirements()
{
    SRequirements r;
    r.m_nWood = 1;
    r.m_nStone = 2;
    r.m_nIron = 3;
    r.m_aRequiredUpgrades.Add(4);
    r.m_aRequiredUpgrades.Add(4);
    r.m_aRequiredBuildings.Add(36);
    r.m_fTime = 1.5f;
    return r;
}

TEST_F(UnitSaveForms, RequirementsRoundTripAndRefuseBadCounts)
{
    SRequirements requirements = MakeRequirements();
    ExpectRoundTrip(requirements,
                    [](SRequirements& r, CBinaryFile& file, bool bSave) { return r.SaveLoad(file, bSave); });

    // A count beyond the bytes left, one above the sane maximum, a negative one.
    struct
    {
        const char* pszCase;
        int32_t nCount;
        int nValues;
    } const aCases[] = {
        {"beyond the bytes", 3, 2}, {"above the maximum", 100001, 100001}, {"negative", -1, 0}};
    for (const auto& c : aCases)
    {
        std::string s;
        for (int32_t n : {1, 2, 3})
            AppendInt(s, n);
        AppendInt(s, c.nCount);
        s.append(size_t(c.nValues) * 4, '\0');
        AppendInt(s, 0);
        s.append(4, '\0');
        SRequirements loaded;
        EXPECT_FALSE(LoadBytes(s, loaded)) << c.pszCase;
    }
}

TEST_F(UnitSaveForms, LabProductsRoundTripThroughTheTypeList)
{
    // The type list first, as a saved game holds it; the duplicate maps to its earlier type.
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Manager.SaveLoad(file, true));
    }
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(m_Manager.SaveLoad(file, false));
    }
    SExplosiveProduct explosive;
    explosive.m_nExplosiveType = 2;
    explosive.m_nWalkAnimate = 65538;
    explosive.m_nAttachPlace = 128;
    explosive.m_fFramePutting = 12.0f;
    explosive.m_Cost = MakeRequirements();
    explosive.m_fPower = 50.0f;
    explosive.m_fRadius = 4.0f;
    const CUnitDescriptionManager& types = m_Manager;
    auto explosiveFn = [&types](SExplosiveProduct& p, CBinaryFile& file, bool bSave)
    { return p.SaveLoad(file, bSave, types); };
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(explosive.SaveLoad(file, true, types));
    }
    SExplosiveProduct loaded;
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false, types));
    }
    EXPECT_EQ(loaded.m_nExplosiveType, 0); // the saved "Bomb" of index 2 is the earlier "Bomb"
    EXPECT_EQ(loaded.m_fPower, 50.0f);
    EXPECT_EQ(loaded.m_Cost.m_aRequiredUpgrades.GetSize(), 2);
    explosive.m_nExplosiveType = 1;
    ExpectRoundTrip(explosive, explosiveFn);

    SLadderProduct ladder;
    ladder.m_nMovedType = 3;
    ladder.m_nBasedType = -1;
    ladder.m_nPuttingAnimate = 65600;
    ladder.m_Cost = MakeRequirements();
    ExpectRoundTrip(ladder, [&types](SLadderProduct& p, CBinaryFile& file, bool bSave)
                    { return p.SaveLoad(file, bSave, types); });

    // A type index the saved list does not have is damage.
    ladder.m_nMovedType = 4;
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(ladder.SaveLoad(file, true, types));
    }
    CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
    SLadderProduct bad;
    EXPECT_FALSE(bad.SaveLoad(file, false, types));
}

TEST_F(UnitSaveForms, ATypeGoneFromTheTableLoadsAsTypeZero)
{
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Manager.SaveLoad(file, true));
        for (int32_t n : {3, -1})
            ASSERT_TRUE(file.WriteInt(n));
    }
    ASSERT_TRUE(Load(R"(Unit { Type = "Ladder" }  Unit { Type = "Bomb" })"));
    CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(m_Manager.SaveLoad(file, false));
    int32_t nGone = 7, nNone = 7;
    ASSERT_TRUE(m_Manager.SaveLoadTypeIndex(file, nGone, false));
    ASSERT_TRUE(m_Manager.SaveLoadTypeIndex(file, nNone, false));
    EXPECT_EQ(nGone, 0);
    EXPECT_EQ(nNone, -1);
}

} // namespace
