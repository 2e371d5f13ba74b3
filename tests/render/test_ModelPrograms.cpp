// The model programs on OpenGL: models drawn offscreen through the draw queue must show what the
// same programs compute on the processor (the device's capture of every program draw), bend
// with their bones, agree between the rigid and the skinned program for a part of one bone, and
// vanish into the fog colour at the far plane.

#include "DrawQueueFixture.h"

#include "platform/d3d9/CapturedRaster.h"

#include <cmath>

namespace
{

class ModelProgramsGL : public CDrawQueueFixture
{
protected:
    ModelProgramsGL() : CDrawQueueFixture(false)
    {
        SModelLight light;
        light.m_nKind = SModelLight::lkDIRECTIONAL;
        light.m_vColor = CVector3(0.6f, 0.45f, 0.3f);
        light.m_vDirection = CVector3(0.6f, 0.8f, 0.0f);
        m_Lights.m_aLights.push_back(light);
        light.m_vColor = CVector3(0.1f, 0.2f, 0.3f);
        light.m_vDirection = CVector3(0.0f, 0.6f, -0.8f);
        m_Lights.m_aLights.push_back(light);
    }

    // Every pixel the captured draws cover well inside a triangle must match the read-back;
    // returns how many were compared.
    int ComparePicture(const std::vector<D3DCOLOR>& aPixels, bool bFog)
    {
        int nCompared = 0;
        for (int y = 0; y < BACK_BUFFER_HEIGHT; ++y)
        {
            for (int x = 0; x < BACK_BUFFER_WIDTH; ++x)
            {
                const D3D9Test::SExpectedPixel expected = D3D9Test::ShadeCapturedPixel(
                    m_pDevice->GetCapturedDraws(), BACK_BUFFER_WIDTH, BACK_BUFFER_HEIGHT, x, y, bFog,
                    m_pWrapper->m_dwFogColor, 1.5f);
                if (!expected.m_bCovered)
                    continue;
                ++nCompared;
                // The grey texture doubles to 1.004 times the diffuse colour: within the tolerance.
                const D3DCOLOR dwExpected = D3D9Test::PackExpected(expected.m_afColor);
                const D3DCOLOR dwRead = aPixels[size_t(y) * BACK_BUFFER_WIDTH + x];
                EXPECT_LE(D3D9Test::ChannelDistance(dwRead, dwExpected), 4)
                    << "pixel (" << x << ", " << y << "): 0x" << std::hex << dwRead << " instead of 0x"
                    << dwExpected;
            }
        }
        return nCompared;
    }

    bool Covered(const CVector3& vWorld, bool bFog)
    {
        const CVector3 vScreen = m_pWrapper->ProjectToScreen(vWorld);
        return D3D9Test::ShadeCapturedPixel(m_pDevice->GetCapturedDraws(), BACK_BUFFER_WIDTH,
                                            BACK_BUFFER_HEIGHT, int(std::lround(vScreen.x)),
                                            int(std::lround(vScreen.y)), bFog, m_pWrapper->m_dwFogColor, 0.0f)
            .m_bCovered;
    }
};

} // namespace

TEST_F(ModelProgramsGL, BentTwoBoneModelMatchesTheProcessor)
{
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(4, {0, 1})}));
    CModel* pModel = Create("strip.geo");
    ASSERT_NE(pModel, nullptr);
    Bend(pModel);
    // Fog from the eye to a far plane at 6: the strip at depth 3 is about half fogged.
    LookAlongY(CVector3(0.0f, -3.0f, 1.0f), 0.5f, 6.0f);
    m_pManager->m_fModelFogStartPart = 0.0f;
    CModelDrawQueue queue(m_pManager);
    queue.SetLightTable(&m_Lights);
    queue.QueueModel(pModel, false);
    ASSERT_EQ(queue.GetEntryCount(), 1);
    EXPECT_EQ(queue.GetEntry(0).m_nShader, CModelDrawQueue::spSKINNED);

    m_pDevice->CaptureDraws(true);
    DrawFrame(queue);
    ASSERT_EQ(m_pDevice->GetCapturedDraws().size(), 1u);
    const std::vector<D3DCOLOR> aPixels = ReadBackBuffer();
    EXPECT_GT(ComparePicture(aPixels, true), 300);
    // The upper half turned 90 degrees about y around "Weapon" (0, 0, 1): its far end lies at
    // x 1 now, where nothing stood before.
    EXPECT_TRUE(Covered(CVector3(0.9f, 0.0f, 0.8f), true));
    EXPECT_TRUE(Covered(CVector3(0.0f, 0.0f, 0.5f), true));
    EXPECT_FALSE(Covered(CVector3(0.0f, 0.0f, 1.8f), true));
    m_pDevice->CaptureDraws(false);
    pModel->Destroy();
}

