// Drawing the water: the projected grid's geometry, opacity by depth and view, the states the
// reflection is drawn with (read back from the null device), the device reset, and on OpenGL the
// sky cube map seen in the water from known views.

#include "../landscape/TerrainFixture.h"
#include "core/CTextTree.h"
#include "platform/TempFolder.h"
#include "platform/Window.h"
#include "support/BackBuffer.h"
#include "support/SkyTestApp.h"
#include "water/CNeptune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr float PI = 3.14159265f;

// A body from the keys of a "Water" element.
std::unique_ptr<CWater> MakeBody(const char* pszKeys)
{
    CTempFolder folder;
    folder.Write("Body.water", std::string("Water {\n") + pszKeys + "\n}\n");
    CTextTree tree;
    EXPECT_TRUE(tree.Load((folder / "Body.water").c_str(), CTextTree::ttREAD)) << tree.GetLastError();
    auto pWater = std::make_unique<CWater>();
    CStr sError;
    EXPECT_TRUE(pWater->ReadElement(*tree.GetChild("Water", 0), sError)) << sError.GetString();
    pWater->LoadSurfaceTexture(); // as the file's reader does; nothing without a device
    return pWater;
}

// The camera's axes looking along fYaw degrees (from +x about the vertical), pitched down fPitch.
void SetCamera(D3DWrapper& wrapper, const CVector3& vPosition, float fYaw, float fPitch)
{
    const float y = fYaw * PI / 180.0f, p = fPitch * PI / 180.0f;
    const CVector3 vForward(std::cos(y) * std::cos(p), std::sin(y) * std::cos(p), -std::sin(p));
    const CVector3 vLeft(-std::sin(y), std::cos(y), 0.0f);
    CMatrix3 axes;
    axes.SetRow(0, vForward);
    axes.SetRow(1, vLeft);
    axes.SetRow(2, vForward.Cross(vLeft));
    wrapper.SetViewFromCamera(vPosition, axes);
}

const SWaterVertex& At(const std::vector<SWaterVertex>& grid, int nRow, int nColumn)
{
    return grid[static_cast<size_t>(nRow * WATER_GRID_COLUMNS + nColumn)];
}

class WaterGrid : public ::testing::Test
{
protected:
    WaterGrid() : m_aGrid(WATER_GRID_VERTICES) { m_Neptune.Prepare(); }

    bool Build(const CWater& water, const CLandscape* pLandscape = nullptr)
    {
        return water.BuildGrid(SWaterCamera::FromWrapper(*m_App.m_pWrapper), m_Neptune.GetView(), pLandscape,
                               m_aGrid.data());
    }

    CSkyTestApp m_App;
    CNeptune m_Neptune;
    std::vector<SWaterVertex> m_aGrid;
};

TEST_F(WaterGrid, NearEdgeLiesOnTheWaterAlongTheBottomOfTheScreen)
{
    D3DWrapper& w = *m_App.m_pWrapper;
    const float fWidth = static_cast<float>(w.m_nWidth), fHeight = static_cast<float>(w.m_nHeight);
    const auto pWater = MakeBody("BaseLevel = 10\nWaveAmplitude = 0");
    for (float fYaw : {0.0f, 90.0f, 217.0f})
    {
        SetCamera(w, CVector3(100.0f, -40.0f, 60.0f), fYaw, 35.0f);
        ASSERT_TRUE(Build(*pWater));
        for (const SWaterVertex& vertex : m_aGrid)
            ASSERT_EQ(vertex.vPosition.z, 10.0f);
        // The nearest row spans the bottom edge a little past both sides (+-1.026 half widths).
        const int nLast = WATER_GRID_ROWS - 1;
        const CVector3 vLeft = w.ProjectToScreen(At(m_aGrid, nLast, 0).vPosition);
        const CVector3 vRight = w.ProjectToScreen(At(m_aGrid, nLast, WATER_GRID_COLUMNS - 1).vPosition);
        EXPECT_NEAR(vLeft.y, fHeight, 0.01f * fHeight) << fYaw;
        EXPECT_NEAR(vRight.y, fHeight, 0.01f * fHeight) << fYaw;
        EXPECT_NEAR(vLeft.x, 0.5f * fWidth * (1.0f - 1.0263158f), 0.01f * fWidth) << fYaw;
        EXPECT_NEAR(vRight.x, 0.5f * fWidth * (1.0f + 1.0263158f), 0.01f * fWidth) << fYaw;
        // Rows run from far to near without crossing.
        for (int r = 1; r < WATER_GRID_ROWS; ++r)
            EXPECT_GT(w.ProjectToScreen(At(m_aGrid, r, 20).vPosition).y,
                      w.ProjectToScreen(At(m_aGrid, r - 1, 20).vPosition).y)
                << r;
    }
}

