// The media decoder: an MP3's samples and length, seeking, a video's pictures and sound from the
// same bytes, and damaged files that end as errors and silence.

#include "platform/MediaDecoder.h"
#include "platform/Mp3Writer.h"
#include "platform/TempFolder.h"
#include "platform/VideoEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using Platform::CMediaDecoder;

namespace
{
constexpr int64_t SECOND = CMediaDecoder::UNITS_PER_SECOND;

std::shared_ptr<const std::vector<uint8_t>> ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
}

// A note of the frequency, left and right alike.
std::vector<int16_t> Tone(double dSeconds, double dFrequency, double dAmplitude = 12000.0)
{
    const size_t nFrames = static_cast<size_t>(dSeconds * 44100.0);
    std::vector<int16_t> aStereo(nFrames * 2);
    for (size_t i = 0; i < nFrames; ++i)
        aStereo[2 * i] = aStereo[2 * i + 1] =
            static_cast<int16_t>(dAmplitude * std::sin(2.0 * 3.14159265358979 * dFrequency * i / 44100.0));
    return aStereo;
}

double Rms(const int16_t* p, size_t nSamples)
{
    double dSum = 0.0;
    for (size_t i = 0; i < nSamples; ++i)
        dSum += static_cast<double>(p[i]) * p[i];
    return nSamples ? std::sqrt(dSum / static_cast<double>(nSamples)) : 0.0;
}

int UpwardCrossings(const int16_t* pStereo, size_t nFrames)
{
    int nCount = 0;
    for (size_t i = 1; i < nFrames; ++i)
        nCount += pStereo[2 * (i - 1)] < 0 && pStereo[2 * i] >= 0 ? 1 : 0;
    return nCount;
}

class MediaDecoderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::vector<int16_t> aTone = Tone(2.0, 440.0);
        std::string sError;
        ASSERT_TRUE(Platform::WriteMp3File(Mp3Path(), aTone.data(), aTone.size() / 2, 44100, 128000, sError))
            << sError;
        m_pMp3 = ReadBytes(Mp3Path());

        // A one-second video: a solid orange picture and a note.
        Platform::CVideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(AviPath(), 64, 48, 25, "MJPG", 9000, 44100)) << encoder.GetError();
        std::vector<uint8_t> aPicture(64 * 48 * 3);
        for (size_t i = 0; i < aPicture.size(); i += 3)
        {
            aPicture[i] = 0x20;     // blue
            aPicture[i + 1] = 0x80; // green
            aPicture[i + 2] = 0xF0; // red
        }
        const std::vector<int16_t> aSound = Tone(1.0, 330.0);
        for (int n = 0; n < 25; ++n)
            ASSERT_TRUE(encoder.WriteFrame(aPicture.data(), aSound.data() + n * 1764 * 2, 1764));
        ASSERT_TRUE(encoder.Close()) << encoder.GetError();
        m_pAvi = ReadBytes(AviPath());
    }
    std::string Mp3Path() const { return m_Folder.Path() + "/tone.mp3"; }
    std::string AviPath() const { return m_Folder.Path() + "/card.avi"; }

    CTempFolder m_Folder;
    std::shared_ptr<const std::vector<uint8_t>> m_pMp3;
    std::shared_ptr<const std::vector<uint8_t>> m_pAvi;
};

TEST_F(MediaDecoderTest, AnMp3GivesItsNoteItsLengthAndSeeks)
{
    ASSERT_TRUE(CMediaDecoder::HasMp3Decoder());
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(m_pMp3, CMediaDecoder::mkAUDIO)) << decoder.GetError();
    EXPECT_NEAR(static_cast<double>(decoder.GetDuration()), 2.0 * SECOND, 0.1 * SECOND);

    std::vector<int16_t> aOut(44100 * 2);
    ASSERT_EQ(decoder.ReadAudio(aOut.data(), 44100), 44100u);
    EXPECT_EQ(decoder.GetPosition(), SECOND);
    // The middle half second: the note's level (12000 / sqrt 2, less what the encoder keeps back)
    // and pitch.
    EXPECT_NEAR(Rms(aOut.data() + 22050, 44100), 8485.0, 800.0);
    EXPECT_NEAR(UpwardCrossings(aOut.data() + 22050, 22050), 220, 3);

    // Back to half a second: the note goes on from there. (An MP3 without an index lands on the
    // frame its bit rate points at, so the samples are not compared one by one.)
    std::vector<int16_t> aAgain(22050 * 2);
    ASSERT_TRUE(decoder.Seek(SECOND / 2));
    EXPECT_EQ(decoder.GetPosition(), SECOND / 2);
    ASSERT_EQ(decoder.ReadAudio(aAgain.data(), 22050), 22050u);
    EXPECT_EQ(decoder.GetPosition(), SECOND);
    // After the first tenth of a second, which the decoder needs to find its feet.
    EXPECT_NEAR(Rms(aAgain.data() + 8820, 22050), 8485.0, 800.0);
    EXPECT_NEAR(UpwardCrossings(aAgain.data() + 8820, 17640), 176, 3);

    // To the end: a little over the written length, then nothing more.
    size_t nRest = 0, nGot = 0;
    while ((nGot = decoder.ReadAudio(aOut.data(), 44100)) > 0)
        nRest += nGot;
    EXPECT_TRUE(decoder.IsEnd());
    EXPECT_NEAR(static_cast<double>(nRest), 1.0 * 44100, 3000.0);
    ASSERT_TRUE(decoder.Seek(0));
    EXPECT_FALSE(decoder.IsEnd());
    EXPECT_EQ(decoder.ReadAudio(aOut.data(), 100), 100u);
}

