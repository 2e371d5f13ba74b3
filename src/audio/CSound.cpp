#include "audio/CSound.h"

#include "audio/CSoundManager.h"
#include "audio/CWaveStream.h"
#include "core/CBinaryFile.h"
#include "platform/AudioDevice.h"

#include <algorithm>
#include <cmath>

namespace
{
// A saved sound names its file and at most this many follow-on files.
constexpr int32_t MAX_QUEUED_FILES = 16;

Platform::SAudioVector ToAudio(const CVector3& v)
{
    return Platform::SAudioVector{v.x, v.y, v.z};
}

// Hundredths of a decibel (0 full, -10000 silent) to a linear gain.
float VolumeToGain(int nVolume)
{
    const int nClamped = std::clamp(nVolume, -10000, 0);
    if (nClamped <= -10000)
        return 0.0f;
    return std::pow(10.0f, static_cast<float>(nClamped) / 2000.0f);
}

// A level 0..100 as the amplitude the mixer scales by: the level is a power.
float LevelToGain(float fLevel)
{
    if (!(fLevel > 0.01f))
        return 0.0f;
    return std::sqrt(std::min(fLevel, 100.0f) * 0.01f);
}
} // namespace

CSound::CSound(CSoundManager* pManager)
    : m_pManager(pManager), m_vDirection(0.0f, 0.0f, 1.0f), m_dLastPositionTime(-1.0), m_dElapsed(0.0),
      m_fDuration(0.0f), m_fStartOffset(0.0f), m_fMinDistance(1.0f), m_fMaxDistance(1.0e9f),
      m_fConeInside(360.0f), m_fConeOutside(360.0f), m_nConeOutsideVolume(0), m_nSource(0),
      m_nManagerIndex(-1), m_bPositional(false), m_bFlat(false), m_bLoop(false), m_bMuted(false),
      m_bJustStarted(false), m_bWanted(false)
{
    if (m_pManager != nullptr)
        m_pManager->OnSoundCreated(this);
}

CSound::~CSound()
{
    ReleaseSource();
    for (CWaveStream* pWave : m_apWaves)
        pWave->RemoveUser();
    if (m_pManager != nullptr)
        m_pManager->OnSoundDestroyed(this);
}

void CSound::Init(std::string_view strName, bool bPositional, bool bFlat)
{
    ReleaseSource();
    for (CWaveStream* pWave : m_apWaves)
        pWave->RemoveUser();
    m_apWaves.clear();
    m_aQueue.clear();
    m_strName = CStr(std::string(strName).c_str());
    m_bPositional = bPositional;
    m_bFlat = bFlat;
    m_bWanted = false;
    ReadWaveInfo();
}

void CSound::ReadWaveInfo()
{
    m_fDuration = 0.0f;
    if (m_pManager == nullptr)
        return;
    CWaveStream* pWave = m_pManager->GetWave(m_strName.GetString());
    pWave->AddUser();
    m_apWaves.insert(m_apWaves.begin(), pWave);
    m_fDuration = pWave->GetDuration();
}

float CSound::GetQueueLength() const
{
    float fTotal = 0.0f;
    for (const CWaveStream* pWave : m_apWaves)
        fTotal += pWave->GetDuration();
    return fTotal;
}

void CSound::SetLoop(float fStartOffset, bool bLoop)
{
    m_fStartOffset = std::isfinite(fStartOffset) ? std::max(fStartOffset, 0.0f) : 0.0f;
    m_bLoop = bLoop;
    if (m_nSource != 0)
        m_pManager->GetDevice()->SetSourceLooping(m_nSource, m_bLoop);
}

void CSound::SetDistances(float fMin, float fMax)
{
    if (!m_bPositional || m_bFlat || !std::isfinite(fMin) || !std::isfinite(fMax))
        return;
    m_fMinDistance = std::max(fMin, 0.0f);
    m_fMaxDistance = std::max(fMax, m_fMinDistance);
    if (m_nSource != 0)
    {
        m_pManager->GetDevice()->SetSourceDistances(m_nSource, m_fMinDistance, m_fMaxDistance);
        ApplyGain();
    }
}

void CSound::SetCone(float fInside, float fOutside, int nOutsideVolume)
{
    if (!m_bPositional || m_bFlat || !std::isfinite(fInside) || !std::isfinite(fOutside))
        return;
    m_fConeInside = std::clamp(fInside, 0.0f, 360.0f);
    m_fConeOutside = std::clamp(fOutside, m_fConeInside, 360.0f);
    m_nConeOutsideVolume = std::clamp(nOutsideVolume, -10000, 0);
    if (m_nSource != 0)
        m_pManager->GetDevice()->SetSourceCone(m_nSource, m_fConeInside, m_fConeOutside,
                                               VolumeToGain(m_nConeOutsideVolume));
}

