#pragma once

// Facts about the machine, the user and the running program. Safe from any thread, but none of
// these is async-signal-safe: a crash report takes what it needs at start-up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform
{

// Memory figures in bytes, from the kernel's accounting. The page file of Windows is the commit
// limit here: total = CommitLimit, available = CommitLimit - Committed_AS (never below 0), so the
// page file always shows in use, with or without swap.
struct SMemoryStatus
{
    uint64_t m_nTotalPhys;
    uint64_t m_nAvailPhys; // MemAvailable: what can be had without swapping
    uint64_t m_nTotalPageFile;
    uint64_t m_nAvailPageFile;
    uint64_t m_nTotalSwap;
    uint64_t m_nFreeSwap;
};

// From /proc/meminfo; false when it cannot be read.
bool GetMemoryStatus(SMemoryStatus& status);
// How many of nBlocks blocks of nBlockSize bytes the process can map at once (all are unmapped
// again before it returns). The pages are mapped straight from the kernel and never touched, so the
// probe costs no more under a sanitizer's allocator than without it.
int CountMappableBlocks(int nBlocks, size_t nBlockSize);
// The same from the text of a meminfo file; false when MemTotal is missing.
bool ParseMemInfo(std::string_view sText, SMemoryStatus& status);

struct SCpuFeatures
{
    bool m_bMMX;
    bool m_bSSE;  // SSE with FXSAVE (the system saves the registers)
    bool m_bSSE2; // SSE2 with FXSAVE
};

// From CPUID function 1; all false on processors without it.
SCpuFeatures GetCpuFeatures();
// The same from CPUID 1's EDX.
SCpuFeatures DecodeCpuFeatures(uint32_t nEdx);

// The kernel's version: "6.1.0-18-amd64" gives 6, 1, 0; the text names system, release and build.
struct SOsVersion
{
    int m_nMajor;
    int m_nMinor;
    int m_nBuild;
    std::string m_sText;
};

bool GetOsVersion(SOsVersion& version);

// The account name from the user database; failing that $USER or $LOGNAME when it is a plain name
// (no '/', no control character, not "." or ".."). Empty when there is none. Still outside input:
// a name used in a file name must be checked for the file system's rules by the caller.
std::string GetUserName();
// The host name; empty when unknown.
std::string GetComputerName();

// Local calendar time, in the manner of the system time record: month 1..12, day of week 0 =
// Sunday.
struct SLocalTime
{
    int m_nYear;
    int m_nMonth;
    int m_nDayOfWeek;
    int m_nDay;
    int m_nHour;
    int m_nMinute;
    int m_nSecond;
    int m_nMilliseconds;
};

SLocalTime GetLocalTime();

// A moment (nanoseconds since 1970) as the user's short local date ("%x") and time without seconds
// ("%H:%M") in the user's locale (LC_TIME, else LC_ALL or LANG), UTF-8. The program's own locale is
// left alone, so number formatting elsewhere never changes. Empty texts when the time cannot be
// shown.
void FormatLocalDateTime(int64_t nNanoseconds, std::string& strDate, std::string& strTime);

// The running executable: its full path, size and last modification (seconds since 1970).
struct SExecutableInfo
{
    std::string m_sPath;
    uint64_t m_nSize;
    int64_t m_nModified;
};

bool GetExecutableInfo(SExecutableInfo& info);

// The display driver's name where known (the video driver: "x11", "wayland", "offscreen"); the
// graphics device names its renderer itself. Empty before the window exists.
std::string GetDisplayDriverName();

} // namespace Platform
