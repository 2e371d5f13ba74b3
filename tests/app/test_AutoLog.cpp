// The input recorder's log: the session header and snapshot round trip, frame records, the repair
// of a session left open by a crash, the reader's refusals, the snapshot answers during playback
// and the console commands' texts.

#include "AppTestEnvironment.h"
#include "AutoLogTestSession.h"

#include "app/AutoLog.h"
#include "app/AutoLogFormat.h"
#include "core/CConsole.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The tests build a log in a std::string, where header text and binary frame records stand side by
// side; the parser takes unsigned bytes. Zero bytes inside the records are copied too, as the
// iterators go by the string's length.
std::vector<uint8_t> ToBytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Binary mode keeps each "\r\n" as it stands, so that a file can be compared byte for byte with
// the text built in memory. A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes at the end of the function, so the text is written
// out before the caller opens the log.
void WriteWhole(const std::string& sPath, const std::string& sText)
{
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out << sText;
}

// Builds a session whose snapshot has nested keys, an empty text, a negative number and two names
// with the same beginning. A value is its name, type, number and text; type 1 uses the text and
// type 4 the number, as in the Windows registry.
AutoLogSession MakeSession()
{
    // Year, month, day, weekday counted from Sunday as 0, hour, minute, second: the header shows
    // it as "Saturday, December 12, 2026 at 9:5.7".
    AutoLogSession session = MakeTestSession({2026, 12, 12, 6, 9, 5, 7});
    AutoLogRegKey& root = session.m_Snapshot;
    root.m_aValues.push_back({"PlayerName", 1, 0, "Ada"});
    auto pDebug = std::make_unique<AutoLogRegKey>();
    pDebug->m_sPath = root.m_sPath + "\\Debug";
    pDebug->m_aValues.push_back({"SkipMenu", 4, 1, ""});
    pDebug->m_aValues.push_back({"Empty", 1, 0, ""});
    auto pDebugX = std::make_unique<AutoLogRegKey>();
    pDebugX->m_sPath = root.m_sPath + "\\DebugX";
    pDebugX->m_aValues.push_back({"SkipMenu", 4, 0, ""});
    auto pDeep = std::make_unique<AutoLogRegKey>();
    pDeep->m_sPath = pDebug->m_sPath + "\\AutoLog";
    pDeep->m_aValues.push_back({"PlaySession", 4, -1, ""});
    pDeep->m_aValues.push_back({"Logfile", 1, 0, "/tmp/elsewhere.log"});
    // The inner key moves into its parent while pDebug still owns that parent; after pDebug itself
    // has moved into the root it is null.
    pDebug->m_aSubkeys.push_back(std::move(pDeep));
    // DebugX goes in ahead of Debug on purpose of the lookup tests: a search that took the first
    // name beginning with "Debug" would land on the wrong SkipMenu, 0 instead of 1.
    root.m_aSubkeys.push_back(std::move(pDebugX));
    root.m_aSubkeys.push_back(std::move(pDebug));
    auto pGraphics = std::make_unique<AutoLogRegKey>();
    pGraphics->m_sPath = root.m_sPath + "\\Graphics";
    pGraphics->m_aValues.push_back({"ScreenWidth", 1, 0, "1024"});
    root.m_aSubkeys.push_back(std::move(pGraphics));
    return session;
}

// A whole session: header, frames, cut line (or none for a session left open).
std::string MakeSessionText(AutoLogSession session, const std::vector<AutoLogFrame>& aFrames, bool bFinished)
{
    std::string sData;
    for (const AutoLogFrame& frame : aFrames)
    {
        const std::vector<uint8_t> a = WriteAutoLogFrame(frame);
        sData.append(a.begin(), a.end());
    }
    // The header carries the length, so it is set before the header is written. It counts the
    // frame records alone, not the line break and cut line after them: the two frames of
    // MakeFrames give 32 + 56 = 88. An open session has -1.
    session.m_nDataLength = bFinished ? static_cast<int32_t>(sData.size()) : -1;
    std::string sText = WriteAutoLogHeader(session) + sData;
    if (bFinished)
        sText += std::string("\r\n") + AUTOLOG_CUT_BELOW + "\r\n";
    return sText;
}

