// The sample unit table of the built Data folder, loaded as the program loads it, and the models of
// every type built through the model manager on the null device.

#include "UnitsTestApp.h"

#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"

#include "core/CTextTree.h"
#include "core/Random.h"
#include "players/CAICommander.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{

constexpr uint32_t IDLE = 65537;
constexpr uint32_t WALK = 65538;
constexpr uint32_t ATTACK1 = 65552;

class SampleUnits : public ::testing::Test
{
protected:
    SampleUnits()
    {
        m_App.m_pApp->m_pUnitDescriptions = new CUnitDescriptionManager;
        Units().Load();
    }
    CUnitDescriptionManager& Units() { return *m_App.m_pApp->m_pUnitDescriptions; }

    CUnitsTestApp m_App;
};

TEST_F(SampleUnits, EverySampleTypeLoads)
{
    ASSERT_TRUE(m_App.m_bPackOpened);
    const char* const apTypes[] = {"TestBox",      "Walker", "Box",          "Barracks", "Tree_LeafWillow",
                                   "Aldor_Knight", "Rider",  "Aldor_Worker", "Car"};
    ASSERT_EQ(Units().GetCount(), 85);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(Units().GetIndexByName(apTypes[i]), i) << apTypes[i];
        const SUnitDescription* p = Units().GetDescription(i);
        ASSERT_NE(p, nullptr);
        const bool bHasAI = i >= 5 && i <= 7;
        EXPECT_EQ(p->m_strAI == "None", !bHasAI) << apTypes[i];
        EXPECT_EQ(p->m_Model.m_strName, apTypes[i]);
        EXPECT_EQ(p->m_Model.m_aVariants.size(), 1u) << apTypes[i];
    }
    EXPECT_EQ(Units().GetIndexByName("testbox"), -1);
    EXPECT_EQ(Units().GetIndexByName("WALKER"), -1);

    const SUnitDescription* pWalker = Units().FindDescription("Walker");
    EXPECT_EQ(pWalker->m_nNational, 1);
    const SUnitDescription* pBarracks = Units().FindDescription("Barracks");
    EXPECT_EQ(pBarracks->m_bAISetIntoMap, 1);
    EXPECT_EQ(pBarracks->m_nShadowType, 1);
    // The walled yard's pieces: both in the navigation maps, the gate with its opening.
    for (const char* pszType : {"TestWall", "TestGate"})
    {
        const SUnitDescription* pPiece = Units().FindDescription(pszType);
        ASSERT_NE(pPiece, nullptr) << pszType;
        EXPECT_EQ(pPiece->m_bAISetIntoMap, 1) << pszType;
    }
    EXPECT_EQ(Units().FindDescription("TestWall")->m_fGateWide, 0.0f);
    EXPECT_EQ(Units().FindDescription("TestGate")->m_fGateWide, 2.0f);

    // The knight aims: a window in its swing, plain controllers, and a directional set of four sides.
    const SUnitDescription* pKnight = Units().FindDescription("Aldor_Knight");
    ASSERT_NE(pKnight->m_pSoul, nullptr);
    EXPECT_EQ(pKnight->m_pSoul->m_fMaxHP, 120.0f);
    const std::vector<SControllerDescription>& aControllers = pKnight->m_Model.m_aVariants[0].m_aControllers;
    ASSERT_EQ(aControllers.size(), 3u);
    EXPECT_EQ(aControllers[0].m_nKind, SControllerDescription::ckWINDOW);
    EXPECT_EQ(aControllers[0].m_dwFlags,
              uint32_t(SControllerDescription::cfHORIZONTAL | SControllerDescription::cfVERTICAL));
    EXPECT_EQ(aControllers[2].m_nKind, SControllerDescription::ckDIRECTIONAL);
    for (int d : {SControllerDescription::cdLEFT, SControllerDescription::cdRIGHT,
                  SControllerDescription::cdUP, SControllerDescription::cdDOWN})
        EXPECT_NE(aControllers[2].m_anDirectional[d], 0u) << d;
    EXPECT_EQ(aControllers[2].m_anDirectional[SControllerDescription::cdLEFT_UP], 0u);

    const std::vector<SLevelDescription>& aLevels =
        Units().FindDescription("TestBox")->m_Model.m_aVariants[0].m_aMeshSets.at(0).m_aLevels;
    ASSERT_EQ(aLevels.size(), 3u);
    EXPECT_LT(aLevels[0].m_fDistance, aLevels[1].m_fDistance);
    EXPECT_EQ(aLevels[2].m_fDistance, 1e10f);

    const std::vector<SAnimationEvent>& aEvents =
        Units().FindDescription("Tree_LeafWillow")->m_Model.m_aEvents;
    ASSERT_EQ(aEvents.size(), 1u);
    EXPECT_EQ(aEvents[0].m_nAnimationId, IDLE);
    EXPECT_NE(aEvents[0].m_nBoneId, 0);
}

