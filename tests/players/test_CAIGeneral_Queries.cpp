// The general's queries over its class records: the town position, the counts of buildings and
// people, the unit counters, ids by class, the nearest unit, the landing-ship factory and handing
// everything to another player.

#include "app/CApp.h"
#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Checks the general's queries against real units spawned in a started test game. Add puts each
// spawned unit into a class record by hand, so a query finds just what the test filed, which may
// be a unit under a class that is not its own. The general belongs to the fixture and not to the
// world's rival manager, so the records change only through the calls made here. TearDown clears
// them while the game still runs.
class GeneralQueries : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 3;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pGeneral = std::make_unique<CAIGeneral>(PLAYER, 1);
    }
    void TearDown() override
    {
        // The null check matters because gtest runs TearDown even when the assertion in SetUp
        // fails, before the general is made.
        if (m_pGeneral != nullptr)
            m_pGeneral->Clear();
    }
    // A unit of the type at (x, 60) put straight into the record of the class given (its own class
    // by default), so a test decides what each record holds.
    CEntity* Add(const char* pszType, float x, int nClass = -1)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, PLAYER, x, 60.0f);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed spawn is
        // only recorded here and null goes back to the caller to check.
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr)
            m_pGeneral->GetClassEntities(nClass >= 0 ? nClass : pEntity->GetUnitClass()).Add(pEntity);
        return pEntity;
    }

    CUnitTestGame m_Game;
    // Declared after m_Game, so it is destroyed first, while the game its records refer to still
    // exists.
    std::unique_ptr<CAIGeneral> m_pGeneral;
};

TEST_F(GeneralQueries, TheTownPositionStaysWhereItWasFirstLearned)
{
    SPoint2D ptTown{0.0f, 0.0f};
    EXPECT_FALSE(m_pGeneral->GetTownPosition(ptTown)) << "nothing learned, no entity";
    CEntity* pWorker = Add("Aldor_Worker", 30.0f);
    ASSERT_NE(pWorker, nullptr);
    ASSERT_TRUE(m_pGeneral->GetTownPosition(ptTown));
    const float fFirstX = pWorker->m_vOrigin.x;
    EXPECT_FLOAT_EQ(ptTown.x, fFirstX);
    pWorker->m_vOrigin.x += 40.0f;
    // The first successful call learned the position from the worker. This one must return the
    // remembered point, not one 40 further along x.
    ASSERT_TRUE(m_pGeneral->GetTownPosition(ptTown));
    EXPECT_FLOAT_EQ(ptTown.x, fFirstX) << "the worker walked away; the town did not";
    pWorker->m_vOrigin.x = fFirstX;
}

TEST_F(GeneralQueries, BuildingsAndPeopleCountOnlyTheirClassesAndNeverWallPieces)
{
    CEntity* aUnits[] = {Add("Aldor_House", 20.0f), Add("Aldor_Worker", 30.0f), Add("Aldor_Knight", 40.0f),
                         Add("Aldor_WallTower", 50.0f), Add("Aldor_Gate", 70.0f)};
    for (CEntity* pUnit : aUnits)
    {
        ASSERT_NE(pUnit, nullptr);
        // Set by hand so that the counts do not depend on the state in which Spawn leaves a unit.
        pUnit->m_dwEntityFlags |= efBUILT;
    }
    EXPECT_EQ(m_pGeneral->GetNumberAliveBuildingsAndPeople(false), 1) << "the house alone";
    // House, worker, knight and gate make 4. The gate counts only when people are asked for, and
    // the wall tower in neither call.
    EXPECT_EQ(m_pGeneral->GetNumberAliveBuildingsAndPeople(true), 4) << "everything but the wall tower";
    // Unbuilt and dying entities count nowhere.
    aUnits[0]->m_dwEntityFlags &= ~efBUILT;
    aUnits[1]->m_dwEntityFlags |= efDEAD;
    EXPECT_EQ(m_pGeneral->GetNumberAliveBuildingsAndPeople(false), 0);
    // With the house unbuilt and the worker dying, the knight and the gate are left.
    EXPECT_EQ(m_pGeneral->GetNumberAliveBuildingsAndPeople(true), 2);
    aUnits[1]->m_dwEntityFlags &= ~efDEAD;
}

