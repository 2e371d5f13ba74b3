// The chief base: handing units up and back, the names in its debug line, and its saved section.
// Plain entities without types stand in for units; the reachability answer is the test's own.

#include "core/CBinaryFile.h"
#include "players/CAICommander.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"
#include "units/SNavPoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

// A chief that keeps the units the test names and lets the rest go.
class CKeepingChief : public CAICommander
{
public:
    using CAICommander::CAICommander;
    // m_Kept starts empty, so every unit may go until a test names the ones to hold back.
    bool CanGiveUpUnit(CEntity* pUnit) override { return m_Kept.count(pUnit) == 0; }
    std::set<CEntity*> m_Kept;
};

class Commander : public ::testing::Test
{
protected:
    // Owner of the entities and player number of m_General; a test that wants a foreign unit uses
    // PLAYER + 1.
    static constexpr int PLAYER = 2;

    void SetUp() override
    {
        // Entity i stands 10·(6 − i) from the origin: the last one is nearest.
        for (int i = 0; i < 6; ++i)
        {
            CEntity* pEntity = new CEntity;
            // This is the fixture's own reference. TearDown counts on it: once the lists are
            // cleared, exactly one must be left.
            pEntity->AddRef();
            pEntity->m_nOwner = PLAYER;
            pEntity->m_vOrigin = CVector3(10.0f * float(6 - i), 0.0f, 0.0f);
            m_apEntities.push_back(pEntity);
        }
        m_World.m_aObjects.assign(m_apEntities.begin(), m_apEntities.end());
        m_World.m_nLoadedVersion = 1 | 2 | 4 | 8;
        // The set is static and outlives each fixture object, so it is emptied here or one test's
        // answers would carry over into the next.
        s_Unreachable.clear();
        // The hook is a static member shared by all chiefs. The old pointer is kept so that
        // TearDown can put it back for tests that run later.
        m_pfnSavedReach = CAICommander::s_pfnIsReachable;
        // Only a lambda without captures converts to a plain function pointer, which is why the
        // set it reads is static. The point and the last argument play no part in the answer.
        CAICommander::s_pfnIsReachable = [](CEntity* pUnit, const SNavPoint&, CEntity*)
        { return s_Unreachable.count(pUnit) == 0; };
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        // The running test's name goes into the file name, so two tests of this fixture do not
        // write to the same file.
        m_strPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/commander_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav";
    }
    void TearDown() override
    {
        CAICommander::s_pfnIsReachable = m_pfnSavedReach;
        // The chief and the general must drop their lists before the loop below, since each unit
        // still listed would hold a count above 1.
        m_Chief.ClearUnits();
        m_General.Clear();
        for (CEntity* pEntity : m_apEntities)
        {
            EXPECT_EQ(pEntity->GetRefCount(), 1) << "a list kept or lost a reference";
            pEntity->Release();
        }
    }

    CEntity* E(int i) { return m_apEntities[i]; }

    CAgentTestWorld m_World;
    std::vector<CEntity*> m_apEntities;
    // Declared before m_Chief, which receives its address: members are constructed in this order
    // and destroyed in reverse.
    CAIGeneral m_General{PLAYER, 1};
    CKeepingChief m_Chief{&m_General};
    std::string m_strPath;
    bool (*m_pfnSavedReach)(CEntity*, const SNavPoint&, CEntity*) = nullptr;
    static std::set<CEntity*> s_Unreachable;
};

std::set<CEntity*> Commander::s_Unreachable;