TEST_F(SampleUnits, EverySampleTypeBuildsItsModel)
{
    ASSERT_TRUE(m_App.m_bPackOpened);
    ASSERT_GT(Units().GetCount(), 0);
    for (int i = 0; i < Units().GetCount(); ++i)
    {
        const SModelDescription& model = Units().GetDescription(i)->m_Model;
        for (const SModelVariant& variant : model.m_aVariants)
        {
            CModelTemplate* pTemplate = m_App.Models()->GetTemplate(&model, &variant);
            ASSERT_NE(pTemplate, nullptr) << model.m_strName.GetString();
            EXPECT_EQ(pTemplate->GetAnimationCount(), int(variant.m_aAnimations.size()));
            EXPECT_EQ(pTemplate->GetLevelCount(0), int(variant.m_aMeshSets[0].m_aLevels.size()));
            // Every animation found its own clip (a missing one would borrow the first one's).
            for (int k = 0; k < pTemplate->GetAnimationCount(); ++k)
                EXPECT_EQ(pTemplate->GetSlot(k).m_nId, variant.m_aAnimations[size_t(k)].m_nId);
            pTemplate->Release();
        }
    }
}

TEST_F(SampleUnits, AnIdleWalkerWalks)
{
    const SUnitDescription* pWalker = Units().FindDescription("Walker");
    ASSERT_NE(pWalker, nullptr);
    const SModelVariant& variant = pWalker->m_Model.m_aVariants.at(0);
    CModel* pModel = m_App.Models()->CreateModel(&pWalker->m_Model, &variant, nullptr);
    ASSERT_NE(pModel, nullptr);
    const CModelTemplate* pTemplate = pModel->GetTemplate();
    const int nIdle = pTemplate->FindSlot(IDLE);
    const int nWalk = pTemplate->FindSlot(WALK);
    ASSERT_GE(nIdle, 0);
    ASSERT_GE(nWalk, 0);
    EXPECT_GE(pTemplate->FindSlot(ATTACK1), 0);
    EXPECT_EQ(pTemplate->GetSlot(nIdle).m_pClip, pTemplate->GetSlot(nWalk).m_pClip);
    // An overlay on layer 3 under a further name.
    EXPECT_EQ(pTemplate->GetAnimationCount(), 4);
    pModel->Destroy();
}

TEST_F(SampleUnits, ACoupledAimingAnimationIsMeasuredOnItsHorizontalClip)
{
    // The sample walk lasts 1 s; swept from +30 to -30 degrees it aims straight at half a second.
    CTempFolder temp;
    temp.Write("unit.dat", R"(Unit { Model {
        MeshSet { Mesh = "Data\Geometry\Models\Cylinder.geo" }
        Targeting { Type = "Throw"  Horizontal = "Data\Geometry\Models\Walk.anm"  HorizontalStart = "30"
                    HorizontalEnd = "-30"  Vertical = "Data\Geometry\Models\Attack.anm" } } })");
    CTextTree tree;
    ASSERT_TRUE(tree.Load((temp / "unit.dat").c_str(), CTextTree::ttREAD));
    SModelDescription description;
    CModelDescriptionReader(m_App.Models(), nullptr).ReadUnit(*tree.GetChild("Unit", 0), description);
    const std::vector<SAnimationDescription>& aAnimations = description.m_aVariants.at(0).m_aAnimations;
    ASSERT_EQ(aAnimations.size(), 2u);
    EXPECT_FLOAT_EQ(aAnimations[1].m_fCouplingFactor, 0.5f);
    // Measuring kept no clip in the cache.
    EXPECT_EQ(m_App.Models()->GetAnimationCount(), 0);
}

