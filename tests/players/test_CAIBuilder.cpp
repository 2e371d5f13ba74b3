// The build chief: what it reports while it has or lacks work, sites placed on the place grid,
// builders shared between sites, a destroyed site placed again, finished buildings handed to the
// chief that asked, repairs, the builders count, the town radius and its saved section (a damaged
// one leaves no orders and no fortress).

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "platform/TempFolder.h"
#include "players/CAIBuilder.h"
#include "players/CAIGeneral.h"
#include "players/CAIProvider.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace
{

// Owner of the units the tests spawn and of the general they test. The two must agree, since the
// placement test expects a new site to carry this number.
constexpr int PLAYER = 2;
constexpr int ALDOR = 1;
// Open ground of the sample area, cleared by the fixture.
constexpr float TOWN_X = 600.0f;
constexpr float TOWN_Y = 600.0f;

// The chief that asked for the building travels in m_nPriority, so a finished order can be handed
// back to it. cnNONDEFINE leaves the order without such a chief.
SBuildOrder Order(int nClass, int nChief = cnNONDEFINE)
{
    SBuildOrder order;
    order.m_nType = nClass;
    order.m_nPriority = nChief;
    return order;
}

// An order for a fixed place. m_fZ carries the heading in degrees, not a height, and -1 is passed
// where no heading is asked for.
SBuildOrder OrderAt(int nClass, float x, float y, float fAngle = -1.0f)
{
    SBuildOrder order = Order(nClass);
    order.m_nCount = 1;
    order.m_fX = x;
    order.m_fY = y;
    order.m_fZ = fAngle;
    order.m_nFlags = 1;
    return order;
}

// Tests drive a general of their own, built directly and not fetched from the rival manager.
// Nothing happens to it on its own: each test adds units and orders and calls Update itself.
class Builder : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so tests may use m_Game without checking it again.
    // The ground is cleared 120 around the town point, and the town position is set because the
    // town-based searches and the town radius start from it.
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.ClearArea(TOWN_X, TOWN_Y, 120.0f);
        m_General.SetTownPosition(SPoint2D{TOWN_X, TOWN_Y});
    }
    // Runs before the members are destroyed, so the general lets go of its units while the game
    // they live in still stands.
    void TearDown() override { m_General.Clear(); }

    CAIBuilder& Chief() { return m_General.GetBuildChief(); }
    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    int Type(const char* pszName) { return m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszName); }

    // Only spawns the unit. It is not entered in the general's lists, so a test can offer it to
    // AddUnit or FindJob as a newcomer. A failed spawn is reported but does not stop the test,
    // because gtest's fatal checks need a function that returns void.
    CEntity* Worker(float x, float y)
    {
        CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, x, y);
        EXPECT_NE(pWorker, nullptr);
        return pWorker;
    }
    // A worker the general holds, in the build chief's list without an order.
    CEntity* PlainBuilder(float x, float y)
    {
        CEntity* pWorker = Worker(x, y);
        m_General.GetClassEntities(ucWORKER).AddWithValue(pWorker, cnBUILDCHIEF);
        // The qualified call goes past CAIBuilder's own AddUnit, which looks for a job and refuses
        // a unit when there is none. That makes it possible to have units in the list with no
        // orders at all.
        Chief().CAICommander::AddUnit(pWorker);
        return pWorker;
    }
    // A worker that joined the build chief through its job search.
    CEntity* JoinedBuilder(float x, float y)
    {
        CEntity* pWorker = Worker(x, y);
        m_General.GetClassEntities(ucWORKER).AddWithValue(pWorker, cnBUILDCHIEF);
        // Needs an order already in the list, since the chief turns a unit away when it has no
        // work.
        EXPECT_TRUE(Chief().AddUnit(pWorker));
        return pWorker;
    }
    // The entity a unit's AI is attached to, which for a builder is its site. A unit without an AI
    // gives null.
    static CEntity* HostOf(const CEntity* pUnit)
    {
        return pUnit->GetAI() != nullptr ? pUnit->GetAI()->GetHostEntity() : nullptr;
    }

    // Declared before the general, so it is destroyed after it. The general holds pointers to
    // units of this game.
    CUnitTestGame m_Game;
    CAIGeneral m_General{PLAYER, ALDOR};
};

