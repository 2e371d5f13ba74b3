// The scripts' callbacks for players, resources and availability, and for computer players and
// construction, run through real scripts in the started sample game.

#include "SceneScriptGame.h"

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "players/CAIBuilder.h"
#include "players/CAIGeneral.h"
#include "players/CAIProvider.h"
#include "players/CAIRivalManager.h"
#include "players/WallGrid.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
// The player whose general SetUp makes sure of. The script texts spell the number out as 1, so
// changing it here means changing the scripts too.
constexpr int PLAYER = 1;
// The nation number for PLAYER's general. The handover test below expects the nation "Tesmar" to
// be number 2.
constexpr int ALDOR = 1;
// The start of an expected report. A test adds the callback's name, ", exp='", the failed
// condition and a quote, then the message if the check has one. Reports are compared as whole
// strings, so the wording of a condition in the callbacks is part of what these tests pin.
const std::string ASSERT = "Assert in CMissionScriptManager::";

// A test starts a short script through Run, reads the script's variables with Var, then checks the
// general, the rivals or an entity directly. TakeReports hands over the asserts raised since it
// was last called, so a test that expects silence must have taken the earlier ones first.
class PlayerCallbacks : public SceneScriptGame
{
protected:
    // The base starts the game first, because Rivals() goes through the app and its world. The
    // fatal assert keeps a test body from running without a general, which General() dereferences
    // unchecked.
    void SetUp() override
    {
        SceneScriptGame::SetUp();
        ASSERT_NE(Rivals().GetOrCreateGeneral(PLAYER, ALDOR), nullptr);
    }
    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CAIGeneral& General() { return *Rivals().GetGeneral(PLAYER); }
    // Turns an id that a script holds as text into the entity. std::stoul throws on an empty
    // string, which is what a failed callback leaves, so an id that may be empty has to be checked
    // before it comes here. The cast does not check the kind of thing found.
    CEntity* Entity(const std::string& sId)
    {
        return static_cast<CEntity*>(
            m_Game.m_pApp->m_pThingRegistry->FindEntity(static_cast<uint32_t>(std::stoul(sId))));
    }
    int Type(const char* pszName) { return m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszName); }
    // Runs the lines in a script that then waits; its id.
    int Run(const std::string& sLines)
    {
        // The wait keeps the script from finishing, so it still exists when the test reads its
        // variables.
        return Start("main() { " + sLines + " EnableEvent(\"AnyKey\"); wait; }");
    }
};

// Each case runs "main() { <lines> }" and reads r.
struct SCallbackCase
{
    const char* m_pszLines;
    // The text of r after the run. It is empty when the lines never assign r, and also when the
    // callback gives no answer.
    const char* m_pszResult;
    // All the reports of the run, in order. An empty list demands that there are none.
    std::vector<std::string> m_asReports;
};