TEST_F(MediaDecoderTest, AVideoGivesItsPicturesAndItsSoundFromTheSameBytes)
{
    CMediaDecoder pictures, sound;
    ASSERT_TRUE(pictures.Open(m_pAvi, CMediaDecoder::mkVIDEO)) << pictures.GetError();
    ASSERT_TRUE(sound.Open(m_pAvi, CMediaDecoder::mkAUDIO)) << sound.GetError();
    EXPECT_NEAR(static_cast<double>(pictures.GetDuration()), 1.0 * SECOND, 0.05 * SECOND);

    std::vector<uint8_t> aBgra;
    int64_t llTime = -1;
    int nPictures = 0;
    int64_t llLast = -1;
    while (pictures.ReadPicture(aBgra, llTime))
    {
        EXPECT_GT(llTime, llLast);
        llLast = llTime;
        ++nPictures;
    }
    EXPECT_EQ(nPictures, 25);
    ASSERT_EQ(pictures.GetWidth(), 64);
    ASSERT_EQ(pictures.GetHeight(), 48);
    ASSERT_EQ(aBgra.size(), 64u * 48u * 4u);
    const uint8_t* pMiddle = &aBgra[(24 * 64 + 32) * 4];
    EXPECT_NEAR(pMiddle[0], 0x20, 12);
    EXPECT_NEAR(pMiddle[1], 0x80, 12);
    EXPECT_NEAR(pMiddle[2], 0xF0, 12);
    EXPECT_EQ(pMiddle[3], 0xFF);

    std::vector<int16_t> aOut(44100 * 2);
    EXPECT_EQ(sound.ReadAudio(aOut.data(), 44100), 44100u);
    EXPECT_NEAR(UpwardCrossings(aOut.data(), 44100), 330, 3);
}

// Damaged or foreign bytes: each ends with an error or in silence, never a crash or a wait.
TEST_F(MediaDecoderTest, DamagedFilesEndInSilence)
{
    const std::vector<uint8_t>& aMp3 = *m_pMp3;
    const std::vector<uint8_t>& aAvi = *m_pAvi;
    std::vector<uint8_t> aNoise(20000);
    uint32_t nState = 7;
    for (uint8_t& b : aNoise)
        b = static_cast<uint8_t>((nState = nState * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> aScratched = aMp3;
    for (size_t i = 100; i < aScratched.size(); i += 37)
        aScratched[i] ^= 0x5A;
    std::vector<uint8_t> aWavHeader = {'R', 'I', 'F',  'F',  0xFF, 0xFF, 0xFF, 0x7F, 'W',  'A',  'V',
                                       'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                       2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,    0,    4,
                                       0,   16,  0,    'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0x7F};
    struct SCase
    {
        const char* pszWhat;
        std::vector<uint8_t> aBytes;
        CMediaDecoder::EKind kind;
    } const aCases[] = {
        {"nothing", {}, CMediaDecoder::mkAUDIO},
        {"noise", aNoise, CMediaDecoder::mkAUDIO},
        {"noise as a video", aNoise, CMediaDecoder::mkVIDEO},
        {"an MP3 cut to its first 300 bytes", {aMp3.begin(), aMp3.begin() + 300}, CMediaDecoder::mkAUDIO},
        {"an MP3 cut in half", {aMp3.begin(), aMp3.begin() + aMp3.size() / 2}, CMediaDecoder::mkAUDIO},
        {"a scratched MP3", aScratched, CMediaDecoder::mkAUDIO},
        {"an MP3 asked for pictures", aMp3, CMediaDecoder::mkVIDEO},
        {"a video cut to its header", {aAvi.begin(), aAvi.begin() + 2000}, CMediaDecoder::mkVIDEO},
        {"a video cut in half", {aAvi.begin(), aAvi.begin() + aAvi.size() / 2}, CMediaDecoder::mkVIDEO},
        {"a WAV header claiming 2 GB", aWavHeader, CMediaDecoder::mkAUDIO},
    };
    for (const SCase& c : aCases)
    {
        CMediaDecoder decoder;
        auto pBytes = std::make_shared<const std::vector<uint8_t>>(c.aBytes);
        if (!decoder.Open(pBytes, c.kind))
        {
            EXPECT_FALSE(decoder.GetError().empty()) << c.pszWhat;
            EXPECT_EQ(decoder.ReadAudio(nullptr, 0), 0u);
            continue;
        }
        // What opens plays at most its bytes' worth and then ends.
        std::vector<int16_t> aOut(4410 * 2);
        std::vector<uint8_t> aPicture;
        int64_t llTime = 0;
        size_t nTotal = 0;
        for (int i = 0; i < 400 && !decoder.IsEnd(); ++i)
            nTotal += c.kind == CMediaDecoder::mkAUDIO ? decoder.ReadAudio(aOut.data(), 4410)
                                                       : (decoder.ReadPicture(aPicture, llTime) ? 1 : 0);
        EXPECT_TRUE(decoder.IsEnd()) << c.pszWhat;
        EXPECT_LE(nTotal, 3u * 44100u) << c.pszWhat;
        decoder.Seek(0);
    }
}
} // namespace
