// WAV files: the reader on any bytes, and the sound cache reading them from a file.

#include "FuzzSupport.h"
#include "audio/WaveFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    const int16_t aSamples[6] = {0, 1000, -1000, 32000, -32000, 7};
    const std::vector<uint8_t> mono =
        WaveFormat::WriteWave(WaveFormat::MakePcmFormat(22050, 1, 16), aSamples, sizeof(aSamples));
    Fuzz::AddSeed("mono16.wav", mono.data(), mono.size());
    const std::vector<uint8_t> stereo =
        WaveFormat::WriteWave(WaveFormat::MakePcmFormat(8000, 2, 8), aSamples, sizeof(aSamples));
    Fuzz::AddSeed("stereo8.wav", stereo.data(), stereo.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    WaveFormat::SWaveData wave;
    std::string sError;
    if (WaveFormat::ReadWave(pData, nSize, wave, sError))
    {
        const WaveFormat::SWaveFormatChunk& f = wave.m_Format;
        // What the reader accepts, the device takes: whole frames of a plain layout.
        if (f.m_nBlockAlign == 0 || wave.m_aSamples.size() % f.m_nBlockAlign != 0 ||
            wave.m_aSamples.size() > nSize || f.m_nAvgBytesPerSec != f.m_nSamplesPerSec * f.m_nBlockAlign)
            std::abort();
        // A file written back from what was read reads the same.
        const std::vector<uint8_t> again =
            WaveFormat::WriteWave(f, wave.m_aSamples.data(), wave.m_aSamples.size());
        WaveFormat::SWaveData back;
        if (!WaveFormat::ReadWave(again.data(), again.size(), back, sError) ||
            back.m_aSamples != wave.m_aSamples)
            std::abort();
    }
    else if (sError.empty() || !wave.m_aSamples.empty())
        std::abort();
    return 0;
}
