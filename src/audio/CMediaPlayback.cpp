/*
 * Plays one media file by reading it whole into memory and decoding it bit by bit on the main
 * thread. Open sets up a sound decoder, a picture decoder or both over the same bytes, and Run,
 * Stop and SetPosition steer them. Update then drives everything: it takes or changes the device,
 * refills the source, derives m_llPosition and last moves the pictures up to that position. While
 * a source exists the position comes from what has been heard; otherwise it grows by the frame
 * time. The decoders run ahead of the position, so whatever drops the queue must also seek the
 * sound decoder back.
 */
#include "audio/CMediaPlayback.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"
#include "platform/MediaDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using Platform::CMediaDecoder;

namespace
{
constexpr int64_t UNITS = CMediaDecoder::UNITS_PER_SECOND;
// Pictures decoded in one frame at most: a video far behind its sound skips ahead over a few
// frames rather than stalling the game.
constexpr int MAX_PICTURES_PER_FRAME = 8;

bool ReadFileBytes(const std::string& strPath, std::vector<uint8_t>& aBytes, std::string& strError)
{
    FILE* pFile = Platform::OpenFile(strPath, "rb");
    if (!pFile)
    {
        strError = "cannot open the file";
        return false;
    }
    uint8_t aChunk[65536];
    size_t nRead = 0;
    while ((nRead = std::fread(aChunk, 1, sizeof(aChunk), pFile)) > 0)
    {
        // The limit is tested before the chunk is added, so the buffer never grows past
        // MAX_FILE_BYTES.
        if (static_cast<int64_t>(aBytes.size() + nRead) > CMediaPlayback::MAX_FILE_BYTES)
        {
            std::fclose(pFile);
            strError = "the file is too large";
            return false;
        }
        aBytes.insert(aBytes.end(), aChunk, aChunk + nRead);
    }
    std::fclose(pFile);
    return true;
}
} // namespace

CMediaPlayback::CMediaPlayback(bool bVideo)
    : m_pDevice(nullptr), m_nSource(0), m_llPosition(0), m_llDuration(0), m_llNextPictureTime(-1),
      m_nVolume(0), m_nPictureWidth(0), m_nPictureHeight(0), m_nPictureSerial(0), m_bVideo(bVideo),
      m_bRunning(false), m_bEndReported(false)
{
}

CMediaPlayback::~CMediaPlayback()
{
    DetachDevice();
}

bool CMediaPlayback::Open(const std::string& strPath, bool bVideo)
{
    m_bVideo = bVideo;
    auto pBytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadFileBytes(strPath, *pBytes, m_strError))
        return false;
    // Both decoders are opened on this one read-only block, so a video with sound is read from
    // disk once.
    std::shared_ptr<const std::vector<uint8_t>> pShared = std::move(pBytes);
    auto pSound = std::make_unique<CMediaDecoder>();
    const bool bSound = pSound->Open(pShared, CMediaDecoder::mkAUDIO);
    // The sound decoder stays in a local until the pictures have opened. A video whose pictures
    // fail therefore hands over no sound either, and Run on a newly made object refuses to start.
    if (bVideo)
    {
        m_pPictures = std::make_unique<CMediaDecoder>();
        if (!m_pPictures->Open(pShared, CMediaDecoder::mkVIDEO))
        {
            m_strError = m_pPictures->GetError();
            m_pPictures.reset();
            return false;
        }
        m_llDuration = m_pPictures->GetDuration();
    }
    else if (!bSound)
    {
        m_strError = pSound->GetError();
        return false;
    }
    if (bSound)
    {
        // The longer part counts: pictures of 10 s with sound of 12 s give 12 s, the bound for
        // SetPosition and for the clock.
        m_llDuration = std::max(m_llDuration, pSound->GetDuration());
        m_pSound = std::move(pSound);
    }
    return true;
}