// Gives one frame without messages and one with two, so their records differ in size: 32 and 56
// bytes. The second also has a negative seed, and shares the first one's cursor.
std::vector<AutoLogFrame> MakeFrames()
{
    AutoLogFrame a;
    a.m_dFrameTime = 0.02;
    a.m_nSeed = 12345;
    a.m_nCursorX = 400;
    a.m_nCursorY = 300;
    AutoLogFrame b = a;
    b.m_dFrameTime = 0.031;
    b.m_nSeed = -7;
    b.m_aMessages = {{0x100, 0xC0, 0x290001}, {0x100, 0x44, 0x200001}};
    return {a, b};
}

// Drops the error text; tests that look at it call ParseAutoLog themselves. The byte copy ends
// with this call, so callers that want the frames read them from their own copy at the session's
// m_nDataStart.
bool Parse(const std::string& sText, std::vector<std::unique_ptr<AutoLogSession>>& aSessions,
           std::vector<size_t>& aUnfinished)
{
    std::string sError;
    const std::vector<uint8_t> a = ToBytes(sText);
    return ParseAutoLog(a.data(), a.size(), aSessions, aUnfinished, sError);
}
} // namespace

TEST(AutoLogFormat, SessionsRoundTripWithNestedSnapshotNumbersAndEmptyTexts)
{
    // The second session has no frames, so its data length is 0 and its cut line follows the
    // header at once. The parser must also find the second header right behind the first session's
    // cut line.
    const std::string sLog =
        MakeSessionText(MakeSession(), MakeFrames(), true) + MakeSessionText(MakeSession(), {}, true);
    // Hour, minute and second are written without leading zeros.
    EXPECT_NE(
        sLog.find("Session started on Saturday, December 12, 2026 at 9:5.7\r\n\r\nCrashed:\t\t\tNo\r\n"),
        std::string::npos);
    // Numbers stand bare and texts in quotes, which keeps an empty text visible. DebugX has
    // SkipMenu = 0 and no Empty, so only the Debug key can match.
    EXPECT_NE(sLog.find("\t\tSkipMenu = 1\r\n\t\tEmpty = \"\"\r\n"), std::string::npos);

    std::vector<std::unique_ptr<AutoLogSession>> aSessions;
    std::vector<size_t> aUnfinished;
    ASSERT_TRUE(Parse(sLog, aSessions, aUnfinished));
    ASSERT_EQ(aSessions.size(), 2u);
    EXPECT_TRUE(aUnfinished.empty());
    const AutoLogSession& s = *aSessions[0];
    EXPECT_EQ(s.m_Time.m_nDayOfWeek, 6);
    EXPECT_EQ(s.m_Time.m_nMinute, 5);
    EXPECT_EQ(s.m_sComputer, "forge");
    EXPECT_EQ(s.m_sPerson, "<nobody>");
    EXPECT_EQ(s.m_nCrashState, AUTOLOG_NOT_CRASHED);
    // The snapshot rebuilds the same tree (and writes the same text again).
    EXPECT_EQ(WriteAutoLogSnapshot(s.m_Snapshot), WriteAutoLogSnapshot(MakeSession().m_Snapshot));
    // The lookup ignores case, and gives Debug although DebugX stands before it.
    const AutoLogRegKey* pDebug = s.m_Snapshot.FindSubkey("debug");
    ASSERT_NE(pDebug, nullptr);
    EXPECT_EQ(pDebug->FindValue("Empty")->m_sText, "");
    EXPECT_EQ(pDebug->FindSubkey("AutoLog")->FindValue("PlaySession")->m_nNumber, -1);

    // The frames follow the header.
    std::vector<AutoLogFrame> aFrames;
    // m_nDataStart counts from the start of the whole log, not of the session, so it indexes
    // aBytes directly.
    size_t nPos = s.m_nDataStart;
    const std::vector<uint8_t> aBytes = ToBytes(sLog);
    while (nPos < s.m_nDataStart + static_cast<size_t>(s.m_nDataLength))
    {
        AutoLogFrame frame;
        size_t nUsed = 0;
        // The reader is offered only what is left of this session's data, so a record cannot run
        // on into the cut line. nUsed then leads to the next record: 32 bytes, then 56, and the
        // loop ends at 88.
        ASSERT_TRUE(
            ReadAutoLogFrame(aBytes.data() + nPos, s.m_nDataStart + s.m_nDataLength - nPos, frame, nUsed));
        aFrames.push_back(frame);
        nPos += nUsed;
    }
    ASSERT_EQ(aFrames.size(), 2u);
    EXPECT_EQ(aFrames[1].m_dFrameTime, 0.031);
    EXPECT_EQ(aFrames[1].m_nSeed, -7);
    ASSERT_EQ(aFrames[1].m_aMessages.size(), 2u);
    EXPECT_EQ(aFrames[1].m_aMessages[0].m_nWParam, 0xC0u);
    EXPECT_EQ(aFrames[1].m_aMessages[1].m_nLParam, 0x200001);
}

