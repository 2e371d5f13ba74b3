#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{
class CAudioDevice;
class CMediaDecoder;
} // namespace Platform

// One playing music, ambience or video file: what a media stream holds while it runs. The sound
// feeds a streaming source of the sound manager's device, four buffers of a quarter second topped
// up by Update on the main thread; a source that ran dry restarts where it stopped. Without a
// device (sound off, headless machines, tests) the file's position runs on the frame times given
// to Update and nothing is decoded, so loops, fades and saves behave the same with and without
// sound. A video's pictures are decoded as its position reaches them.
//
// The position is in 100-ns units. Main thread only.
class CMediaPlayback
{
public:
    // A quarter second of samples at the decoder's rate.
    static constexpr int BUFFER_FRAMES = 11025;
    static constexpr int QUEUED_BUFFERS = 4;
    // Music files above this are refused rather than read into memory.
    static constexpr int64_t MAX_FILE_BYTES = 256ll << 20;

    // A video's playback ends the video state when it cannot run, whether or not its file opened.
    explicit CMediaPlayback(bool bVideo = false);
    ~CMediaPlayback();
    CMediaPlayback(const CMediaPlayback&) = delete;
    CMediaPlayback& operator=(const CMediaPlayback&) = delete;

    // Reads the file ("Data\..." path): its sound, and for a video its pictures (the sound is then
    // optional). False with GetError when it cannot be played.
    bool Open(const std::string& strPath, bool bVideo);
    const std::string& GetError() const { return m_strError; }
    bool IsVideo() const { return m_bVideo; }

    bool Run();
    // Stops where it is; Run goes on from there.
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    // Clamped to 0..duration; playing goes on from there.
    bool SetPosition(int64_t llPosition);
    int64_t GetPosition() const { return m_llPosition; }
    int64_t GetDuration() const { return m_llDuration; }
    // In hundredths of a decibel, -10000 (silent) to 0.
    void SetVolume(int32_t nVolume);

    // One frame of dDt seconds: tops up the source (taking the device when one has appeared),
    // advances the position and the pictures. True once when the file has played to its end.
    bool Update(double dDt);
    // The device is about to close: its source and buffers are given back, the position stays.
    void DetachDevice();
    bool HasSource() const { return m_nSource != 0; }

    // The picture of the current position, rows of GetPictureWidth() * 4 bytes (blue, green, red,
    // alpha) from the top; empty before the first. The serial grows with every new picture.
    const std::vector<uint8_t>& GetPicture() const { return m_aPicture; }
    int GetPictureWidth() const { return m_nPictureWidth; }
    int GetPictureHeight() const { return m_nPictureHeight; }
    uint32_t GetPictureSerial() const { return m_nPictureSerial; }

private:
    bool AttachDevice();
    void ClearQueue();
    void TopUp();
    void AdvancePictures();

    std::unique_ptr<Platform::CMediaDecoder> m_pSound;    // null for a video without sound
    std::unique_ptr<Platform::CMediaDecoder> m_pPictures; // video only
    Platform::CAudioDevice* m_pDevice;                    // the device the source is on
    uint32_t m_nSource;
    // Queued buffers with the position of their first sample, oldest first.
    std::deque<std::pair<uint32_t, int64_t>> m_aQueued;
    std::vector<int16_t> m_aChunk;
    std::vector<uint8_t> m_aPicture;
    std::vector<uint8_t> m_aNextPicture;
    std::string m_strError;
    int64_t m_llPosition;
    int64_t m_llDuration;
    int64_t m_llNextPictureTime; // -1: none decoded ahead
    int32_t m_nVolume;
    int m_nPictureWidth;
    int m_nPictureHeight;
    uint32_t m_nPictureSerial;
    bool m_bVideo;
    bool m_bRunning;
    bool m_bEndReported;
};
