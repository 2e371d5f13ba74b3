/*
 * Turns a RIFF WAVE file held in memory into a format record and samples, and builds such a file
 * from them. Reading walks the chunks from offset 12, checks the size of each one it reaches
 * against the bytes left, and copies samples only once both a format and a data chunk are known.
 * Writing works out the full size first, then fills the buffer through a cursor, so the order of
 * the writes is the file's layout. The functions share no state.
 */
#include "audio/WaveFormat.h"

#include <algorithm>
#include <cstring>

namespace WaveFormat
{
namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int once shifted by 24. Bytes 44 AC 00 00 give 0xAC44 = 44100.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Writes little-endian numbers and ids through a cursor into a buffer sized beforehand.
struct SWriter
{
    // Moves past what is written and checks no bound, so the size computed in WriteWave must cover
    // each write.
    uint8_t* p;
    void U32(uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            *p++ = static_cast<uint8_t>(n >> (8 * i));
    }
    void U16(uint16_t n)
    {
        *p++ = static_cast<uint8_t>(n);
        *p++ = static_cast<uint8_t>(n >> 8);
    }
    void Id(const char* pId)
    {
        std::memcpy(p, pId, 4);
        p += 4;
    }
};

// Returns false so that a caller can store the reason and leave in one statement; on success
// strError is left as it was.
bool Fail(std::string& strError, const char* pReason)
{
    strError = pReason;
    return false;
}
} // namespace

bool ReadWave(const uint8_t* pData, size_t nSize, SWaveData& wave, std::string& strError)
{
    wave = SWaveData();
    if (pData == nullptr || nSize < RIFF_HEADER_BYTES || std::memcmp(pData, "RIFF", 4) != 0 ||
        std::memcmp(pData + 8, "WAVE", 4) != 0)
        return Fail(strError, "not a RIFF WAVE file");
    // The RIFF size may claim less than the file holds (trailing bytes) or more (a cut file): the
    // chunks are read within whichever is smaller.
    const uint64_t nRiffEnd = 8 + static_cast<uint64_t>(ReadU32(pData + 4));
    // A claimed end below 12 skips the loop altogether and ends as "no format chunk".
    const size_t nEnd = nRiffEnd < nSize ? static_cast<size_t>(nRiffEnd) : nSize;

    bool bFormat = false;
    const uint8_t* pSamples = nullptr;
    uint32_t nDataSize = 0;
    size_t nPos = RIFF_HEADER_BYTES;
    // A whole chunk header must fit, which also keeps the subtraction for nLeft from wrapping
    // below zero.
    while (nPos + CHUNK_HEADER_BYTES <= nEnd)
    {
        const uint8_t* pChunk = pData + nPos;
        const uint32_t nChunkSize = ReadU32(pChunk + 4);
        const size_t nLeft = nEnd - nPos - CHUNK_HEADER_BYTES;
        if (nChunkSize > nLeft)
            return Fail(strError, "a chunk runs past the end of the file");
        const uint8_t* pBody = pChunk + CHUNK_HEADER_BYTES;
        if (std::memcmp(pChunk, "fmt ", 4) == 0)
        {
            if (nChunkSize < FMT_CHUNK_MIN)
                return Fail(strError, "the format chunk is shorter than 16 bytes");
            SWaveFormatChunk& f = wave.m_Format;
            f.m_nFormatTag = ReadU16(pBody);
            f.m_nChannels = ReadU16(pBody + 2);
            f.m_nSamplesPerSec = ReadU32(pBody + 4);
            f.m_nAvgBytesPerSec = ReadU32(pBody + 8);
            f.m_nBlockAlign = ReadU16(pBody + 12);
            f.m_nBitsPerSample = ReadU16(pBody + 14);
            // A zero block align must not get through: the sample size is later divided by it.
            if ((f.m_nChannels != 1 && f.m_nChannels != 2) || f.m_nBlockAlign == 0)
                return Fail(strError, "only mono or stereo sound is played");
            if (f.m_nSamplesPerSec == 0 || f.m_nSamplesPerSec > 384000)
                return Fail(strError, "the sample rate is out of range");
            wave.m_aExtra.clear();
            if (f.m_nFormatTag == FORMAT_PCM)
            {
                if (f.m_nBitsPerSample != 8 && f.m_nBitsPerSample != 16)
                    return Fail(strError, "only 8- or 16-bit PCM is played");
                // Stereo 16-bit needs 2 * 16 / 8 = 4.
                if (f.m_nBlockAlign != f.m_nChannels * f.m_nBitsPerSample / 8)
                    return Fail(strError, "the block align does not match the channels and bits");
                // The average rate is derived, not trusted: durations come from it.
                f.m_nAvgBytesPerSec = f.m_nSamplesPerSec * f.m_nBlockAlign;
            }
            else
            {
                // A compressed format's extra bytes must lie inside its chunk.
                if (nChunkSize < FMT_CHUNK_MIN + 2)
                    return Fail(strError, "a compressed format without its extra size");
                const uint16_t nExtra = ReadU16(pBody + 16);
                // The count sits at offset 16 and its bytes start at 18, so 32 extra bytes need a
                // chunk of at least 50.
                if (nChunkSize < FMT_CHUNK_MIN + 2u + nExtra)
                    return Fail(strError, "the format's extra bytes run past its chunk");
                if (f.m_nAvgBytesPerSec == 0)
                    return Fail(strError, "a compressed format without its byte rate");
                wave.m_aExtra.assign(pBody + 18, pBody + 18 + nExtra);
            }
            bFormat = true;
        }
        else if (pSamples == nullptr && std::memcmp(pChunk, "data", 4) == 0)
        {
            // The first data chunk counts, wherever it stands relative to the format.
            pSamples = pBody;
            nDataSize = nChunkSize;
        }
        // Chunks after this point are not looked at, so damage behind the samples does not refuse
        // the file. While the data chunk is still missing, a later format chunk replaces an
        // earlier one.
        if (bFormat && pSamples != nullptr)
            break;
        // Chunks are padded to an even length.
        nPos += CHUNK_HEADER_BYTES + nChunkSize + (nChunkSize & 1u);
    }
    if (!bFormat || pSamples == nullptr)
    {
        wave = SWaveData();
        return Fail(strError, bFormat ? "no data chunk" : "no format chunk");
    }
    if (nDataSize > MAX_DATA_BYTES)
    {
        wave = SWaveData();
        return Fail(strError, "the data chunk is too large");
    }
    // A trailing part of a sample frame is dropped: the device takes whole frames only.
    const uint32_t nBytes = nDataSize - nDataSize % wave.m_Format.m_nBlockAlign;
    // The samples are copied, so the caller may release pData afterwards. With a block align of 4,
    // 10 bytes of data keep 8.
    wave.m_aSamples.assign(pSamples, pSamples + nBytes);
    return true;
}