TEST_F(ModelProgramsGL, RigidAndSkinnedProgramsAgreeForAOneBonePart)
{
    // The same strip on "Weapon" alone: once with one palette entry (the rigid program), once with
    // two entries naming "Weapon" both (the skinned program, blending a bone with itself).
    WriteEntry("rigid.geo", MakeMeshEntry({MakeStripPart(4, {1})}));
    WriteEntry("pair.geo", MakeMeshEntry({MakeStripPart(4, {1, 1})}));
    std::vector<D3DCOLOR> aaPictures[2];
    std::vector<SD3DProgramVertex> aaVertices[2];
    const char* const apszMeshes[2] = {"rigid.geo", "pair.geo"};
    const int anShaders[2] = {CModelDrawQueue::spRIGID, CModelDrawQueue::spSKINNED};
    for (int i = 0; i < 2; ++i)
    {
        CModel* pModel = Create(apszMeshes[i]);
        ASSERT_NE(pModel, nullptr);
        Bend(pModel);
        CModelDrawQueue queue(m_pManager);
        queue.SetLightTable(&m_Lights);
        queue.QueueModel(pModel, false);
        ASSERT_EQ(queue.GetEntryCount(), 1);
        EXPECT_EQ(queue.GetEntry(0).m_nShader, anShaders[i]);
        m_pDevice->CaptureDraws(true);
        DrawFrame(queue);
        ASSERT_EQ(m_pDevice->GetCapturedDraws().size(), 1u);
        aaVertices[i] = m_pDevice->GetCapturedDraws()[0].m_aVertices;
        aaPictures[i] = ReadBackBuffer();
        EXPECT_GT(ComparePicture(aaPictures[i], true), 200) << apszMeshes[i];
        m_pDevice->CaptureDraws(false);
        pModel->Destroy();
    }
    ASSERT_EQ(aaVertices[0].size(), aaVertices[1].size());
    for (size_t v = 0; v < aaVertices[0].size(); ++v)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(aaVertices[0][v].m_afPosition[c], aaVertices[1][v].m_afPosition[c], 1e-4f);
            EXPECT_NEAR(aaVertices[0][v].m_afColor[0][c], aaVertices[1][v].m_afColor[0][c], 1e-4f);
        }
        EXPECT_NEAR(aaVertices[0][v].m_fFog, aaVertices[1][v].m_fFog, 1e-4f);
    }
    int nDifferent = 0;
    for (size_t p = 0; p < aaPictures[0].size(); ++p)
        nDifferent += D3D9Test::ChannelDistance(aaPictures[0][p], aaPictures[1][p]) <= 2 ? 0 : 1;
    EXPECT_LE(nDifferent, 4) << "pixels along the edges may round either way";
}

TEST_F(ModelProgramsGL, FullFogAtTheFarPlane)
{
    // The unbent strip stands in the plane y = 0, depth 3 from the eye; the far plane just
    // behind it leaves nothing of the model but the fog colour. (The eye stands level with the
    // owner: an owner beyond the far plane is not drawn at all.)
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(4, {0, 1})}));
    CModel* pModel = Create("strip.geo");
    ASSERT_NE(pModel, nullptr);
    LookAlongY(CVector3(0.0f, -3.0f, 0.0f), 0.5f, 3.001f);
    CModelDrawQueue queue(m_pManager);
    queue.SetLightTable(&m_Lights);
    queue.QueueModel(pModel, false);
    m_pDevice->CaptureDraws(true);
    DrawFrame(queue);
    ASSERT_EQ(m_pDevice->GetCapturedDraws().size(), 1u);
    for (const SD3DProgramVertex& vertex : m_pDevice->GetCapturedDraws()[0].m_aVertices)
        EXPECT_NEAR(vertex.m_fFog, 0.0f, 1e-3f);
    const std::vector<D3DCOLOR> aPixels = ReadBackBuffer();
    EXPECT_GT(ComparePicture(aPixels, true), 300);
    const CVector3 vCentre = m_pWrapper->ProjectToScreen(CVector3(0.0f, 0.0f, 1.0f));
    ASSERT_GT(vCentre.z, 0.0f);
    const D3DCOLOR dwCentre =
        aPixels[size_t(std::lround(vCentre.y)) * BACK_BUFFER_WIDTH + size_t(std::lround(vCentre.x))];
    EXPECT_LE(D3D9Test::ChannelDistance(dwCentre, m_pWrapper->m_dwFogColor), 3) << std::hex << dwCentre;
    m_pDevice->CaptureDraws(false);
    pModel->Destroy();
}
