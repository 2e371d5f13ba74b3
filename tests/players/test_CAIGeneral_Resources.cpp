// The general's economy: stocks held by the resource chiefs, gathered income with the storage
// bonus, spending and refunds with random rounding, the refund's safe form, requirements, the
// house limit, build requests, workers handed to the defence and the gather-place marks.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "core/Random.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{

// The local player is human in single play; any other is led by its general.
constexpr int HUMAN = 0;
constexpr int COMPUTER = 2;

// The seed whose next draw is exactly nValue: the generator's step run backwards.
uint32_t SeedBefore(int nValue)
{
    // 214013 is odd, so it has an inverse modulo 2^32 (Newton's iteration doubles the good bits).
    uint32_t nInverse = 214013u;
    // An odd number is its own inverse modulo 8, so the start value has 3 good bits. The rounds
    // make that 6, 12, 24 and 48: four cover all 32 bits and the fifth changes nothing.
    for (int i = 0; i < 5; ++i)
        nInverse *= 2u - 214013u * nInverse;
    // A draw is read from bit 16 upwards of the new state, so the wanted value is shifted there
    // and the low bits, which do not affect it, are left 0.
    const uint32_t nNext = static_cast<uint32_t>(nValue) << 16;
    // Undoes next = seed * 214013 + 2531011. Unsigned arithmetic wraps modulo 2^32, so the
    // subtraction may pass below 0 without harm.
    return (nNext - 2531011u) * nInverse;
}

// Exercises stocks, costs, limits and orders on two generals owned by the fixture, one for the
// human player and one for a computer player. Tests set stocks directly and file spawned units in
// class records by hand, often under another class, because the general goes by the record. Who
// counts as human depends on the local player kept in the game's input manager, so SetUp changes
// that and TearDown puts it back. The demolition test alone uses the world's own general.
class GeneralResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        CAIInputManager& input = *GetInputManager(m_Game.m_pApp->m_pWorld->m_pAIRivalManager);
        m_nLocal = input.GetLocalPlayer();
        input.SetLocalPlayer(HUMAN);
    }
    void TearDown() override
    {
        GetInputManager(m_Game.m_pApp->m_pWorld->m_pAIRivalManager)->SetLocalPlayer(m_nLocal);
        // Clear lets go of the units in records and chiefs while the game that spawned them still
        // runs.
        for (CAIGeneral* p : {&m_Human, &m_Computer})
            p->Clear();
        m_Game.m_pApp->m_pWorld->m_bFreeBuild = m_bFreeBuild;
    }

    CEntity* Spawn(const char* pszType, int nPlayer)
    {
        // Moves along x before each spawn, so units never share a place: the first stands at x 34,
        // the next at 48, all at y 80.
        m_fX += 14.0f;
        CEntity* pEntity = m_Game.Spawn(pszType, nPlayer, m_fX, 80.0f);
        EXPECT_NE(pEntity, nullptr) << pszType;
        // A type without an AI is made without owner: give it to the player.
        if (pEntity != nullptr && nPlayer >= 0 && pEntity->m_nOwner != nPlayer)
            pEntity->m_nOwner = nPlayer;
        // Null after a failed spawn, which has then been recorded as a failure. With nPlayer -1
        // the owner is left as Spawn made it.
        return pEntity;
    }
    static void SetStocks(CAIGeneral& general, int nWood, int nStone, int nIron)
    {
        general.SetResources(nWood, nStone, nIron);
    }
    static std::vector<int> Stocks(const CAIGeneral& general)
    {
        // Resource kinds count from 1 but the vector from 0: wood, stone and iron are at 0, 1 and
        // 2.
        return {general.GetResource(1), general.GetResource(2), general.GetResource(3)};
    }

    CUnitTestGame m_Game;
    CAIGeneral m_Human{HUMAN, 1};
    CAIGeneral m_Computer{COMPUTER, 1};
    // The world's free-build flag as the requirements test found it. TearDown writes it back, even
    // when an assertion ends that test early.
    bool m_bFreeBuild = false;
    int m_nLocal = 0;
    float m_fX = 20.0f;
};