// Three states are told apart: 1 without orders, 0 with orders and a unit, 2 with orders but
// nobody to carry them out.
TEST_F(Builder, TheWorkStateSaysWhetherOrdersAndUnitsAreThere)
{
    m_General.SetAIOff(true);
    EXPECT_EQ(Chief().GetWorkState(), 1);
    PlainBuilder(TOWN_X, TOWN_Y - 30.0f);
    EXPECT_EQ(Chief().GetWorkState(), 1) << "no orders, even with a unit";
    EXPECT_FALSE(Chief().AddUnit(Worker(TOWN_X, TOWN_Y - 32.0f))) << "nobody leads";
    Chief().AddBuildOrder(Order(ucFARM));
    EXPECT_EQ(Chief().GetWorkState(), 0);
    // Clearing takes the plain builder out of the list as well, so one new order now gives 2 where
    // it gave 0 before.
    m_General.Clear();
    Chief().AddBuildOrder(Order(ucFARM));
    EXPECT_EQ(Chief().GetWorkState(), 2) << "orders and no unit";

    m_General.SetAIOff(false);
    // A second chief with an empty order list. The AI is on again here, so the refusal can only
    // come from the lack of work.
    CAIBuilder idle(&m_General);
    EXPECT_FALSE(idle.AddUnit(Worker(TOWN_X, TOWN_Y - 34.0f))) << "no work, no unit";
    EXPECT_FALSE(idle.AddUnit(nullptr));
}

// The place search: ring 0 is the place itself, rings scan x fastest, and the search stops at the
// first ring that leaves the positive quadrant.
TEST_F(Builder, SitesArePlacedOnTheFirstFreeGridPlace)
{
    const int nFarm = Type("Aldor_Farm");
    const SPoint2D ptFree{TOWN_X - 40.0f, TOWN_Y - 40.0f};
    // Makes sure ring 0 is accepted, so the site's position can be compared exactly with the point
    // asked for.
    ASSERT_TRUE(Rivals().CheckBuildingPlace(nFarm, ptFree, nullptr, nullptr));
    CEntity* pSite = Chief().PlaceBuilding(ucFARM, ptFree, -1.0f);
    ASSERT_NE(pSite, nullptr);
    EXPECT_EQ(pSite->m_vPosition.x, ptFree.x);
    EXPECT_EQ(pSite->m_vPosition.y, ptFree.y);
    EXPECT_EQ(pSite->m_dwEntityFlags & efBUILT, 0u) << "a site, not a building";
    EXPECT_EQ(pSite->m_nOwner, PLAYER);

    // With the place taken, the site goes where a scan of each ring's whole square finds room first.
    const float fStep = CAIBuilder::DEFAULT_PLACE_STEP;
    SPoint2D ptExpected{-1.0f, -1.0f};
    // Works out the answer independently and must run before the next site is placed. With a step
    // of 6, ring 1 around (560, 560) tries (554, 554), (560, 554), (566, 554), then the row at y =
    // 560. Walking the whole square repeats places of inner rings, but those were refused already
    // and cannot win now.
    for (int n = 1; n < 10 && ptExpected.x < 0.0f; ++n)
        for (int j = 0; j <= 2 * n && ptExpected.x < 0.0f; ++j)
            for (int i = 0; i <= 2 * n && ptExpected.x < 0.0f; ++i)
            {
                const SPoint2D pt{ptFree.x - float(n) * fStep + float(i) * fStep,
                                  ptFree.y - float(n) * fStep + float(j) * fStep};
                if (Rivals().CheckBuildingPlace(nFarm, pt, nullptr, nullptr))
                    ptExpected = pt;
            }
    ASSERT_GE(ptExpected.x, 0.0f);
    CEntity* pNext = Chief().PlaceBuilding(ucFARM, ptFree, 90.0f);
    ASSERT_NE(pNext, nullptr);
    EXPECT_EQ(pNext->m_vPosition.x, ptExpected.x);
    EXPECT_EQ(pNext->m_vPosition.y, ptExpected.y);
    // Row 0 is the building's own x axis. Turned by 90 degrees, (1, 0, 0) becomes (0, 1, 0), with
    // a small tolerance for the rounding of the cosine.
    const CVector3 vAxis = pNext->m_mOrientation.GetRow(0);
    EXPECT_NEAR(vAxis.x, 0.0f, 1e-6f) << "headed 90 degrees";
    EXPECT_NEAR(vAxis.y, 1.0f, 1e-6f);

    // (3, 3) taken: ring 1 starts at (-3, -3) and the search is over.
    if (Rivals().CheckBuildingPlace(nFarm, {3.0f, 3.0f}, nullptr, nullptr))
    {
        ASSERT_NE(Chief().PlaceBuilding(ucFARM, {3.0f, 3.0f}, -1.0f), nullptr);
    }
    // Ring 1 would begin at 3 - 6 = -3. The search gives up there, without trying the places of
    // the same ring that have positive coordinates.
    EXPECT_EQ(Chief().PlaceBuilding(ucFARM, {3.0f, 3.0f}, -1.0f), nullptr);

    struct SCase
    {
        int nClass;
        SPoint2D pt;
        const char* pszWhy;
    };
    // At 1e30 a step of 6 is lost in float rounding, so every ring would test the same point
    // again. A search without a bound on its rings would not end.
    const SCase aCases[] = {
        {ucNONE, ptFree, "class 37 is no building"},
        {ucCRUISER, ptFree, "the Aldor nation has no type of the class"},
        {ucFARM, {std::numeric_limits<float>::quiet_NaN(), TOWN_Y}, "no place"},
        {ucFARM, {1.0e30f, 1.0e30f}, "far beyond the map: the ring bound ends the search"},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Chief().PlaceBuilding(c.nClass, c.pt, -1.0f), nullptr) << c.pszWhy;
}

