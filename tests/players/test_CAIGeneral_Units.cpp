// The general object with the sample game's units: units handed to chiefs by class, statistics,
// gates opened when taken, a unit that changes class keeping its chief, rebuild orders for
// destroyed buildings, sightings and resource sources, and the debug block's lines.

#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Drives a general directly: each test spawns entities in a started sample game, hands them over
// by calls such as TakeEntity or OnBuildingDestroyed, and reads the result back from the general's
// lists, chiefs and orders. The general is made by the fixture and not fetched from the world's
// rival manager, so a test decides what it is told and in which order.
class GeneralUnits : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 3;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pGeneral = std::make_unique<CAIGeneral>(PLAYER, 1);
        // Workers wait near the town while no source is known: without one the resource chiefs
        // have nowhere to send them and refuse them.
        m_pGeneral->SetTownPosition(SPoint2D{60.0f, 60.0f});
    }
    // Google Test runs TearDown even when an ASSERT in SetUp has failed. The general does not
    // exist yet if the game failed to start, hence the null check.
    void TearDown() override
    {
        if (m_pGeneral != nullptr)
            m_pGeneral->Clear();
    }

    // Each entity is put 12 units further along x on the line y = 60, so no two share a place: the
    // first stands at x = 32, the second at 44. The result can be null, which the tests check
    // before they use it.
    CEntity* Spawn(const char* pszType, int nPlayer = PLAYER)
    {
        m_fX += 12.0f;
        return m_Game.Spawn(pszType, nPlayer, m_fX, 60.0f);
    }
    // An unknown type name gives -1, so a missing sample type shows up as a failed comparison and
    // not as a null pointer being read.
    int ClassOf(const char* pszType)
    {
        const SUnitDescription* pType = m_Game.m_pApp->m_pUnitDescriptions->FindDescription(pszType);
        return pType != nullptr ? pType->m_nUnitClass : -1;
    }
    CAIGeneral& General() { return *m_pGeneral; }

    // Declared before the general on purpose: members are destroyed in reverse order, so the
    // general goes while the game and its entities still exist.
    CUnitTestGame m_Game;
    std::unique_ptr<CAIGeneral> m_pGeneral;
    float m_fX = 20.0f;
};

// The other tests take these classes for granted. If the sample data gives a type another class,
// this test names the type, while the others would only fail with wrong chiefs or counts.
TEST_F(GeneralUnits, SampleTypesHaveTheClassesTheseTestsUse)
{
    EXPECT_EQ(ClassOf("Aldor_Worker"), ucWORKER);
    EXPECT_EQ(ClassOf("Aldor_Knight"), ucKEEPER);
    EXPECT_EQ(ClassOf("Aldor_House"), ucFARM);
    EXPECT_EQ(ClassOf("Aldor_WallTower"), ucWALLTOWER);
    EXPECT_EQ(ClassOf("Aldor_Gate"), ucGATE);
}