TEST_F(GeneralResources, ChiefsStartWithTheirStocksAndTargets)
{
    const uint32_t anStock[] = {50, 0, 0};
    const uint32_t anTarget[] = {300, 100, 50};
    for (int nKind = 1; nKind <= 3; ++nKind)
    {
        const CAIProvider* pChief = m_Computer.GetProvider(nKind);
        ASSERT_NE(pChief, nullptr);
        EXPECT_EQ(pChief->GetResource(), nKind);
        EXPECT_EQ(pChief->GetStock(), anStock[nKind - 1]);
        EXPECT_EQ(pChief->GetStockTarget(), anTarget[nKind - 1]);
        // Resource kinds run one ahead of chief kinds: the provider of kind 1 is chief 0, the same
        // object seen through its base class.
        EXPECT_EQ(static_cast<const CAICommander*>(pChief), m_Computer.GetChief(nKind - 1));
    }
    EXPECT_EQ(m_Computer.GetProvider(0), nullptr);
    EXPECT_EQ(m_Computer.GetProvider(4), nullptr);
}

TEST_F(GeneralResources, GatheredIncomeEarnsHalfAgainWithAStorage)
{
    // The wood chief starts with 50, so the stocks are emptied to make the sums below start at 0.
    SetStocks(m_Computer, 0, 0, 0);
    m_Computer.AddResource(1, 7, true);
    EXPECT_EQ(m_Computer.GetResource(1), 7);
    EXPECT_EQ(m_Computer.GetGathered(1), 7);

    // A storage in any state counts, even one still being built.
    CEntity* pMill = Spawn("Aldor_Workshop", COMPUTER);
    // The workshop is filed as a lumber mill. The bonus looks at the class record, not at the
    // unit's type.
    m_Computer.GetClassEntities(ucLUMBERMILL).Add(pMill);
    m_Computer.AddResource(1, 7, true);
    EXPECT_EQ(m_Computer.GetResource(1), 7 + 10) << "7 x 1.5 truncated";
    EXPECT_EQ(m_Computer.GetGathered(1), 7 + 10);
    m_Computer.AddResource(1, 7, false);
    EXPECT_EQ(m_Computer.GetResource(1), 24) << "cheats and refunds earn no bonus";
    EXPECT_EQ(m_Computer.GetGathered(1), 17);
    // The mill raises wood only, so 7 stone stay 7 instead of becoming 10.
    m_Computer.AddResource(2, 7, true);
    EXPECT_EQ(m_Computer.GetResource(2), 7) << "the bonus is the storage's own kind";

    m_Computer.AddResource(1, -5, true);
    m_Computer.AddResource(0, 5, true);
    m_Computer.AddResource(4, 5, true);
    // None of the three calls above changed a stock: an amount below 0 and the kinds 0 and 4 are
    // ignored.
    EXPECT_EQ(Stocks(m_Computer), (std::vector<int>{24, 7, 0})) << "no negative amounts, no unknown kinds";
}

TEST_F(GeneralResources, StocksSaturateAndStopAtZero)
{
    const int nMax = std::numeric_limits<int32_t>::max();
    m_Computer.AddResource(1, nMax, false);
    // The stock is already at the maximum, so a plain addition would overflow; it has to stay
    // there.
    m_Computer.AddResource(1, nMax, false);
    EXPECT_EQ(m_Computer.GetResource(1), nMax);
    m_Computer.TakeResource(1, 5);
    EXPECT_EQ(m_Computer.GetResource(1), nMax - 5);
    // Taking more than is held, here 5 more, leaves 0 and not a negative stock.
    m_Computer.TakeResource(1, nMax);
    EXPECT_EQ(m_Computer.GetResource(1), 0);
    m_Computer.SetResources(-3, 9, nMax);
    EXPECT_EQ(Stocks(m_Computer), (std::vector<int>{0, 9, nMax}));
    int w = -1, s = -1, i = -1;
    m_Computer.GetResources(w, s, i);
    EXPECT_EQ((std::vector<int>{w, s, i}), (std::vector<int>{0, 9, nMax}));
}

