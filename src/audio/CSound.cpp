/*
 * Plays a wave file, with any files queued behind it, on one mixer source that the sound manager
 * has to grant. Naming the sound loads its waves; Start asks for a voice at once, and Update asks
 * again each frame with a fresh priority unless told to skip. Meanwhile m_dElapsed runs on without
 * a source, so a voice granted late joins where the sound would be by then. m_bWanted says the
 * sound should be heard, m_bWaiting that a start has not yet got its source. Positions in m_Params
 * are held in the saved axes and flipped whenever they meet the listener or the mixer.
 */
#include "audio/CSound.h"

#include "audio/CSoundManager.h"
#include "audio/CWaveStream.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "platform/AudioDevice.h"

#include <algorithm>
#include <cmath>

namespace
{
// A speech file that cannot be played is replaced by this one, so that a missing recording is
// still heard as something.
constexpr std::string_view FALLBACK_SPEECH = "Speech\\TestSpeech.wav";
// A bound on a saved sound's file name, so that a damaged save cannot hand the reader a huge one;
// every name the data uses is far shorter.
constexpr int32_t MAX_SAVED_NAME = 260;
// A saved play position lies within the sound's own length (a looping sound wraps by whole rounds,
// a sound played to its end is dropped); one beyond any session's length is damage, and one beyond
// a float's range would reach the voice as an infinity.
constexpr double MAX_SAVED_ELAPSED = 1.0e7;
// The top priority of speech, and the bottom of a muted sound (below every audible one).
constexpr float SPEECH_PRIORITY = 100.0f;
constexpr float MUTED_PRIORITY = -1.0e10f;
// Squared distance below which a placement is not sent again.
constexpr float PLACEMENT_EPSILON = 0.0001f;

// World axes to the saved ones and back: y changes sign.
CVector3 Flip(const CVector3& v)
{
    return CVector3(v.x, -v.y, v.z);
}

Platform::SAudioVector ToAudio(const CVector3& v)
{
    return Platform::SAudioVector{v.x, v.y, v.z};
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Hundredths of a decibel (0 full, -10000 silent) to the mixer's linear gain.
float VolumeToGain(int32_t nVolume)
{
    if (nVolume <= -10000)
        return 0.0f;
    // -2000 gives a gain of 0.1 and -600 about 0.5; positive volumes count as 0, so the gain never
    // exceeds 1.
    return std::pow(10.0f, static_cast<float>(std::min(nVolume, 0)) / 2000.0f);
}

// The direction normalised, or zero when it is too short to have one.
CVector3 Normalised(const CVector3& v)
{
    const float fLength2 = v.LengthSquared();
    if (fLength2 <= 1e-12f)
        return CVector3();
    return v * (1.0f / std::sqrt(fLength2));
}

bool IsInGame()
{
    return IsInGameState();
}

bool GetScreen(const CVector3& vPoint, CVector3& vScreen, float& fWidth, float& fHeight)
{
    // Callers divide by the width and height, so a screen without a size counts as no projection.
    return CSoundManager::ProjectToScreen(vPoint, vScreen, fWidth, fHeight) && fWidth > 0.0f &&
           fHeight > 0.0f;
}
} // namespace

// The -1 in volume and frequency scale means nothing has been sent yet: the change tests in the
// setters then let the first value through.
CSound::CSound(CSoundManager* pManager)
    : m_pManager(pManager), m_dwPriority(0), m_dwPlayFlags(0), m_fVolume(-1.0f), m_fFrequencyScale(-1.0f),
      m_nPan(-1), m_fPriority(0.0f), m_bPositional(false), m_bSpeech(false), m_bMuted(false),
      m_nSampleIndex(0), m_fDuration(0.0f), m_nBytesPerSecond(1), m_dElapsed(0.0), m_bWanted(false),
      m_bWaiting(false), m_bSkipRequest(false), m_bResuming(false), m_nSource(0), m_nManagerIndex(-1)
{
    if (m_pManager != nullptr)
        m_pManager->OnSoundCreated(this);
}

CSound::~CSound()
{
    // The source plays buffers taken from the waves, so it goes before the waves lose their user.
    // The manager is told last because ReleaseSource still calls it.
    ReleaseSource();
    ReleaseWaves();
    if (m_pManager != nullptr)
        m_pManager->OnSoundDestroyed(this);
}

void CSound::ReleaseWaves()
{
    for (CWaveStream* pWave : m_apWaves)
        pWave->RemoveUser();
    m_apWaves.clear();
    m_fQueueLength = 0.0f;
}

// Unlike Name, this also reports a sound that is not positional to the manager as one it owns.
// SaveLoad calls Name for that reason.
void CSound::Init(std::string_view strName, bool bPositional, bool bSpeech)
{
    Name(strName, bPositional, bSpeech);
    if (!m_bPositional && m_pManager != nullptr)
        m_pManager->OnOwnedSoundCreated(this);
}

// Puts all of m_Params back to defaults, so distances, cone and position must be set after it. The
// play position and the wanted and waiting flags are left alone.
void CSound::Name(std::string_view strName, bool bPositional, bool bSpeech)
{
    ReleaseSource();
    ReleaseWaves();
    m_aQueue.clear();
    m_strName = CStr(std::string(strName).c_str());
    m_bPositional = bPositional;
    m_bSpeech = bSpeech;
    m_Params = SParams();
    ReadWaveInfo();
}

void CSound::ReadWaveInfo()
{
    m_fDuration = 0.0f;
    m_nBytesPerSecond = 1;
    if (m_pManager == nullptr)
        return;
    CWaveStream* pWave = m_pManager->GetWave(m_strName.GetString());
    // The replacement name is stored, so a later save writes the fallback's name. The comparison
    // keeps a missing fallback from being replaced by itself.
    if (!pWave->IsUsable() && m_bSpeech && m_strName.GetView() != FALLBACK_SPEECH)
    {
        m_strName = CStr(std::string(FALLBACK_SPEECH).c_str());
        pWave = m_pManager->GetWave(FALLBACK_SPEECH);
    }
    // An unusable wave gets a user too, since ReleaseWaves removes one from every entry. Its
    // duration stays 0, and Play refuses such a sound.
    pWave->AddUser();
    m_apWaves.insert(m_apWaves.begin(), pWave);
    if (pWave->IsUsable())
    {
        m_fDuration = pWave->GetDuration();
        m_nBytesPerSecond = static_cast<int32_t>(pWave->GetFormat().m_nAvgBytesPerSec);
    }
    SumQueueLength();
}

float CSound::GetQueueLength() const
{
    return m_fQueueLength;
}

// Has to follow every change of m_apWaves, because the end of play, the wrap and the priority use
// the cached sum. A sustain of 2 s and a release of 0.5 s give 2.5 s.
void CSound::SumQueueLength()
{
    m_fQueueLength = 0.0f;
    for (const CWaveStream* pWave : m_apWaves)
        m_fQueueLength += pWave->GetDuration();
}

void CSound::SetLoop(uint32_t dwPriority, uint32_t dwPlayFlags)
{
    m_dwPriority = dwPriority;
    m_dwPlayFlags = dwPlayFlags;
    if (m_nSource != 0)
    {
        // The loop goes on first: a source still playing after that plays on until it is stopped.
        Platform::CAudioDevice* pDevice = m_pManager->GetDevice();
        pDevice->SetSourceLooping(m_nSource, IsLooping());
        // While this is set Update doesn't test the source for its end. Turning the loop off
        // clears it, and the end is noticed again.
        m_bSourceLoops = IsLooping() && pDevice->IsPlaying(m_nSource);
    }
}

void CSound::SetDistances(float fMin, float fMax)
{
    if (!m_bPositional || m_bSpeech || !std::isfinite(fMin) || !std::isfinite(fMax))
        return;
    // Changes of at most 0.01 in both distances are dropped, so callers may set them each frame at
    // little cost.
    if (std::fabs(fMin - m_Params.m_fMinDistance) <= 0.01f &&
        std::fabs(fMax - m_Params.m_fMaxDistance) <= 0.01f)
        return;
    m_Params.m_fMinDistance = std::max(fMin, 0.0f);
    // The maximum is never below the minimum: 10 and 5 become 10 and 10.
    m_Params.m_fMaxDistance = std::max(fMax, m_Params.m_fMinDistance);
    ApplyPlacement();
}

void CSound::SetCone(float fInside, float fOutside, int nOutsideVolume)
{
    if (!m_bPositional || m_bSpeech || m_pManager == nullptr || !m_pManager->AreConesOn() ||
        !std::isfinite(fInside) || !std::isfinite(fOutside))
        return;
    // Angles are cut to whole degrees before the comparison, so a cone moving from 45.2 to 45.7
    // sends nothing. An outside angle below the inside one is raised to it: 90 and 60 become 90
    // and 90.
    const auto dwInside = static_cast<uint32_t>(std::clamp(fInside, 0.0f, 360.0f));
    const auto dwOutside = std::max(static_cast<uint32_t>(std::clamp(fOutside, 0.0f, 360.0f)), dwInside);
    const int32_t nVolume = std::clamp(nOutsideVolume, -10000, 0);
    if (dwInside == m_Params.m_dwInsideConeAngle && dwOutside == m_Params.m_dwOutsideConeAngle &&
        nVolume == m_Params.m_nConeOutsideVolume)
        return;
    m_Params.m_dwInsideConeAngle = dwInside;
    m_Params.m_dwOutsideConeAngle = dwOutside;
    m_Params.m_nConeOutsideVolume = nVolume;
    ApplyPlacement();
}

void CSound::QueueFile(std::string_view strName)
{
    // A queue beyond this is no effect of ours: the effects queue a sustain and a release.
    constexpr size_t MAX_QUEUED_FILES = 16;
    if (m_pManager == nullptr || m_aQueue.size() >= MAX_QUEUED_FILES)
        return;
    m_aQueue.emplace_back(std::string(strName).c_str());
    CWaveStream* pWave = m_pManager->GetWave(strName);
    pWave->AddUser();
    // Kept in playing order also when there is no source yet: StartBuffer queues the waves in this
    // order.
    m_apWaves.push_back(pWave);
    SumQueueLength();
    // A sound already playing takes the file at the end of its queue.
    if (m_nSource != 0)
    {
        const uint32_t nBuffer = pWave->GetBuffer(m_pManager->GetDevice());
        if (nBuffer != 0)
            m_pManager->GetDevice()->QueueBuffers(m_nSource, &nBuffer, 1);
    }
}

void CSound::SetPlayPosition(double dSeconds)
{
    // Takes effect when the next source starts. While one is playing, Update overwrites the value
    // with the source's own offset.
    m_dElapsed = std::isfinite(dSeconds) ? std::max(dSeconds, 0.0) : 0.0;
}

void CSound::Start()
{
    // Both flags are set before asking, so a sound that gets no voice now stays wanted and Update
    // goes on asking. Play goes on from m_dElapsed, which is not reset here.
    m_bWanted = true;
    m_bWaiting = true;
    Play(false);
}

void CSound::Play(bool bRequestOnly)
{
    if (m_fDuration <= 0.0f || m_pManager == nullptr)
        return;
    const bool bPlaced = m_bPositional && !m_bSpeech;
    // A sound without a place ranks like a placed one at twice its minimum distance.
    float fDistanceFactor = 0.5f;
    if (bPlaced)
    {
        // The listener is in world axes, the stored position in the saved ones.
        const float fDistance = (Flip(m_Params.m_vPosition) - m_pManager->GetListenerPosition()).Length();
        // Out of range, no voice is requested and m_fPriority keeps its last value.
        if (fDistance > m_Params.m_fMaxDistance)
            return;
        // With a minimum of 5, a distance of 20 gives 0.25. If a quarter of a sound that doesn't
        // loop has been played, 0.75 remains and the priority is 0.1875.
        fDistanceFactor = fDistance <= m_Params.m_fMinDistance ? 1.0f : m_Params.m_fMinDistance / fDistance;
    }
    const float fTotal = GetQueueLength();
    const float fRemaining =
        IsLooping() || fTotal <= 0.0f ? 1.0f : 1.0f - static_cast<float>(m_dElapsed / fTotal);
    m_fPriority = fDistanceFactor * fRemaining;
    if (m_bMuted)
        m_fPriority = MUTED_PRIORITY;
    // Comes after the muted case on purpose of order: muted speech still ranks at the top.
    if (m_bSpeech)
        m_fPriority = SPEECH_PRIORITY;
    if (bRequestOnly)
        m_pManager->RequestVoice(this);
    else if (m_pManager->GrantVoice(this))
        StartBuffer();
}

bool CSound::StartBuffer()
{
    Platform::CAudioDevice* pDevice = m_pManager != nullptr ? m_pManager->GetDevice() : nullptr;
    if (pDevice == nullptr)
        return false;
    // A restart gives its old source back first, so a sound never holds two.
    ReleaseSource();
    std::vector<uint32_t> aBuffers;
    aBuffers.reserve(m_apWaves.size());
    for (CWaveStream* pWave : m_apWaves)
    {
        const uint32_t nBuffer = pWave->GetBuffer(pDevice);
        if (nBuffer != 0)
            aBuffers.push_back(nBuffer);
    }
    if (aBuffers.empty())
        return false;
    m_nSource = pDevice->CreateSource();
    if (m_nSource == 0)
        return false;
    if (!pDevice->QueueBuffers(m_nSource, aBuffers.data(), static_cast<int>(aBuffers.size())))
    {
        // Deleted directly instead of through ReleaseSource: that would report OnStopped for a
        // source whose OnStarted was never sent.
        pDevice->DeleteSource(m_nSource);
        m_nSource = 0;
        return false;
    }
    const bool bPlaced = m_bPositional && !m_bSpeech;
    // A sound without a place is positioned relative to the listener, so the spot chosen by
    // SendPan holds wherever the listener goes.
    pDevice->SetSourceRelative(m_nSource, !bPlaced);
    pDevice->SetSourceLooping(m_nSource, IsLooping());
    // Settings of an earlier source are not this one's: everything is sent afresh.
    m_fVolume = -1.0f;
    m_fFrequencyScale = -1.0f;
    if (bPlaced)
        ApplyPlacement();
    else
    {
        // SendPan places the sound at distance 1, which is the minimum set here, so distance does
        // not make it quieter.
        pDevice->SetSourceDistances(m_nSource, 1.0f, 1.0e9f);
        SendPan();
    }
    pDevice->SetOffset(m_nSource, static_cast<float>(m_dElapsed));
    m_pManager->OnStarted();
    // Set before Play, so that the first samples don't come out at the source's default gain.
    ApplyVolume();
    m_bWaiting = false;
    m_bResuming = false;
    pDevice->Play(m_nSource);
    m_bSourceLoops = IsLooping() && pDevice->IsPlaying(m_nSource);
    return true;
}

void CSound::ReleaseSource()
{
    if (m_nSource == 0)
        return;
    if (m_pManager != nullptr && m_pManager->GetDevice() != nullptr)
        m_pManager->GetDevice()->DeleteSource(m_nSource);
    // Only the source is given up. m_bWanted and m_dElapsed stay, so Update can keep time and ask
    // for another voice.
    m_nSource = 0;
    m_bSourceLoops = false;
    if (m_pManager != nullptr)
        m_pManager->OnStopped();
}

void CSound::Stop()
{
    m_bWanted = false;
    m_bResuming = false;
    ReleaseSource();
    if (m_pManager != nullptr)
        m_pManager->ForgetVoice(this);
}

void CSound::DetachBuffer()
{
    // Unlike Stop, this leaves m_bResuming and the manager's voice request as they are.
    ReleaseSource();
    m_bWanted = false;
}

void CSound::SetMuted(bool bMuted)
{
    m_bMuted = bMuted;
    if (m_nSource != 0)
        ApplyVolume();
}

bool CSound::IsPlaying() const
{
    // A sound waiting for its voice counts as playing, so callers don't take it for finished
    // before it was heard.
    if (m_bWaiting)
        return m_bWanted;
    if (m_nSource != 0)
        return m_pManager->GetDevice()->IsPlaying(m_nSource);
    return false;
}

int32_t CSound::LevelToVolume(float fLevel)
{
    // Written as a negated comparison so that a NaN level is silent too.
    if (!(fLevel > 0.01f))
        return -10000;
    // This equals 5000 * log10(level / 100): 100 gives 0, 50 gives -1505, 25 gives -3010, and 1
    // already reaches -10000.
    const double dVolume = 10000.0 * std::log10(std::sqrt(std::min(fLevel, 100.0f) * 0.01));
    return std::clamp(static_cast<int32_t>(dVolume), -10000, 0);
}

void CSound::SetVolume(float fLevel)
{
    if (m_bMuted)
        fLevel = 0.0f;
    // Steps below a thousandth of the last level are dropped: at 50, anything under 0.05. The
    // comparison is with the last level taken, so slow drift adds up and gets through. A NaN level
    // fails the test and is ignored.
    if (!(std::fabs(fLevel - m_fVolume) >= m_fVolume * 0.001f))
        return;
    if (m_nSource != 0)
        m_pManager->GetDevice()->SetSourceGain(m_nSource, VolumeToGain(LevelToVolume(fLevel)));
    m_fVolume = fLevel;
}

void CSound::SetFrequencyScale(float fFactor)
{
    fFactor = std::clamp(std::isfinite(fFactor) ? fFactor : 1.0f, 0.0f, 2.0f);
    if (m_nSource == 0 || m_apWaves.empty())
    {
        m_fFrequencyScale = fFactor;
        return;
    }
    // The first wave's rate stands for the whole queue; the floor of 1 avoids a division by zero.
    const float fNative =
        static_cast<float>(std::max<uint32_t>(m_apWaves.front()->GetFormat().m_nSamplesPerSec, 1));
    fFactor = std::clamp(fFactor, 1000.0f / fNative, 200000.0f / fNative);
    // The rate is cut to whole hertz within 1000 to 200000. For a wave of 22050 Hz, a factor of 2
    // gives 44100, while 0 is raised to about 0.045, which is 1000 Hz.
    const float fFrequency = std::clamp(std::trunc(fFactor * fNative), 1000.0f, 200000.0f);
    const float fScale = fFrequency / fNative;
    if (fScale == m_fFrequencyScale)
        return;
    m_pManager->GetDevice()->SetSourcePitch(m_nSource, fScale);
    m_fFrequencyScale = fScale;
}

void CSound::SetPanValue(int32_t nPan)
{
    nPan = std::clamp(nPan, -10000, 10000);
    // At a pan of 8000, steps smaller than 8 are dropped.
    if (nPan == m_nPan || std::abs(nPan - m_nPan) < std::abs(m_nPan) * 0.001f)
        return;
    m_nPan = nPan;
    SendPan();
}

void CSound::SendPan()
{
    if (m_nSource == 0)
        return;
    // The pan as a place one metre from the listener in its own space (x right, -z ahead): full
    // left is 90 degrees to the left.
    const float fAngle = static_cast<float>(std::clamp(m_nPan, -10000, 10000)) / 10000.0f * 1.5707964f;
    // A pan of -5000 is an angle of -45 degrees and the place (-0.71, 0, -0.71). The length is 1
    // for every pan, so only the direction changes.
    m_pManager->GetDevice()->SetSourcePlacement(
        m_nSource, Platform::SAudioVector{std::sin(fAngle), 0.0f, -std::cos(fAngle)},
        Platform::SAudioVector{0.0f, 0.0f, 0.0f}, Platform::SAudioVector{0.0f, 0.0f, 0.0f});
}

void CSound::SetPan(float fScreenX)
{
    int32_t nPan = 0;
    CVector3 vScreen;
    float fWidth = 0.0f, fHeight = 0.0f;
    // The projection is called for the screen's width alone. Outside the game, or with a
    // coordinate below -1.0e10, the sound goes to the centre.
    if (fScreenX >= -1.0e10f && std::isfinite(fScreenX) && IsInGame() &&
        GetScreen(CVector3(), vScreen, fWidth, fHeight) && m_pManager != nullptr)
    {
        // On a screen 800 wide, x = 600 gives 5000 and x = 400 gives 0, before the manager's
        // factor. Clamping precedes the cast because an out-of-range value has no defined integer.
        const double dPan =
            (static_cast<double>(fScreenX) * 20000.0 / fWidth - 10000.0) * m_pManager->GetScreenPanFactor();
        nPan = static_cast<int32_t>(std::clamp(dPan, -10000.0, 10000.0));
    }
    SetPanValue(nPan);
}

void CSound::SetPosition(const CVector3& vPosition, const CVector3& vDirection)
{
    // A broken effect must not hand the mixer a position it cannot place.
    if (!IsFinite(vPosition) || !IsFinite(vDirection) || m_pManager == nullptr)
        return;
    if (m_bSpeech)
    {
        // Panned by the side of the listener the sound is on: straight ahead is the centre.
        const CVector3 vLeft = Normalised(m_pManager->GetListenerTop().Cross(m_pManager->GetListenerFront()));
        const CVector3 vTo = Normalised(vPosition - m_pManager->GetListenerPosition());
        // A sound fully to the left has a dot product of 1, so k is 1 and the pan -10000; fully to
        // the right gives 10000. Straight behind lands in the centre as well, as does a sound at
        // the listener's own place.
        const double k = (static_cast<double>(vTo.Dot(vLeft)) + 1.0) * 0.5;
        SetPanValue(static_cast<int32_t>((1.0 - k) * 10000.0 - k * 10000.0));
        return;
    }
    if (!m_bPositional)
        return;
    const CVector3 vSaved = Flip(vPosition);
    // Sampled before the early return below, so that a sound standing still also gathers samples
    // and its velocity falls to zero.
    TrackVelocity(vSaved);
    // GetVelocity answers in world axes; the record holds the saved ones.
    const CVector3 vVelocity = Flip(GetVelocity());
    const CVector3 vCone = Flip(vDirection);
    // The comparison is with the last values stored, so small moves add up until they exceed 0.01
    // and are sent.
    if ((vSaved - m_Params.m_vPosition).LengthSquared() <= PLACEMENT_EPSILON &&
        (vVelocity - m_Params.m_vVelocity).LengthSquared() <= PLACEMENT_EPSILON &&
        (vCone - m_Params.m_vConeOrientation).LengthSquared() <= PLACEMENT_EPSILON)
        return;
    m_Params.m_vPosition = vSaved;
    m_Params.m_vVelocity = vVelocity;
    m_Params.m_vConeOrientation = vCone;
    ApplyPlacement();
}

// Fills the array first, then overwrites the oldest entry in a ring; m_nSampleIndex is the newest
// entry in both phases.
void CSound::TrackVelocity(const CVector3& vSaved)
{
    const double dNow = m_pManager != nullptr ? m_pManager->GetTime() : 0.0;
    if (static_cast<int32_t>(m_aSamples.size()) < MAX_SAMPLES)
    {
        m_aSamples.push_back(SSample{vSaved, dNow});
        m_nSampleIndex = static_cast<int32_t>(m_aSamples.size()) - 1;
        return;
    }
    m_nSampleIndex = (m_nSampleIndex + 1) % MAX_SAMPLES;
    m_aSamples[static_cast<size_t>(m_nSampleIndex)] = SSample{vSaved, dNow};
}

CVector3 CSound::GetVelocity() const
{
    const auto nCount = static_cast<int32_t>(m_aSamples.size());
    if (nCount < 2 || m_pManager == nullptr || !m_pManager->IsDopplerOn() || m_nSampleIndex < 0 ||
        m_nSampleIndex >= nCount)
        return CVector3();
    const SSample& newest = m_aSamples[static_cast<size_t>(m_nSampleIndex)];
    // The entry after the newest is the oldest: with three samples and the newest at 2, it is 0.
    // The velocity is thus an average over the whole ring.
    const SSample& oldest = m_aSamples[static_cast<size_t>((m_nSampleIndex + 1) % nCount)];
    const double dSpan = newest.m_dTime - oldest.m_dTime;
    // Samples taken at nearly the same time, or with time running backwards, would give a huge or
    // reversed velocity.
    if (dSpan < 0.001)
        return CVector3();
    return Flip((newest.m_vPosition - oldest.m_vPosition) * static_cast<float>(1.0 / dSpan));
}

void CSound::ApplyPlacement()
{
    // Without a source the values just stay in m_Params; StartBuffer sends them when one exists.
    if (m_nSource == 0 || !m_bPositional || m_bSpeech)
        return;
    Platform::CAudioDevice* pDevice = m_pManager->GetDevice();
    // The mixer takes the world's axes as they are: the saved record's y goes back.
    pDevice->SetSourcePlacement(m_nSource, ToAudio(Flip(m_Params.m_vPosition)),
                                ToAudio(Flip(m_Params.m_vVelocity)),
                                ToAudio(Flip(m_Params.m_vConeOrientation)));
    pDevice->SetSourceDistances(m_nSource, m_Params.m_fMinDistance, m_Params.m_fMaxDistance);
    pDevice->SetSourceCone(m_nSource, static_cast<float>(m_Params.m_dwInsideConeAngle),
                           static_cast<float>(m_Params.m_dwOutsideConeAngle),
                           VolumeToGain(m_Params.m_nConeOutsideVolume));
}

float CSound::GetPauseFactor() const
{
    if (!m_bPositional)
        return 1.0f;
    const double dSpeed = CSoundManager::GetGameSpeed();
    if (dSpeed >= 0.02)
        return 1.0f;
    // Placed sounds fade out as the game slows to a halt: a speed of 0.015 gives 0.5, and 0.01 or
    // less gives silence.
    return static_cast<float>(std::clamp((dSpeed - 0.01) * 100.0, 0.0, 1.0));
}

float CSound::GetViewFactor() const
{
    if (!m_bPositional || m_bSpeech || m_pManager == nullptr)
        return 1.0f;
    const CVector3 vWorld = Flip(m_Params.m_vPosition);
    float f = 1.0f;
    if (m_Params.m_fMaxDistance > 0.0f)
    {
        const float fDistance = (vWorld - m_pManager->GetListenerPosition()).Length();
        // Full level up to 80 percent of the maximum distance, then a straight fall to 0: at 90
        // percent it is 0.5.
        f = std::clamp(1.0f - (fDistance / m_Params.m_fMaxDistance - 0.8f) * 5.0000005f, 0.0f, 1.0f);
    }
    CVector3 vScreen;
    float fWidth = 0.0f, fHeight = 0.0f;
    if (!GetScreen(vWorld, vScreen, fWidth, fHeight))
        return f;
    // A sound behind the camera keeps 0.3 of its level.
    if (vScreen.z < 0.0f)
        return f * 0.3f;
    const float u = vScreen.x / fWidth;
    const float v = vScreen.y / fHeight;
    // Takes the largest overshoot past the four screen edges, negative while on screen. At u =
    // 1.35 the overshoot of 0.35 gives e = 0.5 and a factor of 0.65; from 0.7 of a screen outwards
    // it stays at 0.3.
    float e = std::max({u - 1.0f, v - 1.0f, -v, -u}) * 1.4285715f;
    if (e <= 0.0f)
        return f;
    e = std::min(e, 1.0f);
    return (1.0f - e + e * 0.3f) * f;
}

float CSound::GetWantedLevel() const
{
    if (m_pManager == nullptr)
        return 0.0f;
    return m_pManager->GetLevel(m_bPositional, m_bSpeech) * GetPauseFactor() * GetViewFactor();
}

void CSound::ApplyVolume()
{
    SetVolume(GetWantedLevel());
    // Holds a placed sound at its recorded rate, so another scale set on it lasts only until the
    // next call here.
    if (m_bPositional && !m_bSpeech)
        SetFrequencyScale(1.0f);
}

void CSound::Update(float fDt)
{
    if (!m_bWanted)
        return;
    const float fStep = std::isfinite(fDt) ? std::max(fDt, 0.0f) : 0.0f;
    const double dTotal = GetQueueLength();
    if (m_nSource != 0)
    {
        Platform::CAudioDevice* pDevice = m_pManager->GetDevice();
        if (!m_bSourceLoops && !pDevice->IsPlaying(m_nSource))
        {
            // Played to the end of its queue: the source goes back.
            ReleaseSource();
            m_bWanted = false;
            // Left at the full length, so a sound that has finished can be told from one stopped
            // halfway.
            m_dElapsed = dTotal;
            m_pManager->ForgetVoice(this);
            return;
        }
        // The source's own offset replaces the summed frame times, so the two can't drift apart.
        m_dElapsed = pDevice->GetOffset(m_nSource);
    }
    else
        m_dElapsed += fStep;
    // A sound that doesn't loop and has waited past its whole length is given up, as there is
    // nothing left to play. The length test also keeps fmod below from dividing by zero.
    if (dTotal < 0.001 || (!IsLooping() && m_bWaiting && m_dElapsed > dTotal))
    {
        m_bWanted = false;
        m_bResuming = false;
        if (m_pManager != nullptr)
            m_pManager->ForgetVoice(this);
        return;
    }
    // A looping sound without a voice wraps by whole rounds, also after a long wait.
    if (m_dElapsed > dTotal)
        m_dElapsed = std::fmod(m_dElapsed, dTotal);
    // The flag holds back the request for a single frame and then clears itself.
    if (m_bSkipRequest)
        m_bSkipRequest = false;
    else
        Play(true);
    // Repeated each frame because the listener, the view and the game speed change even when the
    // sound doesn't.
    if (m_nSource != 0)
        ApplyVolume();
}

bool CSound::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Both directions go through these locals: saving copies the members into them, loading fills
    // them from the file. The order of the calls is the record's layout.
    uint32_t dwPriority = m_dwPriority;
    uint32_t dwPlayFlags = m_dwPlayFlags;
    float fPriority = m_fPriority;
    uint8_t nPositional = m_bPositional ? 1 : 0;
    uint8_t nSpeech = m_bSpeech ? 1 : 0;
    CStr strName = m_strName;
    float fDuration = m_fDuration;
    double dElapsed = m_dElapsed;
    uint8_t nWanted = m_bWanted ? 1 : 0;
    // A sound put back by a load waits for its voice; until it has one it saves as it was saved.
    uint8_t nWaiting = m_bWaiting && !m_bResuming ? 1 : 0;
    if (!file.SaveLoadMarker("CSoundStart", bSave) || !file.SaveLoadInt(dwPriority, bSave) ||
        !file.SaveLoadInt(dwPlayFlags, bSave) || !file.SaveLoadValue(fPriority, bSave) ||
        !file.SaveLoadValue(nPositional, bSave) || !file.SaveLoadMarker("CSoundMiddle", bSave) ||
        !file.SaveLoadValue(nSpeech, bSave) || !file.SaveLoadString(strName, bSave) ||
        !file.SaveLoadValue(fDuration, bSave) || !file.SaveLoadValue(dElapsed, bSave) ||
        !file.SaveLoadValue(nWanted, bSave) || !file.SaveLoadValue(nWaiting, bSave))
        return false;

