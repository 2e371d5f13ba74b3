#pragma once

// The input recorder: records a playing session into a log file ("Auto.log" by default) and plays
// it back frame for frame. A recording stores per frame the frame time, the random seed after the
// frame, the input devices' items, the cursor and the key-down messages; each session starts with a
// snapshot of the whole settings tree. During playback the recorded frame times, items, cursor and
// keys replace the real ones, real key-downs are shut out and settings are answered from the
// snapshot.
//
// Playback only ever starts from a log the user named (the settings "Debug/AutoLog/*" or the
// console), and the snapshot is outside input: its values are checked like any file's, and the keys
// that name files or folders are always read from the real settings.
//
// Main thread only.

#include "app/AutoLogFormat.h"
#include "core/CSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CConsole;

class AutoLog
{
public:
    enum EState : int32_t
    {
        IDLE = 0,
        RECORDING = 1,
        PLAYING = 2,
        ENDED = 3,
    };

    AutoLog();
    virtual ~AutoLog();
    AutoLog(const AutoLog&) = delete;
    AutoLog& operator=(const AutoLog&) = delete;

    // The settings-driven start (Debug/AutoLog/Record, Play, PlaySession, Logfile). The store
    // answers from the snapshot while a recording plays; it must outlive the recorder.
    void Init(CSettings* pSettings);
    // The console commands "StopRecording", "OpenLog", "ListLog" and the variable "PlaySession".
    void RegisterConsoleCommands(CConsole* pConsole);

    bool OpenLog(const char* pszPath);
    // Finishes a recording (as not crashed), closes the log and forgets its sessions.
    void Close();
    bool StartRecording();
    void SeekSession(int nIndex);

    int GetState() const { return m_nState; }
    bool IsRecording() const { return m_nState == RECORDING; }
    bool IsPlayingBack() const { return m_nState == PLAYING; }
    bool IsLogOpen() const { return m_nFd >= 0; }
    int GetSessionCount() const { return static_cast<int>(m_aSessions.size()); }
    const AutoLogSession* GetSession(int nIndex) const
    {
        return m_aSessions[static_cast<size_t>(nIndex)].get();
    }
    // Seed mismatches seen during playback.
    int GetDesyncCount() const { return m_nDesyncs; }

    // Playback: the next recorded window message of the current frame not yet replayed.
    bool GetNextMessage(uint32_t& nMessage, uint32_t& nWParam, int32_t& nLParam);
    // Playback: the recorded frame time of the current frame.
    double GetRecordedFrameTime() const { return m_Frame.m_dFrameTime; }
    // The cursor: recorded while recording or playing, else the real one. A recording frame's
    // cursor is the real pointer as the frame first asks for it, kept for the rest of the frame.
    void GetCursorPos(int& nX, int& nY);
    // Recording: keeps a key message of the current frame.
    void RecordMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam);
    // Recording: keeps an input device's item of the current frame (at most MAX_INPUT_EVENTS a
    // frame; the devices' rings hold far fewer, so only a runaway caller loses any).
    static constexpr size_t MAX_INPUT_EVENTS = 65536;
    void RecordInputEvent(uint8_t nDevice, int32_t nOffset, int32_t nData);
    // Playback: the next recorded device item of the current frame not yet handed out.
    bool GetNextInputEvent(uint8_t& nDevice, int32_t& nOffset, int32_t& nData);
    // The lightmap step of the frame: how much of its work it does depends on the machine's speed,
    // and what it does reaches the game (the pieces it fades in are things of the world, and the
    // day clock waits for it). Recording keeps the look at the clock at which a step found its
    // budget spent; playback gives the frame's back, or INT32_MAX (never spent) when the recorded
    // step finished its work. False when no recording plays.
    void RecordLightmapStep(int32_t nChecks);
    bool GetLightmapStepLimit(int32_t& nChecks) const;
    // Recording: writes the completed frame's record.
    void WriteFrame();
    // Playback: reads the next frame record (ends the playback at the end of the data).
    void ReadFrame();
    // Playback, after a completed frame and before the next is read: a random seed that differs
    // from the recorded one is reported (counted and on stderr); the playback goes on.
    void CheckSeed();

    // Settings during playback: the snapshot's value of a key such as "Graphics/ScreenWidth"; false
    // when the snapshot lacks it, the value is unfit, or the key names a file or folder.
    bool GetSnapshotBool(const char* pszKey, bool& bValue) const;
    bool GetSnapshotString(const char* pszKey, CStr& strValue) const;

private:
    class CSnapshotSettings : public CSettingsPlayback
    {
    public:
        explicit CSnapshotSettings(const AutoLog* pLog) : m_pLog(pLog) {}
        bool IsPlayingBack() const override;
        bool GetBool(const char* pszKey, bool& bValue) const override;
        bool GetString(const char* pszKey, CStr& strValue) const override;

    private:
        const AutoLog* m_pLog;
    };

    const AutoLogRegValue* FindSnapshotValue(const char* pszKey) const;
    // Rewrites a session's header with its final crash state and length, then its data and the
    // cut line; the session is the last one of the file.
    bool FinishSession(AutoLogSession& session, int32_t nCrashState);
    void TakeSnapshot(AutoLogRegKey& key, int nDepth) const;
    void TakeRealCursor();
    void Print(const char* pszText) const;
    void ListLog() const;
    static void OnStopRecording(void* pValue, void* pContext);
    static void OnOpenLog(void* pValue, void* pContext);
    static void OnListLog(void* pValue, void* pContext);
    static void OnPlaySession(void* pValue, void* pContext);

    AutoLogFrame m_Frame;
    int m_nFd;
    std::vector<std::unique_ptr<AutoLogSession>> m_aSessions;
    AutoLogSession* m_pCurrent;
    uint64_t m_nReadPos;
    size_t m_nMessageIndex;
    size_t m_nInputEventIndex;
    int32_t m_nState;
    int m_nDesyncs;
    // Recording: the current frame's cursor was taken from the real pointer.
    bool m_bCursorTaken;
    CSettings* m_pSettings;
    CConsole* m_pConsole;
    CSnapshotSettings m_SnapshotSettings;
};