TEST_F(GeneralResources, SpendingRoundsFractionsAtRandomWithOneDrawPerKind)
{
    struct SCase
    {
        int anCost[3];
        float fFactor;
        std::vector<int> aLeft; // from 100 each
        int nDraws;
    };
    // In the first case 10 x 0.5 is exactly 5, yet three draws are made, one for each kind even at
    // cost 0. A factor of -1 charges the full cost without drawing. In the last case 200 wood
    // against a stock of 100 stops at 0.
    const SCase aCases[] = {
        {{10, 0, 0}, 0.5f, {95, 100, 100}, 3},
        {{3, 3, 3}, -1.0f, {97, 97, 97}, 0},
        {{0, 0, 0}, 1.0f, {100, 100, 100}, 3},
        {{200, 4, 8}, 1.0f, {0, 96, 92}, 3},
    };
    for (const SCase& c : aCases)
    {
        SetStocks(m_Computer, 100, 100, 100);
        SetRandomSeed(77);
        m_Computer.SpendResources(c.anCost[0], c.anCost[1], c.anCost[2], c.fFactor);
        EXPECT_EQ(Stocks(m_Computer), c.aLeft) << c.anCost[0] << " x " << c.fFactor;
        // Read before the seed is set again below. Comparing it with the state after nDraws plain
        // draws tells how many the spending made.
        const uint32_t nAfter = GetRandomSeed();
        SetRandomSeed(77);
        for (int i = 0; i < c.nDraws; ++i)
            NextRandom();
        EXPECT_EQ(nAfter, GetRandomSeed()) << "draws for " << c.anCost[0] << " x " << c.fFactor;
    }
}

// 3 x 0.5 = 1.5: the half rounds up when the wood draw is below 16383, so in 16383 of the 32768
// possible draws.
TEST_F(GeneralResources, AHalfRoundsUpIn16383Of32768Draws)
{
    int nUp = 0;
    for (int nDraw = 0; nDraw < 32768; ++nDraw)
    {
        SetStocks(m_Computer, 10, 0, 0);
        // The wood cost draws first, so nDraw decides its rounding. The two draws that follow
        // belong to stone and iron, which cost 0 here.
        SetRandomSeed(SeedBefore(nDraw));
        m_Computer.SpendResources(3, 0, 0, 0.5f);
        const int nTaken = 10 - m_Computer.GetResource(1);
        // 1.5 may only become 1 or 2, whatever the draw.
        ASSERT_TRUE(nTaken == 1 || nTaken == 2) << nDraw;
        nUp += nTaken == 2 ? 1 : 0;
    }
    EXPECT_EQ(nUp, 16383);
}

TEST_F(GeneralResources, RefundsAreAddedWithTheSameRoundingWithoutBonus)
{
    SetStocks(m_Computer, 0, 0, 0);
    // With a mill on record a bonus would show: the 5 wood given back below would become 7.
    m_Computer.GetClassEntities(ucLUMBERMILL).Add(Spawn("Aldor_Workshop", COMPUTER));
    SetRandomSeed(5);
    m_Computer.AddResources(10, -4, 6, 0.5f);
    EXPECT_EQ(Stocks(m_Computer), (std::vector<int>{5, 0, 3})) << "a negative cost gives nothing back";
    EXPECT_EQ(GetRandomSeed(),
              []
              {
                  SetRandomSeed(5);
                  for (int i = 0; i < 3; ++i)
                      NextRandom();
                  return GetRandomSeed();
              }())
        << "three draws all the same";
    // Refunds are not income, so the gathered total stays at 0.
    EXPECT_EQ(m_Computer.GetGathered(1), 0);
}