    int32_t nCount = static_cast<int32_t>(m_aSamples.size());
    // A sample takes 24 bytes: three floats, four bytes of padding and a double. TrackVelocity
    // keeps no more than MAX_SAMPLES, so a larger count is not a valid record.
    if (bSave ? !file.WriteInt(nCount) : !file.ReadCount(nCount, MAX_SAMPLES, 24))
        return false;
    std::vector<SSample> aSamples(static_cast<size_t>(nCount));
    for (int32_t i = 0; i < nCount; ++i)
    {
        SSample& sample = aSamples[static_cast<size_t>(i)];
        if (bSave)
            sample = m_aSamples[static_cast<size_t>(i)];
        uint32_t nPadding = 0;
        if (!file.SaveLoadValue(sample.m_vPosition.x, bSave) ||
            !file.SaveLoadValue(sample.m_vPosition.y, bSave) ||
            !file.SaveLoadValue(sample.m_vPosition.z, bSave) || !file.SaveLoadInt(nPadding, bSave) ||
            !file.SaveLoadValue(sample.m_dTime, bSave))
            return false;
        if (!bSave && (!IsFinite(sample.m_vPosition) || !std::isfinite(sample.m_dTime)))
            return false;
    }
    // Without samples an index of 0 is still accepted below, since a new sound saves exactly that.
    int32_t nSampleIndex = m_nSampleIndex;
    // Written in one piece, so the layout of SParams is part of the saved format.
    SParams params = m_Params;
    if (!file.SaveLoadInt(nSampleIndex, bSave) || !file.SaveLoadValue(params, bSave) ||
        !file.SaveLoadMarker("CSoundEnd", bSave))
        return false;
    if (bSave)
        return true;

