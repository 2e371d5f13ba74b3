// Drawing state of model instances: what they take from their variant, opacity, team textures and
// the footprint of the current mesh set.

#include "GeometryFixture.h"
#include "ModelTestFixture.h"
#include "TextureFixtures.h"

#include "core/CBinaryFile.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"

#include <cstring>

namespace
{

class ModelDrawingState : public CModelFixture
{
protected:
    ModelDrawingState()
    {
        // Two instances are held by pointer: a pool that does not grow does not move them.
        m_pManager->SetInstanceAllocationStep(16);
        // Mesh set 1 is a mesh with a footprint of one square; mesh set 0 has none.
        const SGeometryFixture footprinted = MakeMeshFixture();
        WriteEntry("footprinted.geo", std::string(footprinted.m_anData.begin(), footprinted.m_anData.end()));
        Variant().m_aMeshSets.emplace_back().m_aLevels.emplace_back().m_strMesh = "footprinted.geo";
        Variant().m_fReflection = 0.3f;
        Variant().m_fScale = 1.5f;
    }
};

TEST_F(ModelDrawingState, VariantValuesAndOpacity)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->m_fReflection, 0.3f);
    EXPECT_EQ(pModel->m_fScale, 1.5f);
    EXPECT_EQ(pModel->GetOpacity(), 1.0f);
    EXPECT_EQ(pModel->m_vTeamColor, CVector3(1, 1, 1));
    EXPECT_EQ(pModel->m_vTint, CVector3(1, 1, 1));
    EXPECT_EQ(pModel->m_bFlatColor, 0);
    EXPECT_EQ(pModel->m_nOwnerWord, 0);
    EXPECT_FLOAT_EQ(pModel->GetBaseOffset(), 0.25f); // the skeleton mesh's

    // Anything above 0.9999 is stored as exactly opaque.
    struct
    {
        float fSet;
        float fGet;
    } const aCases[] = {{0.99995f, 1.0f}, {1.5f, 1.0f}, {0.9999f, 0.9999f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    for (const auto& c : aCases)
    {
        pModel->SetOpacity(c.fSet);
        EXPECT_EQ(pModel->GetOpacity(), c.fGet) << c.fSet;
    }
    pModel->Destroy();
}

TEST_F(ModelDrawingState, TheFootprintComesFromTheCurrentMeshSet)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    int nSize = -1;
    EXPECT_EQ(pModel->GetFootprintData(nSize), nullptr);
    EXPECT_EQ(nSize, 0);

    ASSERT_TRUE(pModel->SetMeshSet(1, 0.0f));
    const uint8_t* pData = pModel->GetFootprintData(nSize);
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(nSize, 4 + 8 + 4 * 8);
    uint32_t anWords[3];
    std::memcpy(anWords, pData, sizeof(anWords));
    EXPECT_EQ(anWords[0], 1u);          // one polygon
    EXPECT_EQ(anWords[1], 4u + 4 * 8u); // the rest of its record
    EXPECT_EQ(anWords[2], 4u);          // four points
    float afFirst[2];
    std::memcpy(afFirst, pData + 12, sizeof(afFirst));
    EXPECT_EQ(afFirst[0], -1.0f);
    EXPECT_EQ(afFirst[1], -1.0f);
    pModel->Destroy();
}

TEST_F(ModelDrawingState, TeamTexturesAreLoadedByNameAndComeBackWithASave)
{
    // Textures from a loose folder of the test's own: the default and "Units\Red.tga".
    CTempFolder textures;
    const std::vector<uint8_t> anDefault = TextureFixtures::MakeSolidTga(2, 2, 32, 0xFFFF00FFu);
    const std::vector<uint8_t> anRed = TextureFixtures::MakeSolidTga(2, 2, 32, 0xFFFF0000u);
    textures.Write("default.tga", std::string(anDefault.begin(), anDefault.end()));
    textures.Write("Units/Red.tga", std::string(anRed.begin(), anRed.end()));
    D3DWrapper* pWrapper = m_App.CreateWrapper();
    pWrapper->OpenTexturePack((textures / "NoPack.res").c_str(), textures.Path().c_str());
    IDirect3DTexture9* pDefault = pWrapper->LoadTexture("default.tga");
    ASSERT_NE(pDefault, nullptr);

    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->GetSubstitutedTexture(), nullptr);
    // A missing name loads as the default texture, as any texture does.
    pModel->SetTeamTextures("Units\\Red.tga", "Units\\Blue.tga");
    ASSERT_NE(pModel->GetSubstitutedTexture(), nullptr);
    EXPECT_NE(pModel->GetSubstitutedTexture(), pDefault);
    EXPECT_EQ(pModel->GetSubstituteTexture(), pDefault);

    const std::string sPath = textures / "model.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(pModel->Save(file) && file.Close());
    }
    CTestModelOwner loadedOwner;
    CModel* pLoaded = Create(&loadedOwner);
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(pLoaded->Load(file));
    }
    EXPECT_EQ(pLoaded->GetSubstitutedTexture(), pModel->GetSubstitutedTexture());
    EXPECT_EQ(pLoaded->GetSubstituteTexture(), pDefault);

    // Empty names substitute nothing.
    pModel->SetTeamTextures("", "");
    EXPECT_EQ(pModel->GetSubstitutedTexture(), nullptr);
    EXPECT_EQ(pModel->GetSubstituteTexture(), nullptr);
    pModel->Destroy();
    pLoaded->Destroy();
    pDefault->Release();
}

} // namespace
