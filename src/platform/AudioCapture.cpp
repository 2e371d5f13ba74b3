/*
 * Records the default input device through OpenAL's capture calls and hands the sound out by
 * polling. A null device pointer means closed: polling then yields nothing, and opening again
 * first closes the device in use.
 */
#include "platform/AudioCapture.h"

#include "platform/AudioLibraryReports.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace Platform
{
CAudioCapture::CAudioCapture() : m_pDevice(nullptr) {}

CAudioCapture::~CAudioCapture()
{
    Close();
}

bool CAudioCapture::Open(uint32_t nSampleRate)
{
    Close();
    // A second of buffer: the caller polls every frame.
    ALCdevice* pDevice = nullptr;
    {
        const CQuietAudioOpen quiet;
        // The buffer length counts sample frames, not bytes: at 44100 it is 44100 frames, or
        // 176400 bytes.
        pDevice = alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(nSampleRate), AL_FORMAT_STEREO16,
                                       static_cast<ALCsizei>(nSampleRate));
    }
    if (!pDevice)
        return false;
    alcCaptureStart(pDevice);
    m_pDevice = pDevice;
    return true;
}

void CAudioCapture::Close()
{
    if (!m_pDevice)
        return;
    ALCdevice* pDevice = static_cast<ALCdevice*>(m_pDevice);
    alcCaptureStop(pDevice);
    alcCaptureCloseDevice(pDevice);
    m_pDevice = nullptr;
}

size_t CAudioCapture::Poll(int16_t* pOut, size_t nMaxSamples)
{
    if (!m_pDevice || nMaxSamples == 0)
        return 0;
    ALCdevice* pDevice = static_cast<ALCdevice*>(m_pDevice);
    ALCint nAvailable = 0;
    alcGetIntegerv(pDevice, ALC_CAPTURE_SAMPLES, 1, &nAvailable);
    if (nAvailable <= 0)
        return 0;
    // Asking OpenAL for more frames than have arrived is an error. With 300 ready and room for 256
    // this takes 256, and the rest waits for the next poll.
    const size_t nTake =
        static_cast<size_t>(nAvailable) < nMaxSamples ? static_cast<size_t>(nAvailable) : nMaxSamples;
    alcCaptureSamples(pDevice, pOut, static_cast<ALCsizei>(nTake));
    return nTake;
}
} // namespace Platform
