// The WAV reader: which files it takes, what it keeps of them, and that a file lying about its
// sizes is refused without reading past its end.

#include "audio/WaveFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Lowest byte first, as RIFF stores numbers, whatever the machine's own order: 0x12345678 becomes
// 78 56 34 12.
void PutU32(Bytes& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void PutU16(Bytes& out, uint16_t n)
{
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
}

// Builds id, size and body. The default 0xffffffff means the body's true size; another value goes
// into the header unchanged, which is how the cases make a chunk lie.
Bytes Chunk(const char* pId, const Bytes& body, uint32_t nClaimedSize = 0xffffffffu)
{
    Bytes out(pId, pId + 4);
    PutU32(out, nClaimedSize == 0xffffffffu ? static_cast<uint32_t>(body.size()) : nClaimedSize);
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start at even offsets. The pad byte is not counted in the size: a 1-byte body claims
    // 1 but takes 8 + 1 + 1 = 10 bytes.
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

// The fields fill 16 bytes. A larger nSize adds zeros at the end, and 14 cuts off the bit depth.
Bytes Fmt(uint16_t nTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits, size_t nSize = 16)
{
    Bytes body;
    PutU16(body, nTag);
    PutU16(body, nChannels);
    PutU32(body, nRate);
    // Multiplied before dividing, to stay exact: 22050 * 1 * 16 / 8 = 44100 bytes a second.
    PutU32(body, nRate * nChannels * nBits / 8);
    PutU16(body, static_cast<uint16_t>(nChannels * nBits / 8));
    PutU16(body, nBits);
    body.resize(nSize, 0);
    return body;
}

Bytes Riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    for (const Bytes& chunk : chunks)
        body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes out{'R', 'I', 'F', 'F'};
    // The size leaves out the 8 bytes of "RIFF" and itself but counts the 4 of "WAVE".
    PutU32(out, static_cast<uint32_t>(body.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An ADPCM-style format (tag 2, 4-bit mono in blocks of 16 bytes) with nExtra extra bytes, the
// chunk nChunk bytes long (the extra's end when 0).
Bytes AdpcmFmt(uint16_t nExtra, size_t nChunk = 0)
{
    Bytes body;
    PutU16(body, 2);
    PutU16(body, 1);
    PutU32(body, 22050);
    PutU32(body, 11155);
    PutU16(body, 16);
    PutU16(body, 4);
    // This count sits at bytes 16 and 17, so the extra bytes start at 18. They are numbered from
    // 1, which lets the test see a lost or shifted byte.
    PutU16(body, nExtra);
    for (uint16_t i = 0; i < nExtra; ++i)
        body.push_back(static_cast<uint8_t>(i + 1));
    // A short nChunk cuts the body but not the count: with 32 extra bytes and a chunk of 40, the
    // count promises 50 bytes. At 16 the count itself is gone.
    body.resize(nChunk == 0 ? body.size() : nChunk, 0);
    return body;
}

// Eight bytes are whole frames both as 16-bit mono and as 8-bit stereo, so the accepted cases lose
// nothing to rounding.
const Bytes SAMPLES = {1, 0, 2, 0, 3, 0, 4, 0};

// The record size is the 16 bytes of fields plus the 2-byte extra count, 18, and then the extra
// bytes: 50 for the case with 32 of them.
struct SCase
{
    const char* pName;
    Bytes file;
    bool bAccepted;
    size_t nSampleBytes;      // when accepted
    size_t nRecordBytes = 18; // the format record kept, when accepted
};
} // namespace

TEST(WaveFormat, KeepsTheFormatRecordAndRefusesWhatCannotBeRead)
{
    // Sound until its last three bytes are taken: the data chunk still claims 8 bytes, but 5 are
    // left.
    Bytes cut = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", SAMPLES)});
    cut.resize(cut.size() - 3);
    Bytes oddJunk = {'x'};
    // Sample data is cut down to whole blocks: 6 bytes of 16-bit stereo keep 4, and 40 bytes in
    // ADPCM blocks of 16 keep 32. The near 4 GB size would wrap a 32-bit offset if it were added
    // before being compared with the bytes left.
    const SCase aCases[] = {
        {"16-bit mono", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", SAMPLES)}), true, 8},
        {"8-bit stereo", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 8)), Chunk("data", SAMPLES)}), true, 8},
        {"18-byte fmt read as 16", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16, 18)), Chunk("data", SAMPLES)}),
         true, 8},
        {"odd chunk skipped with its pad byte",
         Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("LIST", oddJunk), Chunk("data", SAMPLES)}), true,
         8},
        {"data before fmt", Riff({Chunk("data", SAMPLES), Chunk("fmt ", Fmt(1, 1, 22050, 16))}), true, 8},
        {"half a frame dropped",
         Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 2, 3, 4, 5, 6})}), true, 4},
        {"PCM fmt of 50 bytes read as 16",
         Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16, 50)), Chunk("data", SAMPLES)}), true, 8},
        {"14-byte fmt", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16, 14)), Chunk("data", SAMPLES)}), false, 0},
        {"ADPCM with 32 extra bytes keeps them all",
         Riff({Chunk("fmt ", AdpcmFmt(32)), Chunk("fact", {0, 1, 0, 0}), Chunk("data", Bytes(40, 7))}), true,
         32, 50},
        {"ADPCM without extra", Riff({Chunk("fmt ", AdpcmFmt(0)), Chunk("data", Bytes(16, 7))}), true, 16,
         18},
        {"ADPCM extra past its chunk", Riff({Chunk("fmt ", AdpcmFmt(32, 40)), Chunk("data", Bytes(16, 7))}),
         false, 0},
        {"ADPCM of 16 bytes", Riff({Chunk("fmt ", AdpcmFmt(0, 16)), Chunk("data", Bytes(16, 7))}), false, 0},
        {"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 22050, 16)), Chunk("data", SAMPLES)}), false, 0},
        {"24 bits", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 24)), Chunk("data", SAMPLES)}), false, 0},
        {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), Chunk("data", SAMPLES)}), false, 0},
        {"no data", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16))}), false, 0},
        {"no fmt", Riff({Chunk("data", SAMPLES)}), false, 0},
        {"data claims more than the file",
         Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", SAMPLES, 1000)}), false, 0},
        {"chunk size near 4 GB", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("junk", {}, 0xfffffff0u)}),
         false, 0},
        {"cut file", cut, false, 0},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
        {"empty", Bytes{}, false, 0},
    };
    for (const SCase& c : aCases)
    {
        // Fresh for each case, so samples or an error text from the case before cannot satisfy the
        // checks.
        WaveFormat::SWaveData wave;
        std::string sError;
        const bool bRead = WaveFormat::ReadWave(c.file.data(), c.file.size(), wave, sError);
        EXPECT_EQ(bRead, c.bAccepted) << c.pName << ": " << sError;
        if (bRead)
        {
            EXPECT_EQ(wave.m_aSamples.size(), c.nSampleBytes) << c.pName;
            EXPECT_EQ(wave.GetFormatRecordSize(), c.nRecordBytes) << c.pName;
            // PCM has no use for extra bytes, so the 18-byte and 50-byte chunks must leave none
            // behind. Other formats need theirs in order.
            if (wave.m_Format.m_nFormatTag == WaveFormat::FORMAT_PCM)
                EXPECT_TRUE(wave.m_aExtra.empty()) << c.pName;
            else
                for (size_t i = 0; i < wave.m_aExtra.size(); ++i)
                    EXPECT_EQ(wave.m_aExtra[i], i + 1) << c.pName;
        }
        else
        {
            // A refusal must give a reason and hand over no samples.
            EXPECT_FALSE(sError.empty()) << c.pName;
            EXPECT_TRUE(wave.m_aSamples.empty()) << c.pName;
        }
    }
}