TEST_F(GeneralQueries, UnitCountersSplitWorkersSoldiersBuildingsAndWalls)
{
    CEntity* pWorker = Add("Aldor_Worker", 20.0f);
    CEntity* pGunner = Add("Aldor_Worker", 25.0f);
    ASSERT_TRUE(Add("Aldor_Knight", 30.0f) != nullptr && Add("Aldor_House", 40.0f) != nullptr &&
                Add("Aldor_WallTower", 60.0f) != nullptr && Add("Aldor_Gate", 70.0f) != nullptr);
    ASSERT_TRUE(pWorker != nullptr && pGunner != nullptr && pGunner->GetAICinematic() != nullptr);
    // A worker at a gunner place is a soldier, not a worker.
    pGunner->GetAICinematic()->m_tubBehaviour = tubGUNNER_PASSIVE;

    // Each value packs two counts, one in the low 16 bits and one in the high 16. One worker who
    // is also idle gives 0x00010001 in value 1.
    uint32_t anCounts[CAIGeneral::UNIT_COUNT_VALUES] = {};
    m_pGeneral->GetUnitCounts(anCounts);
    // Put back before the first check, so the changed behaviour lasts only for the count.
    pGunner->GetAICinematic()->m_tubBehaviour = tubPATROL_STAY;
    struct SCase
    {
        int nValue;
        int nLow;
        int nHigh; // -1: not checked
        const char* pszWhat;
    };
    const SCase aCases[] = {
        {0, 3, -1, "people: two workers and the knight (housing depends on the farm's cradle)"},
        {1, 1, 1, "one worker not crewing, and it is idle"},
        {2, 2, 0, "soldiers: the knight and the gunner; no machine"},
        {3, 2, 0, "buildings: the house and the gate; the wall tower counts nowhere"},
        {4, 0, 0, "no defensive building, no wood gatherer"},
        {5, 0, 0, "no stone or iron gatherer"},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(anCounts[c.nValue] & 0xFFFFu, uint32_t(c.nLow)) << c.pszWhat;
        if (c.nHigh >= 0)
        {
            EXPECT_EQ(anCounts[c.nValue] >> 16, uint32_t(c.nHigh)) << c.pszWhat;
        }
    }
}

TEST_F(GeneralQueries, UnitsByClassGiveAtMostNIdsAndNothingForAnUnknownName)
{
    std::vector<CEntity*> aKnights;
    for (int i = 0; i < 3; ++i)
        aKnights.push_back(Add("Aldor_Knight", 20.0f + 10.0f * float(i)));
    ASSERT_TRUE(aKnights[0] != nullptr && aKnights[0]->GetAICinematic() != nullptr);
    std::vector<uint32_t> aIds;
    m_pGeneral->GetUnitsByClass("Keeper", -1, 2, false, aIds);
    // Three knights are on record but the limit is 2: the ids come in the order in which the units
    // were added.
    ASSERT_EQ(aIds.size(), 2u);
    EXPECT_EQ(aIds[0], aKnights[0]->m_dwId);
    EXPECT_EQ(aIds[1], aKnights[1]->m_dwId);
    aIds.clear();
    m_pGeneral->GetUnitsByClass("NoSuchClass", -1, 5, false, aIds);
    EXPECT_TRUE(aIds.empty());
    // Free units only: a calm knight is skipped.
    aKnights[0]->GetAICinematic()->m_bCalm = 1;
    m_pGeneral->GetUnitsByClass("Keeper", -1, 5, true, aIds);
    // Reset ahead of the assertion below, which would leave the test at once if it failed.
    aKnights[0]->GetAICinematic()->m_bCalm = 0;
    ASSERT_EQ(aIds.size(), 2u);
    EXPECT_EQ(aIds[0], aKnights[1]->m_dwId);
}

