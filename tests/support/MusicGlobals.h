#pragma once

// The globals the music player reads, replaced for a test or a benchmark and put back when this goes:
// the settings store, the application, its clock (at 100 s), the player's links, the sound
// manager's links and the sound manager; the player itself is put back too (its owner sets it).

#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "core/AppHost.h"
#include "core/CoreServices.h"

class CMusicGlobals
{
public:
    CMusicGlobals(CSettings& settings, IAppHost& host, CSoundManager& manager, const SMusicLinks& links)
        : m_pKeptSettings(g_pSettings), m_pKeptHost(g_pAppHost), m_KeptClock(g_AppClock),
          m_KeptMusicLinks(g_MusicLinks), m_KeptSoundLinks(g_SoundLinks), m_pKeptManager(g_pSoundManager),
          m_pKeptPlayer(g_pDirectShow)
    {
        g_pSettings = &settings;
        g_pAppHost = &host;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        g_MusicLinks = links;
        g_pSoundManager = &manager;
    }
    ~CMusicGlobals()
    {
        g_pDirectShow = m_pKeptPlayer;
        g_pSoundManager = m_pKeptManager;
        g_SoundLinks = m_KeptSoundLinks;
        g_MusicLinks = m_KeptMusicLinks;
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
    SMusicLinks m_KeptMusicLinks;
    SSoundLinks m_KeptSoundLinks;
    CSoundManager* m_pKeptManager;
    CDirectShowWrapper* m_pKeptPlayer;
};
