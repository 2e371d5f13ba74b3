/*
 * Records a session's input frame by frame into a log file and feeds it back later, so that the
 * game runs the same way again. One frame buffer serves both directions: the Record methods fill
 * it and WriteFrame appends it to the file, while ReadFrame loads it and the GetNext methods hand
 * out its items. The state decides which of these do anything; calls in the wrong state return
 * without effect. Random numbers are seeded from the session's start time, and CheckSeed must run
 * after a played frame but before ReadFrame replaces the buffer. Settings are answered from the
 * snapshot in the session's header from SeekSession until the log is closed.
 */
#include "app/AutoLog.h"

#include "app/CApp.h"
#include "app/FrameTime.h"
#include "core/CConsole.h"
#include "core/Random.h"
#include "platform/FileIo.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Settings that name files or folders: a shared log must never redirect them.
const char* const PATH_KEYS[] = {"Debug/AutoLog/Logfile", "Installation/Destination",
                                 "Graphics/Capture/Codec", "Language"};
// These limits hold both when a snapshot is taken and, for texts, when a value is read back from a
// log, which may come from elsewhere.
constexpr size_t MAX_SNAPSHOT_TEXT = 2048;
constexpr size_t MAX_SNAPSHOT_NAME = 1024;
// The root counts as depth 0, so keys down to depth 32 are filled; a deeper one is stored empty.
constexpr int MAX_SNAPSHOT_DEPTH = 32;

// The key in the "A/B/C" form without empty components.
std::string NormalizeKey(const char* pszKey)
{
    // "/A//B\" becomes "A/B": the leading slash is dropped because nothing precedes it, the
    // doubled one because the output already ends in a slash, and the last one is removed after
    // the loop. IsPathKey relies on this single form to recognise a path key however it was
    // spelled.
    std::string sOut;
    for (const char* p = pszKey; *p; ++p)
    {
        if (*p == '/' || *p == '\\')
        {
            if (!sOut.empty() && sOut.back() != '/')
                sOut += '/';
        }
        else
            sOut += *p;
    }
    if (!sOut.empty() && sOut.back() == '/')
        sOut.pop_back();
    return sOut;
}

bool IsPathKey(const std::string& sKey)
{
    // The comparison ignores case, since a key may be written in any case by its caller.
    for (const char* pszPathKey : PATH_KEYS)
        if (strcasecmp(sKey.c_str(), pszPathKey) == 0)
            return true;
    return false;
}

// A text the snapshot's line form can carry: no line breaks, no quotes, no control characters.
bool IsLineSafe(std::string_view s, bool bName)
{
    for (char c : s)
    {
        // Through a signed char, bytes from 0x80 up would be negative and fail the test below
        // 0x20; as unsigned they pass, so accented letters survive.
        const unsigned char u = static_cast<unsigned char>(c);
        // A name may not hold a space either, a text may.
        if (u < 0x20 || u == 0x7F || c == '"' || (bName && c == ' '))
            return false;
    }
    return true;
}

// The random seed of a session: its start time in seconds, so the recording and each playback
// begin from the same random sequence.
uint32_t SeedFromTime(const AutoLogTime& t)
{
    // Days since 1970-01-01 of the civil date.
    const int y = t.m_nYear - (t.m_nMonth <= 2 ? 1 : 0);
    // Years are counted from March so that the leap day falls at the end, and grouped in eras of
    // 400 years, which always have 146097 days. The correction by 399 makes the division round
    // down for negative years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = static_cast<unsigned>((t.m_nMonth + 9) % 12);
    const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(t.m_nDay) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 March 2000, era is 5 and yoe, mp, doy and doe are all 0, so the result is 5 * 146097 -
    // 719468 = 11017 days since 1970.
    const int64_t nDays = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
    // The local time is used as it stands, without a time zone, so a log gives the same seed on a
    // machine in another zone.
    return static_cast<uint32_t>(nDays * 86400 + t.m_nHour * 3600 + t.m_nMinute * 60 + t.m_nSecond);
}

