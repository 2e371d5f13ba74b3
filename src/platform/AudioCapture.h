#pragma once

// The platform layer, our only door to the operating system and the outside libraries (SDL, OpenGL, OpenAL,
// ALSA, FFmpeg): window and messages, the settings file, files and paths, timer, sound output and capture,
// video encoder, dialogs, crash handler, text code page; d3d9/ holds the Direct3D 9 substitute on OpenGL
// and the null device. It is the bottom of the order and uses no other folder.
//
// The default sound input device (the microphone) as 16-bit stereo samples, read by polling: the
// caller takes what has arrived once per frame. Without a capture device Open fails and the
// caller records silence. Main thread only.

#include <cstddef>
#include <cstdint>

namespace Platform
{
class CAudioCapture
{
public:
    CAudioCapture();
    ~CAudioCapture();
    CAudioCapture(const CAudioCapture&) = delete;
    CAudioCapture& operator=(const CAudioCapture&) = delete;

    // Opens and starts the default input at the rate, stereo 16-bit; false when there is none.
    bool Open(uint32_t nSampleRate);
    void Close();
    bool IsOpen() const { return m_pDevice != nullptr; }
    // Moves up to nMaxSamples stereo samples (4 bytes each, left in the low half) that have arrived
    // into pOut; returns how many.
    size_t Poll(int16_t* pOut, size_t nMaxSamples);

private:
    void* m_pDevice; // ALCdevice*
};
} // namespace Platform
