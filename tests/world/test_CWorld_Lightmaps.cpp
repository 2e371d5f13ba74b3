// The world's "CheckLightmap" over a loaded lightmap file: the shown stage against a fresh
// computation of its lighting.

#include "WorldTestBed.h"
#include "core/ConsoleTestHost.h"
#include "landscape/CLandscape.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/EnvironmentGuard.h"
#include "platform/TempFolder.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace
{
class WorldLightmaps : public testing::Test, public CConsoleTestBase
{
protected:
    WorldLightmaps() : m_pBed(std::make_unique<CWorldTestBed>(&Console()))
    {
        Console().Execute("Debug 1");
        m_pBed->LoadSampleArea();
        m_Path = std::filesystem::temp_directory_path() /
                 ("castelon-world-lightmaps-" + std::to_string(std::random_device()()) + ".light");
    }
    ~WorldLightmaps() override
    {
        g_LightmapsStorage.Reset(true);
        g_LightingLinks = SLightingLinks();
        std::error_code error;
        std::filesystem::remove(m_Path, error);
    }

    std::unique_ptr<CWorldTestBed> m_pBed;
    std::filesystem::path m_Path;
};
} // namespace

TEST_F(WorldLightmaps, CheckLightmapReportsSuccessForTheComputedLightingAndFailureOtherwise)
{
    // Two stages lit by the ambient light alone, as a black sky leaves the ground.
    SLightFileContent content;
    content.m_aStages = {{6.0, 6.0}, {18.0, 18.0}};
    const int32_t R = content.GetResolution();
    content.m_aaLighting.assign(2, std::vector<uint8_t>(size_t(R) * R * 3, 30));
    content.m_aBase.assign(size_t(R) * R * 3, 128);
    std::vector<uint8_t> aFile;
    std::string sError;
    ASSERT_TRUE(EncodeLightFile(content, aFile, sError)) << sError;
    FILE* pFile = std::fopen(m_Path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(aFile.data(), 1, aFile.size(), pFile);
    std::fclose(pFile);
    ASSERT_TRUE(g_LightmapsStorage.LoadFile(m_Path.c_str()));
    g_LightmapsStorage.SetDefaultAreaParameters();
    EXPECT_EQ(RunLine("CheckLightmap"), "Success.\n");

    // A sun the file was not lit by.
    g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
    {
        d = CVector3(0.0f, 0.0f, 1.0f);
        c = nBody == 0 ? 0x808080u : 0u;
        return true;
    };
    EXPECT_EQ(RunLine("CheckLightmap"), "Failure.\n");
}

// The sample area's load brings its lightmap file; the world's update then shows one of its
// stages. "Debug/LoadLightmaps" off and a saved game's own load leave the storage empty: the ground
// is drawn unlit or the saved section loads the file itself.
TEST_F(WorldLightmaps, TheAreaLoadReadsTheAreaLightFile)
{
    ASSERT_GT(g_LightmapsStorage.GetStageCount(), 1);
    EXPECT_TRUE(g_LightmapsStorage.GetFileName().EqualNoCase(
        (GetTestDataFolder() + "/Areas/CastelonTest/CastelonTest.light").c_str()));
    EXPECT_NE(g_LightmapsStorage.GetBaseImage(), nullptr);
    m_pBed->Update();
    EXPECT_GE(g_LightmapsStorage.GetCurrentStage(), 0);

    CLandscape& landscape = *m_pBed->m_World.m_pLandscape;
    ASSERT_TRUE(landscape.LoadArea(false, true));
    EXPECT_EQ(g_LightmapsStorage.GetStageCount(), 0);

    CTempFolder folder;
    CEnvironmentGuard config("XDG_CONFIG_HOME", (folder / "config").c_str());
    CSettings settings;
    ASSERT_TRUE(settings.Open("Software\\Castelon\\LightmapsTest"));
    settings.SetBool("Debug/LoadLightmaps", false);
    landscape.Init(nullptr, &settings);
    ASSERT_TRUE(landscape.LoadArea(false, false));
    EXPECT_EQ(g_LightmapsStorage.GetStageCount(), 0);
    settings.SetBool("Debug/LoadLightmaps", true);
    ASSERT_TRUE(landscape.LoadArea(false, false));
    EXPECT_GT(g_LightmapsStorage.GetStageCount(), 1);
    landscape.Init(nullptr, nullptr);
}