TEST_F(PlayerCallbacks, StocksAndAnswersComeFromTheGeneralAndBadArgumentsAreReported)
{
    // The cases share one game, so stocks carry over from one to the next. The first and the fifth
    // fix the order of the amounts: the second argument is Wood and the third is Stone. In the
    // negative case Wood becomes 0 and Iron 7, so the sum is 7; a stored -5 would give 2. A
    // surplus argument to GetDragonColor is reported, yet the callback still answers 0.
    const std::vector<SCallbackCase> aCases = {
        {"SetResources(1, 100, 200, 300); r = GetResourceQuantity(1, \"Stone\");", "200", {}},
        // Negative amounts set 0; the answer is unsigned.
        {"SetResources(1, -5, 0, 7); r = GetResourceQuantity(1, \"Wood\") + GetResourceQuantity(1, "
         "\"Iron\");",
         "7",
         {}},
        {"r = GetResourceQuantity(1, \"Gold\");",
         "",
         {ASSERT + "GetResourceQuantityCB, exp='resource != rNONE', Script: Wrong resource name "
                   "GetResourceQuantity(\"Gold\")"}},
        {"r = GetResourceQuantity(7, \"Wood\");", "", {ASSERT + "GetResourceQuantityCB, exp='pAIGeneral'"}},
        // A wrong count is reported and the callback still acts, reading the missing amounts as 0.
        {"SetResources(1, 5); r = GetResourceQuantity(1, \"Wood\");",
         "5",
         {ASSERT + "SetResourcesCB, exp='in_vecArguments.GetSize() == 4'"}},
        {"r = IsPlayerUnderAttack();", "0", {}},
        {"r = GetDragonColor(1);", "0", {ASSERT + "GetDragonColorCB, exp='in_vecArguments.GetSize() == 0'"}},
        {"r = TemporaryTransmutePlayerInto(999999);", "0", {}},
        {"r = GetPlayerPosition(1);",
         "",
         {ASSERT +
          "GetPlayerPositionCB, exp='in_vecArguments.GetSize() == 2 || in_vecArguments.GetSize() == 3'"}},
    };
    for (const SCallbackCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszLines);
        const int nId = Run(test.m_pszLines);
        EXPECT_EQ(Var(nId, "r"), test.m_pszResult);
        // Taking the reports here also empties the list for the next case.
        EXPECT_EQ(TakeReports(), test.m_asReports);
    }
}

TEST_F(PlayerCallbacks, AvailabilityListsOpenAndCloseWhatTheScriptNames)
{
    // Closing everything first makes the result independent of what the sample game had open.
    Run("SetAllBuildingsUnavailable(1); SetBuildingAvailable(1, \"Farm\");");
    // Goes through each class below ucNONE, so a wrongly opened neighbour fails as well as a Farm
    // left closed.
    for (int nClass = 0; nClass < ucNONE; ++nClass)
        EXPECT_EQ(General().IsBuildingAvailable(nClass), nClass == ucFARM) << GetUnitClassName(nClass);
    EXPECT_TRUE(TakeReports().empty());

    // Only the player: reported, nothing opened; an unknown class is reported and matches nothing.
    Run("SetBuildingAvailable(1); SetBuildingAvailable(1, \"Castle\", \"" +
        std::string(GetUnitClassName(ucBARRACK_KEEPER)) + "\");");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{
                                 ASSERT + "SetBuildingAvailableCB, exp='in_vecArguments.GetSize() >= 2'",
                                 ASSERT + "SetBuildingAvailableCB, exp='uc != ucNONE'"}));
    // The known class stands after the unknown one in the same call, so this shows that the
    // callback goes on past a bad name.
    EXPECT_TRUE(General().IsBuildingAvailable(ucBARRACK_KEEPER));
    // Still closed from the first script: the availability list belongs to the general and
    // outlives the script that set it.
    EXPECT_FALSE(General().IsBuildingAvailable(ucLIGHTTOWER));

    const CUnitDescriptionManager& units = *m_Game.m_pApp->m_pUnitDescriptions;
    // Index 1 is opened below and index 0 has to stay closed, so two upgrades are the least that
    // can tell them apart.
    ASSERT_GE(units.GetUpgradeCount(), 2);
    // The name is taken from the loaded descriptions, so the test does not depend on how the
    // sample game names its upgrades.
    const std::string sOpen = units.GetUpgradeName(1);
    Run("SetAllUpgradesUnavailable(1); SetUpgradeAvailable(1, \"" + sOpen + "\", \"NoSuchUpgrade\");");
    for (int nUpgrade = 0; nUpgrade < units.GetUpgradeCount(); ++nUpgrade)
        EXPECT_EQ(General().IsUpgradeAvailable(nUpgrade), nUpgrade == 1) << units.GetUpgradeName(nUpgrade);
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{ASSERT + "SetUpgradeAvailableCB, exp='iUpgradeIndex >= 0'"});
    // The house limit takes -1 as it is, unlike the resource amounts, where a negative becomes 0.
    Run("SetAllUpgradesAvailable(1); SetAllBuildingsAvailable(1); SetMaxNumberOfHouses(1, -1);");
    // Upgrade 0 and the light tower were both closed by the scripts above, so finding them open
    // shows that the calls changed something.
    EXPECT_TRUE(General().IsUpgradeAvailable(0));
    EXPECT_TRUE(General().IsBuildingAvailable(ucLIGHTTOWER));
    EXPECT_EQ(General().GetMaxNumberOfHouses(), -1);
}

