// The area's lightmaps in the running application: the start area's file is loaded with the
// terrain, the terrain drawing gets the shown stage's textures as its lightmap pages, and the
// stage follows the day time with a cross-fade. The sample area's file holds the game's own
// computation: the same on OpenGL, where the scenery's model shadows are rendered; on the null
// device, which renders none, the file is only darker, and only in the scenery's shadows.

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainDrawHost.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/d3d9/D3D9.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class AppLightmaps : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }
};

// An OpenGL adapter can be made without a display (a software renderer does).
bool HasOpenGL()
{
    IDirect3D9* pD3D = Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
    if (pD3D == nullptr)
        return false;
    pD3D->Release();
    return true;
}

class AppLightmapsOnOpenGL : public AppLightmaps
{
protected:
    void SetUp() override
    {
        AppLightmaps::SetUp();
        if (!HasOpenGL())
            GTEST_SKIP() << "no OpenGL driver";
        unsetenv("CASTELON_NULL_DEVICE");
        m_Settings.SetInt("Graphics/ScreenWidth", 320);
        m_Settings.SetInt("Graphics/ScreenHeight", 240);
    }
};

// A stage of the storage's lightmap: the file's lighting and a fresh computation as the full
// relight makes it, both as blue, green, red bytes, R a side.
struct SStageLighting
{
    int32_t m_nResolution = 0;
    std::vector<uint8_t> m_aStored;
    std::vector<uint8_t> m_aFresh;

    bool Read(int nStage)
    {
        const int32_t R = m_nResolution = g_LightmapsStorage.GetLightmapResolution();
        CLightmapStage& stage = *g_LightmapsStorage.GetStage(nStage);
        std::vector<uint32_t> aPacked(size_t(R) * size_t(R));
        if (!g_LightmapsStorage.RelightRect(stage.GetLightingTime(), 7, false, {0, 0, R, R}, aPacked.data(),
                                            R * 4, true, true))
            return false;
        m_aFresh.resize(aPacked.size() * 3);
        for (size_t i = 0; i < aPacked.size(); ++i)
            for (int c = 0; c < 3; ++c)
                m_aFresh[i * 3 + size_t(c)] = uint8_t(aPacked[i] >> (8 * c));
        uint8_t* pStored = nullptr;
        int32_t nPitch = 0;
        bool bOwned = false;
        if (!stage.GetRaster().ReadRect({0, 0, R, R}, &pStored, &nPitch, &bOwned))
            return false;
        m_aStored.resize(m_aFresh.size());
        for (int32_t y = 0; y < R; ++y)
            std::copy_n(pStored + size_t(y) * size_t(nPitch), size_t(R) * 3,
                        &m_aStored[size_t(y) * size_t(R) * 3]);
        if (bOwned)
            std::free(pStored);
        return true;
    }
    // The most the file is below the fresh computation at lumel (x, y) over the channels.
    int Darkening(int32_t x, int32_t y) const
    {
        int nMost = -255;
        for (int c = 0; c < 3; ++c)
        {
            const size_t i = (size_t(y) * size_t(m_nResolution) + size_t(x)) * 3 + size_t(c);
            nMost = std::max(nMost, int(m_aFresh[i]) - int(m_aStored[i]));
        }
        return nMost;
    }
};

// The ground positions (x, y) of the sample area's scenery, from its scenery file.
std::vector<std::pair<float, float>> ReadSceneryPlaces()
{
    std::ifstream file(GetGameFolder() + "/Data/Areas/CastelonTest/CastelonTest.scen");
    std::vector<std::pair<float, float>> aPlaces;
    std::string sKey, sEquals;
    float fX = 0.0f;
    while (file >> sKey)
    {
        if (sKey == "X" && file >> sEquals >> fX)
            continue;
        if (sKey == "Y" && file >> sEquals)
        {
            float fY = 0.0f;
            if (file >> fY)
                aPlaces.emplace_back(fX, fY);
        }
    }
    return aPlaces;
}
} // namespace