void CSound::QueueFile(std::string_view strName)
{
    if (m_pManager == nullptr || static_cast<int32_t>(m_aQueue.size()) >= MAX_QUEUED_FILES)
        return;
    m_aQueue.emplace_back(std::string(strName).c_str());
    CWaveStream* pWave = m_pManager->GetWave(strName);
    pWave->AddUser();
    m_apWaves.push_back(pWave);
    // A sound already playing takes the file at the end of its queue.
    if (m_nSource != 0)
    {
        const uint32_t nBuffer = pWave->GetBuffer(m_pManager->GetDevice());
        if (nBuffer != 0)
            m_pManager->GetDevice()->QueueBuffers(m_nSource, &nBuffer, 1);
    }
}

void CSound::PlayAndRelease()
{
    ReleaseSource();
    m_bWanted = false;
    if (m_fDuration <= 0.0f)
        return;
    m_bWanted = true;
    m_dElapsed = m_fStartOffset;
    StartSource();
}

void CSound::Stop()
{
    ReleaseSource();
    m_bWanted = false;
}

void CSound::DetachSource()
{
    ReleaseSource();
    m_bWanted = false;
}

void CSound::SetMuted(bool bMuted)
{
    m_bMuted = bMuted;
    ApplyGain();
}

bool CSound::StartSource()
{
    if (m_nSource != 0)
        return true;
    Platform::CAudioDevice* pDevice = m_pManager != nullptr ? m_pManager->GetDevice() : nullptr;
    if (pDevice == nullptr)
        return false;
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
        pDevice->DeleteSource(m_nSource);
        m_nSource = 0;
        return false;
    }
    const bool bRelative = m_bFlat || !m_bPositional;
    pDevice->SetSourceRelative(m_nSource, bRelative);
    pDevice->SetSourceLooping(m_nSource, m_bLoop);
    if (bRelative)
        pDevice->SetSourceDistances(m_nSource, 1.0f, 1.0e9f);
    else
    {
        pDevice->SetSourceDistances(m_nSource, m_fMinDistance, m_fMaxDistance);
        pDevice->SetSourceCone(m_nSource, m_fConeInside, m_fConeOutside, VolumeToGain(m_nConeOutsideVolume));
    }
    ApplyPlacement();
    ApplyGain();
    pDevice->SetOffset(m_nSource, static_cast<float>(m_dElapsed));
    pDevice->Play(m_nSource);
    m_pManager->OnStarted();
    return true;
}

void CSound::ReleaseSource()
{
    if (m_nSource == 0)
        return;
    if (m_pManager != nullptr && m_pManager->GetDevice() != nullptr)
        m_pManager->GetDevice()->DeleteSource(m_nSource);
    m_nSource = 0;
    if (m_pManager != nullptr)
        m_pManager->OnStopped();
}

void CSound::SetPosition(const CVector3& vPosition, const CVector3& vDirection)
{
    const double dNow = m_pManager != nullptr ? m_pManager->GetTime() : 0.0;
    if (m_dLastPositionTime >= 0.0 && dNow - m_dLastPositionTime >= 0.001)
        m_vVelocity = (vPosition - m_vLastPosition) * static_cast<float>(1.0 / (dNow - m_dLastPositionTime));
    if (m_dLastPositionTime < 0.0 || dNow - m_dLastPositionTime >= 0.001)
    {
        m_vLastPosition = vPosition;
        m_dLastPositionTime = dNow;
    }
    m_vPosition = vPosition;
    m_vDirection = vDirection;
    ApplyPlacement();
    ApplyGain();
}

void CSound::ApplyPlacement()
{
    if (m_nSource == 0)
        return;
    Platform::CAudioDevice* pDevice = m_pManager->GetDevice();
    if (!m_bPositional)
    {
        pDevice->SetSourcePlacement(m_nSource, Platform::SAudioVector{0.0f, 0.0f, 0.0f},
                                    Platform::SAudioVector{0.0f, 0.0f, 0.0f},
                                    Platform::SAudioVector{0.0f, 0.0f, 0.0f});
        return;
    }
    if (m_bFlat)
    {
        // Panned by the side the sound is on, at one metre in the listener's own space (x to the
        // listener's right, -z ahead), so its level does not fall with distance.
        CVector3 vLeft = m_pManager->GetListenerTop().Cross(m_pManager->GetListenerFront());
        vLeft.Normalize();
        CVector3 vTo = m_vPosition - m_pManager->GetListenerPosition();
        vTo.Normalize();
        const float fPan = std::clamp(-vTo.Dot(vLeft), -1.0f, 1.0f);
        const float fAhead = std::sqrt(std::max(0.0f, 1.0f - fPan * fPan));
        pDevice->SetSourcePlacement(m_nSource, Platform::SAudioVector{fPan, 0.0f, -fAhead},
                                    Platform::SAudioVector{0.0f, 0.0f, 0.0f},
                                    Platform::SAudioVector{0.0f, 0.0f, 0.0f});
        return;
    }
    const CVector3 vVelocity = m_pManager->IsDopplerOn() ? m_vVelocity : CVector3();
    pDevice->SetSourcePlacement(m_nSource, ToAudio(m_vPosition), ToAudio(vVelocity), ToAudio(m_vDirection));
}

