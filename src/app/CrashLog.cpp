/*
 * Records a crash in "Error.log". InstallCrashLog runs at start, while ordinary system calls are
 * still allowed, stores facts about the program and system in g_CrashStatics and then registers
 * OnCrash. At a crash OnCrash has WriteCrashLog append the report through the signal-safe writer,
 * reading those stored facts and the live objects under g_pApp, and tells the terminal about an
 * access violation. Without the install step the stored flags are still zero, and the lines that
 * depend on them are left out.
 */
#include "app/CrashLog.h"

#include "app/CApp.h"
#include "platform/FileSystem.h"
#include "platform/SignalSafeWriter.h"
#include "platform/SystemInfo.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The Windows status code for an access violation. Here it also decides whether the access lines
// and the terminal message are written.
constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;

// Everything the handler may not ask the system for, taken before any crash.
struct SCrashStatics
{
    // The executable's fields below count only when this is true; the same holds for
    // m_bHaveVersion and the version fields.
    bool m_bHaveExecutable;
    char m_szExecutableName[256];
    uint64_t m_nExecutableSize;
    int64_t m_nExecutableModified;
    char m_szCompilationTime[32]; // "Www Mmm dd hh:mm:ss yyyy"
    bool m_bHaveVersion;
    int m_nMajor;
    int m_nMinor;
    int m_nBuild;
    char m_szVersionText[256];
    // Filled during the crash itself, unlike the other members. Being static, it takes neither
    // heap memory nor 4096 bytes of a stack that may be nearly used up.
    char m_szScriptState[4096];
    // "Error.log" in the working folder as the program started, made absolute: the report goes
    // there and the message names it.
    char m_szLogPath[4096];
};
SCrashStatics g_CrashStatics;

void CopyText(char* pDest, size_t nSize, const char* pSource)
{
    // A text too long for the buffer is cut to nSize - 1 characters and still ends in a zero.
    std::snprintf(pDest, nSize, "%s", pSource);
}

// The build's compilation time in the 24-character form of ctime, from the compiler's date and time.
void MakeCompilationTime(char* pBuffer, size_t nSize)
{
    static const char* const s_apMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const s_apDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* pszDate = __DATE__; // "Mmm dd yyyy"
    int nMonth = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(pszDate, s_apMonths[i], 3) == 0)
            nMonth = i + 1;
    int nDay = 0, nYear = 0;
    // __DATE__ pads a one-digit day with a space, which %d skips, so both forms parse from the
    // same offset.
    std::sscanf(pszDate + 4, "%d %d", &nDay, &nYear);
    // Day of the week by Zeller's rule (0 = Saturday there).
    int m = nMonth, y = nYear;
    // The rule counts January and February as months 13 and 14 of the year before, which puts the
    // leap day at the end of its year.
    if (m < 3)
    {
        m += 12;
        --y;
    }
    // Five times the century replaces the rule's minus two times, which is equal modulo 7 and
    // keeps the sum from going negative. With nDay 1, m 13 and y 1999 the terms are 1 + 36 + 99 +
    // 24 + 4 + 95 = 259, so h is 0, a Saturday.
    const int h = (nDay + 13 * (m + 1) / 5 + y % 100 + (y % 100) / 4 + (y / 100) / 4 + 5 * (y / 100)) % 7;
    // Moves the count from 0 = Saturday to the table's 0 = Sunday: h 0 becomes 6, "Sat", and h 1
    // becomes 0, "Sun".
    const int nWeekday = (h + 6) % 7;
    // The day is padded to two places, which keeps the text at 24 characters for a four-digit
    // year. A month that was not recognised falls back to the first name instead of indexing
    // before the table.
    std::snprintf(pBuffer, nSize, "%s %s %2d %s %d", s_apDays[nWeekday],
                  s_apMonths[nMonth > 0 ? nMonth - 1 : 0], nDay, __TIME__, nYear);
}

void WriteAddress(Platform::CSignalSafeWriter& out, uint64_t nAddress)
{
    // Addresses keep at least the eight digits of the 32-bit form and show all of a 64-bit one.
    out.Text("0x");
    out.Hex(nAddress, 8);
}

// "1.2.3": the parts joined by dots.
void WriteDotted(Platform::CSignalSafeWriter& out, const int64_t* aParts, int nParts)
{
    for (int i = 0; i < nParts; ++i)
    {
        if (i > 0)
            out.Text(".");
        out.Decimal(aParts[i]);
    }
}

