// The scripts' unit callbacks, each case a script line run in the started sample game: what the
// call answers, what it did to the units, and the exact report lines it left.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "unitai/SAIOrder.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Fixture around one started game per test. Spawn puts units into the world and into their
// general's records, Run compiles and executes a one-line script against them, and Call, Var and
// m_aReports expose what it left. A new script record is made on every Run, so script variables,
// the list of made entities and the reports last until the next Run, while the units, the generals
// and m_Manager's stored units carry over through the whole test. Later steps therefore build on
// what earlier steps did to the same units.
class UnitCallbacks : public ::testing::Test
{
protected:
    // The middle of the cleared ground.
    static constexpr float X = 100.0f;
    static constexpr float Y = 100.0f;

    // Generals are made here for players 0 and 1, and the tests rely on there being none for the
    // others: the cases with player 4, 5, 7, 8 or 9 expect the missing-general report. The Started
    // check comes first because the lines after it work on the running game.
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        m_Game.ClearArea(X, Y, 80.0f);
        ASSERT_NE(Rivals().GetOrCreateGeneral(0, 1), nullptr);
        ASSERT_NE(Rivals().GetOrCreateGeneral(1, 1), nullptr);
    }
    // The script's sinks hold a raw pointer to this fixture and write to m_aReports, which is
    // declared last and so is destroyed first. Dropping the record here ends the script while
    // every member it can reach still exists.
    void TearDown() override { m_pData.reset(); }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    // Dereferences without a check, so it suits players 0 and 1, whose generals SetUp made. Where
    // a general may be missing, use GetGeneral and test the pointer, as Adopt does.
    CAIGeneral& General(int nPlayer) { return *Rivals().GetGeneral(nPlayer); }

    // A unit of the type at (X + dx, Y + dy), already in its general's records.
    CEntity* Spawn(const char* pszType, int nPlayer, float dx, float dy)
    {
        // A function that returns a value cannot use the fatal ASSERT macros, so a failed spawn is
        // recorded here and null goes back to the caller. Tests that use the unit afterwards
        // assert on the pointer themselves.
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, X + dx, Y + dy);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr)
            Adopt(pEntity);
        return pEntity;
    }
    // The general takes the unit now rather than at the next update.
    void Adopt(CEntity* pEntity)
    {
        // An owner without a general is skipped quietly. The HoldsEntity test keeps a unit that is
        // already in the records from being taken a second time, which matters because the tests
        // compare exact lists and counts.
        if (CAIGeneral* pGeneral = Rivals().GetGeneral(pEntity->m_nOwner))
            if (!pGeneral->HoldsEntity(pEntity))
                pGeneral->TakeEntity(pEntity);
    }
    static std::string Id(const CEntity* pEntity) { return std::to_string(pEntity->m_dwId); }
    // Turns a script's answer back into the unit it names. std::stoul throws on text that does not
    // start with a number, so an empty answer, such as that of a refused CreateEntity, fails the
    // test by exception before its null check is reached.
    static CEntity* Find(const std::string& strId)
    {
        return static_cast<CEntity*>(g_GameTables.m_pThingRegistry->FindEntity(std::stoul(strId)));
    }
    // Dead at once: a blow no armour holds back.
    static void Kill(CEntity* pEntity)
    {
        // A local copy, so that the pointer handed to Damage does not refer to the origin of the
        // entity being damaged.
        const CVector3 vPoint = pEntity->m_vOrigin;
        pEntity->Damage(nullptr, 0, 1.0e9f, &vPoint, 0, 0, nullptr, nullptr, false);
        // A fatal assert in a helper leaves the helper alone: the calling test goes on after a
        // failed Kill. The killed unit can still be found by its id, which the cases on dead units
        // depend on.
        ASSERT_NE(pEntity->m_dwEntityFlags & efDEAD, 0u);
    }

    // Runs "main() { <lines> }" (on line 1) as a script of the test's record; the reports it left
    // go to m_aReports (emptied first).
    void Run(const std::string& strLines)
    {
        // The order matters: both sinks are in place before anything can report, and the callbacks
        // are registered before the source that calls them is compiled. Assigning the new record
        // destroys the former one, so anything wanted from the previous script must be read before
        // the next Run.
        m_aReports.clear();
        m_pData = std::make_unique<SScriptData>();
        m_pData->m_pManager = &m_Manager;
        m_pData->m_pScript = std::make_unique<CScript>();
        m_pData->m_pScript->SetReportSink(Collect, this);
        m_pData->m_pScript->SetTraceSink(Collect, this);
        m_Manager.RegisterCallbacks(m_pData.get());
        // The whole source is a single line, which is why Report can expect "(1)" in every entry.
        // A line break inside strLines would shift the number and break the exact comparisons.
        m_pData->m_pScript->CompileSource("Test.dsc", "main() { " + strLines + " }");
        bool bOutOfBudget = false;
        EXPECT_EQ(m_pData->m_pScript->Run(1000000, bOutOfBudget), 0);
    }
    // The call's answer.
    std::string Call(const std::string& strCall)
    {
        // The answer is stored in the script variable r and read back as text, so comparisons are
        // on strings: "0", "-1" and the empty text are three different answers, and the tests tell
        // them apart.
        Run("r = " + strCall + ";");
        return Var("r");
    }
    std::string Var(const char* pszName) const { return m_pData->m_pScript->GetVariable(pszName); }
    // Both the report sink and the trace sink end here, told apart by the first character alone:
    // rfind with position 0 can match just at the start, so an entry beginning with an apostrophe
    // is dropped and any other is kept in order of arrival. Being static, it gets the fixture back
    // through pUser.
    static void Collect(void* pUser, const std::string& strEntry)
    {
        if (strEntry.rfind("'", 0) != 0)
            static_cast<UnitCallbacks*>(pUser)->m_aReports.push_back(strEntry);
    }
    // The report line of a failed check of the callback.
    static std::string Report(const std::string& strCallback, const std::string& strExpression)
    {
        // Report("CreateEntity", "0") gives "Test.dsc(1) : Assert in
        // CMissionScriptManager::CreateEntityCB, exp='0'". The expression is matched character by
        // character, so rewording a checked condition in a callback means changing it here too.
        // Callbacks that add their own message have it appended after the closing quote by the
        // test.
        return "Test.dsc(1) : Assert in CMissionScriptManager::" + strCallback + "CB, exp='" + strExpression +
               "'";
    }

    // One call with its expected text answer and its complete list of reports. An empty aReports
    // is a demand as well: the call must stay silent.
    struct SCase
    {
        std::string strCall;
        std::string strAnswer;
        std::vector<std::string> aReports;
    };
    // Every case runs as a script of its own, but the units are shared, so a case that changes a
    // unit affects those after it. The checks are not fatal: a failed case names its call and the
    // rest still run.
    void RunCases(const std::vector<SCase>& aCases)
    {
        for (const SCase& c : aCases)
        {
            EXPECT_EQ(Call(c.strCall), c.strAnswer) << c.strCall;
            EXPECT_EQ(m_aReports, c.aReports) << c.strCall;
        }
    }

    // Members are destroyed in reverse order, so the game outlives the manager and the manager
    // outlives m_pData, whose record holds a raw pointer to it. Keep this order when adding
    // members.
    CUnitTestGame m_Game;
    CMissionScriptManager m_Manager;
    std::unique_ptr<SScriptData> m_pData;
    std::vector<std::string> m_aReports;
};

