#pragma once

// The sound output device on OpenAL Soft: one device with its context, buffers of PCM samples and
// sources that play them in the listener's space. Buffers and sources are handed out as plain
// numbers (0 is never a valid one), so nothing above this door sees an OpenAL type.
//
// OpenAL keeps one current context per process: a device makes its context current when it opens
// and every call below works on the current one. Only one device may be open at a time. Main
// thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform
{
// A point or direction in world axes.
struct SAudioVector
{
    float x;
    float y;
    float z;
};

// The sample layout of a buffer: 8-bit unsigned or 16-bit signed samples, one or two channels;
// or, with the format tag of a WAV file, MS-ADPCM (2) or IMA-ADPCM (0x11) blocks of the given
// number of sample frames, when the library can play them.
struct SAudioFormat
{
    uint32_t m_nSampleRate;
    uint16_t m_nChannels;
    uint16_t m_nBitsPerSample;
    uint16_t m_nFormatTag = 1;
    uint16_t m_nSamplesPerBlock = 0;
};

class CAudioDevice
{
public:
    ~CAudioDevice();
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    // The system's default output; null when there is none (headless machines, CI). A rate of 0
    // keeps the device's own; bHrtf asks for head-related filtering on headphones.
    static std::unique_ptr<CAudioDevice> OpenDefault(uint32_t nSampleRate = 0, bool bHrtf = true);
    // A device that plays into memory: Render mixes the next frames on demand. Null when the
    // library lacks the loopback extension. Stereo 16-bit at the rate. A count of mono sources
    // above 0 makes it a card of that many voices: it reports that count and hands out no more
    // sources at a time (tests of the voice budget).
    static std::unique_ptr<CAudioDevice> OpenLoopback(uint32_t nSampleRate, int nMonoSources = 0);
    bool IsLoopback() const { return m_bLoopback; }
    // How many mono sources the context offers (the voices positional sounds compete for).
    int GetMonoSourceCount() const;
    // The number of source settings sent so far (gain, pitch, placement, distances, cone): a
    // caller that sends only changes can be checked by it.
    uint64_t GetSourceCallCount() const { return m_nSourceCalls; }
    // Mixes nFrames stereo frames (two int16 each) into pOut; loopback devices only.
    bool Render(int16_t* pOut, size_t nFrames);

    // A buffer holding the samples; 0 when the format is not one of the four plain ones or the
    // library refuses the data.
    uint32_t CreateBuffer(const SAudioFormat& format, const void* pData, size_t nBytes);
    void DeleteBuffer(uint32_t nBuffer);

    // A source; 0 when the library has no more.
    uint32_t CreateSource();
    // Stops the source, takes its buffers off and deletes it.
    void DeleteSource(uint32_t nSource);

    // The listener in world axes (both systems are right-handed, so nothing is flipped).
    void SetListener(const SAudioVector& vPosition, const SAudioVector& vVelocity, const SAudioVector& vFront,
                     const SAudioVector& vTop);
    void SetDopplerFactor(float fFactor);
    float GetDopplerFactor() const;

    // Relative sources are placed in the listener's space: (0, 0, 0) is on the listener.
    void SetSourceRelative(uint32_t nSource, bool bRelative);
    void SetSourcePlacement(uint32_t nSource, const SAudioVector& vPosition, const SAudioVector& vVelocity,
                            const SAudioVector& vDirection);
    // Full level up to the minimum distance, falling off inversely beyond it and no further
    // beyond the maximum.
    void SetSourceDistances(uint32_t nSource, float fMin, float fMax);
    // Angles in degrees; the outside gain is linear (0..1).
    void SetSourceCone(uint32_t nSource, float fInside, float fOutside, float fOutsideGain);
    void SetSourceGain(uint32_t nSource, float fGain);
    // The playback rate as a factor of the samples' own.
    void SetSourcePitch(uint32_t nSource, float fPitch);
    void SetSourceLooping(uint32_t nSource, bool bLoop);
    // Appends buffers to the source's queue; they play one after another.
    bool QueueBuffers(uint32_t nSource, const uint32_t* pBuffers, int nCount);
    // Stops the source and takes every buffer off its queue.
    void ClearQueue(uint32_t nSource);
    void Play(uint32_t nSource);
    void Stop(uint32_t nSource);
    bool IsPlaying(uint32_t nSource) const;
    // The play position in seconds from the start of the queue's first buffer still on it.
    float GetOffset(uint32_t nSource) const;
    void SetOffset(uint32_t nSource, float fSeconds);
    // How many queued buffers the source has played to their end.
    int GetProcessed(uint32_t nSource) const;
    // Takes up to nMax played buffers off the front of the queue (a stream reuses or deletes them);
    // their numbers go to pOut. The count taken.
    int UnqueueProcessed(uint32_t nSource, uint32_t* pOut, int nMax);

private:
    CAudioDevice(void* pDevice, void* pContext, bool bLoopback);
    // Gives the opened device its context and makes it current; closes the device on failure.
    static std::unique_ptr<CAudioDevice> Finish(void* pDevice, const int* pAttributes, bool bLoopback);

    void* m_pDevice;  // ALCdevice*
    void* m_pContext; // ALCcontext*
    bool m_bLoopback;
    uint64_t m_nSourceCalls = 0;
    int m_nSourceLimit = 0; // 0: the library's own
    int m_nLiveSources = 0;
};
} // namespace Platform