// The sample tables as the program reads them at start: the unit table, the AI tables, the classes
// and links after them, and the upgrade table.
TEST_F(SampleUnits, TheSampleTablesDeriveClassesLinksAndUpgrades)
{
    CAIDescriptionManager ai;
    ai.Load();
    ASSERT_EQ(ai.GetCount(), 14);
    ASSERT_EQ(ai.GetForceCount(), 9);
    Units().AssignUnitClasses(&ai);
    Units().ResolveReferences(&ai);
    struct
    {
        const char* pszType;
        int nClass;
        bool bProducesPredator;
    } const aCases[] = {
        {"Aldor_Knight", ucKEEPER, false},
        {"Aldor_Worker", ucWORKER, false},
        {"Aldor_House", ucFARM, false},
        {"Aldor_Workshop", ucFACTORY_RAM, false},
        {"Aldor_Ram", ucRAM, false},
        {"Rider", ucSTRIKER, false},
        {"Aldor_Stables", ucBARRACK_STRIKER, false},
        {"Aldor_Wall", ucWALLWALK, false},
        {"Aldor_WallTower", ucWALLTOWER, false},
        {"Aldor_Gate", ucGATE, false},
        {"Wolf", ucNONE, false},
        {"Wolf_Den", ucNONE, true},
        {"Marker", ucNONE, false},
        {"Box", ucNONE, false},
        {"TestLandingShip", ucLANDINGSHIP, false},
        {"TestShipyard", ucFACTORY_LANDINGSHIP, false},
    };
    for (const auto& c : aCases)
    {
        const SUnitDescription* p = Units().FindDescription(c.pszType);
        ASSERT_NE(p, nullptr) << c.pszType;
        EXPECT_EQ(p->m_nUnitClass, c.nClass) << c.pszType;
        EXPECT_EQ(p->m_bProducesPredator, c.bProducesPredator) << c.pszType;
    }
    EXPECT_EQ(Units().FindByClassAndNation(ucFARM, 1, true), Units().FindDescription("Aldor_House"));
    EXPECT_EQ(Units().FindWallForGate(Units().GetIndexByName("Aldor_Gate"), false), -1); // named too early

    // The house's requirement names the upgrade first; the wall's upgrade set follows.
    EXPECT_EQ(Units().GetUpgradeIndex("Masonry"), 0);
    EXPECT_EQ(Units().GetUpgradeIndex("Fortify"), 1);
    const SUpgradeSet* pSet = Units().GetUpgradeSet(Units().GetIndexByName("Aldor_Wall"));
    ASSERT_NE(pSet, nullptr);
    ASSERT_EQ(pSet->m_aResults.size(), 1u);
    std::vector<int> aKinds;
    for (const SUpgradeEffect& effect : pSet->m_aResults[0].m_aEffects)
        aKinds.push_back(effect.m_nKind);
    EXPECT_EQ(aKinds, (std::vector<int>{1, 11, 11, 12, 14}));
    EXPECT_EQ(pSet->m_aResults[0].m_aEffects[3].m_strText2, "128");
    ASSERT_NE(pSet->FindUpgrade(1), nullptr);
    const SUpgradeButtonImage* pImage = Units().GetButtonImage(pSet->FindUpgrade(1)->m_nButtonImage);
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(pImage->m_aSizes[1].m_strTexture, "Overhead\\Icon\\Upgrades800.tga");
    EXPECT_EQ(pImage->m_aSizes[3].m_strTexture, "Overhead\\Icon\\Upgrades1600.tga");
    EXPECT_EQ(Units().GetUpgradeSet(Units().GetIndexByName("Aldor_House")), nullptr);

    // The rider's drills: one weapon, armour, speed and rush upgrade, each researched at the stables.
    const SUpgradeSet* pRider = Units().GetUpgradeSet(Units().GetIndexByName("Rider"));
    const SUpgradeSet* pStables = Units().GetUpgradeSet(Units().GetIndexByName("Aldor_Stables"));
    ASSERT_NE(pRider, nullptr);
    ASSERT_NE(pStables, nullptr);
    std::vector<int> aRiderKinds;
    for (const SUpgradeResult& result : pRider->m_aResults)
    {
        ASSERT_EQ(result.m_aEffects.size(), 1u);
        aRiderKinds.push_back(result.m_aEffects[0].m_nKind);
        EXPECT_NE(pStables->FindUpgrade(result.m_nUpgrade), nullptr) << result.m_nUpgrade;
    }
    EXPECT_EQ(aRiderKinds, (std::vector<int>{ueWEAPON_UPGRADE, ueARMOR_UPGRADE, ueSPEED, ueRUSH}));
}