TEST(AutoLogFormat, DamagedLogsAreRefusedCleanly)
{
    const std::string sGood = MakeSessionText(MakeSession(), MakeFrames(), true);
    // Damages one place of the good log, the first match. If the text to replace is missing, the
    // case fails here instead of passing on an undamaged log.
    auto Replace = [&](const std::string& sFrom, const std::string& sTo)
    {
        std::string s = sGood;
        const size_t nPos = s.find(sFrom);
        EXPECT_NE(nPos, std::string::npos) << sFrom;
        return nPos == std::string::npos ? s : s.replace(nPos, sFrom.size(), sTo);
    };
    // Each case breaks a single element, and several replacements keep the length, so the refusal
    // must come from the content and not from shifted offsets.
    const struct
    {
        const char* m_pszWhat;
        std::string m_sText;
    } aCases[] = {
        {"bad cut-above line", Replace("(cut above this line)", "(cut above this lime)")},
        {"bad weekday", Replace("Saturday", "Caturday")},
        {"bad month", Replace("December", "Decembre")},
        {"crash state maybe", Replace("Crashed:\t\t\tNo", "Crashed:\t\t\tmaybe")},
        {"missing data line", Replace("-----logged data follows-----", "-----logged data fellows-----")},
        {"bad cut-below line", Replace("(cut below this line)", "(cut bellow this line)")},
        {"value without end quote", Replace("\"Ada\"", "\"Ada")},
        {"key outside the root", Replace("\tSoftware\\Tarvel\\Castelon\\Graphics", "\tElsewhere\\Graphics")},
        {"data longer than the file", sGood.substr(0, sGood.size() - 90)},
        {"trailing bytes", sGood + "x"},
        {"cut short in the header", sGood.substr(0, 200)},
    };
    for (const auto& c : aCases)
    {
        std::vector<std::unique_ptr<AutoLogSession>> aSessions;
        std::vector<size_t> aUnfinished;
        EXPECT_FALSE(Parse(c.m_sText, aSessions, aUnfinished)) << c.m_pszWhat;
        // A refused log hands over no sessions at all.
        EXPECT_TRUE(aSessions.empty()) << c.m_pszWhat;
    }
    std::vector<std::unique_ptr<AutoLogSession>> aSessions;
    std::vector<size_t> aUnfinished;
    // An empty log is valid and has no sessions.
    EXPECT_TRUE(Parse("", aSessions, aUnfinished));
    EXPECT_TRUE(aSessions.empty());
}

