// The shipped AI tables beside the shipped unit table: they load without a notice and their names
// resolve against the unit table; in the started game, the console's clever test units bring one
// unit of every brain.

#include "app/CApp.h"
#include "core/CConsole.h"
#include "platform/TempFolder.h"
#include "support/SampleGameTables.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

class SampleAITables : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Tables.Loaded()); }
    const CAIDescriptionManager& AI() const { return m_Tables.AI(); }
    const CUnitDescriptionManager& Units() const { return m_Tables.Units(); }

    CSampleGameTables m_Tables;
};

} // namespace

TEST_F(SampleAITables, TheShippedTablesLoadWithoutANotice)
{
    static std::vector<std::string> s_aNotices;
    s_aNotices.clear();
    CAIDescriptionManager ai;
    ai.SetReport([](const char* pszText) { s_aNotices.emplace_back(pszText); });
    ai.Load();
    EXPECT_TRUE(s_aNotices.empty()) << s_aNotices.front();
    EXPECT_EQ(ai.GetForceCount(), AI().GetForceCount());
    EXPECT_EQ(ai.GetCount(), AI().GetCount());
}

TEST_F(SampleAITables, TheSampleBrainsAndForcesAreWhatTheirTypesNeed)
{
    // The missile force names the arrow type; the heal gives life back.
    const SForceParams* pArrow = AI().GetForce(AI().FindForce("ArrowShot"));
    ASSERT_NE(pArrow, nullptr);
    EXPECT_EQ(pArrow->m_nType, ftMISSILE);
    EXPECT_EQ(pArrow->m_nMissileType, Units().GetIndexByName("Arrow"));
    EXPECT_GE(pArrow->m_nMissileType, 0);
    const SForceParams* pHeal = AI().GetForce(AI().FindForce("Heal"));
    ASSERT_NE(pHeal, nullptr);
    EXPECT_LT(pHeal->m_fPowerMax, 0.0f);
    EXPECT_EQ(pHeal->m_aGoalQualities, std::vector<int32_t>{gqLIFE});
    EXPECT_EQ(AI().GetForce(AI().FindForce("Bolt"))->m_nType, ftSHOT);

    const SAIDescription* pKnight = AI().FindDescription("Knight");
    ASSERT_NE(pKnight, nullptr);
    EXPECT_EQ(pKnight->GetGearCount(), 3);
    ASSERT_EQ(pKnight->m_aActionSlots.size(), 1u);
    EXPECT_EQ(pKnight->m_aActionSlots[0].m_nSlot, asHAND);
    EXPECT_EQ(pKnight->m_aTurrets.size(), 1u);

    const SAIDescription* pWorker = AI().FindDescription("Worker");
    ASSERT_NE(pWorker, nullptr);
    ASSERT_EQ(pWorker->m_aResourceTools.size(), 3u);
    EXPECT_EQ(pWorker->m_aResourceTools[0].m_nResourceType, 1);
    EXPECT_GT(pWorker->m_fRepairSpeed, 0.0f);
    EXPECT_GT(pWorker->m_fBuildSpeed, 0.0f);

    const SAIDescription* pTower = AI().FindDescription("Tower");
    ASSERT_NE(pTower, nullptr);
    EXPECT_EQ(pTower->GetGearCount(), 0);
    EXPECT_NE(pTower->m_nDriverBone, 0);
    EXPECT_EQ(AI().GetCrewPlaceCount("Tower"), 3);

    const SAIDescription* pBalloon = AI().FindDescription("Balloon");
    ASSERT_NE(pBalloon, nullptr);
    EXPECT_EQ(pBalloon->m_bFlying, 1);
    EXPECT_EQ(pBalloon->m_fAltitude, 8.0f);

    const SAIDescription* pCart = AI().FindDescription("Cart");
    ASSERT_NE(pCart, nullptr);
    EXPECT_EQ(pCart->m_nPassengerPlaces, 4);
    EXPECT_EQ(Units().FindDescription("TestCart")->m_fMass, 600.0f);

    // The type without a brain names one the table lacks; the barracks moors two and makes carts.
    EXPECT_EQ(AI().FindDescription(Units().FindDescription("TestNoBrain")->m_strAI.GetView()), nullptr);
    const SUnitDescription* pBarracks = Units().FindDescription("Barracks");
    ASSERT_NE(pBarracks, nullptr);
    EXPECT_EQ(pBarracks->m_aBerths.size(), 2u);
    ASSERT_NE(pBarracks->m_pFactory, nullptr);
    EXPECT_EQ(pBarracks->m_pFactory->m_strProduction, CStr("TestCart"));
}