TEST_F(GeneralUnits, TypesAreListedByClassAndNationInIndexOrder)
{
    const CUnitDescriptionManager& types = *m_Game.m_pApp->m_pUnitDescriptions;
    const SUnitDescription* pWorker = types.FindDescription("Aldor_Worker");
    ASSERT_NE(pWorker, nullptr);
    // The -7 is a marker that no lookup would add. It must still be first afterwards, which shows
    // that the function appends and does not clear what the caller passed in.
    std::vector<int> aTypes = {-7}; // appended to
    GetUnitTypesByClass(ucWORKER, pWorker->m_nNational, aTypes);
    // Two entries are the marker and at least one worker type; with fewer, the loop below would
    // check nothing.
    ASSERT_GE(aTypes.size(), 2u);
    EXPECT_EQ(aTypes[0], -7);
    for (size_t i = 1; i < aTypes.size(); ++i)
    {
        EXPECT_EQ(types.GetDescription(aTypes[i])->m_nUnitClass, ucWORKER);
        // The first found type has only the marker before it, and comparing with -7 would say
        // nothing about the order, so the comparison starts with the second found type.
        if (i > 1)
        {
            EXPECT_LT(aTypes[i - 1], aTypes[i]);
        }
    }
    EXPECT_NE(std::find(aTypes.begin(), aTypes.end(), types.GetIndexByName("Aldor_Worker")), aTypes.end());
    std::vector<const SUnitDescription*> aRecords;
    GetUnitDescriptionsByClass(ucWORKER, pWorker->m_nNational, aRecords);
    // The records must match the indices one for one. The marker accounts for the one entry more
    // in the index list, which is also why record 0 belongs to index entry 1.
    ASSERT_EQ(aRecords.size(), aTypes.size() - 1);
    EXPECT_EQ(aRecords[0], types.GetDescription(aTypes[1]));
    aRecords.clear();
    // The same class asked for under another nation must not list this worker. The list is cleared
    // first, or the record found by the earlier call would still be in it.
    GetUnitDescriptionsByClass(ucWORKER, pWorker->m_nNational + 1, aRecords);
    EXPECT_TRUE(std::find(aRecords.begin(), aRecords.end(), pWorker) == aRecords.end());
}

TEST_F(GeneralUnits, TakenUnitsGoToChiefsByClassAndAreCounted)
{
    CEntity* pKnight = Spawn("Aldor_Knight");
    ASSERT_NE(pKnight, nullptr);
    General().TakeEntity(pKnight);
    EXPECT_EQ(General().GetUnitChief(pKnight), cnDEFENDCHIEF);
    // Find gives the position in the list, so 0 means found as the first entry; an entity that is
    // not there gives -1.
    EXPECT_EQ(General().GetChief(cnDEFENDCHIEF)->GetUnits().Find(pKnight), 0);

    // Workers share out by the wood and stone shares (a half and a quarter), iron taking the rest.
    const int anExpected[] = {cnLUMBERCHIEF, cnSTONECHIEF, cnIRONCHIEF, cnLUMBERCHIEF};
    for (int nExpected : anExpected)
    {
        // Four workers make one full round of the shares: the lumber chief ends with two of four,
        // the stone chief with one of four, and the iron chief with the one left over. The order
        // counts too, since each worker is placed as it comes.
        CEntity* pWorker = Spawn("Aldor_Worker");
        ASSERT_NE(pWorker, nullptr);
        General().TakeEntity(pWorker);
        EXPECT_EQ(General().GetUnitChief(pWorker), nExpected);
    }
    EXPECT_EQ(General().GetClassEntities(ucWORKER).GetSize(), 4);

    CEntity* pHouse = Spawn("Aldor_House");
    CEntity* pTower = Spawn("Aldor_WallTower");
    ASSERT_NE(pHouse, nullptr);
    ASSERT_NE(pTower, nullptr);
    General().TakeEntity(pHouse);
    General().TakeEntity(pTower);
    EXPECT_EQ(General().GetUnitChief(pHouse), cnNONDEFINE) << "buildings need no chief";
    // Nothing is left among the free units: the knight and the workers have chiefs, and buildings
    // without a chief are not listed there either.
    EXPECT_EQ(General().GetFreeUnits().GetSize(), 0);

    const CMPPlayerStatistics& stats = General().GetStatistics();
    // The knight and four workers make five. The house is the one building, and the tower is
    // counted apart as a wall piece, so the three figures do not overlap.
    EXPECT_EQ(stats.m_nUnitsTaken, 5);
    EXPECT_EQ(stats.m_nBuildingsTaken, 1);
    EXPECT_EQ(stats.m_nWallPiecesTaken, 1);

    // A human player's general keeps the lists but gives no unit to a chief.
    CAIGeneral human(PLAYER, 1);
    // The AI has to be off before the knight is handed over, because the chief is chosen while the
    // unit is being taken. The knight then stays in the free units.
    human.SetAIOff(true);
    human.TakeEntity(pKnight);
    EXPECT_EQ(human.GetUnitChief(pKnight), cnNONDEFINE);
    EXPECT_EQ(human.GetFreeUnits().Find(pKnight), 0);
    human.Clear();
}

