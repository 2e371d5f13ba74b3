// The defend chief with the sample game's units: custom army orders supplied and closed, crews for
// gates and towers, the workers it refuses, idle units handed back, and its saved section (round
// trip, every cut, and damaged counts and classes).

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "platform/TempFolder.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "unitai/COrderQueue.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int PLAYER = 2;
constexpr float TOWN_X = 100.0f;
constexpr float TOWN_Y = 100.0f;

// Takes distance and terrain out of the tests: which unit is chosen then depends on the chief's
// lists and rules alone.
bool AlwaysReachable(CEntity*, const SNavPoint&, CEntity*)
{
    return true;
}

class Defender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        // Guard points are measured from the town position, so it has to be set before a test
        // sends units out.
        m_General.SetTownPosition(SPoint2D{TOWN_X, TOWN_Y});
        m_General.SetResources(5000, 5000, 5000);
        m_pfnOldReachable = CAICommander::s_pfnIsReachable;
        CAICommander::s_pfnIsReachable = AlwaysReachable;
    }
    void TearDown() override
    {
        // The hook is static and would otherwise stay in force for later tests outside this
        // fixture.
        CAICommander::s_pfnIsReachable = m_pfnOldReachable;
        // The round-trip test fills the application's list of saved objects; it is emptied here so
        // that no entity of this test stays listed.
        m_Game.m_pApp->ClearSaveObjects();
        m_General.Clear();
    }

    CEntity* Spawn(const char* pszType, float x, float y)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, PLAYER, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        // The order of spawning is kept because the round-trip test enters these entities in the
        // save list, where their position identifies them.
        m_apSpawned.push_back(pEntity);
        return pEntity;
    }
    CAIDefender& Chief() { return m_General.GetDefendChief(); }
    // A finished building the general holds in its class record.
    CEntity* Building(const char* pszType, float x, float y)
    {
        CEntity* pBuilding = Spawn(pszType, x, y);
        // Set by hand, as nothing is constructed here. Without efBUILT the chief treats a barracks
        // as missing, which the test on refused workers relies on.
        pBuilding->m_dwEntityFlags |= efBUILT;
        m_General.GetClassEntities(pBuilding->GetUnitClass()).Add(pBuilding);
        return pBuilding;
    }
    // Idle workers of a resource chief; with cnNONDEFINE of no chief.
    std::vector<CEntity*> Workers(int nCount, int nChief = cnLUMBERCHIEF)
    {
        std::vector<CEntity*> apWorkers;
        for (int i = 0; i < nCount; ++i)
        {
            // Workers of one call stand 2 apart in x, and each chief number has a row of its own,
            // 3 apart in y. For a chief number of 1 the row would lie at 100 - 10 - 3 = 87.
            CEntity* pWorker =
                Spawn("Aldor_Worker", TOWN_X + 2.0f * float(i), TOWN_Y - 10.0f - 3.0f * float(nChief));
            // The class record stores the chief's number beside the worker. It has to agree with
            // the list the worker is added to below, or the general and the chief would disagree
            // on who leads it.
            m_General.GetClassEntities(ucWORKER).AddWithValue(pWorker, nChief);
            // The qualified call goes straight to the base class and skips any override, so the
            // worker is listed without a resource chief's own rules. Where there is no chief, the
            // worker stays in the class record only.
            if (CAICommander* pChief = m_General.GetChief(nChief))
                pChief->CAICommander::AddUnit(pWorker);
            apWorkers.push_back(pWorker);
        }
        return apWorkers;
    }
    // Units of the three resource chiefs.
    int ProviderUnits()
    {
        return m_General.GetChief(cnLUMBERCHIEF)->GetUnitCount() +
               m_General.GetChief(cnSTONECHIEF)->GetUnitCount() +
               m_General.GetChief(cnIRONCHIEF)->GetUnitCount();
    }
    static bool Has(CEntity* pUnit, int nOrder)
    {
        // A unit without an AI counts as having no order, so buildings and the like can be passed
        // too.
        return pUnit->GetAI() != nullptr && pUnit->GetAI()->HasOrder(nOrder);
    }

    CUnitTestGame m_Game;
    // Declared after m_Game and so destroyed before it: the general's lists go while the game
    // still exists.
    CAIGeneral m_General{PLAYER, 1};
    bool (*m_pfnOldReachable)(CEntity*, const SNavPoint&, CEntity*) = nullptr;
    std::vector<CEntity*> m_apSpawned;
};

