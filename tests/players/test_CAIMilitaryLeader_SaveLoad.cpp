// A military leader's saved section, written by hand with plain entities: a whole section loads and
// saves back to the same bytes (its wishes in their saved order, an unbuildable one still none),
// and every damaged form is refused with the leader's lists left
// empty and no reference kept or lost.

#include "core/CBinaryFile.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// A leader's section as the test writes it: entity lists as indices into the scene (-1 a null
// reference), the target class block as its five header words and its stored entries.
struct SSection
{
    // The defaults make up a section that loads. Each damaged case changes one or two of these
    // fields, so what it is refused for can be read from the case itself.
    std::vector<int32_t> aMedics{0};
    std::vector<int32_t> aWarriors{1, 3};
    std::vector<int32_t> aWorkers{0, 3};
    // The capacity also sets how many entries the stored block has: with these defaults ten are
    // written, though only the first two belong to workers.
    int32_t nCapacity = 10;
    int32_t nGrowBy = 10;
    int32_t nCount = 2;
    int32_t nStorage = 1;
    // The stored block: these first, 37 for the rest of the capacity.
    std::vector<int32_t> aTargets{ucSTRIKER, ucNONE};
    std::vector<std::vector<int32_t>> aSquadrons{{1}, {}};
    // The count can be set apart from the squads actually written, to make a section whose count
    // does not match its contents. The marker is -2 because -1 is itself a damaged count to be
    // tested.
    int32_t nSquadronCount = -2; // -2: the number of squads written
    // The wishes as the Protector saves them once the artillery factory was found unbuildable and
    // the knights outnumber the rest.
    std::vector<int32_t> aWishes{ucSHOOTER, ucNONE, ucKEEPER};
    int32_t nWishCount = -2; // -2: the number of wishes written
    // Where the file stops (-1 the whole section).
    long nCut = -1;
};