void OnCrash(const Platform::SCrashInfo& info, void*)
{
    // The stored path is empty when it was too long to keep; the bare name then refers to the
    // working folder at the time of the crash.
    const char* pszPath = g_CrashStatics.m_szLogPath[0] != '\0' ? g_CrashStatics.m_szLogPath : "Error.log";
    // The report is written before the message, so the message can say how it went. Other kinds of
    // crash get the report without a message.
    const bool bWritten = WriteCrashLog(info, pszPath);
    if (GetCrashExceptionCode(info) == EXCEPTION_ACCESS_VIOLATION)
    {
        // No box can be shown from inside the crash handler: the message goes to the terminal. A log
        // that could not be written (a folder without write access) must not be called updated.
        Platform::CSignalSafeWriter err(2);
        if (bWritten)
            err.Text("Access violation. 'Error.log' updated.\nThe report is in ");
        else
            err.Text("Access violation. 'Error.log' could not be written: ");
        err.Text(pszPath);
        err.Text("\n");
    }
}
} // namespace

// Translates a POSIX signal into the Windows exception code for the same kind of fault, so the log
// has one form of code for all crashes.
uint32_t GetCrashExceptionCode(const Platform::SCrashInfo& info)
{
    switch (info.m_nSignal)
    {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return 0xC0000006u; // in-page error: a mapped file shrank under us
    case SIGILL:
        return 0xC000001Du;
    // This signal covers integer faults as well. The signal's own code picks out integer division
    // by zero and integer overflow; whatever else comes is logged as an invalid floating-point
    // operation.
    case SIGFPE:
        if (info.m_nCode == FPE_INTDIV)
            return 0xC0000094u;
        if (info.m_nCode == FPE_INTOVF)
            return 0xC0000095u;
        return 0xC0000090u;
    case SIGABRT:
        return 0x40000015u;
    default:
        // The signal number is kept in the low bits, so it can be read back from the log: signal 5
        // gives 0xE0000005.
        return 0xE0000000u | static_cast<uint32_t>(info.m_nSignal);
    }
}

// The result says only whether the handler was installed. A failed lookup of the executable or
// system version just leaves its line out of a later report.
bool InstallCrashLog()
{
    SCrashStatics& s = g_CrashStatics;
    Platform::SExecutableInfo exe;
    s.m_bHaveExecutable = Platform::GetExecutableInfo(exe);
    if (s.m_bHaveExecutable)
    {
        // Keeps what follows the last slash, so "/games/bin/play" is stored as "play"; a path with
        // no slash is stored from its start.
        const size_t nSlash = exe.m_sPath.rfind('/');
        CopyText(s.m_szExecutableName, sizeof(s.m_szExecutableName),
                 exe.m_sPath.c_str() + (nSlash == std::string::npos ? 0 : nSlash + 1));
        s.m_nExecutableSize = exe.m_nSize;
        s.m_nExecutableModified = exe.m_nModified;
    }
    MakeCompilationTime(s.m_szCompilationTime, sizeof(s.m_szCompilationTime));
    const std::string sLogPath = Platform::GetAbsolutePath("Error.log");
    // CopyText would cut an overlong path into the name of some other file, so such a path is
    // stored as empty. The longest that fits is 4095 characters, leaving one byte for the closing
    // zero.
    CopyText(s.m_szLogPath, sizeof(s.m_szLogPath),
             sLogPath.size() < sizeof(s.m_szLogPath) ? sLogPath.c_str() : "");
    Platform::SOsVersion version;
    s.m_bHaveVersion = Platform::GetOsVersion(version);
    if (s.m_bHaveVersion)
    {
        s.m_nMajor = version.m_nMajor;
        s.m_nMinor = version.m_nMinor;
        s.m_nBuild = version.m_nBuild;
        CopyText(s.m_szVersionText, sizeof(s.m_szVersionText), version.m_sText.c_str());
    }
    // Registered last, so the handler cannot run while the stored facts are half filled.
    return Platform::InstallCrashHandler(OnCrash, nullptr);
}

