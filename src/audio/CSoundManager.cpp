/*
 * Shares a limited number of voices among the game's sounds and owns the output device, the cache
 * of loaded waves and the listener. Sounds ask for a voice through RequestVoice and GrantVoice,
 * both of which rank them by priority in Admit; Advance then turns the frame's requests into the
 * new set of holders, starts the winners, deletes ended sounds of the owned list and ages the
 * waves. Without a device no sound can be created, while the clock, the levels and the listener
 * are still kept. ReleaseAll must run before the device changes or goes, since sounds and waves
 * hold resources on it.
 */
#include "audio/CSoundManager.h"

#include "audio/AudioHost.h"
#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSound.h"
#include "audio/CWaveStream.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/AudioDevice.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace
{
// Far from anything: a listener without a camera hears no positional sound.
constexpr float NO_CAMERA_POSITION = -1.0e6f;
// The ducked level of positional effects while scripted speech plays, and how fast the level
// falls to it (per second) and comes back.
constexpr float DUCKED = 0.33f;
// From 1.0 down to 0.33 at this rate takes 0.67 / 2 = 0.335 seconds; the way back at DUCK_RISE
// takes about one second.
constexpr float DUCK_FALL = 2.0f;
constexpr float DUCK_RISE = 0.6666667f;
// A muted sound that loops for ever: it holds the last voice whenever one is free, so that the
// mixer never stops and starts again between sounds.
constexpr const char* SILENCE_FILE = "SpecialSilence.wav";

// The key of the wave cache: "Sounds/Wind.WAV" and "sounds\wind.wav" both become "sounds\wind.wav"
// and so share one wave.
std::string NormaliseName(std::string_view strName)
{
    std::string key(strName);
    for (char& c : key)
    {
        if (c == '/')
            c = '\\';
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold for accented letters.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

void OnSoundOnCommand(void*, void* pContext)
{
    static_cast<CSoundManager*>(pContext)->SoundOn();
}

void OnSoundOffCommand(void*, void* pContext)
{
    static_cast<CSoundManager*>(pContext)->SoundOff();
}

// Must match the names added in RegisterDebugVariables: the destructor removes exactly these, and
// an entry left behind would keep a pointer into the deleted manager.
const char* const CONSOLE_ENTRIES[] = {"SoundOn",    "SoundOff",    "SoundVisualize",
                                       "SoundCones", "SoundVolume", "SoundScreenPanFactor"};

void Erase(std::vector<CSound*>& aList, const CSound* pSound)
{
    aList.erase(std::remove(aList.begin(), aList.end(), pSound), aList.end());
}

bool Contains(const std::vector<CSound*>& aList, const CSound* pSound)
{
    return std::find(aList.begin(), aList.end(), pSound) != aList.end();
}
} // namespace

// Starts without a device and with the smallest voice count; UseDevice sets the real count once a
// device is open.
CSoundManager::CSoundManager()
    : m_pSilence(nullptr), m_vListener(NO_CAMERA_POSITION, NO_CAMERA_POSITION, NO_CAMERA_POSITION),
      m_vListenerFront(1.0f, 0.0f, 0.0f), m_vListenerTop(0.0f, 0.0f, 1.0f), m_dTime(0.0),
      m_fScreenPanFactor(0.15f), m_fPositionalLevel(100.0f), m_fEffectsLevel(100.0f), m_fSpeechLevel(90.0f),
      m_fDuckFactor(1.0f), m_nSounds(0), m_nPlaying(0), m_nMaxVoices(MIN_VOICES), m_nSampleRate(44100),
      m_bVisualize(false), m_bCones(false), m_b3DSound(true), m_bSilenceWanted(true), m_bSpeechPlaying(false),
      m_bDopplerOn(false), m_bConsole(false)
{
}

CSoundManager::~CSoundManager()
{
    if (m_bConsole && g_pConsole != nullptr)
        for (const char* pszName : CONSOLE_ENTRIES)
            g_pConsole->RemoveEntry(pszName);
    // The silence and the owned sounds are deleted here as well as in ReleaseAll, because
    // ReleaseAll returns at once when no device is open. The loop below ends because each deleted
    // sound takes itself out of the array through OnSoundDestroyed.
    delete m_pSilence;
    while (!m_aOwnedSounds.empty())
        delete m_aOwnedSounds.back();
    ReleaseAll();
    // Sounds that outlive the manager (their owners go later at exit) must not reach back into
    // it or into its cache.
    for (CSound* pSound : m_aSounds)
    {
        pSound->m_pManager = nullptr;
        // These are plain pointers into m_Waves, whose waves are destroyed along with the manager.
        pSound->m_apWaves.clear();
        pSound->m_nManagerIndex = -1;
    }
}

void CSoundManager::RegisterDebugVariables()
{
    if (g_pSettings != nullptr)
    {
        CSettings& settings = *g_pSettings;
        m_bVisualize = settings.GetBool("Sound/DebugVisualize", false);
        // Must be read before LoadSettings below, which may open the device at this rate.
        m_nSampleRate = settings.GetInt("Sound/Freq", 44100);
        // The mixer works in floats: the bits of the output are the library's choice.
        settings.GetInt("Sound/BitRate", 16);
        m_fScreenPanFactor = settings.GetFloat("Sound/ScreenPanFactor", 0.15f);
    }
    LoadSettings();
    if (g_pConsole != nullptr)
    {
        CConsole* pConsole = g_pConsole;
        pConsole->AddCommand("SoundOn", OnSoundOnCommand, this, true);
        pConsole->AddCommand("SoundOff", OnSoundOffCommand, this, true);
        pConsole->AddVariable(CONSOLE_BOOL, "SoundVisualize", &m_bVisualize, false, {}, {}, true);
        pConsole->AddVariable(CONSOLE_BOOL, "SoundCones", &m_bCones, false, {}, {}, true);
        pConsole->AddVariable(CONSOLE_FLOAT, "SoundVolume", &m_fPositionalLevel, true, 0.0f, 100.0f, true);
        pConsole->AddVariable(CONSOLE_FLOAT, "SoundScreenPanFactor", &m_fScreenPanFactor, true, 0.0f, 10.0f,
                              true);
        m_bConsole = true;
    }
    SetListenerAway();
}

// Reads the audio options and opens or closes the device to match. m_b3DSound is set before
// SoundOn because SoundOn passes it to the device.
void CSoundManager::LoadSettings()
{
    if (g_pSettings == nullptr)
        return;
    CSettings& settings = *g_pSettings;
    m_bCones = settings.GetBool("Options/Audio/DirectionalSound", false);
    m_b3DSound = settings.GetBool("Options/Audio/3DSound", true);
    m_bSilenceWanted = settings.GetBool("Sound/SilenceBung", true);
    const bool bSound = settings.GetBool("Options/Audio/Sound", true);
    const float fEffects = std::clamp(settings.GetFloat("Options/Audio/EffectsLevel", 100.0f), 0.0f, 100.0f);
    const float fSpeech = std::clamp(settings.GetFloat("Options/Audio/SpeechLevel", 90.0f), 0.0f, 100.0f);
    // Sound switched off counts as level 0 for all three, which leads to SoundOff below. Levels
    // run from 0 to 100 and anything under 1 is taken as silent: effects and speech both at 0.5
    // close the device.
    m_fPositionalLevel = m_fEffectsLevel = bSound ? fEffects : 0.0f;
    m_fSpeechLevel = bSound ? fSpeech : 0.0f;
    if (m_fPositionalLevel >= 1.0f || m_fEffectsLevel >= 1.0f || m_fSpeechLevel >= 1.0f)
        SoundOn();
    else
        SoundOff();
}

// Unlike LoadSettings, this opens the device when a level becomes audible but doesn't close it
// when both drop to 0, so sounds keep their voices while the levels change.
void CSoundManager::SetLevels(float fSpeech, float fEffects)
{
    m_fSpeechLevel = std::clamp(fSpeech, 0.0f, 100.0f);
    m_fPositionalLevel = m_fEffectsLevel = std::clamp(fEffects, 0.0f, 100.0f);
    if (m_fSpeechLevel >= 1.0f || m_fEffectsLevel >= 1.0f)
        SoundOn();
}

// Speech is tested before positional, so positional speech is not ducked by itself. With a
// positional level of 80 and full ducking, other positional sounds get 0.33 * 80 = 26.4;
// non-positional effects are not ducked.
float CSoundManager::GetLevel(bool bPositional, bool bSpeech) const
{
    if (g_pAudioHost != nullptr && g_pAudioHost->IsScriptLoadingScreenShown())
        return 0.0f;
    if (bSpeech)
        return m_fSpeechLevel;
    if (bPositional)
        return m_fDuckFactor * m_fPositionalLevel;
    return m_fEffectsLevel;
}

// Does nothing while a device is open, so a changed sample rate or 3D option takes effect at the
// next opening after SoundOff.
void CSoundManager::SoundOn()
{
    if (m_pDevice != nullptr)
        return;
    std::unique_ptr<Platform::CAudioDevice> pDevice =
        Platform::CAudioDevice::OpenDefault(static_cast<uint32_t>(std::max(m_nSampleRate, 0)), m_b3DSound);
    if (pDevice == nullptr)
    {
        std::fprintf(stderr, "Sound: no output device; sound stays off\n");
        return;
    }
    UseDevice(std::move(pDevice));
}

void CSoundManager::SoundOff()
{
    ReleaseAll();
}

// With 32 mono sources the budget is 30, then held within MIN_VOICES and MAX_VOICES.
int CSoundManager::VoiceBudget(int nMonoSources)
{
    // Two sources stay free for the music and the video's sound.
    return std::clamp(nMonoSources - 2, MIN_VOICES, MAX_VOICES);
}

// Takes ownership of the device after closing the old one. A null device just leaves the sound
// off.
void CSoundManager::UseDevice(std::unique_ptr<Platform::CAudioDevice> pDevice)
{
    ReleaseAll();
    if (pDevice == nullptr)
        return;
    m_pDevice = std::move(pDevice);
    m_nMaxVoices = VoiceBudget(m_pDevice->GetMonoSourceCount());
    // A new device starts with Doppler on, whatever SuppressDoppler set before.
    m_bDopplerOn = true;
    m_pDevice->SetDopplerFactor(1.0f);
    // SetListener only stores the position while there is no device, so the stored one is handed
    // over now.
    ApplyListener();
}

// Closes the device in a fixed order: users of its sources first, then the waves' buffers, then
// the device. Sounds that are not owned here survive without a buffer, and the wave objects stay
// in the cache, so the pointers sounds hold to them remain valid.
void CSoundManager::ReleaseAll()
{
    if (m_pDevice == nullptr)
        return;
    // The music's streaming sources live on this device too.
    if (g_pDirectShow != nullptr)
        g_pDirectShow->OnDeviceClosing();
    delete m_pSilence;
    m_pSilence = nullptr;
    while (!m_aOwnedSounds.empty())
        delete m_aOwnedSounds.back();
    for (CSound* pSound : m_aSounds)
        pSound->DetachBuffer();
    for (CSound* pSound : m_aVoices)
        pSound->m_bInVoices = false;
    for (CSound* pSound : m_aRequests)
        pSound->m_bInRequests = false;
    m_aVoices.clear();
    m_aRequests.clear();
    // Comes after every sound has detached, since a buffer still attached to a source can't be
    // freed, and before the reset below, since the waves need the device to free it.
    for (auto& entry : m_Waves)
        entry.second->ReleaseBuffer(m_pDevice.get());
    m_pDevice.reset();
}

void CSoundManager::SetListenerAway()
{
    SetListener(CVector3(NO_CAMERA_POSITION, NO_CAMERA_POSITION, NO_CAMERA_POSITION),
                CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
}

void CSoundManager::Update()
{
    Advance(static_cast<float>(g_AppClock.dFrameTime));
}

// Called each frame with a device open; it makes the silent sound when there is none, which
// includes the first frame after a device change, because ReleaseAll deletes it.
void CSoundManager::UpdateSilence()
{
    if (m_pSilence != nullptr || !m_bSilenceWanted)
        return;
    m_pSilence = CreateSound(SILENCE_FILE, true, false);
    if (m_pSilence == nullptr)
        return;
    m_pSilence->SetMuted(true);
    m_pSilence->SetLoop(0, CSound::PLAY_LOOPING);
    m_pSilence->SetPosition(CVector3(0.0f, 0.0f, 0.0f), CVector3(1.0f, 0.0f, 0.0f));
    // Both distances far exceed the roughly 1.7 million units between the origin and a listener
    // placed by SetListenerAway.
    m_pSilence->SetDistances(1.0e8f, 1.0e9f);
    m_pSilence->Start();
    m_pSilence->SetSkipRequest(true);
}

// One frame of the manager. The order matters: old holders renew or lose their voices, the
// requests become the holders, waiting winners start, and only then are ended sounds looked for.
void CSoundManager::Advance(float fDt)
{
    // A negative or non-finite frame time counts as 0, so the clock never runs backwards and a NaN
    // can't stick in m_dTime or the duck factor.
    const float fStep = std::isfinite(fDt) ? std::max(fDt, 0.0f) : 0.0f;
    m_dTime += fStep;

    if (m_bSpeechPlaying && m_fDuckFactor > DUCKED)
        m_fDuckFactor = std::clamp(m_fDuckFactor - DUCK_FALL * fStep, DUCKED, 1.0f);
    else if (!m_bSpeechPlaying && m_fDuckFactor < 1.0f)
        m_fDuckFactor = std::clamp(m_fDuckFactor + DUCK_RISE * fStep, DUCKED, 1.0f);

    if (m_pDevice != nullptr)
    {
        UpdateSilence();

        // Holders that made no request this frame ask once more; one that still gets none stops
        // and waits, counting its play time.
        const std::vector<CSound*> aHolders = m_aVoices;
        for (CSound* pSound : aHolders)
        {
            if (!pSound->m_bInVoices || pSound->m_bInRequests)
                continue;
            // Kept from before Play and Stop, then written back after Stop, so the sound still
            // counts as wanted and waiting whatever those calls do to its flags.
            const bool bWanted = pSound->m_bWanted;
            if (bWanted)
                pSound->Play(true);
            if (!pSound->m_bInRequests)
            {
                pSound->Stop();
                pSound->m_bWanted = bWanted;
                pSound->m_bWaiting = bWanted;
            }
            RemoveFrom(m_aVoices, pSound, &CSound::m_bInVoices);
        }
        // The flags mirror membership of the two lists, so they are cleared for the old holders
        // before the swap and set for the new ones after it. A sound in both lists ends up with
        // m_bInVoices set.
        for (CSound* pSound : m_aVoices)
            pSound->m_bInVoices = false;
        m_aVoices.swap(m_aRequests);
        m_aRequests.clear();
        for (CSound* pSound : m_aVoices)
        {
            pSound->m_bInRequests = false;
            pSound->m_bInVoices = true;
        }
        // Holders that were already sounding are not waiting and play on untouched. The size is
        // read again at each pass, so the index stays in range if StartBuffer alters the list.
        for (size_t i = 0; i < m_aVoices.size(); ++i)
            if (m_aVoices[i]->m_bWaiting)
                m_aVoices[i]->StartBuffer();

        for (size_t i = 0; i < m_aOwnedSounds.size();)
        {
            CSound* pSound = m_aOwnedSounds[i];
            pSound->Update(fStep);
            // With a source, a sound has ended when the device no longer plays it. Without one, it
            // is kept only while it is both wanted and waiting for a voice.
            const bool bEnded = pSound->m_nSource != 0 ? !m_pDevice->IsPlaying(pSound->m_nSource)
                                                       : !pSound->m_bWaiting || !pSound->m_bWanted;
            // The index stays put after a deletion, because the next sound has moved into this
            // slot.
            if (bEnded)
                delete pSound; // leaves the array
            else
                ++i;
        }
        if (m_pSilence != nullptr)
            m_pSilence->Update(fStep);
    }

    // Runs without a device too; the waves then get a null device pointer.
    for (auto& entry : m_Waves)
        entry.second->Age(fStep, m_pDevice.get());
}

CSound* CSoundManager::CreateSound(std::string_view strName, bool bPositional, bool bSpeech)
{
    if (m_pDevice == nullptr)
        return nullptr;
    auto* pSound = new CSound(this);
    pSound->Init(strName, bPositional, bSpeech);
    return pSound;
}

// Returns null when there is no device, no wave, or no buffer for the first wave, so a caller gets
// either a started sound or nothing.
CSound* CSoundManager::PlaySound2D(std::string_view strName, float fScreenX, bool bSpeech)
{
    CSound* pSound = CreateSound(strName, false, bSpeech);
    if (pSound == nullptr)
        return nullptr;
    if (pSound->m_apWaves.empty() || pSound->m_apWaves.front()->GetBuffer(m_pDevice.get()) == 0)
    {
        delete pSound;
        return nullptr;
    }
    pSound->SetPan(fScreenX);
    pSound->Start();
    return pSound;
}

// Without a running state, or with a negative speed, the game counts as running at normal speed,
// so Admit doesn't refuse sounds for that reason.
double CSoundManager::GetGameSpeed()
{
    const CStateClock* pState = GetRunningState();
    if (pState == nullptr || pState->m_dGameSpeed < 0.0)
        return 1.0;
    return pState->m_dGameSpeed;
}

// Puts a sound in a list kept in falling priority and no longer than m_nMaxVoices. pbIn names the
// flag in CSound that mirrors membership of that list. With bGrant the list is that of the current
// holders, so a displaced sound must also be stopped; a displaced request is simply dropped.
bool CSoundManager::Admit(CSound* pSound, std::vector<CSound*>& aList, bool CSound::*pbIn, bool bGrant)
{
    // Positional effects get no voice while the game is all but stopped or outside the game state;
    // speech and non-positional sounds still do.
    if (pSound->m_bPositional && !pSound->m_bSpeech && (GetGameSpeed() <= 0.01 || !IsInGameState()))
        return false;
    // A sound asking again is ranked anew at its current priority and is never listed twice. Its
    // removal also frees a slot, so it can't lose its place to a full list.
    if (pSound->*pbIn)
        RemoveFrom(aList, pSound, pbIn);
    const auto nMax = static_cast<size_t>(std::max(m_nMaxVoices, 0));
    // Most requests of a crowded frame lose to a full list: they cost one comparison.
    if (aList.size() >= nMax && (nMax == 0 || aList.back()->m_fPriority > pSound->m_fPriority))
        return false;
    // Before every holder of the same priority: the newcomer displaces an equal.
    size_t nIndex = 0;
    // With three voices, priorities 9, 5, 5 and a newcomer of 5, the index stops at 1: the list
    // becomes 9, new 5, 5, 5 and its last entry is pushed out.
    while (nIndex < aList.size() && aList[nIndex]->m_fPriority > pSound->m_fPriority)
        ++nIndex;
    if (nIndex >= nMax)
        return false;
    const bool bWasFull = aList.size() >= nMax;
    aList.insert(aList.begin() + static_cast<std::ptrdiff_t>(nIndex), pSound);
    pSound->*pbIn = true;
    if (!bGrant)
    {
        if (aList.size() > nMax)
        {
            aList.back()->*pbIn = false;
            aList.pop_back();
        }
        return true;
    }
    if (bWasFull)
    {
        CSound* pLast = aList.back();
        aList.pop_back();
        pLast->*pbIn = false;
        pLast->Stop();
        // Set after Stop, so that the displaced sound goes on waiting and can win a voice back in
        // a later frame.
        pLast->m_bWanted = true;
        pLast->m_bWaiting = true;
    }
    return true;
}

// Ranks the sound for the next set of holders, which Advance puts in force; nothing is stopped
// here.
bool CSoundManager::RequestVoice(CSound* pSound)
{
    return pSound != nullptr && Admit(pSound, m_aRequests, &CSound::m_bInRequests, false);
}

// Gives a voice at once by ranking the sound among the current holders, stopping the lowest one
// when all voices are taken.
bool CSoundManager::GrantVoice(CSound* pSound)
{
    return pSound != nullptr && Admit(pSound, m_aVoices, &CSound::m_bInVoices, true);
}

void CSoundManager::ForgetVoice(CSound* pSound)
{
    RemoveFrom(m_aVoices, pSound, &CSound::m_bInVoices);
    RemoveFrom(m_aRequests, pSound, &CSound::m_bInRequests);
}

// The flag is tested first, so a sound outside the list costs no search. Flag and list must change
// together, or a later call would skip a sound that is still listed.
void CSoundManager::RemoveFrom(std::vector<CSound*>& aList, CSound* pSound, bool CSound::*pbIn)
{
    if (!(pSound->*pbIn))
        return;
    Erase(aList, pSound);
    pSound->*pbIn = false;
}

void CSoundManager::SetListener(const CVector3& vPosition, const CVector3& vFront, const CVector3& vTop)
{
    m_vListener = vPosition;
    m_vListenerFront = vFront;
    m_vListenerTop = vTop;
    ApplyListener();
}

void CSoundManager::ApplyListener()
{
    if (m_pDevice == nullptr)
        return;
    const Platform::SAudioVector vPosition{m_vListener.x, m_vListener.y, m_vListener.z};
    const Platform::SAudioVector vFront{m_vListenerFront.x, m_vListenerFront.y, m_vListenerFront.z};
    const Platform::SAudioVector vTop{m_vListenerTop.x, m_vListenerTop.y, m_vListenerTop.z};
    m_pDevice->SetListener(vPosition, Platform::SAudioVector{0.0f, 0.0f, 0.0f}, vFront, vTop);
}

void CSoundManager::SuppressDoppler()
{
    m_bDopplerOn = false;
    if (m_pDevice != nullptr)
        m_pDevice->SetDopplerFactor(0.0f);
}

void CSoundManager::RestoreDoppler()
{
    m_bDopplerOn = true;
    if (m_pDevice != nullptr)
        m_pDevice->SetDopplerFactor(1.0f);
}

// The wave is created under the name as first spelled, while lookups use the normalised key. The
// cache owns the wave; the returned pointer stays valid when the map grows, because the map holds
// only a pointer to it.
CWaveStream* CSoundManager::GetWave(std::string_view strName)
{
    std::string key = NormaliseName(strName);
    auto it = m_Waves.find(key);
    if (it != m_Waves.end())
        return it->second.get();
    auto pWave = std::make_unique<CWaveStream>(CStr(std::string(strName).c_str()));
    CWaveStream* pResult = pWave.get();
    m_Waves.emplace(std::move(key), std::move(pWave));
    return pResult;
}

// The index stored in the sound lets OnSoundDestroyed find it without a search.
void CSoundManager::OnSoundCreated(CSound* pSound)
{
    pSound->m_nManagerIndex = static_cast<int32_t>(m_aSounds.size());
    m_aSounds.push_back(pSound);
    ++m_nSounds;
}

void CSoundManager::OnOwnedSoundCreated(CSound* pSound)
{
    if (!Contains(m_aOwnedSounds, pSound))
        m_aOwnedSounds.push_back(pSound);
}

// Clears every reference the manager holds to the sound: its lists, both voice lists and
// m_pSilence. Deleting a sound is therefore enough to unregister it, which the deletion loops
// above rely on.
void CSoundManager::OnSoundDestroyed(CSound* pSound)
{
    const int32_t nIndex = pSound->m_nManagerIndex;
    if (nIndex >= 0 && nIndex < static_cast<int32_t>(m_aSounds.size()) && m_aSounds[nIndex] == pSound)
    {
        // Swap with the last: the list has no order that matters, only membership.
        m_aSounds[nIndex] = m_aSounds.back();
        // With five sounds and index 1 destroyed, the sound from slot 4 moves to slot 1 and learns
        // its new index. When the destroyed sound is itself the last, this writes its own index,
        // so the reset to -1 must come afterwards.
        m_aSounds[nIndex]->m_nManagerIndex = nIndex;
        m_aSounds.pop_back();
    }
    pSound->m_nManagerIndex = -1;
    Erase(m_aOwnedSounds, pSound);
    ForgetVoice(pSound);
    if (m_pSilence == pSound)
        m_pSilence = nullptr;
    --m_nSounds;
}

bool CSoundManager::ProjectToScreen(const CVector3& vPoint, CVector3& vScreen, float& fWidth, float& fHeight)
{
    if (g_pAudioHost != nullptr)
        return g_pAudioHost->ProjectToScreen(vPoint, vScreen, fWidth, fHeight);
    return ProjectWithWrapper(vPoint, vScreen, fWidth, fHeight);
}

// A width or height of 0 or 0xFFFFFFFF means no usable screen size; the outputs are then left
// untouched.
bool CSoundManager::ProjectWithWrapper(const CVector3& vPoint, CVector3& vScreen, float& fWidth,
                                       float& fHeight)
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || pWrapper->m_nWidth == 0 || pWrapper->m_nWidth == 0xFFFFFFFFu ||
        pWrapper->m_nHeight == 0 || pWrapper->m_nHeight == 0xFFFFFFFFu)
        return false;
    vScreen = pWrapper->ProjectToScreen(vPoint);
    fWidth = static_cast<float>(pWrapper->m_nWidth);
    fHeight = static_cast<float>(pWrapper->m_nHeight);
    return true;
}

void CSoundManager::DrawStatistics() const
{
    if (!m_bVisualize || m_pDevice == nullptr || g_pD3DWrapper == nullptr)
        return;
    int nHolding = 0;
    for (const auto& entry : m_Waves)
        if (entry.second->HasBuffer())
            ++nHolding;
    char szLine[256];
    std::snprintf(szLine, sizeof(szLine),
                  "AL: Listener: %i,%i,%i. Voices: %2i/%2i. %2i sound%s (%2i active). %i (%i) wav, %i buf.",
                  static_cast<int>(m_vListener.x), static_cast<int>(m_vListener.y),
                  static_cast<int>(m_vListener.z), static_cast<int>(m_aVoices.size()), m_nMaxVoices,
                  m_nSounds, m_nSounds == 1 ? "" : "s", m_nPlaying, static_cast<int>(m_Waves.size()),
                  nHolding, 0);
    g_pD3DWrapper->BeginDebugDraw();
    g_pD3DWrapper->DrawDebugText(5, 49, 0xFFFFFF00, szLine);
    // Below it, in columns of 7-pixel rows: each file's users (now and at most), their total,
    // then the files' names.
    const int nHeight =
        g_pD3DWrapper->m_nHeight != 0xFFFFFFFFu ? static_cast<int>(g_pD3DWrapper->m_nHeight) : 600;
    // Rounded to the nearest whole row, and at least one: a height of 600 gives (600 - 78) / 7 =
    // 74.6, so 75 rows, the last at y = 63 + 74 * 7 = 581.
    const int nRows = std::max(1, static_cast<int>((nHeight - 78) / 7.0 + 0.5));
    int nRow = 0, nColumn = 0, nTotal = 0;
    auto Put = [&](const char* pszText)
    {
        g_pD3DWrapper->DrawDebugText(5 + nColumn * 110, 63 + nRow * 7, 0xFFFFFF00, pszText);
        if (++nRow >= nRows)
        {
            nRow = 0;
            ++nColumn;
        }
    };
    for (const auto& entry : m_Waves)
    {
        std::snprintf(szLine, sizeof(szLine), "%3i (max:%3i)", entry.second->GetUsers(),
                      entry.second->GetMostUsers());
        nTotal += entry.second->GetUsers();
        Put(szLine);
    }
    std::snprintf(szLine, sizeof(szLine), "Total: %3i", nTotal);
    Put(szLine);
    for (const auto& entry : m_Waves)
        Put(entry.second->GetName().GetString());
    g_pD3DWrapper->EndDebugDraw();
}

// The section holds just its two markers, with no sounds or levels between them. Since the Doppler
// state isn't saved, a load turns it back on rather than keep a suppression from before.
bool CSoundManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CSoundManagerStart", bSave) || !file.SaveLoadMarker("CSoundManagerEnd", bSave))
        return false;
    if (!bSave)
        RestoreDoppler();
    return true;
}
