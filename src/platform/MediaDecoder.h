#pragma once

// Compressed music and video files on FFmpeg: one decoder reads one kind of stream (the sound or
// the pictures) of a file held in memory, so a video's sound and its pictures are two decoders on
// the same bytes. Sound comes out as interleaved 16-bit stereo at 44.1 kHz whatever the file holds;
// pictures as 32-bit blue-green-red-alpha rows from the top row down. Times are in 100-ns units.
//
// The files come from outside: only the MP3, AVI and WAV containers and a short list of codecs are
// accepted, pictures are at most 4096 pixels a side, and every call gives up after a bounded amount
// of reading that yields nothing, so a damaged or truncated file ends as silence and an error text,
// never as a crash or a hang. Main thread only (one decoder may be used by one thread at a time).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{
class CMediaDecoder
{
public:
    static constexpr int SAMPLE_RATE = 44100;
    static constexpr int CHANNELS = 2;
    static constexpr int MAX_PICTURE_SIDE = 4096;
    // 100-ns units in a second.
    static constexpr int64_t UNITS_PER_SECOND = 10000000;

    enum EKind
    {
        mkAUDIO,
        mkVIDEO,
    };

    CMediaDecoder();
    ~CMediaDecoder();
    CMediaDecoder(const CMediaDecoder&) = delete;
    CMediaDecoder& operator=(const CMediaDecoder&) = delete;

    // Opens the first stream of the kind in the bytes; false (with GetError) when the bytes are not
    // a file we play or hold no such stream. The bytes are shared, not copied.
    bool Open(std::shared_ptr<const std::vector<uint8_t>> pBytes, EKind kind);
    void Close();
    bool IsOpen() const { return m_pState != nullptr; }
    const std::string& GetError() const { return m_strError; }

    // The file's length; 0 when the file does not say.
    int64_t GetDuration() const;
    // The time of the next sample or picture to come out.
    int64_t GetPosition() const;
    // Nothing more comes out: the end of the stream, or a fault that ended it.
    bool IsEnd() const;

    // Up to nFrames stereo frames (two samples each) into pOut; the number written, less than asked
    // only at the end.
    size_t ReadAudio(int16_t* pOut, size_t nFrames);
    // The next picture; false at the end. The rows are GetWidth() * 4 bytes.
    bool ReadPicture(std::vector<uint8_t>& aBgra, int64_t& llTime);
    int GetWidth() const;
    int GetHeight() const;

    // Continues from the time (clamped to 0..duration); false when the file cannot go there, which
    // ends the stream.
    bool Seek(int64_t llTime);

    // Whether this system's libraries can decode MP3 at all; asked once.
    static bool HasMp3Decoder();

private:
    struct SState;
    bool Fail(const char* pszWhat, int nCode = 0);
    // Decodes the next frame of the stream into the state's frame; false at the end.
    bool DecodeNext();
    bool ConvertAudio();

    SState* m_pState;
    std::string m_strError;
};
} // namespace Platform
