// The sample models of the data tool's geometry pack, animated through the model manager.

#include "ModelTestFixture.h"

#include "render/BoneNames.h"
#include "render/D3DWrapper.h"
#include "support/TestSettings.h"

namespace
{

class SampleModels : public CModelFixture
{
protected:
    SampleModels()
    {
        const std::string sData = GetTestDataFolder();
        m_bOpened =
            m_pManager->OpenGeometryPack((sData + "/Geometry.res").c_str(), "Data\\Geometry", nullptr);
        m_pManager->ReadBoundsFile((sData + "/Misc/Bounds.bin").c_str());
        m_Description.m_strName = "Sample";
        SModelVariant& variant = Variant();
        variant.m_aMeshSets[0].m_aLevels[0].m_strMesh = "Data\\Geometry\\Models\\Cylinder.geo";
        const char* apClips[] = {"Walk", "Attack", "Overlay", "Idle", "Idle", "Idle"};
        for (size_t i = 0; i < variant.m_aAnimations.size(); ++i)
            variant.m_aAnimations[i].m_strClip =
                (std::string("Data\\Geometry\\Models\\") + apClips[i] + ".anm").c_str();
    }
    bool m_bOpened;
};

TEST_F(SampleModels, TheTwoBoneCylinderWalksAndBends)
{
    ASSERT_TRUE(m_bOpened);
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    ASSERT_EQ(pModel->GetNodeCount(), 2);

    // A looping walk carries its owner 1.05 forward per pass.
    ASSERT_TRUE(pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pModel->SetAnimationWeight(taWALK, 1.0f));
    float fTotal = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        float fForward = 0.0f;
        pModel->Update(0.1f, 0.1f, &fForward);
        fTotal += fForward;
    }
    EXPECT_NEAR(fTotal, 2.1f, 0.16f); // two passes, within one key

    // The attack swings "Weapon" a quarter turn about y by its last key: its z axis turns to x.
    pModel->ResetAllAnimations();
    ASSERT_TRUE(pModel->SetAnimationTime(taBEND, 0.99f));
    ASSERT_TRUE(pModel->SetAnimationWeight(taBEND, 1.0f));
    CMatrix4 mWeapon;
    ASSERT_TRUE(pModel->GetAttachmentMatrix(GetBoneId("Weapon"), &mWeapon));
    EXPECT_NEAR(mWeapon.m[2][0], 1.0f, 0.01f);
    EXPECT_NEAR(mWeapon.m[3][2], 1.0f, 1e-5f); // it turns where it is joined, one unit up
    pModel->Destroy();
}

TEST_F(SampleModels, TheBoundsFileServesTheBoxUnderIdle)
{
    ASSERT_TRUE(m_bOpened);
    ASSERT_EQ(m_pManager->GetBoundsRecordCount(), 1);
    SModelVariant& variant = Variant();
    variant.m_aMeshSets[0].m_aLevels[0].m_strMesh = "Data\\Geometry\\Models\\Box.geo";
    variant.m_aAnimations.resize(1);
    variant.m_aAnimations[0].m_strClip = "Data\\Geometry\\Models\\Idle.anm";
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    // The record matched the entries' sizes: nothing was computed or added.
    EXPECT_EQ(m_pManager->GetBoundsRecordCount(), 1);
    const SBoundingBox& box = pModel->GetTemplate()->GetAnimationBox(0, 0);
    EXPECT_LT(box.m_vMin.x, box.m_vMax.x);
    pModel->Destroy();
}

TEST_F(SampleModels, TheKnightsBannerHasHolesThatPickingPassesThrough)
{
    ASSERT_TRUE(m_bOpened);
    m_App.CreateWrapper(); // the mesh's textures come from the sample texture pack
    Variant().m_aMeshSets[0].m_aLevels[0].m_strMesh = "Data\\Geometry\\Models\\Knight.geo";
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    pModel->UpdateRootFromOwner();
    // Level segments through the banner beside the body, on a grid over its face.
    int nSolid = 0, nWithHoles = 0, nTotal = 0;
    for (float y = -0.38f; y <= 0.38f; y += 0.02f)
    {
        if (std::fabs(y) < 0.32f)
            continue; // the body stands behind there
        for (float z = 1.32f; z <= 1.88f; z += 0.02f)
        {
            ++nTotal;
            float fFraction = 0.0f;
            nSolid += pModel->IntersectSegment(CVector3(3, y, z), CVector3(-3, y, z), 0, &fFraction, nullptr,
                                               nullptr);
            nWithHoles += pModel->IntersectSegment(CVector3(3, y, z), CVector3(-3, y, z),
                                                   CModel::isALPHA_TEST, &fFraction, nullptr, nullptr);
        }
    }
    EXPECT_EQ(nSolid, nTotal);
    EXPECT_GT(nWithHoles, nTotal / 5);
    EXPECT_LT(nWithHoles, nTotal * 4 / 5);
    pModel->Destroy();
}

TEST_F(SampleModels, TheAimClipsTurnTheWeaponByAngle)
{
    ASSERT_TRUE(m_bOpened);
    SModelVariant& variant = Variant();
    variant.m_aAnimations[0].m_strClip = "Data\\Geometry\\Models\\AimHorizontal.anm";
    variant.m_aAnimations[1].m_strClip = "Data\\Geometry\\Models\\AimVertical.anm";
    SControllerDescription look;
    look.m_nKind = 4;
    look.m_dwFlags = SControllerDescription::cfHORIZONTAL | SControllerDescription::cfVERTICAL;
    look.m_Horizontal = {taWALK, float(-M_PI / 4), float(M_PI / 4)};
    look.m_Vertical = {taBEND, float(-M_PI / 6), float(M_PI / 6)};
    variant.m_aControllers.push_back(look);
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    ASSERT_TRUE(pModel->SetAnimationWeight(taWALK, 1.0f));
    ASSERT_TRUE(pModel->SetAnimationWeight(taBEND, 0.0f));
    // At the end angle the weapon is turned 45 degrees about the vertical.
    ASSERT_TRUE(pModel->ApplyTargetingAngles(look, float(M_PI / 4) * 0.999f, 0.0f));
    CMatrix4 mWeapon;
    ASSERT_TRUE(pModel->GetAttachmentMatrix(GetBoneId("Weapon"), &mWeapon));
    EXPECT_NEAR(mWeapon.m[0][0], std::cos(M_PI / 4), 0.06f);
    EXPECT_NEAR(mWeapon.m[0][1], std::sin(M_PI / 4), 0.06f);
    float h = 0.0f, v = 0.0f;
    ASSERT_TRUE(pModel->GetControllerAngles(4, &h, &v));
    EXPECT_NEAR(h, float(M_PI / 4), 0.01f);
    pModel->Destroy();
}

} // namespace