TEST_F(GeneralResources, RefundFactorFollowsHealthAndBricks)
{
    CEntity* pWorkshop = Spawn("Aldor_House", HUMAN);
    ASSERT_NE(pWorkshop, nullptr);
    const SUnitDescription* pType = pWorkshop->GetDescription();
    ASSERT_NE(pType, nullptr);
    const float fBricks = pType->m_fBricksToBuild;
    ASSERT_GT(fBricks, 0.0f);
    struct SCase
    {
        bool bHidden;
        float fBricksBuilt; // times BricksToBuild
        float fExpected;
    };
    // The factor is (health + 1 - built) / 2, each as a share from 0 to 1. At full health half the
    // bricks give (1 + 1 - 0.5) / 2 = 0.75, and a finished building gives 0.5. A hidden one gets
    // everything back, whatever its bricks.
    const SCase aCases[] = {
        {true, 1.0f, 1.0f},
        {false, 1.0f, 0.5f},
        {false, 0.0f, 1.0f},
        {false, 0.5f, 0.75f},
    };
    for (const SCase& c : aCases)
    {
        // Sets or clears only the hidden flag and keeps the entity's other flags.
        pWorkshop->m_dwEntityFlags =
            c.bHidden ? (pWorkshop->m_dwEntityFlags | efHIDDEN) : (pWorkshop->m_dwEntityFlags & ~efHIDDEN);
        pWorkshop->m_fBricksBuilt = c.fBricksBuilt * fBricks;
        EXPECT_FLOAT_EQ(CAIGeneral::RefundFactor(pWorkshop), c.fExpected)
            << c.bHidden << " " << c.fBricksBuilt;
    }
    // Half the hit points of a finished building: a quarter back.
    pWorkshop->m_fBricksBuilt = fBricks;
    pWorkshop->m_pSoul->SetHP(0.5f * pWorkshop->GetMaxHP());
    // (0.5 + 1 - 1) / 2 = 0.25.
    EXPECT_NEAR(CAIGeneral::RefundFactor(pWorkshop), 0.25f, 1e-3f);
    // A type without bricks to build has no brick term (no division by 0).
    CEntity* pGate = Spawn("Aldor_Gate", HUMAN);
    ASSERT_NE(pGate, nullptr);
    ASSERT_EQ(pGate->GetDescription()->m_fBricksToBuild, 0.0f);
    EXPECT_FLOAT_EQ(CAIGeneral::RefundFactor(pGate), 1.0f) << "(1 + 1 - 0) / 2";
}

TEST_F(GeneralResources, OnlyAHumanOwnerOfALivingBuildingIsRefunded)
{
    CEntity* pMine = Spawn("Aldor_Workshop", HUMAN);
    CEntity* pTheirs = Spawn("Aldor_Workshop", COMPUTER);
    ASSERT_TRUE(pMine != nullptr && pTheirs != nullptr);
    const SRequirements& cost = pMine->GetDescription()->m_Requirements;
    ASSERT_GT(cost.m_nWood, 0);
    // A hidden placement gives the whole cost back, whatever the draws.
    pMine->m_dwEntityFlags |= efHIDDEN;
    pTheirs->m_dwEntityFlags |= efHIDDEN;

    SetStocks(m_Human, 0, 0, 0);
    SetStocks(m_Computer, 0, 0, 0);
    // The building does belong to this general's player, so it is the player being a computer that
    // stops the refund.
    m_Computer.ReturnResourcesFromBuilding(pTheirs);
    EXPECT_EQ(Stocks(m_Computer), (std::vector<int>{0, 0, 0})) << "computer players get nothing back";
    // Here the player is human but the building is not his. The null on the next line must be
    // ignored as well.
    m_Human.ReturnResourcesFromBuilding(pTheirs);
    m_Human.ReturnResourcesFromBuilding(nullptr);
    EXPECT_EQ(Stocks(m_Human), (std::vector<int>{0, 0, 0})) << "another player's building";

    m_Human.ReturnResourcesFromBuilding(pMine);
    EXPECT_EQ(Stocks(m_Human), (std::vector<int>{cost.m_nWood, cost.m_nStone, cost.m_nIron}));

    // Its last owner's once it has none; dying it gives nothing.
    SetStocks(m_Human, 0, 0, 0);
    pMine->m_nLastOwner = HUMAN;
    // With no owner the last owner decides, so the human player still gets the wood.
    pMine->m_nOwner = -1;
    m_Human.ReturnResourcesFromBuilding(pMine);
    EXPECT_EQ(m_Human.GetResource(1), cost.m_nWood);
    pMine->m_dwEntityFlags |= efDEAD;
    m_Human.ReturnResourcesFromBuilding(pMine);
    // The stock still holds the one refund from before the building was marked as dying.
    EXPECT_EQ(m_Human.GetResource(1), cost.m_nWood);
    pMine->m_dwEntityFlags &= ~efDEAD;
    pMine->m_nOwner = HUMAN;
}