TEST_F(Defender, ACustomOrderForThreeKeepersIsSuppliedOnceAndClosesOnTheThird)
{
    CEntity* pBarracks = Building("Aldor_Barracks", TOWN_X + 20.0f, TOWN_Y);
    ASSERT_EQ(pBarracks->GetUnitClass(), ucBARRACK_KEEPER);
    // Three workers go by the shares: two from wood, one from iron.
    Workers(3);
    Workers(1, cnIRONCHIEF);

    // The barracks and the workers are in place beforehand, so this one call both records the
    // order and sends the three workers. The last argument is the group number kept with the
    // order.
    Chief().AddMilitaryCustom(ucKEEPER, 3, 5);
    ASSERT_EQ(Chief().GetCustomOrderCount(), 1);
    const SMilitaryCustomOrder& order = Chief().GetCustomOrder(0);
    EXPECT_EQ(order.vecWorkers.GetSize(), 3);
    int nCode = 0;
    // Besides the count, the call fills nCode with the order a worker would be given, even when
    // none is missing.
    EXPECT_EQ(Chief().GetMissingWorkers(order, nCode), 0);
    EXPECT_EQ(nCode, tubCHANGE_PROFESSION);
    EXPECT_FALSE(Chief().NeedsWorkers()) << "three sent, none missing";
    for (int i = 0; i < order.vecWorkers.GetSize(); ++i)
        EXPECT_TRUE(Has(order.vecWorkers.GetAt(i), tubCHANGE_PROFESSION)) << i;
    // Three wood workers and one iron worker make four; three were sent to train, so one is left
    // with its chief.
    EXPECT_EQ(ProviderUnits(), 1);

    // A barracks finished again asks for no more.
    Chief().OnBuildingComplete(ucBARRACK_KEEPER, pBarracks);
    EXPECT_EQ(Chief().GetCustomOrder(0).vecWorkers.GetSize(), 3);

    // Two trainees become Keepers; a third Keeper is handed to the chief.
    for (int i = 0; i < 2; ++i)
    {
        CEntity* pKnight = Spawn("Aldor_Knight", TOWN_X + 30.0f, TOWN_Y + 3.0f * float(i));
        // The knight is passed with ucWORKER as its former class, which is how a finished change
        // of profession reaches the chief. Each such call raises nDone by one, here to 1 and then
        // 2.
        Chief().OnEntityRemoved(pKnight, ucWORKER);
        ASSERT_EQ(Chief().GetCustomOrderCount(), 1);
        EXPECT_EQ(Chief().GetCustomOrder(0).nDone, i + 1);
    }
    CEntity* pThird = Spawn("Aldor_Knight", TOWN_X + 30.0f, TOWN_Y + 9.0f);
    // The last Keeper comes by the other route, AddUnit. It still counts towards the order, making
    // 3 of 3, and also joins the chief's units.
    EXPECT_TRUE(Chief().AddUnit(pThird));
    EXPECT_EQ(Chief().GetCustomOrderCount(), 0) << "the third Keeper closes the order";
    EXPECT_GE(Chief().GetUnits().Find(pThird), 0);
}

TEST_F(Defender, AnOrderWithoutItsBuildingAsksForItOnce)
{
    Chief().AddMilitaryCustom(ucSHOOTER, 2, -1);
    Chief().AddMilitaryCustom(ucSHOOTER, 1, -1);
    // Both orders need the same kind of barracks. The second finds the request already with the
    // build chief and adds none, though both custom orders stay open.
    EXPECT_EQ(m_General.GetBuildChief().CountOrdersOfClass(ucBARRACK_SHOOTER), 1);
    EXPECT_EQ(Chief().GetCustomOrderCount(), 2);
    // Classes without a training building, and empty counts, are no orders.
    const int anRefused[][2] = {
        {ucWORKER, 1}, {ucSTATIONARYARTILLERY, 1}, {ucNONE, 1}, {ucKEEPER, 0}, {ucKEEPER, -3}};
    // Each pair is a class and a count. None may add an entry, so the total below stays at the two
    // orders made before.
    for (const auto& refused : anRefused)
        Chief().AddMilitaryCustom(refused[0], refused[1], -1);
    EXPECT_EQ(Chief().GetCustomOrderCount(), 2);
}

