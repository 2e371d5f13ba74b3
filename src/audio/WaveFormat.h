#pragma once

// The RIFF WAVE layout the game reads and the data tool writes (all numbers little-endian):
//   "RIFF", u32 size, "WAVE", then chunks of a 4-byte id, a u32 size and the data, each padded to
//   an even length. The "fmt " chunk (at least 16 bytes) starts with SWaveFormatChunk; the "data"
//   chunk holds the samples. Other chunks are skipped.
// The format record kept of a file is the chunk's first 16 bytes and an extra size: 0 for PCM
// (whatever follows the 16 bytes is ignored), else the chunk's next u16 n followed by n bytes
// (ADPCM's coefficients), 18 + n bytes in all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WaveFormat
{
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_MSADPCM = 2;
constexpr uint16_t FORMAT_IMA_ADPCM = 0x11;
constexpr uint32_t FMT_CHUNK_MIN = 16;
constexpr size_t RIFF_HEADER_BYTES = 12;
constexpr size_t CHUNK_HEADER_BYTES = 8;
// Longer sounds belong in media streams; the bound keeps a lying header from asking for a huge
// allocation.
constexpr uint32_t MAX_DATA_BYTES = 64u << 20;

struct SWaveFormatChunk
{
    uint16_t m_nFormatTag;
    uint16_t m_nChannels;
    uint32_t m_nSamplesPerSec;
    uint32_t m_nAvgBytesPerSec;
    uint16_t m_nBlockAlign;
    uint16_t m_nBitsPerSample;
};
static_assert(sizeof(SWaveFormatChunk) == 16, "the fmt chunk's first 16 bytes");

// A read file: its format record and its samples (whole blocks), ready for the device.
struct SWaveData
{
    SWaveFormatChunk m_Format{};
    // The extra bytes of a format other than PCM (always empty for PCM).
    std::vector<uint8_t> m_aExtra;
    std::vector<uint8_t> m_aSamples;

    // The size of the format record as kept: 18 + the extra size.
    size_t GetFormatRecordSize() const { return 18 + m_aExtra.size(); }
};

// Reads a whole file held in memory. Takes PCM with 1 or 2 channels of 8 or 16 bits, a consistent
// block align and a sample rate of 1 to 384000 Hz, and other formats of 1 or 2 channels whose
// block align and average rate are not 0 (whether they play is the device's business). Refuses
// the rest (false, with the reason in strError), a format chunk shorter than 16 bytes among them;
// every chunk size is checked against the bytes left.
bool ReadWave(const uint8_t* pData, size_t nSize, SWaveData& wave, std::string& strError);
// A complete file of the samples (the data tool's writer and the tests' fixtures); a format other
// than PCM gets its extra bytes after the 16.
std::vector<uint8_t> WriteWave(const SWaveFormatChunk& format, const void* pSamples, size_t nBytes,
                               const std::vector<uint8_t>& aExtra = {});
// The format of plain PCM with the derived fields filled in.
SWaveFormatChunk MakePcmFormat(uint32_t nSampleRate, uint16_t nChannels, uint16_t nBitsPerSample);
} // namespace WaveFormat
