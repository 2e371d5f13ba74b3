#pragma once

// A sound manager playing into memory: OpenAL Soft's loopback device renders what the sounds
// would send to the speakers, so tests can listen to it. The WAV files live in a private game
// folder made for the bed ("Data\Sounds\..."), which is the working folder for its life.
// Without the loopback extension the bed has no device (IsReady false) and tests skip.
// A bed whose device opens while no application runs answers as the game state (a fake host),
// so that positional sounds may have voices; a test that brings its own host keeps it.

#include "platform/TempFolder.h"
#include "support/FakeAppHost.h"
#include "support/TestSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSoundManager;

// 16-bit mono samples of a steady sine note.
std::vector<int16_t> MakeToneSamples(float fSeconds, uint32_t nRate, float fFrequency,
                                     float fAmplitude = 0.5f);

class CSoundTestBed
{
public:
    static constexpr uint32_t MIX_RATE = 44100;

    CSoundTestBed();
    ~CSoundTestBed();
    CSoundTestBed(const CSoundTestBed&) = delete;
    CSoundTestBed& operator=(const CSoundTestBed&) = delete;

    // Writes "Data\Sounds\" + the name (forward slashes) as a 16-bit mono WAV.
    void WriteWave(const std::string& sName, const std::vector<int16_t>& aSamples, uint32_t nRate) const;
    void WriteFile(const std::string& sName, const std::string& sBytes) const;

    // Opens the loopback device into the manager; false without the extension. A count of mono
    // sources above 0 asks the device for that many.
    bool OpenDevice(int nMonoSources = 0);
    bool IsReady() const;
    CSoundManager& Manager() { return *m_pManager; }

    // Renders the seconds of sound, every listed sound's update and then the manager's stepping
    // along in slices of 1/50 s, as a frame updates them. Returns the stereo frames (left, right
    // interleaved).
    std::vector<int16_t> Render(float fSeconds);
    // The root mean square of one channel (0 left, 1 right) of interleaved stereo; -1 both.
    static double Rms(const std::vector<int16_t>& aFrames, int nChannel = -1);
    // Upward zero crossings per second of the left channel (the pitch of a plain tone).
    static double CrossingsPerSecond(const std::vector<int16_t>& aFrames);

    // Sounds that Render updates at each slice, as their owners would each frame.
    std::vector<class CSound*> m_apUpdated;

private:
    CTempFolder m_Folder;
    CRunFromGameFolder m_Run;
    std::unique_ptr<CSoundManager> m_pManager;
    CFakeAppHost m_Host;
    bool m_bHostInstalled = false;
};