TEST(AutoLogFormat, FrameRecordsThatDoNotFitOrDisagreeWithTheirLengthAreRefused)
{
    const std::vector<uint8_t> aGood = WriteAutoLogFrame(MakeFrames()[1]);
    // A record is a 4-byte length, a fixed part of 28 bytes and 12 bytes for each message. The
    // length does not count itself: here it says 52 in a record of 56.
    ASSERT_EQ(aGood.size(), 4u + 28 + 24);
    AutoLogFrame frame;
    size_t nUsed = 0;
    ASSERT_TRUE(ReadAutoLogFrame(aGood.data(), aGood.size(), frame, nUsed));
    EXPECT_EQ(nUsed, aGood.size());

    // Copies the good record and overwrites one 4-byte field. The offsets used below are 0 for the
    // length, 16 for the count of input events and 28 for the count of messages.
    auto WithInt = [&](size_t nOffset, int32_t nValue)
    {
        std::vector<uint8_t> a = aGood;
        std::memcpy(a.data() + nOffset, &nValue, 4);
        return a;
    };
    // Length 27 is one below the fixed part, and 3 messages need 36 bytes where 24 are left. The
    // last count is chosen for its product: 0x15555556 * 12 is 2^32 + 8, which kept in 32 bits
    // would be 8 and seem to fit.
    const struct
    {
        const char* m_pszWhat;
        std::vector<uint8_t> m_aBytes;
        // The number of bytes the reader may touch, given apart from the vector's size: the first
        // two cases pass a whole good record but announce 55 and 3 bytes of it.
        size_t m_nAvailable;
    } aCases[] = {
        {"longer than the session", aGood, aGood.size() - 1},
        {"length field cut", aGood, 3},
        {"length below the fixed part", WithInt(0, 27), aGood.size()},
        {"huge length", WithInt(0, INT32_MAX), aGood.size()},
        {"negative event count", WithInt(16, -1), aGood.size()},
        {"event count past the length", WithInt(16, 0x7FFFFFFF), aGood.size()},
        {"message count past the length", WithInt(28, 3), aGood.size()},
        {"message count with overflow", WithInt(28, 0x15555556), aGood.size()},
    };
    for (const auto& c : aCases)
        EXPECT_FALSE(ReadAutoLogFrame(c.m_aBytes.data(), c.m_nAvailable, frame, nUsed)) << c.m_pszWhat;

    // Input events are read whatever their number, packed 9 bytes each.
    std::vector<uint8_t> aEvents = WithInt(0, 28 + 9 * 2 + 24);
    // Sets the event count to 2, low byte first.
    std::memcpy(aEvents.data() + 16, "\x02\0\0\0", 4);
    // The events go in right behind their count, so the cursor moves from offset 20 to 38 and the
    // message count from 28 to 46. Reading the cursor as 400 below shows that the reader steps
    // over 2 * 9 = 18 bytes.
    aEvents.insert(aEvents.begin() + 20, 18, 0xAB);
    ASSERT_TRUE(ReadAutoLogFrame(aEvents.data(), aEvents.size(), frame, nUsed));
    EXPECT_EQ(frame.m_nCursorX, 400);
    EXPECT_EQ(frame.m_aMessages.size(), 2u);
    ASSERT_EQ(frame.m_aInputEvents.size(), 2u);
    // The 9 bytes are a 4-byte offset, a 1-byte device and 4 bytes of data, with no padding
    // between them.
    EXPECT_EQ(frame.m_aInputEvents[1].m_nOffset, int32_t(0xABABABAB));
    EXPECT_EQ(frame.m_aInputEvents[1].m_nDevice, 0xAB);
}

// The devices' items of a frame come back as written, in order and with negative data (a motion to
// the left), between the seed and the cursor; a frame without them is the old layout.
TEST(AutoLogFormat, InputEventsRoundTrip)
{
    AutoLogFrame frame = MakeFrames()[1];
    // Offset, device and data, including the largest values the first two fields hold here and the
    // smallest 32-bit data.
    frame.m_aInputEvents = {{0x11, 0, 0x80}, {0, 1, -37}, {0x0C, 1, 0}, {0x7FFFFFFF, 255, INT32_MIN}};
    const std::vector<uint8_t> aRecord = WriteAutoLogFrame(frame);
    // Four events add 36 bytes, which makes the record 92 bytes long.
    ASSERT_EQ(aRecord.size(), 4u + 28 + 9 * 4 + 24);
    AutoLogFrame read;
    size_t nUsed = 0;
    ASSERT_TRUE(ReadAutoLogFrame(aRecord.data(), aRecord.size(), read, nUsed));
    EXPECT_EQ(nUsed, aRecord.size());
    ASSERT_EQ(read.m_aInputEvents.size(), frame.m_aInputEvents.size());
    for (size_t i = 0; i < frame.m_aInputEvents.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.m_aInputEvents[i].m_nOffset, frame.m_aInputEvents[i].m_nOffset);
        EXPECT_EQ(read.m_aInputEvents[i].m_nDevice, frame.m_aInputEvents[i].m_nDevice);
        EXPECT_EQ(read.m_aInputEvents[i].m_nData, frame.m_aInputEvents[i].m_nData);
    }
    EXPECT_EQ(read.m_nSeed, frame.m_nSeed);
    EXPECT_EQ(read.m_nCursorX, frame.m_nCursorX);
    EXPECT_EQ(read.m_nCursorY, frame.m_nCursorY);
    ASSERT_EQ(read.m_aMessages.size(), 2u);
    EXPECT_EQ(read.m_aMessages[1].m_nWParam, 0x44u);
    // Writing the frame again must give the same bytes, which also covers the fields not compared
    // one by one above.
    EXPECT_TRUE(WriteAutoLogFrame(read) == aRecord);

    // Reading a frame without events into one that had them leaves none behind.
    const std::vector<uint8_t> aPlain = WriteAutoLogFrame(MakeFrames()[1]);
    ASSERT_TRUE(ReadAutoLogFrame(aPlain.data(), aPlain.size(), read, nUsed));
    EXPECT_TRUE(read.m_aInputEvents.empty());
}

