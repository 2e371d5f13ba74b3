// The sample unit table of the built Data folder, loaded as the program loads it, and the models of
// every type built through the model manager on the null device.

#include "UnitsTestApp.h"

#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"

#include "core/CTextTree.h"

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
    ASSERT_EQ(Units().GetCount(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(Units().GetIndexByName(apTypes[i]), i) << apTypes[i];
        const SUnitDescription* p = Units().GetDescription(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_strAI, "None") << apTypes[i];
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

    // The knight aims: a window in its swing, plain controllers, and a directional set of four sides.
    const SUnitDescription* pKnight = Units().FindDescription("Aldor_Knight");
    EXPECT_EQ(pKnight->m_fHitPoints, 120.0f);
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

} // namespace