TEST_F(Commander, GiveUpUnitTakesTheFirstItMayLetGoAndNoneWhenAllRefuse)
{
    m_Chief.Init(&m_General, cnSTONECHIEF);
    EXPECT_FALSE(m_Chief.AddUnit(nullptr));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_Chief.AddUnit(E(i)));
    m_Chief.m_Kept = {E(0), E(1), E(2)};
    EXPECT_EQ(m_Chief.GiveUpUnit(), nullptr);
    EXPECT_EQ(m_Chief.GetUnitCount(), 3) << "a refusing chief keeps every unit";

    m_Chief.m_Kept = {E(0)};
    // The walk passes the kept E(0) and gives up E(1). E(2) then moves from index 2 to 1, so the
    // list closes the gap and keeps its order.
    EXPECT_EQ(m_Chief.GiveUpUnit(), E(1));
    ASSERT_EQ(m_Chief.GetUnitCount(), 2);
    EXPECT_EQ(m_Chief.GetUnits().GetAt(1), E(2));
    EXPECT_EQ(m_General.GetFreeUnits().GetSize(), 0) << "the general is not told";
}

TEST_F(Commander, TakeUnitsSkipsTheKeptAndTheUnreachableAndNeverTakesMoreThanAsked)
{
    for (int i = 0; i < 6; ++i)
        m_Chief.AddUnit(E(i));
    CEntityVector vecOut;
    // The result is the number of units still held, not the number taken: asking for none of six
    // returns 6.
    EXPECT_EQ(m_Chief.TakeUnits(0, nullptr, nullptr, vecOut), 6);
    EXPECT_EQ(vecOut.GetSize(), 0);

    // Without a point: list order, the kept one skipped.
    m_Chief.m_Kept = {E(0)};
    // Six units less the two taken leaves 4. E(0) stays because it is kept, so the first two that
    // may go are E(1) and E(2).
    EXPECT_EQ(m_Chief.TakeUnits(2, nullptr, nullptr, vecOut), 4);
    ASSERT_EQ(vecOut.GetSize(), 2);
    EXPECT_EQ(vecOut.GetAt(0), E(1));
    EXPECT_EQ(vecOut.GetAt(1), E(2));

    // With a point: nearest first; the nearest cannot reach it, so a farther one goes instead.
    vecOut.RemoveAll();
    s_Unreachable = {E(5)};
    const SNavPoint point(0.0f, 0.0f, 0.0f);
    // Held now are E(0), E(3), E(4) and E(5), at distances 60, 30, 20 and 10. E(5) comes first but
    // cannot reach the point, so E(4) goes and three remain.
    EXPECT_EQ(m_Chief.TakeUnits(1, &point, nullptr, vecOut), 3);
    ASSERT_EQ(vecOut.GetSize(), 1);
    EXPECT_EQ(vecOut.GetAt(0), E(4));
    EXPECT_EQ(m_Chief.GetUnits().GetAt(0), E(5)) << "the list stays sorted";

    // Asking for more than there are takes what may go.
    EXPECT_EQ(m_Chief.TakeUnits(10, &point, nullptr, vecOut), 2);
    // Units are appended to the caller's vector: E(4) from the call before is still at index 0 and
    // E(3) joins it. E(0) is kept and E(5) unreachable, so two stay behind.
    EXPECT_EQ(vecOut.GetSize(), 2);
    EXPECT_EQ(vecOut.GetAt(1), E(3));

    // A chief with no units returns 0 and leaves the caller's vector as it was.
    CAICommander empty(&m_General);
    EXPECT_EQ(empty.TakeUnits(3, &point, nullptr, vecOut), 0);
    EXPECT_EQ(vecOut.GetSize(), 2);
}

