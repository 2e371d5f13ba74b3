// Bytes as a music or video file through the media decoder: open, two seconds of sound or the
// pictures they hold, back to the start, a little more.

#include "FuzzSupport.h"
#include "platform/MediaDecoder.h"
#include "platform/Mp3Writer.h"
#include "platform/VideoEncoder.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Platform::CMediaDecoder;

namespace
{
std::vector<int16_t> Tone(size_t nFrames, double dFrequency)
{
    std::vector<int16_t> aStereo(nFrames * 2);
    for (size_t i = 0; i < nFrames; ++i)
        aStereo[2 * i] = aStereo[2 * i + 1] =
            static_cast<int16_t>(9000.0 * std::sin(2.0 * 3.14159265358979 * dFrequency * i / 44100.0));
    return aStereo;
}

// A short MP3 and a short video of our own, small enough to be mutated whole.
void AddSeeds()
{
    std::string sError;
    const std::vector<int16_t> aTone = Tone(3 * 4410, 440.0);
    const std::string sMp3 = Fuzz::WriteFile("seed.mp3", nullptr, 0);
    if (Platform::WriteMp3File(sMp3, aTone.data(), 8820, 44100, 32000, sError))
        Fuzz::AddSeed("tone.mp3", Fuzz::ReadFile(sMp3));
    const std::string sAvi = Fuzz::WriteFile("seed.avi", nullptr, 0);
    Platform::CVideoEncoder encoder;
    if (encoder.Open(sAvi, 16, 16, 10, "MJPG", 2000, 44100))
    {
        std::vector<uint8_t> aPicture(16 * 16 * 3, 0x80);
        for (int n = 0; n < 3; ++n)
            encoder.WriteFrame(aPicture.data(), aTone.data() + n * 4410 * 2, 4410);
        if (encoder.Close())
            Fuzz::AddSeed("card.avi", Fuzz::ReadFile(sAvi));
    }
}

void Play(const std::shared_ptr<const std::vector<uint8_t>>& pBytes, CMediaDecoder::EKind kind)
{
    CMediaDecoder decoder;
    if (!decoder.Open(pBytes, kind))
        return;
    std::vector<int16_t> aSound(4410 * 2);
    std::vector<uint8_t> aPicture;
    int64_t llTime = 0;
    // Two seconds of sound, or as many pictures as two seconds of a video hold at most.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        for (int i = 0; i < (nPass == 0 ? 20 : 3) && !decoder.IsEnd(); ++i)
        {
            if (kind == CMediaDecoder::mkAUDIO)
                decoder.ReadAudio(aSound.data(), 4410);
            else
                decoder.ReadPicture(aPicture, llTime);
        }
        decoder.Seek(0);
    }
    decoder.GetDuration();
    decoder.GetPosition();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    AddSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    auto pBytes = std::make_shared<const std::vector<uint8_t>>(pData, pData + nSize);
    Play(pBytes, CMediaDecoder::mkAUDIO);
    Play(pBytes, CMediaDecoder::mkVIDEO);
    return 0;
}