TEST_F(GeneralUnits, ATakenGateOpensUnlessGatesAreLeftAlone)
{
    CEntity* pGate = Spawn("TestGate");
    CEntity* pOther = Spawn("TestGate");
    ASSERT_NE(pGate, nullptr);
    ASSERT_NE(pOther, nullptr);
    // Shows that a new gate starts closed; otherwise finding it open after the handover would
    // prove nothing.
    ASSERT_FALSE(pGate->IsGateOpen());
    General().TakeEntity(pGate);
    EXPECT_TRUE(pGate->IsGateOpen());

    CAIGeneral keeper(PLAYER, 1);
    // Must come before TakeEntity, since the gate is opened during that call. The second gate then
    // stays as it was spawned.
    keeper.SetGatesDisabled(true);
    keeper.TakeEntity(pOther);
    EXPECT_FALSE(pOther->IsGateOpen());
    keeper.Clear();
}

TEST_F(GeneralUnits, AWorkerBecomingAKeeperKeepsItsChief)
{
    CEntity* pWorker = Spawn("Aldor_Worker");
    ASSERT_NE(pWorker, nullptr);
    General().TakeEntity(pWorker);
    ASSERT_EQ(General().GetUnitChief(pWorker), cnLUMBERCHIEF);

    const int nKnight = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_Knight");
    // The entity changes first and the general is told afterwards. By then the entity reports only
    // its new class, so the old one has to be passed along for the general to find the record that
    // still holds it.
    ASSERT_TRUE(pWorker->ChangeUnitType(nKnight, 0, 0));
    ASSERT_EQ(pWorker->GetUnitClass(), ucKEEPER);
    General().OnUnitClassChanged(pWorker, ucWORKER);
    EXPECT_EQ(General().GetClassEntities(ucWORKER).Find(pWorker), -1);
    EXPECT_EQ(General().GetClassEntities(ucKEEPER).Find(pWorker), 0);
    EXPECT_EQ(General().GetUnitChief(pWorker), cnLUMBERCHIEF);
    // The chief's own list must still hold the unit as well: the change moves it from one class
    // list to another and leaves its place with the chief alone.
    EXPECT_EQ(General().GetChief(cnLUMBERCHIEF)->GetUnits().Find(pWorker), 0);

    // From a class whose record never held it: no chief.
    CEntity* pKnight = Spawn("Aldor_Knight");
    ASSERT_NE(pKnight, nullptr);
    // This knight was never handed over, so the shooters' record has no entry whose chief could be
    // carried along. It is still added to the keepers, in second place behind the former worker.
    General().OnUnitClassChanged(pKnight, ucSHOOTER);
    EXPECT_EQ(General().GetUnitChief(pKnight), cnNONDEFINE);
    EXPECT_EQ(General().GetClassEntities(ucKEEPER).Find(pKnight), 1);
}

