#pragma once

// The RIFF WAVE layout the game reads and the data tool writes (all numbers little-endian):
//   "RIFF", u32 size, "WAVE", then chunks of a 4-byte id, a u32 size and the data, each padded to
//   an even length. The "fmt " chunk (at least 16 bytes) starts with SWaveFormatChunk; the "data"
//   chunk holds the samples. Other chunks are skipped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WaveFormat
{
constexpr uint16_t FORMAT_PCM = 1;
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

// A decoded file: its format and its samples, ready for the device.
struct SWaveData
{
    SWaveFormatChunk m_Format{};
    std::vector<uint8_t> m_aSamples;
};

// Reads a whole file held in memory. Refuses (false, with the reason in strError) anything but
// PCM with 1 or 2 channels of 8 or 16 bits, a consistent block align and a sample rate of 1 to
// 384000 Hz; every chunk size is checked against the bytes left.
bool ReadWave(const uint8_t* pData, size_t nSize, SWaveData& wave, std::string& strError);
// A complete file of the samples (the data tool's writer and the tests' fixtures).
std::vector<uint8_t> WriteWave(const SWaveFormatChunk& format, const void* pSamples, size_t nBytes);
// The format of plain PCM with the derived fields filled in.
SWaveFormatChunk MakePcmFormat(uint32_t nSampleRate, uint16_t nChannels, uint16_t nBitsPerSample);
} // namespace WaveFormat