TEST_F(PlayerCallbacks, ARepeatedBirthSwitchIsReportedAndLeavesTheSwitch)
{
    // The check compares the asked value with the current one. The first call differs and passes
    // in silence; the second asks for 0 when birth is already 0 and is reported. The variable
    // between them shows that the script got past the first call.
    const int nId = Run("SetBirthAvailable(1, 0); first = IsPlayerUnderAttack(); SetBirthAvailable(1, 0);");
    EXPECT_EQ(Var(nId, "first"), "0");
    EXPECT_FALSE(General().IsBirthAvailable());
    EXPECT_EQ(TakeReports(), std::vector<std::string>{
                                 ASSERT + "SetBirthAvailableCB, exp='BOOL(in_vecArguments[1].GetInt()) != "
                                          "pAIGeneral->IsBirthAvailable()', Скрипт: Повторный вызов "
                                          "SetBirthAvailable(1, 0)."});
    // Birth is off here, so 5 differs from the current value and counts as switching it on.
    Run("SetBirthAvailable(1, 5);");
    EXPECT_TRUE(General().IsBirthAvailable());
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(PlayerCallbacks, EndlessSourcesAlliancesAndTheObservationGroup)
{
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, 300.0f, 300.0f);
    ASSERT_NE(pWorker, nullptr);
    const std::string sId = std::to_string(pWorker->m_dwId);
    // Ids come as one string joined with ", ". The second id must neither raise a report nor keep
    // the worker from being marked, and the 2 counts as on.
    Run("SetEndlessResource(\"" + sId + ", 999999\", 2);");
    EXPECT_NE(pWorker->m_dwEntityFlags & efENDLESS_RESOURCE, 0u);
    Run("SetEndlessResource(\"" + sId + "\", 0);");
    EXPECT_EQ(pWorker->m_dwEntityFlags & efENDLESS_RESOURCE, 0u);

    // Counted relative to the start, since the sample game may have alliances of its own.
    const int nAlliances = Rivals().GetAllianceCount();
    // The same pair three times, once reversed, makes a single alliance: a pair has no direction.
    Run("AddAllies(1, 2); AddAllies(1, 2); AddAllies(2, 1);");
    EXPECT_EQ(Rivals().GetAllianceCount(), nAlliances + 1);
    EXPECT_TRUE(Rivals().AreAllied(2, 1));
    // Removed in the opposite order to the one it was first added in.
    Run("DeleteAllies(2, 1);");
    EXPECT_EQ(Rivals().GetAllianceCount(), nAlliances);

    CAIInputManager& input = *GetInputManager(&Rivals());
    // Kept so that the input manager gets its own group back after the check.
    const int32_t nGroup = input.m_nObservationGroup;
    Run("SetAdditionalObservationGroup(4);");
    EXPECT_EQ(input.m_nObservationGroup, 4);
    input.m_nObservationGroup = nGroup;
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(PlayerCallbacks, AClientHasNoGeneralsToSet)
{
    m_Game.MakeClient();
    // SetUp obtained a general for player 1 before the switch to client, yet each of these
    // callbacks must stop at its general check. The unknown upgrade "x" therefore adds no report
    // of its own.
    const int nId = Run("SetResources(1, 1, 1, 1); r = GetResourceQuantity(1, \"Wood\"); "
                        "SetMaxNumberOfHouses(1, 3); SetAllBuildingsAvailable(1); SetBirthAvailable(1, 0); "
                        "SetUpgradeUnavailable(1, \"x\"); SetBuildersCount(1, 2);");
    EXPECT_EQ(Var(nId, "r"), "");
    const std::vector<std::string> asReports = TakeReports();
    // Seven reports in all, with seven different names looked for below, means exactly one from
    // each callback.
    ASSERT_EQ(asReports.size(), 7u);
    for (const char* pszName :
         {"SetResourcesCB", "GetResourceQuantityCB", "SetMaxNumberOfHousesCB", "SetAllBuildingsAvailableCB",
          "SetBirthAvailableCB", "SetUpgradeUnavailableCB", "SetBuildersCountCB"})
        EXPECT_NE(std::find(asReports.begin(), asReports.end(), ASSERT + pszName + ", exp='pAIGeneral'"),
                  asReports.end())
            << pszName;
    m_Game.MakeSinglePlayer();
}

TEST_F(PlayerCallbacks, BuildingsGatesAndWallsStandAtOnce)
{
    // The places are reckoned from a real grid node, so the offsets of the gate and the wall from
    // the grid are known exactly.
    const SPoint2D ptNode = SnapToGridNode({600.0f, 600.0f});
    m_Game.ClearArea(ptNode.x + 15.0f, ptNode.y + 15.0f, 45.0f);
    // The script is put together at run time because the coordinates depend on the node found. The
    // last two calls name types that do not exist and have to answer nothing without a report.
    std::ostringstream source;
    source << "farm = BuildBuilding(\"Aldor_Farm\", 1, " << ptNode.x + 30.0f << ", " << ptNode.y - 25.0f
           << ", 90); gate = BuildGate(1, \"Aldor_KeepGate\", " << ptNode.x + 5.0f << ", " << ptNode.y + 5.0f
           << "); wall = BuildWall(1, \"KeepWall01\", " << ptNode.x << ", " << ptNode.y + 30.0f << ", "
           << ptNode.x + 30.0f << ", " << ptNode.y + 30.0f
           << "); none = BuildBuilding(\"NoSuchType\", 1, 0, 0, 0); nogate = BuildGate(1, \"x\", 0, 0);";
    const int nId = Run(source.str());
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(Var(nId, "none"), "");
    EXPECT_EQ(Var(nId, "nogate"), "");

    CEntity* pFarm = Entity(Var(nId, "farm"));
    ASSERT_NE(pFarm, nullptr);
    EXPECT_EQ(pFarm->m_nType, Type("Aldor_Farm"));
    EXPECT_EQ(pFarm->m_nOwner, PLAYER);
    // A turn of 90 degrees has cosine 0 and sine 1, so the first row is (0, 1) and the second (-1,
    // 0). Swapped signs would mean the farm was turned the other way.
    const CMatrix3& m = pFarm->m_mOrientation;
    EXPECT_NEAR(m.m00, 0.0f, 1e-6f);
    EXPECT_NEAR(m.m01, 1.0f, 1e-6f);
    EXPECT_NEAR(m.m10, -1.0f, 1e-6f);
    EXPECT_NEAR(m.m11, 0.0f, 1e-6f);
    EXPECT_EQ(m.m22, 1.0f);

    // 5 east and 5 north of a node: the diagonal variant in the middle of the diagonal piece.
    CEntity* pGate = Entity(Var(nId, "gate"));
    ASSERT_NE(pGate, nullptr);
    EXPECT_EQ(pGate->m_nType, Type("Aldor_KeepGateDiagonal"));
    // The script asked for an offset of 5 on both axes, but the gate is moved to 7.5, so the given
    // point chooses the piece and is not the final place.
    EXPECT_NEAR(pGate->m_vOrigin.x, ptNode.x + 7.5f, 1e-3f);
    EXPECT_NEAR(pGate->m_vOrigin.y, ptNode.y + 7.5f, 1e-3f);

    // The pieces' ids, joined with ", ", each a piece of the player's.
    const std::string sWall = Var(nId, "wall");
    // Needed before the loop, which would otherwise pass an empty string to Entity.
    ASSERT_FALSE(sWall.empty());
    size_t nPieces = 0;
    // For "12, 15" the first round finds the comma at 2, takes "12" and moves to 4. The second
    // finds no comma, takes the rest and sets nStart to npos, which ends the loop with nPieces at
    // 2.
    for (size_t nStart = 0; nStart != std::string::npos; ++nPieces)
    {
        const size_t nComma = sWall.find(", ", nStart);
        CEntity* pPiece = Entity(sWall.substr(nStart, nComma - nStart));
        ASSERT_NE(pPiece, nullptr) << sWall;
        EXPECT_EQ(pPiece->m_nOwner, PLAYER);
        nStart = nComma == std::string::npos ? nComma : nComma + 2;
    }
    EXPECT_GE(nPieces, 2u) << sWall;
}

TEST_F(PlayerCallbacks, ChiefSwitchesAndHandovers)
{
    // The rows run in order on one game, and the switches they set are checked together after the
    // loop. Player 5 gets a general from the first row, while 9 has none. SetGateDisable is given
    // 3 to show that a value other than 1 also switches it on.
    const std::vector<SCallbackCase> aCases = {
        {"r = CreateAIPlayer(5, \"Tesmar\");", "1", {}},
        {"r = CreateAIPlayer(-1, \"Tesmar\");", "0", {ASSERT + "CreateAIPlayerCB, exp='pAIGeneral'"}},
        {"SetDisableProvider(1, 1, \"Wood\");", "", {}},
        {"SetDisableProvider(1, 1, \"Gold\");", "", {ASSERT + "SetDisableProviderCB, exp='Res != rNONE'"}},
        {"SetBuildersCount(1, -1);", "", {ASSERT + "SetBuildersCountCB, exp='iCount >= 0'"}},
        {"r = SetDisableFortress(9, 1);", "0", {ASSERT + "SetDisableFortressCB, exp='pAIGeneral'"}},
        {"SetDisableFortress(1, 1); SetGateDisable(1, 3); SetDisableDefender(1, 1);", "", {}},
        {"AllUnitsToNewGeneral(9, 1);", "", {ASSERT + "AllUnitsToNewGeneralCB, exp='pAIGeneralFrom'"}},
        {"r = AddMilitaryCustom(1, \"Keeper\", 2, 1);", "1", {}},
    };
    for (const SCallbackCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszLines);
        const int nId = Run(test.m_pszLines);
        EXPECT_EQ(Var(nId, "r"), test.m_pszResult);
        EXPECT_EQ(TakeReports(), test.m_asReports);
    }
    ASSERT_NE(Rivals().GetGeneral(5), nullptr);
    EXPECT_EQ(Rivals().GetGeneral(5)->GetNation(), 2);
    // Only provider 1, the one for Wood, was named; provider 2 shows that the others are left
    // alone.
    EXPECT_TRUE(General().GetProvider(1)->IsDisabled());
    EXPECT_FALSE(General().GetProvider(2)->IsDisabled());
    EXPECT_TRUE(General().IsFortressDisabled());
    EXPECT_TRUE(General().AreGatesDisabled());
    EXPECT_EQ(General().m_bDisableDefender, 1);
    // The same callbacks with 0 undo the switches.
    Run("SetDisableProvider(1, 0, \"Wood\"); SetDisableFortress(1, 0); SetGateDisable(1, 0);");
    EXPECT_FALSE(General().GetProvider(1)->IsDisabled());
    EXPECT_FALSE(General().IsFortressDisabled());
    EXPECT_FALSE(General().AreGatesDisabled());

    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, 320.0f, 300.0f);
    ASSERT_NE(pWorker, nullptr);
    ASSERT_NE(pWorker->GetAI(), nullptr);
    // This switch sits on the AI of a single unit, named by its id in a string, and not on the
    // general.
    Run("SetDisableGeneral(\"" + std::to_string(pWorker->m_dwId) + "\", 1);");
    EXPECT_EQ(pWorker->GetAI()->m_bDisableGeneral, 1);
}