TEST_F(GeneralUnits, DestroyedBuildingsThatAreRebuiltGetOneOrderAtTheirPlace)
{
    CEntity* pHouse = Spawn("Aldor_House");
    CEntity* pHouse2 = Spawn("Aldor_House");
    CEntity* pTower = Spawn("Aldor_WallTower");
    CEntity* pWorker = Spawn("Aldor_Worker");
    ASSERT_TRUE(pHouse != nullptr && pHouse2 != nullptr && pTower != nullptr && pWorker != nullptr);
    // A heading other than the spawned one, so that the angle in the order has to come from this
    // house and not from a default.
    pHouse->m_mOrientation.SetRotationZ(1.2f);

    // Three calls that must leave no order: a wall piece, a unit that is no building, and a null
    // pointer, which the general has to accept.
    General().OnBuildingDestroyed(pTower);
    General().OnBuildingDestroyed(pWorker);
    General().OnBuildingDestroyed(nullptr);
    EXPECT_TRUE(General().GetBuildChief().GetOrderCount() == 0) << "wall pieces and units are not rebuilt";

    General().OnBuildingDestroyed(pHouse);
    ASSERT_EQ(General().GetBuildChief().GetOrderCount(), 1);
    // Taken as a copy, so the checks below keep reading this order whatever later calls do to the
    // build chief's list.
    const SBuildOrder order = General().GetBuildChief().GetOrder(0);
    EXPECT_EQ(order.m_nType, ucFARM);
    EXPECT_EQ(order.m_nCount, 1) << "has a place";
    EXPECT_EQ(order.m_fX, pHouse->m_vOrigin.x);
    EXPECT_EQ(order.m_fY, pHouse->m_vOrigin.y);
    EXPECT_EQ(order.m_nFlags, 0) << "the place is not fixed";
    EXPECT_EQ(order.m_nPriority, cnNONDEFINE);
    // The heading's rotation gives the old forward axis back.
    const float fAngle = order.m_fZ / 57.29578f;
    // The order holds its heading in degrees, so it is divided by 57.29578, the degrees in one
    // radian. Comparing cosine and sine with the forward axis, and not the angles themselves, lets
    // a heading that differs by a full turn pass.
    const CVector3 vForward = pHouse->m_mOrientation.GetRow(0);
    EXPECT_NEAR(std::cos(fAngle), vForward.x, 1e-5f);
    EXPECT_NEAR(std::sin(fAngle), vForward.y, 1e-5f);
    EXPECT_TRUE(General().HasBuildOrderFor(ucFARM, cnNONDEFINE));
    EXPECT_TRUE(General().HasBuildOrderFor(ucFARM, -1)) << "any chief";
    EXPECT_FALSE(General().GetChief(cnDEFENDCHIEF)->HasBuildOrder(ucFARM)) << "ordered for no chief";

    // The second house stands elsewhere but has the same class and the same absent chief, so the
    // order already waiting covers it and its own place is not recorded.
    General().OnBuildingDestroyed(pHouse2);
    EXPECT_EQ(General().GetBuildChief().GetOrderCount(), 1) << "one order of a class for a chief";

    CAIGeneral human(PLAYER, 1);
    human.SetAIOff(true);
    human.OnBuildingDestroyed(pHouse);
    EXPECT_EQ(human.GetBuildChief().GetOrderCount(), 0);
}

// A building of a player that dies tells that player's general in the world.
TEST_F(GeneralUnits, AHouseThatDiesInTheWorldIsOrderedAgain)
{
    CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    CEntity* pHouse = Spawn("Aldor_House", 5);
    ASSERT_NE(pHouse, nullptr);
    rivals.Update(0.0f); // hands the house to its general
    CAIGeneral* pGeneral = rivals.GetGeneral(5);
    ASSERT_NE(pGeneral, nullptr);
    // A general whose AI is off gives no rebuild orders, so the count after the kill only means
    // something when this one's AI is on.
    ASSERT_FALSE(pGeneral->IsAIOff());
    // The test calls nothing on the general here: the order must come from the entity's own death
    // reaching it.
    pHouse->Kill(false);
    ASSERT_EQ(pGeneral->GetBuildChief().GetOrderCount(), 1);
    EXPECT_EQ(pGeneral->GetBuildChief().GetOrder(0).m_nType, ucFARM);
}

