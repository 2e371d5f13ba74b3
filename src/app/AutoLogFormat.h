#pragma once

// The input recorder's log file ("Auto.log"): any number of sessions one after another, each a text
// header with a snapshot of the settings tree, then binary frame records, then a cut line. Text
// lines end with CR LF.
//
// Logs are shared between people, so everything here treats the file as outside input: every
// line and token is bounded, sizes are computed in 64 bits, and any mismatch fails the parse
// without touching memory outside the buffer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* AUTOLOG_CUT_ABOVE =
    "-----------------------------(cut above this line)------------------------------";
constexpr const char* AUTOLOG_CUT_BELOW =
    "_____________________________(cut below this line)______________________________";
constexpr const char* AUTOLOG_DATA_FOLLOWS = "-----logged data follows-----";

// Crash states of a session.
constexpr int32_t AUTOLOG_CRASHED = 0;
constexpr int32_t AUTOLOG_NOT_CRASHED = 1;
constexpr int32_t AUTOLOG_UNKNOWN = 2;

struct AutoLogRegValue
{
    std::string m_sName;
    uint32_t m_nType = 0; // 4 a 32-bit number, 1 a text
    int32_t m_nNumber = 0;
    std::string m_sText;
};

struct AutoLogRegKey
{
    std::string m_sPath; // full path, '\'-separated
    std::vector<AutoLogRegValue> m_aValues;
    std::vector<std::unique_ptr<AutoLogRegKey>> m_aSubkeys;

    // The direct subkey that a component of a setting's key selects, case ignored: the one whose own
    // name (the path after this key's path and '\') is the component, else the first whose name
    // begins with it; null when there is none. The whole name comes first because the snapshot
    // keeps keys in the order they were made: "DebugX" made before "Debug" would otherwise answer
    // every "Debug/..." setting. An empty component selects nothing.
    const AutoLogRegKey* FindSubkey(std::string_view sName) const;
    const AutoLogRegValue* FindValue(std::string_view sName) const;
};

struct AutoLogTime
{
    int m_nYear = 0, m_nMonth = 1, m_nDay = 1, m_nDayOfWeek = 0;
    int m_nHour = 0, m_nMinute = 0, m_nSecond = 0;
};

struct AutoLogSession
{
    AutoLogTime m_Time;
    std::string m_sComputer;
    std::string m_sConfiguration;
    std::string m_sPerson;
    AutoLogRegKey m_Snapshot;
    uint64_t m_nStart = 0; // file offset of the session's first line
    int32_t m_nDataLength = -1;
    int32_t m_nCrashState = AUTOLOG_UNKNOWN;
    uint64_t m_nDataStart = 0; // file offset of the first frame record
};

struct AutoLogMessage
{
    uint32_t m_nMessage;
    uint32_t m_nWParam;
    int32_t m_nLParam;
};

// An item an input device gave during the frame: the object's offset, the device's place in the
// input manager's list and the item's data. Stored packed, 9 bytes. The device numbers from
// AUTOLOG_LIGHTMAP_STEP up are the recorder's own marks: 255 a device acquired anew or refused for
// want of the focus (the input manager's), 254 where the frame's lightmap step found its budget
// spent (the look at the clock's number in the offset).
constexpr uint8_t AUTOLOG_LIGHTMAP_STEP = 0xFE;
struct AutoLogInputEvent
{
    int32_t m_nOffset;
    uint8_t m_nDevice;
    int32_t m_nData;
};

struct AutoLogFrame
{
    double m_dFrameTime = 0.0;
    int32_t m_nSeed = 0;
    int32_t m_nCursorX = 0;
    int32_t m_nCursorY = 0;
    std::vector<AutoLogInputEvent> m_aInputEvents;
    std::vector<AutoLogMessage> m_aMessages;
};

// The header text of a session up to and including the data length (items written by the
// recorder at the start of a session and again when it is finished).
std::string WriteAutoLogHeader(const AutoLogSession& session);
// The snapshot blocks of a key and its subkeys, depth first, and the final empty line.
std::string WriteAutoLogSnapshot(const AutoLogRegKey& root);
// A frame record as stored (the length field first).
std::vector<uint8_t> WriteAutoLogFrame(const AutoLogFrame& frame);

// Parses the sessions of a whole log. Sessions left with data length -1 (the recording program
// ended without finishing) are reported in aUnfinished and get their data length from what
// follows them; they are otherwise complete. Every frame record is read as well: a frame time that
// is not playable or a message the recorder never keeps refuses the log, while a damaged record
// only ends its session's playback there (a crash can cut the last record short). False at the
// first mismatch, with a reason.
bool ParseAutoLog(const uint8_t* pData, size_t nSize, std::vector<std::unique_ptr<AutoLogSession>>& aSessions,
                  std::vector<size_t>& aUnfinished, std::string& sError);

// A frame time the loop could have measured, and so one a playback may hand it: finite, from
// MIN_FRAME_TIME to MAX_MEASURED_FRAME_TIME (app/FrameTime.h). Anything else (NaN, a negative
// time, one beyond the loop's clock) would run the application clock and game time off.
bool IsPlayableFrameTime(double dTime);

// A window message the recorder keeps (key-down, system key-down, typed character), and so the only
// kinds a playback hands the window procedure: any other (a minimized window's size message, a
// close) would drive the program from a shared file, and a minimized game waits for messages.
bool IsRecordedMessageKind(uint32_t nMessage);

// Reads one frame record of at most nAvailable bytes; the bytes it took in nUsed. False for a
// record that does not fit, whose counts disagree with its length, whose frame time is not
// playable or that holds a message of a kind the recorder never keeps.
bool ReadAutoLogFrame(const uint8_t* pData, size_t nAvailable, AutoLogFrame& frame, size_t& nUsed);

const char* GetAutoLogWeekday(int nDay);
const char* GetAutoLogMonth(int nMonth);