TEST_F(WaterGrid, FarEdgeIsTheTopOfTheScreenOrTheHorizonAtTheFarDistance)
{
    D3DWrapper& w = *m_App.m_pWrapper;
    const float fHeight = static_cast<float>(w.m_nHeight);
    const auto pWater = MakeBody("BaseLevel = 0\nWaveAmplitude = 0");
    const CVector3 vCamera(0.0f, 0.0f, 50.0f);

    // Looking steeply down the whole screen is water: the far row is at the top edge.
    SetCamera(w, vCamera, 30.0f, 70.0f);
    ASSERT_TRUE(Build(*pWater));
    EXPECT_NEAR(w.ProjectToScreen(At(m_aGrid, 0, 20).vPosition).y, 0.0f, 0.01f * fHeight);

    // With the top of the screen above the horizon the far row lies along the top ray's horizontal
    // direction, the far distance scaled by that (not normalised) ray's horizontal length twice.
    SetCamera(w, vCamera, 30.0f, 10.0f);
    ASSERT_TRUE(Build(*pWater));
    const CVector3 dT = w.m_vForward + w.m_vUp * (0.5f * fHeight * w.m_fPixelTanY);
    ASSERT_GT(dT.z, 0.001f);
    const CVector3 vFarCentre =
        (At(m_aGrid, 0, 19).vPosition + At(m_aGrid, 0, 20).vPosition) * 0.5f - vCamera;
    const float fTopHorizontal = std::hypot(dT.x, dT.y);
    EXPECT_NEAR(std::hypot(vFarCentre.x, vFarCentre.y), fTopHorizontal * fTopHorizontal * w.m_fFarPlane,
                0.001f * w.m_fFarPlane);
    EXPECT_NEAR(vFarCentre.x * dT.y - vFarCentre.y * dT.x, 0.0f, 0.001f * w.m_fFarPlane);

    // The top ray just under the horizon would reach the troughs beyond the far distance: it is
    // still taken (the waves fade out there anyway), but never behind the camera.
    SetCamera(w, vCamera, 30.0f, std::atan(0.5f * fHeight * w.m_fPixelTanY) * 180.0f / PI + 0.1f);
    ASSERT_TRUE(Build(*pWater));
    EXPECT_GT((At(m_aGrid, 0, 20).vPosition - vCamera).Dot(w.m_vForward), w.m_fFarPlane);

    // Nothing to draw from under the surface or with the whole screen above the horizon.
    SetCamera(w, CVector3(0.0f, 0.0f, -5.0f), 0.0f, 30.0f);
    EXPECT_FALSE(Build(*pWater));
    SetCamera(w, vCamera, 0.0f, -60.0f);
    EXPECT_FALSE(Build(*pWater));
    SetCamera(w, CVector3(0.0f, 0.0f, 0.0f), 0.0f, 30.0f);
    EXPECT_FALSE(Build(*pWater));
}

