// The area's lightmaps in the running application: the start area's file is loaded with the
// terrain, the terrain drawing gets the shown stage's textures as its lightmap pages, and the
// stage follows the day time with a cross-fade.

#include "AppTestEnvironment.h"

#include "app/CAppState.h"
#include "core/CConsole.h"
#include "environment/LightmapsStorage.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainDrawHost.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <string>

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

// The sample area's file was computed by the data tool with the game's own lighting: each stage
// reads back as a fresh computation of its hour under the area's sky, terrain and scenery, and
// the console's "CheckLightmap" says so for the stage on screen.
TEST_F(AppLightmaps, TheSampleAreasLightmapsMatchTheGamesOwnComputation)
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