bool CMediaPlayback::AttachDevice()
{
    Platform::CAudioDevice* pDevice = g_pSoundManager ? g_pSoundManager->GetDevice() : nullptr;
    // m_pDevice is set only once a source exists. When CreateSource fails it stays null, the
    // comparison fails in the next frame and the attempt is repeated.
    if (pDevice == m_pDevice && (m_nSource != 0 || pDevice == nullptr))
        return m_nSource != 0;
    // The old source is deleted through the stored pointer, so DetachDevice has to be called
    // before a device is destroyed, not after.
    DetachDevice();
    // A video without sound takes no source, so Update runs it on the clock even while a device is
    // open.
    if (!pDevice || !m_pSound)
        return false;
    m_nSource = pDevice->CreateSource();
    if (m_nSource == 0)
        return false;
    m_pDevice = pDevice;
    // A stereo stream is not placed in the world: it plays as it was recorded.
    pDevice->SetSourceRelative(m_nSource, true);
    pDevice->SetSourcePlacement(m_nSource, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    // A volume set while there was no source was only stored; the new source gets it here.
    SetVolume(m_nVolume);
    // Without a device the position ran on the clock: the samples start from there.
    if (!m_pSound->Seek(m_llPosition))
        m_pSound->Seek(0);
    return true;
}

void CMediaPlayback::DetachDevice()
{
    if (m_nSource != 0 && m_pDevice)
    {
        ClearQueue();
        m_pDevice->DeleteSource(m_nSource);
    }
    m_nSource = 0;
    m_pDevice = nullptr;
    m_aQueued.clear();
}

void CMediaPlayback::ClearQueue()
{
    if (m_nSource == 0)
        return;
    // The source lets go of its buffers before they are deleted.
    m_pDevice->ClearQueue(m_nSource);
    for (const auto& queued : m_aQueued)
        m_pDevice->DeleteBuffer(queued.first);
    m_aQueued.clear();
}

void CMediaPlayback::SetVolume(int32_t nVolume)
{
    m_nVolume = std::clamp(nVolume, -10000, 0);
    // The gain is 10 to the power of volume / 2000: -2000 gives 0.1 and 0 gives 1. At -10000 it is
    // set to exactly 0 instead of 0.00001.
    if (m_nSource != 0)
        m_pDevice->SetSourceGain(
            m_nSource, m_nVolume <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, m_nVolume / 2000.0)));
}

bool CMediaPlayback::Run()
{
    if (!m_pSound && !m_pPictures)
        return false;
    m_bRunning = true;
    if (AttachDevice())
        TopUp();
    return true;
}

void CMediaPlayback::Stop()
{
    m_bRunning = false;
    if (m_nSource != 0)
    {
        // The queue is dropped; Run decodes again from the position.
        ClearQueue();
        // The decoder is ahead of the listener by up to four buffers. Without this seek, Run would
        // skip the samples just dropped.
        m_pSound->Seek(m_llPosition);
    }
}

bool CMediaPlayback::SetPosition(int64_t llPosition)
{
    llPosition = std::max<int64_t>(llPosition, 0);
    if (m_llDuration > 0)
        llPosition = std::min(llPosition, m_llDuration);
    m_llPosition = llPosition;
    // Arms the end report again, so a file set back to its start to loop can report its next end.
    m_bEndReported = false;
    bool bOk = true;
    // Without a source the sound decoder is left where it is; AttachDevice seeks it when a source
    // appears.
    if (m_nSource != 0)
    {
        ClearQueue();
        bOk = m_pSound->Seek(llPosition);
    }
    if (m_pPictures)
    {
        bOk = m_pPictures->Seek(llPosition) && bOk;
        // The picture decoded ahead belongs to the old position and must not be shown at the new
        // one.
        m_llNextPictureTime = -1;
    }
    if (m_bRunning && m_nSource != 0)
        TopUp();
    return bOk;
}