TEST_F(WaterGrid, WavesReachTheNearEdgeAndOutsideVerticesAreClear)
{
    D3DWrapper& w = *m_App.m_pWrapper;
    SetCamera(w, CVector3(0.0f, 0.0f, 40.0f), 0.0f, 30.0f);
    m_Neptune.SetView(3.7, 0.0f, 0.0f, 1.0f / w.m_fFarPlane);
    // Only the left half of the view (y > 0) is water.
    const auto pWater =
        MakeBody("BaseLevel = 0\nWaveAmplitude = 2\nMaxOpacity = 0.8\nRect = 0, 0, 5000, 5000");
    ASSERT_TRUE(Build(*pWater));
    int nInside = 0, nWaves = 0;
    for (const SWaterVertex& vertex : m_aGrid)
    {
        const CVector3& p = vertex.vPosition;
        if (!pWater->ContainsPoint(p.x, p.y))
        {
            EXPECT_EQ(vertex.dwDiffuse, 0x00FFFFFFu);
            EXPECT_EQ(vertex.vNormal, CVector3(0.0f, 0.0f, 1.0f));
            EXPECT_EQ(p.z, 0.0f);
            continue;
        }
        ++nInside;
        EXPECT_FLOAT_EQ(p.z, pWater->LevelAt(p.x, p.y, m_Neptune.GetView()));
        nWaves += p.z != 0.0f;
        EXPECT_NEAR(vertex.vNormal.Length(), 1.0f, 1e-4f);
        EXPECT_GT(vertex.vNormal.z, 0.5f);
        // No terrain: deep everywhere, so the full opacity.
        EXPECT_EQ(vertex.dwDiffuse >> 24, static_cast<uint32_t>(0.8f * 255.0f));
        EXPECT_EQ(vertex.dwDiffuse & 0xFFFFFFu, 0xFFFFFFu);
    }
    EXPECT_GT(nInside, WATER_GRID_VERTICES / 3);
    EXPECT_LT(nInside, 2 * WATER_GRID_VERTICES / 3);
    EXPECT_GT(nWaves, nInside / 2);
    // The surface texture repeats every SurfaceTextureSize metres, wobbling a little.
    const SWaterVertex& v = At(m_aGrid, 30, 30);
    EXPECT_NEAR(v.u, v.vPosition.x / 500.0f, 2.5f / 500.0f + 1e-6f);
    EXPECT_NEAR(v.v, v.vPosition.y / 500.0f, 2.5f / 500.0f + 1e-6f);
}

TEST(WaterOpacity, DepthAndViewTable)
{
    CWater water;
    water.MinOpacity = 0.2f;
    water.MaxOpacity = 0.9f;
    struct SDepth
    {
        float fTransparencyDepth, fDepth, fExpected;
    };
    const SDepth aDepths[] = {{4.0f, -1.0f, 0.0f}, {4.0f, 0.0f, 0.0f},  {4.0f, 1.0f, 0.25f},
                              {4.0f, 3.0f, 0.75f}, {4.0f, 4.0f, 1.0f},  {4.0f, 40.0f, 1.0f},
                              {0.0f, 0.5f, 1.0f},  {0.0f, -0.5f, 0.0f}, {4.0f, std::nanf(""), 0.0f}};
    for (const SDepth& c : aDepths)
    {
        water.TransparencyDepth = c.fTransparencyDepth;
        water.ComputeFactors();
        EXPECT_FLOAT_EQ(water.DepthFactor(c.fDepth), c.fExpected) << c.fTransparencyDepth << " " << c.fDepth;
    }
    struct SOpacity
    {
        float k, fFacing;
        uint32_t nExpected;
    };
    const SOpacity aOpacities[] = {
        {1.0f, -1.0f, 229},   // deep: MaxOpacity x 255
        {0.0f, -1.0f, 51},    // at the shore looking straight down: MinOpacity
        {0.0f, -0.1f, 140},   // at the shore at a low angle: half way (0.55)
        {0.5f, -1.0f, 140},   // half deep looking down
        {0.0f, 0.3f, 230},    // from behind: MaxOpacity x 255.9
        {0.99995f, 0.0f, 229} // within 0.0001 of deep
    };
    for (const SOpacity& c : aOpacities)
        EXPECT_EQ(water.OpacityAlpha(c.k, c.fFacing), c.nExpected) << c.k << " " << c.fFacing;
    // A file's out-of-range opacities stay within a byte.
    water.MaxOpacity = 3.0f;
    EXPECT_EQ(water.OpacityAlpha(1.0f, -1.0f), 255u);
    water.MinOpacity = water.MaxOpacity = -1.0f;
    EXPECT_EQ(water.OpacityAlpha(0.5f, -1.0f), 0u);
}

class WaterOverTerrain : public TerrainTest
{
protected:
    WaterOverTerrain() : m_aGrid(WATER_GRID_VERTICES) {}

    CSkyTestApp m_App;
    std::vector<SWaterVertex> m_aGrid;
};

