/*
 * Builds small terrains in memory for the landscape tests and gives them byte-level file helpers
 * and a temporary folder. MakeTerrain sends a generated picture through the TGA reader to size the
 * height field, writes the wanted heights over it, and then builds the pyramid, the error map and
 * the derived parameters, in that order. The terrain lives in program-wide globals, not in the
 * fixture, so there is one at a time and TearDown has to clear it for the next test.
 */
#pragma once

#include "core/CTgaImage.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"
#include "world/WorldTerrainLayers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

// An uncompressed TGA picture in memory: grey (8 bits) or true colour, rows in file order.
inline std::vector<uint8_t> MakeTga(int nWidth, int nHeight, int nBits,
                                    const std::function<uint8_t(int, int)>& grey)
{
    // The zeroed 18-byte header already means no image ID, no colour map and a bottom-left origin,
    // so row 0 is the picture's bottom row.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = nBits == 8 ? 3 : 2;
    tga[12] = static_cast<uint8_t>(nWidth & 0xFF);
    tga[13] = static_cast<uint8_t>(nWidth >> 8);
    tga[14] = static_cast<uint8_t>(nHeight & 0xFF);
    tga[15] = static_cast<uint8_t>(nHeight >> 8);
    tga[16] = static_cast<uint8_t>(nBits);
    // The callback runs once per byte, three times a pixel at 24 bits, so it must return the same
    // value for the same (x, y) to give grey.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            for (int c = 0; c < nBits / 8; ++c)
                tga.push_back(grey(x, y));
    return tga;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* pFile = std::fopen(path.c_str(), "wb");
    // A failed assertion leaves only this helper; the calling test runs on unless it checks for
    // the failure.
    ASSERT_NE(pFile, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    // A file that can't be opened gives the same empty result as an empty file.
    std::vector<uint8_t> bytes;
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (pFile == nullptr)
        return bytes;
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(pFile)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(pFile);
    return bytes;
}

// A private folder below the system's temporary folder, removed afterwards.
class CScratchFolder
{
public:
    // Needs a running test, as the folder takes its name; the random number keeps parallel runs
    // apart.
    CScratchFolder()
    {
        m_Path = std::filesystem::temp_directory_path() /
                 ("castelon-landscape-" + std::to_string(std::random_device()()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Path);
    }
    ~CScratchFolder()
    {
        // The error_code form doesn't throw, so a file still held open can't end the run from a
        // destructor.
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

// A landscape over a terrain made in memory: heights from a function of the vertex, then the pyramid
// and the error map built as a load would.
class TerrainTest : public ::testing::Test
{
protected:
    // The landscape's lightmaps and morphs, as the world gives them.
    TerrainTest() { InstallTerrainLayers(); }

    // A derived fixture with its own TearDown must call this one too.
    void TearDown() override
    {
        m_Landscape.FreeData();
        m_Landscape.ResetParameters();
        g_LandHeader = SLandHeader();
    }

    void MakeTerrain(int nLevels, const std::function<int(int, int)>& height, int nBase = 4,
                     float fGridScale = 1.0f, float fHeightScale = 0.01f)
    {
        m_Landscape.FreeData();
        g_fGridScale = fGridScale;
        g_fHeightScale = fHeightScale;
        const int N = 1 << nLevels;
        // 2^n cells need 2^n + 1 vertices a side, 65 for 6 levels. The flat grey only gives the
        // size; SetHeights replaces it.
        const std::vector<uint8_t> tga = MakeTga(N + 1, N + 1, 8, [](int, int) { return uint8_t(128); });
        CTgaImage picture;
        ASSERT_EQ(picture.LoadFromMemory(tga.data(), tga.size()), tgaLOADED);
        ASSERT_TRUE(g_HeightField.CreateFromPicture(nLevels, picture, false));
        SetHeights(height);
        g_nGridCells = N;
        g_LandHeader = SLandHeader();
        // Small maps pull both levels down: with 3 levels the default base of 4 becomes 3.
        g_LandHeader.m_nBaseLevel = static_cast<uint16_t>(std::min(nBase, nLevels));
        g_LandHeader.m_nPageLevel = static_cast<uint16_t>(std::min(8, nLevels));
        // The heights must be final by here, since later changes don't reach the pyramid or the
        // error map by themselves.
        ASSERT_TRUE(g_HeightPyramid.Build(g_LandHeader.m_nBaseLevel, nLevels));
        ASSERT_TRUE(g_ErrorMap.Build());
        m_Landscape.RecomputeParameters();
    }

    // Overwrites every height (no pyramid or error map upkeep).
    static void SetHeights(const std::function<int(int, int)>& height)
    {
        for (int y = 0; y < g_nHeightSide; ++y)
            for (int x = 0; x < g_nHeightSide; ++x)
                g_pHeights[y * g_nHeightSide + x] = static_cast<int16_t>(height(x, y));
    }

    // Rolling ground with some sharp features, reproducible from the seed.
    static std::function<int(int, int)> RandomHills(uint32_t nSeed, int nAmplitude = 3000)
    {
        return [nSeed, nAmplitude](int x, int y)
        {
            // Hashing the position instead of drawing random numbers makes a height independent of
            // the order of visits.
            uint32_t h =
                nSeed ^ (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            // Noise from -100 to 100, so the default amplitude stays within 3100 either way.
            const int nNoise = static_cast<int>(h % 201) - 100;
            return static_cast<int>(nAmplitude * std::sin(x * 0.21) * std::cos(y * 0.17)) + nNoise;
        };
    }

    CLandscape m_Landscape;
};
