#include "platform/SystemInfo.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

using namespace Platform;

TEST(SystemInfo, MemoryFiguresComeFromTheKernelsAccounting)
{
    const char* pszMemInfo = "MemTotal:        8000000 kB\n"
                             "MemFree:          100000 kB\n"
                             "MemAvailable:    6000000 kB\n"
                             "Buffers:           10000 kB\n"
                             "SwapTotal:       2000000 kB\n"
                             "SwapFree:        1500000 kB\n"
                             "CommitLimit:     6000000 kB\n"
                             "Committed_AS:    2500000 kB\n"
                             "HugePages_Total:       0\n";
    SMemoryStatus status{};
    ASSERT_TRUE(ParseMemInfo(pszMemInfo, status));
    EXPECT_EQ(status.m_nTotalPhys, 8000000ull * 1024);
    EXPECT_EQ(status.m_nAvailPhys, 6000000ull * 1024);
    EXPECT_EQ(status.m_nTotalSwap, 2000000ull * 1024);
    EXPECT_EQ(status.m_nFreeSwap, 1500000ull * 1024);
    EXPECT_EQ(status.m_nTotalPageFile, 6000000ull * 1024);
    EXPECT_EQ(status.m_nAvailPageFile, 3500000ull * 1024);

    // Over-committed, without swap, on an old kernel without MemAvailable.
    ASSERT_TRUE(ParseMemInfo("MemTotal: 1000 kB\nMemFree: 300 kB\nCommitLimit: 500 kB\nCommitted_AS: 900 kB",
                             status));
    EXPECT_EQ(status.m_nAvailPhys, 300ull * 1024);
    EXPECT_EQ(status.m_nTotalSwap, 0u);
    EXPECT_EQ(status.m_nAvailPageFile, 0u);
    EXPECT_GT(status.m_nTotalPageFile - status.m_nAvailPageFile, 1024u) << "the page file shows in use";

    EXPECT_FALSE(ParseMemInfo("", status));
    EXPECT_FALSE(ParseMemInfo("MemFree: 12 kB\nMemTotalx: 5 kB\n", status));
    EXPECT_FALSE(ParseMemInfo("MemTotal: 99999999999999999999999 kB\n", status)) << "no overflow";

    ASSERT_TRUE(GetMemoryStatus(status));
    EXPECT_GT(status.m_nTotalPhys, 0u);
    EXPECT_LE(status.m_nAvailPhys, status.m_nTotalPhys);
}

TEST(SystemInfo, TheMemoryProbeCountsTheBlocksTheProcessCanMapAtOnce)
{
    EXPECT_EQ(Platform::CountMappableBlocks(4, size_t{1} << 20), 4);
    EXPECT_EQ(Platform::CountMappableBlocks(0, size_t{1} << 20), 0);
    // More than any address space holds: the first block already fails, and the probe says so.
    EXPECT_EQ(Platform::CountMappableBlocks(3, size_t{1} << 62), 0);
}

TEST(SystemInfo, ProcessorFlagsNeedTheRegisterSaveSupport)
{
    const uint32_t MMX = 1u << 23;
    const uint32_t FXSR = 1u << 24;
    const uint32_t SSE = 1u << 25;
    const uint32_t SSE2 = 1u << 26;
    struct SCase
    {
        uint32_t nEdx;
        bool bMMX, bSSE, bSSE2;
    } aCases[] = {
        {0, false, false, false},
        {MMX, true, false, false},
        {SSE | SSE2, false, false, false},
        {FXSR | SSE, false, true, false},
        {MMX | FXSR | SSE | SSE2, true, true, true},
    };
    for (const SCase& c : aCases)
    {
        const SCpuFeatures features = DecodeCpuFeatures(c.nEdx);
        EXPECT_EQ(features.m_bMMX, c.bMMX) << c.nEdx;
        EXPECT_EQ(features.m_bSSE, c.bSSE) << c.nEdx;
        EXPECT_EQ(features.m_bSSE2, c.bSSE2) << c.nEdx;
    }
#if defined(__x86_64__)
    const SCpuFeatures features = GetCpuFeatures();
    EXPECT_TRUE(features.m_bMMX && features.m_bSSE && features.m_bSSE2) << "every x86-64 processor has them";
#endif
}