TEST_F(WaterOverTerrain, ShallowWaterAndGroundNearTheLineOfSightShowThrough)
{
    // Flat ground 1 m high over a 64 m map, the water 1 m above it: a quarter of the depth that
    // hides the ground.
    MakeTerrain(6, [](int, int) { return 100; });
    D3DWrapper& w = *m_App.m_pWrapper;
    SetCamera(w, CVector3(-30.0f, 32.0f, 30.0f), 0.0f, 30.0f);
    const auto pWater = MakeBody("BaseLevel = 2\nWaveAmplitude = 0\nMinOpacity = 0.1\nMaxOpacity = 0.9\n"
                                 "TransparencyDepth = 4\nTransparencyViewDepth = 0");
    const SWaterCamera camera = SWaterCamera::FromWrapper(w);
    SWaterView view;
    ASSERT_TRUE(pWater->BuildGrid(camera, view, &m_Landscape, m_aGrid.data()));
    int nOnMap = 0, nOffMap = 0;
    const auto expectAlpha = [&](const SWaterVertex& vertex, float k)
    {
        const CVector3 v =
            (vertex.vPosition - camera.vPosition) * (1.0f / (vertex.vPosition - camera.vPosition).Length());
        const int nExpected = static_cast<int>(pWater->OpacityAlpha(k, v.z));
        EXPECT_NEAR(static_cast<int>(vertex.dwDiffuse >> 24), nExpected, 1);
    };
    for (const SWaterVertex& vertex : m_aGrid)
    {
        const CVector3& p = vertex.vPosition;
        const bool bOnMap = p.x >= 0.0f && p.x <= 64.0f && p.y >= 0.0f && p.y <= 64.0f;
        expectAlpha(vertex, bOnMap ? 0.25f : 1.0f);
        (bOnMap ? nOnMap : nOffMap)++;
    }
    EXPECT_GT(nOnMap, 100);
    EXPECT_GT(nOffMap, 100);

    // The line of sight meets the ground 1 m below after 1/|v.z| metres: that fraction of the 60 m
    // segment is the view factor.
    pWater->TransparencyViewDepth = 60.0f;
    ASSERT_TRUE(pWater->BuildGrid(camera, view, &m_Landscape, m_aGrid.data()));
    int nChecked = 0;
    for (const SWaterVertex& vertex : m_aGrid)
    {
        const CVector3& p = vertex.vPosition;
        // Well inside the map, so the segment stays over the ground.
        if (p.x < 4.0f || p.x > 40.0f || p.y < 10.0f || p.y > 54.0f)
            continue;
        const CVector3 v = (p - camera.vPosition) * (1.0f / (p - camera.vPosition).Length());
        expectAlpha(vertex, 0.25f * std::min(1.0f, (1.0f / -v.z) / 60.0f));
        ++nChecked;
    }
    EXPECT_GT(nChecked, 50);
}

