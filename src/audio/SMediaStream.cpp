/*
 * Plays one media file through a CMediaPlayback object and works out its loudness from the fades,
 * the levels and the ducking. A stream is named, its graph opened and run, and then UpdateFade is
 * called each frame to move the fade, set the volume and note the position. m_bRunning gates this:
 * a stream that is not running gets no volume and is removed from its owner at the next
 * UpdateFade. Pack and Unpack carry the plain fields to and from the saved record, without the
 * graph.
 */
#include "audio/SMediaStream.h"

#include "audio/AudioHost.h"
#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CMediaPlayback.h"
#include "audio/CSoundManager.h"
#include "audio/MusicRandom.h"
#include "core/AppHost.h"
#include "core/PlainName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
template <typename T>
void Put(uint8_t* pRecord, size_t nOffset, T value)
{
    // Copied bytewise because a record is a plain byte array with no promised alignment for T.
    std::memcpy(pRecord + nOffset, &value, sizeof(T));
}

template <typename T>
T Get(const uint8_t* pRecord, size_t nOffset)
{
    T value;
    std::memcpy(&value, pRecord + nOffset, sizeof(T));
    return value;
}
} // namespace

SMediaStream::SMediaStream()
{
    Reset(true);
}

SMediaStream::~SMediaStream() = default;
SMediaStream::SMediaStream(SMediaStream&&) noexcept = default;
SMediaStream& SMediaStream::operator=(SMediaStream&&) noexcept = default;

void SMediaStream::Reset(bool bFull)
{
    m_pGraph.reset();
    m_nNotifyId = 0;
    m_fVolumeFactor = 0.0f;
    m_fFade = 0.0f;
    m_llPosition = 0;
    m_dFadeOutStart = m_dFadeOutEnd = m_dFadeInStart = m_dFadeInEnd = 0.0;
    m_bMusic = 1;
    m_llResumePosition = -1;
    // Lies outside the range -10000..0 that ApplyVolume computes, so the first volume always
    // differs and reaches the graph.
    m_nLastVolume = NO_VOLUME;
    m_bRunning = 0;
    if (bFull)
    {
        m_nIndex = 0;
        std::memset(m_szName, 0, sizeof(m_szName));
    }
}

std::string_view SMediaStream::GetName() const
{
    // The length is bounded because a name read by Unpack may fill the field without a terminator.
    return std::string_view(m_szName, strnlen(m_szName, NAME_BYTES));
}

void SMediaStream::SetName(std::string_view strName)
{
    // The field holds 999 characters and its terminator: a longer name is cut there.
    std::memset(m_szName, 0, sizeof(m_szName));
    std::memcpy(m_szName, strName.data(), std::min(strName.size(), NAME_BYTES - 1));
}

bool SMediaStream::IsVideo() const
{
    return m_pGraph && m_pGraph->IsVideo();
}

void SMediaStream::CreateGraph(bool bVideo)
{
    m_pGraph = std::make_unique<CMediaPlayback>(bVideo);
    // A new graph has been given no volume yet, so the remembered one must not suppress the first
    // SetVolume.
    m_nLastVolume = NO_VOLUME;
}

bool SMediaStream::BuildAudioGraph()
{
    // Names come from areas and saved games: they stay inside the sounds' folder.
    if (!IsPlainRelativeName(GetName()))
        return false;
    if (!m_pGraph)
        m_pGraph = std::make_unique<CMediaPlayback>();
    if (!m_pGraph->Open(std::string("Data\\Sounds\\") + std::string(GetName()), false))
    {
        std::fprintf(stderr, "Music: cannot play \"%s\": %s\n", m_szName, m_pGraph->GetError().c_str());
        m_pGraph.reset();
        return false;
    }
    return true;
}

void SMediaStream::StartAudio(bool bRandomStart)
{
    if (GetName().empty() || !BuildAudioGraph())
        return;
    if (bRandomStart)
    {
        const int64_t llDuration = m_pGraph->GetDuration();
        const int64_t r = MusicRandom::Next();
        // The draw of 0..32767 becomes a step of 0..49998, a fraction always below 1. A draw of
        // 16384 gives 25000, so a file of 180 seconds starts at 90.
        m_llPosition = ((r * 50000) >> 15) * llDuration / 50000;
    }
    m_pGraph->SetPosition(m_llPosition);
    if (m_pGraph->Run())
        m_bRunning = 1;
}