TEST_F(UnitCallbacks, CreatingPlacesTheBoxCentreOrTheOriginAndTakesStoredUnitsOnce)
{
    // A worker's box centre is not his origin: it shows which of the two lands on the point.
    CEntity* pPlain = Find(Call("CreateEntity(\"Aldor_Worker\", 0, 100, 100, 0, 0, 0, 0, 1, 0)"));
    ASSERT_NE(pPlain, nullptr);
    EXPECT_NEAR(pPlain->m_vOrigin.x, 100.0f, 1e-3f) << "with ten arguments the ninth is not read";
    EXPECT_NEAR(pPlain->m_vOrigin.y, 100.0f, 1e-3f);
    // Guards the test itself: if the box centre lay on the origin, both placements would look the
    // same. The required gap of 0.05 is far above the 1e-3 tolerance used for the two positions.
    ASSERT_GT(std::fabs(pPlain->m_vPosition.x - 100.0f) + std::fabs(pPlain->m_vPosition.y - 100.0f), 0.05f);
    // Nine arguments, the ninth being 1: now the box centre, m_vPosition, lands on the point
    // instead of the origin.
    CEntity* pCentred = Find(Call("CreateEntity(\"Aldor_Worker\", 0, 120, 100, 0, 0, 0, 0, 1)"));
    ASSERT_NE(pCentred, nullptr);
    EXPECT_NEAR(pCentred->m_vPosition.x, 120.0f, 1e-3f);
    EXPECT_NEAR(pCentred->m_vPosition.y, 100.0f, 1e-3f);
    EXPECT_EQ(pCentred->m_nOwner, 0);
    // The unit made by the earlier call is not listed, because that call ran with another script
    // record.
    EXPECT_EQ(m_pData->m_vecEntities, std::vector<int32_t>{int32_t(pCentred->m_dwId)});

    // Two restores of a knight take the two stored knights in order; a third makes a plain one.
    const int nKnight = g_GameTables.m_pUnitDescriptions->GetIndexByName("Aldor_Knight");
    for (int nLevel : {2, 3})
    {
        auto pUnit = std::make_unique<SInterMissionUnit>();
        pUnit->m_nUnitType = nKnight;
        pUnit->m_nLevel = nLevel;
        // Each record mixes good and bad entries: group 3 lies within 1 to 10, 12 does not, and -5
        // names no upgrade. Restoring must therefore join group 3 and leave two reports, the
        // upgrade's before the group's.
        pUnit->m_aGroupNumbers = {3, 12};
        pUnit->m_aUpgrades = {-5};
        m_Manager.m_aShortTermUnits.push_back(std::move(pUnit));
    }
    const std::string strRestore = "CreateEntity(\"Aldor_Knight\", 0, 110, 110, 0, 0, 0, 0, 0, 1)";
    CEntity* pFirst = Find(Call(strRestore));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(m_aReports, (std::vector<std::string>{Report("CreateEntity", "nUpgrade < GetUpgradeCount()"),
                                                    Report("CreateEntity", "nGroup >= 1 && nGroup <= 10")}))
        << "a stored record comes from a saved game: what no table knows is reported and left out";
    // A used record stays in the store and is marked as taken. The next restore passes over it,
    // which is how the second call reaches the level 3 record and the third call finds none.
    EXPECT_TRUE(m_Manager.m_aShortTermUnits[0]->m_bTaken);
    EXPECT_FALSE(m_Manager.m_aShortTermUnits[1]->m_bTaken);
    EXPECT_EQ(pFirst->GetLevel(), 2);
    EXPECT_GE(GetInputManager(&Rivals())->m_aGroups[3].Find(pFirst), 0) << "the stored selection group 3";
    CEntity* pSecond = Find(Call(strRestore));
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetLevel(), 3);
    CEntity* pThird = Find(Call(strRestore));
    ASSERT_NE(pThird, nullptr);
    EXPECT_TRUE(m_aReports.empty()) << "no record left: a new knight";
    EXPECT_EQ(pThird->GetLevel(), 1);
}

