// The world's "CheckLightmap" over a loaded lightmap file: the shown stage against a fresh
// computation of its lighting.

#include "WorldTestBed.h"
#include "core/ConsoleTestHost.h"
#include "environment/LightFileWriter.h"
#include "environment/LightingLinks.h"
#include "environment/LightmapsStorage.h"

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
