// The resource chiefs: the stock, the waiting-place search around the town, the storage worker,
// the storage request when the storage is lost, where a unit joining a chief is sent, and the
// chief's saved section.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "navigation/CAIMap.h"
#include "platform/TempFolder.h"
#include "players/CAIGeneral.h"
#include "players/CAIProvider.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

constexpr int PLAYER = 2;
// A town in the sample area with open ground around it.
constexpr float TOWN_X = 100.0f;
constexpr float TOWN_Y = 100.0f;

class Provider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        ASSERT_NE(GetAIMap(), nullptr) << "the sample area has a navigation map";
        m_General.SetTownPosition(SPoint2D{TOWN_X, TOWN_Y});
    }
    void TearDown() override { m_General.Clear(); }

    CEntity* Spawn(const char* pszType, float x, float y, int nPlayer = PLAYER)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        return pEntity;
    }
    CAIProvider& Wood() { return *m_General.GetProvider(1); }
    // A built storage of the wood chief's class with a work place.
    CEntity* MakeStorage(float x, float y)
    {
        CEntity* pStorage = Spawn("Aldor_Workshop", x, y);
        pStorage->m_dwEntityFlags |= efBUILT;
        m_General.GetClassEntities(ucLUMBERMILL).Add(pStorage);
        return pStorage;
    }
    // A worker the general holds, in the chief's list without an order.
    CEntity* AddPlainUnit(CAIProvider& chief, float x, float y)
    {
        CEntity* pWorker = Spawn("Aldor_Worker", x, y);
        m_General.GetClassEntities(ucWORKER).AddWithValue(pWorker, chief.GetKind());
        chief.CAICommander::AddUnit(pWorker);
        return pWorker;
    }

    CUnitTestGame m_Game;
    CAIGeneral m_General{PLAYER, 1};
};

TEST_F(Provider, TheStockStopsAtZeroAndAtTheCap)
{
    CAIProvider& wood = Wood();
    wood.SetStock(40);
    wood.TakeResource(40);
    EXPECT_EQ(wood.GetStock(), 0u);
    wood.SetStock(40);
    wood.TakeResource(41);
    EXPECT_EQ(wood.GetStock(), 0u);
    wood.AddResource(0xffffffffu);
    EXPECT_EQ(wood.GetStock(), CAIProvider::MAX_STOCK);
    wood.SetStock(0xffffffffu);
    EXPECT_EQ(wood.GetStock(), CAIProvider::MAX_STOCK);
    wood.SetStock(300);
    EXPECT_FALSE(wood.HasSurplus()) << "at the target";
    wood.AddResource(1);
    EXPECT_TRUE(wood.HasSurplus());
}

TEST_F(Provider, TheWaitingSearchTestsTheTownThenRingOneFromItsLowerLeft)
{
    CAIProvider& wood = Wood();
    SNavPoint place;
    ASSERT_TRUE(wood.FindWaitingPlace(place));
    EXPECT_FLOAT_EQ(place.x, TOWN_X);
    EXPECT_FLOAT_EQ(place.y, TOWN_Y);
    EXPECT_EQ(wood.GetSearchRing(), 1u);
    ASSERT_TRUE(wood.FindWaitingPlace(place));
    EXPECT_FLOAT_EQ(place.x, TOWN_X - 50.0f);
    EXPECT_FLOAT_EQ(place.y, TOWN_Y - 50.0f);
    ASSERT_TRUE(wood.FindWaitingPlace(place));
    EXPECT_FLOAT_EQ(place.x, TOWN_X) << "along the ring's bottom row";
    EXPECT_FLOAT_EQ(place.y, TOWN_Y - 50.0f);

    CAIGeneral homeless(PLAYER + 1, 1);
    EXPECT_FALSE(homeless.GetProvider(2)->FindWaitingPlace(place)) << "no town";
}

// Near a map corner every ring soon lies off the map; the search then starts again at the town
// instead of walking outward for ever.
TEST_F(Provider, TheWaitingSearchStartsAgainOnceItsRingIsOffTheMap)
{
    const float fSide = GetAIMap()->GetSide();
    m_General.SetTownPosition(SPoint2D{fSide * 0.5f, fSide * 0.5f});
    CAIProvider& wood = Wood();
    SNavPoint place;
    int nAtTown = 0;
    for (int i = 0; i < 2000 && nAtTown < 2; ++i)
    {
        ASSERT_TRUE(wood.FindWaitingPlace(place));
        nAtTown += place.x == fSide * 0.5f && place.y == fSide * 0.5f ? 1 : 0;
        ASSERT_LE(wood.GetSearchRing() * 50.0f, fSide) << "the ring outgrew the map";
    }
    EXPECT_EQ(nAtTown, 2) << "back at the town after the last ring";
}