    // Everything is read and checked before the sound changes.
    if (nPositional > 1 || nSpeech > 1 || nWanted > 1 || nWaiting > 1 || !std::isfinite(fPriority) ||
        !std::isfinite(fDuration) || fDuration < 0.0f || !std::isfinite(dElapsed) || dElapsed < 0.0 ||
        dElapsed > MAX_SAVED_ELAPSED || strName.GetLength() > MAX_SAVED_NAME || nSampleIndex < 0 ||
        nSampleIndex >= std::max(nCount, 1) || params.m_dwSize != 64 || !IsFinite(params.m_vPosition) ||
        !IsFinite(params.m_vVelocity) || !IsFinite(params.m_vConeOrientation) ||
        !std::isfinite(params.m_fMinDistance) || !std::isfinite(params.m_fMaxDistance) ||
        params.m_dwInsideConeAngle > 360 || params.m_dwOutsideConeAngle > 360)
        return false;

    const bool bSoundOn = m_pManager != nullptr && m_pManager->IsSoundOn();
    m_dwPriority = dwPriority;
    m_dwPlayFlags = dwPlayFlags;
    m_fPriority = fPriority;
    m_bPositional = nPositional != 0;
    m_bSpeech = nSpeech != 0;
    m_dElapsed = dElapsed;
    m_bWanted = nWanted != 0;
    m_bWaiting = nWaiting != 0;
    m_aSamples = std::move(aSamples);
    m_nSampleIndex = nSampleIndex;
    m_bResuming = false;
    // The object belongs to whoever reads the record into it, whatever the record says of its
    // kind: the manager must never delete a sound someone else holds.
    if (bSoundOn)
        Name(strName.GetView(), m_bPositional, m_bSpeech);
    else
    {
        // With the sound off no wave is loaded, so the duration comes from the record, and the
        // sound is marked unwanted so that Update leaves it alone.
        m_strName = strName;
        m_fDuration = fDuration;
        m_bWanted = false;
    }
    // Has to follow Name, which resets the parameters.
    m_Params = params;
    if (bSoundOn && m_bWanted && !m_bWaiting)
    {
        // It was playing: it waits for its voice at the next arbitration, from where it stood.
        m_bWaiting = true;
        // Lets a save made before the voice arrives record the sound as playing instead of
        // waiting; StartBuffer clears it.
        m_bResuming = true;
        m_pManager->RequestVoice(this);
    }
    return true;
}