TEST_F(GeneralQueries, TheNearestUnitIsTheFirstOnTiesAndBuildingsAreNotUnits)
{
    CEntity* pFirst = Add("Aldor_Knight", 20.0f);
    CEntity* pSecond = Add("Aldor_Worker", 40.0f);
    // The house stands between the two units, so it would be the nearest to the middle if
    // buildings were considered.
    ASSERT_TRUE(Add("Aldor_House", 30.0f) != nullptr && pFirst != nullptr && pSecond != nullptr);
    CVector3 vMiddle = pFirst->m_vOrigin;
    vMiddle.x = (pFirst->m_vOrigin.x + pSecond->m_vOrigin.x) * 0.5f;
    vMiddle.z = (pFirst->m_vOrigin.z + pSecond->m_vOrigin.z) * 0.5f;
    // Both units are equally far away. The knight's record was made first, and an equal distance
    // does not replace a unit already found.
    EXPECT_EQ(m_pGeneral->GetNearestUnit(vMiddle), pFirst) << "a tie: the first record's unit";
    EXPECT_EQ(m_pGeneral->GetNearestUnit(pSecond->m_vOrigin), pSecond);
    CAIGeneral empty(PLAYER + 1);
    EXPECT_EQ(empty.GetNearestUnit(vMiddle), nullptr);
}

TEST_F(GeneralQueries, TheFactoryThatBerthsTheShipWinsOverANearerOne)
{
    // The description is shared by every house of this type, so the berth added below is a
    // temporary change to common data.
    SUnitDescription* pHouseType =
        const_cast<SUnitDescription*>(m_Game.m_pApp->m_pUnitDescriptions->FindDescription("Aldor_House"));
    ASSERT_NE(pHouseType, nullptr);
    const std::vector<SBerthDescription> aSaved = pHouseType->m_aBerths;
    pHouseType->m_aBerths = {{0x7FFF0001, 0, 0}};
    CEntity* pNear = Add("Aldor_House", 20.0f, ucFACTORY_LANDINGSHIP);
    CEntity* pFar = Add("Aldor_House", 80.0f, ucFACTORY_LANDINGSHIP);
    // Restored right after the two spawns and before any assertion can end the test. The houses
    // already spawned keep their berth, as the count checked below shows.
    pHouseType->m_aBerths = aSaved;
    CEntity* pShip = m_Game.Spawn("TestBalloon", PLAYER, 40.0f, 40.0f);
    ASSERT_TRUE(pNear != nullptr && pFar != nullptr && pShip != nullptr);
    ASSERT_EQ(pFar->GetAIInfo()->GetBerthCount(), 1);

    // The point is the near factory's own position, so its distance is 0 and only the berth can
    // make the far one win.
    const SPoint2D ptShip{pNear->m_vOrigin.x, pNear->m_vOrigin.y};
    EXPECT_EQ(m_pGeneral->FindLandingshipFactory(ptShip, pShip), pNear) << "no berth holds it: the nearest";
    pFar->GetAIInfo()->SetBerthShip(0, pShip);
    EXPECT_EQ(m_pGeneral->FindLandingshipFactory(ptShip, pShip), pFar);
    // Without a ship no berth is matched, although the far one is still occupied, and distance
    // decides again.
    EXPECT_EQ(m_pGeneral->FindLandingshipFactory(ptShip, nullptr), pNear);
    pFar->GetAIInfo()->SetBerthShip(0, nullptr);
    CAIGeneral empty(PLAYER + 1);
    EXPECT_EQ(empty.FindLandingshipFactory(ptShip, pShip), nullptr);
}

TEST_F(GeneralQueries, GivingAllUnitsAwayChangesOwnersOnceAndTheOwnPlayerIsANoOp)
{
    CEntity* pWorker = Add("Aldor_Worker", 20.0f);
    CEntity* pKnight = Add("Aldor_Knight", 30.0f);
    ASSERT_TRUE(pWorker != nullptr && pKnight != nullptr);
    // Handing over to the general's own player must leave both owners as they are.
    m_pGeneral->GiveAllUnitsTo(PLAYER);
    EXPECT_EQ(pWorker->m_nOwner, PLAYER);
    EXPECT_EQ(pKnight->m_nOwner, PLAYER);
    // This stand-alone general's records keep the entities after the hand-over (no rival manager
    // takes them out): the walk still ends, each entity handed over once.
    m_pGeneral->GiveAllUnitsTo(PLAYER + 1);
    EXPECT_EQ(pWorker->m_nOwner, PLAYER + 1);
    EXPECT_EQ(pKnight->m_nOwner, PLAYER + 1);
}

} // namespace