// An error reads as size 0, the same as an empty file.
uint64_t FileSize(int nFd)
{
    struct stat st = {};
    return fstat(nFd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void DrawStatusText(uint32_t dwColor, const char* pszText)
{
    if (g_pApp && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->DrawDebugText(0, 54, dwColor, pszText);
}
} // namespace

bool AutoLog::CSnapshotSettings::IsPlayingBack() const
{
    // Includes ENDED, unlike AutoLog::IsPlayingBack: once the recorded input has run out, the game
    // keeps the settings it was played with instead of switching to the real ones in mid-session.
    return m_pLog->m_nState == PLAYING || m_pLog->m_nState == ENDED;
}

bool AutoLog::CSnapshotSettings::GetBool(const char* pszKey, bool& bValue) const
{
    return m_pLog->GetSnapshotBool(pszKey, bValue);
}

bool AutoLog::CSnapshotSettings::GetString(const char* pszKey, CStr& strValue) const
{
    return m_pLog->GetSnapshotString(pszKey, strValue);
}

AutoLog::AutoLog()
    : m_nFd(-1), m_pCurrent(nullptr), m_nReadPos(0), m_nMessageIndex(0), m_nInputEventIndex(0),
      m_nState(IDLE), m_nDesyncs(0), m_bCursorTaken(false), m_pSettings(nullptr), m_pConsole(nullptr),
      m_SnapshotSettings(this)
{
}

AutoLog::~AutoLog()
{
    // Finishes a running recording first. The settings store must then let go of
    // m_SnapshotSettings, which is a member and dies with this object.
    Close();
    if (m_pSettings)
        m_pSettings->SetPlayback(nullptr);
}

void AutoLog::Init(CSettings* pSettings)
{
    // Kept even when no recording or playback is asked for, because the console can start playback
    // later and needs the settings link.
    m_pSettings = pSettings;
    if (!pSettings)
        return;
    pSettings->SetPlayback(&m_SnapshotSettings);
    const bool bRecord = pSettings->GetBool("Debug/AutoLog/Record", false);
    const bool bPlay = pSettings->GetBool("Debug/AutoLog/Play", false);
    const int nPlaySession = pSettings->GetInt("Debug/AutoLog/PlaySession", -1);
    if (!bRecord && !bPlay)
        return;
    const CStr strLog = pSettings->GetString("Debug/AutoLog/Logfile", "Auto.log");
    if (OpenLog(strLog.GetString()))
    {
        // Playback wins over recording: with both switched on, a log that has sessions is played,
        // and an empty one leaves the state IDLE so that recording starts. A PlaySession out of
        // range, such as the default -1, selects the last session.
        if (bPlay && !m_aSessions.empty())
            SeekSession(nPlaySession >= 0 && nPlaySession < GetSessionCount() ? nPlaySession
                                                                              : GetSessionCount() - 1);
        if (bRecord && m_nState == IDLE)
            StartRecording();
    }
    else if (strcasecmp(strLog.GetString(), "Auto.log") != 0)
        OpenLog("Auto.log");
}

bool AutoLog::OpenLog(const char* pszPath)
{
    // The old log is closed before the new path is even looked at, so a failed call leaves no log
    // open.
    Close();
    if (!pszPath || !*pszPath)
        return false;
    // A missing file is created, so a first recording needs no preparation. It is opened for
    // writing as well because sessions are appended and unfinished ones rewritten.
    const int nFd = Platform::OpenDescriptor(pszPath, O_RDWR | O_CREAT | O_CLOEXEC);
    if (nFd < 0)
        return false;
    const uint64_t nSize = FileSize(nFd);
    std::vector<uint8_t> aData(static_cast<size_t>(nSize));
    std::vector<size_t> aUnfinished;
    std::string sError;
    if (!Platform::ReadAllAt(nFd, aData.data(), aData.size(), 0) ||
        !ParseAutoLog(aData.data(), aData.size(), m_aSessions, aUnfinished, sError))
    {
        std::fprintf(stderr, "AutoLog: %s: %s\n", pszPath, sError.empty() ? "cannot read" : sError.c_str());
        // A failed parse may have filled part of the list; it must not outlive the descriptor it
        // belongs to.
        m_aSessions.clear();
        close(nFd);
        return false;
    }
    // Must be set before the loop, since FinishSession reads and writes through it.
    m_nFd = nFd;
    // A session the recording program never finished: it crashed. Mark it so and close it off.
    for (size_t nIndex : aUnfinished)
        FinishSession(*m_aSessions[nIndex], AUTOLOG_CRASHED);
    return true;
}

void AutoLog::Close()
{
    // The session being recorded is the last in the list, as StartRecording puts it there. It has
    // to be finished while the descriptor is still open.
    if (m_nState == RECORDING && !m_aSessions.empty())
        FinishSession(*m_aSessions.back(), AUTOLOG_NOT_CRASHED);
    if (m_nFd >= 0)
        close(m_nFd);
    m_nFd = -1;
    m_aSessions.clear();
    // Pointed into the list just cleared. Values from FindSnapshotValue become invalid here too.
    m_pCurrent = nullptr;
    m_Frame = AutoLogFrame();
    m_nState = IDLE;
}

bool AutoLog::FinishSession(AutoLogSession& session, int32_t nCrashState)
{
    const uint64_t nSize = FileSize(m_nFd);
    // The first test keeps the subtraction from wrapping around; the second keeps the length
    // within the header's signed 32-bit field.
    if (nSize < session.m_nDataStart || nSize - session.m_nDataStart > static_cast<uint64_t>(INT32_MAX))
        return false;
    // The frames are read into memory before anything is written, because the new header can
    // differ in length and overwrite their beginning.
    std::vector<uint8_t> aData(static_cast<size_t>(nSize - session.m_nDataStart));
    if (!Platform::ReadAllAt(m_nFd, aData.data(), aData.size(), session.m_nDataStart))
        return false;
    session.m_nCrashState = nCrashState;
    session.m_nDataLength = static_cast<int32_t>(aData.size());
    const std::string sHeader = WriteAutoLogHeader(session);
    const std::string sTail = std::string("\r\n") + AUTOLOG_CUT_BELOW + "\r\n";
    uint64_t nOffset = session.m_nStart;
    bool bOk = Platform::WriteAllAt(m_nFd, sHeader.data(), sHeader.size(), nOffset);
    nOffset += sHeader.size();
    // The data moves with the header: if a header at offset 1000 shrinks from 500 to 498 bytes,
    // the frames start at 1498 instead of 1500. Later reads depend on this new start.
    session.m_nDataStart = nOffset;
    // Once a write fails the following ones are skipped, and the file is not cut.
    bOk = bOk && Platform::WriteAllAt(m_nFd, aData.data(), aData.size(), nOffset);
    nOffset += aData.size();
    bOk = bOk && Platform::WriteAllAt(m_nFd, sTail.data(), sTail.size(), nOffset);
    nOffset += sTail.size();
    // The rewritten header may be shorter than the old one: nothing may remain after the cut line.
    bOk = bOk && ftruncate(m_nFd, static_cast<off_t>(nOffset)) == 0;
    return bOk;
}

// Fills the key depth first, subkeys before values. It returns quietly without a registry, which
// leaves an empty snapshot.
void AutoLog::TakeSnapshot(AutoLogRegKey& key, int nDepth) const
{
    Platform::CRegistry* pRegistry = m_pSettings ? m_pSettings->GetRegistry() : nullptr;
    if (!pRegistry || nDepth > MAX_SNAPSHOT_DEPTH)
        return;
    std::vector<std::string> aNames;
    if (pRegistry->EnumKeys(key.m_sPath, aNames))
    {
        for (const std::string& sName : aNames)
        {
            // A subkey with an unfit name is left out together with everything below it.
            if (sName.size() > MAX_SNAPSHOT_NAME || !IsLineSafe(sName, true))
                continue;
            auto pChild = std::make_unique<AutoLogRegKey>();
            pChild->m_sPath = key.m_sPath + "\\" + sName;
            TakeSnapshot(*pChild, nDepth + 1);
            key.m_aSubkeys.push_back(std::move(pChild));
        }
    }
    std::vector<Platform::SRegValue> aValues;
    if (!pRegistry->EnumValues(key.m_sPath, aValues))
        return;
    for (const Platform::SRegValue& reg : aValues)
    {
        // Values the line form cannot carry would make the whole log unreadable: leave them out.
        if (reg.m_sName.size() > MAX_SNAPSHOT_NAME || !IsLineSafe(reg.m_sName, true) || reg.m_sName.empty())
            continue;
        AutoLogRegValue value;
        value.m_sName = reg.m_sName;
        value.m_nType = reg.m_nType;
        // A number must have exactly 4 bytes; one of another size falls through to the last branch
        // and is left out, like the other value types.
        if (reg.m_nType == Platform::REG_DWORD && reg.m_aData.size() == 4)
            std::memcpy(&value.m_nNumber, reg.m_aData.data(), 4);
        else if (reg.m_nType == Platform::REG_SZ)
        {
            // Stored text may or may not include its terminating zero; strnlen stops at the zero
            // or at the end of the data, whichever comes first.
            value.m_sText.assign(
                reinterpret_cast<const char*>(reg.m_aData.data()),
                strnlen(reinterpret_cast<const char*>(reg.m_aData.data()), reg.m_aData.size()));
            if (value.m_sText.size() > MAX_SNAPSHOT_TEXT || !IsLineSafe(value.m_sText, false))
                continue;
        }
        else
            continue;
        key.m_aValues.push_back(std::move(value));
    }
}

bool AutoLog::StartRecording()
{
    // Needs an open log and no session in progress; a playback that has ended must be closed
    // first.
    if (m_nState != IDLE || m_nFd < 0)
        return false;
    auto pSession = std::make_unique<AutoLogSession>();
    const Platform::SLocalTime now = Platform::GetLocalTime();
    pSession->m_Time = {now.m_nYear, now.m_nMonth,  now.m_nDay,   now.m_nDayOfWeek,
                        now.m_nHour, now.m_nMinute, now.m_nSecond};
    pSession->m_sComputer = Platform::GetComputerName().substr(0, 16);
    // The name goes into the text header, so one with characters the header cannot carry is
    // replaced as a whole.
    if (!IsLineSafe(pSession->m_sComputer, false))
        pSession->m_sComputer = "?";
    pSession->m_sConfiguration = "RETAIL";
    pSession->m_sPerson = "<nobody>";
    pSession->m_Snapshot.m_sPath = m_pSettings ? m_pSettings->GetRoot().GetString() : "";
    TakeSnapshot(pSession->m_Snapshot, 0);
    // Neither the outcome nor the length is known yet. FinishSession writes both when the
    // recording stops, or at the next OpenLog if the program never got that far.
    pSession->m_nCrashState = AUTOLOG_UNKNOWN;
    pSession->m_nDataLength = -1;
    // The new session goes behind everything already in the log.
    pSession->m_nStart = FileSize(m_nFd);
    const std::string sHeader = WriteAutoLogHeader(*pSession);
    // The session joins the list only after its header is on disk, so a failure here leaves list
    // and state as they were.
    if (!Platform::WriteAllAt(m_nFd, sHeader.data(), sHeader.size(), pSession->m_nStart))
        return false;
    pSession->m_nDataStart = pSession->m_nStart + sHeader.size();
    // The same seed SeekSession sets, which is what lets both runs draw the same numbers.
    SetRandomSeed(SeedFromTime(pSession->m_Time));
    m_Frame = AutoLogFrame();
    m_bCursorTaken = false;
    m_aSessions.push_back(std::move(pSession));
    m_nState = RECORDING;
    return true;
}

void AutoLog::TakeRealCursor()
{
    // Without a window the cursor counts as 0, 0.
    int nX = 0, nY = 0;
    if (g_pApp && g_pApp->m_pWindow)
        g_pApp->m_pWindow->GetCursorPos(nX, nY);
    m_Frame.m_nCursorX = nX;
    m_Frame.m_nCursorY = nY;
    m_bCursorTaken = true;
}

void AutoLog::GetCursorPos(int& nX, int& nY)
{
    // Taken when the frame first asks, after the pump took the motion that came before the frame.
    // Taken when the last frame was written it would miss that motion, and the device cursor, which
    // the frame places at the game's cursor, would pull the pointer back to where it was.
    if (m_nState == RECORDING && !m_bCursorTaken)
        TakeRealCursor();
    // A recording game gets the stored position rather than the live one, so it acts on the very
    // values that are written to the log.
    if (m_nState == RECORDING || m_nState == PLAYING)
    {
        nX = m_Frame.m_nCursorX;
        nY = m_Frame.m_nCursorY;
        return;
    }
    nX = nY = 0;
    if (g_pApp && g_pApp->m_pWindow)
        g_pApp->m_pWindow->GetCursorPos(nX, nY);
}

void AutoLog::RecordMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam)
{
    if (m_nState == RECORDING)
        m_Frame.m_aMessages.push_back({nMessage, nWParam, nLParam});
}

void AutoLog::RecordInputEvent(uint8_t nDevice, int32_t nOffset, int32_t nData)
{
    // The record's fields are in the order offset, device, data, unlike the parameters.
    if (m_nState == RECORDING && m_Frame.m_aInputEvents.size() < MAX_INPUT_EVENTS)
        m_Frame.m_aInputEvents.push_back({nOffset, nDevice, nData});
}

bool AutoLog::GetNextInputEvent(uint8_t& nDevice, int32_t& nOffset, int32_t& nData)
{
    // False means the frame's items are used up, not that playback is over; the next ReadFrame
    // starts the index at 0 again.
    if (m_nState != PLAYING || m_nInputEventIndex >= m_Frame.m_aInputEvents.size())
        return false;
    const AutoLogInputEvent& event = m_Frame.m_aInputEvents[m_nInputEventIndex++];
    nDevice = event.m_nDevice;
    nOffset = event.m_nOffset;
    nData = event.m_nData;
    return true;
}

void AutoLog::RecordLightmapStep(int32_t nChecks)
{
    // A lightmap step travels as an ordinary input item with its own device number, and so counts
    // towards MAX_INPUT_EVENTS.
    RecordInputEvent(AUTOLOG_LIGHTMAP_STEP, std::max(nChecks, 0), 0);
}

bool AutoLog::GetLightmapStepLimit(int32_t& nChecks) const
{
    if (m_nState != PLAYING)
        return false;
    nChecks = INT32_MAX;
    // Searches the whole frame without moving m_nInputEventIndex, so it can be called before,
    // between or after the calls to GetNextInputEvent. The first step found decides.
    for (const AutoLogInputEvent& event : m_Frame.m_aInputEvents)
        if (event.m_nDevice == AUTOLOG_LIGHTMAP_STEP)
        {
            nChecks = std::max(event.m_nOffset, 0);
            break;
        }
    return true;
}

void AutoLog::WriteFrame()
{
    if (m_nState != RECORDING)
        return;
    // Held to what the reader plays, so that the recorder never writes a log it would refuse (the
    // loop never measures outside it on the millisecond clock; the counter could, in theory).
    if (!m_bCursorTaken)
        TakeRealCursor();
    m_Frame.m_dFrameTime =
        std::clamp(g_pApp ? g_pApp->m_dFrameTime : MIN_FRAME_TIME, MIN_FRAME_TIME, MAX_MEASURED_FRAME_TIME);
    // Taken after the frame's work, as CheckSeed compares it with the seed at the same point of
    // the played frame.
    m_Frame.m_nSeed = static_cast<int32_t>(GetRandomSeed());
    const std::vector<uint8_t> aRecord = WriteAutoLogFrame(m_Frame);
    // The lists are emptied as soon as the record is built, so the next frame starts without old
    // items.
    m_Frame.m_aMessages.clear();
    m_Frame.m_aInputEvents.clear();
    // Appends at the present end of the file, so the frames written so far survive if the program
    // stops abruptly.
    if (!Platform::WriteAllAt(m_nFd, aRecord.data(), aRecord.size(), FileSize(m_nFd)))
    {
        std::fprintf(stderr, "AutoLog: cannot write a frame; the recording stops\n");
        Close();
        return;
    }
    // Lets the next frame take the pointer anew when it first asks.
    m_bCursorTaken = false;
    DrawStatusText(0xFFFF0000, "Recording log");
}

void AutoLog::SeekSession(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSessionCount())
        return;
    // Points into the session list, which must not be cleared while playback runs; Close resets
    // both together.
    m_pCurrent = m_aSessions[static_cast<size_t>(nIndex)].get();
    m_nReadPos = m_pCurrent->m_nDataStart;
    // The frame stays empty until ReadFrame loads the first record.
    m_Frame = AutoLogFrame();
    m_nMessageIndex = 0;
    m_nInputEventIndex = 0;
    SetRandomSeed(SeedFromTime(m_pCurrent->m_Time));
    m_nState = PLAYING;
}

