/*
 * Plays sound through OpenAL: one object owns a device with its context, and buffers and sources
 * are handed out as plain numbers, where 0 means failure. Either factory opens a device, a real
 * one or a loopback one rendered on request, and passes it to Finish, which makes its context
 * current. The buffer, source and listener calls act on whatever context is current. A caller
 * fills buffers, queues them on a source, plays it and takes back the processed ones.
 */
#include "platform/AudioDevice.h"

#include "platform/AudioLibraryReports.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace Platform
{
namespace
{
// Tag 1 is plain PCM, 2 and 0x11 are the two ADPCM kinds. The result 0 means no match, for example
// 24-bit PCM or more than two channels, and CreateBuffer then refuses the data.
ALenum ToAlFormat(const SAudioFormat& format)
{
    // The compressed formats of WAV files, when this library plays them.
    if (format.m_nFormatTag == 2)
    {
        if (alIsExtensionPresent("AL_SOFT_MSADPCM") != AL_TRUE || format.m_nSamplesPerBlock == 0)
            return 0;
        return format.m_nChannels == 1   ? AL_FORMAT_MONO_MSADPCM_SOFT
               : format.m_nChannels == 2 ? AL_FORMAT_STEREO_MSADPCM_SOFT
                                         : 0;
    }
    if (format.m_nFormatTag == 0x11)
    {
        if (alIsExtensionPresent("AL_EXT_IMA4") != AL_TRUE || format.m_nSamplesPerBlock == 0)
            return 0;
        return format.m_nChannels == 1   ? AL_FORMAT_MONO_IMA4
               : format.m_nChannels == 2 ? AL_FORMAT_STEREO_IMA4
                                         : 0;
    }
    if (format.m_nFormatTag != 1)
        return 0;
    if (format.m_nChannels == 1)
        return format.m_nBitsPerSample == 8    ? AL_FORMAT_MONO8
               : format.m_nBitsPerSample == 16 ? AL_FORMAT_MONO16
                                               : 0;
    if (format.m_nChannels == 2)
        return format.m_nBitsPerSample == 8    ? AL_FORMAT_STEREO8
               : format.m_nBitsPerSample == 16 ? AL_FORMAT_STEREO16
                                               : 0;
    return 0;
}

void SetVector(ALuint nSource, ALenum nParam, const SAudioVector& v)
{
    alSource3f(nSource, nParam, v.x, v.y, v.z);
}
} // namespace

CAudioDevice::CAudioDevice(void* pDevice, void* pContext, bool bLoopback)
    : m_pDevice(pDevice), m_pContext(pContext), m_bLoopback(bLoopback)
{
}

CAudioDevice::~CAudioDevice()
{
    auto* pContext = static_cast<ALCcontext*>(m_pContext);
    // A context must not be current when it is destroyed, and the device can only be closed once
    // its contexts are gone, so the order is release, destroy, close.
    if (alcGetCurrentContext() == pContext)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(pContext);
    alcCloseDevice(static_cast<ALCdevice*>(m_pDevice));
}

// Takes over the opened device: it ends up in the returned object or is closed on failure, so
// callers must not close it themselves.
std::unique_ptr<CAudioDevice> CAudioDevice::Finish(void* pOpened, const int* pAttributes, bool bLoopback)
{
    auto* pDevice = static_cast<ALCdevice*>(pOpened);
    ALCcontext* pContext = alcCreateContext(pDevice, pAttributes);
    if (pContext == nullptr || alcMakeContextCurrent(pContext) != ALC_TRUE)
    {
        if (pContext != nullptr)
            alcDestroyContext(pContext);
        alcCloseDevice(pDevice);
        return nullptr;
    }
    // Full level up to the reference distance, inverse beyond, no further fall past the maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return std::unique_ptr<CAudioDevice>(new CAudioDevice(pDevice, pContext, bLoopback));
}

std::unique_ptr<CAudioDevice> CAudioDevice::OpenDefault(uint32_t nSampleRate, bool bHrtf)
{
    ALCdevice* pDevice = nullptr;
    {
        const CQuietAudioOpen quiet;
        pDevice = alcOpenDevice(nullptr);
    }
    if (pDevice == nullptr)
        return nullptr;
    // The list holds key and value pairs ended by 0. At 44100 it is HRTF, its value, frequency,
    // 44100, 0; a rate outside 8000 to 192000 leaves the third entry 0, which ends the list early,
    // and the library picks its own rate.
    ALCint aAttributes[5] = {ALC_HRTF_SOFT, bHrtf ? ALC_TRUE : ALC_FALSE, 0, 0, 0};
    if (nSampleRate >= 8000 && nSampleRate <= 192000)
    {
        aAttributes[2] = ALC_FREQUENCY;
        aAttributes[3] = static_cast<ALCint>(nSampleRate);
    }
    return Finish(pDevice, aAttributes, false);
}

std::unique_ptr<CAudioDevice> CAudioDevice::OpenLoopback(uint32_t nSampleRate, int nMonoSources)
{
    const CQuietAudioOpen quiet;
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
        return nullptr;
    auto pfnOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (pfnOpen == nullptr)
        return nullptr;
    ALCdevice* pDevice = pfnOpen(nullptr);
    if (pDevice == nullptr)
        return nullptr;
    const ALCint aAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                  ALC_STEREO_SOFT,
                                  ALC_FORMAT_TYPE_SOFT,
                                  ALC_SHORT_SOFT,
                                  ALC_FREQUENCY,
                                  static_cast<ALCint>(nSampleRate),
                                  ALC_HRTF_SOFT,
                                  ALC_FALSE,
                                  0};
    std::unique_ptr<CAudioDevice> pResult = Finish(pDevice, aAttributes, true);
    if (pResult != nullptr)
        pResult->m_nSourceLimit = std::max(nMonoSources, 0);
    return pResult;
}