TEST_F(GeneralUnits, ResourceSourcesJoinTheirGroupOnceAndRaiseTheirKindsFlag)
{
    CEntity* pTree = Spawn("Tree_Pine", -1);
    CEntity* pTree2 = Spawn("Tree_Pine", -1);
    ASSERT_NE(pTree, nullptr);
    ASSERT_NE(pTree2, nullptr);
    // The tree needs something left to gather, because a source with quantity 0 is dropped at the
    // next strategic update, as shown further down.
    ASSERT_GT(pTree->m_wResourceQuantity, 0);
    General().AddResourceSource(pTree);
    // The second call with the same tree must change nothing; the group's size of 2 below is this
    // tree and the other one.
    General().AddResourceSource(pTree);
    EXPECT_TRUE(General().HasNewSources(1));
    EXPECT_FALSE(General().HasNewSources(2));
    EXPECT_FALSE(General().HasNewSources(3));
    General().AddResourceSource(pTree2);
    ASSERT_EQ(General().GetResourceGroupCount(), 1);
    EXPECT_EQ(General().GetGroup(1).GetSize(), 2);
    EXPECT_EQ(General().GetGroup(1).GetValue(0), 0) << "not yet tested";

    pTree2->m_wResourceQuantity = 0;
    // The emptied tree leaves its group here and not at the moment its quantity reaches 0, so a
    // group can hold used-up sources between two updates.
    General().StrategicUpdate();
    EXPECT_EQ(General().GetGroup(1).GetSize(), 1) << "a used-up source goes";

    CEntity* pKnight = Spawn("Aldor_Knight");
    General().AddResourceSource(pKnight); // issues nothing
    EXPECT_EQ(General().GetResourceGroupCount(), 1);
}

TEST_F(GeneralUnits, OnlyAttackableEntitiesAreQueuedAndOnce)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1);
    ASSERT_NE(pKnight, nullptr);
    General().QueueEntity(pKnight);
    EXPECT_FALSE(General().HasNewSightings()) << "a knight is never unmanned";

    // An empty workshop or machine can be taken over.
    CEntity* pRam = nullptr;
    // Takes the first of these types that exists and can be attacked when new. Despite the
    // variable's name it may be a building, and names the sample data lacks are skipped through
    // the null check.
    for (const char* pszType : {"Aldor_Workshop", "Aldor_Ram", "Barracks"})
    {
        CEntity* pEntity = Spawn(pszType, 1);
        if (pEntity != nullptr && pEntity->IsAttackable())
        {
            pRam = pEntity;
            break;
        }
    }
    ASSERT_NE(pRam, nullptr) << "a sample type that stands empty when made";
    General().QueueEntity(pRam);
    EXPECT_TRUE(General().HasNewSightings());
    // Queuing the same entity again must not add a second entry.
    General().QueueEntity(pRam);
    ASSERT_EQ(General().GetSeenEntities().GetSize(), 1);
    EXPECT_EQ(General().GetSeenEntities().GetValue(0), 1);

    CAIGeneral human(PLAYER, 1);
    human.SetAIOff(true);
    human.QueueEntity(pRam);
    EXPECT_EQ(human.GetSeenEntities().GetSize(), 0);
}

// "Team" at y, the stocks 15 below, the defend chief's line 45 below with its Protector's and
// Attacker's blocks (a name and a line each) under it, then the build, wood, stone and iron chiefs'
// lines each 13 + 15 lower, the build chief's with its "BuildOrder:" line and one line an order;
// the block ends 15 below the last.
TEST_F(GeneralUnits, DebugBlockLinesStepDownFromTheTeamLine)
{
    ASSERT_NE(m_Game.m_pApp->m_pD3DWrapper, nullptr);
    // In figures: 200 + 45 = 245 for the defend chief's line, + 52 = 297 past the two leaders'
    // blocks, + 112 = 409 for the four chiefs' steps, and + 41 = 450 for the remaining lines and
    // the closing gap.
    EXPECT_EQ(General().DrawDebugInfo(300, 200), 200 + 45 + 4 * 13 + 4 * (13 + 15) + 13 + 13 + 15);
    SBuildOrder order;
    order.m_nType = ucFARM;
    General().GetBuildChief().AddBuildOrder(order);
    // The same order is added twice on purpose. The build chief keeps both, so the block grows by
    // two lines of 13, from 450 to 476; the limit of one order a class applies to destroyed
    // buildings, not to this call.
    General().GetBuildChief().AddBuildOrder(order);
    EXPECT_EQ(General().DrawDebugInfo(300, 200), 200 + 45 + 4 * 13 + 4 * (13 + 15) + 13 + 3 * 13 + 15);
}

} // namespace