// A House's door faces +x, its door points 2.5 to 3.5 out: the next site on the place grid may
// stand beside it or behind it, never across the way out of its door.
TEST_F(Builder, ASiteNeverShutsTheDoorOfABuildingBesideIt)
{
    const int nHouse = Type("Aldor_House");
    ASSERT_GE(nHouse, 0);
    CEntity* pHouse = Rivals().BuildBuilding(nHouse, TOWN_X, TOWN_Y, CMatrix3(), PLAYER, false);
    ASSERT_NE(pHouse, nullptr);
    const float fStep = CAIBuilder::DEFAULT_PLACE_STEP;
    struct SCase
    {
        float dx, dy;
        bool bFree;
        const char* pszWhere;
    };
    const SCase aCases[] = {
        {fStep, 0.0f, false, "right in front of the door"},
        {fStep, -fStep, true, "diagonally off the door"},
        {-fStep, 0.0f, true, "behind the house"},
        {0.0f, fStep, true, "beside the house, the side without a door"},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Rivals().CheckBuildingPlace(nHouse, {TOWN_X + c.dx, TOWN_Y + c.dy}, nullptr, nullptr),
                  c.bFree)
            << c.pszWhere;
    // The 4 is not an element count: after one blocker has been reported the size is 1.
    CDynArray<CEntity*> aBlockers(4);
    EXPECT_FALSE(Rivals().CheckBuildingPlace(nHouse, {TOWN_X + fStep, TOWN_Y}, &aBlockers, nullptr));
    EXPECT_EQ(aBlockers.GetSize(), 1);
    EXPECT_TRUE(aBlockers.GetSize() > 0 && aBlockers[0] == pHouse) << "the house whose door it shuts";

    // The chief's next House with the ring's earlier places taken, as in a grown town: it stands
    // beside the door, not across it, and a walker still gets from the door to the open ground.
    for (const SPoint2D& d :
         {SPoint2D{-fStep, -fStep}, SPoint2D{0.0f, -fStep}, SPoint2D{fStep, -fStep}, SPoint2D{-fStep, 0.0f}})
        ASSERT_NE(Rivals().BuildBuilding(nHouse, TOWN_X + d.x, TOWN_Y + d.y, CMatrix3(), PLAYER, false),
                  nullptr);
    // The four houses just built fill (594, 594), (600, 594), (606, 594) and (594, 600), and the
    // first house holds the centre. The next place in scan order is (606, 600), right across the
    // door, so a search that ignored doors would choose it.
    CEntity* pSite = Chief().PlaceBuildingAtTown(ucFARM);
    ASSERT_NE(pSite, nullptr);
    const SPoint2D ptSite{pSite->m_vPosition.x, pSite->m_vPosition.y};
    EXPECT_FALSE(ptSite.x == TOWN_X + fStep && ptSite.y == TOWN_Y) << "not across the door";
    // The chief was given a class and picked the type itself, so the type is read from the site.
    // Like the position above, it has to be copied before the site is deleted.
    const int nSiteType = pSite->m_nType;
    pSite->Delete();
    // Puts a finished building of the same type where the site stood, so the path below is
    // searched around what will stand there in the end.
    ASSERT_NE(Rivals().BuildBuilding(nSiteType, ptSite.x, ptSite.y, CMatrix3(), PLAYER, false), nullptr);
    CAIMap& map = Rivals().GetAIMap();
    // The door points end 3.5 out, so 4.5 is just outside them. The goal 60 out still lies on the
    // cleared ground.
    const SNavPoint door(TOWN_X + 4.5f, TOWN_Y, GetGroundHeight(SPoint2D{TOWN_X + 4.5f, TOWN_Y}));
    const SNavPoint field(TOWN_X + 60.0f, TOWN_Y, GetGroundHeight(SPoint2D{TOWN_X + 60.0f, TOWN_Y}));
    EXPECT_TRUE(map.FindPath(false, 1.0f, door, field, nullptr, nullptr))
        << "the site went to (" << ptSite.x << ", " << ptSite.y << ")";
}