TEST(WaterStates, ReflectionIsTheCameraSpaceReflectionTurnedBackToTheWorld)
{
    CSkyTestApp app;
    D3DWrapper& w = *app.m_pWrapper;
    IDirect3DDevice9* pDevice = w.m_pDevice;
    CNeptune neptune;
    neptune.Prepare();
    ASSERT_NE(neptune.GetReflection(), nullptr) << "the sample data has no cube map \"lobby\"";
    SetCamera(w, CVector3(10.0f, 20.0f, 30.0f), 63.0f, 24.0f);
    neptune.BeginRenderStates();
    uint32_t dwValue = 0;
    pDevice->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &dwValue);
    EXPECT_EQ(dwValue, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    pDevice->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTTFF_COUNT3));
    pDevice->GetTextureStageState(1, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTOP_BLENDFACTORALPHA));
    pDevice->GetTextureStageState(2, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTOP_DISABLE));
    IDirect3DBaseTexture9* pTexture = nullptr;
    pDevice->GetTexture(1, &pTexture);
    EXPECT_EQ(pTexture, neptune.GetReflection());
    if (pTexture != nullptr)
        pTexture->Release();
    // The view slot holds the camera; the texture matrix undoes its rotation: a world direction
    // taken into camera space and through the texture matrix comes back unchanged.
    D3DMATRIX view, texture, world;
    pDevice->GetTransform(D3DTS_VIEW, &view);
    pDevice->GetTransform(D3DTS_TEXTURE1, &texture);
    pDevice->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(std::memcmp(&view, &w.m_mView, sizeof(view)), 0);
    EXPECT_EQ(world.m[0][0], 1.0f);
    EXPECT_EQ(world.m[3][0], 0.0f);
    for (const CVector3& d :
         {CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1), CVector3(0.6f, -0.8f, 0)})
    {
        float c[3], r[3];
        for (int j = 0; j < 3; ++j)
            c[j] = d.x * view.m[0][j] + d.y * view.m[1][j] + d.z * view.m[2][j];
        for (int j = 0; j < 3; ++j)
            r[j] = c[0] * texture.m[0][j] + c[1] * texture.m[1][j] + c[2] * texture.m[2][j] + texture.m[3][j];
        EXPECT_NEAR(r[0], d.x, 1e-5f);
        EXPECT_NEAR(r[1], d.y, 1e-5f);
        EXPECT_NEAR(r[2], d.z, 1e-5f);
    }

    // Afterwards the view slot is the identity again and the view is folded into the world.
    neptune.EndRenderStates();
    pDevice->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &dwValue);
    EXPECT_EQ(dwValue, 1u);
    pDevice->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTTFF_DISABLE));
    pDevice->GetTransform(D3DTS_VIEW, &view);
    pDevice->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(view.m[0][0], 1.0f);
    EXPECT_EQ(view.m[3][2], 0.0f);
    EXPECT_EQ(std::memcmp(&world, &w.m_mView, sizeof(world)), 0);
    pDevice->GetTexture(1, &pTexture);
    EXPECT_EQ(pTexture, nullptr);

    // Without a cube map the reflection's stage is off rather than reading white.
    neptune.LoadReflection(nullptr);
    neptune.BeginRenderStates();
    pDevice->GetTextureStageState(1, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTOP_DISABLE));
    neptune.EndRenderStates();
}

TEST(WaterStates, BodiesDrawOnlyInViewAndSurviveADeviceReset)
{
    CSkyTestApp app;
    // The sky's own buffers would keep the device from resetting.
    delete app.m_pSky;
    app.m_pSky = nullptr;
    D3DWrapper& w = *app.m_pWrapper;
    CNeptune neptune;
    const int32_t nBuffersBefore = w.m_nDeviceBuffers;
    neptune.Prepare();
    EXPECT_EQ(w.m_nDeviceBuffers, nBuffersBefore + 2);
    ASSERT_NE(neptune.GetGridIndices(), nullptr);
    neptune.AddBody(MakeBody("BaseLevel = 0\nRect = 0, 0, 1000, 1000").release());
    neptune.AddBody(MakeBody("BaseLevel = 0\nMaxOpacity = 0\nRect = 0, 0, 1000, 1000").release());
    neptune.AddBody(MakeBody("BaseLevel = 0\nRect = -3000, -3000, -2000, -2000").release());
    EXPECT_NE(neptune.GetBody(0)->GetSurfaceTexture(), nullptr);
    SetCamera(w, CVector3(500.0f, 500.0f, 80.0f), 0.0f, 30.0f);
    neptune.Render(true);
    EXPECT_EQ(neptune.GetBodiesDrawn(), 1);
    neptune.Render(false);
    EXPECT_EQ(neptune.GetBodiesDrawn(), 0);

    // The grid buffers are in the default pool: the device resets only once they are gone.
    EXPECT_FALSE(w.ResetDevice());
    neptune.ReleaseGridBuffers();
    EXPECT_EQ(w.m_nDeviceBuffers, nBuffersBefore);
    neptune.Render(true);
    EXPECT_EQ(neptune.GetBodiesDrawn(), 0);
    ASSERT_TRUE(w.ResetDevice());
    neptune.CreateGridBuffers();
    EXPECT_EQ(w.m_nDeviceBuffers, nBuffersBefore + 2);
    SetCamera(w, CVector3(500.0f, 500.0f, 80.0f), 0.0f, 30.0f);
    neptune.Render(true);
    EXPECT_EQ(neptune.GetBodiesDrawn(), 1);
    // The index buffer is filled again.
    void* pData = nullptr;
    ASSERT_EQ(neptune.GetGridIndices()->Lock(0, 0, &pData, 0), D3D_OK);
    std::vector<uint16_t> aExpected(WATER_GRID_INDICES);
    CNeptune::FillGridIndices(aExpected.data());
    EXPECT_EQ(std::memcmp(pData, aExpected.data(), aExpected.size() * 2), 0);
    neptune.GetGridIndices()->Unlock();
    EXPECT_EQ(aExpected[0], 0);
    EXPECT_EQ(aExpected[1], 40);
    EXPECT_EQ(aExpected[2], 1);
    EXPECT_EQ(aExpected[WATER_GRID_INDICES - 1], WATER_GRID_VERTICES - 1);
    neptune.DeleteBodies();
    neptune.ReleaseGridBuffers();
}