TEST(WaveFormat, WrittenFileReadsBackWithDerivedRate)
{
    const int16_t aSamples[3] = {100, -100, 7};
    WaveFormat::SWaveFormatChunk format = WaveFormat::MakePcmFormat(11025, 1, 16);
    // The expected size below is 12 bytes of RIFF header, 24 of format chunk, 8 of data header and
    // 6 of samples.
    const Bytes file = WaveFormat::WriteWave(format, aSamples, sizeof(aSamples));
    // Odd data is padded, and the RIFF size counts the pad.
    ASSERT_EQ(file.size(), 44u + 6u);
    WaveFormat::SWaveData wave;
    std::string sError;
    ASSERT_TRUE(WaveFormat::ReadWave(file.data(), file.size(), wave, sError)) << sError;
    EXPECT_EQ(wave.m_Format.m_nSamplesPerSec, 11025u);
    // 11025 samples of 2 bytes each.
    EXPECT_EQ(wave.m_Format.m_nAvgBytesPerSec, 22050u);
    ASSERT_EQ(wave.m_aSamples.size(), sizeof(aSamples));
    EXPECT_EQ(std::memcmp(wave.m_aSamples.data(), aSamples, sizeof(aSamples)), 0);

    // A lying average rate is not believed: durations follow from the sample rate.
    Bytes lying = file;
    // The format fields start at byte 20, after the RIFF header (12) and the chunk header (8), and
    // the average rate is 8 bytes into them. These two lines make it read 1.
    lying[28] = 1;
    lying[29] = lying[30] = lying[31] = 0;
    ASSERT_TRUE(WaveFormat::ReadWave(lying.data(), lying.size(), wave, sError)) << sError;
    EXPECT_EQ(wave.m_Format.m_nAvgBytesPerSec, 22050u);

    // A compressed format is written with its extra bytes and read back with them.
    WaveFormat::SWaveFormatChunk adpcm = format;
    adpcm.m_nFormatTag = WaveFormat::FORMAT_MSADPCM;
    // Blocks of 2 bytes divide the 6 sample bytes evenly, so none are dropped on reading.
    adpcm.m_nBlockAlign = 2;
    // Five extra bytes make a format chunk of 23, an odd size: the data chunk is found only if
    // writer and reader agree on the pad byte.
    const std::vector<uint8_t> aExtra = {32, 0, 9, 9, 9};
    const Bytes compressed = WaveFormat::WriteWave(adpcm, aSamples, sizeof(aSamples), aExtra);
    ASSERT_TRUE(WaveFormat::ReadWave(compressed.data(), compressed.size(), wave, sError)) << sError;
    EXPECT_EQ(wave.m_aExtra, aExtra);
    EXPECT_EQ(wave.m_aSamples.size(), sizeof(aSamples));
    // The rate comes from the copied PCM format and is kept as written, where a PCM file's is
    // computed anew.
    EXPECT_EQ(wave.m_Format.m_nAvgBytesPerSec, 22050u) << "a compressed format's rate is its own";
}