// A mission's end stores the local player's living people with what they earned: type, level and
// experience, finished upgrades and selection groups. Dead units, buildings and machines stay
// behind; a long-term record copied back for the next mission leaves its ammunition behind.
TEST_F(UnitCallbacks, StoredUnitsKeepTheirUpgradesAndGroupsAndOnlyLivingPeopleAreStored)
{
    // The local player is asked for rather than assumed to be 0, because storing covers that
    // player's units alone.
    CAIInputManager& input = *GetInputManager(&Rivals());
    const int nPlayer = input.GetLocalPlayer();
    CEntity* pKnight = Spawn("Aldor_Knight", nPlayer, 0.0f, 0.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", nPlayer, 5.0f, 0.0f);
    CEntity* pFallen = Spawn("Aldor_Knight", nPlayer, 10.0f, 0.0f);
    CEntity* pWagon = Spawn("TestTransport", nPlayer, 0.0f, 20.0f);
    ASSERT_TRUE(pKnight && pWorker && pFallen && pWagon);
    Kill(pFallen);
    // The upgrade is given by script so that the knight has exactly one finished upgrade. The list
    // is copied and later compared with the stored record.
    Run("UpgradeUnit(\"Drill\", " + Id(pKnight) + ");");
    ASSERT_NE(pKnight->GetUpgradeState(), nullptr);
    const std::vector<int32_t> aUpgrades(pKnight->GetUpgradeState()->GetFinished().begin(),
                                         pKnight->GetUpgradeState()->GetFinished().end());
    ASSERT_EQ(aUpgrades.size(), 1u);
    // The groups are joined as 5, then 2, and expected back as {2, 5}: the stored numbers run
    // upwards whatever the order of joining, and one unit can belong to several groups.
    input.AddToGroup(pKnight, 5);
    input.AddToGroup(pKnight, 2);
    input.AddToGroup(pWorker, 0); // the "all" group is no selection group a player keeps

    // False fills the short-term store, true further down fills the long-term one. Of the four
    // units the fallen knight and the wagon are left out, which leaves two records.
    m_Manager.StoreInterMissionUnits(false);
    ASSERT_EQ(m_Manager.m_aShortTermUnits.size(), 2u) << "the knight and the worker";
    const SInterMissionUnit* pStoredKnight = nullptr;
    const SInterMissionUnit* pStoredWorker = nullptr;
    // The conditional picks which pointer is assigned, and whatever is not a knight counts as the
    // worker. The size check before and the null check after make that sound: two knights would
    // leave pStoredWorker null. Both pointers borrow from the store and must not be used once it
    // is cleared below.
    for (const auto& pUnit : m_Manager.m_aShortTermUnits)
        (pUnit->m_nUnitType == pKnight->m_nType ? pStoredKnight : pStoredWorker) = pUnit.get();
    ASSERT_TRUE(pStoredKnight && pStoredWorker);
    EXPECT_EQ(pStoredKnight->m_aUpgrades, aUpgrades);
    EXPECT_EQ(pStoredKnight->m_aGroupNumbers, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(pStoredKnight->m_nLevel, pKnight->GetLevel());
    EXPECT_EQ(pStoredWorker->m_nUnitType, pWorker->m_nType);
    EXPECT_TRUE(pStoredWorker->m_aUpgrades.empty());
    EXPECT_TRUE(pStoredWorker->m_aGroupNumbers.empty());

    // The long-term store's records come back as fresh short-term ones, without their ammunition.
    m_Manager.StoreInterMissionUnits(true);
    ASSERT_EQ(m_Manager.m_aLongTermUnits.size(), 2u);
    // The ammunition is planted in the long-term record so that an empty map in the copy proves
    // something. Clearing the short-term store makes the later count of two come from the restore
    // alone.
    m_Manager.m_aLongTermUnits[0]->m_mapAmmunition[3] = 12;
    m_Manager.m_aShortTermUnits.clear();
    Run("RestoreInterMissionUnitsLongterm();");
    ASSERT_EQ(m_Manager.m_aShortTermUnits.size(), 2u);
    // The copied long-term record is marked as taken, while its short-term copy starts untaken and
    // so can still be handed out by CreateEntity.
    EXPECT_TRUE(m_Manager.m_aLongTermUnits[0]->m_bTaken);
    EXPECT_FALSE(m_Manager.m_aShortTermUnits[0]->m_bTaken);
    EXPECT_TRUE(m_Manager.m_aShortTermUnits[0]->m_mapAmmunition.empty());
    EXPECT_EQ(m_Manager.m_aShortTermUnits[0]->m_aUpgrades, m_Manager.m_aLongTermUnits[0]->m_aUpgrades);
    EXPECT_EQ(m_Manager.m_aShortTermUnits[0]->m_aGroupNumbers,
              m_Manager.m_aLongTermUnits[0]->m_aGroupNumbers);
}

TEST_F(UnitCallbacks, CreatingAndDestroyingAnswerAndReportAsTheScriptsExpect)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 0, 0.0f, 0.0f);
    ASSERT_NE(pKnight, nullptr);
    // Refusals differ by callback: CreateEntity answers the empty text, CreateUnit "-1" and the
    // two engineer calls "0". "1e39" exceeds the largest float, about 3.4e38, and so turns
    // infinite; the index in its report counts from 0, so [2] is the x after type and player.
    // CreateUnit with four arguments reports the wrong count and still goes on to look for the
    // type, hence two reports.
    RunCases({
        {"CreateEntity(\"NoSuchType\", 0, 100, 100, 0, 0, 0, 0)", "", {Report("CreateEntity", "0")}},
        {"CreateEntity(\"Aldor_Knight\", 0, \"1e39\", 100, 0, 0, 0, 0)",
         "",
         {Report("CreateEntity", "std::isfinite(in_vecArguments[2])")}},
        {"CreateUnit(\"NoSuchType\", 0, 100, 100, 0, 0)", "-1", {Report("CreateUnit", "pEntity")}},
        {"CreateUnit(\"NoSuchType\", 0, 100, 100)",
         "-1",
         {Report("CreateUnit", "in_vecArguments.GetSize() == 6"), Report("CreateUnit", "pEntity")}},
        {"CreateMineEngeneer(7, 100, 100, 0, 0)", "0", {Report("CreateMineEngeneer", "pGen")}},
        {"CreateLadderEngeneer(7, 100, 100, 0, 0)", "0", {Report("CreateLadderEngeneer", "pGen")}},
        {"DestroyEntity(\"\")", "1", {}},
        {"DestroyMobileCorpsesAtPlace(100, 100, \"1e39\")",
         "",
         {Report("DestroyMobileCorpsesAtPlace", "std::isfinite(in_vecArguments[2])")}},
    });
    // The empty id in the cases above answered "1" and must not have touched a unit that was
    // there.
    EXPECT_FALSE(pKnight->IsRemoved());
    Run("DestroyEntity(" + Id(pKnight) + ");");
    EXPECT_TRUE(pKnight->IsRemoved());

    // A made unit is counted for the script: RestartScript takes it away again.
    CEntity* pUnit = Find(Call("CreateUnit(\"Aldor_Knight\", 1, 110, 100, 0, 90)"));
    ASSERT_NE(pUnit, nullptr);
    EXPECT_EQ(pUnit->m_nOwner, 1);
    EXPECT_EQ(m_pData->m_vecEntities, std::vector<int32_t>{int32_t(pUnit->m_dwId)});
    // Both engineers are checked by what they carry: an explosive for the first and a ladder for
    // the second. The orders ExplodeHim and LadderOnWall depend on that equipment.
    CEntity* pMiner = Find(Call("CreateMineEngeneer(0, 120, 100, 0, 0)"));
    ASSERT_NE(pMiner, nullptr);
    EXPECT_EQ(pMiner->GetUnitClass(), ucWORKER);
    EXPECT_TRUE(OrderTargets::HasExplosive(*pMiner->GetAICinematic()));
    CEntity* pClimber = Find(Call("CreateLadderEngeneer(0, 125, 100, 0, 0)"));
    ASSERT_NE(pClimber, nullptr);
    EXPECT_TRUE(OrderTargets::HasLadder(*pClimber->GetAICinematic()));
}

TEST_F(UnitCallbacks, WreckingKillsTheListedTypesInsideTheHalfOpenRectangle)
{
    // The rectangle runs from (100, 100) to (110, 110). This wolf stands exactly on its first
    // corner; the other stands at (110, 105), well inside in y, so the x edge alone decides. The
    // worker at (105, 102) is inside, but of a type that is not listed.
    CEntity* pCorner = Spawn("Wolf", 0, 0.0f, 0.0f);
    CEntity* pEdge = Spawn("Wolf", 1, 10.0f, 5.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 0, 5.0f, 2.0f);
    ASSERT_TRUE(pCorner && pEdge && pWorker);
    // The unknown name comes first on purpose: it is reported and skipped, and "Wolf" after it
    // still takes effect.
    EXPECT_EQ(Call("WreckUnitsInRect(100, 100, 110, 110, \"Wolff\", \"Wolf\")"), "");
    EXPECT_EQ(m_aReports, std::vector<std::string>{Report("WreckUnitsInRect", "dwUDID != DWORD(-1)") +
                                                   ", Script: WreckUnitsInRect(\"Wolff\") - unit type "
                                                   "not found."});
    EXPECT_NE(pCorner->m_dwEntityFlags & efDEAD, 0u) << "(0, 0) of the rectangle is inside";
    EXPECT_EQ(pEdge->m_dwEntityFlags & efDEAD, 0u) << "the x1 edge is outside";
    EXPECT_EQ(pWorker->m_dwEntityFlags & efDEAD, 0u) << "not a listed type";
    // Three arguments fail the demand for more than four: the rectangle takes four, so at least
    // one type name must follow.
    Call("WreckUnitsInRect(100, 100, 110)");
    EXPECT_EQ(m_aReports,
              std::vector<std::string>{Report("WreckUnitsInRect", "in_vecArguments.GetSize() > 4")});
}