// The recorded frame time replaces the measured one: one the loop cannot have measured (NaN made
// the game clock NaN) refuses the whole log at load, and a record read later is refused alike; so
// does a window message the recorder never keeps (a minimized window's would stop the game).
TEST(AutoLogFormat, FramesTheGameCannotHaveRecordedRefuseTheLog)
{
    // The cases close in on both ends of the accepted range: 1e-6 passes and 1e-7 does not;
    // 4294967.295, which is 2^32 - 1 thousandths, passes and 4294967.3 does not.
    const struct
    {
        double m_dTime;
        bool m_bPlayable;
    } aCases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {-0.02, false},
        {0.0, false},
        {1e-7, false},
        {1e300, false},
        {4294967.3, false},
        {1e-6, true},
        {0.02, true},
        {2.5, true}, // a slow frame (a load, a minimized window) is played as it was measured
        {4294967.295, true},
    };
    for (const auto& c : aCases)
    {
        std::vector<AutoLogFrame> aFrames = MakeFrames();
        aFrames[1].m_dFrameTime = c.m_dTime;
        std::vector<std::unique_ptr<AutoLogSession>> aSessions;
        std::vector<size_t> aUnfinished;
        std::string sError;
        // A good empty session comes first, so the bad frame lies in session 1, counted from 0.
        // Since no session may be left after the refusal, one bad frame also takes the good
        // session with it.
        const std::string sLog =
            MakeSessionText(MakeSession(), {}, true) + MakeSessionText(MakeSession(), aFrames, true);
        const std::vector<uint8_t> aLog = ToBytes(sLog);
        EXPECT_EQ(ParseAutoLog(aLog.data(), aLog.size(), aSessions, aUnfinished, sError), c.m_bPlayable)
            << c.m_dTime;
        if (!c.m_bPlayable)
        {
            EXPECT_TRUE(aSessions.empty()) << c.m_dTime;
            EXPECT_EQ(sError.rfind("session 1, frame 1: the frame time ", 0), 0u) << sError;
        }
        // The writer does not check the time, so the same bad frame can be given to the record
        // reader by itself.
        const std::vector<uint8_t> aRecord = WriteAutoLogFrame(aFrames[1]);
        AutoLogFrame frame;
        size_t nUsed = 0;
        EXPECT_EQ(ReadAutoLogFrame(aRecord.data(), aRecord.size(), frame, nUsed), c.m_bPlayable) << c.m_dTime;
    }

    // Of the Windows messages, key down, system key down and character are accepted; size, close,
    // quit and key up are refused.
    const struct
    {
        uint32_t m_nMessage;
        bool m_bPlayable;
    } aMessages[] = {{0x0100, true},  {0x0104, true},  {0x0102, true}, {0x0005, false},
                     {0x0010, false}, {0x0012, false}, {0x0101, false}};
    for (const auto& c : aMessages)
    {
        std::vector<AutoLogFrame> aFrames = MakeFrames();
        // Only the second message of the frame changes. The first stays valid, so the reader has
        // to check every message and not just the first.
        aFrames[1].m_aMessages[1].m_nMessage = c.m_nMessage;
        std::vector<std::unique_ptr<AutoLogSession>> aSessions;
        std::vector<size_t> aUnfinished;
        std::string sError;
        const std::vector<uint8_t> aLog = ToBytes(MakeSessionText(MakeSession(), aFrames, true));
        EXPECT_EQ(ParseAutoLog(aLog.data(), aLog.size(), aSessions, aUnfinished, sError), c.m_bPlayable)
            << c.m_nMessage;
        if (!c.m_bPlayable)
        {
            EXPECT_EQ(sError.rfind("session 0, frame 1: window message 0x", 0), 0u) << sError;
        }
        const std::vector<uint8_t> aRecord = WriteAutoLogFrame(aFrames[1]);
        AutoLogFrame frame;
        size_t nUsed = 0;
        EXPECT_EQ(ReadAutoLogFrame(aRecord.data(), aRecord.size(), frame, nUsed), c.m_bPlayable)
            << c.m_nMessage;
    }

    // A record cut short by a crash only ends the playback there; the log still opens.
    AutoLogSession open = MakeSession();
    // An unknown crash state together with the length -1 is how a session looks while its end has
    // not been written.
    open.m_nCrashState = AUTOLOG_UNKNOWN;
    std::string sOpen = MakeSessionText(std::move(open), MakeFrames(), false);
    // No cut line follows an open session's data, so this takes 5 bytes from the last message: 83
    // of the 88 bytes remain, and the second record is incomplete.
    sOpen.resize(sOpen.size() - 5);
    std::vector<std::unique_ptr<AutoLogSession>> aSessions;
    std::vector<size_t> aUnfinished;
    EXPECT_TRUE(Parse(sOpen, aSessions, aUnfinished));
}