TEST(SystemInfo, NamesVersionAndTheRunningExecutable)
{
    SOsVersion version;
    ASSERT_TRUE(GetOsVersion(version));
    EXPECT_GT(version.m_nMajor, 0);
    EXPECT_EQ(version.m_sText.rfind("Linux ", 0), 0u) << version.m_sText;

    const std::string sUser = GetUserName();
    EXPECT_FALSE(sUser.empty());
    EXPECT_EQ(sUser.find('/'), std::string::npos);
    EXPECT_FALSE(GetComputerName().empty());

    SExecutableInfo info;
    ASSERT_TRUE(GetExecutableInfo(info));
    EXPECT_NE(info.m_sPath.find("test_platform"), std::string::npos) << info.m_sPath;
    struct stat st;
    ASSERT_EQ(stat(info.m_sPath.c_str(), &st), 0);
    EXPECT_EQ(info.m_nSize, static_cast<uint64_t>(st.st_size));
    EXPECT_EQ(info.m_nModified, static_cast<int64_t>(st.st_mtime));
}

TEST(SystemInfo, LocalTimeMatchesTheCalendar)
{
    const std::time_t nBefore = std::time(nullptr);
    const SLocalTime now = GetLocalTime();
    struct tm expected = {};
    localtime_r(&nBefore, &expected);
    EXPECT_EQ(now.m_nYear, expected.tm_year + 1900);
    EXPECT_EQ(now.m_nMonth, expected.tm_mon + 1);
    EXPECT_EQ(now.m_nDayOfWeek, expected.tm_wday);
    EXPECT_GE(now.m_nMilliseconds, 0);
    EXPECT_LT(now.m_nMilliseconds, 1000);
    EXPECT_GE(now.m_nSecond, 0);
    EXPECT_LE(now.m_nSecond, 60);
}

// A file's time in the list of saved games: the short date and the time without seconds, in the
// zone and the date format of the user's settings (pinned here), and never a change to the
// program's own locale.
TEST(SystemInfo, FileTimesShowAsTheUsersShortDateAndTime)
{
    const char* pszOldZone = std::getenv("TZ");
    const char* pszOldAll = std::getenv("LC_ALL");
    const std::string strOldZone = pszOldZone != nullptr ? pszOldZone : "";
    const std::string strOldAll = pszOldAll != nullptr ? pszOldAll : "";
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    tzset();
    struct SCase
    {
        int64_t m_nSeconds;
        const char* m_pszDate;
        const char* m_pszTime;
    };
    const SCase aCases[] = {
        {1772600767, "03/04/26", "05:06"}, // 2026-03-04 05:06:07
        {0, "01/01/70", "00:00"},
        {1798761599, "12/31/26", "23:59"},
    };
    for (const SCase& c : aCases)
    {
        std::string strDate, strTime;
        FormatLocalDateTime(c.m_nSeconds * 1000000000 + 999999999, strDate, strTime);
        EXPECT_EQ(strDate, c.m_pszDate) << c.m_nSeconds;
        EXPECT_EQ(strTime, c.m_pszTime) << c.m_nSeconds;
    }
    EXPECT_STREQ(setlocale(LC_TIME, nullptr), "C");
    pszOldZone != nullptr ? setenv("TZ", strOldZone.c_str(), 1) : unsetenv("TZ");
    pszOldAll != nullptr ? setenv("LC_ALL", strOldAll.c_str(), 1) : unsetenv("LC_ALL");
    tzset();
}

TEST(Timer, TheCounterIsSteadyAndAgreesWithSleepAndMilliseconds)
{
    EXPECT_EQ(GetCounterFrequency(), 1000000000);
    const int64_t nStart = GetCounter();
    const uint32_t nStartMs = GetMilliseconds();
    Sleep(20);
    const int64_t nElapsed = GetCounter() - nStart;
    const uint32_t nElapsedMs = GetMilliseconds() - nStartMs; // unsigned: survives the wrap
    EXPECT_GE(nElapsed, 20 * 1000000);
    EXPECT_GE(nElapsedMs, 19u);
    EXPECT_LE(static_cast<int64_t>(nElapsedMs), nElapsed / 1000000 + 1);
    const int64_t nNow = GetCounter();
    EXPECT_GE(GetCounter(), nNow);
}