TEST_F(UnitCallbacks, QueriesAnswerForLivingDeadAndMissingUnits)
{
    // The map layout behind the distances: near (100, 100), far (130, 100), dead (100, 120),
    // crossbowman (95, 105).
    CEntity* pNear = Spawn("Aldor_Knight", 0, 0.0f, 0.0f);
    CEntity* pFar = Spawn("Aldor_Knight", 0, 30.0f, 0.0f);
    CEntity* pDead = Spawn("Aldor_Knight", 0, 0.0f, 20.0f);
    CEntity* pHigh = Spawn("Aldor_CrossBow", 0, -5.0f, 5.0f);
    ASSERT_TRUE(pNear && pFar && pDead && pHigh);
    Kill(pDead);
    // The crossbowman stands high on a wall: at the same map distance the knight is nearer.
    pHigh->m_vOrigin.z += 15.0f;
    const std::string strNear = Id(pNear), strFar = Id(pFar), strDead = Id(pDead);
    // From (103, 104) the near knight is 3 and 4 away, so exactly 5, and counts. From (97.5,
    // 102.5) the knight and the crossbowman are both about 3.54 away on the map, and the raised 15
    // decides for the knight. GetUnitNearPoint with radius 10 still lists the crossbowman, though
    // his raised origin is about 16.6 away, so that height does not count there. A limit of 1 in
    // GetUnitsByType gives the first match, -1 all living ones.
    RunCases({
        {"IsEntityAlive(" + strNear + ")", "1", {}},
        {"IsEntityAlive(" + strDead + ")", "0", {}},
        {"IsEntityAlive(99999)", "0", {}},
        {"GetEntityHP(" + strDead + ")", "0", {}},
        {"GetEntityType(" + strDead + ")", "Aldor_Knight", {}},
        {"GetEntityType(99999)", "0", {}},
        {"GetDistBetweenEntity(" + strNear + ", 99999)",
         "-1",
         {Report("GetDistBetweenEntity", "pEntity1 && pEntity2")}},
        // Exactly at the radius counts; all-mode needs a living unit and every living one inside.
        {"IsUnitsNearPoint(" + strNear + ", 103, 104, 5)", "1", {}},
        {"IsUnitsNearPoint(\"" + strNear + "," + strFar + "\", 100, 100, 5)", "1", {}},
        {"IsUnitsNearPoint(\"" + strNear + "," + strFar + "\", 100, 100, 5, 1)", "0", {}},
        {"IsUnitsNearPoint(\"" + strNear + "," + strDead + "\", 100, 100, 5, 1)", "1", {}},
        {"IsUnitsNearPoint(" + strDead + ", 100, 120, 50, 1)", "0", {}},
        // Repeats and ids that name nothing change no answer.
        {"IsUnitsNearPoint(\"" + strFar + ",99999," + strFar + "," + strNear + "\", 100, 100, 5)", "1", {}},
        {"IsUnitsNearPoint(\"" + strNear + ",99999," + strNear + "\", 100, 100, 5, 1)", "1", {}},
        {"IsUnitsNearPoint(\"99999," + strDead + "\", 100, 100, 5, 1)", "0", {}},
        {"IsUnitsNearPoint(" + strDead + ", 100, 120, 50)", "0", {}},
        {"IsUnitsNearPoint(" + strNear + ", 100, 100, \"-1e39\")",
         "0",
         {Report("IsUnitsNearPoint", "std::isfinite(in_vecArguments[3])")}},
        {"IsUnitThisTeamPresent(\"" + strDead + "," + strNear + "\", 0)", "1", {}},
        {"IsUnitThisTeamPresent(" + strNear + ", 1)", "0", {}},
        // Nothing found: the class list answers "0", the type lists the empty text.
        {"GetUnitsByClass(1, \"Striker\", 5, -1)", "0", {}},
        {"GetAllUnitsOfType(1, \"Aldor_Knight\")", "", {}},
        {"GetUnitsByType(0, \"Aldor_Knight\", 1)", strNear, {}},
        {"GetUnitsByType(0, \"Aldor_Knight\", -1)", strNear + ", " + strFar, {}},
        {"GetUnitsOfTypeNearPoint(0, \"Aldor_Knight\", 100, 100, 10)", strNear, {}},
        {"GetNearestUnit(0, 97.5, 102.5)", strNear, {}},
        {"GetNearestUnit(5, 100, 100)", "0", {Report("GetNearestUnit", "pAIGeneral")}},
        {"GetUnitNearPoint(0, 100, 100, 10)", strNear + ", " + Id(pHigh), {}},
        {"IsTeamNearPoint(0, 130, 0, 1)", "0", {}},
        {"IsTeamNearPoint(0, 130, 101, 1)", "1", {}},
        {"GetEntityPosition(" + strFar + ", x, y)", "1", {}},
        {"GetEntityPosition(99999, x, y)", "0", {}},
    });
    // The call writes into the script variables named in its arguments, so they are read from the
    // same record before another Run replaces it. The height is merely required to be present.
    Run("GetEntityPosition(" + strFar + ", x, y, z);");
    EXPECT_EQ(Var("x"), "130");
    EXPECT_EQ(Var("y"), "100");
    EXPECT_FALSE(Var("z").empty());
}

TEST_F(UnitCallbacks, BuildingsAreCountedWithoutTowersGatesWallsOrTheIronMine)
{
    for (const char* pszType : {"Aldor_Farm", "Aldor_LightTower", "Aldor_Gate", "Aldor_Wall", "IronMine"})
    {
        CEntity* pBuilding = Spawn(pszType, 0, 0.0f, 0.0f);
        ASSERT_NE(pBuilding, nullptr);
        // The built flag is set by hand on the fresh spawn. The test before the direct Add below
        // it prevents a building that Spawn already handed to the general from standing in the
        // class list twice and being counted twice.
        pBuilding->m_dwEntityFlags |= efBUILT;
        // A building with a work place is nobody's while empty: the general is handed it here.
        if (!General(0).HoldsEntity(pBuilding))
            General(0).GetClassEntities(pBuilding->GetUnitClass()).Add(pBuilding);
    }
    ASSERT_NE(Spawn("Aldor_Knight", 0, 10.0f, 0.0f), nullptr);
    // Six units are in play, five buildings and a knight. The plain call answers 1 and the call
    // with a second argument of 1 answers 5, so neither of them counts all six.
    RunCases({
        {"GetNumberAliveBuldingsAndPeopleTeam(0)", "1", {}},
        {"GetNumberAliveBuldingsAndPeopleTeam(0, 1)", "5", {}},
        {"GetNumberAliveBuldingsAndPeopleTeam(9)",
         "",
         {Report("GetNumberAliveBuldingsAndPeopleTeam", "pAIGeneral")}},
        {"GetUnitsCountByClass(0, \"Gate\", -1)", "1", {}},
        {"GetUnitsCountByClass(0, \"NoClass\", -1)", "0", {}},
        {"IsUnitByClassPresent(\"Striker\", 0)", "0", {}},
    });
}