TEST_F(GeneralResources, ADemolishedBuildingRefundsOnce)
{
    CEntity* pWorkshop = Spawn("Aldor_Workshop", HUMAN);
    ASSERT_NE(pWorkshop, nullptr);
    // Demolish pays into the general that the world keeps for the owner, not into m_Human, so the
    // stocks are read from this one.
    CAIGeneral* pGeneral = m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(HUMAN, 0);
    ASSERT_NE(pGeneral, nullptr);
    // Hidden, so the whole cost comes back and the stock surely rises above 0.
    pWorkshop->m_dwEntityFlags |= efHIDDEN;
    pGeneral->SetResources(0, 0, 0);
    pWorkshop->Demolish();
    const std::vector<int> aAfterOne = Stocks(*pGeneral);
    EXPECT_GT(aAfterOne[0], 0);
    pWorkshop->Demolish();
    // The stocks must equal those after the first call, so the second one added nothing.
    EXPECT_EQ(Stocks(*pGeneral), aAfterOne) << "a building pulled down is dying: no second refund";
}

TEST_F(GeneralResources, RequirementsCheckCostsUpgradesAndBuildings)
{
    SRequirements record;
    record.m_nWood = 60;
    record.m_nStone = 5;
    // One wood short of the 60 needed, with stone exactly enough. The single wood added below
    // makes the check pass, so a stock equal to the cost will do.
    SetStocks(m_Computer, 59, 5, 0);
    EXPECT_FALSE(m_Computer.CheckRequirements(record, nullptr, false, 0));
    m_Computer.AddResource(1, 1, false);
    EXPECT_TRUE(m_Computer.CheckRequirements(record, nullptr, false, 0));
    EXPECT_TRUE(m_Computer.CheckRequirements(record, nullptr, true, 0)) << "free";

    record.m_aRequiredUpgrades.Add(3);
    EXPECT_FALSE(m_Computer.CheckRequirements(record, nullptr, false, 0));
    // Held from here to the end of the test, so the free-build check at the end shows costs and
    // buildings waived but says nothing about upgrades.
    m_Computer.AddUpgrade(3);
    EXPECT_TRUE(m_Computer.CheckRequirements(record, nullptr, false, 0));

    record.m_aRequiredBuildings.Add(ucFARM);
    EXPECT_FALSE(m_Computer.CheckRequirements(record, nullptr, false, 0)) << "no Farm held";
    CEntity* pHouse = Spawn("Aldor_House", COMPUTER);
    // Any entity in the Farm record serves the requirement, provided it is built. The flag is
    // cleared and set by hand to show both answers.
    m_Computer.GetClassEntities(ucFARM).Add(pHouse);
    pHouse->m_dwEntityFlags &= ~efBUILT;
    EXPECT_FALSE(m_Computer.CheckRequirements(record, nullptr, false, 0)) << "a site is not operational";
    pHouse->m_dwEntityFlags |= efBUILT;
    EXPECT_TRUE(m_Computer.CheckRequirements(record, nullptr, false, 0));

    // Free build: empty stocks and no building still pass.
    SetStocks(m_Computer, 0, 0, 0);
    m_Computer.GetClassEntities(ucFARM).RemoveAllWithValues();
    // Saved before the flag is changed, for TearDown to put back.
    m_bFreeBuild = m_Game.m_pApp->m_pWorld->m_bFreeBuild;
    m_Game.m_pApp->m_pWorld->m_bFreeBuild = true;
    EXPECT_TRUE(m_Computer.CheckRequirements(record, nullptr, false, 0));
    EXPECT_TRUE(m_Computer.IsBuildingAvailable(ucFARM));
}