TEST_F(Defender, AGateGetsOneKeeperAndATowerADriverAndTwoGunners)
{
    struct SCase
    {
        const char* pszHost;
        int nHosts;
        std::vector<int> anOrders; // the order of each crew member, in list order
    };
    const SCase aCases[] = {
        {"TestKeptGate", 1, {tubIN_WORKHOUSE}},
        {"TestGunnerTower", 1, {tubIN_DRIVE_PLACE, tubIN_GUNNER_PASSIVE, tubIN_GUNNER_PASSIVE}},
        // The skirmish town's own: the gate's work place, the light tower's two loopholes.
        {"Aldor_Gate", 1, {tubIN_WORKHOUSE}},
        {"Aldor_LightTower", 1, {tubIN_GUNNER_PASSIVE, tubIN_GUNNER_PASSIVE}},
        // A factory run from its work place; a barracks without one is no host.
        {"Aldor_Workshop", 1, {tubIN_WORKHOUSE}},
        {"Aldor_Barracks", 0, {}},
        {"Aldor_House", 0, {}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszHost);
        // The hosts, crews and workers of the previous case must go, or index 0 would still be the
        // old host and the count of remaining workers would be off.
        m_General.Clear();
        Workers(5);
        Workers(1, cnIRONCHIEF);
        CEntity* pHost = Building(c.pszHost, TOWN_X + 25.0f, TOWN_Y + 5.0f);
        Chief().AddCrewHost(pHost);
        Chief().AddCrewHost(pHost); // a host is listed once
        // Two calls with the same building must leave one entry; for a building without crew
        // places the list stays empty.
        ASSERT_EQ(Chief().GetCrewHosts().GetSize(), c.nHosts);
        if (c.nHosts == 0)
            continue;
        // Crew lists run parallel to the host list, so index 0 is the crew of the only host.
        const CEntityVector& crew = Chief().GetCrewList(0);
        ASSERT_EQ(crew.GetSize(), int(c.anOrders.size()));
        for (int i = 0; i < crew.GetSize(); ++i)
            EXPECT_TRUE(Has(crew.GetAt(i), c.anOrders[size_t(i)])) << "crew member " << i;
        // Six workers were made for this case. The gunner tower takes three and leaves 3; a gate
        // takes one and leaves 5.
        EXPECT_EQ(ProviderUnits(), 6 - crew.GetSize());
        EXPECT_FALSE(Chief().NeedsWorkers());
    }
}

