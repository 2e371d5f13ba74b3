#include "platform/SystemInfo.h"

#include "platform/Window.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <mutex>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace Platform
{

namespace
{

// One "Name: value kB" line's value in bytes; false when the line is another one or unreadable.
bool ReadMemInfoLine(std::string_view sLine, std::string_view sName, uint64_t& nBytes)
{
    if (sLine.size() <= sName.size() || sLine.compare(0, sName.size(), sName) != 0 ||
        sLine[sName.size()] != ':')
    {
        return false;
    }
    size_t nPos = sName.size() + 1;
    while (nPos < sLine.size() && sLine[nPos] == ' ')
    {
        ++nPos;
    }
    uint64_t nValue = 0;
    int nDigits = 0;
    while (nPos < sLine.size() && sLine[nPos] >= '0' && sLine[nPos] <= '9')
    {
        if (++nDigits > 15) // keeps the product below 2^64
        {
            return false;
        }
        nValue = nValue * 10 + static_cast<uint64_t>(sLine[nPos] - '0');
        ++nPos;
    }
    if (nDigits == 0)
    {
        return false;
    }
    const bool bKilo = sLine.substr(nPos).find("kB") != std::string_view::npos;
    nBytes = bKilo ? nValue * 1024 : nValue;
    return true;
}

bool IsPlainName(const char* pszName)
{
    if (pszName == nullptr || pszName[0] == '\0')
    {
        return false;
    }
    const std::string_view sName(pszName);
    if (sName == "." || sName == "..")
    {
        return false;
    }
    for (char c : sName)
    {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseMemInfo(std::string_view sText, SMemoryStatus& status)
{
    status = SMemoryStatus{};
    bool bTotal = false;
    bool bAvailable = false;
    uint64_t nFree = 0;
    uint64_t nCommitLimit = 0;
    uint64_t nCommitted = 0;
    size_t nPos = 0;
    while (nPos < sText.size())
    {
        size_t nEnd = sText.find('\n', nPos);
        if (nEnd == std::string_view::npos)
        {
            nEnd = sText.size();
        }
        const std::string_view sLine = sText.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        if (ReadMemInfoLine(sLine, "MemTotal", status.m_nTotalPhys))
        {
            bTotal = true;
        }
        else if (ReadMemInfoLine(sLine, "MemAvailable", status.m_nAvailPhys))
        {
            bAvailable = true;
        }
        else
        {
            ReadMemInfoLine(sLine, "MemFree", nFree);
            ReadMemInfoLine(sLine, "SwapTotal", status.m_nTotalSwap);
            ReadMemInfoLine(sLine, "SwapFree", status.m_nFreeSwap);
            ReadMemInfoLine(sLine, "CommitLimit", nCommitLimit);
            ReadMemInfoLine(sLine, "Committed_AS", nCommitted);
        }
    }
    if (!bAvailable)
    {
        status.m_nAvailPhys = nFree; // kernels before 3.14
    }
    status.m_nTotalPageFile = nCommitLimit;
    status.m_nAvailPageFile = nCommitLimit > nCommitted ? nCommitLimit - nCommitted : 0;
    return bTotal;
}

bool GetMemoryStatus(SMemoryStatus& status)
{
    status = SMemoryStatus{};
    FILE* pFile = std::fopen("/proc/meminfo", "re");
    if (pFile == nullptr)
    {
        return false;
    }
    std::string sText;
    char acBuffer[4096];
    size_t nRead;
    while ((nRead = std::fread(acBuffer, 1, sizeof(acBuffer), pFile)) > 0 &&
           sText.size() < size_t{1024} * 1024)
    {
        sText.append(acBuffer, nRead);
    }
    std::fclose(pFile);
    return ParseMemInfo(sText, status);
}

int CountMappableBlocks(int nBlocks, size_t nBlockSize)
{
    std::vector<void*> aBlocks;
    aBlocks.reserve(size_t(std::max(nBlocks, 0)));
    for (int i = 0; i < nBlocks; ++i)
    {
        void* pBlock = mmap(nullptr, nBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pBlock == MAP_FAILED)
            break;
        aBlocks.push_back(pBlock);
    }
    for (void* pBlock : aBlocks)
        munmap(pBlock, nBlockSize);
    return int(aBlocks.size());
}

SCpuFeatures DecodeCpuFeatures(uint32_t nEdx)
{
    const bool bFxsr = (nEdx & (1u << 24)) != 0;
    SCpuFeatures features;
    features.m_bMMX = (nEdx & (1u << 23)) != 0;
    features.m_bSSE = (nEdx & (1u << 25)) != 0 && bFxsr;
    features.m_bSSE2 = (nEdx & (1u << 26)) != 0 && bFxsr;
    return features;
}

SCpuFeatures GetCpuFeatures()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int nEax = 0;
    unsigned int nEbx = 0;
    unsigned int nEcx = 0;
    unsigned int nEdx = 0;
    if (__get_cpuid(1, &nEax, &nEbx, &nEcx, &nEdx) != 0)
    {
        return DecodeCpuFeatures(nEdx);
    }
#endif
    return DecodeCpuFeatures(0);
}

bool GetOsVersion(SOsVersion& version)
{
    version = SOsVersion{};
    struct utsname name;
    if (uname(&name) != 0)
    {
        return false;
    }
    // Leading numbers of the release; a missing part stays 0.
    int* apParts[] = {&version.m_nMajor, &version.m_nMinor, &version.m_nBuild};
    const char* p = name.release;
    for (int* pPart : apParts)
    {
        long nValue = 0;
        bool bDigits = false;
        while (*p >= '0' && *p <= '9')
        {
            bDigits = true;
            nValue = nValue * 10 + (*p - '0');
            if (nValue > INT_MAX / 10)
            {
                break;
            }
            ++p;
        }
        if (!bDigits)
        {
            break;
        }
        *pPart = static_cast<int>(nValue);
        if (*p != '.')
        {
            break;
        }
        ++p;
    }
    version.m_sText = std::string(name.sysname) + " " + name.release + " " + name.version;
    return true;
}

std::string GetUserName()
{
    struct passwd entry;
    struct passwd* pEntry = nullptr;
    char acBuffer[4096];
    if (getpwuid_r(getuid(), &entry, acBuffer, sizeof(acBuffer), &pEntry) == 0 && pEntry != nullptr &&
        IsPlainName(pEntry->pw_name))
    {
        return pEntry->pw_name;
    }
    for (const char* pszVariable : {"USER", "LOGNAME"})
    {
        const char* pszName = std::getenv(pszVariable);
        if (IsPlainName(pszName))
        {
            return pszName;
        }
    }
    return std::string();
}

std::string GetComputerName()
{
    char acName[256] = {};
    if (gethostname(acName, sizeof(acName) - 1) != 0)
    {
        return std::string();
    }
    return acName;
}

SLocalTime GetLocalTime()
{
    const auto now = std::chrono::system_clock::now();
    const auto nMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t nNow = std::chrono::system_clock::to_time_t(now);
    struct tm local = {};
    localtime_r(&nNow, &local);
    SLocalTime time;
    time.m_nYear = local.tm_year + 1900;
    time.m_nMonth = local.tm_mon + 1;
    time.m_nDayOfWeek = local.tm_wday;
    time.m_nDay = local.tm_mday;
    time.m_nHour = local.tm_hour;
    time.m_nMinute = local.tm_min;
    time.m_nSecond = local.tm_sec;
    time.m_nMilliseconds = static_cast<int>(nMilliseconds);
    return time;
}

namespace
{
std::mutex s_TimeLocaleMutex;

// The locale of the user's time format, made again only when the environment that chooses it
// changes: making one reads the locale's files, which a list of a hundred saved games felt.
locale_t UserTimeLocale()
{
    static locale_t s_pLocale = static_cast<locale_t>(nullptr);
    static std::string s_strChosenBy;
    std::string strChosenBy;
    for (const char* pszName : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"})
    {
        const char* pszValue = std::getenv(pszName);
        strChosenBy += pszValue != nullptr ? pszValue : "\x01";
        strChosenBy += '\0';
    }
    if (s_pLocale != static_cast<locale_t>(nullptr) && strChosenBy == s_strChosenBy)
        return s_pLocale;
    if (s_pLocale != static_cast<locale_t>(nullptr))
        freelocale(s_pLocale);
    s_pLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (s_pLocale == static_cast<locale_t>(nullptr))
        s_pLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    s_strChosenBy = strChosenBy;
    return s_pLocale;
}
} // namespace

void FormatLocalDateTime(int64_t nNanoseconds, std::string& strDate, std::string& strTime)
{
    strDate.clear();
    strTime.clear();
    const std::time_t nSeconds = static_cast<std::time_t>(nNanoseconds / 1000000000);
    struct tm local = {};
    if (localtime_r(&nSeconds, &local) == nullptr)
        return;
    char acText[128];
    {
        // The user's date format without switching the whole program to the user's locale.
        std::lock_guard<std::mutex> lock(s_TimeLocaleMutex);
        const locale_t pLocale = UserTimeLocale();
        if (pLocale != static_cast<locale_t>(nullptr) &&
            strftime_l(acText, sizeof(acText), "%x", &local, pLocale) > 0)
            strDate = acText;
    }
    if (std::strftime(acText, sizeof(acText), "%H:%M", &local) > 0)
        strTime = acText;
}

bool GetExecutableInfo(SExecutableInfo& info)
{
    info = SExecutableInfo{};
    char acPath[4096];
    const ssize_t nLength = readlink("/proc/self/exe", acPath, sizeof(acPath) - 1);
    if (nLength <= 0)
    {
        return false;
    }
    acPath[nLength] = '\0';
    struct stat st;
    if (stat(acPath, &st) != 0)
    {
        return false;
    }
    info.m_sPath = acPath;
    info.m_nSize = static_cast<uint64_t>(st.st_size);
    info.m_nModified = static_cast<int64_t>(st.st_mtime);
    return true;
}

std::string GetDisplayDriverName()
{
    return CWindow::GetVideoDriverName();
}

} // namespace Platform
