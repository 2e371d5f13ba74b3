#pragma once

// The globals the music player reads, replaced for a test or a benchmark and put back when this goes:
// the settings store, the application, its clock (at 100 s), the audio's host and the sound
// manager; the player itself is put back too (its owner sets it).

#include "audio/AudioHost.h"
#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "core/AppHost.h"
#include "core/CoreServices.h"

class CMusicGlobals
{
public:
    CMusicGlobals(CSettings& settings, IAppHost& host, CSoundManager& manager, IAudioHost& audio)
        : m_pKeptSettings(g_pSettings), m_pKeptHost(g_pAppHost), m_KeptClock(g_AppClock),
          m_pKeptAudio(g_pAudioHost), m_pKeptManager(g_pSoundManager), m_pKeptPlayer(g_pDirectShow)
    {
        g_pSettings = &settings;
        g_pAppHost = &host;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        g_pAudioHost = &audio;
        g_pSoundManager = &manager;
    }
    ~CMusicGlobals()
    {
        g_pDirectShow = m_pKeptPlayer;
        g_pSoundManager = m_pKeptManager;
        g_pAudioHost = m_pKeptAudio;
        g_AppClock = m_KeptClock;
        g_pAppHost = m_pKeptHost;
        g_pSettings = m_pKeptSettings;
    }
    CMusicGlobals(const CMusicGlobals&) = delete;
    CMusicGlobals& operator=(const CMusicGlobals&) = delete;

private:
    CSettings* m_pKeptSettings;
    IAppHost* m_pKeptHost;
    SAppClock m_KeptClock;
    IAudioHost* m_pKeptAudio;
    CSoundManager* m_pKeptManager;
    CDirectShowWrapper* m_pKeptPlayer;
};
