#pragma once

// The replay harness of the whole-run tests. A started game is run pass by pass on a clock the
// test moves, and every completed frame is noted: its frame time, a fingerprint of the world and
// the generator's seed. A test records one run with the recorder on ("Debug/AutoLog/Record"),
// starts a fresh application, turns the settings to playback (PlayBackFirstSession) and runs it
// again on a clock of another pace; the two lists of frames must then be the same, since only
// the recorded frame times may count.

#include <cstdint>
#include <functional>
#include <vector>

class CApp;
class CTestSettingsFolder;

struct SReplayFrame
{
    double m_dFrameTime;
    uint64_t m_nWorld;
    uint32_t m_nSeed;
};

class CReplayRun
{
public:
    // Before every pass, with the frames completed so far: what the test does in the game
    // (typing, orders, the camera). A frame completed by the hook itself is not noted. May be empty.
    std::function<void(int nFrame)> m_pfnBeforePass;
    // After a pass that completed a frame, with the new count, before the next pass. May be empty.
    std::function<void(int nFrame)> m_pfnAfterFrame;
    // The world's fingerprint noted with every frame.
    std::function<uint64_t()> m_pfnHash;

    // Runs passes of the started application until its loop ends or nMaxPasses have run; before
    // each pass the clock's counter moves on by pfnStep(nPass). The frames the passes completed.
    std::vector<SReplayFrame> Run(CApp& app, int64_t& nCounter, int nMaxPasses,
                                  const std::function<int64_t(int nPass)>& pfnStep) const;
};

// The first frame, of those both runs have, at which the frame time, the world or the seed
// differs; -1 when none does (the counts are the caller's to compare).
int FirstDifferentFrame(const std::vector<SReplayFrame>& aFirst, const std::vector<SReplayFrame>& aSecond);

// The recorder's settings turned from recording to playing back the log's first session.
void PlayBackFirstSession(CTestSettingsFolder& settings);
