#pragma once

// A running video capture: every frame the window's picture and the microphone's sound for that
// frame go into one block of the temporary file; stopping turns the blocks into an AVI file.
//
// Sound arrives from the microphone when the frame asks for it; a frame takes exactly one frame's
// worth of samples (44100 / frame rate). When the microphone falls behind, the frame waits a
// little, then fills the rest with silence: the game never hangs on a stalled device.

#include "platform/AudioCapture.h"
#include "platform/CaptureFile.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CVideoCapture
{
public:
    static constexpr uint32_t SAMPLE_RATE = 44100;
    static constexpr uint32_t SOUND_BUFFER_SAMPLES = 262144; // 1 MB of 4-byte stereo samples
    static constexpr uint64_t RESERVE = 0x40000000;          // 1 GB
    // How long a frame waits for the microphone in all before it takes silence.
    static constexpr uint32_t MAX_SOUND_WAIT_MS = 100;

    CVideoCapture();
    ~CVideoCapture();
    CVideoCapture(const CVideoCapture&) = delete;
    CVideoCapture& operator=(const CVideoCapture&) = delete;

    // Frame blocks: n rounded up to a multiple of 4096.
    static uint32_t GetBlockSize(uint32_t nImageSize, uint32_t nSamplesPerFrame);
    // Dots of a level meter: level / 32768 (at most 1) times 6, whole part.
    static int GetMeterDots(uint32_t nLevel);

    // Creates the temporary file and the blocks and opens the microphone (none is fine); false
    // (nothing left behind) when the file or the memory cannot be had.
    bool Start(const std::string& sTempPath, int nWidth, int nHeight, int nFrameRate, bool bMicrophone);
    // The current block's picture part, to fill with 24-bit bottom-up rows.
    uint8_t* GetPicture() { return m_aBlocks[m_nCurrent]; }
    // Takes the frame's sound and hands the block to the writer.
    bool FinishFrame();
    // Ends the capture and writes the AVI file. On failure the temporary file is kept and the
    // reason is in sError; on success it is removed.
    bool Stop(const std::string& sAviPath, const char* pszFourCC, int nQuality, std::string& sError);

    // Sound input: appends received samples (dropped beyond the buffer).
    void AddSamples(const int16_t* pSamples, size_t nCount);
    // The frame's sound part: exactly one frame's samples (silence where none came).
    void TakeFrameSound(int16_t* pOut);

    uint32_t GetSamplesPerFrame() const { return m_nSamplesPerFrame; }
    uint32_t GetImageSize() const { return m_nImageSize; }
    uint32_t GetBlockSize() const { return m_nBlockSize; }
    uint32_t GetFramesWritten() const { return m_nFramesWritten; }
    uint32_t GetLeftLevel() const { return m_nLeftLevel; }
    uint32_t GetRightLevel() const { return m_nRightLevel; }
    bool WasSoundReady() const { return m_bSoundWasReady; }
    int GetFrameRate() const { return m_nFrameRate; }

    // Test hook: the time a frame sleeps while waiting for sound (Platform::Sleep by default).
    void (*m_pfnSleep)(uint32_t nMilliseconds);

private:
    void PollMicrophone();
    void FreeBlocks();

    Platform::CCaptureFile m_File;
    Platform::CAudioCapture m_Microphone;
    std::mutex m_Lock; // the sound buffer and count
    std::vector<int16_t> m_aSound;
    uint32_t m_nSampleCount;
    bool m_bAnySound;
    uint8_t* m_aBlocks[2];
    int m_nCurrent;
    int m_nWidth;
    int m_nHeight;
    int m_nFrameRate;
    uint32_t m_nSamplesPerFrame;
    uint32_t m_nImageSize;
    uint32_t m_nBlockSize;
    uint32_t m_nFramesWritten;
    uint64_t m_nWriteOffset;
    uint32_t m_nLeftLevel;
    uint32_t m_nRightLevel;
    bool m_bSoundWasReady;
    bool m_bWriteFailed;
};