TEST_F(GeneralResources, TheHouseLimitCountsFarmsInAnyState)
{
    EXPECT_EQ(m_Computer.GetMaxNumberOfHouses(), 7);
    CEntity* pHouse = Spawn("Aldor_House", COMPUTER);
    CEntityDataVector& farms = m_Computer.GetClassEntities(ucFARM);
    // The same house is added six times: the limit counts entries in the record, not different
    // buildings.
    for (int i = 0; i < 6; ++i)
        farms.Add(pHouse);
    EXPECT_TRUE(m_Computer.IsBelowLimit(ucFARM));
    CEntity* pSite = Spawn("Aldor_House", COMPUTER);
    pSite->m_dwEntityFlags &= ~efBUILT;
    farms.Add(pSite);
    EXPECT_FALSE(m_Computer.IsBelowLimit(ucFARM)) << "7 Farms, one a site";
    // The limit holds for Farms only, so another class stays below it.
    EXPECT_TRUE(m_Computer.IsBelowLimit(11));
    // A limit of -1 means no limit, so 7 Farms no longer reach it.
    m_Computer.SetMaxNumberOfHouses(-1);
    EXPECT_TRUE(m_Computer.IsBelowLimit(ucFARM));
}

TEST_F(GeneralResources, BuildingAvailability)
{
    m_Computer.SetAllBuildingsAvailable(false);
    m_Computer.SetBuildingAvailable(ucLUMBERMILL);
    int nClosed = 0;
    for (int nClass = 0; nClass < ucNONE; ++nClass)
        nClosed += m_Computer.IsBuildingAvailable(nClass) ? 0 : 1;
    // All 37 classes were closed and one was opened again.
    EXPECT_EQ(nClosed, 36);
    EXPECT_TRUE(m_Computer.IsBuildingAvailable(ucLUMBERMILL));
    m_Computer.SetBuildingUnavailable(ucLUMBERMILL);
    // Closing a class twice must not need two openings: the single call below opens it.
    m_Computer.SetBuildingUnavailable(ucLUMBERMILL);
    m_Computer.SetBuildingAvailable(ucLUMBERMILL);
    EXPECT_TRUE(m_Computer.IsBuildingAvailable(ucLUMBERMILL)) << "closed once, opened once";
    m_Computer.SetAllBuildingsAvailable(true);
    EXPECT_TRUE(m_Computer.IsBuildingAvailable(ucFARM));
}

TEST_F(GeneralResources, ARequestBelowTheHouseLimitGetsAFarmFirst)
{
    CEntity* pHouse = Spawn("Aldor_House", COMPUTER);
    m_Computer.GetClassEntities(ucFARM).Add(pHouse);
    // Two Farms on record, well below the default limit of 7, so the request for barracks brings a
    // Farm order with it.
    m_Computer.GetClassEntities(ucFARM).Add(pHouse);
    SBuildOrder barracks;
    barracks.m_nType = ucBARRACK_KEEPER;
    barracks.m_nPriority = cnDEFENDCHIEF;
    m_Computer.RequestBuilding(barracks);
    ASSERT_EQ(m_Computer.GetBuildChief().GetOrderCount(), 2);
    // The Farm order goes in ahead of the barracks and carries no chief's priority.
    EXPECT_EQ(m_Computer.GetBuildChief().GetOrder(0).m_nType, ucFARM);
    EXPECT_EQ(m_Computer.GetBuildChief().GetOrder(0).m_nPriority, cnNONDEFINE);
    EXPECT_EQ(m_Computer.GetBuildChief().GetOrder(1).m_nType, ucBARRACK_KEEPER);

    // Farms and Farm orders together reach the limit: no more Farms.
    m_Computer.SetMaxNumberOfHouses(3);
    // Two Farms and the one Farm order already waiting make 3, which reaches the limit, so only
    // the barracks are added.
    m_Computer.RequestBuilding(barracks);
    EXPECT_EQ(m_Computer.GetBuildChief().GetOrderCount(), 3);
    m_Computer.SetMaxNumberOfHouses(-1);
    m_Computer.RequestBuilding(barracks);
    EXPECT_EQ(m_Computer.GetBuildChief().GetOrderCount(), 4) << "no limit, no Farm";
}