int CAudioDevice::GetMonoSourceCount() const
{
    ALCint nSources = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(m_pDevice), ALC_MONO_SOURCES, 1, &nSources);
    // With a limit of 32 and 255 sources on the device this gives 32; without a limit, 255.
    return m_nSourceLimit > 0 ? std::min(m_nSourceLimit, static_cast<int>(nSources))
                              : static_cast<int>(nSources);
}

bool CAudioDevice::Render(int16_t* pOut, size_t nFrames)
{
    if (!m_bLoopback)
        return false;
    auto pfnRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(static_cast<ALCdevice*>(m_pDevice), "alcRenderSamplesSOFT"));
    if (pfnRender == nullptr)
        return false;
    // The loopback format is stereo 16-bit, so pOut needs two values per frame: 480 frames fill
    // 960 values.
    pfnRender(static_cast<ALCdevice*>(m_pDevice), pOut, static_cast<ALCsizei>(nFrames));
    return true;
}

uint32_t CAudioDevice::CreateBuffer(const SAudioFormat& format, const void* pData, size_t nBytes)
{
    const ALenum nFormat = ToAlFormat(format);
    // The size goes to OpenAL as a signed 32-bit number, hence the upper bound.
    if (nFormat == 0 || nBytes == 0 || nBytes > 0x7fffffff || format.m_nSampleRate == 0)
        return 0;
    // OpenAL keeps an error until it is read; clearing it here stops an older one from being
    // blamed on the calls below.
    alGetError();
    ALuint nBuffer = 0;
    alGenBuffers(1, &nBuffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    // The block length must be set before the upload, which uses it to split the compressed data;
    // it counts samples, not bytes.
    if (format.m_nFormatTag != 1)
        alBufferi(nBuffer, AL_UNPACK_BLOCK_ALIGNMENT_SOFT, format.m_nSamplesPerBlock);
    alBufferData(nBuffer, nFormat, pData, static_cast<ALsizei>(nBytes),
                 static_cast<ALsizei>(format.m_nSampleRate));
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &nBuffer);
        return 0;
    }
    return nBuffer;
}

void CAudioDevice::DeleteBuffer(uint32_t nBuffer)
{
    if (nBuffer != 0)
        alDeleteBuffers(1, &nBuffer);
}

uint32_t CAudioDevice::CreateSource()
{
    // The live count rises only on success and falls in DeleteSource for each non-zero number, so
    // a source must be deleted exactly once to keep the cap true.
    if (m_nSourceLimit > 0 && m_nLiveSources >= m_nSourceLimit)
        return 0;
    alGetError();
    ALuint nSource = 0;
    alGenSources(1, &nSource);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    ++m_nLiveSources;
    return nSource;
}

void CAudioDevice::DeleteSource(uint32_t nSource)
{
    if (nSource == 0)
        return;
    ClearQueue(nSource);
    alDeleteSources(1, &nSource);
    --m_nLiveSources;
}

void CAudioDevice::SetListener(const SAudioVector& vPosition, const SAudioVector& vVelocity,
                               const SAudioVector& vFront, const SAudioVector& vTop)
{
    alListener3f(AL_POSITION, vPosition.x, vPosition.y, vPosition.z);
    alListener3f(AL_VELOCITY, vVelocity.x, vVelocity.y, vVelocity.z);
    const ALfloat afOrientation[6] = {vFront.x, vFront.y, vFront.z, vTop.x, vTop.y, vTop.z};
    alListenerfv(AL_ORIENTATION, afOrientation);
}

void CAudioDevice::SetDopplerFactor(float fFactor)
{
    alDopplerFactor(fFactor);
}

float CAudioDevice::GetDopplerFactor() const
{
    return alGetFloat(AL_DOPPLER_FACTOR);
}

void CAudioDevice::SetSourceRelative(uint32_t nSource, bool bRelative)
{
    alSourcei(nSource, AL_SOURCE_RELATIVE, bRelative ? AL_TRUE : AL_FALSE);
}

