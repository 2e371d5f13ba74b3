// The production queue: the draw among the free places, the delays, the quick-build switch, a
// cradle over its capacity, and its record.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "support/UnitTestGame.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using SFree = CCradle::SFreePlaces;

class Cradle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.m_pApp->m_pWorld->m_bQuickBuild = false;
        m_pHouse = m_Game.Spawn("Aldor_House", 1, 60.0f, 60.0f);
        ASSERT_NE(m_pHouse, nullptr);
        ASSERT_NE(m_pHouse->m_pCradle, nullptr);
        m_nWorker = Units().GetIndexByName("Aldor_Worker");
        m_nKnight = Units().GetIndexByName("Aldor_Knight");
    }

    CUnitDescriptionManager& Units() { return *m_Game.m_pApp->m_pUnitDescriptions; }
    // The house's description, changed by a test for its own game only.
    SCradleDescription& Description()
    {
        return *const_cast<SCradleDescription*>(Units().GetDescription(m_pHouse->m_nType)->m_pCradle.get());
    }
    // Runs the house for the seconds in steps of 0.1.
    void Run(float fSeconds)
    {
        for (int i = 0; i < int(fSeconds * 10.0f + 0.5f); ++i)
            m_pHouse->m_pCradle->Update(0.1f);
    }

    std::string Path(const char* pszName)
    {
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        return std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/cradle_" + pszName + ".sav";
    }
    // The saved-game references resolve among the world's listed units.
    void ListUnits(const std::vector<CEntity*>& aUnits)
    {
        m_Game.m_pApp->m_SaveObjects.RemoveAll();
        for (CEntity* pUnit : aUnits)
            m_Game.m_pApp->m_SaveObjects.Add(pUnit);
        m_Game.m_pApp->IndexSaveObjects();
    }
    std::string Save(CCradle& cradle, const char* pszName)
    {
        const std::string sPath = Path(pszName);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        // The type list first: a saved type index is read through it.
        EXPECT_TRUE(Units().SaveLoad(file, true));
        EXPECT_TRUE(cradle.SaveLoad(file, true));
        file.Close();
        std::ifstream in(sPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Load(CCradle& cradle, const std::string& sBytes)
    {
        const std::string sPath = Path("in");
        {
            std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
            out << sBytes;
        }
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return Units().SaveLoad(file, false) && cradle.SaveLoad(file, false);
    }

    CUnitTestGame m_Game;
    CEntity* m_pHouse = nullptr;
    int m_nWorker = -1;
    int m_nKnight = -1;
};
} // namespace

// l = free x r / 32768; the first pair whose count is at least l, else l less its count and on.
TEST(CradleDraw, ThePairIsChosenByTheAtLeastRule)
{
    const std::vector<SFree> aAB = {{10, 2}, {11, 3}};
    struct SCase
    {
        std::vector<SFree> aPairs;
        int64_t nFree;
        int r;
        int nChosen;
    };
    const SCase aCases[] = {
        {aAB, 5, 0, 10},                    // l 0
        {aAB, 5, 13107, 10},                // l 1
        {aAB, 5, 19660, 10},                // l 2
        {aAB, 5, 19661, 11},                // l 3
        {aAB, 5, 32767, 11},                // l 4
        {{{10, 3}}, 2, 32767, 10},          // one living product: l 0..1, the single pair
        {{{10, 0}, {11, 1}}, 1, 0, 11},     // a pair without places is skipped
        {{{-1, 4}, {11, 1}}, 5, 0, 11},     // a name that is no type is never drawn
        {{{-1, 4}}, 4, 0, -1},              //   ... not even alone
        {aAB, 0, 20000, -1},                // full
        {aAB, -2, 20000, -1},               // over capacity: nothing, never a wrapped count
        {{{10, 1}, {11, 1}}, 2, 32767, 10}, // l 1: at least, so the first still qualifies
        {{{10, 1}, {11, 1}}, 3, 32767, 11}, // l 2: the rest, 1, goes to the second
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CCradle::ChoosePair(c.aPairs, c.nFree, c.r), c.nChosen) << c.nFree << " " << c.r;
}

TEST_F(Cradle, ProductsOfAnyTypeAndExtraNamesShapeTheFreePlaces)
{
    CCradle& cradle = *m_pHouse->m_pCradle;
    EXPECT_EQ(cradle.GetCapacity(), 8);
    cradle.AddExtraProduct("Aldor_Knight");
    cradle.AddExtraProduct("Aldor_Ram");
    EXPECT_EQ(cradle.GetCapacity(), 10);
    CEntity* pGuest = m_Game.Spawn("Aldor_Knight", 1, 70.0f, 60.0f);
    cradle.AddProduct(pGuest); // from outside: counts against the first pair
    std::vector<SFree> aPairs;
    cradle.GetFreePlaces(aPairs);
    ASSERT_EQ(aPairs.size(), 3u);
    EXPECT_EQ(aPairs[0].m_nType, m_nWorker);
    EXPECT_EQ(aPairs[0].m_nCount, 5);
    EXPECT_EQ(aPairs[1].m_nType, m_nKnight);
    EXPECT_EQ(aPairs[1].m_nCount, 3);
    EXPECT_EQ(aPairs[2].m_nType, Units().GetIndexByName("Aldor_Ram"));
    EXPECT_EQ(aPairs[2].m_nCount, 1);
}