namespace
{
// An AutoLog with its own console, joined to the application's settings and a log path in a
// temporary folder. The folder is declared before the path made from it and before the log, so it
// is also destroyed after the log.
class AutoLogTest : public ::testing::Test, public CAppFixtureBase
{
protected:
    AutoLogTest() : m_sLog(m_Folder / "Auto.log")
    {
        // The console is set up before the log registers its commands there. It gets no host, and
        // the tests read its lines directly.
        m_Console.Init(&m_pApp->m_Settings, nullptr);
        m_Log.RegisterConsoleCommands(&m_Console);
        m_Log.Init(&m_pApp->m_Settings);
    }

    std::string Output() const
    {
        std::string sText;
        for (int i = m_Console.GetLineCount() - 1; i >= 0; --i)
            sText += m_Console.GetLine(i).GetString();
        return sText;
    }
    // Gives only what the command printed, by cutting off the text that was there before. This
    // holds as long as the console keeps its older lines; if it dropped one, the cut would fall in
    // the wrong place.
    std::string Run(const char* pszLine)
    {
        const size_t nBefore = Output().size();
        m_Console.Execute(pszLine);
        return Output().substr(nBefore);
    }

    CTempFolder m_Folder;
    std::string m_sLog;
    CConsole m_Console;
    AutoLog m_Log;
};
} // namespace

TEST_F(AutoLogTest, SessionLeftOpenByACrashOpensAsCrashedWithItsCutLineAdded)
{
    const std::vector<AutoLogFrame> aFrames = MakeFrames();
    const std::string sFinished = MakeSessionText(MakeSession(), aFrames, true);
    AutoLogSession open = MakeSession();
    open.m_nCrashState = AUTOLOG_UNKNOWN;
    const std::string sOpen = MakeSessionText(std::move(open), aFrames, false);
    // The finished session stands first, so the repair has to work on the second one and leave the
    // bytes before it as they are.
    WriteWhole(m_sLog, sFinished + sOpen);

    // Opening is what repairs the file: the open session gets its state and length here, before
    // anything is played.
    ASSERT_TRUE(m_Log.OpenLog(m_sLog.c_str()));
    ASSERT_EQ(m_Log.GetSessionCount(), 2);
    EXPECT_EQ(m_Log.GetSession(1)->m_nCrashState, AUTOLOG_CRASHED);
    m_Log.Close();

    // The file now holds the repaired session: "Yes", the real length, the same data, the cut line.
    AutoLogSession repaired = MakeSession();
    repaired.m_nCrashState = AUTOLOG_CRASHED;
    // Compares the whole file, so a repair that moved or changed any other byte would show. The
    // data length has gone from -1 to 88.
    EXPECT_EQ(ReadWhole(m_sLog), sFinished + MakeSessionText(std::move(repaired), aFrames, true));
    EXPECT_NE(ReadWhole(m_sLog).find("Crashed:\t\t\tYes"), std::string::npos);
}