TEST_F(AppLightmaps, TheTerrainDrawsTheShownStagesTexturesAndFadesToTheNextStage)
{
    ASSERT_TRUE(Start());
    Frames(3);
    ASSERT_GT(g_LightmapsStorage.GetStageCount(), 1);
    const CLandscape& landscape = *m_pApp->m_pWorld->m_pLandscape;
    ASSERT_GE(landscape.m_nStageA, 0);

    CTerrainDrawHost* pHost = g_LandscapeLinks.pDrawHost;
    ASSERT_NE(pHost, nullptr);
    int32_t nCount = -1;
    IDirect3DTexture9* const* apPages = pHost->GetLightmapPages(landscape.m_nStageA, nCount);
    ASSERT_NE(apPages, nullptr);
    const int32_t nTiles = g_LightmapsStorage.GetTiles();
    ASSERT_EQ(nCount, nTiles * nTiles);
    for (int32_t i = 0; i < nCount; ++i)
        EXPECT_NE(apPages[i], nullptr) << "page " << i;
    EXPECT_EQ(pHost->GetLightmapPages(-1, nCount), nullptr);
    EXPECT_EQ(nCount, 0);

    // Twelve hours on, another stage is due: the landscape shows the old one fading into it.
    const int nShown = landscape.m_nStageA;
    m_pApp->GetState()->SetDayTime(m_pApp->GetState()->GetDayTime() + 12.0 * 3600.0);
    Frames(2);
    EXPECT_EQ(landscape.m_nStageA, nShown);
    EXPECT_GE(landscape.m_nStageB, 0);
    EXPECT_NE(landscape.m_nStageB, nShown);
    EXPECT_GT(landscape.m_fStageBlend, 0.0f);
    EXPECT_LT(landscape.m_fStageBlend, 1.0f);
}

// The sample area's file was computed by the data tool with the game's own lighting on OpenGL:
// each stage reads back as a fresh computation of its hour under the area's sky, terrain and
// scenery (the scenery's model shadows rendered here as there), and the console's
// "CheckLightmap" says so for the stage on screen.
TEST_F(AppLightmapsOnOpenGL, TheSampleAreasLightmapsMatchTheGamesOwnComputation)
{
    ASSERT_TRUE(Start());
    Frames(3);
    ASSERT_EQ(g_LightmapsStorage.GetStageCount(), 4);
    for (int nStage = 0; nStage < g_LightmapsStorage.GetStageCount(); ++nStage)
        EXPECT_TRUE(g_LightmapsStorage.CheckLightmap(nStage)) << "stage " << nStage;

    CConsole& console = *m_pApp->m_pConsole;
    console.Execute("Debug 1");
    console.Execute("CheckLightmap");
    // The newest verdict on the console.
    std::string sVerdict;
    for (int i = 0; i < console.GetLineCount() && sVerdict.empty(); ++i)
    {
        const std::string sLine = console.GetLine(i).GetString();
        if (sLine.find("Success.") != std::string::npos || sLine.find("Failure.") != std::string::npos)
            sVerdict = sLine;
    }
    EXPECT_NE(sVerdict.find("Success."), std::string::npos) << sVerdict;
}

// The null device renders no model shadow: its computation is the area without the scenery's
// shadows. The file matches it within 1 everywhere but in those shadows, where it is darker, so
// "CheckLightmap" fails there for the stages lit by the sun. The file is only darker where the
// data tool had OpenGL: without it, the file itself has no scenery shadow.
TEST_F(AppLightmaps, OnTheNullDeviceTheFileIsDarkerOnlyInTheSceneryShadows)
{
    ASSERT_TRUE(Start());
    Frames(3);
    ASSERT_EQ(g_LightmapsStorage.GetStageCount(), 4);
    const bool bSceneryShadows = HasOpenGL();
    for (int nStage = 0; nStage < g_LightmapsStorage.GetStageCount(); ++nStage)
    {
        SCOPED_TRACE("stage " + std::to_string(nStage));
        SStageLighting lighting;
        ASSERT_TRUE(lighting.Read(nStage));
        const int32_t R = lighting.m_nResolution;
        int nBrighter = 0, nDarker = 0;
        for (int32_t y = 0; y < R; ++y)
            for (int32_t x = 0; x < R; ++x)
            {
                const int nDarkening = lighting.Darkening(x, y);
                nDarker += nDarkening > 1;
                for (int c = 0; c < 3; ++c)
                {
                    const size_t i = (size_t(y) * size_t(R) + size_t(x)) * 3 + size_t(c);
                    nBrighter += lighting.m_aStored[i] > lighting.m_aFresh[i] + 1;
                }
            }
        EXPECT_EQ(nBrighter, 0);
        // The night's moon is faint: its shadows may all fall within the tolerance.
        const bool bSunStage = g_LightmapsStorage.GetStage(nStage)->GetLightingTime() > 6.0;
        if (bSceneryShadows && bSunStage)
        {
            EXPECT_GT(nDarker, 0);
            EXPECT_FALSE(g_LightmapsStorage.CheckLightmap(nStage));
        }
        if (!bSceneryShadows)
        {
            EXPECT_EQ(nDarker, 0);
        }
    }
}

