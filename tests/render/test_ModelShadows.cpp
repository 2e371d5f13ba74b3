// Projected model shadows in the model manager: the render targets the settings ask for, the
// level a shadow is queued at (blob far away), batches of five per level, the caster's riders in
// its shadow, a device without shadows; on OpenGL the lightmaps' silhouette in the target's
// top-left corner and the blur of a texture shadow.

#include "DrawQueueFixture.h"

#include "render/CEntityShadow.h"
#include "render/SSkyLight.h"
#include "support/BackBuffer.h"
#include "things/CThing.h"

#include <memory>

namespace
{

// A thing drawn with a model of the fixture, kept as (template, slot) as units keep theirs: a
// template's pool moves its instances when it grows.
class CTestCaster : public CThing
{
public:
    CModel* GetCurrentModel() const override
    {
        return m_pTemplate != nullptr ? m_pTemplate->GetInstance(m_nSlot) : nullptr;
    }
    void Render() override {}
    void SetModel(CModel* pModel)
    {
        m_pTemplate = pModel != nullptr ? pModel->GetTemplate() : nullptr;
        m_nSlot = pModel != nullptr ? m_pTemplate->GetInstanceIndex(pModel) : -1;
    }
    CModelTemplate* m_pTemplate = nullptr;
    int m_nSlot = -1;
};

template <class T>
struct SReleaser
{
    void operator()(T* p) const { p->Release(); }
};
template <class T>
using TRef = std::unique_ptr<T, SReleaser<T>>;

template <class T>
TRef<T> MakeRef()
{
    T* p = new T;
    p->AddRef();
    return TRef<T>(p);
}

class ModelShadowTest : public CDrawQueueFixture
{
protected:
    explicit ModelShadowTest(bool bNullDevice = true) : CDrawQueueFixture(bNullDevice)
    {
        m_Light.m_bEnabled = true;
        m_Light.m_vDirection = CVector3(0.0f, 0.0f, -1.0f);
        m_Light.m_fIntensity = 1.0f;
        WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(4, {0, 1})}));
    }
    ~ModelShadowTest() override
    {
        m_aShadows.clear();
        m_aCasters.clear();
    }

    // A new manager started from the settings written so far (the shadows and casters of the
    // old one dropped first).
    void Restart()
    {
        m_aShadows.clear();
        m_aCasters.clear();
        delete m_pManager;
        m_pManager = new CModelManager;
        m_App.m_pApp->m_pModelManager = m_pManager;
        Start();
    }

    // The manager started from the settings written so far, reading the fixture's geometry.
    void Start()
    {
        m_pManager->Init();
        m_pManager->OpenGeometryPack((m_Geometry / "missing.res").c_str(), nullptr,
                                     m_Geometry.Path().c_str());
    }

    // A caster of the strip at the origin, its level of detail chosen from the camera at vEye, and
    // its shadow for the test light.
    CEntityShadow* AddShadow(const CVector3& vEye = CVector3(0.0f, -3.0f, 1.0f))
    {
        CTestCaster* pCaster = m_aCasters.emplace_back(MakeRef<CTestCaster>()).get();
        pCaster->SetModel(Create("strip.geo"));
        LookAlongY(vEye, 0.5f, 1000.0f);
        m_State.SkipTime(1.0);
        CModelMesh* apMeshes[2];
        float afOpacity[2];
        pCaster->GetCurrentModel()->UpdateLod(apMeshes[0], afOpacity[0], apMeshes[1], afOpacity[1]);
        CEntityShadow* pShadow = m_aShadows.emplace_back(MakeRef<CEntityShadow>()).get();
        pShadow->m_bEnabled = 1;
        pShadow->SetCaster(pCaster);
        pShadow->m_pLight = &m_Light;
        pShadow->m_fIntensity = 1.0f;
        pShadow->m_vSphereCentre = CVector3(0.0f, 0.0f, 1.0f);
        pShadow->m_fSphereRadius = 1.2f;
        pShadow->m_vExtents = CVector3(1.5f, 1.5f, 1.5f);
        return pShadow;
    }

    int CountTargets(bool bFiltered, int nLevel) const
    {
        int n = 0;
        for (int j = 0; j < ShadowMath::SLOTS; ++j)
            n += (bFiltered ? m_pManager->GetFilteredTarget(nLevel, j)
                            : m_pManager->GetShadowTarget(nLevel, j)) != nullptr;
        return n;
    }

    static int Side(IDirect3DTexture9* pTexture)
    {
        D3DSURFACE_DESC desc = {};
        return pTexture != nullptr && SUCCEEDED(pTexture->GetLevelDesc(0, &desc)) ? int(desc.Width) : 0;
    }

    SSkyLight m_Light;
    std::vector<TRef<CTestCaster>> m_aCasters;
    std::vector<TRef<CEntityShadow>> m_aShadows;
};

