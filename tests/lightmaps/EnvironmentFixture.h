/*
 * Gives each test its own temporary folder and moves whole byte vectors between memory and disk.
 * Pictures are computed from a seed, so equal arguments give equal bytes, and the encoder turns
 * such pixels into a JPEG stream cut to its real length. Writing and encoding report failures
 * through GoogleTest, while reading a file that can't be opened gives an empty vector.
 */
#pragma once

// Helpers of the environment tests: a private folder, pictures and JPEG streams made in memory.

#include "lightmaps/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A private folder below the system's temporary folder, removed afterwards.
class CEnvironmentScratch
{
public:
    // The random number keeps simultaneous runs apart. The running test's name is read here, so
    // the object must be created inside a test, for example as a fixture member.
    CEnvironmentScratch()
    {
        m_Path = std::filesystem::temp_directory_path() /
                 ("castelon-environment-" + std::to_string(std::random_device()()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Path);
    }
    ~CEnvironmentScratch()
    {
        // The overload with an error code reports file system errors without throwing, which a
        // destructor must not do.
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

inline std::vector<uint8_t> ReadAllBytes(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* pFile = std::fopen(path.c_str(), "rb"))
    {
        int c;
        while ((c = std::fgetc(pFile)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(pFile);
    }
    return bytes;
}

inline void WriteAllBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
}

// A smooth picture with some detail, 3 bytes per pixel.
inline std::vector<uint8_t> MakeSmoothPicture(int nWidth, int nHeight, int nSeed)
{
    std::vector<uint8_t> aPixels(size_t(nWidth) * nHeight * 3);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
        {
            uint8_t* p = &aPixels[(size_t(y) * nWidth + x) * 3];
            // With a seed of 0 or more no channel wraps: the highest values are 179, 189 and 90 +
            // 99 + 6 = 195.
            p[0] = uint8_t(60 + (x * 3 + nSeed) % 120);
            p[1] = uint8_t(40 + (y * 2 + x) % 150);
            p[2] = uint8_t(90 + ((x / 4) ^ (y / 4)) % 100 + nSeed % 7);
        }
    return aPixels;
}

inline std::vector<uint8_t> EncodeAbbreviated(const uint8_t* pPixels, int nWidth, int nHeight, int nPitch,
                                              int nSubsampling, int nQuality)
{
    std::vector<uint8_t> aStream(size_t(nWidth) * nHeight * 4 + 2000);
    size_t nWritten = 0;
    EXPECT_TRUE(JpegEncode(nWidth, nHeight, pPixels, nPitch, nullptr, aStream.data(), aStream.size(),
                           &nWritten, true, nSubsampling, nQuality));
    aStream.resize(nWritten);
    return aStream;
}