void CSound::ApplyGain()
{
    if (m_nSource == 0)
        return;
    float fLevel = m_bFlat ? m_pManager->GetSpeechLevel() : m_pManager->GetEffectsLevel();
    if (m_bMuted)
        fLevel = 0.0f;
    // Silent beyond the maximum distance, not merely no quieter.
    if (m_bPositional && !m_bFlat)
    {
        const CVector3 vTo = m_vPosition - m_pManager->GetListenerPosition();
        if (vTo.LengthSquared() > m_fMaxDistance * m_fMaxDistance)
            fLevel = 0.0f;
    }
    m_pManager->GetDevice()->SetSourceGain(m_nSource, LevelToGain(fLevel));
}

void CSound::Update(float fDt)
{
    const bool bJustStarted = m_bJustStarted;
    m_bJustStarted = false;
    if (!m_bWanted)
        return;
    const float fStep = std::isfinite(fDt) ? std::max(fDt, 0.0f) : 0.0f;
    if (m_nSource != 0)
    {
        Platform::CAudioDevice* pDevice = m_pManager->GetDevice();
        if (!pDevice->IsPlaying(m_nSource))
        {
            // Played to the end of its queue: the source goes back.
            ReleaseSource();
            m_bWanted = false;
            m_dElapsed = GetQueueLength();
            return;
        }
        m_dElapsed = pDevice->GetOffset(m_nSource);
        ApplyPlacement();
        ApplyGain();
        return;
    }
    // Without a source the sound keeps its own time, so it ends on time or resumes where it would
    // be now.
    m_dElapsed += fStep;
    const double dTotal = GetQueueLength();
    if (dTotal < 0.001)
    {
        m_bWanted = false;
        return;
    }
    if (m_dElapsed >= dTotal)
    {
        if (!m_bLoop)
        {
            m_bWanted = false;
            return;
        }
        m_dElapsed = std::fmod(m_dElapsed, dTotal);
    }
    if (!bJustStarted)
        StartSource();
}

bool CSound::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nQueued = static_cast<int32_t>(m_aQueue.size());
    CStr strName = m_strName;
    uint8_t nFlags = static_cast<uint8_t>((m_bPositional ? 1 : 0) | (m_bFlat ? 2 : 0) | (m_bLoop ? 4 : 0) |
                                          (m_bMuted ? 8 : 0) | (m_bWanted ? 16 : 0));
    double dElapsed = m_dElapsed;
    float afValues[5] = {m_fStartOffset, m_fMinDistance, m_fMaxDistance, m_fConeInside, m_fConeOutside};
    int32_t nConeVolume = m_nConeOutsideVolume;
    CVector3 vPosition = m_vPosition;
    CVector3 vDirection = m_vDirection;
    if (!file.SaveLoadMarker("CSoundStart", bSave) || !file.SaveLoadString(strName, bSave) ||
        !file.SaveLoadValue(nFlags, bSave) || !file.SaveLoadValue(dElapsed, bSave) ||
        !file.SaveLoadValue(afValues, bSave) || !file.SaveLoadInt(nConeVolume, bSave) ||
        !file.SaveLoadValue(vPosition, bSave) || !file.SaveLoadValue(vDirection, bSave) ||
        !file.SaveLoadInt(nQueued, bSave))
        return false;
    if (bSave)
    {
        for (CStr& strQueued : m_aQueue)
            if (!file.WriteString(strQueued))
                return false;
        return file.SaveLoadMarker("CSoundEnd", bSave);
    }
    // Everything is read and checked before the sound changes.
    if (nQueued < 0 || nQueued > MAX_QUEUED_FILES || !std::isfinite(dElapsed) || dElapsed < 0.0 ||
        (nFlags & ~31u) != 0)
        return false;
    for (float f : afValues)
        if (!std::isfinite(f))
            return false;
    std::vector<CStr> aQueue(static_cast<size_t>(nQueued));
    for (CStr& strQueued : aQueue)
        if (!file.ReadString(strQueued))
            return false;
    if (!file.CheckMarker("CSoundEnd"))
        return false;

    Init(strName.GetString(), (nFlags & 1) != 0, (nFlags & 2) != 0);
    for (const CStr& strQueued : aQueue)
        QueueFile(strQueued.GetString());
    m_fStartOffset = std::max(afValues[0], 0.0f);
    m_bLoop = (nFlags & 4) != 0;
    m_bMuted = (nFlags & 8) != 0;
    m_fMinDistance = std::max(afValues[1], 0.0f);
    m_fMaxDistance = std::max(afValues[2], m_fMinDistance);
    m_fConeInside = std::clamp(afValues[3], 0.0f, 360.0f);
    m_fConeOutside = std::clamp(afValues[4], m_fConeInside, 360.0f);
    m_nConeOutsideVolume = std::clamp(nConeVolume, -10000, 0);
    m_vPosition = vPosition;
    m_vDirection = vDirection;
    m_dElapsed = dElapsed;
    m_dLastPositionTime = -1.0;
    m_vVelocity = CVector3();
    // With sound on the sound goes on from its saved place; with sound off it does not play.
    m_bWanted = (nFlags & 16) != 0 && m_pManager != nullptr && m_pManager->IsSoundOn() && m_fDuration > 0.0f;
    if (m_bWanted)
        StartSource();
    return true;
}