// Only a missile force looks its projectile up in the unit table; the names are exact.
TEST_F(SampleAITables, OnlyAMissileForceTakesItsProjectileType)
{
    CTempFolder temp;
    temp.Write("Force.dat", R"(
Force { ID = "Fired"  Type = "Missile"  NameMissile = "Arrow" }
Force { ID = "Shot"  Type = "Shot"  NameMissile = "Arrow" }
Force { ID = "Lower"  Type = "missile"  NameMissile = "Arrow" }
Force { ID = "Unknown"  Type = "Missile"  NameMissile = "arrow" }
)");
    CAIDescriptionManager ai;
    ai.SetReport(nullptr);
    ASSERT_TRUE(ai.LoadForces((temp / "Force.dat").c_str()));
    const int nArrow = Units().GetIndexByName("Arrow");
    ASSERT_GE(nArrow, 0);
    struct
    {
        const char* pszID;
        int nMissileType;
    } const aCases[] = {{"Fired", nArrow}, {"Shot", -1}, {"Lower", -1}, {"Unknown", -1}};
    for (const auto& c : aCases)
        EXPECT_EQ(ai.GetForce(ai.FindForce(c.pszID))->m_nMissileType, c.nMissileType) << c.pszID;
}

TEST(SampleAITablesInGame, CleverTestUnitsBringOneUnitOfEveryBrain)
{
    CUnitTestGame game;
    ASSERT_TRUE(game.Started());
    CApp& app = *game.m_pApp;
    const uint32_t nFirst = app.m_pThingRegistry->GetNextId();
    app.m_pConsole->Execute("Debug 1");
    app.m_pConsole->Execute("TestAllCleverUnits 1");
    std::map<std::string, int> brains;
    for (uint32_t nId = nFirst; nId < app.m_pThingRegistry->GetNextId(); ++nId)
    {
        const CEntity* pEntity = static_cast<const CEntity*>(app.m_pThingRegistry->FindEntity(nId));
        // A crewed machine stands unowned until its crew comes aboard, so owners are not asked;
        // the crews the machines and towers get are Workers of their own, not test units.
        if (pEntity == nullptr || pEntity->GetDescription() == nullptr ||
            (pEntity->GetAICinematic() != nullptr &&
             Behaviours::IsInHost(pEntity->GetAICinematic()->GetBehaviour())))
            continue;
        ++brains[pEntity->GetDescription()->m_strAI.GetString()];
    }
    for (const char* pszBrain :
         {"Worker", "Tower", "Balloon", "Cart", "Wolf", "Ram", "CrossBow", "Medic", "ArrowTower"})
        EXPECT_EQ(brains[pszBrain], 1) << pszBrain;
    EXPECT_EQ(brains["Knight"], 3) << "the knight, the rider and the hero";
}

