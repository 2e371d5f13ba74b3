/*
 * Records frames with sound into a temporary file and encodes them into a video at the end. After
 * Start, each frame's image goes into the current block, and FinishFrame adds the sound behind it,
 * writes the block and switches to the other one. Stop reads the blocks back in order and feeds
 * them to the encoder. Samples gather in one shared buffer guarded by m_Lock, from which each
 * frame takes its share.
 */
#include "app/VideoCapture.h"

#include "platform/Timer.h"
#include "platform/VideoEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
void DefaultSleep(uint32_t nMilliseconds)
{
    Platform::Sleep(nMilliseconds);
}
} // namespace

CVideoCapture::CVideoCapture()
    : m_pfnSleep(DefaultSleep), m_nSampleCount(0), m_bAnySound(false), m_aBlocks{nullptr, nullptr},
      m_nCurrent(0), m_nWidth(0), m_nHeight(0), m_nFrameRate(15), m_nSamplesPerFrame(SAMPLE_RATE / 15),
      m_nImageSize(0), m_nBlockSize(0), m_nFramesWritten(0), m_nWriteOffset(0), m_nLeftLevel(0),
      m_nRightLevel(0), m_bSoundWasReady(false), m_bWriteFailed(false)
{
}

CVideoCapture::~CVideoCapture()
{
    m_Microphone.Close();
    m_File.Close(true);
    FreeBlocks();
}

uint32_t CVideoCapture::GetBlockSize(uint32_t nImageSize, uint32_t nSamplesPerFrame)
{
    // A stereo sample pair takes 4 bytes. The sum is rounded up to a multiple of 4096: 5000
    // becomes 8192, while 4096 stays 4096 because 1 is subtracted first.
    const uint32_t n = nImageSize + nSamplesPerFrame * 4;
    return ((n - 1) | 0xFFF) + 1;
}

int CVideoCapture::GetMeterDots(uint32_t nLevel)
{
    // The level is capped at full scale, so the result runs from 0 to 6; 16384 gives 3.
    const float fLevel = std::min(static_cast<float>(nLevel) / 32768.0f, 1.0f);
    return static_cast<int>(fLevel * 6.0f);
}

void CVideoCapture::FreeBlocks()
{
    for (uint8_t*& pBlock : m_aBlocks)
    {
        Platform::CCaptureFile::FreeBlock(pBlock);
        pBlock = nullptr;
    }
}

bool CVideoCapture::Start(const std::string& sTempPath, int nWidth, int nHeight, int nFrameRate,
                          bool bMicrophone)
{
    // A frame rate above the sample rate would leave zero samples for a frame.
    if (nWidth <= 0 || nHeight <= 0 || nFrameRate <= 0 || nFrameRate > static_cast<int>(SAMPLE_RATE))
        return false;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nFrameRate = nFrameRate;
    m_nSamplesPerFrame = SAMPLE_RATE / static_cast<uint32_t>(nFrameRate);
    // Computed in 64 bits so that large sizes cannot wrap before the limit of 0x10000000 bytes is
    // tested; below it the block size fits 32 bits.
    const uint64_t nImage = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight) * 3;
    if (nImage + m_nSamplesPerFrame * 4ull > 0x10000000ull)
        return false;
    m_nImageSize = static_cast<uint32_t>(nImage);
    m_nBlockSize = GetBlockSize(m_nImageSize, m_nSamplesPerFrame);
    m_aBlocks[0] = Platform::CCaptureFile::AllocateBlock(m_nBlockSize);
    m_aBlocks[1] = Platform::CCaptureFile::AllocateBlock(m_nBlockSize);
    if (!m_aBlocks[0] || !m_aBlocks[1] || !m_File.Create(sTempPath, RESERVE))
    {
        FreeBlocks();
        return false;
    }
    m_aSound.assign(SOUND_BUFFER_SAMPLES * 2, 0);
    m_nSampleCount = 0;
    m_bAnySound = false;
    m_nCurrent = 0;
    m_nFramesWritten = 0;
    m_nWriteOffset = 0;
    m_nLeftLevel = m_nRightLevel = 0;
    m_bSoundWasReady = false;
    m_bWriteFailed = false;
    // A microphone that does not open is no failure: the recording goes on with silence.
    if (bMicrophone)
        m_Microphone.Open(SAMPLE_RATE);
    return true;
}

void CVideoCapture::AddSamples(const int16_t* pSamples, size_t nCount)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (nCount == 0)
        return;
    // Set even when the samples are then dropped, since it only tells that a sound source is
    // delivering.
    m_bAnySound = true;
    // What does not fit is dropped.
    if (m_nSampleCount + nCount >= SOUND_BUFFER_SAMPLES)
        return;
    std::memcpy(&m_aSound[m_nSampleCount * 2], pSamples, nCount * 4);
    m_nSampleCount += static_cast<uint32_t>(nCount);
}

void CVideoCapture::PollMicrophone()
{
    if (!m_Microphone.IsOpen())
        return;
    int16_t aChunk[4096 * 2];
    for (;;)
    {
        const size_t n = m_Microphone.Poll(aChunk, 4096);
        if (n == 0)
            break;
        // AddSamples takes m_Lock, so PollMicrophone must be called without holding it.
        AddSamples(aChunk, n);
    }
}

