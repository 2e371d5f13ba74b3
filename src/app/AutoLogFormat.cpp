/*
 * Converts recorded sessions between bytes in memory and structures, in both directions.
 * ParseAutoLog walks a whole buffer with one CLineReader: ParseSession takes a session's header,
 * snapshot and data length and steps over the binary data, then CheckSessionFrames goes through
 * that data record by record. The reader's position is the state the parsing steps share, so they
 * have to run in file order. The writing functions build the same layout piece by piece, so a
 * changed label, number of blank lines or record size on one side needs the same change on the
 * other.
 */
#include "app/AutoLogFormat.h"

#include "app/FrameTime.h"
#include "core/CStr.h"
#include "platform/Window.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace
{
// The index is the stored day of the week, so Sunday is 0; ParseStartLine searches this table and
// GetAutoLogWeekday indexes it.
const char* const WEEKDAYS[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
// The stored month counts from 1 and this table from 0, so reading adds one to the index and
// writing subtracts it.
const char* const MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
// The position is the crash state: 0 is AUTOLOG_CRASHED, 1 AUTOLOG_NOT_CRASHED, 2 AUTOLOG_UNKNOWN.
// A new order would change the meaning of logs already written.
const char* const CRASH_TEXTS[3] = {"Yes", "No", "???"};

// Longest line and deepest key nesting a log may hold: far beyond what the recorder writes, small
// enough that a damaged file cannot make the reader work without end.
constexpr size_t MAX_LINE = 65536;
// Counts the keys on one path with the root included, so a 65th level is refused. For a parsed
// tree this also bounds the recursion in WriteKey and in the destruction of nested keys.
constexpr int MAX_DEPTH = 64;

// The views need not end in a zero byte, so the length is passed along; comparing the sizes first
// keeps a mere beginning from counting as equal.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A cursor over a buffer it does not own. The lines it gives are views into that buffer, so they
// last as long as the buffer does and must be copied to be kept longer. A failed Read leaves the
// position where it was.
class CLineReader
{
public:
    CLineReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize), m_nPos(0) {}

    // The next line without its CR LF; false at the end of the data, for a line without LF or one
    // longer than MAX_LINE.
    bool Read(std::string_view& line)
    {
        if (m_nPos >= m_nSize)
            return false;
        // Room for MAX_LINE characters and the CR LF: from position 0 the search covers 65538
        // bytes, so a line of exactly 65536 characters still passes.
        const size_t nLimit = std::min(m_nSize, m_nPos + MAX_LINE + 2);
        const void* pEnd = std::memchr(m_pData + m_nPos, '\n', nLimit - m_nPos);
        if (!pEnd)
            return false;
        const size_t nEnd = static_cast<size_t>(static_cast<const uint8_t*>(pEnd) - m_pData);
        size_t nLength = nEnd - m_nPos;
        // The CR is optional, so a line ending in LF alone is read too. The length test keeps an
        // empty line from looking at the byte before its start.
        if (nLength > 0 && m_pData[m_nPos + nLength - 1] == '\r')
            --nLength;
        line = std::string_view(reinterpret_cast<const char*>(m_pData + m_nPos), nLength);
        m_nPos = nEnd + 1;
        return true;
    }
    // Steps over lines without comparing their text; a failure can leave some of them already
    // consumed.
    bool Skip(int nLines)
    {
        std::string_view line;
        for (int i = 0; i < nLines; ++i)
            if (!Read(line))
                return false;
        return true;
    }
    size_t Pos() const { return m_nPos; }
    // Takes the position unchecked. ParseSession subtracts Pos() from the buffer size, so a caller
    // must not set it beyond the end.
    void SetPos(size_t nPos) { m_nPos = nPos; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos;
};

// Consumes the prefix only when it matches, so on false the caller's view is unchanged. A view
// shorter than the prefix compares unequal, since substr stops at its end.
bool TakePrefix(std::string_view& s, std::string_view prefix)
{
    if (s.substr(0, prefix.size()) != prefix)
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

void SkipBlanks(std::string_view& s)
{
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t'))
        s.remove_prefix(1);
}

// A decimal number without sign of at most nine digits.
bool TakeNumber(std::string_view& s, int& nValue)
{
    size_t i = 0;
    nValue = 0;
    // Nine digits give at most 999999999, which fits an int, so the sum cannot overflow.
    while (i < s.size() && i < 9 && s[i] >= '0' && s[i] <= '9')
        nValue = nValue * 10 + (s[i++] - '0');
    // A tenth digit fails the number instead of being left behind for the next step: "1234567890"
    // stops before the 0 and is refused. No digit at all fails too, with nValue already set to 0.
    if (i == 0 || (i < s.size() && s[i] >= '0' && s[i] <= '9'))
        return false;
    s.remove_prefix(i);
    return true;
}

// A token up to the first blank.
std::string_view TakeToken(std::string_view& s)
{
    size_t i = 0;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t')
        ++i;
    // The token may be empty, and the blank that ended it stays in s: ParseValueLine counts on
    // this when it asks for " = " after the name.
    std::string_view token = s.substr(0, i);
    s.remove_prefix(i);
    return token;
}

// Reads the line WriteAutoLogHeader writes. The names must match the tables exactly, case
// included, and the weekday is taken as written, not worked out from the date. A line ending in "
// at 9:5.7" gives hour 9, minute 5 and second 7.
bool ParseStartLine(std::string_view s, AutoLogTime& time)
{
    if (!TakePrefix(s, "Session started on "))
        return false;
    const size_t nComma = s.find(',');
    if (nComma == std::string_view::npos)
        return false;
    const std::string_view weekday = s.substr(0, nComma);
    // The defaults of AutoLogTime are a valid day and month, so -1 here and 0 for the month stand
    // for "no name matched" until the test below.
    time.m_nDayOfWeek = -1;
    for (int i = 0; i < 7; ++i)
        if (weekday == WEEKDAYS[i])
            time.m_nDayOfWeek = i;
    s.remove_prefix(nComma + 1);
    SkipBlanks(s);
    const std::string_view month = TakeToken(s);
    time.m_nMonth = 0;
    for (int i = 0; i < 12; ++i)
        if (month == MONTHS[i])
            time.m_nMonth = i + 1;
    if (time.m_nDayOfWeek < 0 || time.m_nMonth == 0)
        return false;
    SkipBlanks(s);
    // The && chain runs from left to right and each step consumes its part of s, so the order here
    // is the order of the text.
    return TakeNumber(s, time.m_nDay) && TakePrefix(s, ", ") && TakeNumber(s, time.m_nYear) &&
           TakePrefix(s, " at ") && TakeNumber(s, time.m_nHour) && TakePrefix(s, ":") &&
           TakeNumber(s, time.m_nMinute) && TakePrefix(s, ".") && TakeNumber(s, time.m_nSecond);
}

// "Label:<blanks>text": the text.
bool ParseLabelled(std::string_view s, std::string_view label, std::string& sText)
{
    if (!TakePrefix(s, label))
        return false;
    // The labels are padded with differing numbers of tabs, so a run of blanks of any length
    // passes. An empty text is accepted.
    SkipBlanks(s);
    sText.assign(s);
    return true;
}

// Takes one value line: two tabs, a name without blanks, " = ", then a quoted text or a number.
// "Width = 640" after the tabs gives type 4 and number 640; the same line with "640" in quotes
// gives type 1 and the text 640.
bool ParseValueLine(std::string_view s, AutoLogRegValue& value)
{
    if (!TakePrefix(s, "\t\t"))
        return false;
    const std::string_view name = TakeToken(s);
    if (name.empty() || !TakePrefix(s, " = "))
        return false;
    value.m_sName.assign(name);
    if (!s.empty() && s[0] == '"')
    {
        s.remove_prefix(1);
        // The text ends at the next quote; there is no escape form. A line without a closing quote
        // is refused.
        const size_t nQuote = s.find('"');
        if (nQuote == std::string_view::npos)
            return false;
        value.m_nType = 1;
        value.m_sText.assign(s.substr(0, nQuote));
        return true;
    }
    const bool bNegative = TakePrefix(s, "-");
    int64_t nNumber = 0;
    size_t i = 0;
    // Ten digits are enough for 4294967295, the largest value accepted, and 64 bits hold them
    // without overflow.
    while (i < s.size() && i < 10 && s[i] >= '0' && s[i] <= '9')
        nNumber = nNumber * 10 + (s[i++] - '0');
    if (i == 0)
        return false;
    nNumber = bNegative ? -nNumber : nNumber;
    // A 32-bit number written signed; its unsigned reading is accepted as well.
    if (nNumber < INT32_MIN || nNumber > static_cast<int64_t>(UINT32_MAX))
        return false;
    value.m_nType = 4;
    // Going through the unsigned type makes both readings of the same 32 bits equal: 4294967295
    // and -1 are both stored as -1.
    value.m_nNumber = static_cast<int32_t>(static_cast<uint32_t>(nNumber));
    return true;
}

// Rebuilds the key tree from blocks listed depth first. A block is a key line with one tab, value
// lines with two and an empty line; one more empty line where a key would stand ends the snapshot.
// The nesting comes from the paths alone.
bool ParseSnapshot(CLineReader& reader, AutoLogRegKey& root, std::string& sError)
{
    // The pointers stay valid while the tree grows, because each subkey is its own heap object and
    // a growing m_aSubkeys moves only the owning pointers.
    std::vector<AutoLogRegKey*> aChain; // the keys from the root to the most recent block
    for (;;)
    {
        std::string_view line;
        if (!reader.Read(line))
        {
            sError = "snapshot without end";
            return false;
        }
        if (line.empty())
            return true;
        if (line[0] != '\t')
        {
            sError = "snapshot key line expected";
            return false;
        }
        line.remove_prefix(1);
        const std::string_view path = TakeToken(line);
        AutoLogRegKey* pKey = nullptr;
        if (aChain.empty())
        {
            // The first block is the root whatever its path; the later blocks are measured against
            // it.
            pKey = &root;
        }
        else
        {
            // The most recent earlier key whose path leads to this one (a whole component).
            while (!aChain.empty())
            {
                const std::string& sParent = aChain.back()->m_sPath;
                // The length test comes first so that the index below is in range and the new
                // component is not empty. The backslash test keeps "Game\KeyX\Y" out of
                // "Game\Key": the beginning matches, but the next character is X.
                if (path.size() > sParent.size() + 1 && path.substr(0, sParent.size()) == sParent &&
                    path[sParent.size()] == '\\')
                    break;
                // Depth-first order means a key that does not lead here is finished. After
                // "R\A\B", the path "R\C" drops "R\A\B" and "R\A" and stops at "R".
                aChain.pop_back();
            }
            if (aChain.empty())
            {
                sError = "snapshot key outside the root";
                return false;
            }
            // Tested after the dropping, so the size is the depth of the new key's parent and long
            // lists of siblings do not count.
            if (aChain.size() >= MAX_DEPTH)
            {
                sError = "snapshot nested too deeply";
                return false;
            }
            // A path that occurs twice makes two subkeys; they are not merged.
            aChain.back()->m_aSubkeys.push_back(std::make_unique<AutoLogRegKey>());
            pKey = aChain.back()->m_aSubkeys.back().get();
        }
        pKey->m_sPath.assign(path);
        aChain.push_back(pKey);
        for (;;)
        {
            if (!reader.Read(line))
            {
                sError = "snapshot key without end";
                return false;
            }
            if (line.empty())
                break;
            AutoLogRegValue value;
            if (!ParseValueLine(line, value))
            {
                sError = "bad snapshot value line";
                return false;
            }
            pKey->m_aValues.push_back(std::move(value));
        }
    }
}

// Takes one session and leaves the reader on the first byte after it. On false the session may be
// partly filled, and the caller discards it. bUnfinished is only ever set to true here, so the
// caller must clear it first.
bool ParseSession(const uint8_t* pData, size_t nSize, CLineReader& reader, AutoLogSession& session,
                  bool& bUnfinished, std::string& sError)
{
    session.m_nStart = reader.Pos();
    std::string_view line;
    if (!reader.Read(line) || line != AUTOLOG_CUT_ABOVE)
    {
        sError = "cut-above line expected";
        return false;
    }
    // The skipped line is the blank one after the cut line; another stands between the start line
    // and the crash line.
    if (!reader.Skip(1) || !reader.Read(line) || !ParseStartLine(line, session.m_Time))
    {
        sError = "bad session start line";
        return false;
    }
    std::string sCrashed;
    if (!reader.Skip(1) || !reader.Read(line) || !ParseLabelled(line, "Crashed:", sCrashed))
    {
        sError = "crash line expected";
        return false;
    }
    session.m_nCrashState = -1;
    for (int i = 0; i < 3; ++i)
        if (sCrashed == CRASH_TEXTS[i])
            session.m_nCrashState = i;
    if (session.m_nCrashState < 0)
    {
        sError = "bad crash state";
        return false;
    }
    // The four lines skipped at the end are two blank ones, the "Registry:" title and one more
    // blank, as WriteAutoLogHeader writes them.
    if (!reader.Read(line) || !ParseLabelled(line, "Computer:", session.m_sComputer) || !reader.Read(line) ||
        !ParseLabelled(line, "Configuration:", session.m_sConfiguration) || !reader.Read(line) ||
        !ParseLabelled(line, "Personal define:", session.m_sPerson) || !reader.Skip(4))
    {
        sError = "bad session description";
        return false;
    }
    if (!ParseSnapshot(reader, session.m_Snapshot, sError))
        return false;
    if (!reader.Read(line) || line.substr(0, std::strlen(AUTOLOG_DATA_FOLLOWS)) != AUTOLOG_DATA_FOLLOWS)
    {
        sError = "data line expected";
        return false;
    }
    const uint64_t nLengthPos = reader.Pos();
    // The reader never stands beyond the end, so the subtraction cannot wrap. From here on the
    // bytes are binary and must not be read as lines.
    if (nSize - nLengthPos < 4)
    {
        sError = "data length missing";
        return false;
    }
    int32_t nLength = 0;
    // The header before it has no fixed length, so the number can lie at any address; copying the
    // bytes needs no alignment.
    std::memcpy(&nLength, pData + nLengthPos, 4);
    session.m_nDataStart = nLengthPos + 4;
    const uint64_t nLeft = nSize - session.m_nDataStart;
    if (nLength == -1)
    {
        // Left by a program that ended while recording: the data runs to the end of the file.
        if (nLeft > static_cast<uint64_t>(INT32_MAX))
        {
            sError = "unfinished session too long";
            return false;
        }
        bUnfinished = true;
        session.m_nDataLength = static_cast<int32_t>(nLeft);
        // Moving to the end stops the loop in ParseAutoLog, so an unfinished session is the last
        // one of its log. No cut-below line is asked for.
        reader.SetPos(nSize);
        return true;
    }
    // The negative case is ruled out first, so the unsigned comparison sees the true length.
    if (nLength < 0 || static_cast<uint64_t>(nLength) > nLeft)
    {
        sError = "bad data length";
        return false;
    }
    session.m_nDataLength = nLength;
    reader.SetPos(static_cast<size_t>(session.m_nDataStart + static_cast<uint64_t>(nLength)));
    // The data is followed by a CR LF of its own, which reads as an empty line, and then the
    // cut-below line.
    if (!reader.Read(line) || !line.empty() || !reader.Read(line) || line != AUTOLOG_CUT_BELOW)
    {
        sError = "cut-below line expected";
        return false;
    }
    return true;
}

// Appends the bytes in the machine's own order; ReadInt32 takes them back the same way, so the two
// have to change together.
void AppendInt32(std::vector<uint8_t>& a, int32_t n)
{
    uint8_t b[4];
    std::memcpy(b, &n, 4);
    a.insert(a.end(), b, b + 4);
}

int32_t ReadInt32(const uint8_t* p)
{
    int32_t n;
    std::memcpy(&n, p, 4);
    return n;
}

// Writes a key before its subkeys, the order ParseSnapshot needs to find each parent.
void WriteKey(const AutoLogRegKey& key, std::string& sOut)
{
    sOut += "\t" + key.m_sPath + "\r\n";
    for (const AutoLogRegValue& value : key.m_aValues)
    {
        // Type 4 becomes a bare number and every other type a quoted text; the quotes are how the
        // parser tells them apart.
        if (value.m_nType == 4)
            sOut += FormatString("\t\t%s = %i\r\n", value.m_sName.c_str(), value.m_nNumber);
        else
            sOut += "\t\t" + value.m_sName + " = \"" + value.m_sText + "\"\r\n";
    }
    // Closes this key's block before the first subkey starts, since the parser reads values until
    // an empty line.
    sOut += "\r\n";
    for (const auto& pSubkey : key.m_aSubkeys)
        WriteKey(*pSubkey, sOut);
}
} // namespace

const AutoLogRegKey* AutoLogRegKey::FindSubkey(std::string_view sName) const
{
    if (sName.empty())
        return nullptr;
    // Kept while the loop goes on, because a later subkey may still match with its whole name.
    const AutoLogRegKey* pFirstBeginning = nullptr;
    for (const auto& pSubkey : m_aSubkeys)
    {
        const std::string_view path = pSubkey->m_sPath;
        // Passes over a path with no component after this key's own; without this, substr could be
        // asked to start beyond the end and throw.
        if (path.size() <= m_sPath.size() + 1)
            continue;
        const std::string_view name = path.substr(m_sPath.size() + 1);
        if (EqualNoCase(name, sName))
            return pSubkey.get();
        if (pFirstBeginning == nullptr && EqualNoCase(name.substr(0, sName.size()), sName))
            pFirstBeginning = pSubkey.get();
    }
    return pFirstBeginning;
}

// Case is ignored and the first of several equal names wins. The pointer leads into m_aValues, so
// adding or removing values can make it invalid.
const AutoLogRegValue* AutoLogRegKey::FindValue(std::string_view sName) const
{
    for (const AutoLogRegValue& value : m_aValues)
        if (EqualNoCase(value.m_sName, sName))
            return &value;
    return nullptr;
}

const char* GetAutoLogWeekday(int nDay)
{
    // A day outside 0 to 6 gives Sunday, so the result is never null and can go straight into a
    // format string.
    return nDay >= 0 && nDay < 7 ? WEEKDAYS[nDay] : WEEKDAYS[0];
}

const char* GetAutoLogMonth(int nMonth)
{
    // A month outside 1 to 12 gives January, for the same reason.
    return nMonth >= 1 && nMonth <= 12 ? MONTHS[nMonth - 1] : MONTHS[0];
}

std::string WriteAutoLogSnapshot(const AutoLogRegKey& root)
{
    std::string sOut;
    WriteKey(root, sOut);
    // Together with the empty line that closes the last key this makes two in a row, which
    // ParseSnapshot takes as the end.
    sOut += "\r\n";
    return sOut;
}

std::string WriteAutoLogHeader(const AutoLogSession& session)
{
    const AutoLogTime& t = session.m_Time;
    const int nCrash = session.m_nCrashState >= 0 && session.m_nCrashState <= 2 ? session.m_nCrashState : 2;
    std::string sOut = std::string(AUTOLOG_CUT_ABOVE) + "\r\n\r\n";
    sOut += FormatString("Session started on %s, %s %i, %i at %i:%i.%i\r\n\r\n",
                         GetAutoLogWeekday(t.m_nDayOfWeek), GetAutoLogMonth(t.m_nMonth), t.m_nDay, t.m_nYear,
                         t.m_nHour, t.m_nMinute, t.m_nSecond);
    sOut += std::string("Crashed:\t\t\t") + CRASH_TEXTS[nCrash] + "\r\n";
    sOut += "Computer:\t\t\t" + session.m_sComputer + "\r\n";
    sOut += "Configuration:\t\t" + session.m_sConfiguration + "\r\n";
    sOut += "Personal define:\t" + session.m_sPerson + "\r\n";
    sOut += "\r\n\r\nRegistry:\r\n\r\n";
    sOut += WriteAutoLogSnapshot(session.m_Snapshot);
    sOut += std::string(AUTOLOG_DATA_FOLLOWS) + "\r\n";
    std::vector<uint8_t> aLength;
    // Raw bytes that may include zeros, so the result must be written by its size and not as a C
    // string. The default length of -1 marks the session as unfinished.
    AppendInt32(aLength, session.m_nDataLength);
    sOut.append(reinterpret_cast<const char*>(aLength.data()), aLength.size());
    return sOut;
}

std::vector<uint8_t> WriteAutoLogFrame(const AutoLogFrame& frame)
{
    const size_t m = frame.m_aMessages.size();
    const size_t n = frame.m_aInputEvents.size();
    std::vector<uint8_t> a;
    a.reserve(32 + 9 * n + 12 * m);
    // The fixed part is 28 bytes: time 8, seed 4, event count 4, cursor 8, message count 4. The
    // length leaves out its own 4 bytes: two events and one message give 28 + 18 + 12 = 58, in a
    // record of 62 bytes.
    AppendInt32(a, static_cast<int32_t>(28 + 9 * n + 12 * m));
    uint8_t aTime[8];
    std::memcpy(aTime, &frame.m_dFrameTime, 8);
    a.insert(a.end(), aTime, aTime + 8);
    AppendInt32(a, frame.m_nSeed);
    AppendInt32(a, static_cast<int32_t>(n));
    for (const AutoLogInputEvent& event : frame.m_aInputEvents)
    {
        // Written field by field because the struct in memory may be padded, while the stored
        // event is 4 + 1 + 4 = 9 bytes.
        AppendInt32(a, event.m_nOffset);
        a.push_back(event.m_nDevice);
        AppendInt32(a, event.m_nData);
    }
    AppendInt32(a, frame.m_nCursorX);
    AppendInt32(a, frame.m_nCursorY);
    AppendInt32(a, static_cast<int32_t>(m));
    for (const AutoLogMessage& msg : frame.m_aMessages)
    {
        AppendInt32(a, static_cast<int32_t>(msg.m_nMessage));
        AppendInt32(a, static_cast<int32_t>(msg.m_nWParam));
        AppendInt32(a, msg.m_nLParam);
    }
    return a;
}

namespace
{
// The record's layout alone; the frame time as stored.
bool ReadFrameRecord(const uint8_t* pData, size_t nAvailable, AutoLogFrame& frame, size_t& nUsed)
{
    if (nAvailable < 4)
        return false;
    const int32_t nLength = ReadInt32(pData);
    // Less than 28 cannot hold the fixed part. The test above makes sure that nAvailable - 4 does
    // not wrap.
    if (nLength < 28 || static_cast<uint64_t>(nLength) > nAvailable - 4)
        return false;
    const uint8_t* p = pData + 4;
    std::memcpy(&frame.m_dFrameTime, p, 8);
    frame.m_nSeed = ReadInt32(p + 8);
    const int32_t n = ReadInt32(p + 12);
    // Checked before the resize, so a damaged count cannot ask for more events than the record
    // holds, and the cursor and message count behind the events are known to lie inside it.
    if (n < 0 || 28 + 9 * static_cast<uint64_t>(n) > static_cast<uint64_t>(nLength))
        return false;
    frame.m_aInputEvents.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
    {
        const uint8_t* e = p + 16 + 9 * i;
        frame.m_aInputEvents[i] = {ReadInt32(e), e[4], ReadInt32(e + 5)};
    }
    const uint8_t* q = p + 16 + 9 * static_cast<size_t>(n);
    frame.m_nCursorX = ReadInt32(q);
    frame.m_nCursorY = ReadInt32(q + 4);
    const int32_t m = ReadInt32(q + 8);
    // The sizes must agree exactly: with length 58 and two events, 28 + 18 leaves 12 bytes, so the
    // message count has to be 1.
    if (m < 0 ||
        28 + 9 * static_cast<uint64_t>(n) + 12 * static_cast<uint64_t>(m) != static_cast<uint64_t>(nLength))
        return false;
    frame.m_aMessages.resize(static_cast<size_t>(m));
    const uint8_t* r = q + 12;
    for (int32_t i = 0; i < m; ++i, r += 12)
        frame.m_aMessages[static_cast<size_t>(i)] = {
            static_cast<uint32_t>(ReadInt32(r)), static_cast<uint32_t>(ReadInt32(r + 4)), ReadInt32(r + 8)};
    // Includes the length field, so adding it to the position leads to the next record.
    nUsed = 4 + static_cast<size_t>(nLength);
    return true;
}

// Why a record of the right layout cannot be played; empty when it can.
std::string WhyUnplayable(const AutoLogFrame& frame)
{
    if (!IsPlayableFrameTime(frame.m_dFrameTime))
        return FormatString("the frame time %g s is not one the game can play (%g to %.10g s)",
                            frame.m_dFrameTime, MIN_FRAME_TIME, MAX_MEASURED_FRAME_TIME);
    for (const AutoLogMessage& msg : frame.m_aMessages)
        if (!IsRecordedMessageKind(msg.m_nMessage))
            return FormatString("window message 0x%X is not one the recorder keeps", msg.m_nMessage);
    return std::string();
}

// Every frame of a session, until its data ends or a record is damaged; false (with a reason) at a
// frame that no playback may take.
bool CheckSessionFrames(const uint8_t* pData, const AutoLogSession& session, size_t nSession,
                        std::string& sError)
{
    const size_t nEnd =
        static_cast<size_t>(session.m_nDataStart) + static_cast<size_t>(session.m_nDataLength);
    size_t nPos = static_cast<size_t>(session.m_nDataStart);
    // Kept outside the loop so that its vectors reuse their memory from one record to the next.
    AutoLogFrame frame;
    for (size_t nFrame = 0; nPos < nEnd; ++nFrame)
    {
        size_t nUsed = 0;
        if (!ReadFrameRecord(pData + nPos, nEnd - nPos, frame, nUsed))
            return true;
        const std::string sWhy = WhyUnplayable(frame);
        if (!sWhy.empty())
        {
            // Both numbers count from 0.
            sError = FormatString("session %zu, frame %zu: %s", nSession, nFrame, sWhy.c_str());
            return false;
        }
        // A record that was read took at least 32 bytes, so the loop moves on each time.
        nPos += nUsed;
    }
    return true;
}
} // namespace

bool IsPlayableFrameTime(double dTime)
{
    // Both comparisons are false for NaN, so it is refused without a test of its own.
    return dTime >= MIN_FRAME_TIME && dTime <= MAX_MEASURED_FRAME_TIME;
}

bool IsRecordedMessageKind(uint32_t nMessage)
{
    return nMessage == Platform::WM_KEYDOWN || nMessage == Platform::WM_SYSKEYDOWN ||
           nMessage == Platform::WM_CHAR;
}

bool ReadAutoLogFrame(const uint8_t* pData, size_t nAvailable, AutoLogFrame& frame, size_t& nUsed)
{
    // Reads into a local frame, so on false the caller's frame and nUsed keep their values.
    AutoLogFrame read;
    size_t nRead = 0;
    if (!ReadFrameRecord(pData, nAvailable, read, nRead) || !WhyUnplayable(read).empty())
        return false;
    frame = std::move(read);
    nUsed = nRead;
    return true;
}

bool ParseAutoLog(const uint8_t* pData, size_t nSize, std::vector<std::unique_ptr<AutoLogSession>>& aSessions,
                  std::vector<size_t>& aUnfinished, std::string& sError)
{
    aSessions.clear();
    aUnfinished.clear();
    CLineReader reader(pData, nSize);
    // An empty buffer is a valid log without sessions. Bytes after a cut-below line are taken as
    // the start of another session, so stray ones fail the whole log.
    while (reader.Pos() < nSize)
    {
        auto pSession = std::make_unique<AutoLogSession>();
        bool bUnfinished = false;
        if (!ParseSession(pData, nSize, reader, *pSession, bUnfinished, sError) ||
            !CheckSessionFrames(pData, *pSession, aSessions.size(), sError))
        {
            // All or nothing: sessions that were already read are dropped as well.
            aSessions.clear();
            aUnfinished.clear();
            return false;
        }
        // Taken before the push, so the size is the index this session is about to get.
        if (bUnfinished)
            aUnfinished.push_back(aSessions.size());
        aSessions.push_back(std::move(pSession));
    }
    return true;
}