// A scenery box shadows the ground on its side away from the sun: the lumel where the sun's ray
// through the box's middle meets the ground is darker in the file than in the computation without
// the scenery's shadows (the null device's), for the boxes whose ground there faces the sun.
TEST_F(AppLightmaps, TheGroundAwayFromTheSunBehindASceneryBoxIsDarker)
{
    if (!HasOpenGL())
        GTEST_SKIP() << "no OpenGL driver: the data tool made the file without the scenery's shadows";
    ASSERT_TRUE(Start());
    Frames(3);
    ASSERT_EQ(g_LightmapsStorage.GetStageCount(), 4);
    const std::vector<std::pair<float, float>> aPlaces = ReadSceneryPlaces();
    ASSERT_GT(aPlaces.size(), 100u);
    const CWorld& world = *m_pApp->m_pWorld;
    const CLandscape& landscape = *world.m_pLandscape;
    // The morning stage: the sun low in the east, long shadows.
    const int nStage = 1;
    ASSERT_DOUBLE_EQ(g_LightmapsStorage.GetStage(nStage)->GetLightingTime(), 8.0);
    SStageLighting lighting;
    ASSERT_TRUE(lighting.Read(nStage));
    const int32_t R = lighting.m_nResolution;
    ASSERT_GT(g_LightmapsStorage.GetLightCount(), 0);
    const CVector3 vSun = g_LightmapsStorage.GetLight(0).m_vDirection;
    ASSERT_GT(vSun.z, 0.05f);
    ASSERT_LT(vSun.z, 0.9f);
    float fWidth = 0.0f, fHeight = 0.0f;
    ASSERT_NE(g_LightingLinks.pfnGetExtent, nullptr);
    g_LightingLinks.pfnGetExtent(fWidth, fHeight);
    const float fCellX = fWidth / float(R), fCellY = fHeight / float(R);
    int nBoxes = 0, nDarker = 0;
    for (const auto& [fX, fY] : aPlaces)
    {
        // The box standing there.
        CThing* pBox = nullptr;
        float t = 1.0f;
        if (!world.m_pThingGrid->RayCast(CVector3(fX, fY, 2000.0f), CVector3(fX, fY, -100.0f), RAY_THINGS,
                                         nullptr, &t, nullptr, &pBox) ||
            pBox == nullptr || (pBox->m_dwFlags & tfSHADOW_CASTER) == 0)
            continue;
        // Back from the box's middle against the sun to the ground.
        const CVector3 vMiddle = pBox->m_vPosition;
        CVector3 vGround = vMiddle;
        for (int i = 0; i < 3; ++i)
            vGround = vMiddle - vSun * ((vMiddle.z - landscape.GetHeight(vGround)) / vSun.z);
        const int32_t x = int32_t(vGround.x / fCellX), y = int32_t(vGround.y / fCellY);
        if (x < 1 || y < 1 || x >= R - 1 || y >= R - 1)
            continue;
        // Only ground the sun lights without the scenery: facing it, and out of the hills' shadow.
        CVector3 vNormal;
        landscape.GetNormal(vNormal, vGround);
        float tHill = 1.0f;
        const CVector3 vFrom(vGround.x, vGround.y, landscape.GetHeight(vGround) + 0.1f);
        if (vNormal.Dot(vSun) < 0.2f ||
            world.m_pThingGrid->RayCast(vFrom, vFrom + vSun * g_LightmapsStorage.GetShadowDistance(),
                                        RAY_LANDSCAPE, nullptr, &tHill, nullptr, nullptr))
            continue;
        ++nBoxes;
        nDarker += lighting.Darkening(x, y) > 1;
    }
    ASSERT_GT(nBoxes, 100);
    EXPECT_GT(nDarker, nBoxes * 8 / 10) << nDarker << " of " << nBoxes;
}