TEST_F(Provider, OneUnitIsNeverTheStorageWorkerTheNextUpdatePicksTheNearest)
{
    CAIProvider& wood = Wood();
    CEntity* pStorage = MakeStorage(TOWN_X + 20.0f, TOWN_Y);
    wood.OnBuildingComplete(ucLUMBERMILL, pStorage);
    ASSERT_EQ(wood.GetStorage(), pStorage);
    EXPECT_EQ(wood.GetWorker(), nullptr);

    AddPlainUnit(wood, TOWN_X - 10.0f, TOWN_Y);
    EXPECT_FALSE(wood.AssignWorkplaceWorker(nullptr)) << "one unit";
    EXPECT_EQ(wood.GetWorker(), nullptr);

    CEntity* pNear = AddPlainUnit(wood, TOWN_X + 12.0f, TOWN_Y);
    wood.Update();
    EXPECT_EQ(wood.GetWorker(), pNear) << "the unit nearest the storage";
    EXPECT_FALSE(wood.CanGiveUpUnit(pNear)) << "the storage worker stays";
    EXPECT_FALSE(wood.CanGiveUpUnit(nullptr));
}

// The first known source sends the chief's hands to it, but the worker of its storage stays
// inside: called out, it would stand in the door the loads come through.
TEST_F(Provider, GatheringAllLeavesTheStorageWorkerInside)
{
    CAIProvider& wood = Wood();
    CEntity* pTree = Spawn("Tree_Pine", TOWN_X + 40.0f, TOWN_Y, -1);
    m_General.GetGroup(1).Add(pTree);
    CEntity* pStorage = MakeStorage(TOWN_X + 20.0f, TOWN_Y);
    wood.OnBuildingComplete(ucLUMBERMILL, pStorage);
    CEntity* pFar = AddPlainUnit(wood, TOWN_X - 10.0f, TOWN_Y);
    CEntity* pNear = AddPlainUnit(wood, TOWN_X + 12.0f, TOWN_Y);
    wood.Update();
    ASSERT_EQ(wood.GetWorker(), pNear);
    ASSERT_TRUE(pNear->GetAI()->HasOrder(tubIN_WORKHOUSE));

    wood.GatherAll();
    EXPECT_TRUE(pFar->GetAI()->HasOrderOnEntity(pTree, tubHARVEST));
    EXPECT_TRUE(pNear->GetAI()->HasOrder(tubIN_WORKHOUSE)) << "the storage's worker stays";
}

TEST_F(Provider, ACapturedStorageIsForgottenAndAskedForAgain)
{
    CAIProvider& wood = Wood();
    CEntity* pTree = Spawn("Tree_Pine", TOWN_X + 40.0f, TOWN_Y, -1);
    m_General.GetGroup(1).Add(pTree);
    AddPlainUnit(wood, TOWN_X, TOWN_Y + 6.0f);
    CEntity* pStorage = MakeStorage(TOWN_X + 20.0f, TOWN_Y);
    wood.OnBuildingComplete(ucLUMBERMILL, pStorage);
    wood.OnBuildingComplete(ucLUMBERMILL, MakeStorage(TOWN_X, TOWN_Y + 30.0f));
    EXPECT_EQ(wood.GetStorage(), pStorage) << "the first storage stays";

    pStorage->m_nOwner = PLAYER + 1;
    wood.Update();
    EXPECT_EQ(wood.GetStorage(), nullptr);
    // The first storage asked for a LightTower beside it; each request puts a Farm before it while
    // the Farms are below the house limit; the mill comes last.
    const CAIBuilder& builder = m_General.GetBuildChief();
    ASSERT_EQ(builder.GetOrderCount(), 4);
    EXPECT_EQ(builder.CountOrdersOfClass(ucLIGHTTOWER), 1);
    EXPECT_EQ(builder.CountOrdersOfClass(ucFARM), 2);
    const SBuildOrder order = builder.GetOrder(3);
    EXPECT_EQ(order.m_nType, ucLUMBERMILL);
    EXPECT_EQ(order.m_nPriority, cnLUMBERCHIEF);
    EXPECT_EQ(order.m_nCount, 1) << "with a place";
    // 40 from the tree's gather place to the town: 20 from the tree towards the town.
    EXPECT_NEAR(order.m_fX, TOWN_X + 20.0f, 0.01f);
    EXPECT_NEAR(order.m_fY, TOWN_Y, 0.01f);

    wood.RequestStorage();
    EXPECT_EQ(m_General.GetBuildChief().GetOrderCount(), 4) << "asked once";
}

