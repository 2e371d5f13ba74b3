// WAV files: the reader on any bytes, and the sound cache reading them from a file.

#include "FuzzSupport.h"
#include "audio/WaveFormat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void PutU32(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

// The chunks of a file in the given order: a list chunk of odd size before the data, the data
// before the format.
std::vector<uint8_t> Reordered(const std::vector<uint8_t>& file)
{
    // The writer's file: "RIFF" size "WAVE", "fmt " 16 + 8 bytes, then "data".
    const std::vector<uint8_t> fmt(file.begin() + 12, file.begin() + 36);
    const std::vector<uint8_t> data(file.begin() + 36, file.end());
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), fmt.begin(), fmt.end());
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    PutU32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
} // namespace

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
    const std::vector<uint8_t> reordered = Reordered(mono);
    Fuzz::AddSeed("chunk-order.wav", reordered.data(), reordered.size());
    // MS-ADPCM: 2 channels, blocks of 12 bytes, 32 bytes of extra (samples per block, coefficients).
    WaveFormat::SWaveFormatChunk adpcm = WaveFormat::MakePcmFormat(22050, 2, 4);
    adpcm.m_nFormatTag = WaveFormat::FORMAT_MSADPCM;
    adpcm.m_nBlockAlign = 12;
    adpcm.m_nAvgBytesPerSec = 11025;
    std::vector<uint8_t> aExtra(32, 0);
    aExtra[0] = 4;
    const std::vector<uint8_t> compressed = WaveFormat::WriteWave(adpcm, aSamples, sizeof(aSamples), aExtra);
    Fuzz::AddSeed("msadpcm.wav", compressed.data(), compressed.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    WaveFormat::SWaveData wave;
    std::string sError;
    if (WaveFormat::ReadWave(pData, nSize, wave, sError))
    {
        const WaveFormat::SWaveFormatChunk& f = wave.m_Format;
        const bool bPcm = f.m_nFormatTag == WaveFormat::FORMAT_PCM;
        // What the reader accepts: whole blocks, a rate to time them by, extra bytes only for
        // compressed formats and never more than the file held.
        if (f.m_nBlockAlign == 0 || wave.m_aSamples.size() % f.m_nBlockAlign != 0 ||
            wave.m_aSamples.size() > nSize || f.m_nAvgBytesPerSec == 0 ||
            (bPcm &&
             (f.m_nAvgBytesPerSec != f.m_nSamplesPerSec * f.m_nBlockAlign || !wave.m_aExtra.empty())) ||
            wave.m_aExtra.size() > nSize)
            std::abort();
        // A file written back from what was read reads the same.
        const std::vector<uint8_t> again =
            WaveFormat::WriteWave(f, wave.m_aSamples.data(), wave.m_aSamples.size(), wave.m_aExtra);
        WaveFormat::SWaveData back;
        if (!WaveFormat::ReadWave(again.data(), again.size(), back, sError) ||
            back.m_aSamples != wave.m_aSamples || back.m_aExtra != wave.m_aExtra ||
            std::memcmp(&back.m_Format, &wave.m_Format, sizeof(wave.m_Format)) != 0)
            std::abort();
    }
    else if (sError.empty() || !wave.m_aSamples.empty())
        std::abort();
    return 0;
}