void AutoLog::ReadFrame()
{
    if (m_nState != PLAYING || !m_pCurrent)
        return;
    const uint64_t nEnd = m_pCurrent->m_nDataStart + static_cast<uint64_t>(m_pCurrent->m_nDataLength);
    // The real Escape key ends playback. The state then goes to ENDED, while the log and its
    // snapshot remain open.
    if (Platform::IsKeyDown(Platform::VK_ESCAPE) || m_nReadPos >= nEnd)
    {
        m_nState = ENDED;
        return;
    }
    const uint64_t nLeft = nEnd - m_nReadPos;
    int32_t nLength = 0;
    std::vector<uint8_t> aRecord;
    size_t nUsed = 0;
    // A record is a 4-byte length followed by that many bytes. With 100 bytes left, a length up to
    // 96 is accepted; a negative or larger one ends playback before any memory is set aside for
    // it.
    if (nLeft < 4 || !Platform::ReadAllAt(m_nFd, &nLength, 4, m_nReadPos) || nLength < 0 ||
        static_cast<uint64_t>(nLength) > nLeft - 4)
    {
        m_nState = ENDED;
        return;
    }
    aRecord.resize(4 + static_cast<size_t>(nLength));
    if (!Platform::ReadAllAt(m_nFd, aRecord.data(), aRecord.size(), m_nReadPos) ||
        !ReadAutoLogFrame(aRecord.data(), aRecord.size(), m_Frame, nUsed))
    {
        m_nState = ENDED;
        return;
    }
    // Advances by what the parser really used and not by the stored length.
    m_nReadPos += nUsed;
    m_nMessageIndex = 0;
    m_nInputEventIndex = 0;
    const AutoLogTime& t = m_pCurrent->m_Time;
    DrawStatusText(0xFF00FF00,
                   FormatString("Playing log of %i/%i, %i:%i, %s, %s, %s, %s", t.m_nMonth, t.m_nDay,
                                t.m_nHour, t.m_nMinute, m_pCurrent->m_sComputer.c_str(),
                                m_pCurrent->m_sConfiguration.c_str(), m_pCurrent->m_sPerson.c_str(),
                                m_pCurrent->m_nCrashState == AUTOLOG_CRASHED ? "crashed" : "not crashed")
                       .c_str());
}