// On OpenGL: a cube map with one colour per face, seen in calm water that reflects it fully.
class WaterPicture : public ::testing::Test
{
protected:
    static constexpr int SIZE = 64;

    void SetUp() override
    {
        Platform::SWindowDesc desc;
        desc.m_sCaption = "water";
        desc.m_nClientWidth = SIZE;
        desc.m_nClientHeight = SIZE;
        desc.m_bVisible = false;
        ASSERT_TRUE(m_Window.Create(desc));
        m_App.m_pApp->m_pWindow = &m_Window;
        m_App.Settings().SetInt("Graphics/ScreenWidth", SIZE);
        m_App.Settings().SetInt("Graphics/ScreenHeight", SIZE);
        m_pWrapper = m_App.CreateWrapper();
        ASSERT_NE(m_pWrapper, nullptr);
        m_pWrapper->SetProjection(90.0f, 0.0f, 1000.0f, 1.0f);
        m_pWrapper->m_nFogMode = D3DFOG_NONE;
    }

    void TearDown() override
    {
        m_Neptune.reset();
        delete m_App.m_pApp->m_pD3DWrapper;
        m_App.m_pApp->m_pD3DWrapper = nullptr;
        m_App.m_pApp->m_pWindow = nullptr;
        m_Window.Destroy();
    }

    // The colour at the centre of the screen and of its lower quarter.
    void Draw(float fYaw, float fPitch, uint32_t& dwCentre, uint32_t& dwLower)
    {
        SetCamera(*m_pWrapper, CVector3(0.0f, 0.0f, 50.0f), fYaw, fPitch);
        IDirect3DDevice9* pDevice = m_pWrapper->m_pDevice;
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
        pDevice->BeginScene();
        m_Neptune->Render(true);
        pDevice->EndScene();
        dwCentre = ReadPixel(SIZE / 2, SIZE / 2);
        dwLower = ReadPixel(SIZE / 2, 3 * SIZE / 4);
    }

    uint32_t ReadPixel(int x, int y)
    {
        return Support::ReadBackBufferPixel(m_pWrapper->m_pDevice, x, y) | 0xFF000000u;
    }

    CRenderTestApp m_App{false};
    Platform::CWindow m_Window;
    D3DWrapper* m_pWrapper = nullptr;
    std::unique_ptr<CNeptune> m_Neptune;
};

