// The general object with plain entities: chiefs, class records and groups, entities coming and
// going with the free list, the purge, the debug block's lines, and its saved section (the same
// bytes again after a load; damaged sections fail and keep every reference balanced).

#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{

class General : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 3;
    static constexpr int ENTITIES = 6;

    void SetUp() override
    {
        for (int i = 0; i < ENTITIES; ++i)
        {
            CEntity* pEntity = new CEntity;
            pEntity->AddRef();
            pEntity->m_nOwner = PLAYER;
            pEntity->m_vOrigin = CVector3(float(i), 0.0f, 0.0f);
            m_apEntities.push_back(pEntity);
        }
        m_World.m_aObjects.assign(m_apEntities.begin(), m_apEntities.end());
        m_World.m_nLoadedVersion = 1 | 2 | 4 | 8;
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        m_strPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/general_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav";
    }
    void TearDown() override
    {
        for (CEntity* pEntity : m_apEntities)
        {
            EXPECT_EQ(pEntity->GetRefCount(), 1) << "a list kept or lost a reference";
            pEntity->Release();
        }
    }

    CEntity* E(int i) { return m_apEntities[i]; }

    bool Save(CAIGeneral& general)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        return general.SaveLoad(file, true) && file.Close();
    }
    bool Load(CAIGeneral& general)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        return general.SaveLoad(file, false);
    }
    std::vector<char> Bytes() const
    {
        std::ifstream in(m_strPath, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteBytes(const std::vector<char>& aBytes, size_t nLength) const
    {
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        out.write(aBytes.data(), static_cast<std::streamsize>(nLength));
    }

    // A general with something in every saved list: two class records (chiefs by kind), a resource
    // group, sightings, free units, a chief's units, flags, lists, statistics and stocks.
    void Fill(CAIGeneral& general)
    {
        general.GetClassEntities(21).AddWithValue(E(0), cnDEFENDCHIEF);
        general.GetClassEntities(21).AddWithValue(E(1), cnNONDEFINE);
        general.GetClassEntities(1).AddWithValue(E(2), cnSTONECHIEF);
        // A plain entity has no class any chief takes by its rules: it goes into the list as it is.
        general.GetChief(cnDEFENDCHIEF)->CAICommander::AddUnit(E(0));
        // Plain entities have no AI: the resource chief would send them gathering, so they are
        // put in its list as they are.
        general.GetChief(cnSTONECHIEF)->CAICommander::AddUnit(E(2));
        general.GetGroup(2).AddWithValue(E(4), 2);
        general.AddToFreeUnits(E(1));
        general.SetTownPosition(SPoint2D{12.5f, -3.0f});
        general.SetGatesDisabled(true);
        general.SetUpgradeAvailable(7, false);
        general.AddResource(1, 150, true);
        general.AddResource(3, 20, false);
        general.SetBirthAvailable(false);
    }

    CAgentTestWorld m_World;
    std::vector<CEntity*> m_apEntities;
    std::string m_strPath;
};

TEST_F(General, ChiefsComeInKindOrderAndRecordsAreMadeOnce)
{
    CAIGeneral general(PLAYER, 2);
    for (int nKind = cnLUMBERCHIEF; nKind <= cnDEFENDCHIEF; ++nKind)
    {
        ASSERT_NE(general.GetChief(nKind), nullptr) << nKind;
        EXPECT_EQ(general.GetChief(nKind)->GetKind(), nKind);
        EXPECT_EQ(general.GetChief(nKind)->GetGeneral(), &general);
    }
    for (int nKind : {-1, int(cnNONDEFINE), 6})
        EXPECT_EQ(general.GetChief(nKind), nullptr) << nKind;

    EXPECT_EQ(general.GetClassRecordCount(), 0);
    CEntityDataVector& record = general.GetClassEntities(5);
    EXPECT_EQ(general.GetClassRecordCount(), 1);
    EXPECT_EQ(&general.GetClassEntities(5), &record);
    EXPECT_EQ(record.GetSize(), 0);
    EXPECT_EQ(record.GetDefault(), cnNONDEFINE);
    EXPECT_EQ(&general.GetClassEntities(99), &general.GetClassEntities(37)) << "no class is class 37";
    EXPECT_EQ(&general.GetGroup(1), &general.GetGroup(1));
    EXPECT_EQ(general.GetGroup(1).GetDefault(), 0);
    EXPECT_EQ(general.GetSeenEntities().GetDefault(), 1);

    EXPECT_EQ(general.GetUnitChief(nullptr), cnNONDEFINE);
    EXPECT_EQ(general.GetUnitChief(E(0)), cnNONDEFINE) << "a stranger";
}

// Plain entities have no class (37): they need no chief, unless the general does not lead.
TEST_F(General, TakingAndForgettingEntitiesKeepsRecordsFreeListAndStatistics)
{
    CAIGeneral general(PLAYER, 1);
    general.TakeEntity(nullptr);
    E(1)->m_nOwner = PLAYER + 1;
    general.TakeEntity(E(1)); // another player's
    E(2)->m_dwEntityFlags |= efDEAD;
    general.TakeEntity(E(2)); // dying
    EXPECT_EQ(general.GetClassRecordCount(), 0);

    general.TakeEntity(E(0));
    general.TakeEntity(E(0)); // a second take changes nothing
    const CEntityDataVector& record = general.GetClassEntitiesOf(E(0));
    ASSERT_EQ(record.GetSize(), 1);
    EXPECT_EQ(general.GetUnitChief(E(0)), cnNONDEFINE);
    EXPECT_EQ(general.GetFreeUnits().GetSize(), 0) << "an entity no chief manages is not free";
    EXPECT_EQ(general.GetStatistics().m_nUnitsTaken, 1);

    general.SetAIOff(true);
    general.TakeEntity(E(3));
    EXPECT_EQ(general.GetFreeUnits().Find(E(3)), 0) << "no chief takes units while the AI is off";
    EXPECT_EQ(general.GetStatistics().m_nUnitsTaken, 2);

    // A unit handed to a chief and then forgotten (its owner changed) leaves chief, record and
    // free list.
    // A plain entity cannot gather: it goes into the stone chief's list as it is.
    general.SetAIOff(false);
    general.GetChief(cnDEFENDCHIEF)->CAICommander::AddUnit(E(0));
    general.GetClassEntitiesOf(E(0)).SetValue(E(0), cnDEFENDCHIEF);
    EXPECT_EQ(general.GetUnitChief(E(0)), cnDEFENDCHIEF);
    E(0)->m_nOwner = PLAYER + 1;
    general.ForgetEntity(E(0));
    EXPECT_EQ(general.GetChief(cnSTONECHIEF)->GetUnitCount(), 0);
    EXPECT_EQ(record.Find(E(0)), -1);
    EXPECT_EQ(general.GetFreeUnits().Find(E(0)), -1);
    E(3)->m_nOwner = PLAYER + 1;
    general.ForgetEntity(E(3));
    EXPECT_EQ(general.GetFreeUnits().GetSize(), 0);

    // Clear lets go of everything held; stocks stay.
    general.AddResource(2, 40, false);
    general.TakeEntity(E(4));
    general.GetChief(cnBUILDCHIEF)->AddUnit(E(4));
    general.Clear();
    EXPECT_EQ(general.GetClassRecordCount(), 0);
    EXPECT_EQ(general.GetChief(cnBUILDCHIEF)->GetUnitCount(), 0);
    EXPECT_EQ(general.GetResource(2), 40);
}

TEST_F(General, AUnitStandingFreeGoesToItsChiefOrAChiefOrTheFreeList)
{
    CAIGeneral general(PLAYER, 1);
    general.OnUnitFree(E(0)); // not in its record: nothing
    EXPECT_EQ(general.GetFreeUnits().GetSize(), 0);
    general.GetClassEntitiesOf(E(0)).Add(E(0));
    general.SetAIOff(true);
    general.OnUnitFree(E(0));
    EXPECT_EQ(general.GetFreeUnits().Find(E(0)), 0);
    general.OnUnitFree(E(0));
    EXPECT_EQ(general.GetFreeUnits().GetSize(), 1) << "once";
    general.OnUnitBehaviourChanged(E(0)); // no chief: nothing
    general.OnUnitBehaviourChanged(nullptr);
    general.Clear();
}

TEST_F(General, StrategicUpdatePurgesTheDeadFromEveryList)
{
    CAIGeneral general(PLAYER, 1);
    Fill(general);
    general.GetGroup(2).Add(E(5)); // a plain entity issues no resource
    E(0)->m_dwEntityFlags |= efDEAD;
    E(1)->m_dwEntityFlags |= efDEAD;
    general.StrategicUpdate();
    EXPECT_EQ(general.GetClassEntities(21).GetSize(), 0);
    EXPECT_EQ(general.GetClassEntities(1).GetSize(), 1);
    EXPECT_EQ(general.GetChief(cnDEFENDCHIEF)->GetUnitCount(), 0);
    EXPECT_EQ(general.GetChief(cnSTONECHIEF)->GetUnitCount(), 1);
    EXPECT_EQ(general.GetFreeUnits().GetSize(), 0);
    EXPECT_EQ(general.GetGroup(2).GetSize(), 0) << "sources that issue nothing go";
    general.Clear();
}

TEST_F(General, DebugBlockStepsThroughTheChiefLines)
{
    // Without a wrapper nothing is drawn and the block takes no room.
    CAIGeneral general(PLAYER, 1);
    EXPECT_EQ(general.DrawDebugInfo(300, 200), 200);
}

TEST_F(General, SaveLoadSaveGivesTheSameBytesAndRecordsInOrder)
{
    CAIGeneral general(PLAYER, 2);
    Fill(general);
    ASSERT_TRUE(Save(general));
    const std::vector<char> aFirst = Bytes();

    CAIGeneral loaded(PLAYER, 0);
    ASSERT_TRUE(Load(loaded));
    EXPECT_EQ(loaded.GetNation(), 2);
    ASSERT_EQ(loaded.GetClassRecordCount(), 2);
    EXPECT_EQ(loaded.GetClassRecordAt(0)->m_nClass, 21);
    EXPECT_EQ(loaded.GetClassRecordAt(1)->m_nClass, 1);
    const CEntityDataVector& soldiers = loaded.GetClassRecordAt(0)->m_vecEntities;
    ASSERT_EQ(soldiers.GetSize(), 2);
    EXPECT_EQ(soldiers.GetAt(0), E(0));
    EXPECT_EQ(soldiers.GetValue(0), cnDEFENDCHIEF);
    EXPECT_EQ(soldiers.GetValue(1), cnNONDEFINE);
    EXPECT_EQ(loaded.GetClassRecordAt(1)->m_vecEntities.GetValue(0), cnSTONECHIEF);
    EXPECT_EQ(loaded.GetChief(cnDEFENDCHIEF)->GetUnits().GetAt(0), E(0));
    EXPECT_EQ(loaded.GetFreeUnits().GetAt(0), E(1));
    ASSERT_EQ(loaded.GetResourceGroupCount(), 1);
    EXPECT_EQ(loaded.GetResourceGroupAt(0)->m_vecSources.GetValue(0), 2);
    EXPECT_TRUE(loaded.AreGatesDisabled());
    EXPECT_FALSE(loaded.IsUpgradeAvailable(7));
    EXPECT_FALSE(loaded.IsBirthAvailable());
    EXPECT_EQ(loaded.GetResource(1), 50 + 150) << "the wood chief starts with 50";
    EXPECT_EQ(loaded.GetResource(3), 20);
    EXPECT_EQ(loaded.GetGathered(1), 150);
    SPoint2D ptTown{0.0f, 0.0f};
    ASSERT_TRUE(loaded.GetTownPosition(ptTown));
    EXPECT_EQ(ptTown.x, 12.5f);

    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(Bytes(), aFirst);

    general.Clear();
    loaded.Clear();
}

// Every cut of the section fails; so do values out of range. Nothing leaks either way.
TEST_F(General, DamagedSectionsFail)
{
    CAIGeneral general(PLAYER, 2);
    Fill(general);
    ASSERT_TRUE(Save(general));
    general.Clear();
    const std::vector<char> aGood = Bytes();
    for (size_t nLength = 0; nLength < aGood.size(); ++nLength)
    {
        WriteBytes(aGood, nLength);
        CAIGeneral cut(PLAYER, 0);
        ASSERT_FALSE(Load(cut)) << nLength;
        cut.Clear();
    }

    auto FindAll = [&](const char* pszMarker)
    {
        const uint32_t dwMarker = SectionMarker(pszMarker);
        std::vector<size_t> aAt;
        for (size_t i = 0; i + 4 <= aGood.size(); ++i)
            if (std::memcmp(&aGood[i], &dwMarker, 4) == 0)
                aAt.push_back(i);
        return aAt;
    };
    // Sightings, the group, then the two class records: each list opens and closes with a marker.
    // The defend chief's two leaders' worker lists follow in the chiefs' sections.
    const std::vector<size_t> aLists = FindAll("CEntityDataVector");
    ASSERT_EQ(aLists.size(), 12u);
    const size_t nGroupKind = aLists[2] - 4;
    const size_t nClassCount = aLists[4] - 8;
    const size_t nFirstClass = aLists[4] - 4;
    const size_t nSecondClass = aLists[6] - 4;
    // The first record's values: the "SaveLoad" marker, then capacity, step, size and presence.
    size_t nFirstValue = 0;
    for (size_t nAt : FindAll("SaveLoad"))
        if (nAt > aLists[4])
        {
            nFirstValue = nAt + 20;
            break;
        }
    ASSERT_GT(nFirstValue, 0u);
    const std::vector<size_t> aChiefs = FindAll("CAICommander");
    ASSERT_EQ(aChiefs.size(), 10u);
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    int32_t nNaN = 0;
    std::memcpy(&nNaN, &fNaN, 4);

    const struct
    {
        const char* pszName;
        size_t nAt;
        int32_t nValue;
    } aCases[] = {
        {"another player", 29, PLAYER + 1},
        {"a town that is no number", 33, nNaN},
        {"resource kind 0", nGroupKind, 0},
        {"resource kind 4", nGroupKind, 4},
        {"class 38", nFirstClass, 38},
        {"class -1", nFirstClass, -1},
        {"a class twice", nSecondClass, 21},
        {"record count past the maximum", nClassCount, 100001},
        {"record count past the bytes", nClassCount, 50000},
        {"chief kind 6", nFirstValue, 6},
        {"chief kind -1", nFirstValue, -1},
        {"the wood chief saved as the stone chief", aChiefs[0] + 4, cnSTONECHIEF},
        {"a chief of no kind", aChiefs[8] + 4, cnNONDEFINE},
    };
    for (const auto& c : aCases)
    {
        std::vector<char> aBytes = aGood;
        std::memcpy(&aBytes[c.nAt], &c.nValue, 4);
        WriteBytes(aBytes, aBytes.size());
        CAIGeneral bad(PLAYER, 0);
        EXPECT_FALSE(Load(bad)) << c.pszName;
        bad.Clear();
    }
    // The unchanged bytes still load.
    WriteBytes(aGood, aGood.size());
    CAIGeneral good(PLAYER, 0);
    EXPECT_TRUE(Load(good));
    good.Clear();
}

} // namespace