TEST_F(AutoLogTest, ConsoleCommandsAnswerWithTheirTexts)
{
    // Nothing is recording and no log is open yet, so each of these commands is turned down with
    // its own text.
    EXPECT_EQ(Run("StopRecording"), "But I'm not!\n");
    EXPECT_EQ(Run("ListLog"), "Can't. Use OpenLog first.\n");
    EXPECT_EQ(Run("PlaySession 0"), "Can't. Use OpenLog first.\n");
    // A short name: the console wraps a line at its width, and a temporary folder's path may be long.
    EXPECT_EQ(Run("OpenLog no-such-folder/x.log"), "Can't open no-such-folder/x.log.\n");

    WriteWhole(m_sLog, MakeSessionText(MakeSession(), MakeFrames(), true));
    // Unlike the header, the list pads the minute with a space, "9: 5", and cuts the person
    // "<nobody>" to its first 7 characters.
    EXPECT_EQ(Run(("OpenLog " + m_sLog).c_str()), " ID   Date/Time   Computer  Config  Person Crashed\n"
                                                  "--------------------------------------------------\n"
                                                  "  0 12/12  9: 5      forge  RETAIL <nobody  no\n");
    // The log has one session, so 0 is its only index.
    EXPECT_EQ(Run("PlaySession 3"), "Wrong session index. Use ListSessions.\n");
    // Success prints nothing. The command also reads the first frame, so the recorded time is 0.02
    // before any call of ReadFrame here.
    EXPECT_EQ(Run("PlaySession 0"), "");
    EXPECT_TRUE(m_Log.IsPlayingBack());
    EXPECT_EQ(Run("PlaySession 0"), "Can't. Stop recording/playback first.\n");
    EXPECT_EQ(Run(("OpenLog " + m_sLog).c_str()), "Can't. Stop playback first.\n");

    // Two frames, then the end of the data.
    EXPECT_EQ(m_Log.GetRecordedFrameTime(), 0.02);
    m_Log.ReadFrame();
    EXPECT_EQ(m_Log.GetRecordedFrameTime(), 0.031);
    uint32_t nMessage = 0, nWParam = 0;
    int32_t nLParam = 0;
    // Messages come out one at a time in recorded order; false means that this frame has no more.
    ASSERT_TRUE(m_Log.GetNextMessage(nMessage, nWParam, nLParam));
    EXPECT_EQ(nWParam, 0xC0u);
    ASSERT_TRUE(m_Log.GetNextMessage(nMessage, nWParam, nLParam));
    EXPECT_FALSE(m_Log.GetNextMessage(nMessage, nWParam, nLParam));
    // Both frames are used up, so this read finds no record and ends the playback.
    m_Log.ReadFrame();
    EXPECT_EQ(m_Log.GetState(), AutoLog::ENDED);
}

TEST_F(AutoLogTest, RecordingWritesASessionThatPlaysBackItsFramesAndStopsOnCommand)
{
    // The file does not exist yet; opening it still succeeds and gives a log to record into.
    ASSERT_TRUE(m_Log.OpenLog(m_sLog.c_str()));
    // Set before recording starts, so that the session's snapshot holds 1280.
    m_pApp->m_Settings.SetInt("Graphics/ScreenWidth", 1280);
    ASSERT_TRUE(m_Log.StartRecording());
    // A second start is refused while the first recording runs.
    EXPECT_FALSE(m_Log.StartRecording());
    m_pApp->m_dFrameTime = 0.025;
    // A message belongs to the next frame written. The first frame therefore holds one message and
    // the second none.
    m_Log.RecordMessage(0x100, 0x41, 1);
    m_Log.WriteFrame();
    m_pApp->m_dFrameTime = 0.05;
    m_Log.WriteFrame();
    EXPECT_EQ(Run("StopRecording"), "Okay.\n");
    // StopRecording closes the log as well, so it has to be opened again for playback.
    EXPECT_FALSE(m_Log.IsLogOpen());

    ASSERT_TRUE(m_Log.OpenLog(m_sLog.c_str()));
    ASSERT_EQ(m_Log.GetSessionCount(), 1);
    EXPECT_EQ(m_Log.GetSession(0)->m_nCrashState, AUTOLOG_NOT_CRASHED);
    // One record of 44 bytes with its message and one of 32 without: 76 bytes.
    EXPECT_EQ(m_Log.GetSession(0)->m_nDataLength, (4 + 28 + 12) + (4 + 28));

    // The store now says 640, so an answer of 1280 can only come from the snapshot.
    m_pApp->m_Settings.SetInt("Graphics/ScreenWidth", 640);
    // SeekSession only goes to the session; unlike the PlaySession command it leaves the first
    // frame to the ReadFrame that follows.
    m_Log.SeekSession(0);
    m_Log.ReadFrame();
    EXPECT_EQ(m_Log.GetRecordedFrameTime(), 0.025);
    // Settings come from the snapshot while playing, and from the store when the snapshot lacks them.
    EXPECT_EQ(m_pApp->m_Settings.GetInt("Graphics/ScreenWidth", 800), 1280);
    // Neither the snapshot nor the store has this key, so the caller's default comes back.
    EXPECT_EQ(m_pApp->m_Settings.GetInt("Graphics/NotRecorded", 17), 17);
    // This reads the second frame; the next call finds no data and ends the playback.
    m_Log.ReadFrame();
    m_Log.ReadFrame();
    EXPECT_EQ(m_Log.GetState(), AutoLog::ENDED);
    // The end of the data does not switch the settings back: the snapshot goes on answering in the
    // ENDED state.
    EXPECT_EQ(m_pApp->m_Settings.GetInt("Graphics/ScreenWidth", 800), 1280);
}

