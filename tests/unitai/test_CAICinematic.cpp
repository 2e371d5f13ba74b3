// The unit AI object: behaviour codes and the order record, a new AI's defaults, gears and the speed
// of a behaviour, forces and turret order, upgrades, the refusal of a brainless type, and the saved
// record (round trips of real units, old records, damaged records).

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "platform/TempFolder.h"
#include "support/TestAITables.h"
#include "support/UnitTestGame.h"
#include "support/WorldLinksRelay.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "unitai/COrderQueue.h"
#include "unitai/SAIOrder.h"
#include "unitai/SavedArrays.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CForceTable.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Forces and brains of the tests: two turrets whose powers differ, one and three gears.
constexpr const char* TEST_FORCES = R"(
Force { ID = "Blade"  Type = "SideBySide"  ForcePowerMax = "10"  ForcePowerMin = "10"  RechargeTime = "1" }
Force { ID = "Bolt"  Type = "Shot"  ForcePowerMax = "40"  ForcePowerMin = "40"  RechargeTime = "1" }
Force { ID = "Mend"  Type = "SideBySide"  ForcePowerMax = "-6"  ForcePowerMin = "-6"  RechargeTime = "2" }
)";
// "Twin" has three gears and three turrets, one of them listing a switched-off weapon and a weapon
// naming no force. "Post" has a single gear and no turret. Tests copy these brains and drop gears
// to reach the smaller cases, so changing a number here changes the expected speeds, powers and
// times further down.
constexpr const char* TEST_BRAINS = R"(
Brain
{
    AI = "Twin"
    SpeedInfo { Speed = "1"  Turn_speed = "90" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "60" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "4"  Turn_speed = "30" }
    AnimInfo { AnimSpeed = "1" }
    PersonalInfo { Speed = "1.5" }
    Acceleration = 2
    Braking = 0
    LandingTop { Name = "Hand"  WeaponInfo { Weapon = "Blade" } }
    LandingTop { Name = "Crush"  WeaponInfo { Weapon = "Bolt"  SwitchOn = 0 }  WeaponInfo { Weapon = "Nothing" } }
    LandingTop { Name = "Boom"  WeaponInfo { Weapon = "Mend" } }
    Turret { LandingTop = "Hand"  GunnerInfo { }  GunnerInfo { } }
    Turret { LandingTop = "Crush" }
    Turret { LandingTop = "Boom" }
}
Brain
{
    AI = "Post"
    SpeedInfo { Speed = "0"  Turn_speed = "0" }
    AnimInfo { AnimSpeed = "1" }
    Braking = 3
}
)";