TEST_F(PlayerCallbacks, ABuildOrderFixesTheUnplacedOrderOfItsClassOrAsksForANewOne)
{
    CAIBuilder& builder = General().GetBuildChief();
    // The general may already have orders, so the positions below are counted from here.
    const int nBefore = builder.GetOrderCount();
    // An order of the general's own, with no place yet.
    SBuildOrder unplaced;
    // The class has to match the first script call, which looks for an unplaced order of that
    // class.
    unplaced.m_nType = ucLUMBERMILL;
    unplaced.m_nPriority = cnLUMBERCHIEF;
    builder.AddBuildOrder(unplaced);

    // The first row fills in the order added above. The unknown class answers 1 yet adds nothing.
    // 1e39 is beyond the largest float, about 3.4e38, so it becomes infinite and fails the finite
    // check; it is passed as a string.
    const std::vector<SCallbackCase> aCases = {
        {"r = AddBuildOrder(\"Lumbermill\", 1, 300, 310, 45);", "1", {}},
        {"r = AddBuildOrder(\"NoSuchClass\", 1, 300, 310, 45);", "1", {}},
        {"r = AddBuildOrder(\"Barrack_Keeper\", 1, 340, 350, 90);", "1", {}},
        {"r = AddBuildOrder(\"Lumbermill\", 9, 0, 0, 0);",
         "0",
         {ASSERT + "AddBuildOrderCB, exp='pAIGeneral'"}},
        {"r = AddBuildOrder(\"Lumbermill\", 1, \"1e39\", 0, 0);",
         "0",
         {ASSERT + "AddBuildOrderCB, exp='std::isfinite(in_vecArguments[2])'"}},
    };
    for (const SCallbackCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszLines);
        const int nId = Run(test.m_pszLines);
        EXPECT_EQ(Var(nId, "r"), test.m_pszResult);
        EXPECT_EQ(TakeReports(), test.m_asReports);
    }
    // The lumber mill's order took the place for good; the keepers' barracks came with a Farm ahead
    // of it (the town has fewer Farms than its limit), for the defend chief at a fixed place.
    ASSERT_EQ(builder.GetOrderCount(), nBefore + 3);
    const SBuildOrder mill = builder.GetOrder(nBefore);
    EXPECT_EQ(mill.m_nType, ucLUMBERMILL);
    EXPECT_EQ(mill.m_nCount, 1);
    EXPECT_EQ(mill.m_fX, 300.0f);
    EXPECT_EQ(mill.m_fY, 310.0f);
    // m_fZ holds the last argument of the call, 45, which follows the two coordinates.
    EXPECT_EQ(mill.m_fZ, 45.0f);
    EXPECT_EQ(mill.m_nFlags, 1);
    EXPECT_EQ(builder.GetOrder(nBefore + 1).m_nType, ucFARM);
    const SBuildOrder barracks = builder.GetOrder(nBefore + 2);
    EXPECT_EQ(barracks.m_nType, ucBARRACK_KEEPER);
    EXPECT_EQ(barracks.m_nPriority, cnDEFENDCHIEF);
    EXPECT_EQ(barracks.m_fX, 340.0f);
    EXPECT_EQ(barracks.m_fZ, 90.0f);
    EXPECT_EQ(barracks.m_nFlags, 1);
    // A second order of the class finds no unplaced one: a new order at its own fixed place, again
    // behind a Farm.
    Run("AddBuildOrder(\"Lumbermill\", 1, 200, 210, 0);");
    // The Farm and the new mill bring the count from 3 to 5.
    ASSERT_EQ(builder.GetOrderCount(), nBefore + 5);
    EXPECT_EQ(builder.GetOrder(nBefore + 3).m_nType, ucFARM);
    EXPECT_EQ(builder.GetOrder(nBefore + 4).m_fX, 200.0f);
    EXPECT_EQ(builder.GetOrder(nBefore + 4).m_nPriority, cnLUMBERCHIEF);
    // The first mill keeps its place, so an order that is already placed is not moved by a later
    // call.
    EXPECT_EQ(builder.GetOrder(nBefore).m_fX, 300.0f);
}
} // namespace