void AutoLog::CheckSeed()
{
    if (m_nState != PLAYING)
        return;
    // A difference means the game has drawn random numbers differently from the recording, so from
    // this frame on the two may drift apart.
    if (static_cast<int32_t>(GetRandomSeed()) != m_Frame.m_nSeed)
    {
        // Counts over the recorder's whole life; starting another session does not reset it.
        ++m_nDesyncs;
        std::fputs("AutoLog playback desynchronized: rand seed\n", stderr);
    }
}

bool AutoLog::GetNextMessage(uint32_t& nMessage, uint32_t& nWParam, int32_t& nLParam)
{
    if (m_nState != PLAYING || m_nMessageIndex >= m_Frame.m_aMessages.size())
        return false;
    const AutoLogMessage& msg = m_Frame.m_aMessages[m_nMessageIndex++];
    nMessage = msg.m_nMessage;
    nWParam = msg.m_nWParam;
    nLParam = msg.m_nLParam;
    return true;
}

const AutoLogRegValue* AutoLog::FindSnapshotValue(const char* pszKey) const
{
    // A snapshot is in use only from SeekSession on; while recording, lookups find nothing.
    if (!m_pCurrent || !pszKey || (m_nState != PLAYING && m_nState != ENDED))
        return nullptr;
    const std::string sKey = NormalizeKey(pszKey);
    // A refused path key looks like a missing one to the caller.
    if (sKey.empty() || IsPathKey(sKey))
        return nullptr;
    const AutoLogRegKey* pKey = &m_pCurrent->m_Snapshot;
    size_t nStart = 0;
    for (;;)
    {
        // For "Graphics/ScreenWidth" the first pass finds the slash at 8 and steps into subkey
        // "Graphics"; the second finds none and looks up "ScreenWidth" as a value there. A key
        // without a slash is a value of the root.
        const size_t nSlash = sKey.find('/', nStart);
        if (nSlash == std::string::npos)
            return pKey->FindValue(std::string_view(sKey).substr(nStart));
        pKey = pKey->FindSubkey(std::string_view(sKey).substr(nStart, nSlash - nStart));
        if (!pKey)
            return nullptr;
        nStart = nSlash + 1;
    }
}