TEST_F(UnitCallbacks, GroupsAreTextsOfLivingMembersAndEntitiesCarryAGroupNumber)
{
    CEntity* pA = Spawn("Aldor_Knight", 0, 0.0f, 0.0f);
    CEntity* pB = Spawn("Aldor_Knight", 0, 10.0f, 0.0f);
    CEntity* pDead = Spawn("Aldor_Knight", 0, 20.0f, 0.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 0, 30.0f, 0.0f);
    ASSERT_TRUE(pA && pB && pDead && pWorker);
    Kill(pDead);
    const std::string a = Id(pA), b = Id(pB), d = Id(pDead), w = Id(pWorker);
    EXPECT_EQ(pA->m_nUnitGroup, 0) << "a new entity is in group 0";
    // Lists are read with or without a space after the comma and written with ", ". ClearDeadUnits
    // drops the dead and the repeated id and keeps the order of first appearance. Numbers count
    // from 1 among the living: with 99999 skipped, number 2 is the second knight, and number 0
    // finds nobody. An empty group counts as all alive, but an unknown id does not.
    // GetUnitsByGroup, by contrast, includes the dead knight, and lists the worker first though he
    // was spawned last.
    RunCases({
        {"CreateGroup(12, \"\", 15)", "12, 15", {}},
        {"CreateGroup()", "", {Report("CreateGroup", "in_vecArguments.GetSize() > 0")}},
        {"ClearDeadUnits(\"" + a + "," + d + ", " + b + "," + a + "\")", a + ", " + b, {}},
        {"ClearDeadUnits(" + d + ")", "", {}},
        {"ClearDeadAndTeamNotPresentUnits(\"" + a + "," + d + "\", 1)", "", {}},
        {"GetAliveUnitFromGroupByNumber(\"" + a + ", 99999, " + b + "\", 2)", b, {}},
        {"GetAliveUnitFromGroupByNumber(\"" + a + ", " + d + "\", 2)", "0", {}},
        {"GetAliveUnitFromGroupByNumber(\"" + a + "\", 0)", "0", {}},
        {"IsGroupAllAlive(\"" + a + ", 99999\")", "0", {}},
        {"IsGroupAllAlive(\"" + a + ", " + b + "\")", "1", {}},
        {"IsGroupAllAlive(\"\")", "1", {}},
        {"GetGroupAliveMembersNumber(\"" + a + "," + b + "," + d + "\")", "2", {}},
        {"GetNearestUnitFromGroup(" + d + ", 100, 100)", "", {}},
        {"GetFirstAliveUnitFromGroup(" + d + ")", "0", {}},
        {"GetNearestUnitFromGroup(\"" + a + "," + b + "\", 108, 100)", b, {}},
        {"GetUnitsByGroup(0, -1)", w + ", " + a + ", " + b + ", " + d, {}},
        {"GetUnitsByGroup(0, 7)", "0", {}},
        {"GetUnitsByGroup(4, 7)", "0", {Report("GetUnitsByGroup", "pAIGeneral")}},
    });
    Run("SetUnitsGroup(\"" + a + "," + d + "," + w + "\", 7);");
    EXPECT_EQ(pDead->m_nUnitGroup, 0) << "only living members join";
    // In GetUnitsByClass the third argument is the limit and the fourth the group: -1 lifts
    // either, while a limit of 0 yields nothing. Group 7 holds the knight and the worker, and the
    // knight alone is of class "Keeper", hence the count of 1.
    RunCases({
        {"GetUnitsByGroup(0, 7)", w + ", " + a, {}},
        {"GetUnitsCountByClass(0, \"Keeper\", 7)", "1", {}},
        {"GetUnitsByClass(0, \"Keeper\", -1, 7)", a, {}},
        {"GetUnitsByClass(0, \"Keeper\", 0, -1)", "0", {}},
    });
}

// A group the script fills answers the player's group key as a stored one: the local player's own
// members join the key's group (another player's do not), leave it when the script moves them to
// another number, and group 0 or a number beyond the keys takes them out of the keys altogether.
TEST_F(UnitCallbacks, AScriptsGroupOfThePlayersUnitsAnswersItsGroupKey)
{
    CEntity* pMine = Spawn("Aldor_Worker", 0, 0.0f, 0.0f);
    CEntity* pAlsoMine = Spawn("Aldor_Knight", 0, 6.0f, 0.0f);
    CEntity* pTheirs = Spawn("Aldor_Knight", 1, 12.0f, 0.0f);
    ASSERT_TRUE(pMine && pAlsoMine && pTheirs);
    CAIInputManager& input = *GetInputManager(&Rivals());
    // The units meant to be the player's own are spawned for player 0, so the test makes sense
    // just when that is the local player.
    ASSERT_EQ(input.GetLocalPlayer(), 0);
    const std::string m = Id(pMine), a = Id(pAlsoMine), t = Id(pTheirs);
    const auto Members = [&input](int nGroup)
    {
        std::vector<CEntity*> aMembers;
        for (int i = 0; i < input.m_aGroups[nGroup].GetSize(); ++i)
            aMembers.push_back(input.m_aGroups[nGroup].GetAt(i));
        return aMembers;
    };

    // All three units are given number 1, but the knight of player 1 must not turn up in the key's
    // group.
    Run("SetUnitsGroup(\"" + m + "," + a + "," + t + "\", 1);");
    EXPECT_EQ(Members(1), (std::vector<CEntity*>{pMine, pAlsoMine}));
    // Uses the group as the key would: the selection must hold both members. It is cleared again
    // so that the steps below start with nothing selected.
    input.UseGroup(1);
    EXPECT_EQ(input.m_Selection.GetSize(), 2);
    EXPECT_GE(input.m_Selection.Find(pMine), 0);
    input.DeselectAll();

    // 10 is the highest number a key group can have. The knight must appear there and vanish from
    // group 1, as a script's number puts a unit in one key group at a time.
    Run("SetUnitsGroup(" + a + ", 10);");
    EXPECT_EQ(Members(1), (std::vector<CEntity*>{pMine}));
    EXPECT_EQ(Members(10), (std::vector<CEntity*>{pAlsoMine}));
    Run("SetUnitsGroup(\"" + m + "," + a + "\", 0);");
    Run("SetUnitsGroup(" + t + ", 11);");
    // The loop includes group 0, so a unit moved to number 0 must not end up in the "all" group
    // either.
    for (int nGroup = 0; nGroup < CAIInputManager::GROUP_COUNT; ++nGroup)
        EXPECT_TRUE(Members(nGroup).empty()) << "group " << nGroup;
    EXPECT_EQ(pTheirs->m_nUnitGroup, 11) << "the entity's own number goes on as before";
}

