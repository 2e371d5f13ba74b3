#pragma once

// An audio host whose answers a test sets by hand and which counts the videos it was told ended.
// Its projection is the graphics wrapper's unless the test gives one of its own.

#include "audio/AudioHost.h"
#include "audio/CSoundManager.h"

#include <string>
#include <vector>

class CFakeAudioHost final : public IAudioHost
{
public:
    using ProjectFunction = bool (*)(const CVector3& vPoint, CVector3& vScreen, float& fWidth,
                                     float& fHeight);

    bool IsScriptLoadingScreenShown() override { return m_bLoadingScreen; }
    bool ProjectToScreen(const CVector3& vPoint, CVector3& vScreen, float& fWidth, float& fHeight) override
    {
        return m_pfnProject != nullptr ? m_pfnProject(vPoint, vScreen, fWidth, fHeight)
                                       : CSoundManager::ProjectWithWrapper(vPoint, vScreen, fWidth, fHeight);
    }
    void EndVideo() override { ++m_nVideoEnds; }
    bool IsForeground() override { return m_bForeground; }
    bool HasComputerPlayers() override { return m_bComputerPlayers; }
    bool GetAreaMusic(std::vector<std::string>& aTracks, std::string& strAmbience) override
    {
        aTracks = m_aAreaTracks;
        strAmbience = m_strAmbience;
        return m_bArea;
    }

    bool m_bLoadingScreen = false;
    ProjectFunction m_pfnProject = nullptr;
    int m_nVideoEnds = 0;
    bool m_bForeground = true;
    bool m_bComputerPlayers = false;
    bool m_bArea = false;
    std::vector<std::string> m_aAreaTracks;
    std::string m_strAmbience;
};