TEST_F(WaterPicture, FacesOfTheCubeMapSeenInTheWater)
{
    m_Neptune = std::make_unique<CNeptune>();
    m_Neptune->Prepare();
    m_Neptune->LoadReflection("Samples\\Sky");
    ASSERT_NE(m_Neptune->GetReflection(), nullptr);
    // Black without lights, then replaced by the reflection: only the cube map shows.
    m_Neptune->AddBody(MakeBody("BaseLevel = 0\nWaveAmplitude = 0\nReflectionOpacity = 1\n"
                                "MinOpacity = 1\nMaxOpacity = 1\nRect = -2000, -2000, 2000, 2000")
                           .release());
    // The faces' colours in face order (+x, -x, +y, -y, +z, -z).
    const uint32_t adwFaces[6] = {0xFFFF0000u, 0xFF800000u, 0xFF00FF00u,
                                  0xFF008000u, 0xFF0000FFu, 0xFF000080u};
    struct SView
    {
        const char* m_pszWhat;
        float m_fYaw, m_fPitch;
        int m_nFace; // seen at the centre
    };
    // A shallow look reflects towards the horizon ahead; a steep one towards the zenith.
    const SView aViews[] = {{"along +x", 0.0f, 20.0f, 0},  {"along -x", 180.0f, 20.0f, 1},
                            {"along +y", 90.0f, 20.0f, 2}, {"along -y", 270.0f, 20.0f, 3},
                            {"down, +x", 0.0f, 70.0f, 4},  {"down, -y", 270.0f, 70.0f, 4}};
    for (const SView& view : aViews)
    {
        uint32_t dwCentre = 0, dwLower = 0;
        Draw(view.m_fYaw, view.m_fPitch, dwCentre, dwLower);
        EXPECT_EQ(m_Neptune->GetBodiesDrawn(), 1) << view.m_pszWhat;
        EXPECT_EQ(dwCentre, adwFaces[view.m_nFace]) << view.m_pszWhat << std::hex << ": 0x" << dwCentre;
    }
    // Half way down the screen from a 40 degree look the reflection climbs past 45 degrees.
    uint32_t dwCentre = 0, dwLower = 0;
    Draw(90.0f, 40.0f, dwCentre, dwLower);
    EXPECT_EQ(dwCentre, adwFaces[2]) << std::hex << dwCentre;
    EXPECT_EQ(dwLower, adwFaces[4]) << std::hex << dwLower;

    // Through a device reset the grid comes back and the managed cube map stays.
    m_Neptune->ReleaseGridBuffers();
    ASSERT_TRUE(m_pWrapper->ResetDevice());
    m_Neptune->CreateGridBuffers();
    Draw(0.0f, 20.0f, dwCentre, dwLower);
    EXPECT_EQ(dwCentre, adwFaces[0]) << std::hex << dwCentre;
}

TEST_F(WaterPicture, OutsideItsRectanglesTheGridLeavesNoTrace)
{
    m_Neptune = std::make_unique<CNeptune>();
    m_Neptune->Prepare();
    m_Neptune->LoadReflection("Samples\\Sky");
    // Water only on the camera's right (y < 0 while looking along +x).
    m_Neptune->AddBody(MakeBody("BaseLevel = 0\nWaveAmplitude = 0\nReflectionOpacity = 1\n"
                                "MinOpacity = 1\nMaxOpacity = 1\nRect = -2000, -2000, 2000, 0")
                           .release());
    uint32_t dwCentre = 0, dwLower = 0;
    Draw(0.0f, 20.0f, dwCentre, dwLower);
    EXPECT_EQ(ReadPixel(SIZE / 8, SIZE / 2), 0xFF404040u);
    EXPECT_EQ(ReadPixel(7 * SIZE / 8, SIZE / 2), 0xFFFF0000u);
}

TEST_F(WaterPicture, TheLobbyIsBlueOverheadAndPaleAtTheHorizon)
{
    m_Neptune = std::make_unique<CNeptune>();
    m_Neptune->Prepare();
    ASSERT_NE(m_Neptune->GetReflection(), nullptr);
    m_Neptune->AddBody(MakeBody("BaseLevel = 0\nWaveAmplitude = 0\nReflectionOpacity = 1\n"
                                "MinOpacity = 1\nMaxOpacity = 1\nRect = -2000, -2000, 2000, 2000")
                           .release());
    uint32_t dwSteep = 0, dwShallow = 0, dwLower = 0;
    Draw(45.0f, 85.0f, dwSteep, dwLower);
    Draw(45.0f, 6.0f, dwShallow, dwLower);
    const auto channel = [](uint32_t dw, int n) { return static_cast<int>((dw >> (8 * n)) & 0xFF); };
    // Overhead: clearly blue; near the horizon: pale, red and green close to blue.
    EXPECT_GT(channel(dwSteep, 0) - channel(dwSteep, 2), 90) << std::hex << dwSteep;
    EXPECT_LT(channel(dwShallow, 0) - channel(dwShallow, 2), 60) << std::hex << dwShallow;
    EXPECT_GT(channel(dwShallow, 2), channel(dwSteep, 2) + 60) << std::hex << dwShallow;
}

} // namespace