TEST_F(UnitCallbacks, StateChangesOwnersColoursHealthAndPlaces)
{
    // Hosting makes state changes leave messages in the server's outbox, which is where this test
    // looks for them.
    CNetServer* pServer = m_Game.MakeHost();
    ASSERT_NE(pServer, nullptr);
    CEntity* pKnight = Spawn("Aldor_Knight", 0, 0.0f, 0.0f);
    CEntity* pOther = Spawn("Aldor_Knight", 0, 4.0f, 2.0f);
    CEntity* pFarm = Spawn("Aldor_Farm", 0, 30.0f, 0.0f);
    ASSERT_TRUE(pKnight && pOther && pFarm);
    const std::string k = Id(pKnight), o = Id(pOther), f = Id(pFarm);
    // Counts the team messages about one unit. The unit's id is the four bytes from offset 8, so
    // the size must be at least 12 before those bytes are compared.
    const auto countTeamMessages = [&](const CEntity* pEntity)
    {
        int nCount = 0;
        for (const CNetServer::SMessage& message : pServer->GetOutbox())
            if (message.m_nType == MSG_SET_TEAM_NUMBER && message.m_aBytes.size() >= 12 &&
                std::memcmp(&message.m_aBytes[8], &pEntity->m_dwId, 4) == 0)
                ++nCount;
        return nCount;
    };
    // A made entity's place goes to the clients, with the map and moving flags (5).
    CEntity* pMade = Find(Call("CreateEntity(\"Aldor_Knight\", 0, 120, 120, 0, 0, 0, 0)"));
    ASSERT_NE(pMade, nullptr);
    int nPlaces = 0;
    // The flags byte sits at offset 24, so a message needs at least 25 bytes to be looked at.
    // Exactly one message must name the new unit: a second would mean its place was sent twice.
    for (const CNetServer::SMessage& message : pServer->GetOutbox())
        if (message.m_nType == MSG_SET_ENTITY_POSITION && message.m_aBytes.size() >= 25 &&
            std::memcmp(&message.m_aBytes[8], &pMade->m_dwId, 4) == 0)
        {
            ++nPlaces;
            EXPECT_EQ(message.m_aBytes[24], 5);
        }
    EXPECT_EQ(nPlaces, 1);

    // The checks below compare with this count rather than with zero, since the outbox may already
    // hold messages about the knight from his spawning.
    const int nBefore = countTeamMessages(pKnight);
    EXPECT_EQ(Call("SetTeam(0, " + k + ")"), "0");
    EXPECT_EQ(countTeamMessages(pKnight), nBefore) << "the owner already: no change is sent";
    Call("SetTeam(1, " + k + ")");
    EXPECT_EQ(pKnight->m_nOwner, 1);
    EXPECT_EQ(countTeamMessages(pKnight), nBefore + 1);
    Call("SetTeam(0, " + k + ")");

    // Units can be named by several arguments, by a list in one text or by both; here one id is
    // plain and the other is quoted.
    Call("SetColorIndex(2, " + k + ", \"" + o + "\")");
    EXPECT_EQ(pKnight->m_byTeamSlot, 2);
    EXPECT_EQ(pOther->m_byTeamSlot, 2);
    Call("SetColorIndex(255, " + k + ")");
    EXPECT_EQ(pKnight->m_byTeamSlot, CEntity::TEAM_SLOT_OWNER);

    // The lower limit: 500 damage leave half of the maximum; a second set reports once.
    Run("SetMinHPLimit(" + k + "); SetMinHPLimit(\"" + k + "," + o + "\");");
    // The message after the expression is compared byte for byte, so its text and encoding here
    // must match what the callback writes.
    EXPECT_EQ(m_aReports,
              std::vector<std::string>{
                  Report("SetMinHPLimit", "(pEntity->m_dwEntityFlags & ENTITY_LIMITED_HEALTH) == 0") +
                  ", Повторный вызов SetMinHPLimitCB."});
    EXPECT_EQ(Call("SetDamage(" + k + ", \"\", 500)"), "0");
    EXPECT_FLOAT_EQ(pKnight->GetHP(), pKnight->GetMaxHP() / 2.0f);
    EXPECT_EQ(pKnight->m_dwEntityFlags & efDEAD, 0u);
    // The first clearing is silent and the second finds no limit to clear, hence one report. With
    // the limit gone, the damage of 100000 below can kill the knight, where 500 before had stopped
    // at half of his maximum.
    Run("ClearMinHPLimit(" + k + "); ClearMinHPLimit(" + k + ");");
    EXPECT_EQ(m_aReports.size(), 1u);
    Call("SetDamage(" + k + ", " + o + ", 100000, 1)");
    EXPECT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u);

    // An unknown upgrade changes nothing and says nothing; a missing general is reported.
    EXPECT_EQ(Call("UpgradeUnit(\"NoSuchUpgrade\", " + o + ")"), "");
    EXPECT_TRUE(m_aReports.empty());
    Call("UpgradeTeam(\"NoSuchUpgrade\", 9)");
    EXPECT_EQ(m_aReports, std::vector<std::string>{Report("UpgradeTeam", "pGeneral") +
                                                   ", Скрипт: AIGeneral для команды номер 9 не найден."});

    // A teleport keeps the shape and the headings with -1; the farm cannot move and stays.
    const CVector3 vFarm = pFarm->m_vOrigin;
    // The heading is the angle of the first row of the orientation matrix on the map, in radians.
    // The same measure is taken after each teleport.
    const float fHeading = std::atan2(pOther->m_mOrientation.GetRow(0).y, pOther->m_mOrientation.GetRow(0).x);
    // The knight comes first in the list and so lands on the point itself. The farm is in the same
    // call to show that a unit that cannot move does not hold up the others.
    Call("TeleportUnit(\"" + o + "," + f + "\", 140, 140)");
    EXPECT_NEAR(pOther->m_vOrigin.x, 140.0f, 1e-3f);
    EXPECT_NEAR(pOther->m_vOrigin.y, 140.0f, 1e-3f);
    EXPECT_NEAR(std::atan2(pOther->m_mOrientation.GetRow(0).y, pOther->m_mOrientation.GetRow(0).x), fHeading,
                1e-4f);
    EXPECT_EQ(pFarm->m_vOrigin.x, vFarm.x);
    // The last argument is a heading in degrees: 90 must come out as pi / 2, about 1.5708. The
    // place is checked more loosely here, to within 0.25 instead of 1e-3.
    Call("TeleportUnit(" + o + ", 150, 150, 1, 90)");
    EXPECT_NEAR(pOther->m_vOrigin.x, 150.0f, 0.25f);
    EXPECT_NEAR(pOther->m_vOrigin.y, 150.0f, 0.25f);
    EXPECT_NEAR(std::atan2(pOther->m_mOrientation.GetRow(0).y, pOther->m_mOrientation.GetRow(0).x),
                1.5707963f, 1e-3f);
    // The infinite x is refused before anything moves, so the knight is still near 150 afterwards.
    Call("TeleportUnit(" + o + ", \"1e39\", 150)");
    EXPECT_EQ(m_aReports,
              std::vector<std::string>{Report("TeleportUnit", "std::isfinite(in_vecArguments[1])")});
    EXPECT_NEAR(pOther->m_vOrigin.x, 150.0f, 0.25f);
    m_Game.MakeSinglePlayer();
}

// The first order of the unit's queue; null when it has none.
const SAIOrder* FirstOrder(const CEntity* pUnit)
{
    // The pointer leads into the unit's own queue, so it should be fetched again after each Run
    // rather than kept across one that may change the orders.
    const CAICinematic* pAI = pUnit->GetAICinematic();
    return pAI != nullptr && !pAI->m_aBehaviorPhase.IsEmpty() ? &pAI->m_aBehaviorPhase[0] : nullptr;
}