TEST_F(ModelShadowTest, TargetsFollowTheSettings)
{
    const struct
    {
        bool bDownsample;
        int nFilterType;
        int nLods;
        int nLevels;       // levels made
        int nFilteredSide; // side of level 0's filtered target, 0 when none
    } aCases[] = {
        {true, 2, 3, 3, 64}, {false, 2, 3, 3, 128},  {false, 0, 3, 3, 0},
        {true, 0, 2, 2, 64}, {false, 1, 12, 7, 128},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.nLods);
        m_App.Settings().SetBool("Graphics/Shadows/Downsample", c.bDownsample);
        m_App.Settings().SetInt("Graphics/Shadows/FilterType", c.nFilterType);
        m_App.Settings().SetInt("Graphics/Shadows/LODs", c.nLods);
        Restart();
        EXPECT_TRUE(m_pManager->m_bDrawShadows);
        for (int i = 0; i < ShadowMath::MAX_LODS; ++i)
        {
            const bool bMade = i < c.nLevels;
            EXPECT_EQ(CountTargets(false, i), bMade ? ShadowMath::SLOTS : 0) << i;
            EXPECT_EQ(CountTargets(true, i), bMade && c.nFilteredSide != 0 ? ShadowMath::SLOTS : 0) << i;
            EXPECT_EQ(m_pManager->GetReadbackSurface(i) != nullptr, bMade) << i;
            if (bMade)
            {
                EXPECT_EQ(Side(m_pManager->GetShadowTarget(i, 0)), 128 >> i);
            }
        }
        EXPECT_EQ(Side(m_pManager->GetFilteredTarget(0, 0)), c.nFilteredSide);
        m_pManager->OnDeviceLost();
        EXPECT_EQ(CountTargets(false, 0), 0);
    }
}

TEST_F(ModelShadowTest, NoLevelsMeansNoShadows)
{
    m_App.Settings().SetInt("Graphics/Shadows/LODs", 0);
    Start();
    EXPECT_FALSE(m_pManager->m_bDrawShadows);
    m_pManager->QueueShadow(AddShadow());
    EXPECT_EQ(m_pManager->GetTextureShadowCount() + m_pManager->GetFastShadowCount(), 0);
}

TEST_F(ModelShadowTest, ASoftwareVertexProcessingDeviceQueuesNothing)
{
    Start();
    m_pWrapper->m_dwBehaviorFlags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    m_pManager->QueueShadow(AddShadow());
    EXPECT_EQ(m_pManager->GetTextureShadowCount() + m_pManager->GetFastShadowCount(), 0);
    IDirect3DSurface9* pSurface = nullptr;
    EXPECT_FALSE(m_pManager->RenderSilhouette(m_aCasters[0]->GetCurrentModel(), CMatrix4(), 4, &pSurface));
    EXPECT_EQ(pSurface, nullptr);
}

TEST_F(ModelShadowTest, FarCastersGetBlobs)
{
    Start();
    // The strip's radius is 1.5: 3.2 m is about 2 radii, 39 m 26 radii.
    CEntityShadow* pNear = AddShadow(CVector3(0.0f, -3.0f, 1.0f));
    m_pManager->QueueShadow(pNear);
    EXPECT_EQ(pNear->m_nLevel, 0);
    EXPECT_TRUE(pNear->m_bSmall);
    CEntityShadow* pFar = AddShadow(CVector3(0.0f, -39.0f, 1.0f));
    m_pManager->QueueShadow(pFar);
    EXPECT_EQ(pFar->m_nLevel, 3);
    EXPECT_EQ(m_pManager->GetTextureShadowCount(), 1);
    EXPECT_EQ(m_pManager->GetFastShadowCount(), 1);
    // A disabled shadow (as loaded from a saved game) is not queued.
    CEntityShadow* pLoaded = AddShadow();
    pLoaded->m_bEnabled = 0;
    m_pManager->QueueShadow(pLoaded);
    EXPECT_EQ(m_pManager->GetTextureShadowCount(), 1);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pManager->DrawShadows();
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    EXPECT_EQ(m_pManager->GetTextureShadowCount() + m_pManager->GetFastShadowCount(), 0);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nSh, 2u);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nFaS, 1u);
}