// The result speaks for the first block alone, the one with the exception and its address; losing
// a later block does not change it.
bool WriteCrashLog(const Platform::SCrashInfo& info, const char* pszPath)
{
    const SCrashStatics& s = g_CrashStatics;
    const uint32_t nCode = GetCrashExceptionCode(info);
    bool bWritten = false;

    // Four blocks, each opened and closed on its own: a block that cannot be written is lost alone.
    int nFd = Platform::CSignalSafeWriter::OpenAppend(pszPath);
    if (nFd >= 0)
    {
        Platform::CSignalSafeWriter out(nFd);
        out.Text("\n");
        out.CTime(Platform::CSignalSafeWriter::Now());
        out.Text("\tException: ");
        WriteAddress(out, nCode);
        out.Text(", address: ");
        WriteAddress(out, info.m_nInstructionAddress);
        out.Text("\n");
        if (nCode == EXCEPTION_ACCESS_VIOLATION)
        {
            out.Text("\t\taccess type: ");
            // Any access not marked as a write is logged as a read.
            out.Text(info.m_nAccess == Platform::caWRITE ? "write" : "read");
            out.Text(", access address: ");
            WriteAddress(out, info.m_nFaultAddress);
            out.Text("\n");
        }
        // The flush has to come before the close, since the writer still needs the descriptor; its
        // result becomes the function's own.
        bWritten = out.Flush();
        Platform::CSignalSafeWriter::CloseFile(nFd);
    }

    nFd = Platform::CSignalSafeWriter::OpenAppend(pszPath);
    if (nFd >= 0)
    {
        Platform::CSignalSafeWriter out(nFd);
        if (s.m_bHaveExecutable)
        {
            out.Text("\t'");
            out.Text(s.m_szExecutableName);
            out.Text("' size: ");
            out.Unsigned(s.m_nExecutableSize);
            out.Text(" bytes, modification time: ");
            out.CTime(s.m_nExecutableModified);
            out.Text("\tCompilation time: ");
            out.Text(s.m_szCompilationTime);
            out.Text("\n");
        }
        const CApp* pApp = g_pApp;
        // Each step of the chain is tested because a crash may come before the world or its
        // current area exists.
        if (pApp && pApp->m_pGlobalWorld && pApp->m_pGlobalWorld->m_pCurrentArea)
        {
            out.Text("\tarea: '");
            out.Text(pApp->m_pGlobalWorld->m_pCurrentArea->m_strName.c_str());
            out.Text("'\n");
        }
        if (s.m_bHaveVersion)
        {
            const int64_t aVersion[] = {s.m_nMajor, s.m_nMinor, s.m_nBuild};
            out.Text("\tWindows version: ");
            WriteDotted(out, aVersion, 3);
            out.Text(" ");
            out.Text(s.m_szVersionText);
            out.Text("\n");
        }
        if (pApp && pApp->m_pD3DWrapper)
        {
            const D3DADAPTER_IDENTIFIER9& id = pApp->m_pD3DWrapper->m_AdapterIdentifier;
            // The driver version packs four 16-bit parts into 64 bits, highest first:
            // 0x0001000200030004 is written as 1.2.3.4.
            const uint64_t v = id.DriverVersion;
            const int64_t aVersion[] = {
                static_cast<int64_t>((v >> 48) & 0xFFFF), static_cast<int64_t>((v >> 32) & 0xFFFF),
                static_cast<int64_t>((v >> 16) & 0xFFFF), static_cast<int64_t>(v & 0xFFFF)};
            out.Text("\tDriver: '");
            // The length is bounded by the array, so a name that fills it without a closing zero
            // is not read past its end.
            out.Bytes(id.Driver, strnlen(id.Driver, sizeof(id.Driver)));
            out.Text("', description: '");
            out.Bytes(id.Description, strnlen(id.Description, sizeof(id.Description)));
            out.Text("', version: ");
            WriteDotted(out, aVersion, 4);
            out.Text("\n");
        }
        out.Flush();
        Platform::CSignalSafeWriter::CloseFile(nFd);
    }

    if (info.m_nFrames > 0)
    {
        nFd = Platform::CSignalSafeWriter::OpenAppend(pszPath);
        if (nFd >= 0)
        {
            Platform::CSignalSafeWriter out(nFd);
            // The count is capped so that the index stays below CRASH_MAX_FRAMES whatever the
            // crash record says.
            const int nFrames =
                info.m_nFrames < Platform::CRASH_MAX_FRAMES ? info.m_nFrames : Platform::CRASH_MAX_FRAMES;
            for (int i = 0; i < nFrames; ++i)
            {
                const char* pszModule = nullptr;
                uintptr_t nBase = 0;
                const bool bKnown = Platform::FindCrashModule(info.m_aFrames[i], &pszModule, &nBase);
                out.Text("\tstack(");
                out.Decimal(i);
                out.Text("): ");
                // A frame whose module was not found is still logged, by its bare address.
                if (bKnown && pszModule)
                {
                    out.Text(pszModule);
                    out.Text("!");
                }
                WriteAddress(out, info.m_aFrames[i]);
                out.Text("\n");
            }
            out.Flush();
            Platform::CSignalSafeWriter::CloseFile(nFd);
        }
    }

    const CApp* pApp = g_pApp;
    // GetStateText runs the game's own code in a damaged process and may fault again. Coming last,
    // it can then cost only this block, as the earlier ones are already flushed and closed.
    if (pApp && pApp->m_pMissionScriptManager)
    {
        nFd = Platform::CSignalSafeWriter::OpenAppend(pszPath);
        if (nFd >= 0)
        {
            Platform::CSignalSafeWriter out(nFd);
            char* pszState = g_CrashStatics.m_szScriptState;
            const size_t nLength =
                pApp->m_pMissionScriptManager->GetStateText(pszState, sizeof(g_CrashStatics.m_szScriptState));
            // A reported length that does not fit the buffer writes nothing: 4095 is written in
            // full, 4096 or more becomes 0.
            out.Bytes(pszState, nLength < sizeof(g_CrashStatics.m_szScriptState) ? nLength : 0);
            out.Flush();
            Platform::CSignalSafeWriter::CloseFile(nFd);
        }
    }
    return bWritten;
}