void CAudioDevice::SetSourcePlacement(uint32_t nSource, const SAudioVector& vPosition,
                                      const SAudioVector& vVelocity, const SAudioVector& vDirection)
{
    // Counts calls to the setters of placement, distances, cone, gain and pitch, not the OpenAL
    // calls inside them: this one adds 1 for three.
    ++m_nSourceCalls;
    SetVector(nSource, AL_POSITION, vPosition);
    SetVector(nSource, AL_VELOCITY, vVelocity);
    SetVector(nSource, AL_DIRECTION, vDirection);
}

void CAudioDevice::SetSourceDistances(uint32_t nSource, float fMin, float fMax)
{
    ++m_nSourceCalls;
    // With the default rolloff of 1, fMin 10 and fMax 100, the distance gain is 1 up to 10, 10 /
    // 20 = 0.5 at 20, and stays at 0.1 from 100 on.
    alSourcef(nSource, AL_REFERENCE_DISTANCE, fMin);
    alSourcef(nSource, AL_MAX_DISTANCE, fMax);
}

void CAudioDevice::SetSourceCone(uint32_t nSource, float fInside, float fOutside, float fOutsideGain)
{
    ++m_nSourceCalls;
    // OpenAL rejects values out of range and keeps the old setting, so they are moved to the
    // nearest legal one: 400 degrees becomes 360.
    alSourcef(nSource, AL_CONE_INNER_ANGLE, std::clamp(fInside, 0.0f, 360.0f));
    alSourcef(nSource, AL_CONE_OUTER_ANGLE, std::clamp(fOutside, 0.0f, 360.0f));
    alSourcef(nSource, AL_CONE_OUTER_GAIN, std::clamp(fOutsideGain, 0.0f, 1.0f));
}

void CAudioDevice::SetSourceGain(uint32_t nSource, float fGain)
{
    ++m_nSourceCalls;
    alSourcef(nSource, AL_GAIN, std::max(fGain, 0.0f));
}

void CAudioDevice::SetSourcePitch(uint32_t nSource, float fPitch)
{
    ++m_nSourceCalls;
    alSourcef(nSource, AL_PITCH, std::clamp(fPitch, 0.005f, 200.0f));
}

void CAudioDevice::SetSourceLooping(uint32_t nSource, bool bLoop)
{
    alSourcei(nSource, AL_LOOPING, bLoop ? AL_TRUE : AL_FALSE);
}

bool CAudioDevice::QueueBuffers(uint32_t nSource, const uint32_t* pBuffers, int nCount)
{
    if (nCount <= 0)
        return true;
    alGetError();
    alSourceQueueBuffers(nSource, nCount, pBuffers);
    return alGetError() == AL_NO_ERROR;
}

// Leaves the source stopped with no buffers attached; the buffers live on and may be queued again
// or deleted.
void CAudioDevice::ClearQueue(uint32_t nSource)
{
    alSourceStop(nSource);
    // A stopped source may drop all its buffers at once by taking the null buffer.
    alSourcei(nSource, AL_BUFFER, 0);
}

void CAudioDevice::Play(uint32_t nSource)
{
    alSourcePlay(nSource);
}

void CAudioDevice::Stop(uint32_t nSource)
{
    alSourceStop(nSource);
}

bool CAudioDevice::IsPlaying(uint32_t nSource) const
{
    ALint nState = AL_STOPPED;
    alGetSourcei(nSource, AL_SOURCE_STATE, &nState);
    // A paused source gives false too, and so does a stream that ran out of buffers, which needs a
    // new Play after more are queued.
    return nState == AL_PLAYING;
}

float CAudioDevice::GetOffset(uint32_t nSource) const
{
    ALfloat fOffset = 0.0f;
    // Counted from the start of the oldest buffer still queued: with half-second buffers, 1.2 s
    // in, taking back two makes it 0.2.
    alGetSourcef(nSource, AL_SEC_OFFSET, &fOffset);
    return fOffset;
}

void CAudioDevice::SetOffset(uint32_t nSource, float fSeconds)
{
    alSourcef(nSource, AL_SEC_OFFSET, std::max(fSeconds, 0.0f));
}

int CAudioDevice::GetProcessed(uint32_t nSource) const
{
    ALint nProcessed = 0;
    alGetSourcei(nSource, AL_BUFFERS_PROCESSED, &nProcessed);
    return nProcessed;
}

int CAudioDevice::UnqueueProcessed(uint32_t nSource, uint32_t* pOut, int nMax)
{
    // Asking for more than are processed is an error, and nMax is the room in pOut: 3 done with
    // nMax 2 takes the 2 oldest, and the third waits.
    const int nCount = std::min(GetProcessed(nSource), nMax);
    if (nCount <= 0)
        return 0;
    alGetError();
    alSourceUnqueueBuffers(nSource, nCount, pOut);
    return alGetError() == AL_NO_ERROR ? nCount : 0;
}
} // namespace Platform