TEST_F(Builder, FourBuildersOnOneSiteGiveTwoToANewOrder)
{
    // The order has to come first, because a builder can join only while there is work. The first
    // one places the site and the next three find it there.
    Chief().AddBuildOrder(Order(ucFARM));
    CEntity* apBuilders[4];
    for (int i = 0; i < 4; ++i)
        apBuilders[i] = JoinedBuilder(TOWN_X - 20.0f + 3.0f * float(i), TOWN_Y - 30.0f);
    CEntity* pFirstSite = Chief().GetOrderSite(0);
    ASSERT_NE(pFirstSite, nullptr) << "the first builder placed the order";
    ASSERT_EQ(Chief().CountBuildersAt(pFirstSite), 4u) << "the others joined the site nobody else had";
    // No site gives the largest unsigned value, not 0, so a caller must not read the result as a
    // plain count without checking.
    EXPECT_EQ(Chief().CountBuildersAt(nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(Chief().NeedsBuilders());

    // Adding the order shares out the builders at once, with no Update in between: 4 on the first
    // site become 2 and 2.
    Chief().AddBuildOrder(Order(ucLIGHTTOWER));
    ASSERT_EQ(Chief().GetOrderCount(), 2);
    CEntity* pSecondSite = Chief().GetOrderSite(1);
    ASSERT_NE(pSecondSite, nullptr) << "placed at once for the builders taken";
    EXPECT_EQ(Chief().CountBuildersAt(pFirstSite), 2u);
    EXPECT_EQ(Chief().CountBuildersAt(pSecondSite), 2u);
    EXPECT_EQ(HostOf(apBuilders[0]), pSecondSite) << "taken in list order";
    EXPECT_EQ(HostOf(apBuilders[1]), pSecondSite);
    EXPECT_EQ(HostOf(apBuilders[3]), pFirstSite);

    // Two on each site and none idle: one comes from the last site with more than one.
    CEntityVector vecTaken;
    // Both sites hold two, so the later one gives up a builder, and the first in its list is
    // apBuilders[0], which moved there above.
    Chief().CollectBuilders(false, vecTaken);
    ASSERT_EQ(vecTaken.GetSize(), 1) << "one from the last site with more than one";
    EXPECT_EQ(vecTaken.GetAt(0), apBuilders[0]);
}

TEST_F(Builder, ADestroyedSiteKeepsItsOrderAndIsPlacedAgain)
{
    Chief().AddBuildOrder(Order(ucFARM, cnSTONECHIEF));
    ASSERT_TRUE(Chief().FindJob(Worker(TOWN_X, TOWN_Y - 30.0f)));
    CEntity* pSite = Chief().GetOrderSite(0);
    ASSERT_NE(pSite, nullptr);
    // Setting the flag by hand stands for the loss of the site. The next Update clears the site
    // from the order but leaves the order in the list for another builder to place.
    pSite->m_dwEntityFlags |= efDEAD;
    Chief().Update();
    ASSERT_EQ(Chief().GetOrderCount(), 1) << "what the order says is kept";
    EXPECT_EQ(Chief().GetOrderSite(0), nullptr);
    ASSERT_TRUE(Chief().FindJob(Worker(TOWN_X, TOWN_Y - 33.0f)));
    EXPECT_NE(Chief().GetOrderSite(0), nullptr);
    EXPECT_NE(Chief().GetOrderSite(0), pSite);

    // An order that cannot be placed for a builder is given up.
    Chief().AddBuildOrder(OrderAt(ucFARM, 3.0f, -1.0f));
    ASSERT_EQ(Chief().GetOrderCount(), 2);
    // With the first site marked as built, it has no job left to offer, and the worker is given
    // the order at y = -1. That one cannot be placed and is dropped. The built one stays, since
    // only Update hands it over, so one order remains.
    Chief().GetOrderSite(0)->m_dwEntityFlags |= efBUILT;
    EXPECT_FALSE(Chief().FindJob(Worker(TOWN_X, TOWN_Y - 36.0f)));
    EXPECT_EQ(Chief().GetOrderCount(), 1);
}

TEST_F(Builder, AFinishedWoodChiefOrderBecomesItsStorageAndLeavesTheList)
{
    Chief().AddBuildOrder(Order(ucLUMBERMILL, cnLUMBERCHIEF));
    Chief().AddBuildOrder(Order(ucFARM));
    ASSERT_TRUE(Chief().FindJob(Worker(TOWN_X, TOWN_Y - 30.0f)));
    CEntity* pMill = Chief().GetOrderSite(0);
    ASSERT_NE(pMill, nullptr);
    Chief().Update();
    EXPECT_EQ(Chief().GetOrderCount(), 2) << "not finished yet";
    // The built flag alone decides: the Update before this line left both orders in place, the one
    // after it hands the mill to provider 1 and removes its order.
    pMill->m_dwEntityFlags |= efBUILT;
    Chief().Update();
    EXPECT_EQ(m_General.GetProvider(1)->GetStorage(), pMill);
    // The general hears of the new storage and may order more (a tower beside it); the mill's
    // order is gone and the Farm's comes first.
    EXPECT_EQ(Chief().CountOrdersOfClass(ucLUMBERMILL), 0);
    ASSERT_GE(Chief().GetOrderCount(), 1);
    EXPECT_EQ(Chief().GetOrder(0).m_nType, ucFARM);
}

TEST_F(Builder, TheBuildersCountHandsTheFirstUnitsBack)
{
    // With the AI off no chief takes the released workers, so they can be found among the free
    // units.
    m_General.SetAIOff(true);
    CEntity* apUnits[4];
    for (int i = 0; i < 4; ++i)
        apUnits[i] = PlainBuilder(TOWN_X + 3.0f * float(i), TOWN_Y - 30.0f);
    Chief().SetBuildersCount(CAIBuilder::DEFAULT_BUILDERS);
    EXPECT_EQ(Chief().GetUnitCount(), 4) << "the same count does nothing";
    // Units leave from the front of the list until one is left, so the last one added stays.
    Chief().SetBuildersCount(1);
    ASSERT_EQ(Chief().GetUnitCount(), 1);
    EXPECT_EQ(Chief().GetUnits().GetAt(0), apUnits[3]);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(m_General.GetFreeUnits().Find(apUnits[i]), 0) << "no chief leads now: free " << i;
    // No list can shrink to -5, so the loop has to stop at an empty list. The value is stored as
    // given, which the last check of this test relies on.
    Chief().SetBuildersCount(-5);
    EXPECT_EQ(Chief().GetUnitCount(), 0) << "a negative count empties the list and stops";

    Chief().SetDisableBuild(true);
    Chief().SetBuildersCount(7);
    EXPECT_EQ(Chief().GetBuildersCount(), -5) << "ignored while building is disabled";
}

TEST_F(Builder, RepairTargetsAreListedOnceAndLeaveAtFullHealth)
{
    CEntity* pFarm = Rivals().BuildBuilding(Type("Aldor_Farm"), TOWN_X, TOWN_Y, CMatrix3(), PLAYER, false);
    ASSERT_NE(pFarm, nullptr);
    // Three calls leave one entry: null is ignored, and so is a building already listed.
    Chief().AddRepairTarget(nullptr);
    Chief().AddRepairTarget(pFarm);
    Chief().AddRepairTarget(pFarm);
    ASSERT_EQ(Chief().GetRepairTargets().GetSize(), 1);
    EXPECT_TRUE(Chief().HasWork()) << "a repair is work even with building disabled";
    Chief().SetDisableBuild(true);
    EXPECT_TRUE(Chief().HasWork());
    const float fFull = pFarm->GetMaxHP();
    pFarm->SetSoulHP(fFull * 0.25f);
    Chief().Update();
    EXPECT_EQ(Chief().GetRepairTargets().GetSize(), 1);
    pFarm->SetSoulHP(fFull);
    // Checks that the health is exactly full before Update is asked to drop the target. Otherwise
    // a failure below could come from the health and not from the chief.
    ASSERT_EQ(pFarm->GetHP(), pFarm->GetMaxHP());
    Chief().Update();
    EXPECT_EQ(Chief().GetRepairTargets().GetSize(), 0);
    EXPECT_FALSE(Chief().HasWork());
}

TEST_F(Builder, TheTownRadiusReachesTheFarthestBuildingOrCorner)
{
    // This general was never given a town position, so it has nothing to measure from and answers
    // with the default radius.
    CAIGeneral homeless(PLAYER, ALDOR);
    EXPECT_EQ(homeless.GetBuildChief().GetTownRadius(), CAIBuilder::TOWN_RADIUS);
    EXPECT_EQ(Chief().GetTownRadius(), CAIBuilder::TOWN_RADIUS) << "nothing built";
    CEntity* pFarm = m_Game.Spawn("Aldor_Farm", PLAYER, TOWN_X + 30.0f, TOWN_Y + 40.0f);
    ASSERT_NE(pFarm, nullptr);
    // The radius is measured over the general's class lists, so the building has to be entered
    // there by hand.
    m_General.GetClassEntities(ucFARM).Add(pFarm);
    m_General.GetClassEntities(ucWORKER).Add(Worker(TOWN_X + 90.0f, TOWN_Y));
    // The Farm is sqrt(30 * 30 + 40 * 40) = 50 away, and a margin of 10 makes 60. The worker, 90
    // away, would have made it 100.
    EXPECT_FLOAT_EQ(Chief().GetTownRadius(), 60.0f) << "50 to the Farm; the worker does not count";
    SFortressSide side;
    side.ptStart = {TOWN_X - 75.0f, TOWN_Y};
    side.ptEnd = {TOWN_X, TOWN_Y};
    Chief().GetFortress().SetSides({side});
    // The side's start is 75 from the town and its end 0. The farther corner beats the Farm's 50,
    // and 75 + 10 gives 85.
    EXPECT_FLOAT_EQ(Chief().GetTownRadius(), 85.0f);
    // TearDown clears only the fixture's general, so a test that makes another one clears it
    // itself.
    homeless.Clear();
}

class BuilderSaved : public Builder
{
protected:
    // Returns the saved section as raw bytes, so tests can compare, cut or patch it. The fixture's
    // general is passed even when the chief belongs to another one.
    std::string Save(CAIBuilder& chief, const char* pszName)
    {
        const std::string sPath = m_Folder / pszName;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        EXPECT_TRUE(chief.SaveLoad(&m_General, file, true));
        // Closed before reading back, so that everything written has reached the disk.
        file.Close();
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Hands back the chief's own verdict without checking it, because most callers expect the load
    // to fail.
    bool Load(CAIGeneral& general, const std::string& sBytes)
    {
        m_Folder.Write("in.sav", sBytes);
        const std::string sPath = m_Folder / "in.sav";
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return general.GetBuildChief().SaveLoad(&general, file, false);
    }

    CTempFolder m_Folder;
};

TEST_F(BuilderSaved, SaveLoadSaveGivesTheSameBytes)
{
    // Entity references go through the whole game's save (the skirmish's mid-construction save);
    // here the chief's own fields, orders and fortress.
    m_General.SetAIOff(true);
    Chief().AddBuildOrder(Order(ucFARM, cnIRONCHIEF));
    Chief().AddBuildOrder(OrderAt(ucLIGHTTOWER, TOWN_X + 20.0f, TOWN_Y, 45.0f));
    Chief().SetBuildersCount(6);
    SFortressSide side;
    side.ptEnd = {45.0f, 0.0f};
    // Only the middle one of three elements gets nodes, so both empty and filled node lists go
    // through the file.
    side.aElements.resize(3);
    side.aElements[1].aNodes = {4, 5};
    Chief().GetFortress().SetSides({side, side});
    const std::string sFirst = Save(Chief(), "first.sav");

    CAIGeneral loaded(PLAYER, ALDOR);
    ASSERT_TRUE(Load(loaded, sFirst));
    EXPECT_EQ(loaded.GetBuildChief().GetOrderCount(), 2);
    EXPECT_EQ(loaded.GetBuildChief().GetBuildersCount(), 6);
    EXPECT_EQ(loaded.GetBuildChief().GetOrder(1).m_fZ, 45.0f);
    EXPECT_EQ(loaded.GetBuildChief().GetFortress().GetSideCount(), 2);
    // Comparing the bytes also covers saved fields that no check above reads.
    EXPECT_EQ(Save(loaded.GetBuildChief(), "second.sav"), sFirst);
    loaded.Clear();
}

// Damage anywhere leaves the chief without orders and without a fortress plan.
TEST_F(BuilderSaved, ADamagedSectionLeavesNoOrdersAndNoPlan)
{
    m_General.SetAIOff(true);
    Chief().AddBuildOrder(Order(ucFARM));
    SFortressSide side;
    side.aElements.resize(2);
    Chief().GetFortress().SetSides({side});
    const std::string sGood = Save(Chief(), "good.sav");
    // The fields after the chief's section: builders 4, step 6.0, not disabled, 1 side.
    const int32_t aFields[4] = {4, 0x40C00000, 0, 1};
    // Finds the block by its contents, because the orders saved before it take up room of their
    // own. From nFields on, the builders count is at +0, the place step at +4, the disabled flag
    // at +8 and the side count at +12.
    const size_t nFields = sGood.find(std::string(reinterpret_cast<const char*>(aFields), sizeof(aFields)));
    ASSERT_NE(nFields, std::string::npos);

    // Overwrites four bytes of a copy, so each case differs from the good save in one field only.
    auto Patched = [&](size_t nOffset, int32_t nValue)
    {
        std::string s = sGood;
        std::memcpy(&s[nOffset], &nValue, 4);
        return s;
    };
    // Saves a chief that really holds the bad order. Adding and saving do not object to it, so the
    // refusal must come from loading.
    auto WithOrder = [&](const SBuildOrder& order)
    {
        CAIGeneral other(PLAYER, ALDOR);
        other.SetAIOff(true);
        other.GetBuildChief().AddBuildOrder(order);
        const std::string s = Save(other.GetBuildChief(), "order.sav");
        other.Clear();
        return s;
    };
    SBuildOrder nanPlace = OrderAt(ucFARM, 0.0f, 0.0f);
    nanPlace.m_fX = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        std::string sBytes;
        const char* pszWhy;
    };
    const SCase aCases[] = {
        {Patched(nFields + 4, 0x7FC00000), "a place step that is not a number"},
        {Patched(nFields + 4, 0), "a place step of 0"},
        {Patched(nFields + 12, 10001), "more sides than any plan"},
        {Patched(nFields + 12, 5), "more sides than were saved"},
        {Patched(nFields + 12, -1), "a negative side count"},
        {WithOrder(Order(38)), "an order of class 38"},
        {WithOrder(Order(ucFARM, 6)), "an order of chief 6"},
        {WithOrder(nanPlace), "an order placed nowhere"},
        {sGood.substr(0, sGood.size() - 1), "the end marker cut"},
    };
    for (const SCase& c : aCases)
    {
        CAIGeneral fresh(PLAYER, ALDOR);
        // Gives the chief a plan beforehand, so that finding none afterwards shows the failed load
        // removed it.
        fresh.GetBuildChief().GetFortress().SetSides({side});
        EXPECT_FALSE(Load(fresh, c.sBytes)) << c.pszWhy;
        EXPECT_EQ(fresh.GetBuildChief().GetOrderCount(), 0) << c.pszWhy;
        EXPECT_FALSE(fresh.GetBuildChief().GetFortress().IsPlanned()) << c.pszWhy;
        fresh.Clear();
    }
    // Every cut fails cleanly.
    for (size_t nCut = 0; nCut < sGood.size(); ++nCut)
    {
        CAIGeneral fresh(PLAYER, ALDOR);
        // Runs from an empty file up to one byte short. The full length is left out because that
        // is the undamaged save.
        EXPECT_FALSE(Load(fresh, sGood.substr(0, nCut))) << nCut;
        fresh.Clear();
    }
}

} // namespace