// A key's components select subkeys by their whole name first, else by the first name that begins
// with the component (case ignored); the value's name must be whole; keys naming files never answer.
TEST_F(AutoLogTest, SnapshotKeysAnswerByWholeNameThenByTheirBeginningButNeverForPaths)
{
    WriteWhole(m_sLog, MakeSessionText(MakeSession(), {}, true));
    ASSERT_TRUE(m_Log.OpenLog(m_sLog.c_str()));
    m_Log.SeekSession(0);
    // A session of no frames ends the playback at its first read; the snapshot still answers.
    m_Log.ReadFrame();
    ASSERT_EQ(m_Log.GetState(), AutoLog::ENDED);

    // "DebugX" comes before "Debug" in the snapshot: the whole name still wins.
    bool bValue = false;
    // Case is ignored in the key and in the value's name alike.
    ASSERT_TRUE(m_Log.GetSnapshotBool("debug/SKIPMENU", bValue));
    EXPECT_TRUE(bValue);
    ASSERT_TRUE(m_Log.GetSnapshotBool("DebugX/SkipMenu", bValue));
    EXPECT_FALSE(bValue);
    // "Deb" begins both names and takes the first; "Debugging" begins neither.
    bValue = true;
    // bValue starts as true, so false shows that the call really stored DebugX's 0.
    ASSERT_TRUE(m_Log.GetSnapshotBool("Deb/SkipMenu", bValue));
    EXPECT_FALSE(bValue);
    EXPECT_FALSE(m_Log.GetSnapshotBool("Debugging/SkipMenu", bValue));
    // A value's name is never taken by its beginning; a text is no logical value.
    EXPECT_FALSE(m_Log.GetSnapshotBool("Debug/Skip", bValue));
    EXPECT_FALSE(m_Log.GetSnapshotBool("PlayerName", bValue));
    CStr strValue;
    // A number is given as decimal text when a string is asked for.
    ASSERT_TRUE(m_Log.GetSnapshotString("Debug/AutoLog/PlaySession", strValue));
    EXPECT_EQ(strValue, "-1");
    // Each component is matched by itself: "DEBUG" is a whole name, and "auto" then finds AutoLog
    // by its beginning.
    ASSERT_TRUE(m_Log.GetSnapshotString("DEBUG/auto/PlaySession", strValue));
    EXPECT_EQ(strValue, "-1");
    ASSERT_TRUE(m_Log.GetSnapshotString("Graph/ScreenWidth", strValue));
    EXPECT_EQ(strValue, "1024");
    // The snapshot does hold a Logfile, "/tmp/elsewhere.log", but gives no answer for it. A played
    // session thus cannot change which file the running program uses.
    EXPECT_FALSE(m_Log.GetSnapshotString("Debug/AutoLog/Logfile", strValue));

    m_pApp->m_Settings.SetString("Debug/AutoLog/Logfile", "mine.log");
    // With the snapshot silent on this key, the store's value stands.
    EXPECT_EQ(m_pApp->m_Settings.GetString("Debug/AutoLog/Logfile", "x"), "mine.log");
    // The test never puts PlayerName in the store, so "Ada" is the snapshot's answer.
    EXPECT_EQ(m_pApp->m_Settings.GetString("PlayerName", "x"), "Ada");
}