// The fixture starts with the sample tables; a test that needs TEST_FORCES and TEST_BRAINS calls
// UseTestTables first. Save, Load and ListForSave work together: a record's entity references are
// resolved through the list, so it has to be filled before either direction runs.
class UnitAI : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(m_Game.Started());
        // Records are read as a saved game of today's form reads them: every feature bit set.
        m_Game.m_pApp->m_nLoadedVersion = 1 | 2 | 4 | 8;
    }
    // A switched-on slot's power: half the sum of the force's two powers over its recharge time.
    float Power(const char* pszForce)
    {
        // Reads m_Tables and not the running game, so UseTestTables must have run. With the test
        // forces: Blade (10 + 10) / 2 / 1 = 10, Bolt (40 + 40) / 2 / 1 = 40, Mend (-6 - 6) / 2 / 2
        // = -3. A missing force answers -1, which no force of these tables yields.
        const SForceParams* pForce = m_Tables.GetForce(m_Tables.FindForce(pszForce));
        return pForce != nullptr
                   ? (pForce->m_fPowerMax + pForce->m_fPowerMin) / 2.0f / pForce->m_fRechargeTime
                   : -1.0f;
    }
    void TearDown() override
    {
        // Runs after each test of the fixture, also after those that never swapped the tables,
        // listed an object or became a client.
        m_Tables.Restore();
        m_Game.m_pApp->ClearSaveObjects();
        // Undoes MakeClient, which one test calls to see the defaults of a client's AI.
        m_Game.MakeSinglePlayer();
    }

    // Puts the tables of the tests in place of the sample ones until the test ends.
    void UseTestTables() { ASSERT_TRUE(m_Tables.Use(TEST_FORCES, TEST_BRAINS)); }
    const SAIDescription& Brain(const char* pszName)
    {
        // Looks in the app's current table: a test brain after UseTestTables, otherwise a sample
        // one such as "Knight". The result refers to the table's own record, so a test that wants
        // to alter a brain copies it first.
        const SAIDescription* pBrain = m_Game.m_pApp->m_pAIDescriptions->FindDescription(pszName);
        EXPECT_NE(pBrain, nullptr) << pszName;
        return *pBrain;
    }

    std::string Path(const char* pszName) const { return m_Temp / pszName; }
    std::string Bytes(const char* pszName) const
    {
        // Binary mode keeps the bytes as written; text mode could translate line ends on Windows
        // and spoil the byte comparisons.
        std::ifstream in(Path(pszName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Save(CAICinematic& ai, const char* pszName = "ai.bin")
    {
        {
            // The inner scope closes the file before Bytes opens it again; otherwise the read
            // could miss data still in a buffer.
            CBinaryFile file(Path(pszName).c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(ai.SaveLoad(file, true));
        }
        return Bytes(pszName);
    }
    bool Load(CAICinematic& ai, const std::string& sBytes)
    {
        m_Temp.Write("load.bin", sBytes);
        CBinaryFile file(Path("load.bin").c_str(), CBinaryFile::OPEN_READ);
        // Success needs both a true result and a fully consumed file, so a loader that stops early
        // fails here just as one that reports an error.
        return ai.SaveLoad(file, false) && file.GetRemaining() == 0;
    }
    // The things a record may refer to, listed as a saved game lists them.
    void ListForSave(const std::vector<CEntity*>& aEntities)
    {
        // Replaces the former list instead of adding to it. The same list serves saving and
        // loading, which is why a loaded reference can be compared by pointer with the original
        // entity.
        m_Game.m_pApp->m_SaveObjects.RemoveAll();
        for (CEntity* pEntity : aEntities)
            m_Game.m_pApp->m_SaveObjects.Add(pEntity);
        // The index is built last, when the list holds all its entries.
        m_Game.m_pApp->IndexSaveObjects();
    }

    // Members are destroyed in reverse order, so the tables and the temporary folder go before the
    // game they were used with.
    CUnitTestGame m_Game;
    CTempFolder m_Temp;
    CTestAITables m_Tables;
};

TEST(BehaviourCodes, TargetKindsNamesAndGroups)
{
    const int aInternal[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 48, 49, 61};
    for (int nCode : aInternal)
        EXPECT_EQ(Behaviours::GetTarget(nCode), btINTERNAL) << nCode;
    for (int nCode : {16, 17, 57, 58})
        EXPECT_EQ(Behaviours::GetTarget(nCode), btNONE) << nCode;
    for (int nCode : {10, 18, 22, 23, 24, 25, 26, 33, 45, 55})
        EXPECT_EQ(Behaviours::GetTarget(nCode), btPLACE) << nCode;
    int nEntityCodes = 0;
    for (int nCode = 0; nCode < tubCOUNT; ++nCode)
        nEntityCodes += Behaviours::GetTarget(nCode) == btENTITY ? 1 : 0;
    // The entity kind is what remains of the 62 codes: 62 - 16 internal - 4 without target - 10
    // places = 32. A new code, or one that changes its kind, has to be reflected in these numbers.
    EXPECT_EQ(nEntityCodes, 62 - 16 - 4 - 10);
    // One code below and one above the range: both answer the internal kind.
    EXPECT_EQ(Behaviours::GetTarget(-1), btINTERNAL);
    EXPECT_EQ(Behaviours::GetTarget(62), btINTERNAL);

    EXPECT_STREQ(Behaviours::GetName(tubPATROL_STAY), "tubPATROL_STAY");
    EXPECT_STREQ(Behaviours::GetName(tubRETRIEVE_TO_BASE_POINT), "tubRETRIEVE_TO_BASE_POINT");
    EXPECT_STREQ(Behaviours::GetName(99), "tubUNKNOWN");

    // The loop runs from -1 to tubCOUNT inclusive, so it also checks one code outside the range on
    // each side; both groups must answer false there.
    for (int nCode = -1; nCode <= tubCOUNT; ++nCode)
    {
        const bool bInHost =
            nCode == 1 || nCode == 2 || nCode == 3 || nCode == 4 || nCode == 6 || nCode == 7 || nCode == 58;
        EXPECT_EQ(Behaviours::IsInHost(nCode), bInHost) << nCode;
        const bool bOnEnemy = nCode == 19 || nCode == 21 || nCode == 30 || nCode == 31 || nCode == 32 ||
                              nCode == 44 || nCode == 56 || nCode == 60;
        EXPECT_EQ(Behaviours::IsAllowedOnEnemy(nCode), bOnEnemy) << nCode;
    }
    // Each row is the entering code, the leaving code and the state they share: 34 enters state 1
    // and 35 leaves it.
    const int aPairs[][3] = {{34, 35, 1}, {36, 37, 2}, {40, 41, 3}, {46, 47, 4}, {50, 51, 6}, {52, 53, 7}};
    for (const auto& pair : aPairs)
    {
        EXPECT_EQ(Behaviours::GetEnteredState(pair[0]), pair[2]);
        EXPECT_EQ(Behaviours::GetLeftState(pair[1]), pair[2]);
    }
    EXPECT_EQ(Behaviours::GetLeftState(tubOUT_BERTH), tubIN_BERTH);
    // An attack enters nothing, and the answer is -1 because 0 and up could be taken for a state.
    EXPECT_EQ(Behaviours::GetEnteredState(tubKILL_HIM), -1);
}

TEST(AIOrder, AFreshRecordStandsGuardOnTheLandscape)
{
    const SAIOrder order;
    EXPECT_EQ(order.m_tub, tubPATROL_STAY);
    EXPECT_EQ(order.m_Target.x, 0.0f);
    EXPECT_EQ(order.m_Target.y, 0.0f);
    EXPECT_EQ(order.m_Target.z, 0.0f);
    EXPECT_EQ(order.m_Target.m_nOwner, -1);
    EXPECT_EQ(order.m_Target.m_nSurface, 0);
    EXPECT_EQ(order.m_pEntity, nullptr);
    EXPECT_EQ(order.m_pPatrolPoints, nullptr);
    EXPECT_EQ(order.m_nValue, 0);
    EXPECT_EQ(order.m_nExtra, 0);
    SAIOrder walk;
    // 270.5 has an exact float form, so the comparison may be exact: the angle has to come back
    // from the record unchanged.
    SetOrderAngle(walk, 270.5f);
    EXPECT_EQ(GetOrderAngle(walk), 270.5f);
}

TEST_F(UnitAI, PointListsSaveTheirWholeCapacityAndRefuseDamage)
{
    // The empty array gives the size of a record without any elements, the yardstick for the
    // difference below.
    CDynArray<SNavPoint> aEmpty(1), aPoints(10, 1);
    for (int i = 0; i < 3; ++i)
        aPoints.Add(SNavPoint(float(i), 2.0f, 3.0f));
    {
        CBinaryFile file(Path("empty.bin").c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(SavedArrays::SaveLoad(aEmpty, file, true));
    }
    {
        CBinaryFile file(Path("points.bin").c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(SavedArrays::SaveLoad(aPoints, file, true));
    }
    const std::string sPoints = Bytes("points.bin");
    // 200 bytes over a capacity of 10 is 20 bytes a point: three floats, the owner and the surface
    // at 4 bytes each. Writing just the 3 points in use would give 60.
    EXPECT_EQ(sPoints.size() - Bytes("empty.bin").size(), 200u) << "capacity 10 with 3 points";

    CDynArray<SNavPoint> aLoaded(1);
    // Loading has to replace this point: the size afterwards is 3, not 4.
    aLoaded.Add(SNavPoint(9.0f, 9.0f, 9.0f));
    {
        m_Temp.Write("in.bin", sPoints);
        CBinaryFile file(Path("in.bin").c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(SavedArrays::SaveLoad(aLoaded, file, false));
    }
    ASSERT_EQ(aLoaded.GetSize(), 3);
    EXPECT_EQ(aLoaded[2].x, 2.0f);
    EXPECT_EQ(aLoaded[1].m_nOwner, -1);

    // The presence word (after the marker, capacity, step and size) is 0 or 1; a cut list loads
    // nothing at all.
    std::string sBad = sPoints;
    // Marker, capacity, step and size take 4 bytes each, so the presence word starts at offset 16.
    // Changing its first byte from 1 to 2 makes the word neither of the two accepted values.
    sBad[16] = 2;
    // Besides the bad presence word: a record one byte short, and one cut at 30, which is 10 bytes
    // into the first point because the header ends at 20.
    for (const std::string& s : {sBad, sPoints.substr(0, sPoints.size() - 1), sPoints.substr(0, 30)})
    {
        m_Temp.Write("in.bin", s);
        CBinaryFile file(Path("in.bin").c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(SavedArrays::SaveLoad(aLoaded, file, false));
        // On the first pass the list still holds the 3 points loaded above, so this also shows
        // that a failed load drops the old content.
        EXPECT_EQ(aLoaded.GetSize(), 0);
    }
}

TEST_F(UnitAI, ANewAIGuardsAggressivelyAndAClientsStands)
{
    // Built without a unit, so these are the constructor's own defaults, before any brain or place
    // is applied.
    CAICinematic host(nullptr);
    EXPECT_EQ(host.m_tubBehaviour, tubPATROL_STAY);
    EXPECT_EQ(host.m_tubDefaultBehaviour, tubPATROL_STAY);
    EXPECT_EQ(host.m_nAggressiveMode, agAGGRESSIVE);
    EXPECT_EQ(host.m_nDescription, -1);
    EXPECT_EQ(host.GetAIDescription(), nullptr);
    EXPECT_EQ(host.m_fStayDirection, -1.0f);
    EXPECT_EQ(host.m_fWanderRange, 50.0f);
    EXPECT_EQ(host.m_fIdleNoticeTimer, 40.0f);
    EXPECT_EQ(host.m_vUp.z, 1.0f);
    EXPECT_EQ(host.m_nCustomFormationId, -1);
    EXPECT_EQ(host.m_ServerWalkTo.GetUnitState(), 1);
    EXPECT_EQ(host.m_ActionPoint.m_nOwner, -1);

    // Has to come before the next object is built: the constructor picks the default behaviour by
    // the game's role at that moment. The aggressive mode is the same for both roles.
    m_Game.MakeClient();
    CAICinematic client(nullptr);
    EXPECT_EQ(client.m_tubBehaviour, tubSIMPLE_STAY);
    EXPECT_EQ(client.m_tubDefaultBehaviour, tubSIMPLE_STAY);
    EXPECT_EQ(client.m_nAggressiveMode, agAGGRESSIVE);
}

TEST_F(UnitAI, GearsGiveTheSpeedsOfWalkRunAndFullSpeed)
{
    UseTestTables();
    CAICinematic twin(nullptr);
    twin.ApplyAIDescription(&Brain("Twin"));
    ASSERT_EQ(twin.GetSpeedLevelCount(), 3);
    // The brain's personal speed factor of 1.5 reaches the run and top speeds but not the walk:
    // gear 1 stays at 2, gear 2 becomes 4 x 1.5 = 6.
    EXPECT_EQ(twin.GetWalkSpeed(), 2.0f) << "gear 1 unscaled";
    EXPECT_EQ(twin.GetRunSpeed(), 4.0f * 1.5f) << "gear 2 of three, scaled";
    EXPECT_EQ(twin.GetMaxSpeed(), 4.0f * 1.5f);
    EXPECT_EQ(twin.GetTurnSpeed(1), 60.0f);
    // Gears count from 0 to 2 here, so 3 is the first index past the end and answers 0.
    EXPECT_EQ(twin.GetTurnSpeed(3), 0.0f) << "the gear count itself";
    // Acceleration 2: (4 x 1.5 - 1) / 2; Braking 0 is no rate, and no time.
    EXPECT_EQ(twin.m_fAcceleration, 2.0f);
    EXPECT_EQ(twin.m_fAccelTime, 2.5f);
    EXPECT_EQ(twin.m_fBraking, 0.0f);
    EXPECT_EQ(twin.m_fBrakingTime, -1.0f);

    // Two gears: run is gear 1 scaled, walk gear 1 unscaled.
    SAIDescription two = Brain("Twin");
    // A gear and its animations are removed as a pair, which keeps the two lists the same length.
    // The copy leaves the table's brain as it was.
    two.m_aGears.pop_back();
    two.m_aGearAnimations.pop_back();
    CAICinematic pair(nullptr);
    pair.ApplyAIDescription(&two);
    EXPECT_EQ(pair.GetWalkSpeed(), 2.0f);
    // With two gears both walk and run use gear 1: 2 for the walk, 2 x 1.5 = 3 for the run.
    EXPECT_EQ(pair.GetRunSpeed(), 3.0f);
    EXPECT_EQ(pair.GetMaxSpeed(), 3.0f);

    // One gear: no speeds at all, and the rates stay unset.
    CAICinematic post(nullptr);
    post.ApplyAIDescription(&Brain("Post"));
    EXPECT_EQ(post.GetSpeedLevelCount(), 1);
    // "Post" does name a braking of 3, yet the rate stays at -1: with one gear the rates are not
    // taken over at all. That differs from "Twin", whose named 0 is stored as 0.
    EXPECT_EQ(post.m_fBraking, -1.0f);
    EXPECT_EQ(post.m_fBrakingTime, -1.0f);
    EXPECT_EQ(post.m_fAcceleration, -1.0f);
    for (int nCode = 0; nCode < tubCOUNT; ++nCode)
        EXPECT_EQ(post.GetSpeedForBehaviour(nCode), 0.0f) << nCode;

    // No gears: no tables and no climb distance.
    SAIDescription none = Brain("Post");
    none.m_aGears.clear();
    none.m_aGearAnimations.clear();
    CAICinematic still(nullptr);
    still.ApplyAIDescription(&none);
    // Code that walks the gears must expect null tables, not tables of length 0.
    EXPECT_EQ(still.m_pSpeedGears, nullptr);
    EXPECT_EQ(still.m_pGearAnimations, nullptr);
    EXPECT_EQ(still.m_fClimbDistance, 0.0f);
}

TEST_F(UnitAI, TheSpeedOfABehaviourFollowsModeCodeLoadAndPhase)
{
    UseTestTables();
    CAICinematic ai(nullptr);
    ai.ApplyAIDescription(&Brain("Twin"));
    // The three speeds "Twin" can give: gear 0 unscaled, gear 1 unscaled, and gear 2 scaled, 4 x
    // 1.5 = 6. With three gears run and full speed are the same.
    const float fStand = 1.0f, fWalk = 2.0f, fFull = 6.0f;
    struct SCase
    {
        const char* m_pszName;
        int m_nSpeedMode;
        int m_nCode;
        int m_nHarvestPhase;
        float m_fSpeed;
    };
    // The first three rows set a fixed mode, which wins over the code: an attack walks and a guard
    // runs. In the automatic rows the code decides, and for a harvest the phase decides as well.
    const SCase aCases[] = {
        {"walk mode", smWALK, tubKILL_HIM, 0, fWalk},
        {"run mode", smRUN, tubPATROL_STAY, 0, fFull},
        {"full mode", smFULL, tubPATROL_PPM, 0, fFull},
        {"guard", smAUTO, tubPATROL_STAY, 0, fStand},
        {"stand", smAUTO, tubSIMPLE_STAY, 0, fStand},
        {"play at a place", smAUTO, tubPLAY_ANIMATION_POINT, 0, fStand},
        {"patrol", smAUTO, tubPATROL_PPM, 0, fWalk},
        {"harvest to the source", smAUTO, tubHARVEST, hpHARVEST, fFull},
        {"harvest to the storage", smAUTO, tubHARVEST, hpACCUMULATION, fWalk},
        {"repair", smAUTO, tubREPAIR, 0, fFull},
        {"into a factory", smAUTO, tubIN_FACTORY, 0, fFull},
        {"board without tools", smAUTO, tubIN_PASSENGER, 0, fFull},
        {"move", smAUTO, tubPATROL_TO_POINT, 0, fFull},
        {"attack", smAUTO, tubKILL_HIM, 0, fFull},
        {"retreat", smAUTO, tubRETRIEVE_TO_BASE_POINT, 0, fFull},
    };
    for (const SCase& c : aCases)
    {
        ai.m_nSpeedMode = c.m_nSpeedMode;
        // Set for each row, so that a harvest phase does not carry over into the next one.
        ai.m_HarvestPhase = c.m_nHarvestPhase;
        EXPECT_EQ(ai.GetSpeedForBehaviour(c.m_nCode), c.m_fSpeed) << c.m_pszName;
    }

    // Moving together: a move order walks; an in-host behaviour stands whatever the code.
    ai.m_nSpeedMode = smAUTO;
    ai.m_bSpeedTogether = 1;
    EXPECT_EQ(ai.GetSpeedForBehaviour(tubPATROL_TO_POINT), fWalk);
    EXPECT_EQ(ai.GetSpeedForBehaviour(tubASSAULT), fWalk);
    // Switched off again so that the standing speed below can come only from the current
    // behaviour.
    ai.m_bSpeedTogether = 0;
    // The behaviour the unit is in overrides the code asked about: an attack would give 6, but a
    // driver answers gear 0's speed, 1.
    ai.m_tubBehaviour = tubDRIVE;
    EXPECT_EQ(ai.GetSpeedForBehaviour(tubKILL_HIM), fStand);
}

TEST_F(UnitAI, TurretsAreBuiltFromTheBrainAndAStrongerOneMovesAhead)
{
    UseTestTables();
    CAICinematic ai(nullptr);
    const int nBlade = m_Tables.FindForce("Blade"), nBolt = m_Tables.FindForce("Bolt");
    ai.ApplyAIDescription(&Brain("Twin"));
    ai.m_nDescription = Brain("Twin").m_nIndex; // ApplyAIDescription keeps the table's index
    ai.InitTurrets();
    ASSERT_EQ(ai.GetTurretCount(), 3);
    // The weapon naming no force is left out; the switched-off bolt counts no power yet.
    EXPECT_EQ(ai.GetTurret(0)->GetSlotCount(), 1);
    // The one slot is the switched-off bolt; it is built and kept, so EnableForce can find it
    // later.
    EXPECT_EQ(ai.GetTurret(1)->GetSlotCount(), 1);
    EXPECT_EQ(ai.GetTurret(0)->GetPower(), Power("Blade"));
    EXPECT_EQ(ai.GetTurret(1)->GetPower(), 0.0f);
    // Mend's power is (-6 - 6) / 2 / 2 = -3, kept with its sign turned as a heal power of 3. The
    // unit's turret power checked below stays at the blade's 10, so healing is not part of that
    // sum.
    EXPECT_EQ(ai.GetTurret(2)->GetHealPower(), -Power("Mend")) << "a healing force counts as heal power";
    EXPECT_EQ(ai.GetGunnerPlaceCount(), 2);
    EXPECT_EQ(ai.m_fTurretPower, Power("Blade"));
    // Remembered to show that the sort moves the turret object itself; a pointer to a turret stays
    // good while its index changes.
    CAITurret* pCrush = ai.GetTurret(1);

    // An unknown force answers -1 and leaves both the order and the sum as they were.
    EXPECT_EQ(ai.EnableForce("Nope", true), -1);
    EXPECT_EQ(ai.GetTurret(1), pCrush);
    EXPECT_EQ(ai.m_fTurretPower, Power("Blade"));

    // The bolt's turret goes from 0 to 40 and passes the blade's 10, so the sum becomes 50. An
    // index taken before this call may name another turret after it.
    EXPECT_EQ(ai.EnableForce("Bolt", true), 3);
    EXPECT_EQ(ai.GetTurret(0), pCrush) << "the stronger turret moves before the weaker";
    EXPECT_EQ(ai.GetTurret(0)->GetPower(), Power("Bolt"));
    EXPECT_EQ(ai.m_fTurretPower, Power("Blade") + Power("Bolt"));
    EXPECT_EQ(ai.GetTurret(0)->GetSlot(0).m_Info.m_nWeapon, nBolt);

    // Switching the blade off drops its turret behind the healer (equal power: behind the others).
    EXPECT_EQ(ai.EnableForce("Blade", false), 3);
    // The order goes from bolt, blade, healer to bolt, healer, blade, and the sum falls from 50 to
    // the bolt's 40.
    EXPECT_EQ(ai.GetTurret(2)->GetSlot(0).m_Info.m_nWeapon, nBlade);
    EXPECT_EQ(ai.m_fTurretPower, Power("Bolt"));

    // A unit without turrets answers the force's index.
    CAICinematic bare(nullptr);
    // With no turret to switch, the answer is the place of "Bolt" in the force table, so a caller
    // can't read the result as a turret count.
    EXPECT_EQ(bare.EnableForce("Bolt", true), nBolt);
}

TEST_F(UnitAI, UpgradesChangeSpeedsRushPassengersBonusesAndWeapons)
{
    UseTestTables();
    CAICinematic ai(nullptr);
    ai.ApplyAIDescription(&Brain("Twin"));
    ai.InitTurrets();
    SUpgradeEffect upgrade;
    upgrade.m_nKind = ueSPEED;
    upgrade.m_strText = "2";
    upgrade.m_strText2 = "0.5";
    ai.ApplyUpgrade(upgrade);
    // Speed factors multiply: the brain's 1.5 times 2 gives 3, and the top gear then gives 4 x 3 =
    // 12. The turn factor starts at 1 and becomes 0.5.
    EXPECT_EQ(ai.m_Personal.m_fSpeedFactor, 3.0f);
    EXPECT_EQ(ai.m_Personal.m_fTurnFactor, 0.5f);
    EXPECT_EQ(ai.GetMaxSpeed(), 12.0f);

    // Each step starts from a fresh record, so that texts and numbers of the step before can't
    // take part in the next one.
    upgrade = SUpgradeEffect{};
    upgrade.m_nKind = ueRUSH;
    upgrade.m_fRushAddForce = 4.0f;
    upgrade.m_fRushLossValue = 0.25f;
    ai.ApplyUpgrade(upgrade);
    EXPECT_EQ(ai.m_Personal.m_fRushAddForce, 4.0f);
    EXPECT_EQ(ai.m_Personal.m_fRushLossValue, 0.25f);

    upgrade = SUpgradeEffect{};
    upgrade.m_nKind = ueADD_PASSENGER;
    upgrade.m_strText = "3";
    ai.ApplyUpgrade(upgrade);
    // Applied twice on purpose: passenger bonuses add up, 3 + 3 = 6, where an overwrite would
    // leave 3.
    ai.ApplyUpgrade(upgrade);
    EXPECT_EQ(ai.m_nPassengerBonus, 6);

    upgrade = SUpgradeEffect{};
    upgrade.m_nKind = ueRESOURCE;
    // Kinds 1, 2 and 3 go to wood, stone and iron. Kind 4 belongs to none of them, and its
    // addition of 40 must not show up in the three bonuses.
    for (int nResource : {1, 2, 3, 4})
    {
        upgrade.m_nResource = nResource;
        upgrade.m_nResourceAddition = 10 * nResource;
        ai.ApplyUpgrade(upgrade);
    }
    EXPECT_EQ(ai.m_Personal.m_nWoodBonus, 10);
    EXPECT_EQ(ai.m_Personal.m_nStoneBonus, 20);
    EXPECT_EQ(ai.m_Personal.m_nIronBonus, 30);

    upgrade = SUpgradeEffect{};
    upgrade.m_nKind = ueWEAPON_UPGRADE;
    // "Any" reaches the first slot of each turret, including the bolt, which is still switched
    // off.
    upgrade.m_strText = "Any";
    upgrade.m_fDist = 2.0f;
    upgrade.m_fForce = 5.0f;
    upgrade.m_fRechargeTime = 0.5f;
    upgrade.m_fFightSpeed = 1.0f;
    upgrade.m_nWeaponMeshSet = 1;
    ai.ApplyUpgrade(upgrade);
    for (int i = 0; i < ai.GetTurretCount(); ++i)
    {
        EXPECT_EQ(ai.GetTurret(i)->GetSlot(0).m_fDistanceFactor, 2.0f);
        EXPECT_EQ(ai.GetTurret(i)->GetSlot(0).m_fForceAddition, 5.0f);
    }

    upgrade = SUpgradeEffect{};
    upgrade.m_nKind = ueSWITCH_ON_WEAPON;
    upgrade.m_strText = "Bolt";
    ai.ApplyUpgrade(upgrade);
    // 10 + 40 = 50, the plain table powers: the weapon upgrade before it changed the slots' own
    // factors and additions but not the figure the turrets are weighed by.
    EXPECT_EQ(ai.m_fTurretPower, Power("Blade") + Power("Bolt"));

    // Kinds the unit AI does not handle change nothing.
    upgrade = SUpgradeEffect{};
    upgrade.m_nKind = ueADD_MAX_HP;
    // A number that would show as 106 in the passenger bonus if this kind were taken for that one.
    upgrade.m_strText = "100";
    ai.ApplyUpgrade(upgrade);
    EXPECT_EQ(ai.m_nPassengerBonus, 6);
    EXPECT_EQ(ai.m_fTurretPower, Power("Blade") + Power("Bolt"));
}

TEST_F(UnitAI, ATypeWhoseAINamesNoBrainIsNotMade)
{
    CUnitDescriptionManager* pTypes = m_Game.m_pApp->m_pUnitDescriptions;
    const int nType = pTypes->GetIndexByName("Aldor_Knight");
    ASSERT_GE(nType, 0);
    SUnitDescription* pType = const_cast<SUnitDescription*>(pTypes->GetDescription(nType));
    // A copy, not a reference: the next line overwrites the type's name and the copy is needed to
    // put it back. The type record is shared by the whole game.
    const CStr strAI = pType->m_strAI;
    pType->m_strAI = "Nobody";
    const int nThings = m_Game.m_pApp->m_pThingRegistry->GetCount();
    // EXPECT and not ASSERT, so that the test goes on and restores the brain's name even when this
    // check fails.
    EXPECT_EQ(m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f), nullptr);
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetCount(), nThings) << "nothing is left behind";
    pType->m_strAI = strAI;
    // The same spawn succeeds once the name is back, which shows that the missing brain was the
    // only reason for the refusal.
    EXPECT_NE(m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f), nullptr);
}

TEST_F(UnitAI, InitTakesTheBrainPlaceAndHeading)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 70.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic* pAI = pKnight->GetAICinematic();
    ASSERT_NE(pAI, nullptr);
    // Compares addresses: the AI refers to the table's own record and holds no copy, so the tables
    // must not be swapped while such a unit is in use.
    EXPECT_EQ(pAI->GetAIDescription(), &Brain("Knight"));
    EXPECT_EQ(pAI->m_Values.m_fVisibleRange, 30.0f);
    EXPECT_EQ(pAI->GetSpeedLevelCount(), 3);
    EXPECT_EQ(pAI->GetTurretCount(), static_cast<int>(Brain("Knight").m_aTurrets.size()));
    EXPECT_EQ(pAI->m_vHome.x, 60.0f);
    EXPECT_EQ(pAI->m_TargetPoint.y, 70.0f);
    EXPECT_EQ(pAI->m_TargetPoint.m_nOwner, -1);
    // An AI built without a unit has -1 here; after Init the heading is a real angle, 0 included
    // and 360 excluded.
    EXPECT_GE(pAI->m_fStayDirection, 0.0f);
    EXPECT_LT(pAI->m_fStayDirection, 360.0f);

    // The mass grows by 70 while a thing is carried; null is never an order's entity.
    const float fMass = pAI->GetMass();
    CEntity* pLoad = m_Game.Spawn("Aldor_Knight", 1, 65.0f, 70.0f);
    ASSERT_NE(pLoad, nullptr);
    // The field is a plain pointer that owns one reference, so the count is raised by hand before
    // the assignment. FreeReferences below gives it back and clears the field.
    pLoad->AddRef();
    pAI->m_pCarried = pLoad;
    EXPECT_EQ(pAI->GetMass(), fMass + 70.0f);
    EXPECT_FALSE(pAI->HasOrderOnEntity(nullptr));
    pAI->FreeReferences();
    EXPECT_EQ(pAI->m_pCarried, nullptr);
}

// Save, load into a fresh AI, save again: the same bytes; every cut of the record fails and leaks
// nothing.
TEST_F(UnitAI, EachSampleBrainRoundTripsByteForByte)
{
    std::vector<CEntity*> aUnits;
    for (const char* pszType : {"Aldor_Knight", "Aldor_Worker", "Aldor_Ram"})
    {
        // The list's size spaces the units: x is 60, 65 and 70.
        CEntity* pUnit = m_Game.Spawn(pszType, 1, 60.0f + 5.0f * aUnits.size(), 60.0f);
        ASSERT_NE(pUnit, nullptr) << pszType;
        ASSERT_NE(pUnit->GetAICinematic(), nullptr) << pszType;
        aUnits.push_back(pUnit);
    }
    // The knight is mid-patrol, holds its neighbours as enemies and carries a thing.
    CAICinematic& knight = *aUnits[0]->GetAICinematic();
    SAIOrder patrol;
    patrol.m_tub = tubPATROL_PPM;
    patrol.m_Target = SNavPoint(80.0f, 60.0f, 0.0f);
    // The point list is handed over with the order; the test does not delete it.
    patrol.m_pPatrolPoints = new CDynArray<SNavPoint>(1);
    patrol.m_pPatrolPoints->Add(SNavPoint(60.0f, 60.0f, 0.0f));
    patrol.m_pPatrolPoints->Add(SNavPoint(80.0f, 60.0f, 0.0f));
    ASSERT_GE(knight.m_aBehaviorPhase.Append(patrol), 0);
    SAIOrder attack;
    attack.m_tub = tubKILL_HIM;
    // The queue lets go of one reference for each order on an entity, so the one it will release
    // is taken first.
    aUnits[2]->AddRef();
    attack.m_pEntity = aUnits[2];
    ASSERT_GE(knight.m_aBehaviorPhase.Append(attack), 0);
    knight.m_aPatrolPoints.Add(SNavPoint(60.0f, 60.0f, 0.0f));
    knight.m_aPatrolPoints.Add(SNavPoint(80.0f, 60.0f, 0.0f));
    knight.m_nPatrolPoint = 1;
    knight.m_tubBehaviour = tubPATROL_PPM;
    knight.m_aEnemies.Add(aUnits[2]);
    knight.m_aPassengers.Add(aUnits[1]);
    aUnits[1]->AddRef();
    knight.m_pHost = aUnits[1];
    knight.m_abHeroNear[3] = 1;
    knight.SetCustomFormationPlace(1.5f, -2.0f);
    knight.SetCustomFormationID(4);
    // The knight's record refers to both other units, so all three are listed before the first
    // save.
    ListForSave(aUnits);

    for (CEntity* pUnit : aUnits)
    {
        CAICinematic& ai = *pUnit->GetAICinematic();
        const std::string sFirst = Save(ai, "first.bin");
        CAICinematic loaded(pUnit);
        ASSERT_TRUE(Load(loaded, sFirst)) << pUnit->GetDescription()->m_strType.GetString();
        // Comparing bytes catches any saved field the loader drops or alters, without naming the
        // fields one by one.
        EXPECT_EQ(Save(loaded, "second.bin"), sFirst) << pUnit->GetDescription()->m_strType.GetString();
        EXPECT_EQ(loaded.GetTurretCount(), ai.GetTurretCount());
        // Cuts at lengths 0, 3, 6 and so on. As 3 and 4 share no factor, they fall between 4-byte
        // values as well as inside them. The full length is never reached, so each of these loads
        // must fail.
        for (size_t n = 0; n < sFirst.size(); n += 3)
        {
            CAICinematic cut(pUnit);
            EXPECT_FALSE(Load(cut, sFirst.substr(0, n))) << n;
        }
        // The loaded AI took its own references to the listed units and has to give them back
        // before it goes.
        loaded.FreeReferences();
    }

    const std::string sKnight = Save(knight);
    CAICinematic loaded(aUnits[0]);
    ASSERT_TRUE(Load(loaded, sKnight));
    ASSERT_EQ(loaded.m_aBehaviorPhase.GetSize(), 2);
    ASSERT_NE(loaded.m_aBehaviorPhase[0].m_pPatrolPoints, nullptr);
    EXPECT_EQ(loaded.m_aBehaviorPhase[0].m_pPatrolPoints->GetSize(), 2);
    // The order's own point list is rebuilt from the record; it is separate from the AI's current
    // patrol points checked below.
    EXPECT_EQ((*loaded.m_aBehaviorPhase[0].m_pPatrolPoints)[1].x, 80.0f);
    EXPECT_EQ(loaded.m_aBehaviorPhase[1].m_pEntity, aUnits[2]);
    EXPECT_EQ(loaded.m_aPatrolPoints.GetSize(), 2);
    EXPECT_EQ(loaded.m_pHost, aUnits[1]);
    EXPECT_EQ(loaded.m_aEnemies.GetAt(0), aUnits[2]);
    EXPECT_EQ(loaded.m_abHeroNear[3], 1);
    EXPECT_EQ(loaded.GetCustomFormationID(), 4);
    loaded.FreeReferences();
    // Gives back the references put into the knight by hand above.
    knight.FreeReferences();
}

// A record written before the custom formation (bit 8) or the collision byte (bit 4) existed.
TEST_F(UnitAI, OldRecordsLackTheLaterFields)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    ai.SetCustomFormationPlace(3.0f, 4.0f);
    ai.SetCustomFormationID(2);
    ListForSave({pKnight});
    const std::string sNew = Save(ai);
    // The last 4 bytes are the closing marker; the 12 before them the formation fields.
    const std::string sOld = sNew.substr(0, sNew.size() - 16) + sNew.substr(sNew.size() - 4);

    // Static because a local class cannot use the automatic variables of the function around it.
    static int32_t s_nVersion = 0;
    struct SVersion : CWorldLinksRelay
    {
        int32_t GetLoadedVersion() override { return s_nVersion; }
    };
    // Held in an optional so that the relay can be taken away by reset at a chosen point, before
    // the function ends.
    std::optional<SVersion> version;
    version.emplace();
    s_nVersion = 1 | 2 | 4;
    CAICinematic loaded(pKnight);
    // Set to a value other than the default, so that the -1 below proves the load resets the field
    // and did not merely leave it alone.
    loaded.SetCustomFormationID(9);
    EXPECT_TRUE(Load(loaded, sOld));
    float fX = 1.0f, fY = 1.0f;
    loaded.GetCustomFormationPlace(fX, fY);
    EXPECT_EQ(fX, 0.0f);
    EXPECT_EQ(fY, 0.0f);
    EXPECT_EQ(loaded.GetCustomFormationID(), -1);
    // With bit 8 set the loader expects 12 formation bytes and a marker, 16 in all, but just 4
    // remain.
    s_nVersion = 1 | 2 | 4 | 8;
    CAICinematic wrong(pKnight);
    EXPECT_FALSE(Load(wrong, sOld)) << "a record that lacks the fields its bits announce";
    version.reset();
    loaded.FreeReferences();
}

TEST_F(UnitAI, DamagedRecordsAreRefused)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = *pKnight->GetAICinematic();
    ai.SetNewBehavior(tubPATROL_STAY, false);
    ListForSave({pKnight});
    const std::string sGood = Save(ai);
    // Works on a copy of the good record, so the cases do not affect one another. memcpy is used
    // because the offsets are not multiples of 4.
    auto patched = [&](size_t nAt, int32_t nValue)
    {
        std::string s = sGood;
        std::memcpy(&s[nAt], &nValue, 4);
        return s;
    };
    // Offsets: marker 4, ignore-border 1, speed mode 4, places 164, then the 4-byte values.
    constexpr size_t SPEED_MODE = 5;
    // 5 + 4 + 164 + 108 = 281, and the description index follows at 285. A field added before
    // these in the record shifts both, and the patches would then hit other values.
    constexpr size_t GEAR_COUNT = 5 + 4 + 164 + 4 * 27;
    constexpr size_t DESCRIPTION = GEAR_COUNT + 4;
    const struct
    {
        const char* m_pszName;
        std::string m_sBytes;
    } aCases[] = {
        {"speed mode 4", patched(SPEED_MODE, 4)},
        {"a negative gear count", patched(GEAR_COUNT, -1)},
        {"a description out of the table", patched(DESCRIPTION, 100000)},
        {"a wrong closing marker", sGood.substr(0, sGood.size() - 1) + "x"},
        {"bytes past the end", sGood + "x"},
    };
    for (const auto& c : aCases)
    {
        // A new object for each case, so that nothing a failed load left behind reaches the next
        // one.
        CAICinematic bad(pKnight);
        EXPECT_FALSE(Load(bad, c.m_sBytes)) << c.m_pszName;
        bad.FreeReferences();
    }
    // The unpatched record must load under the same conditions; otherwise the refusals above would
    // prove nothing about the damage.
    CAICinematic good(pKnight);
    EXPECT_TRUE(Load(good, sGood));
    good.FreeReferences();
}

TEST_F(UnitAI, AnOrderQueueReleasesItsEntitiesAndAFailedLoadLeavesItEmpty)
{
    CEntity* pTarget = m_Game.Spawn("Aldor_Knight", 1, 60.0f, 60.0f);
    ASSERT_NE(pTarget, nullptr);
    // The baseline for the counts below, taken before the queue holds anything.
    const int nRefs = pTarget->GetRefCount();
    {
        COrderQueue queue;
        SAIOrder order;
        order.m_tub = tubKILL_HIM;
        pTarget->AddRef();
        order.m_pEntity = pTarget;
        queue.Append(order);
        queue.Append(SAIOrder{});
        // Taking a record out hands it back unreleased; Clear lets every record go.
        queue.RemoveAt(0);
        EXPECT_EQ(pTarget->GetRefCount(), nRefs + 1);
        // No new reference is taken: the record removed above left its own to the caller, and the
        // local copy passes it back. It lands at index 1, behind the empty order.
        queue.Append(order);
        EXPECT_EQ(queue[1].m_pEntity, pTarget);
        queue.Clear();
        EXPECT_EQ(pTarget->GetRefCount(), nRefs);
        // Clear used up the earlier reference, so a further append needs a new one.
        pTarget->AddRef();
        queue.Append(order);

        ListForSave({pTarget});
        {
            CBinaryFile file(Path("queue.bin").c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(queue.SaveLoad(file, true));
        }
        const std::string sQueue = Bytes("queue.bin");
        COrderQueue loaded;
        // A record two bytes short, and a lone 4-byte word with nothing behind it; neither may
        // leave a partly filled queue.
        for (const std::string& s : {sQueue.substr(0, sQueue.size() - 2), std::string("\xff\xff\xff\x7f", 4)})
        {
            m_Temp.Write("in.bin", s);
            CBinaryFile file(Path("in.bin").c_str(), CBinaryFile::OPEN_READ);
            EXPECT_FALSE(loaded.SaveLoad(file, false));
            EXPECT_EQ(loaded.GetSize(), 0);
        }
        // The one extra reference is the first queue's own; anything the failed loads took on the
        // way has been given back.
        EXPECT_EQ(pTarget->GetRefCount(), nRefs + 1) << "a failed load keeps no reference";
    }
    // Checked after the block, when both queues are destroyed: the destructor releases what is
    // still queued, without a call to Clear.
    EXPECT_EQ(pTarget->GetRefCount(), nRefs);
}

} // namespace