TEST_F(ModelShadowTest, SixShadowsOfOneLevelTakeTwoBatches)
{
    Start();
    for (int i = 0; i < 6; ++i)
        m_pManager->QueueShadow(AddShadow());
    ASSERT_EQ(m_pManager->GetTextureShadowCount(), 6);
    SD3DDeviceStats before = {};
    m_pDevice->GetStats(&before);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pManager->DrawShadows();
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    EXPECT_EQ(m_pManager->GetShadowBatchCount(), 2);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nFiS, 6u);
    SD3DDeviceStats after = {};
    m_pDevice->GetStats(&after);
    // Per shadow: the strip's silhouette, then the blur's rings (centre, distance 1, diagonals,
    // distance 2, knight's moves).
    EXPECT_EQ(after.m_nDraws - before.m_nDraws, 6u * (1u + 5u));
    // Every target is back off the stages: the device could be reset.
    IDirect3DBaseTexture9* pBound = nullptr;
    m_pDevice->GetTexture(0, &pBound);
    EXPECT_EQ(pBound, nullptr);
}

TEST_F(ModelShadowTest, BatchesFillEveryLevelsSlotsWhateverTheQueuesOrder)
{
    // Six near shadows queued before six farther ones: taken in queue order, the sixth near one
    // would close the first batch with the farther level's slots empty, and the sixth farther one
    // would need a third. Five of each level fit a batch: two batches, with every draw kept.
    Start();
    for (int i = 0; i < 6; ++i)
        m_pManager->QueueShadow(AddShadow());
    for (int i = 0; i < 6; ++i)
    {
        CEntityShadow* pShadow = AddShadow(CVector3(0.0f, -13.0f, 1.0f));
        m_pManager->QueueShadow(pShadow);
        ASSERT_EQ(pShadow->m_nLevel, 1);
    }
    ASSERT_EQ(m_pManager->GetTextureShadowCount(), 12);
    SD3DDeviceStats before = {};
    m_pDevice->GetStats(&before);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pManager->DrawShadows();
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    EXPECT_EQ(m_pManager->GetShadowBatchCount(), 2);
    SD3DDeviceStats after = {};
    m_pDevice->GetStats(&after);
    EXPECT_EQ(after.m_nDraws - before.m_nDraws, 12u * (1u + 5u));
}

TEST_F(ModelShadowTest, FilterTypeThreeDrawsNoBlurAndFilterTypeZeroCopies)
{
    for (int nType : {3, 0})
    {
        m_App.Settings().SetInt("Graphics/Shadows/FilterType", nType);
        Restart();
        m_pManager->QueueShadow(AddShadow());
        SD3DDeviceStats before = {};
        m_pDevice->GetStats(&before);
        ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
        m_pManager->DrawShadows();
        ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
        SD3DDeviceStats after = {};
        m_pDevice->GetStats(&after);
        EXPECT_EQ(after.m_nDraws - before.m_nDraws, nType == 3 ? 1u : 2u) << nType;
    }
}

TEST_F(ModelShadowTest, RidersAreDrawnIntoTheirMountsShadow)
{
    Start();
    CEntityShadow* pShadow = AddShadow();
    CTestCaster* pMount = m_aCasters[0].get();
    CTestCaster* pRider = m_aCasters.emplace_back(MakeRef<CTestCaster>()).get();
    pRider->SetModel(Create("strip.geo"));
    CModelMesh* apMeshes[2];
    float afOpacity[2];
    pRider->GetCurrentModel()->UpdateLod(apMeshes[0], afOpacity[0], apMeshes[1], afOpacity[1]);
    pRider->AttachTo(pMount);
    m_pManager->QueueShadow(pShadow);
    SD3DDeviceStats before = {};
    m_pDevice->GetStats(&before);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pManager->DrawShadows();
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    SD3DDeviceStats after = {};
    m_pDevice->GetStats(&after);
    EXPECT_EQ(after.m_nDraws - before.m_nDraws, 2u + 5u);
    pRider->Detach();
}

class ModelShadowGLTest : public ModelShadowTest
{
protected:
    ModelShadowGLTest() : ModelShadowTest(false) {}