void CMediaPlayback::TopUp()
{
    Platform::CAudioDevice& device = *m_pDevice;
    uint32_t anDone[QUEUED_BUFFERS];
    const int nDone = std::min(device.GetProcessed(m_nSource), QUEUED_BUFFERS);
    if (nDone > 0)
    {
        const int nTaken = device.UnqueueProcessed(m_nSource, anDone, nDone);
        // Finished buffers are the oldest ones, so they leave m_aQueued from the front in the
        // order they were queued.
        for (int i = 0; i < nTaken && !m_aQueued.empty(); ++i)
        {
            device.DeleteBuffer(m_aQueued.front().first);
            m_aQueued.pop_front();
        }
    }
    m_aChunk.resize(static_cast<size_t>(BUFFER_FRAMES) * CMediaDecoder::CHANNELS);
    while (m_aQueued.size() < QUEUED_BUFFERS && !m_pSound->IsEnd())
    {
        // Taken before ReadAudio moves the decoder on: Update needs the position of the buffer's
        // first sample.
        const int64_t llStart = m_pSound->GetPosition();
        const size_t nFrames = m_pSound->ReadAudio(m_aChunk.data(), BUFFER_FRAMES);
        if (nFrames == 0)
            break;
        const Platform::SAudioFormat format{CMediaDecoder::SAMPLE_RATE, CMediaDecoder::CHANNELS, 16};
        const uint32_t nBuffer =
            device.CreateBuffer(format, m_aChunk.data(), nFrames * CMediaDecoder::CHANNELS * sizeof(int16_t));
        if (nBuffer == 0)
            break;
        if (!device.QueueBuffers(m_nSource, &nBuffer, 1))
        {
            device.DeleteBuffer(nBuffer);
            break;
        }
        m_aQueued.emplace_back(nBuffer, llStart);
    }
    // Started, or run dry while the game was busy: it goes on from the samples queued.
    if (m_bRunning && !m_aQueued.empty() && !device.IsPlaying(m_nSource))
        device.Play(m_nSource);
}

// Shows the pictures that have come due and keeps the first later one waiting in m_aNextPicture.
// With the position at 1000000 and pictures at 0, 400000, 800000 and 1200000, the first three are
// swapped in, the serial rises by three, and the fourth waits for a later frame.
void CMediaPlayback::AdvancePictures()
{
    for (int i = 0; i < MAX_PICTURES_PER_FRAME; ++i)
    {
        if (m_llNextPictureTime < 0)
        {
            int64_t llTime = 0;
            if (!m_pPictures->ReadPicture(m_aNextPicture, llTime))
                return;
            m_llNextPictureTime = llTime;
        }
        if (m_llNextPictureTime > m_llPosition)
            return;
        m_aPicture.swap(m_aNextPicture);
        m_nPictureWidth = m_pPictures->GetWidth();
        m_nPictureHeight = m_pPictures->GetHeight();
        ++m_nPictureSerial;
        m_llNextPictureTime = -1;
    }
}

bool CMediaPlayback::Update(double dDt)
{
    if (!m_bRunning)
        return false;
    bool bEnded = false;
    if (AttachDevice())
    {
        TopUp();
        if (!m_aQueued.empty())
        {
            const double dOffset = std::max(0.0, static_cast<double>(m_pDevice->GetOffset(m_nSource)));
            // A front buffer that starts at 5000000 with an offset of 0.1 s gives 6000000. TopUp
            // has to drop finished buffers first, or the front would be one already played.
            m_llPosition = m_aQueued.front().second + static_cast<int64_t>(dOffset * UNITS);
        }
        else
        {
            m_llPosition = m_pSound->GetPosition();
            bEnded = m_pSound->IsEnd();
        }
    }
    else
    {
        // Negative and non-finite times add nothing, and the cap of an hour keeps the conversion
        // to an integer in range.
        if (std::isfinite(dDt) && dDt > 0.0)
            m_llPosition += static_cast<int64_t>(std::min(dDt, 3600.0) * UNITS);
        // With an unknown length (0) the clock could never reach an end, so the file counts as
        // ended at once.
        bEnded = m_llDuration <= 0 || m_llPosition >= m_llDuration;
        if (m_llDuration > 0)
            m_llPosition = std::min(m_llPosition, m_llDuration);
    }
    if (m_pPictures)
    {
        // Runs after the position is settled. A decoded picture still waiting for its time holds
        // back the end, so the last picture is shown.
        AdvancePictures();
        // A video ends with the later of its pictures and its sound.
        bEnded = bEnded && m_pPictures->IsEnd() && m_llNextPictureTime < 0;
    }
    if (!bEnded || m_bEndReported)
        return false;
    m_bEndReported = true;
    return true;
}
