#pragma once

// What the sound manager and the music and video player ask of the layers above them: the mission
// scripts' loading screen, the camera's projection, the end of a video, the window's focus, the
// computer players and the current area's music. The application puts its host in at start-up
// (app/AudioLinks.h), a test its own; a null door answers as each comment says. Main thread only.

#include <string>
#include <vector>

class CVector3;

class IAudioHost
{
public:
    // The mission scripts show their loading screen: every sound is silent meanwhile. Null door: no.
    virtual bool IsScriptLoadingScreenShown() = 0;
    // Projects a world point to the screen: pixels and a depth below 0 behind the camera, with the
    // screen's size; false without a screen. The application answers with the graphics wrapper's
    // projection (CSoundManager::ProjectWithWrapper), as does a null door.
    virtual bool ProjectToScreen(const CVector3& vPoint, CVector3& vScreen, float& fWidth,
                                 float& fHeight) = 0;

    // The application leaves its video state for the state it came from. Null door: nothing.
    virtual void EndVideo() = 0;
    // The main window has the input focus. Null door: it has.
    virtual bool IsForeground() = 0;
    // The world has its computer players (a game runs). Null door: no.
    virtual bool HasComputerPlayers() = 0;
    // The current area's music list and ambience name (empty: none); false without a current area.
    // Null door: no area.
    virtual bool GetAreaMusic(std::vector<std::string>& aTracks, std::string& strAmbience) = 0;

protected:
    ~IAudioHost() = default;
};

extern IAudioHost* g_pAudioHost;