bool AutoLog::GetSnapshotBool(const char* pszKey, bool& bValue) const
{
    const AutoLogRegValue* pValue = FindSnapshotValue(pszKey);
    // A text is never converted to a bool, whereas GetSnapshotString does turn a number into text.
    if (!pValue || pValue->m_nType != Platform::REG_DWORD)
        return false;
    bValue = pValue->m_nNumber != 0;
    return true;
}

bool AutoLog::GetSnapshotString(const char* pszKey, CStr& strValue) const
{
    const AutoLogRegValue* pValue = FindSnapshotValue(pszKey);
    if (!pValue)
        return false;
    if (pValue->m_nType == Platform::REG_DWORD)
    {
        // A stored 1024 is answered as "1024".
        strValue = FormatString("%d", pValue->m_nNumber).c_str();
        return true;
    }
    // The text comes from the log file, so it is held to the same limits as when a snapshot is
    // taken.
    if (pValue->m_sText.size() > MAX_SNAPSHOT_TEXT || !IsLineSafe(pValue->m_sText, false))
        return false;
    strValue = pValue->m_sText.c_str();
    return true;
}

void AutoLog::Print(const char* pszText) const
{
    // Silent until RegisterConsoleCommands has supplied a console.
    if (m_pConsole)
        m_pConsole->Print(pszText);
}