    // A system-memory copy of a render-target texture's level 0, texel (x, y) as ARGB.
    std::vector<uint32_t> ReadTarget(IDirect3DTexture9* pTexture, int& nSide)
    {
        std::vector<uint32_t> aOut;
        IDirect3DSurface9* pSurface = nullptr;
        nSide = Side(pTexture);
        if (nSide == 0 || FAILED(pTexture->GetSurfaceLevel(0, &pSurface)))
            return aOut;
        IDirect3DSurface9* pCopy = nullptr;
        if (SUCCEEDED(m_pDevice->CreateOffscreenPlainSurface(uint32_t(nSide), uint32_t(nSide),
                                                             D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &pCopy)) &&
            SUCCEEDED(m_pDevice->GetRenderTargetData(pSurface, pCopy)))
            aOut = Support::ReadSurface(pCopy).m_aPixels;
        if (pCopy != nullptr)
            pCopy->Release();
        pSurface->Release();
        return aOut;
    }
};

TEST_F(ModelShadowGLTest, TheLightmapsSilhouetteLandsInTheTopLeftCorner)
{
    Start();
    AddShadow();
    CModel* pModel = m_aCasters[0]->GetCurrentModel();
    // Seen along +y: the strip (x -0.5..0.5, z 0..2) fills its box, centre (0, 0, 1), half sizes
    // 0.5 across and 1 up. A 16-texel shadow in the 32-texel target.
    const int S = 16;
    ASSERT_EQ(m_pManager->GetShadowLevel(4), 5);
    const float k = float(S - 1) / 32.0f;
    const CVector3 u(1.0f, 0.0f, 0.0f), v(0.0f, 0.0f, -1.0f), c(0.0f, 0.0f, 1.0f);
    const float eu = 0.5f, ev = 1.0f;
    SShadowProjection projection;
    projection.m_avAxis[0] = u * (k / eu);
    projection.m_afOffset[0] = -(k / eu) * u.Dot(c) + k - 1.0f;
    projection.m_avAxis[1] = v * (-k / ev);
    projection.m_afOffset[1] = (k / ev) * v.Dot(c) + 1.0f - k;
    projection.m_avAxis[2] = CVector3(0.0f, 0.5f, 0.0f);
    projection.m_afOffset[2] = 0.5f;
    IDirect3DSurface9* pSurface = nullptr;
    ASSERT_TRUE(pModel->RenderShadow(projection, S, &pSurface));
    ASSERT_NE(pSurface, nullptr);
    const std::vector<uint32_t> a = Support::ReadSurface(pSurface).m_aPixels;
    ASSERT_EQ(a.size(), 32u * 32u);
    int nInside = 0, nOutside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((a[size_t(y) * 32 + size_t(x)] & 0xFFFFFF) != 0)
                ++(x < S && y < S ? nInside : nOutside);
    EXPECT_EQ(nOutside, 0);
    EXPECT_GE(nInside, 15 * 15);
}

TEST_F(ModelShadowGLTest, TheBlurSoftensTheSilhouettesEdge)
{
    m_App.Settings().SetBool("Graphics/Shadows/Downsample", false);
    Start();
    CEntityShadow* pShadow = AddShadow();
    // The light along +y: the strip is seen flat, 1 x 2 inside a window of 2 x 1.4 x 1.2 = 3.36.
    m_Light.m_vDirection = CVector3(0.0f, 1.0f, 0.0f);
    m_pManager->QueueShadow(pShadow);
    ASSERT_EQ(pShadow->m_nLevel, 0);
    // The flat strip is seen from its back or its front: either side casts.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pManager->DrawShadows();
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    int nSide = 0;
    const std::vector<uint32_t> aRaw = ReadTarget(m_pManager->GetShadowTarget(0, 0), nSide);
    int nFilteredSide = 0;
    const std::vector<uint32_t> aBlur = ReadTarget(m_pManager->GetFilteredTarget(0, 0), nFilteredSide);
    ASSERT_EQ(nSide, 128);
    ASSERT_EQ(nFilteredSide, 128);
    auto red = [](const std::vector<uint32_t>& a, int x, int y)
    { return int((a[size_t(y) * 128 + x] >> 16) & 0xFF); };
    // The silhouette: full grey in the middle, nothing in the corner.
    EXPECT_EQ(red(aRaw, 64, 64), 255);
    EXPECT_EQ(red(aRaw, 2, 2), 0);
    // Blurred: 244 of 255 inside, a ramp across the edge, still nothing far away.
    EXPECT_NEAR(red(aBlur, 64, 64), 244, 3);
    EXPECT_EQ(red(aBlur, 2, 2), 0);
    int nEdge = 0;
    for (int x = 0; x < 128; ++x)
    {
        const int n = red(aBlur, x, 64);
        nEdge += n > 10 && n < 230;
    }
    EXPECT_GE(nEdge, 4);
}

} // namespace
