// The data tool's sample sounds: each shape makes a file the game's reader takes, of the asked
// length, and the sample Data folder holds the three the effects use and the interface's clicks.

#include "SampleDataFolder.h"
#include "audio/WaveFormat.h"
#include "datatool/WaveWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The shapes run through one reused vector and error string, so each call has to replace what the
// last one left. Silence is checked apart from the others because it would fail the peak check.
TEST(WaveWriter, ShapesAndTheirLimits)
{
    std::string sError;
    std::vector<int16_t> aSamples;
    for (const char* pShape : {"Boom", "Click", "Crackle", "Tone"})
    {
        ASSERT_TRUE(DataTool::MakeWaveSamples(pShape, 0.5f, 22050, 220.0f, aSamples, sError))
            << pShape << sError;
        // Half a second at 22050 samples a second is 11025 samples.
        EXPECT_EQ(aSamples.size(), 11025u) << pShape;
        int nPeak = 0;
        for (int16_t n : aSamples)
            nPeak = std::max(nPeak, std::abs(static_cast<int>(n)));
        // A floor of about a tenth of the 16-bit range (3000 of 32767), enough to tell a real
        // sound from near silence.
        EXPECT_GT(nPeak, 3000) << pShape;
        // Both ends near silence: no click at the start, and a loop without a seam.
        EXPECT_LT(std::abs(static_cast<int>(aSamples.front())), 2000) << pShape;
        EXPECT_LT(std::abs(static_cast<int>(aSamples.back())), 2000) << pShape;
    }
    ASSERT_TRUE(DataTool::MakeWaveSamples("Silence", 0.5f, 22050, 220.0f, aSamples, sError)) << sError;
    EXPECT_EQ(aSamples, std::vector<int16_t>(11025, 0));
    // Each refusal changes one thing: an unknown shape, no length, a length of 61 seconds, then
    // the pitch and the rate. A tone of 20000 Hz lies above half of 22050, the most that rate can
    // carry. In the last call 20 Hz is well under half of 100, so that reason does not apply
    // there.
    EXPECT_FALSE(DataTool::MakeWaveSamples("Whistle", 0.5f, 22050, 220.0f, aSamples, sError));
    EXPECT_FALSE(DataTool::MakeWaveSamples("Tone", 0.0f, 22050, 220.0f, aSamples, sError));
    EXPECT_FALSE(DataTool::MakeWaveSamples("Tone", 61.0f, 22050, 220.0f, aSamples, sError));
    EXPECT_FALSE(DataTool::MakeWaveSamples("Tone", 1.0f, 22050, 20000.0f, aSamples, sError));
    EXPECT_FALSE(DataTool::MakeWaveSamples("Tone", 1.0f, 100, 20.0f, aSamples, sError));
}

TEST(WaveWriter, SampleSoundsReadAsPlainPcm)
{
    struct SFile
    {
        const char* pPath;
        float fSeconds;
    };
    for (const SFile& f :
         {SFile{"Sounds/FX/Sound/Boom.wav", 1.5f}, SFile{"Sounds/FX/Sound/Crackle.wav", 2.0f},
          SFile{"Sounds/Speech/Test.wav", 1.0f}, SFile{"Sounds/UI/ButtonPressed.wav", 0.08f},
          SFile{"Sounds/UI/In.wav", 0.08f}, SFile{"Sounds/UI/Out.wav", 0.08f},
          SFile{"Sounds/UI/Ok.wav", 0.12f}, SFile{"Sounds/SpecialSilence.wav", 1.0f},
          SFile{"Sounds/UI/Teletype.wav", 0.15f}, SFile{"Sounds/UI/TeletypeCurrent.wav", 0.15f},
          SFile{"Sounds/Speech/TestSpeech.wav", 1.0f},
          SFile{"Sounds/Speech/English/AldorsVoices/Narrator/enemysighted.wav", 1.2f},
          SFile{"Sounds/Speech/Russian/AldorsVoices/Narrator/unit_lost.wav", 1.2f},
          SFile{"Sounds/Speech/English/AldorsVoices/Voice1/Aldor_Knight_singleselect3.wav", 0.6f},
          SFile{"Sounds/Speech/Russian/AldorsVoices/Voice1/Aldor_Knight_confirmation2.wav", 0.6f}})
    {
        // Binary mode matters on Windows, where text mode would turn line-end pairs into one byte
        // and corrupt the samples.
        std::ifstream in(SampleDataFolder() + "/" + f.pPath, std::ios::binary);
        ASSERT_TRUE(in) << f.pPath;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        WaveFormat::SWaveData wave;
        std::string sError;
        ASSERT_TRUE(WaveFormat::ReadWave(file.data(), file.size(), wave, sError))
            << f.pPath << ": " << sError;
        // The sample data is measured in bytes here, so dividing by bytes per second gives
        // seconds. At 44100 bytes a second, for example, 3528 bytes are 0.08 s.
        EXPECT_NEAR(static_cast<double>(wave.m_aSamples.size()) / wave.m_Format.m_nAvgBytesPerSec, f.fSeconds,
                    1e-3)
            << f.pPath;
    }
}