void AutoLog::ListLog() const
{
    if (m_nFd < 0)
    {
        Print("Can't. Use OpenLog first.\n");
        return;
    }
    Print(" ID   Date/Time   Computer  Config  Person Crashed\n");
    Print("--------------------------------------------------\n");
    for (size_t i = 0; i < m_aSessions.size(); ++i)
    {
        const AutoLogSession& s = *m_aSessions[i];
        // The precision in formats such as %10.10s cuts long names so that the columns stay
        // aligned.
        Print(FormatString("%3i %2i/%2i %2i:%2i %10.10s %7.7s %7.7s %3.3s\n", static_cast<int>(i),
                           s.m_Time.m_nMonth, s.m_Time.m_nDay, s.m_Time.m_nHour, s.m_Time.m_nMinute,
                           s.m_sComputer.c_str(), s.m_sConfiguration.c_str(), s.m_sPerson.c_str(),
                           s.m_nCrashState == AUTOLOG_CRASHED ? "yes" : "no")
                  .c_str());
    }
}

void AutoLog::RegisterConsoleCommands(CConsole* pConsole)
{
    m_pConsole = pConsole;
    if (!pConsole)
        return;
    // The console gets this object as the handlers' context, so the recorder must exist whenever a
    // command can run.
    pConsole->AddCommand("StopRecording", OnStopRecording, this, true);
    pConsole->AddEntry(CONSOLE_STRING, "OpenLog", SConsoleValue(""), OnOpenLog, false, SConsoleValue(),
                       SConsoleValue(), this, true);
    pConsole->AddCommand("ListLog", OnListLog, this, true);
    pConsole->AddEntry(CONSOLE_INT, "PlaySession", SConsoleValue(-1), OnPlaySession, false, SConsoleValue(),
                       SConsoleValue(), this, true);
}