void CVideoCapture::TakeFrameSound(int16_t* pOut)
{
    const uint32_t nFrame = m_nSamplesPerFrame;
    PollMicrophone();
    std::unique_lock<std::mutex> lock(m_Lock);
    // Until a first sample has arrived the frame gets silence at once, so a recording without
    // sound never waits.
    if (!m_bAnySound)
    {
        std::memset(pOut, 0, nFrame * 4);
        m_nLeftLevel = m_nRightLevel = 0;
        m_bSoundWasReady = false;
        return;
    }
    m_bSoundWasReady = true;
    uint32_t nWaited = 0;
    while (m_nSampleCount < nFrame && nWaited < MAX_SOUND_WAIT_MS)
    {
        m_bSoundWasReady = false;
        // The lock is released for the sleep and the poll, or AddSamples could not add the samples
        // waited for.
        lock.unlock();
        m_pfnSleep(10);
        nWaited += 10;
        PollMicrophone();
        lock.lock();
    }
    const uint32_t nTake = std::min(m_nSampleCount, nFrame);
    std::memcpy(pOut, m_aSound.data(), nTake * 4);
    // Whatever is still absent after the wait is filled with silence.
    std::memset(pOut + nTake * 2, 0, (nFrame - nTake) * 4);
    uint32_t nPeakLeft = 0, nPeakRight = 0;
    for (uint32_t i = 0; i < nFrame; ++i)
    {
        // Widened to int first, because the absolute value of -32768 does not fit 16 bits.
        nPeakLeft = std::max(nPeakLeft, static_cast<uint32_t>(std::abs(static_cast<int>(pOut[i * 2]))));
        nPeakRight = std::max(nPeakRight, static_cast<uint32_t>(std::abs(static_cast<int>(pOut[i * 2 + 1]))));
    }
    // The meter jumps up to a new peak at once but falls slowly: from 1000, a silent frame leads
    // to 990.
    m_nLeftLevel = nPeakLeft > m_nLeftLevel ? nPeakLeft : (m_nLeftLevel * 99 + nPeakLeft) / 100;
    m_nRightLevel = nPeakRight > m_nRightLevel ? nPeakRight : (m_nRightLevel * 99 + nPeakRight) / 100;
    // Up to one frame's worth more is kept for the next frame; more than that means the game has
    // fallen behind the microphone, and the backlog goes.
    if (m_nSampleCount > nFrame && m_nSampleCount <= 2 * nFrame)
    {
        // With 1000 samples to a frame, 1500 in the buffer leave 500 for the next one, while 2500
        // are cut to none.
        std::memmove(m_aSound.data(), m_aSound.data() + nFrame * 2, (m_nSampleCount - nFrame) * 4);
        m_nSampleCount -= nFrame;
    }
    else
        m_nSampleCount = 0;
}

bool CVideoCapture::FinishFrame()
{
    uint8_t* pBlock = m_aBlocks[m_nCurrent];
    // The sound lies directly behind the image, where Stop looks for it.
    TakeFrameSound(reinterpret_cast<int16_t*>(pBlock + m_nImageSize));
    if (!m_File.Write(pBlock, m_nBlockSize, m_nWriteOffset))
    {
        m_bWriteFailed = true;
        return false;
    }
    m_nWriteOffset += m_nBlockSize;
    m_nCurrent ^= 1;
    ++m_nFramesWritten;
    return true;
}

bool CVideoCapture::Stop(const std::string& sAviPath, const char* pszFourCC, int nQuality,
                         std::string& sError)
{
    m_Microphone.Close();
    // Finish stands first so that it runs even after a failed write; the blocks are freed only
    // afterwards.
    const bool bWritten = m_File.Finish() && !m_bWriteFailed;
    FreeBlocks();
    if (!bWritten)
    {
        sError = "the frames could not all be written";
        m_File.Close(false);
        return false;
    }
    Platform::CVideoEncoder encoder;
    bool bOk = encoder.Open(sAviPath, m_nWidth, m_nHeight, m_nFrameRate, pszFourCC, nQuality,
                            static_cast<int>(SAMPLE_RATE));
    std::vector<uint8_t> aBlock(m_nImageSize + m_nSamplesPerFrame * 4);
    for (uint32_t j = 0; bOk && j < m_nFramesWritten; ++j)
    {
        // Only image and sound are read, not the padding, but the offset steps by the full block
        // size.
        bOk =
            m_File.Read(aBlock.data(), aBlock.size(), static_cast<uint64_t>(j) * m_nBlockSize) &&
            encoder.WriteFrame(aBlock.data(), reinterpret_cast<const int16_t*>(aBlock.data() + m_nImageSize),
                               m_nSamplesPerFrame);
    }
    // Close stands first so that the encoder is closed after an error too.
    bOk = encoder.Close() && bOk;
    if (!bOk)
    {
        // An empty encoder error means that reading the temporary file failed.
        sError = encoder.GetError().empty() ? std::string("the frames could not be read back")
                                            : encoder.GetError();
        m_File.Close(false);
        return false;
    }
    m_File.Close(true);
    return true;
}