void SMediaStream::OpenAudio(CDirectShowWrapper& owner, std::string_view strName, bool bRandomStart)
{
    SetName(strName);
    StartAudio(bRandomStart);
    // The fade times must be set before this call. A fade-in starts at factor 100 and fade 0, thus
    // silent, and UpdateFade raises it from there.
    if (HasFadeIn())
    {
        m_fVolumeFactor = 100.0f;
        m_fFade = 0.0f;
        ApplyVolume(owner);
    }
}

bool SMediaStream::OpenVideo(std::string_view strName)
{
    SetName(strName);
    m_bRunning = 0;
    if (!IsPlainRelativeName(GetName()))
        return false;
    if (!m_pGraph)
        m_pGraph = std::make_unique<CMediaPlayback>(true);
    if (!m_pGraph->Open(std::string("Data\\Video\\") + std::string(GetName()), true))
    {
        std::fprintf(stderr, "Video: cannot play \"%s\": %s\n", m_szName, m_pGraph->GetError().c_str());
        return false;
    }
    m_bRunning = 1;
    return true;
}

void SMediaStream::StartVideo()
{
    if (!m_bRunning || !m_pGraph)
    {
        if (g_pAudioHost != nullptr)
            g_pAudioHost->EndVideo();
        return;
    }
    m_pGraph->SetPosition(0);
    // 0 is full volume on this scale, where -10000 is silence. ApplyVolume leaves videos alone, so
    // this value stays.
    m_pGraph->SetVolume(0);
    m_pGraph->Run();
}

void SMediaStream::SetVolumeFactor(CDirectShowWrapper& owner, float fFactor, const float* pFade)
{
    m_fVolumeFactor = fFactor;
    if (pFade)
        m_fFade = *pFade;
    ApplyVolume(owner);
}

void SMediaStream::ApplyVolume(const CDirectShowWrapper& owner)
{
    if (!owner.IsMusicOn() || !m_bRunning)
        return;
    float fLevel = owner.GetMusicLevel();
    if (!m_bMusic)
    {
        const bool bLoading = g_pAudioHost != nullptr && g_pAudioHost->IsScriptLoadingScreenShown();
        fLevel = bLoading ? 0.0f : owner.GetAmbienceLevel();
    }
    const float fDuck = g_pSoundManager ? g_pSoundManager->GetDuckFactor() : 1.0f;
    // A percentage: fade 0.5, factor 100 and level 80 without ducking give 40.
    float v = fDuck * m_fFade * m_fVolumeFactor * fLevel * 0.01f;
    if (IsVideo())
        return;
    const bool bForeground = g_pAudioHost == nullptr || g_pAudioHost->IsForeground();
    if (GetRunningStateKind() == askVIDEO || !bForeground)
        v = 0.0f;
    int32_t nVolume = -10000;
    // Turns the percentage into hundredths of a decibel: 100 gives 0, 25 gives -3010, and 1 or
    // less ends at the floor of -10000. The test keeps 0 away from the logarithm.
    if (v > 0.01f)
        nVolume = std::clamp(static_cast<int32_t>(10000.0 * std::log10(std::sqrt(v * 0.01))), -10000, 0);
    // The graph is called only when the rounded volume changes, though this runs every frame.
    if (nVolume != m_nLastVolume && m_pGraph)
    {
        m_pGraph->SetVolume(nVolume);
        m_nLastVolume = nVolume;
    }
}