TEST_F(UnitCallbacks, WalkingOrdersKeepTheGroupsShapeAndPassTheirValue)
{
    CEntity* pFirst = Spawn("Aldor_Knight", 0, 0.0f, 0.0f);
    CEntity* pSecond = Spawn("Aldor_Knight", 0, 2.0f, 0.0f);
    CEntity* pDead = Spawn("Aldor_Knight", 0, 4.0f, 0.0f);
    ASSERT_TRUE(pFirst && pSecond && pDead);
    Kill(pDead);
    const std::string strGroup = "\"" + Id(pFirst) + "," + Id(pSecond) + "," + Id(pDead) + "\"";
    Run("GoTo(" + strGroup + ", 140, 120, 2.5);");
    EXPECT_TRUE(m_aReports.empty());
    // The second knight starts 2 to the right of the first, so his target is 140 + 2 = 142, with
    // the same y.
    for (const auto& [pUnit, fX] : {std::pair{pFirst, 140.0f}, std::pair{pSecond, 142.0f}})
    {
        const SAIOrder* pOrder = FirstOrder(pUnit);
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->m_tub, tubPATROL_TO_POINT);
        EXPECT_NEAR(pOrder->m_Target.x, fX, 0.5f);
        EXPECT_NEAR(pOrder->m_Target.y, 120.0f, 0.5f);
        // The fourth argument travels as the raw bits of a float in an integer field: 2.5 becomes
        // 0x40200000, not 2 or 3. Code that reads the value has to turn the bits back.
        EXPECT_EQ(pOrder->m_nValue, std::bit_cast<int32_t>(2.5f));
    }
    EXPECT_EQ(FirstOrder(pDead), nullptr) << "the dead take no orders";
    // Without a fourth argument the value is 0. Finding it at the front of the queue also shows
    // that the new order took the old one's place instead of waiting behind it.
    Run("GoTo(" + Id(pFirst) + ", 150, 120);");
    EXPECT_EQ(FirstOrder(pFirst)->m_nValue, 0);
    Run("GoTo(" + Id(pFirst) + ", 150, \"1e39\");");
    EXPECT_EQ(m_aReports, std::vector<std::string>{Report("GoTo", "std::isfinite(in_vecArguments[2])")});
    EXPECT_NEAR(FirstOrder(pFirst)->m_Target.y, 120.0f, 0.5f) << "nothing reaches the unit";

    // An assault sends the group to one gathering place, each searched from the one found before.
    Run("AssaultTo(\"" + Id(pFirst) + "," + Id(pSecond) + "\", 130, 130);");
    const SAIOrder* pA = FirstOrder(pFirst);
    const SAIOrder* pB = FirstOrder(pSecond);
    ASSERT_TRUE(pA != nullptr && pB != nullptr);
    EXPECT_EQ(pA->m_tub, tubASSAULT);
    EXPECT_EQ(pB->m_tub, tubASSAULT);
    // The tolerance is 5 rather than 0.5, since the gathering places are searched for around the
    // point and need not lie on it.
    EXPECT_NEAR(pA->m_Target.x, 130.0f, 5.0f);
    EXPECT_NEAR(pB->m_Target.y, 130.0f, 5.0f);
    // Argument count, world and rival manager are checked in one condition, so a missing argument
    // is reported with the whole expression.
    Run("AssaultTo(" + Id(pFirst) + ", 130);");
    EXPECT_EQ(m_aReports, std::vector<std::string>{
                              Report("AssaultTo", "in_vecArguments.GetSize() == 3 && g_pApp->m_pWorld && "
                                                  "g_pApp->m_pWorld->m_pAIRivalManager")});
}

TEST_F(UnitCallbacks, OrdersAndSettingsGoOnlyToUnitsThatCanCarryThemOut)
{
    // The knight can neither blow up nor climb anything. He is put into the same lists as the
    // miner and the climber to show that the unfit are left out without a report while the others
    // get their order.
    CEntity* pKnight = Spawn("Aldor_Knight", 0, 0.0f, 0.0f);
    CEntity* pGate = Spawn("TestGate", 0, 20.0f, 20.0f);
    CEntity* pWall = Spawn("KeepWall01", 1, -20.0f, 20.0f);
    ASSERT_TRUE(pKnight && pGate && pWall);
    CEntity* pMiner = Find(Call("CreateMineEngeneer(0, 105, 100, 0, 0)"));
    CEntity* pClimber = Find(Call("CreateLadderEngeneer(0, 110, 100, 0, 0)"));
    ASSERT_TRUE(pMiner && pClimber);
    const std::string k = Id(pKnight), m = Id(pMiner), l = Id(pClimber);

    Run("ExplodeHim(\"" + k + "," + m + "\", " + Id(pWall) + ");");
    ASSERT_NE(FirstOrder(pMiner), nullptr);
    EXPECT_EQ(FirstOrder(pMiner)->m_tub, tubEXPLODE_ENTITY);
    EXPECT_EQ(FirstOrder(pKnight), nullptr) << "the knight carries no charge";
    Run("LadderOnWall(\"" + k + "," + l + "\", " + Id(pGate) + ");");
    EXPECT_EQ(FirstOrder(pClimber), nullptr) << "a gate is no wall piece";
    Run("LadderOnWall(\"" + k + "," + l + "\", " + Id(pWall) + ");");
    ASSERT_NE(FirstOrder(pClimber), nullptr);
    EXPECT_EQ(FirstOrder(pClimber)->m_tub, tubLADDER_ON_WALL);
    EXPECT_EQ(FirstOrder(pKnight), nullptr);
    Run("KillHim(" + k + ", 99999);");
    EXPECT_EQ(FirstOrder(pKnight), nullptr) << "no target, no order";

    CAICinematic& knight = *pKnight->GetAICinematic();
    // The words are read whatever their case. "fast" comes last on purpose: the mode is then
    // smWALK from "Min", so smAUTO shows that an unknown word resets the mode instead of leaving
    // it alone.
    for (const auto& [pszWord, nMode] : {std::pair{"max", smFULL}, std::pair{"MID", smRUN},
                                         std::pair{"Min", smWALK}, std::pair{"fast", smAUTO}})
    {
        Run("SetSpeed(" + k + ", \"" + pszWord + "\");");
        EXPECT_EQ(knight.m_nSpeedMode, nMode) << pszWord;
    }
    // The numbers are chosen to show how each setting treats them: the calm value is kept as 2,
    // the border flag turns 3 into 1, and the collision flag turns -1 into 0.
    Run("SetCalmGroup(" + k + ", 2); SetHoldPosition(" + k + ", 1); SetIgnoreBorder(" + k +
        ", 3); SkipCollision(" + k + ", -1);");
    EXPECT_EQ(knight.m_bCalm, 2);
    EXPECT_EQ(knight.m_nAggressiveMode, agHOLD_POSITION);
    EXPECT_EQ(knight.m_bIgnoreBorder, 1);
    EXPECT_EQ(knight.m_bSkipCollision, 0);
    // The gate's expected answer is taken from the gate itself, so the case holds whichever way it
    // starts. A missing gate answers the empty text, which differs from the "0" of a closed one.
    RunCases({
        {"SetCalm(0, 0)", "1", {}},
        {"SetCalm(8, 1)", "0", {Report("SetCalm", "pAIGeneral")}},
        {"SetSpeedTogether(8, 1)", "0", {Report("SetSpeedTogether", "pAIGeneral")}},
        {"IsGateOpen(" + Id(pGate) + ")", pGate->IsGateOpen() ? "1" : "0", {}},
        {"IsGateOpen(99999)", "", {}},
        {"EntityCommand(1, " + k + ")", "1", {}},
        {"EntityCommand(1)", "0", {}},
        {"CalmEntity(99999, 1)", "0", {}},
        {"SetMaster(" + k + ", " + k + ", 1)", "", {}},
        {"GetPrey(1)", "0", {Report("GetPrey", "in_vecArguments.GetSize() == 0")}},
        {"Abandon(99999)", "", {Report("Abandon", "pContainer")}},
    });

    // Gates: the action is exact, and an open gate is not opened again.
    const bool bWasOpen = pGate->IsGateOpen();
    // The word is chosen against the gate's present state, so that a correct one must change it.
    // Unlike the words of SetSpeed, this one must be in lower case.
    Run("OperateGate(" + Id(pGate) + ", \"" + std::string(bWasOpen ? "Close" : "Open") + "\");");
    EXPECT_EQ(pGate->IsGateOpen(), bWasOpen) << "a capital letter does nothing";
    Run("OperateGate(" + Id(pGate) + ", \"" + std::string(bWasOpen ? "close" : "open") + "\");");
    EXPECT_NE(pGate->IsGateOpen(), bWasOpen);
    pGate->m_dwEntityFlags |= efDEAD; // a gate that fell: its ruin still stands
    EXPECT_EQ(Call("IsGateOpen(" + Id(pGate) + ")"), "") << "a dead gate answers nothing, not \"0\"";

    // A network client's mirrors take no orders, and it has no generals.
    CEntity* pLater = Spawn("Aldor_Knight", 0, -10.0f, 0.0f);
    ASSERT_NE(pLater, nullptr);
    // The knight is spawned before the switch, with no orders of his own yet, so an empty queue
    // and an untouched speed mode show that the calls did nothing. Even player 0, who had a
    // general until now, is reported as having none.
    m_Game.MakeClient();
    Run("GoTo(" + Id(pLater) + ", 150, 150); SetSpeed(" + Id(pLater) + ", \"max\");");
    EXPECT_EQ(FirstOrder(pLater), nullptr);
    EXPECT_EQ(pLater->GetAICinematic()->m_nSpeedMode, smAUTO);
    EXPECT_EQ(Call("GetUnitsByGroup(0, -1)"), "0");
    EXPECT_EQ(m_aReports, std::vector<std::string>{Report("GetUnitsByGroup", "pAIGeneral")});
    m_Game.MakeSinglePlayer();
}