// The fighters of the test battles: the knight draws a sword entity, the crossbowman has five heavy
// bolts besides his plain ones, the arrow tower shoots a spread missile from two loopholes without
// moving, and the wolf bites.
TEST_F(SampleAITables, TheCombatSamplesAreWhatTheBattlesNeed)
{
    const SAIDescription* pKnight = AI().FindDescription("Knight");
    ASSERT_NE(pKnight, nullptr);
    ASSERT_EQ(pKnight->m_aActionSlots.size(), 1u);
    const SAIActionSlot& hand = pKnight->m_aActionSlots[0];
    ASSERT_EQ(hand.m_aWeapons.size(), 1u);
    ASSERT_EQ(hand.m_aFireFrames.size(), 1u);
    const SAIWeaponInfo& sword = hand.m_aWeapons[0];
    EXPECT_EQ(sword.m_nWeapon, AI().FindForce("Sword"));
    EXPECT_EQ(sword.m_nWeaponEntity, Units().GetIndexByName("Sword"));
    EXPECT_GE(sword.m_nWeaponEntity, 0);
    EXPECT_NE(sword.m_nTakeAnimation, 0);
    EXPECT_NE(sword.m_nPutAnimation, 0);
    EXPECT_NE(sword.m_nTakeBone, sword.m_nWeaponEntityBone);

    const SAIDescription* pCrossBow = AI().FindDescription("CrossBow");
    ASSERT_NE(pCrossBow, nullptr);
    ASSERT_EQ(pCrossBow->m_aActionSlots.size(), 1u);
    const std::vector<SAIWeaponInfo>& aBows = pCrossBow->m_aActionSlots[0].m_aWeapons;
    ASSERT_EQ(aBows.size(), 2u);
    EXPECT_EQ(AI().GetForce(aBows[0].m_nWeapon)->m_nType, ftSHOT);
    EXPECT_EQ(aBows[0].m_nAmmoCapacity, -1);
    EXPECT_EQ(aBows[1].m_nWeapon, AI().FindForce("Bolts"));
    EXPECT_EQ(aBows[1].m_nAmmoCapacity, 5);

    const SAIDescription* pTower = AI().FindDescription("ArrowTower");
    ASSERT_NE(pTower, nullptr);
    EXPECT_EQ(pTower->GetGearCount(), 0);
    ASSERT_EQ(pTower->m_aActionSlots.size(), 1u);
    ASSERT_EQ(pTower->m_aActionSlots[0].m_aFireFrames.size(), 1u);
    EXPECT_EQ(pTower->m_aActionSlots[0].m_aFireFrames[0].m_aBarrels.size(), 2u);
    const SForceParams* pBow = AI().GetForce(pTower->m_aActionSlots[0].m_aWeapons[0].m_nWeapon);
    ASSERT_NE(pBow, nullptr);
    EXPECT_EQ(pBow->m_nType, ftMISSILE);
    EXPECT_EQ(pBow->m_nMissileType, Units().GetIndexByName("Arrow"));
    EXPECT_EQ(pBow->m_fDispersion, 10.0f);

    const SAIDescription* pMedic = AI().FindDescription("Medic");
    ASSERT_NE(pMedic, nullptr);
    EXPECT_LT(AI().GetForce(pMedic->m_aActionSlots[0].m_aWeapons[0].m_nWeapon)->m_fPowerMax, 0.0f);
    const SAIDescription* pWolf = AI().FindDescription("Wolf");
    ASSERT_NE(pWolf, nullptr);
    EXPECT_EQ(pWolf->m_nAnimalKind, akPREDATOR);
    EXPECT_GE(pWolf->GetGearCount(), 2);
    EXPECT_EQ(pWolf->m_aTurrets.size(), 1u);
}

// A computer player builds the first type of a class that its nation has, in table order, and its
// army leaders send workers there to be trained or to drive a machine out. So the first barracks
// of each class trains the soldier of that class, and the first workshop makes a machine that a
// worker crews: one that needs nobody is made for no player, paid for all the same.
TEST_F(SampleAITables, TheArmyBuildingsAComputerPlayerBuildsMakeWhatItsLeadersWish)
{
    constexpr int ALDOR = 1;
    const struct
    {
        int m_nBuilding;
        int m_nSoldier;
    } aCases[] = {{ucBARRACK_KEEPER, ucKEEPER},
                  {ucBARRACK_STRIKER, ucSTRIKER},
                  {ucBARRACK_SHOOTER, ucSHOOTER},
                  {ucFACTORY_RAM, ucRAM}};
    for (const auto& test : aCases)
    {
        SCOPED_TRACE(testing::Message() << "building class " << test.m_nBuilding);
        const SUnitDescription* pBuilding = nullptr;
        for (int i = 0; i < Units().GetCount() && pBuilding == nullptr; ++i)
        {
            const SUnitDescription* pType = Units().GetDescription(i);
            if (pType != nullptr && pType->m_nUnitClass == test.m_nBuilding && pType->m_nNational == ALDOR)
                pBuilding = pType;
        }
        ASSERT_NE(pBuilding, nullptr);
        SCOPED_TRACE(pBuilding->m_strType.GetString());
        const CStr* pProduct = pBuilding->m_pChangeProfession != nullptr
                                   ? &pBuilding->m_pChangeProfession->m_strChangeProfession2
                               : pBuilding->m_pFactory != nullptr ? &pBuilding->m_pFactory->m_strProduction
                                                                  : nullptr;
        ASSERT_NE(pProduct, nullptr) << "it neither trains nor makes anything";
        const SUnitDescription* pMade = Units().GetDescription(Units().GetIndexByName(pProduct->GetView()));
        ASSERT_NE(pMade, nullptr);
        EXPECT_EQ(pMade->m_nUnitClass, test.m_nSoldier) << pMade->m_strType.GetString();
        if (pBuilding->m_pFactory != nullptr)
            EXPECT_GT(AI().GetCrewPlaceCount(pMade->m_strAI.GetView()), 0) << "a machine that nobody crews";
    }
}