// Writes leader sections by hand, loads them into a real leader and compares what the leader then
// holds or saves. Four plain entities serve as the scene to which the saved indices refer. The
// fixture holds one reference to each, so TearDown can tell from the counts whether a load or a
// clear has kept or lost one.
class MilitaryLeaderSaveLoad : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 3;

    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
        {
            CEntity* pEntity = new CEntity;
            // This is the fixture's own reference. It keeps the entity alive while leaders take
            // and drop theirs, and it is the 1 expected in TearDown.
            pEntity->AddRef();
            pEntity->m_nOwner = PLAYER;
            m_apEntities.push_back(pEntity);
        }
        // A saved reference is an index into this list, so 0 to 3 are valid here and 4 is the
        // first past the end.
        m_World.m_aObjects.assign(m_apEntities.begin(), m_apEntities.end());
        m_World.m_nLoadedVersion = 1 | 2 | 4 | 8;
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        // The test's name is part of the path, so tests that run side by side do not write over
        // each other's files.
        m_strPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/leader_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        // Has to come before the counts are read: after a good load the leader still holds
        // references, and each would show as a count above 1.
        m_General.Clear();
        for (CEntity* pEntity : m_apEntities)
        {
            EXPECT_EQ(pEntity->GetRefCount(), 1) << "a list kept or lost a reference";
            pEntity->Release();
        }
    }

    // A list is its marker, the number of entries, one index for each entry, and the marker again.
    // The number always matches the entries here, so a list that is too long really is written in
    // full.
    static bool WriteList(CBinaryFile& file, const std::vector<int32_t>& aIndices)
    {
        bool bOk = file.WriteMarker("CEntityVector") && file.WriteInt(int32_t(aIndices.size()));
        for (const int32_t nIndex : aIndices)
            bOk = bOk && file.WriteInt(nIndex);
        return bOk && file.WriteMarker("CEntityVector");
    }
    std::string Write(const SSection& s, const char* pszSuffix = ".in")
    {
        const std::string strPath = m_strPath + pszSuffix;
        {
            CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
            bool bOk = file.WriteMarker("CAIMilitaryLeader") && WriteList(file, s.aMedics) &&
                       WriteList(file, s.aWarriors) && file.WriteMarker("CEntityDataVector") &&
                       WriteList(file, s.aWorkers) && file.WriteMarker("SaveLoad") &&
                       file.WriteInt(s.nCapacity) && file.WriteInt(s.nGrowBy) && file.WriteInt(s.nCount) &&
                       file.WriteInt(s.nStorage);
            // The block runs to the capacity and not to the count, with ucNONE behind the given
            // classes. Leaving the filler out would shift everything after it. A storage word of 0
            // means no block at all.
            for (int i = 0; s.nStorage != 0 && i < s.nCapacity; ++i)
                bOk = bOk &&
                      file.WriteInt(size_t(i) < s.aTargets.size() ? s.aTargets[size_t(i)] : int32_t(ucNONE));
            bOk = bOk && file.WriteMarker("SaveLoad") && file.WriteMarker("CEntityDataVector") &&
                  file.WriteInt(s.nSquadronCount == -2 ? int32_t(s.aSquadrons.size()) : s.nSquadronCount);
            for (const std::vector<int32_t>& aSquad : s.aSquadrons)
                bOk = bOk && file.WriteMarker("CAISquadron") && WriteList(file, aSquad) &&
                      file.WriteMarker("CAISquadron");
            bOk = bOk && file.WriteInt(s.nWishCount == -2 ? int32_t(s.aWishes.size()) : s.nWishCount);
            for (const int32_t nWish : s.aWishes)
                bOk = bOk && file.WriteInt(nWish);
            bOk = bOk && file.WriteMarker("CAIMilitaryLeader");
            EXPECT_TRUE(bOk && file.Close());
        }
        // The section is first written whole and closed, then read back and cut. Reading must be
        // finished before the stream below is opened, since opening it empties the file. A cut at
        // 0 leaves an empty file.
        if (s.nCut >= 0)
        {
            std::string strBytes = Bytes(strPath);
            std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes.substr(0, size_t(s.nCut));
        }
        return strPath;
    }
    bool Load(CAIMilitaryLeader& leader, const std::string& strPath)
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        // Loading and saving share one function, with the last argument choosing the direction.
        // The defend chief passed in becomes the leader's owner.
        return leader.SaveLoad(&m_General.GetDefendChief(), file, false);
    }
    std::string Save(CAIMilitaryLeader& leader)
    {
        const std::string strPath = m_strPath + ".out";
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        // The file is closed before its bytes are read back, so that nothing written is still
        // waiting in a buffer.
        EXPECT_TRUE(leader.SaveLoad(&m_General.GetDefendChief(), file, true) && file.Close());
        return Bytes(strPath);
    }
    static std::string Bytes(const std::string& strPath)
    {
        std::ifstream in(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<int32_t> Wishes(const CAIMilitaryLeader& leader)
    {
        int nCount = 0;
        const int32_t* pWishes = leader.GetWishes(nCount);
        return std::vector<int32_t>(pWishes, pWishes + nCount);
    }
    // The wishes are left out because a leader has them from the start. Squads must be gone
    // altogether here, not merely have no members.
    static bool IsEmpty(const CAIMilitaryLeader& leader)
    {
        return leader.GetWorkers().GetSize() == 0 && leader.GetMedics().GetSize() == 0 &&
               leader.GetWarriors().GetSize() == 0 && leader.GetSquadronCount() == 0;
    }

    CAgentTestWorld m_World;
    std::vector<CEntity*> m_apEntities;
    CAIGeneral m_General{PLAYER, 1};
    std::string m_strPath;
};

TEST_F(MilitaryLeaderSaveLoad, AWholeSectionLoadsAndSavesBackToTheSameBytes)
{
    const SSection section;
    const std::string strIn = Write(section);
    CAIProtector& leader = m_General.GetDefendChief().GetProtector();
    ASSERT_TRUE(Load(leader, strIn));
    // A class found unbuildable stays none and the sorted order stays: the loaded game trains and
    // asks for what the saved one would.
    EXPECT_EQ(Wishes(leader), (std::vector<int32_t>{ucSHOOTER, ucNONE, ucKEEPER}));
    EXPECT_EQ(leader.GetDefender(), &m_General.GetDefendChief());
    ASSERT_EQ(leader.GetWorkers().GetSize(), 2);
    EXPECT_EQ(leader.GetWorkers().GetAt(1), m_apEntities[3]);
    EXPECT_EQ(leader.GetWorkerTarget(0), ucSTRIKER);
    EXPECT_EQ(leader.GetWorkerTarget(1), ucNONE);
    ASSERT_EQ(leader.GetWarriors().GetSize(), 2);
    ASSERT_EQ(leader.GetSquadronCount(), 2);
    EXPECT_EQ(leader.GetSquadron(0)->m_vecUnits.GetAt(0), m_apEntities[1]);
    // Comparing bytes also covers what the checks above do not read, such as the medics, the
    // capacity, the growth step and the filler behind the two classes.
    EXPECT_EQ(Save(leader), Bytes(strIn));

    // Clear empties the squads but keeps them; a load appends to none.
    leader.Clear();
    EXPECT_EQ(leader.GetSquadronCount(), 2);
    EXPECT_EQ(leader.GetSquadron(0)->m_vecUnits.GetSize(), 0);
    ASSERT_TRUE(Load(leader, strIn));
    // Two and not four: the second load replaces the two squads Clear left behind.
    EXPECT_EQ(leader.GetSquadronCount(), 2);
}

// Forms a writer never makes but a loader can take as they are.
TEST_F(MilitaryLeaderSaveLoad, TheStorageWordOnlySaysWhetherTheClassesFollow)
{
    struct SCase
    {
        const char* pszName;
        SSection section;
        int32_t nFirst;
        int32_t nSecond;
    };
    std::vector<SCase> aCases(4);
    aCases[0].pszName = "storage word 7";
    // Anything other than 0 means that the block follows, so 7 must load just as 1 does.
    aCases[0].section.nStorage = 7;
    aCases[0].nFirst = ucSTRIKER;
    aCases[0].nSecond = ucNONE;
    aCases[1].pszName = "no block: every class 37";
    // Write then leaves the block out, and the loader has to fill in ucNONE for both workers
    // without reading on into the next marker.
    aCases[1].section.nStorage = 0;
    aCases[1].nFirst = aCases[1].nSecond = ucNONE;
    aCases[2].pszName = "the class range's ends";
    // The lowest and the highest class a trainee may have. A check that is off by one at either
    // end would refuse this section.
    aCases[2].section.aTargets = {ucKEEPER, ucLANDINGSHIP};
    aCases[2].nFirst = ucKEEPER;
    aCases[2].nSecond = ucLANDINGSHIP;
    aCases[3].pszName = "a worker that was not saved drops its class";
    // The first worker is a null reference and is dropped on loading. Its class must go with it:
    // the worker left moves to index 0 and keeps ucRAM, where dropping only the worker would give
    // it ucSTRIKER.
    aCases[3].section.aWorkers = {-1, 3};
    aCases[3].section.aTargets = {ucSTRIKER, ucRAM};
    aCases[3].nFirst = ucRAM;
    // Here -1 is no class but says that one worker is expected, and it turns the second check off.
    aCases[3].nSecond = -1;
    for (const SCase& c : aCases)
    {
        CAIProtector& leader = m_General.GetDefendChief().GetProtector();
        ASSERT_TRUE(Load(leader, Write(c.section))) << c.pszName;
        ASSERT_EQ(leader.GetWorkers().GetSize(), c.nSecond < 0 ? 1 : 2) << c.pszName;
        EXPECT_EQ(leader.GetWorkerTarget(0), c.nFirst) << c.pszName;
        if (c.nSecond >= 0)
        {
            EXPECT_EQ(leader.GetWorkerTarget(1), c.nSecond) << c.pszName;
        }
        leader.Clear();
    }
}

TEST_F(MilitaryLeaderSaveLoad, ADamagedSectionIsRefusedAndLeavesEveryListEmpty)
{
    struct SCase
    {
        const char* pszName;
        SSection section;
    };
    std::vector<SCase> aCases;
    const auto Add = [&aCases](const char* pszName) -> SSection&
    {
        // The reference points into the vector and is good only until the next Add, which may move
        // the elements. Each case is therefore finished before another is added.
        aCases.push_back(SCase{pszName, SSection()});
        return aCases.back().section;
    };
    Add("more workers than the most a leader holds").aWorkers.assign(10001, 0);
    // All the entries are valid references to entity 1, so the length of the list is the only
    // thing wrong with it.
    Add("more medics than the most a leader holds").aMedics.assign(10001, 1);
    Add("more warriors than the most a leader holds").aWarriors.assign(10001, 1);
    Add("more squad members than the most a leader holds").aSquadrons = {std::vector<int32_t>(10001, 1)};
    {
        SSection& s = Add("a class capacity past the most, without a block");
        // Without a block the file stays short and nothing after the header is missing, so the
        // loader has to refuse the capacity for its size and not because the bytes run out.
        s.nCapacity = 10001;
        s.nStorage = 0;
    }
    Add("more classes than the capacity").nCapacity = 1;
    // Two workers but one class: the second worker would have no entry to read.
    Add("fewer classes than workers").nCount = 1;
    Add("a negative class count").nCount = -1;
    Add("a negative capacity").nCapacity = -1;
    Add("a building class as a target").aTargets = {ucBARRACK_STRIKER, ucNONE};
    Add("a wall class as a target").aTargets = {ucSTRIKER, ucWALLLIGHT};
    Add("a negative class").aTargets = {-1, ucNONE};
    // Only two squads are written, so after them the loader meets the wishes where it expects a
    // squad's marker.
    Add("more squads than the bytes hold").nSquadronCount = 5;
    Add("more squads than the most a leader holds").nSquadronCount = 10001;
    Add("a negative squad count").nSquadronCount = -1;
    Add("a reference past the scene").aWarriors = {1, 4};
    Add("fewer wishes than the leader has").aWishes = {ucSHOOTER, ucKEEPER};
    Add("a wish count past the leader's").nWishCount = 10001;
    // Strikers are among the Attacker's wishes and not the Protector's, so a valid class is not
    // enough: it has to be one this leader was built with.
    Add("another leader's wish").aWishes = {ucSHOOTER, ucSTRIKER, ucKEEPER};
    Add("a wish twice").aWishes = {ucSHOOTER, ucSHOOTER, ucKEEPER};
    Add("a building class as a wish").aWishes = {ucBARRACK_KEEPER, ucNONE, ucKEEPER};
    for (long nCut : {0L, 5L, 40L, 100L})
        Add("a cut file").nCut = nCut;

    for (const SCase& c : aCases)
    {
        CAIProtector& leader = m_General.GetDefendChief().GetProtector();
        // A good section is loaded first, under another file name, so that the leader has
        // something to lose. A refused load must empty the lists, and with a leader that was empty
        // from the start the test could not tell.
        ASSERT_TRUE(Load(leader, Write(SSection(), ".good")));
        ASSERT_FALSE(IsEmpty(leader));
        EXPECT_FALSE(Load(leader, Write(c.section))) << c.pszName;
        EXPECT_TRUE(IsEmpty(leader)) << c.pszName;
        // The good load had put the wishes in another order with one set to none, so the built
        // order seen here shows that the refused load has reset them.
        EXPECT_EQ(Wishes(leader), (std::vector<int32_t>{ucKEEPER, ucSHOOTER, ucARTILLERY}))
            << c.pszName << ": the wishes the leader was built with";
    }
}

} // namespace