TEST_F(Provider, AStoneCarrierJoiningWoodGoesToAWoodSource)
{
    CAIProvider& wood = Wood();
    CEntity* pTree = Spawn("Tree_Pine", TOWN_X + 30.0f, TOWN_Y, -1);
    m_General.GetGroup(1).Add(pTree);
    CEntity* pHouse = Spawn("Aldor_House", TOWN_X - 25.0f, TOWN_Y);
    pHouse->m_dwEntityFlags |= efBUILT;
    m_General.GetClassEntities(ucFARM).Add(pHouse);
    CEntity* pWorker = Spawn("Aldor_Worker", TOWN_X, TOWN_Y + 5.0f);
    m_General.GetClassEntities(ucWORKER).Add(pWorker);
    CAICinematic* pAI = pWorker->GetAI();
    ASSERT_NE(pAI, nullptr);
    pAI->m_bCarriesLoad = 1;
    pAI->m_Harvest.m_nResourceType = 2;

    ASSERT_TRUE(wood.GiveGatherOrder(pWorker));
    EXPECT_TRUE(pAI->HasOrderOnEntity(pTree, tubHARVEST)) << "to the wood, not to the drop-off";
}

TEST_F(Provider, UnitsWaitNearTheTownWhileNoSourceIsKnown)
{
    CAIProvider& stone = *m_General.GetProvider(2);
    CEntity* pWorker = Spawn("Aldor_Worker", TOWN_X, TOWN_Y + 5.0f);
    m_General.GetClassEntities(ucWORKER).Add(pWorker);
    ASSERT_TRUE(stone.AddUnit(pWorker));
    EXPECT_EQ(stone.GetUnitCount(), 1);
    EXPECT_TRUE(pWorker->GetAI()->HasOrder(tubPATROL_TO_POINT));

    // A unit the general's rules leave alone is taken without an order.
    CEntity* pCalm = Spawn("Aldor_Worker", TOWN_X, TOWN_Y + 9.0f);
    pCalm->GetAI()->m_bCalm = 1;
    EXPECT_TRUE(stone.GiveGatherOrder(pCalm));
    EXPECT_FALSE(pCalm->GetAI()->HasOrder(tubPATROL_TO_POINT));

    stone.SetDisabled(true);
    EXPECT_FALSE(stone.AddUnit(pCalm)) << "a disabled chief takes no units";
    m_General.SetAIOff(true);
    stone.SetDisabled(false);
    EXPECT_FALSE(stone.AddUnit(pCalm)) << "nor does one whose general does not lead";
}

TEST_F(Provider, TheSectionRoundTripsAndRefusesDamage)
{
    CAIProvider& wood = Wood();
    CEntity* pStorage = MakeStorage(TOWN_X + 20.0f, TOWN_Y);
    wood.OnBuildingComplete(ucLUMBERMILL, pStorage);
    SNavPoint place;
    wood.FindWaitingPlace(place);
    wood.FindWaitingPlace(place);
    wood.SetStock(1234);
    wood.SetDisabled(true);

    CTempFolder folder;
    const std::string sPath = folder.Path() + "/provider.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(wood.SaveLoad(&m_General, file, true));
    }
    CAIGeneral loaded(PLAYER, 1);
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.GetProvider(1)->SaveLoad(&loaded, file, false));
    }
    const CAIProvider& copy = *loaded.GetProvider(1);
    EXPECT_EQ(copy.GetStock(), 1234u);
    EXPECT_TRUE(copy.IsDisabled());
    EXPECT_EQ(copy.GetSearchRing(), 1u);
    EXPECT_EQ(copy.GetSearchX(), 1u);
    EXPECT_EQ(copy.GetSearchY(), 0u);

    // Every cut of the section fails cleanly, leaving the stock within its cap.
    std::string sBytes;
    {
        std::FILE* pFile = std::fopen(sPath.c_str(), "rb");
        ASSERT_NE(pFile, nullptr);
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0;)
            sBytes.append(buffer, n);
        std::fclose(pFile);
    }
    for (size_t nCut = 0; nCut < sBytes.size(); ++nCut)
    {
        const std::string sCut = folder / "cut.sav";
        folder.Write("cut.sav", sBytes.substr(0, nCut));
        CAIGeneral fresh(PLAYER, 1);
        CBinaryFile file(sCut.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(fresh.GetProvider(1)->SaveLoad(&fresh, file, false)) << nCut;
        EXPECT_LE(fresh.GetProvider(1)->GetStock(), CAIProvider::MAX_STOCK);
        fresh.Clear();
    }
    loaded.Clear();
}

} // namespace
