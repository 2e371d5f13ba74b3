/*
 * Drives an application pass by pass on a counter the caller owns and takes a sample whenever a
 * pass completes a frame. Two such lists can then be searched for their first mismatch, and a
 * helper switches the settings from recording to playback between the runs.
 */
#include "support/ReplayRun.h"

#include "app/CApp.h"
#include "core/Random.h"
#include "support/TestSettings.h"

#include <algorithm>

std::vector<SReplayFrame> CReplayRun::Run(CApp& app, int64_t& nCounter, int nMaxPasses,
                                          const std::function<int64_t(int nPass)>& pfnStep) const
{
    std::vector<SReplayFrame> aFrames;
    for (int nPass = 0; nPass < nMaxPasses; ++nPass)
    {
        // Read after the hook: a hook that runs a pass of its own (a camera move) has its frame
        // left out of the list.
        if (m_pfnBeforePass)
            m_pfnBeforePass(app.m_nFramesCompleted);
        const int nFrame = app.m_nFramesCompleted;
        nCounter += pfnStep(nPass);
        const bool bGoOn = app.RunOnePass();
        if (app.m_nFramesCompleted != nFrame)
        {
            // Sampled before the after-frame hook runs, so what that hook changes shows up in the
            // next sample at the earliest.
            aFrames.push_back({app.m_dFrameTime, m_pfnHash(), GetRandomSeed()});
            if (m_pfnAfterFrame)
                m_pfnAfterFrame(app.m_nFramesCompleted);
        }
        // Tested after the noting, so a frame completed by the very pass that ends the loop is
        // kept.
        if (!bGoOn)
            break;
    }
    return aFrames;
}

int FirstDifferentFrame(const std::vector<SReplayFrame>& aFirst, const std::vector<SReplayFrame>& aSecond)
{
    // Times are compared exactly, with no tolerance. Lists of 5 and 3 frames that agree on the
    // first 3 give -1.
    const size_t nCount = std::min(aFirst.size(), aSecond.size());
    for (size_t i = 0; i < nCount; ++i)
        if (aFirst[i].m_dFrameTime != aSecond[i].m_dFrameTime || aFirst[i].m_nWorld != aSecond[i].m_nWorld ||
            aFirst[i].m_nSeed != aSecond[i].m_nSeed)
            return static_cast<int>(i);
    return -1;
}

void PlayBackFirstSession(CTestSettingsFolder& settings)
{
    settings.SetBool("Debug/AutoLog/Record", false);
    settings.SetBool("Debug/AutoLog/Play", true);
    settings.SetInt("Debug/AutoLog/PlaySession", 0);
}