std::vector<uint8_t> WriteWave(const SWaveFormatChunk& format, const void* pSamples, size_t nBytes,
                               const std::vector<uint8_t>& aExtra)
{
    const uint32_t nData = static_cast<uint32_t>(nBytes);
    const uint32_t nPad = nData & 1u;
    const bool bExtra = format.m_nFormatTag != FORMAT_PCM;
    const uint32_t nExtra = bExtra ? static_cast<uint32_t>(std::min<size_t>(aExtra.size(), 0xffff)) : 0;
    const uint32_t nFmt = bExtra ? 18 + nExtra : 16;
    const uint32_t nFmtPad = nFmt & 1u;
    // Three bytes of 8-bit mono PCM take 20 + 16 + 0 + 8 + 3 + 1 = 48 bytes, and the RIFF size is
    // 40, as it leaves out its own 8-byte header. The zero fill supplies the pad bytes.
    std::vector<uint8_t> out(20 + nFmt + nFmtPad + 8 + static_cast<size_t>(nData) + nPad, 0);
    SWriter w{out.data()};
    w.Id("RIFF");
    w.U32(4 + 8 + nFmt + nFmtPad + 8 + nData + nPad);
    w.Id("WAVE");
    w.Id("fmt ");
    w.U32(nFmt);
    w.U16(format.m_nFormatTag);
    w.U16(format.m_nChannels);
    w.U32(format.m_nSamplesPerSec);
    w.U32(format.m_nAvgBytesPerSec);
    w.U16(format.m_nBlockAlign);
    w.U16(format.m_nBitsPerSample);
    if (bExtra)
    {
        w.U16(static_cast<uint16_t>(nExtra));
        if (nExtra > 0)
            std::memcpy(w.p, aExtra.data(), nExtra);
        // Steps over the pad byte too, so that the data chunk starts at an even offset.
        w.p += nExtra + nFmtPad;
    }
    w.Id("data");
    w.U32(nData);
    if (nBytes > 0)
        std::memcpy(w.p, pSamples, nBytes);
    return out;
}

SWaveFormatChunk MakePcmFormat(uint32_t nSampleRate, uint16_t nChannels, uint16_t nBitsPerSample)
{
    SWaveFormatChunk format{};
    format.m_nFormatTag = FORMAT_PCM;
    format.m_nChannels = nChannels;
    format.m_nSamplesPerSec = nSampleRate;
    // Must be set before the byte rate, which is computed from it: 44100 Hz stereo 16-bit gives 4,
    // then 176400.
    format.m_nBlockAlign = static_cast<uint16_t>(nChannels * nBitsPerSample / 8);
    format.m_nAvgBytesPerSec = nSampleRate * format.m_nBlockAlign;
    format.m_nBitsPerSample = nBitsPerSample;
    return format;
}
} // namespace WaveFormat
