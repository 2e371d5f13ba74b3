#pragma once

// Writes an AVI file with one compressed video stream and one 16-bit stereo PCM sound stream. The
// video encoder is chosen by a four-character code as AVI files name their codecs ("msvc",
// "MJPG", ...). Frames are given as 24-bit blue-green-red rows from the bottom row up, the sound as
// interleaved 16-bit stereo samples. Any failure is reported by the call and in GetError.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform
{
class CVideoEncoder
{
public:
    CVideoEncoder();
    ~CVideoEncoder();
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    // nQuality: 0 (worst) to 10000 (best).
    bool Open(const std::string& sPath, int nWidth, int nHeight, int nFrameRate, const char* pszFourCC,
              int nQuality, int nSampleRate);
    // One video frame and the sound that goes with it.
    bool WriteFrame(const uint8_t* pBgrBottomUp, const int16_t* pSamples, size_t nSamples);
    // Flushes the encoder and finishes the file; false when anything failed on the way.
    bool Close();
    const std::string& GetError() const { return m_sError; }

private:
    struct SState;
    bool Fail(const char* pszWhat, int nCode = 0);
    bool DrainVideo(bool bFlush);

    SState* m_pState;
    std::string m_sError;
    bool m_bFailed;
};
} // namespace Platform