TEST_F(Defender, WorkersAreRefusedWhileOrdersArePendingAndWithoutAFinishedBarracks)
{
    // These workers belong to no resource chief, so the chief cannot fetch them itself; they come
    // in only through AddUnit.
    const std::vector<CEntity*> apWorkers = Workers(2, cnNONDEFINE);
    // No barracks: a worker free to take a tool is of no use to the leaders.
    EXPECT_FALSE(Chief().AddUnit(apWorkers[0]));
    EXPECT_FALSE(Chief().WantsUnits());

    CEntity* pBarracks = Building("Aldor_Barracks", TOWN_X + 20.0f, TOWN_Y);
    EXPECT_TRUE(Chief().WantsUnits());
    EXPECT_TRUE(Chief().AddUnit(apWorkers[0])) << "the Protector trains Keepers now";
    // An accepted worker goes on to one of the chief's leaders, here the Protector, which is where
    // the gate will find it later.
    EXPECT_TRUE(Chief().GetProtector().IsMine(apWorkers[0], ucWORKER));

    // An unfinished barracks is no barracks.
    pBarracks->m_dwEntityFlags &= ~efBUILT;
    EXPECT_FALSE(Chief().AddUnit(apWorkers[1]));
    pBarracks->m_dwEntityFlags |= efBUILT;

    // With a custom order pending only a crew host takes a worker. A new host first takes the
    // Protector's idle workers.
    Chief().AddMilitaryCustom(ucSHOOTER, 1, -1);
    ASSERT_EQ(Chief().GetCustomOrderCount(), 1);
    EXPECT_FALSE(Chief().AddUnit(apWorkers[1]));
    // The gate has one place and takes worker 0 from the Protector. With the gate full and the
    // order still pending, worker 1 is refused again.
    Chief().AddCrewHost(Building("TestKeptGate", TOWN_X - 20.0f, TOWN_Y));
    ASSERT_EQ(Chief().GetCrewHosts().GetSize(), 1);
    EXPECT_GE(Chief().GetCrewList(0).Find(apWorkers[0]), 0);
    EXPECT_FALSE(Chief().GetProtector().IsMine(apWorkers[0], ucWORKER));
    EXPECT_FALSE(Chief().AddUnit(apWorkers[1])) << "the gate has its keeper";
    // By now worker 0 is in the first gate and worker 1 belongs to nobody, so the second gate
    // starts without a crew. That open place makes NeedsWorkers true and lets AddUnit accept
    // worker 1.
    Chief().AddCrewHost(Building("TestKeptGate", TOWN_X - 20.0f, TOWN_Y + 10.0f));
    ASSERT_EQ(Chief().GetCrewHosts().GetSize(), 2);
    EXPECT_EQ(Chief().GetCrewList(1).GetSize(), 0) << "no idle worker anywhere";
    EXPECT_TRUE(Chief().NeedsWorkers());
    EXPECT_TRUE(Chief().AddUnit(apWorkers[1]));
    EXPECT_GE(Chief().GetCrewList(1).Find(apWorkers[1]), 0);
    EXPECT_TRUE(Has(apWorkers[1], tubIN_WORKHOUSE));

    // A disabled chief takes nothing.
    Chief().SetDisabled(true);
    CEntity* pKnight = Spawn("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f);
    EXPECT_FALSE(Chief().AddUnit(pKnight));
    Chief().SetDisabled(false);
    // The same knight is accepted once the flag is off, so the refusal came from the flag and not
    // from the unit.
    EXPECT_TRUE(Chief().AddUnit(pKnight));
}

TEST_F(Defender, AnIdleUnitNoLeaderHoldsIsHandedBackAtTheNextUpdate)
{
    CEntity* pWorker = Workers(1)[0];
    // The wood chief has to let go first, otherwise the worker would be on two chiefs' lists at
    // once.
    m_General.GetChief(cnLUMBERCHIEF)->ReleaseUnit(pWorker);
    m_General.GetClassEntities(ucWORKER).SetValue(pWorker, cnDEFENDCHIEF);
    // The base version lists the worker without offering it to the Protector or a crew. That is
    // the state under test: held by the chief but by none of its leaders.
    Chief().CAICommander::AddUnit(pWorker);
    // Puts the worker in an idle behaviour, the other condition for being handed back.
    pWorker->GetAI()->m_tubBehaviour = tubPATROL_STAY;
    Chief().Update();
    EXPECT_LT(Chief().GetUnits().Find(pWorker), 0);
    // Either result will do: the general may pass the worker to another chief at once or keep it
    // among its free units.
    EXPECT_TRUE(m_General.GetUnitChief(pWorker) != cnDEFENDCHIEF ||
                m_General.GetFreeUnits().Find(pWorker) >= 0);
}

TEST_F(Defender, AUnitTheGeneralLetsGoLeavesEveryListOfTheChief)
{
    CEntity* pKnight = Spawn("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f);
    ASSERT_TRUE(Chief().AddUnit(pKnight));
    CEntity* pKeeper = Workers(1)[0];
    Chief().AddCrewHost(Building("TestKeptGate", TOWN_X - 20.0f, TOWN_Y));
    // Find gives 0, the first place in the crew: the wood worker was fetched when the gate was
    // added.
    ASSERT_EQ(Chief().GetCrewList(0).Find(pKeeper), 0);
    for (CEntity* pUnit : {pKnight, pKeeper})
    {
        // The owner changes before the release, because the general looks at it when deciding
        // whether the unit joins its free list.
        pUnit->m_nOwner = PLAYER + 1; // captured
        Chief().ReleaseUnit(pUnit);
        EXPECT_LT(Chief().GetUnits().Find(pUnit), 0);
        EXPECT_FALSE(Chief().GetProtector().IsMine(pUnit, ucNONE));
        EXPECT_LT(m_General.GetFreeUnits().Find(pUnit), 0) << "another player's unit is nobody's here";
    }
    // The gate is still a host, so its crew list can still be read at index 0; only the keeper has
    // left it.
    EXPECT_EQ(Chief().GetCrewList(0).GetSize(), 0);
}

// The assault order's target; false when the unit has none.
bool AssaultTarget(CEntity* pUnit, SNavPoint& target)
{
    const COrderQueue& orders = pUnit->GetAI()->GetOrders();
    // The whole queue is searched, since the assault need not be the first order. The first match
    // wins, and target is left untouched when there is none.
    for (int i = 0; i < orders.GetSize(); ++i)
        if (orders[i].m_tub == tubASSAULT)
        {
            target = orders[i].m_Target;
            return true;
        }
    return false;
}

TEST_F(Defender, AGuardGoesBeyondTheTownsEdgeThirtyDegreesOnFromItsBearing)
{
    // Guard points lie on a circle 15 beyond the town's radius, however near the unit stood.
    const float fRadius = m_General.GetBuildChief().GetTownRadius() + 15.0f;
    struct SCase
    {
        float fBearing; // degrees from +x at the town
        float fExpected;
    };
    // The last two cases cover a negative bearing and one that passes 180 degrees: 170 + 30 = 200,
    // the same direction as -160.
    const SCase aCases[] = {{0.0f, 30.0f}, {90.0f, 120.0f}, {-135.0f, -105.0f}, {170.0f, 200.0f}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.fBearing);
        const float fIn = c.fBearing * 3.14159265f / 180.0f;
        CEntity* pKnight =
            Spawn("Aldor_Knight", TOWN_X + 20.0f * std::cos(fIn), TOWN_Y + 20.0f * std::sin(fIn));
        // A knight at bearing 90 stands at (100, 120). Its point is at bearing 120, so with radius
        // r the target is about (100 - 0.5r, 100 + 0.87r).
        Chief().SendToGuardPoint(pKnight);
        SNavPoint target;
        ASSERT_TRUE(AssaultTarget(pKnight, target));
        const float fOut = c.fExpected * 3.14159265f / 180.0f;
        EXPECT_NEAR(target.x, TOWN_X + fRadius * std::cos(fOut), 0.01f);
        EXPECT_NEAR(target.y, TOWN_Y + fRadius * std::sin(fOut), 0.01f);
    }

    // Units the general may not lead, harvesters, and a chief held back get no order.
    CEntity* pCalm = Spawn("Aldor_Knight", TOWN_X + 20.0f, TOWN_Y);
    pCalm->GetAI()->m_bCalm = 1;
    CEntity* pKept = Spawn("Aldor_Knight", TOWN_X + 20.0f, TOWN_Y + 2.0f);
    pKept->GetAI()->m_bDisableGeneral = 1;
    CEntity* pWorker = Spawn("Aldor_Worker", TOWN_X + 20.0f, TOWN_Y + 4.0f);
    CEntity* pHeld = Spawn("Aldor_Knight", TOWN_X + 20.0f, TOWN_Y + 6.0f);
    for (CEntity* pUnit : {pCalm, pKept, pWorker})
        Chief().SendToGuardPoint(pUnit);
    // The chief is held back only for pHeld. The three units before it were passed to an active
    // chief, so their own state is what kept them from an order.
    Chief().SetDisabled(true);
    Chief().SendToGuardPoint(pHeld);
    Chief().SetDisabled(false);
    for (CEntity* pUnit : {pCalm, pKept, pWorker, pHeld})
    {
        SNavPoint target;
        EXPECT_FALSE(AssaultTarget(pUnit, target)) << pUnit->GetDescription()->m_strType.GetString();
    }
}

// The section's bytes.
std::string ReadAll(const std::string& sPath)
{
    std::string sBytes;
    std::FILE* pFile = std::fopen(sPath.c_str(), "rb");
    if (pFile == nullptr)
        return sBytes;
    char buffer[256];
    // fread returns fewer bytes for the last block, so only n are appended; 0 ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0;)
        sBytes.append(buffer, n);
    std::fclose(pFile);
    return sBytes;
}

// Where the nth (from 0) marker of the name starts; npos when there are fewer.
size_t FindMarker(const std::string& sBytes, const char* pszName, int nNth, size_t nFrom = 0)
{
    const uint32_t dwMarker = SectionMarker(pszName);
    // The marker is compared as its four bytes in memory, which also finds it where it is not
    // aligned.
    const std::string sMarker(reinterpret_cast<const char*>(&dwMarker), 4);
    size_t nAt = sBytes.find(sMarker, nFrom);
    // Each further search starts 4 bytes on, just past the marker found, so the same one is not
    // counted twice.
    for (int i = 0; i < nNth && nAt != std::string::npos; ++i)
        nAt = sBytes.find(sMarker, nAt + 4);
    return nAt;
}

// Overwrites four bytes in place and keeps the length, so the fields after it do not move. The
// caller must leave room for four bytes at nAt.
void PutInt(std::string& sBytes, size_t nAt, int32_t nValue)
{
    std::memcpy(sBytes.data() + nAt, &nValue, 4);
}

bool IsEmpty(CAIDefender& chief)
{
    // Covers the chief's own lists and those of both leaders. The disabled flag is not part of it.
    return chief.GetUnitCount() == 0 && chief.GetCustomOrderCount() == 0 &&
           chief.GetCrewHosts().GetSize() == 0 && chief.GetProtector().GetWorkers().GetSize() == 0 &&
           chief.GetProtector().GetWarriors().GetSize() == 0 &&
           chief.GetAttacker().GetWarriors().GetSize() == 0;
}

TEST_F(Defender, TheSectionRoundTripsAndADamagedOneLeavesEmptyLists)
{
    Building("Aldor_Barracks", TOWN_X + 20.0f, TOWN_Y);
    Workers(5);
    Workers(1, cnIRONCHIEF);
    CEntity* pTrainee = Workers(1, cnNONDEFINE)[0];
    // A crewed tower, a trainee of the Protector heading for Keepers, a warrior, an open order.
    Chief().AddCrewHost(Building("TestGunnerTower", TOWN_X + 25.0f, TOWN_Y + 5.0f));
    ASSERT_TRUE(Chief().AddUnit(pTrainee));
    // Starts the trainee on its way to becoming a Keeper, the target class that is read back from
    // the copy below.
    ASSERT_TRUE(Chief().GetProtector().TakeWorker(pTrainee));
    ASSERT_TRUE(Chief().AddUnit(Spawn("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f)));
    // Comes after the trainee was added, because a chief with an order pending refuses workers.
    // The tower has taken three of the six by then, so two are still there for this order.
    Chief().AddMilitaryCustom(ucKEEPER, 2, 7);
    // Set last, as a disabled chief accepts no units. The flag has to come back from the file as
    // well.
    Chief().SetDisabled(true);
    ASSERT_EQ(Chief().GetCustomOrder(0).vecWorkers.GetSize(), 2);
    ASSERT_EQ(Chief().GetCrewList(0).GetSize(), 3);

    // Saved references name positions in the game's list of saved objects.
    for (CEntity* pEntity : m_apSpawned)
        m_Game.m_pApp->m_SaveObjects.Add(pEntity);
    // Done once all entities are in the list, so that each one has its position before anything is
    // saved.
    m_Game.m_pApp->IndexSaveObjects();
    CTempFolder folder;
    const std::string sFirst = folder / "first.sav", sSecond = folder / "second.sav";
    {
        CBinaryFile file(sFirst.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(Chief().SaveLoad(&m_General, file, true));
    }
    // A second general for the same player, so whatever the checks below find in its chief can
    // only have come from the file.
    CAIGeneral loaded(PLAYER, 1);
    {
        CBinaryFile file(sFirst.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.GetDefendChief().SaveLoad(&loaded, file, false));
    }
    CAIDefender& copy = loaded.GetDefendChief();
    EXPECT_TRUE(copy.IsDisabled());
    ASSERT_EQ(copy.GetCustomOrderCount(), 1);
    EXPECT_EQ(copy.GetCustomOrder(0).nGroup, 7);
    EXPECT_EQ(copy.GetCustomOrder(0).vecWorkers.GetSize(), 2);
    ASSERT_EQ(copy.GetCrewHosts().GetSize(), 1);
    EXPECT_EQ(copy.GetCrewList(0).GetSize(), 3);
    ASSERT_EQ(copy.GetProtector().GetWorkers().GetSize(), 1);
    EXPECT_EQ(copy.GetProtector().GetWorkerTarget(0), ucKEEPER);
    EXPECT_EQ(copy.GetProtector().GetWarriors().GetSize(), 1);
    {
        CBinaryFile file(sSecond.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(copy.SaveLoad(&loaded, file, true));
    }
    const std::string sBytes = ReadAll(sFirst);
    // Saving the copy must give the same bytes. This also catches a field that is lost or changed
    // on loading but has no check of its own above.
    EXPECT_TRUE(sBytes == ReadAll(sSecond));
    loaded.Clear();

    // Every cut fails and leaves the chief empty.
    const std::string sDamaged = folder / "damaged.sav";
    // Starts at an empty file and stops one byte short of the full section, which would load. A
    // late cut comes after whole lists were read, and those must be dropped again too.
    for (size_t nCut = 0; nCut < sBytes.size(); ++nCut)
    {
        folder.Write("damaged.sav", sBytes.substr(0, nCut));
        CAIGeneral fresh(PLAYER, 1);
        CBinaryFile file(sDamaged.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(fresh.GetDefendChief().SaveLoad(&fresh, file, false)) << nCut;
        EXPECT_TRUE(IsEmpty(fresh.GetDefendChief())) << nCut;
        fresh.Clear();
    }

    // Counts past the bytes left or the maximum, classes no order or trainee can have.
    const size_t nOrders = FindMarker(sBytes, "CAICommander", 1) + 4 + 1;
    // The search for the SaveLoad marker begins at the third CEntityDataVector marker. The
    // trainee's target class lies 20 bytes from where that SaveLoad marker starts.
    const size_t nValues = FindMarker(sBytes, "SaveLoad", 0, FindMarker(sBytes, "CEntityDataVector", 2)) + 20;
    ASSERT_LT(nValues, sBytes.size());
    struct SPatch
    {
        const char* pszWhat;
        size_t nAt;
        int32_t nValue;
    };
    // The first order follows its count in 4-byte fields: class at +4, count at +8 and number done
    // at +16. The saved order asks for 2, so writing 2 as done describes an order that should
    // already be closed.
    const SPatch aPatches[] = {
        {"order count past the maximum", nOrders, CAIDefender::MAX_SAVED_ENTRIES + 1},
        {"order count past the bytes left", nOrders, 500},
        {"negative order count", nOrders, -1},
        {"order class 26", nOrders + 4, ucSTATIONARYARTILLERY},
        {"order class 37", nOrders + 4, ucNONE},
        {"order count 0", nOrders + 8, 0},
        {"order already done", nOrders + 16, 2},
        {"trainee heading for class 5", nValues, ucBLACKSMITH},
        {"trainee heading for class 38", nValues, 38},
    };
    for (const SPatch& patch : aPatches)
    {
        // Each patch starts from the sound bytes again, so just one value is wrong at a time and a
        // refusal belongs to that value.
        std::string sPatched = sBytes;
        PutInt(sPatched, patch.nAt, patch.nValue);
        folder.Write("damaged.sav", sPatched);
        CAIGeneral fresh(PLAYER, 1);
        CBinaryFile file(sDamaged.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(fresh.GetDefendChief().SaveLoad(&fresh, file, false)) << patch.pszWhat;
        EXPECT_TRUE(IsEmpty(fresh.GetDefendChief())) << patch.pszWhat;
        fresh.Clear();
    }
}

} // namespace
