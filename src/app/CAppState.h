#pragma once

#include "core/AppHost.h"

#include <cstdint>

class CBinaryFile;

// An application state: the game, the menu or the video. Each owns a clock and decides which
// managers are updated and drawn in its frames. Main thread only.
class CAppState : public CStateClock
{
public:
    explicit CAppState(bool b3D);
    virtual ~CAppState();
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;

    virtual void Update() = 0;
    virtual void Render() = 0;
    virtual void Reset();
    // A full switch passes (false, false); PushState enters with (temporary, false) and PopState
    // re-enters the old state with (false, resumed).
    virtual void Enter(bool bTemporary, bool bResumed);
    virtual void Leave(bool bTemporary, bool bSuspended);
    // The "AppContext" record of a saved game.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave);

    // One frame: reset request, one update, then the drawing (retried while the device is lost).
    void Frame();
    // Smooths and clamps the application's frame time and advances game time and day time.
    void AdvanceTime();
    // The processor time this state's updates have taken on the main thread so far, in
    // nanoseconds: the step alone, without the drawing and without other threads.
    int64_t GetUpdateCpuNanoseconds() const { return m_nUpdateCpuNanoseconds; }

protected:
    // Steps the states share: the music and the sound; the performance counters' two per-frame
    // steps; the cursor and the console drawn over everything else.
    static void UpdateAudio();
    static void RenderPerfCounters();
    static void RenderCursorAndConsole();

private:
    int64_t m_nUpdateCpuNanoseconds = 0;

    // Why the day time waits for the lighting this frame: 0 none, 1 lightmaps, 2 scheduled
    // morphs, 3 colour and light morphs.
    int GetDayTimePauseReason(double dNewDayTime) const;
    // Takes a stored history ring into this state's ring, keeping the newest entries that fit.
    void AdoptHistory(const double* pStored, int32_t nStoredSize, int32_t nStoredIndex, bool bStoredFull);
};