// A computer player's town builds the first of its nation's types of each building class; that type
// must have bricks to lay, or its site stands "finished" at one hit point and never grows.
TEST_F(SampleUnits, EveryBuildingATownOrdersHasBricksToLay)
{
    CAIDescriptionManager ai;
    ai.Load();
    Units().AssignUnitClasses(&ai);
    const int nAldor = Units().FindDescription("Aldor_Knight")->m_nNational;
    int nOrdered = 0;
    for (int nClass = ucFARM; nClass <= ucGATE; ++nClass)
    {
        const bool bBuilding = (nClass >= ucLUMBERMILL && nClass <= ucFACTORY_LANDINGSHIP) ||
                               nClass == ucFARM || nClass >= ucWALLLIGHT;
        std::vector<int> aTypes;
        GetUnitTypesByClass(nClass, nAldor, aTypes);
        if (!bBuilding || aTypes.empty())
            continue;
        const SUnitDescription* pType = Units().GetDescription(aTypes.front());
        EXPECT_GT(pType->m_fBricksToBuild, 0.0f) << pType->m_strType.GetString();
        ++nOrdered;
    }
    EXPECT_GE(nOrdered, 10);
}

// A house's radius is measured once, on a probe that stays nowhere: the half diagonal of its box
// across the ground. Neither answer moves the generator: a game loaded into a fresh program probes
// where the running game knew the radius, and must draw the same numbers. A type without a model
// cannot be probed.
TEST_F(SampleUnits, TheBuildingRadiusOfAHouseIsMeasuredOnce)
{
    ASSERT_TRUE(m_App.m_bPackOpened);
    const int nHouse = Units().GetIndexByName("Aldor_House");
    const SUnitDescription* pHouse = Units().GetDescription(nHouse);
    CModel* pModel =
        m_App.Models()->CreateModel(&pHouse->m_Model, &pHouse->m_Model.m_aVariants.at(0), nullptr);
    ASSERT_NE(pModel, nullptr);
    SBoundingBox box;
    pModel->ComputeBoundingBox(box);
    pModel->Destroy();
    const float fX = (box.m_vMax.x - box.m_vMin.x) * 0.5f, fY = (box.m_vMax.y - box.m_vMin.y) * 0.5f;

    SetRandomSeed(7);
    const float fRadius = Units().GetBuildingRadius(nHouse);
    EXPECT_NEAR(fRadius, std::sqrt(fX * fX + fY * fY), 1e-4f);
    EXPECT_EQ(pHouse->m_fBuildingRadius, fRadius);
    EXPECT_EQ(GetRandomSeed(), 7u) << "the probe's draws are given back";
    // The second answer makes no probe.
    EXPECT_EQ(Units().GetBuildingRadius(nHouse), fRadius);
    EXPECT_EQ(GetRandomSeed(), 7u);

    EXPECT_LT(Units().GetBuildingRadius(Units().GetIndexByName("Marker")), 0.0f);
    EXPECT_EQ(Units().GetBuildingRadius(-1), 0.0f);
    EXPECT_EQ(Units().GetBuildingRadius(Units().GetCount()), 0.0f);
}

} // namespace