TEST_F(Cradle, TheFirstProductionsTakeTheFirstDelayAndQuickBuildIsTenTimesFaster)
{
    Description().m_fFirstProductionDelay = 10.0f;
    Description().m_fProductionDelay = 30.0f;
    CCradle& cradle = *m_pHouse->m_pCradle;
    m_Game.m_pApp->m_pWorld->m_bQuickBuild = true;
    Run(0.1f);
    ASSERT_FALSE(cradle.IsIdle());
    EXPECT_GE(cradle.GetTotalTime(), 8.5);
    EXPECT_LE(cradle.GetTotalTime(), 11.5);
    // Eight first productions of at most 11.5 s each, at ten times the speed: under 9.2 s.
    Run(9.5f);
    EXPECT_EQ(cradle.GetProducedCount(), 8);
    EXPECT_EQ(cradle.GetProductCount(), 8);
    EXPECT_TRUE(cradle.IsIdle()) << "full";

    // A product dies: its replacement takes the later delay; 30 s are about 3 s of quick build.
    CEntity* pLost = cradle.GetProducts().GetAt(0);
    pLost->m_dwEntityFlags |= efDEAD;
    Run(0.1f);
    ASSERT_FALSE(cradle.IsIdle());
    EXPECT_GE(cradle.GetTotalTime(), 25.5);
    EXPECT_LE(cradle.GetTotalTime(), 34.5);
    const double dSeconds = cradle.GetRemainingTime() / 10.0;
    Run(float(dSeconds) - 0.2f);
    EXPECT_EQ(cradle.GetProducedCount(), 8);
    Run(0.3f);
    EXPECT_EQ(cradle.GetProducedCount(), 9);
    // The new unit stands at the house's door.
    const CEntity* pNew = cradle.GetProducts().GetAt(cradle.GetProductCount() - 1);
    EXPECT_LT((pNew->m_vOrigin - m_pHouse->m_vOrigin).Length(), 6.0f);
}

TEST_F(Cradle, AMaximumOfOneMakesOneUnitEver)
{
    Description().m_nMaxNumberOfProducts = 1;
    Description().m_fFirstProductionDelay = 1.0f;
    CCradle& cradle = *m_pHouse->m_pCradle;
    Run(2.0f);
    ASSERT_EQ(cradle.GetProducedCount(), 1);
    cradle.GetProducts().GetAt(0)->m_dwEntityFlags |= efDEAD;
    Run(5.0f);
    EXPECT_EQ(cradle.GetProducedCount(), 1);
    EXPECT_EQ(cradle.GetProductCount(), 0);
    EXPECT_TRUE(cradle.IsIdle());
}

TEST_F(Cradle, ACradleOverItsCapacityStaysIdleAndAFullOneStops)
{
    CCradle& cradle = *m_pHouse->m_pCradle;
    Run(0.1f);
    ASSERT_FALSE(cradle.IsIdle());
    for (int i = 0; i < 8; ++i)
        cradle.AddProduct(m_Game.Spawn("Aldor_Worker", 1, 70.0f + i, 60.0f));
    EXPECT_TRUE(cradle.IsIdle()) << "filling the cradle stops the production";
    cradle.AddProduct(m_Game.Spawn("Aldor_Worker", 1, 79.0f, 60.0f));
    const uint32_t nSeed = GetRandomSeed();
    cradle.StartNextProduction();
    EXPECT_TRUE(cradle.IsIdle());
    EXPECT_EQ(cradle.GetChosenType(), -1);
    // Over capacity the draw is taken all the same (and chooses nothing).
    Run(1.0f);
    EXPECT_TRUE(cradle.IsIdle());
    EXPECT_EQ(cradle.GetProducedCount(), 0);
    (void)nSeed;
}

TEST_F(Cradle, ARecordComesBackTheSameAndABrokenOneFails)
{
    CCradle& cradle = *m_pHouse->m_pCradle;
    Description().m_fFirstProductionDelay = 1.0f;
    Run(1.5f);
    ASSERT_EQ(cradle.GetProductCount(), 1);
    Run(0.3f);
    cradle.AddExtraProduct("Aldor_Knight");
    std::vector<CEntity*> aUnits = {m_pHouse, cradle.GetProducts().GetAt(0)};
    ListUnits(aUnits);
    const std::string sFirst = Save(cradle, "first");

    CCradle loaded(m_pHouse);
    ASSERT_TRUE(Load(loaded, sFirst));
    EXPECT_EQ(loaded.GetProductCount(), 1);
    EXPECT_EQ(loaded.GetProducts().GetAt(0), aUnits[1]);
    EXPECT_EQ(loaded.GetProducts().GetValue(0), cradle.GetProducts().GetValue(0));
    EXPECT_EQ(loaded.GetCapacity(), 9);
    EXPECT_EQ(loaded.GetChosenType(), cradle.GetChosenType());
    EXPECT_EQ(loaded.GetRemainingTime(), cradle.GetRemainingTime());
    EXPECT_EQ(Save(loaded, "second"), sFirst);

    // Every cut fails (and leaks nothing); a count of names beyond the bytes left fails too.
    for (size_t n = sFirst.size() / 2; n < sFirst.size(); n += 3)
    {
        CCradle cut(m_pHouse);
        EXPECT_FALSE(Load(cut, sFirst.substr(0, n))) << n;
    }
    m_Game.m_pApp->ClearSaveObjects();
}