void AutoLog::OnStopRecording(void*, void* pContext)
{
    AutoLog* pLog = static_cast<AutoLog*>(pContext);
    if (pLog->m_nState == RECORDING)
    {
        pLog->Print("Okay.\n");
        pLog->Close();
    }
    else
        pLog->Print("But I'm not!\n");
}

void AutoLog::OnOpenLog(void* pValue, void* pContext)
{
    AutoLog* pLog = static_cast<AutoLog*>(pContext);
    // A string variable arrives as the address of its text pointer, a number as the address of its
    // value.
    const char* pszPath = pValue ? *static_cast<char**>(pValue) : nullptr;
    // Playback blocks the command, but a running recording does not: OpenLog closes the old log,
    // which finishes that recording first.
    if (pLog->m_nState == PLAYING)
    {
        pLog->Print("Can't. Stop playback first.\n");
        return;
    }
    if (pLog->OpenLog(pszPath))
        pLog->ListLog();
    else
        pLog->Print(FormatString("Can't open %s.\n", pszPath ? pszPath : "").c_str());
}

void AutoLog::OnListLog(void*, void* pContext)
{
    static_cast<AutoLog*>(pContext)->ListLog();
}

void AutoLog::OnPlaySession(void* pValue, void* pContext)
{
    AutoLog* pLog = static_cast<AutoLog*>(pContext);
    const int nIndex = pValue ? *static_cast<int32_t*>(pValue) : -1;
    // A playback that has ended does not block, so sessions can be played one after another from
    // the same log.
    if (pLog->m_nState == RECORDING || pLog->m_nState == PLAYING)
        pLog->Print("Can't. Stop recording/playback first.\n");
    else if (pLog->m_nFd < 0)
        pLog->Print("Can't. Use OpenLog first.\n");
    else if (nIndex >= 0 && nIndex < pLog->GetSessionCount())
    {
        pLog->SeekSession(nIndex);
        // Loads the first frame at once, so the game does not run a frame on the empty buffer
        // SeekSession leaves.
        pLog->ReadFrame();
    }
    else
        pLog->Print("Wrong session index. Use ListSessions.\n");
}