TEST_F(UnitCallbacks, CarriersTakeTheFirstPositionsUpToTheirPlaces)
{
    CEntity* pTransport = Spawn("TestTransport", 0, 0.0f, 30.0f);
    CEntity* pShip = Spawn("TestLandingShip", 0, 30.0f, 30.0f);
    ASSERT_TRUE(pTransport && pShip);
    std::vector<CEntity*> aKnights;
    std::string strKnights;
    for (int i = 0; i < 8; ++i)
    {
        aKnights.push_back(Spawn("Aldor_Knight", 0, 3.0f * float(i), 0.0f));
        ASSERT_NE(aKnights.back(), nullptr);
        strKnights += (i > 0 ? "," : "") + Id(aKnights.back());
    }
    // The flag is set directly, without the blow that Kill deals, because the test needs him to
    // keep his position in the list.
    aKnights[1]->m_dwEntityFlags |= efDEAD; // dying: still in the world, so still in the list
    const std::string t = Id(pTransport), s = Id(pShip);
    // Each refusal has its own check: an empty transport cannot unload, a landing ship is not of
    // the trooper class, a transport is not a landing ship, and a ship that is not moored is not
    // ready. The last case confirms that none of the refused calls put anybody aboard.
    RunCases({
        {"UnloadPassengerFromTransport(" + t + ", 100, 140)",
         "",
         {Report("UnloadPassengerFromTransport", "pTransport->GetAI()->IsPassengersPresent()")}},
        {"GroupToTransport(\"" + strKnights + "\", " + s + ")",
         "",
         {Report("GroupToTransport", "UC == ucTROOPER")}},
        {"GroupToTransport(\"" + strKnights + "\", 99999)", "", {Report("GroupToTransport", "pTransport")}},
        {"IsLandingShipReadyLoad(99999)", "", {Report("IsLandingShipReadyLoad", "pTransport")}},
        {"IsLandingShipReadyLoad(" + t + ")",
         "0",
         {Report("IsLandingShipReadyLoad", "UC == ucLANDING_SHIP")}},
        {"IsLandingShipReadyLoad(" + s + ")", "0", {}},
        {"GroupGoToLandingShip(\"" + strKnights + "\", " + s + ")",
         "",
         {Report("GroupGoToLandingShip", "pTransport->GetAI()->IsLandingShipReadyLoad()")}},
        {"GetTransportPassangerCount(" + t + ")", "0", {}},
    });
    Run("GroupToTransport(\"" + strKnights + "\", " + t + ");");
    EXPECT_TRUE(m_aReports.empty());
    for (size_t i = 0; i < aKnights.size(); ++i)
    {
        const CAICinematic* pAI = aKnights[i]->GetAICinematic();
        const bool bAboard = pAI != nullptr && pAI->GetHostEntity() == pTransport;
        // The transport has six places, given to list positions 0 to 5. Position 1 is the dying
        // knight, so 0, 2, 3, 4 and 5 get in and 6 and 7 stay out: five aboard, as the next call
        // answers.
        EXPECT_EQ(bAboard, i < 6 && i != 1) << "knight " << i << ": the dead one used up its place";
    }
    EXPECT_EQ(Call("GetTransportPassangerCount(" + t + ")"), "5");
    // A teleport takes a passenger out first; Reset does the same for another.
    Run("TeleportUnit(" + Id(aKnights[0]) + ", 150, 150); Reset(" + Id(aKnights[2]) + ");");
    // Two of the five are taken out, one by the teleport and one by Reset, which leaves three. The
    // teleported knight must lose both his host and his parent, or he would still hang on the
    // transport at his new place.
    EXPECT_EQ(aKnights[0]->GetAICinematic()->GetHostEntity(), nullptr);
    EXPECT_EQ(aKnights[0]->m_pParent, nullptr);
    EXPECT_NEAR(aKnights[0]->m_vOrigin.x, 150.0f, 1e-3f);
    EXPECT_EQ(aKnights[2]->GetAICinematic()->GetHostEntity(), nullptr);
    EXPECT_EQ(Call("GetTransportPassangerCount(" + t + ")"), "3");
    Run("UnloadPassengerFromTransport(" + t + ", 100, 140);");
    EXPECT_TRUE(m_aReports.empty());
    // Unloading is an order to the transport itself, so it is found in the transport's queue and
    // not in the passengers'.
    ASSERT_NE(FirstOrder(pTransport), nullptr);
    EXPECT_EQ(FirstOrder(pTransport)->m_tub, tubUNLOAD_PASSENGER);

    // A moored ship takes strikers and shooters by order; a worker is reported, once.
    CAICinematic& ship = *pShip->GetAICinematic();
    // Instead of sailing the ship in, the test sets the behaviour and the phase that make it ready
    // to load. The same question answered "0" before.
    ship.m_tubBehaviour = tubIN_BERTH;
    ship.m_nBerthPhase = 4;
    EXPECT_EQ(Call("IsLandingShipReadyLoad(" + s + ")"), "1");
    CEntity* pShooter = Spawn("Aldor_CrossBow", 0, 25.0f, 10.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", 0, 20.0f, 10.0f);
    ASSERT_TRUE(pShooter && pWorker);
    // The worker stands first in the list, so the shooter's order shows that a refused member does
    // not end the call for those after him.
    Run("GroupGoToLandingShip(\"" + Id(pWorker) + "," + Id(pShooter) + "\", " + s + ");");
    EXPECT_EQ(m_aReports, std::vector<std::string>{
                              Report("GroupGoToLandingShip", "UCP == ucSTRIKER || UCP == ucSHOOTER")});
    EXPECT_EQ(FirstOrder(pWorker), nullptr);
    ASSERT_NE(FirstOrder(pShooter), nullptr);
    EXPECT_EQ(FirstOrder(pShooter)->m_tub, tubIN_LANDINGSHIP);
}
} // namespace
