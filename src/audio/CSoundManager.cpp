#include "audio/CSoundManager.h"

#include "audio/CSound.h"
#include "audio/CWaveStream.h"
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

std::string NormaliseName(std::string_view strName)
{
    std::string key(strName);
    for (char& c : key)
    {
        if (c == '/')
            c = '\\';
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

const char* const CONSOLE_ENTRIES[] = {"SoundOn", "SoundOff", "SoundVisualize", "SoundVolume"};
} // namespace

CSoundManager::CSoundManager()
    : m_vListener(NO_CAMERA_POSITION, NO_CAMERA_POSITION, NO_CAMERA_POSITION),
      m_vListenerFront(1.0f, 0.0f, 0.0f), m_vListenerTop(0.0f, 0.0f, 1.0f), m_dTime(0.0),
      m_fEffectsLevel(100.0f), m_fSpeechLevel(90.0f), m_nSounds(0), m_nPlaying(0), m_bVisualize(false),
      m_bDopplerOn(false), m_bWantSound(true), m_bConsole(false)
{
}

CSoundManager::~CSoundManager()
{
    if (m_bConsole && g_pConsole != nullptr)
        for (const char* pszName : CONSOLE_ENTRIES)
            g_pConsole->RemoveEntry(pszName);
    ReleaseAll();
    // Sounds that outlive the manager (their owners go later at exit) must not reach back into
    // it or into its cache.
    for (CSound* pSound : m_aSounds)
    {
        pSound->m_pManager = nullptr;
        pSound->m_apWaves.clear();
        pSound->m_nManagerIndex = -1;
    }
}

void CSoundManager::RegisterDebugVariables()
{
    if (g_pSettings != nullptr)
        m_bVisualize = g_pSettings->GetBool("Sound/DebugVisualize", false);
    LoadSettings();
    if (g_pConsole != nullptr)
    {
        CConsole* pConsole = g_pConsole;
        pConsole->AddCommand("SoundOn", OnSoundOnCommand, this, true);
        pConsole->AddCommand("SoundOff", OnSoundOffCommand, this, true);
        pConsole->AddVariable(CONSOLE_BOOL, "SoundVisualize", &m_bVisualize, false, {}, {}, true);
        pConsole->AddVariable(CONSOLE_FLOAT, "SoundVolume", &m_fEffectsLevel, true, 0.0f, 100.0f, true);
        m_bConsole = true;
    }
    SetListenerAway();
}

void CSoundManager::LoadSettings()
{
    if (g_pSettings == nullptr)
        return;
    CSettings& settings = *g_pSettings;
    m_bWantSound = settings.GetBool("Options/Audio/Sound", true);
    const float fEffects = settings.GetFloat("Options/Audio/EffectsLevel", 100.0f);
    const float fSpeech = settings.GetFloat("Options/Audio/SpeechLevel", 90.0f);
    m_fEffectsLevel = m_bWantSound ? fEffects : 0.0f;
    m_fSpeechLevel = m_bWantSound ? fSpeech : 0.0f;
    if (m_fEffectsLevel >= 1.0f || m_fSpeechLevel >= 1.0f)
        SoundOn();
    else
        SoundOff();
}

void CSoundManager::SetLevels(float fSpeech, float fEffects)
{
    m_fSpeechLevel = std::clamp(fSpeech, 0.0f, 100.0f);
    m_fEffectsLevel = std::clamp(fEffects, 0.0f, 100.0f);
    if (m_fSpeechLevel >= 1.0f || m_fEffectsLevel >= 1.0f)
        SoundOn();
}

void CSoundManager::SoundOn()
{
    if (m_pDevice != nullptr)
        return;
    std::unique_ptr<Platform::CAudioDevice> pDevice = Platform::CAudioDevice::OpenDefault();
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

void CSoundManager::UseDevice(std::unique_ptr<Platform::CAudioDevice> pDevice)
{
    ReleaseAll();
    if (pDevice == nullptr)
        return;
    m_pDevice = std::move(pDevice);
    m_bDopplerOn = true;
    m_pDevice->SetDopplerFactor(1.0f);
    ApplyListener();
}

void CSoundManager::ReleaseAll()
{
    if (m_pDevice == nullptr)
        return;
    for (CSound* pSound : m_aSounds)
        pSound->DetachSource();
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

void CSoundManager::Advance(float fDt)
{
    if (fDt > 0.0f)
        m_dTime += fDt;
}

CSound* CSoundManager::CreateSound(std::string_view strName, bool bPositional, bool bFlat)
{
    if (m_pDevice == nullptr)
        return nullptr;
    auto* pSound = new CSound(this);
    pSound->Init(strName, bPositional, bFlat);
    return pSound;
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

void CSoundManager::OnSoundCreated(CSound* pSound)
{
    pSound->m_nManagerIndex = static_cast<int32_t>(m_aSounds.size());
    m_aSounds.push_back(pSound);
    ++m_nSounds;
}

void CSoundManager::OnSoundDestroyed(CSound* pSound)
{
    const int32_t nIndex = pSound->m_nManagerIndex;
    if (nIndex >= 0 && nIndex < static_cast<int32_t>(m_aSounds.size()) && m_aSounds[nIndex] == pSound)
    {
        // Swap with the last: the list has no order that matters, only membership.
        m_aSounds[nIndex] = m_aSounds.back();
        m_aSounds[nIndex]->m_nManagerIndex = nIndex;
        m_aSounds.pop_back();
    }
    pSound->m_nManagerIndex = -1;
    --m_nSounds;
}

void CSoundManager::DrawStatistics() const
{
    if (!m_bVisualize || m_pDevice == nullptr || g_pD3DWrapper == nullptr)
        return;
    char szLine[256];
    std::snprintf(szLine, sizeof(szLine), "AL: Listener: %i,%i,%i. %2i sound%s (%2i active). %i wav.",
                  static_cast<int>(m_vListener.x), static_cast<int>(m_vListener.y),
                  static_cast<int>(m_vListener.z), m_nSounds, m_nSounds == 1 ? "" : "s", m_nPlaying,
                  static_cast<int>(m_Waves.size()));
    g_pD3DWrapper->BeginDebugDraw();
    g_pD3DWrapper->DrawDebugText(5, 49, 0xFFFFFF00, szLine);
    g_pD3DWrapper->EndDebugDraw();
}

bool CSoundManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CSoundManagerStart", bSave) || !file.SaveLoadMarker("CSoundManagerEnd", bSave))
        return false;
    if (!bSave)
        RestoreDoppler();
    return true;
}