bool SMediaStream::UpdateFade(CDirectShowWrapper& owner)
{
    if (!m_bRunning)
    {
        owner.RemoveStream(this);
        return false;
    }
    const double t = CDirectShowWrapper::GetTime();
    double dFade = 1.0;
    // Differing start and end times also keep the division from being by zero. A fade-in from 10
    // to 12 stands at 0.5 at time 11.
    if (HasFadeIn())
        dFade = std::clamp((t - m_dFadeInStart) / (m_dFadeInEnd - m_dFadeInStart), 0.0, 1.0);
    if (HasFadeOut())
    {
        // Above 1 before the fade-out begins, so the minimum then leaves the fade-in in charge;
        // where both overlap, the lower wins. A fade-out from 20 to 24 stands at 0.25 at time 23.
        const double e = 1.0 - (t - m_dFadeOutStart) / (m_dFadeOutEnd - m_dFadeOutStart);
        dFade = std::min(dFade, e);
        // Exactly 0 counts as faded out: the stream is not kept at silence.
        if (dFade <= 0.0)
        {
            owner.RemoveStream(this);
            return false;
        }
        dFade = std::min(dFade, 1.0);
    }
    m_fFade = static_cast<float>(dFade);
    ApplyVolume(owner);
    // Noted each frame so that a saved record holds the current place and StartAudio can go on
    // from it.
    if (m_pGraph)
        m_llPosition = m_pGraph->GetPosition();
    return true;
}

void SMediaStream::Release()
{
    // The other fields stay, m_bRunning included, which is why ApplyVolume and UpdateFade test the
    // graph separately.
    m_pGraph.reset();
}

void SMediaStream::Pack(uint8_t* pRecord) const
{
    // Clears the gaps between the fields too, so equal streams give equal bytes.
    std::memset(pRecord, 0, RECORD_BYTES);
    Put(pRecord, OFFSET_NOTIFY_ID, m_nNotifyId);
    Put(pRecord, OFFSET_INDEX, m_nIndex);
    std::memcpy(pRecord + OFFSET_NAME, m_szName, NAME_BYTES);
    Put(pRecord, OFFSET_POSITION, m_llPosition);
    Put(pRecord, OFFSET_MUSIC, m_bMusic);
    Put(pRecord, OFFSET_FADE_OUT_START, m_dFadeOutStart);
    Put(pRecord, OFFSET_FADE_OUT_END, m_dFadeOutEnd);
    Put(pRecord, OFFSET_FADE_IN_START, m_dFadeInStart);
    Put(pRecord, OFFSET_FADE_IN_END, m_dFadeInEnd);
    Put(pRecord, OFFSET_VOLUME_FACTOR, m_fVolumeFactor);
    Put(pRecord, OFFSET_FADE, m_fFade);
    Put(pRecord, OFFSET_RESUME_POSITION, m_llResumePosition);
    Put(pRecord, OFFSET_LAST_VOLUME, m_nLastVolume);
    Put(pRecord, OFFSET_RUNNING, m_bRunning);
}

void SMediaStream::Unpack(const uint8_t* pRecord)
{
    m_nNotifyId = Get<int32_t>(pRecord, OFFSET_NOTIFY_ID);
    m_nIndex = Get<int32_t>(pRecord, OFFSET_INDEX);
    std::memcpy(m_szName, pRecord + OFFSET_NAME, NAME_BYTES);
    m_llPosition = Get<int64_t>(pRecord, OFFSET_POSITION);
    m_bMusic = Get<uint8_t>(pRecord, OFFSET_MUSIC);
    m_dFadeOutStart = Get<double>(pRecord, OFFSET_FADE_OUT_START);
    m_dFadeOutEnd = Get<double>(pRecord, OFFSET_FADE_OUT_END);
    m_dFadeInStart = Get<double>(pRecord, OFFSET_FADE_IN_START);
    m_dFadeInEnd = Get<double>(pRecord, OFFSET_FADE_IN_END);
    m_fVolumeFactor = Get<float>(pRecord, OFFSET_VOLUME_FACTOR);
    m_fFade = Get<float>(pRecord, OFFSET_FADE);
    m_llResumePosition = Get<int64_t>(pRecord, OFFSET_RESUME_POSITION);
    m_nLastVolume = Get<int32_t>(pRecord, OFFSET_LAST_VOLUME);
    // May be 1 while no graph exists, since unpacking creates none; StartAudio builds one from the
    // restored name and position.
    m_bRunning = Get<uint8_t>(pRecord, OFFSET_RUNNING);
}
