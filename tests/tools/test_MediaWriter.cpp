// The sample music and videos: the synthesised shapes, their checks, and the files of the sample
// Data folder as the game's decoder reads them.

#include "SampleDataFolder.h"
#include "datatool/MediaWriter.h"
#include "platform/MediaDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

using Platform::CMediaDecoder;

namespace
{
TEST(MediaWriter, ShapesAndTheirBounds)
{
    // Each refused case differs in one value from one of the two good ones: an unknown shape, 0.5
    // or 61 seconds, or a frequency of 10. A failure thus points to a single check.
    struct SCase
    {
        const char* pszShape;
        float fSeconds, fFrequency;
        bool bMade;
    } const aCases[] = {
        {"Chords", 2.0f, 220.0f, true},  {"Wind", 2.0f, 400.0f, true},   {"Hum", 2.0f, 220.0f, false},
        {"Chords", 0.5f, 220.0f, false}, {"Chords", 2.0f, 10.0f, false}, {"Wind", 61.0f, 400.0f, false},
    };
    for (const SCase& c : aCases)
    {
        std::vector<int16_t> aStereo;
        std::string sError;
        ASSERT_EQ(DataTool::MakeMusicSamples(c.pszShape, c.fSeconds, c.fFrequency, aStereo, sError), c.bMade)
            << c.pszShape << " " << c.fSeconds;
        if (!c.bMade)
        {
            EXPECT_FALSE(sError.empty());
            // The checks below read the samples, which are of interest only where a shape was
            // made.
            continue;
        }
        // Left and right samples alternate at 44100 pairs a second, so 2 seconds give 88200 pairs,
        // or 176400 values.
        ASSERT_EQ(aStereo.size(), static_cast<size_t>(c.fSeconds * 44100.0f) * 2);
        // Audible in the middle, silent at both ends (the loop's seam), left and right not alike.
        double dMiddle = 0.0;
        bool bStereo = false;
        // Starts at value 88200, an even index and so a left sample, and covers 8820 values: 4410
        // pairs, a tenth of a second.
        for (size_t i = aStereo.size() / 2; i < aStereo.size() / 2 + 8820; i += 2)
        {
            // Without the absolute value the wave's positive and negative halves would cancel out
            // and loud sound could sum to nearly nothing.
            dMiddle += std::fabs(aStereo[i]);
            bStereo = bStereo || aStereo[i] != aStereo[i + 1];
        }
        EXPECT_GT(dMiddle / 4410.0, 500.0) << c.pszShape;
        EXPECT_TRUE(bStereo) << c.pszShape;
        EXPECT_EQ(aStereo.front(), 0);
        // Two before the end is the left sample of the last pair. It need only be near zero, while
        // the very first sample must be exactly zero.
        EXPECT_LT(std::abs(aStereo[aStereo.size() - 2]), 50);
    }
}

TEST(MediaWriter, TheSampleMusicAndVideosPlay)
{
    // The kind chooses which stream of a file is opened, so the Russian video is listed twice,
    // once for its pictures and once for its sound.
    struct SCase
    {
        const char* pszFile;
        CMediaDecoder::EKind kind;
        double dSeconds;
    } const aCases[] = {
        {"Sounds/Music/MenuMusic.mp3", CMediaDecoder::mkAUDIO, 24.0},
        {"Sounds/Music/AmbienceHeavy.mp3", CMediaDecoder::mkAUDIO, 20.0},
        {"Sounds/Music/Ambience2.mp3", CMediaDecoder::mkAUDIO, 20.0},
        {"Sounds/Music/Monsters.mp3", CMediaDecoder::mkAUDIO, 20.0},
        {"Sounds/Music/Danger.mp3", CMediaDecoder::mkAUDIO, 20.0},
        {"Sounds/Music/Ambiance/Wind.mp3", CMediaDecoder::mkAUDIO, 20.0},
        {"Video/English/Intro.avi", CMediaDecoder::mkVIDEO, 3.0},
        {"Video/Russian/Intro.avi", CMediaDecoder::mkVIDEO, 3.0},
        {"Video/Russian/Intro.avi", CMediaDecoder::mkAUDIO, 3.0},
    };
    for (const SCase& c : aCases)
    {
        std::ifstream in(SampleDataFolder() + "/" + c.pszFile, std::ios::binary);
        auto pBytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
        CMediaDecoder decoder;
        ASSERT_TRUE(decoder.Open(pBytes, c.kind)) << c.pszFile << ": " << decoder.GetError();
        // The duration comes in the decoder's own units and is divided down to seconds. A 20
        // second piece may measure 19.9 to 20.1.
        EXPECT_NEAR(static_cast<double>(decoder.GetDuration()) / CMediaDecoder::UNITS_PER_SECOND, c.dSeconds,
                    0.1)
            << c.pszFile;
        if (c.kind == CMediaDecoder::mkVIDEO)
        {
            std::vector<uint8_t> aPicture;
            int64_t llTime = 0;
            // Reading one picture shows that the stream decodes, not just that its header opens.
            EXPECT_TRUE(decoder.ReadPicture(aPicture, llTime)) << c.pszFile;
            EXPECT_EQ(decoder.GetWidth(), 320);
            EXPECT_EQ(decoder.GetHeight(), 240);
        }
        else
        {
            // ReadAudio counts sample pairs, so 4410 of them need a buffer of 8820 values.
            std::vector<int16_t> aSound(4410 * 2);
            EXPECT_EQ(decoder.ReadAudio(aSound.data(), 4410), 4410u) << c.pszFile;
        }
    }
}
} // namespace