TEST_F(Commander, ReleaseUnitHandsItToTheGeneralEvenWhenNotHeld)
{
    // The plain chief takes any unit; every kind of the general has rules of its own.
    CAICommander plain(&m_General);
    // The kind given here is the one the general reports for the unit after GiveToChief.
    plain.Init(&m_General, cnDEFENDCHIEF);
    CAICommander* pWood = &plain;
    m_General.GetClassEntitiesOf(E(0)).Add(E(0));
    ASSERT_TRUE(m_General.GiveToChief(pWood, E(0)));
    EXPECT_EQ(m_General.GetUnitChief(E(0)), cnDEFENDCHIEF);

    pWood->ReleaseUnit(E(0));
    EXPECT_EQ(pWood->GetUnitCount(), 0);
    EXPECT_EQ(m_General.GetUnitChief(E(0)), cnNONDEFINE);
    // Find returns an index, so 0 means the first free unit, not a failed search.
    EXPECT_EQ(m_General.GetFreeUnits().Find(E(0)), 0);

    E(1)->m_nOwner = PLAYER + 1;
    pWood->ReleaseUnit(E(1)); // never held, and of another player
    // Still only E(0): the foreign unit was not added to the free list.
    EXPECT_EQ(m_General.GetFreeUnits().GetSize(), 1);
    pWood->ReleaseUnit(E(2));
    EXPECT_EQ(m_General.GetFreeUnits().GetAt(1), E(2)) << "a unit not held still goes to the general";
    // No expectation follows; the call only has to return.
    pWood->ReleaseUnit(nullptr);
}

TEST_F(Commander, NamesItsKindAndDefaultBeforeInit)
{
    const struct
    {
        int nKind;
        const char* pszName;
    } aCases[] = {{cnLUMBERCHIEF, "cnLUMBERCHIEF"},
                  {cnSTONECHIEF, "cnSTONECHIEF"},
                  {cnIRONCHIEF, "cnIRONCHIEF"},
                  {cnBUILDCHIEF, "cnBUILDCHIEF"},
                  {cnDEFENDCHIEF, "cnDEFENDCHIEF"},
                  {cnNONDEFINE, "Default"},
                  {-1, "Default"},
                  {99, "Default"}};
    for (const auto& c : aCases)
        EXPECT_STREQ(GetCommanderName(c.nKind), c.pszName) << c.nKind;
    CAICommander fresh(&m_General);
    EXPECT_EQ(fresh.GetKind(), cnNONDEFINE);
    SPoint2D ptPlace{0.0f, 0.0f};
    EXPECT_FALSE(fresh.GetBuildPlace(0, ptPlace)) << "no town yet";
    m_General.SetTownPosition(SPoint2D{3.0f, 4.0f});
    ASSERT_TRUE(fresh.GetBuildPlace(0, ptPlace));
    EXPECT_EQ(ptPlace.x, 3.0f);
    // The result is the y for the next line of text: 20 + 13 = 33.
    EXPECT_EQ(fresh.DrawDebugInfo(10, 20), 33) << "one line of 13 pixels";
}

TEST_F(Commander, SavedSectionComesBackAndABadKindFails)
{
    m_Chief.Init(&m_General, cnIRONCHIEF);
    // E(3) goes in before E(1), so the check on index 0 after loading shows that list order is
    // saved, not the order of the entities.
    m_Chief.AddUnit(E(3));
    m_Chief.AddUnit(E(1));
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Chief.SaveLoad(&m_General, file, true) && file.Close());
    }
    // Built without a general; SaveLoad sets the one it is passed, as the first check below
    // confirms.
    CAICommander loaded;
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(&m_General, file, false));
    }
    EXPECT_EQ(loaded.GetGeneral(), &m_General);
    EXPECT_EQ(loaded.GetKind(), cnIRONCHIEF);
    ASSERT_EQ(loaded.GetUnitCount(), 2);
    EXPECT_EQ(loaded.GetUnits().GetAt(0), E(3));
    // Loading added references of its own, which have to go before TearDown compares the counts
    // with 1.
    loaded.ClearUnits();

    for (int32_t nKind : {-1, 6, 1 << 30})
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        // A section written by hand: marker, kind, an empty unit list and the closing marker. All
        // but the kind is well formed, so a failed load can only come from the kind.
        ASSERT_TRUE(file.WriteMarker("CAICommander") && file.WriteInt(nKind));
        CEntityVector none;
        ASSERT_TRUE(none.SaveLoad(file, true) && file.WriteMarker("CAICommander") && file.Close());
        CBinaryFile in(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        CAICommander bad;
        EXPECT_FALSE(bad.SaveLoad(&m_General, in, false)) << nKind;
    }
}

} // namespace
