// The data tool's lightmap files: the areas' lighting computed by the game itself, and the sample
// files as the game reads them.

#include "SampleDataFolder.h"
#include "core/CTextTree.h"
#include "datatool/GameLightmaps.h"
#include "datatool/LightmapWriter.h"
#include "datatool/ToolFiles.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/EnvironmentGuard.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace DataTool;

namespace
{

// Channel 0 of lumel (x, y) of a stage.
int Lumel(const SLightFileContent& content, int nStage, int x, int y)
{
    const int32_t R = content.GetResolution();
    return content.m_aaLighting[size_t(nStage)][(size_t(y) * R + size_t(x)) * 3];
}

TEST(LightmapWriterTest, TheGameComputesTheAreasStagesAndTheFileReadsBackAsComputed)
{
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() /
        ("castelon-light-" + std::to_string(std::random_device()()) + ".light");
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string sConfigBefore = pszConfig != nullptr ? pszConfig : "";
    const std::string sFolderBefore = Platform::GetWorkingFolder();

    SLightFileContent content;
    DescribeSampleStages(content);
    std::vector<uint8_t> file;
    std::string sError;
    ASSERT_TRUE(WriteGameLightmaps(SampleDataFolder(), "TestHills", target.string(), content, file, sError))
        << sError;
    // The game ran in a folder of its own: the caller's settings and working folder are as before.
    pszConfig = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(pszConfig != nullptr ? pszConfig : "", sConfigBefore);
    EXPECT_EQ(Platform::GetWorkingFolder(), sFolderBefore);

    // 64 cells: two lumels a cell, one tile; the file written is the one returned.
    ASSERT_EQ(content.GetResolution(), 128);
    EXPECT_EQ(content.m_nTiles, 1);
    ASSERT_EQ(content.m_aStages.size(), 4u);
    std::vector<uint8_t> written;
    ASSERT_TRUE(ReadWholeFile(target.string(), written, sError));
    EXPECT_EQ(written, file);
    // Noon on the plain in the north-east is brighter than night there, and the night is lit alike
    // on the plain's open ground.
    EXPECT_GT(Lumel(content, 2, 120, 120), Lumel(content, 0, 120, 120) + 50);
    EXPECT_EQ(Lumel(content, 0, 120, 120), Lumel(content, 0, 124, 124));

    LightmapsStorage storage;
    ASSERT_TRUE(storage.LoadFile(target.string().c_str()));
    EXPECT_EQ(storage.GetStageCount(), 4);
    std::error_code error;
    std::filesystem::remove(target, error);
}

// Where no OpenGL context can be had (here: no EGL library for the window) the game computes on
// the null device: the file is written all the same and stderr says the scenery's shadows are
// missing. An area without scenery gets the very file the data step made.
TEST(LightmapWriterTest, WithoutOpenGLTheNullDeviceComputesAndSaysSo)
{
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() /
        ("castelon-light-" + std::to_string(std::random_device()()) + ".light");
    SLightFileContent content;
    DescribeSampleStages(content);
    std::vector<uint8_t> file;
    std::string sError;
    bool bWritten = false;
    std::string sStderr;
    {
        CEnvironmentGuard noEgl("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1");
        testing::internal::CaptureStderr();
        bWritten =
            WriteGameLightmaps(SampleDataFolder(), "TestHills", target.string(), content, file, sError);
        sStderr = testing::internal::GetCapturedStderr();
    }
    ASSERT_TRUE(bWritten) << sError << "\n" << sStderr;
    EXPECT_NE(sStderr.find("TestHills is lit on the null device, without the scenery's shadows"),
              std::string::npos)
        << sStderr;
    std::vector<uint8_t> made;
    ASSERT_TRUE(ReadWholeFile(SampleDataFolder() + "/Areas/TestHills/TestHills.light", made, sError))
        << sError;
    EXPECT_TRUE(file == made);
    std::error_code error;
    std::filesystem::remove(target, error);
}

TEST(LightmapWriterTest, AnAreaThatIsNoPlainNameOrDoesNotLoadIsRefused)
{
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() /
        ("castelon-light-" + std::to_string(std::random_device()()) + ".light");
    const std::filesystem::path manifest = target.string() + ".txt";
    const std::string sText = "Light { Area = \"../TestHills\" }\nLight { Area = \"NoSuchArea\" }\n";
    std::string sError;
    ASSERT_TRUE(WriteWholeFile(manifest.string(), sText.data(), sText.size(), sError)) << sError;
    CTextTree tree;
    ASSERT_TRUE(tree.Load(manifest.string().c_str(), CTextTree::ttREAD)) << tree.GetLastError();
    ASSERT_EQ(tree.GetGroupCount(), 1);
    ASSERT_EQ(tree.GetGroup(0).m_aChildren.GetSize(), 2);
    std::vector<uint8_t> file;
    EXPECT_FALSE(
        MakeLightFile(*tree.GetGroup(0).m_aChildren[0], SampleDataFolder(), target.string(), file, sError));
    EXPECT_NE(sError.find("plain name"), std::string::npos) << sError;
    sError.clear();
    EXPECT_FALSE(
        MakeLightFile(*tree.GetGroup(0).m_aChildren[1], SampleDataFolder(), target.string(), file, sError));
    EXPECT_NE(sError.find("NoSuchArea"), std::string::npos) << sError;
    std::error_code error;
    std::filesystem::remove(target, error);
    std::filesystem::remove(manifest, error);
}

TEST(LightmapWriterTest, TheSampleFilesLoadInTheGame)
{
    struct SCase
    {
        const char* m_pszFile;
        int m_nStages;
        int32_t m_nResolution;
    } const aCases[] = {{"Misc/LightMinimal.light", 2, 32},
                        {"Areas/TestHills/TestHills.light", 4, 128},
                        {"Areas/CastelonTest/CastelonTest.light", 4, 256}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszFile);
        LightmapsStorage storage;
        ASSERT_TRUE(storage.LoadFile((SampleDataFolder() + "/" + c.m_pszFile).c_str()));
        EXPECT_EQ(storage.GetStageCount(), c.m_nStages);
        EXPECT_EQ(storage.GetLightmapResolution(), c.m_nResolution);
        uint8_t* pLight = nullptr;
        int32_t nPitch = 0;
        bool bOwned = false;
        const int32_t R = c.m_nResolution;
        EXPECT_TRUE(
            storage.GetStage(c.m_nStages - 1)->GetRaster().ReadRect({0, 0, R, R}, &pLight, &nPitch, &bOwned));
        std::free(pLight);
    }
}

} // namespace