TEST_F(GeneralResources, WorkersGoToTheDefenceByTheShares)
{
    std::vector<CEntity*> apWorkers;
    for (int i = 0; i < 30; ++i)
        apWorkers.push_back(Spawn("Aldor_Worker", COMPUTER));
    struct SCase
    {
        uint32_t nCount;
        int anTaken[3];
    };
    // The workers taken from chiefs 0, 1 and 2 add up to the count asked for, 6 + 2 + 2 for 10,
    // except that a count of 0 still takes one from chief 0.
    const SCase aCases[] = {{1, {1, 0, 0}}, {4, {3, 1, 0}}, {10, {6, 2, 2}}, {0, {1, 0, 0}}};
    for (const SCase& c : aCases)
    {
        CEntityVector out;
        m_Computer.TakeWorkersFromProviders(c.nCount, nullptr, nullptr, out);
        EXPECT_EQ(out.GetSize(), 0) << "nothing without a Worker in the class record";

        for (int i = 0; i < 30; ++i)
        {
            // Workers 0 to 9 go to chief 0, the next ten to chief 1 and the last ten to chief 2.
            // The value in the record has to name the chief whose list holds the worker, so both
            // are filled together.
            m_Computer.GetClassEntities(ucWORKER).AddWithValue(apWorkers[i], i / 10);
            // The qualified call runs the base class version, which only puts the worker in the
            // list and skips the provider's own handling of a new unit.
            m_Computer.GetChief(i / 10)->CAICommander::AddUnit(apWorkers[i]);
        }
        m_Computer.TakeWorkersFromProviders(c.nCount, nullptr, nullptr, out);
        for (int nKind = 0; nKind < 3; ++nKind)
            EXPECT_EQ(m_Computer.GetChief(nKind)->GetUnitCount(), 10 - c.anTaken[nKind])
                << c.nCount << " chief " << nKind;
        // Each worker taken is marked in the class record as the defence chief's.
        for (int i = 0; i < out.GetSize(); ++i)
            EXPECT_EQ(m_Computer.GetUnitChief(out.GetAt(i)), cnDEFENDCHIEF);
        // Empties records and chiefs, so the next case starts with none and files the same thirty
        // workers again.
        m_Computer.Clear();
    }
}

TEST_F(GeneralResources, ASourceIsTestedOnceUntilTheMarksAreCleared)
{
    CEntity* pNear = Spawn("Tree_Pine", -1);
    CEntity* pFar = Spawn("Tree_Pine", -1);
    CEntityDataVector& group = m_Computer.GetGroup(1);
    // The far source goes in first, so it is entry 0 and the near one entry 1. List order and
    // distance disagree, which shows that distance decides what is tested first.
    group.Add(pFar);
    group.Add(pNear);
    m_Computer.SetTownPosition(SPoint2D{20.0f, 80.0f});
    const CVector3 vFrom(20.0f, 80.0f, 0.0f);

    CEntity* pFirst = m_Computer.FindGatherPlace(vFrom, 1, 1.0f);
    ASSERT_NE(group.GetValue(1), 0) << "the nearer source was tested";
    // A mark of 0 is untested, 1 unreachable and 2 reachable. Whether a tree can be reached
    // depends on the map, so the expected result is read from the marks: the near source if it has
    // a 2, else the far one if it has, else none.
    EXPECT_EQ(pFirst, group.GetValue(1) == 2 ? pNear : (group.GetValue(0) == 2 ? pFar : nullptr));

    // A mark stays: the nearer source marked unreachable is not tested again.
    group.SetValueAt(1, 1);
    group.SetValueAt(0, 2);
    // Only the marks set by hand can lead here: entry 1 is passed over though it is nearer, and
    // entry 0 is taken.
    EXPECT_EQ(m_Computer.FindGatherPlace(vFrom, 1, 1.0f), pFar);
    m_Computer.ClearGroupMarks();
    EXPECT_EQ(group.GetValue(0), 0);
    EXPECT_EQ(group.GetValue(1), 0);
    // With the marks back at 0 the search repeats its tests and must come to its first answer
    // again.
    EXPECT_EQ(m_Computer.FindGatherPlace(vFrom, 1, 1.0f), pFirst) << "tested again after the clear";
    EXPECT_EQ(m_Computer.FindGatherPlace(vFrom, 3, 1.0f), nullptr) << "no iron source";
}

} // namespace
